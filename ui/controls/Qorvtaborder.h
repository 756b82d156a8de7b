#pragma once

#include <vector>

class QWidget;

// Tab order set by hand where Qt's order of creation is not the order a window reads in: a bar
// refilled after the controls below it, a page made after its dialog's buttons. Qt appends a new
// widget to the end of its window's chain, so whoever remakes controls orders them again.
// User-interface thread only.

// The widgets of `part` (the part itself or any widget inside it) that Tab stops at, hidden ones
// too, in the order of their window's chain.
std::vector<QWidget*> QorvTabStops(const QWidget& part);
// Tab goes through the stops of `parts` part by part, each part's stops in their present
// order. The block keeps the place of its first stops, so that the stops of other parts of the
// window keep theirs.
void QorvOrderTabs(const std::vector<QWidget*>& parts);
