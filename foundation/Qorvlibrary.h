#pragma once

#include <functional>

// Library start-up state. `Execute` of the application object (and the test main) calls
// QorvLibraryStartup before anything else; locks refuse to work until then.

// Sets the initialized flag, seeds the random generator and records the calling thread as
// the main thread.
void QorvLibraryStartup();
bool QorvIsLibraryInitialized();

// Higher layers register what library shut-down must close before the languages and the log
// (the shared settings database); steps run once, in the order registered.
void QorvAddLibraryShutdownStep(std::function<void()> step);
void QorvRunLibraryShutdownSteps();
