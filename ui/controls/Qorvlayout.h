#pragma once

class QLabel;
class QWidget;

// A plain child widget that holds other controls (a layout of the window designs), found by
// its object name.
QWidget* QorvNewLayout(const char* objectName, QWidget* parent);
// A label of one line, found by its object name; `fontSize` 0 keeps the look's size.
QLabel* QorvNewLabel(const char* objectName, QWidget* parent, double fontSize = 0);
