#pragma once

class QLineEdit;

// An amount edit shows a text that is no amount (CTilloraAmount::IsText) in red.
void ShowAmountValidity(QLineEdit& edit, bool valid);
