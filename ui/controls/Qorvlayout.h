#pragma once

class QWidget;

// A plain child widget that holds other controls (a layout of the window designs), found by
// its object name.
QWidget* QorvNewLayout(const char* objectName, QWidget* parent);
