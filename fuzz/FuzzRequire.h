#pragma once

// A broken promise stops the run with a trap, which libFuzzer reports as a crash with its input.
inline void Require(bool condition) {
  if (!condition) __builtin_trap();
}
