#pragma once

#include "ui/controls/Qorvlabelededit.h"

#include <string>

// The digest the till keeps of an operator's password t of n characters: MD5, as 32 lower-case
// hexadecimal digits, of the UTF-8 text (n mod 3) + t + (n mod 5).
std::string QorvPasswordDigest(const std::string& password);

// A labelled edit that masks its text.
class CQorvLabeledPasswordEdit : public CQorvLabeledEditWithClearAndButton {
  Q_OBJECT

 public:
  CQorvLabeledPasswordEdit(QWidget* parent, bool selectButton, bool clearButton);
};

// A password edit that never hands out the password: it is given a digest, and gives back that
// digest until the user types, then the digest of what was typed (of the empty text when no
// digest was given).
class CQorvLabeledDigestPasswordEdit : public CQorvLabeledPasswordEdit {
  Q_OBJECT

 public:
  CQorvLabeledDigestPasswordEdit(QWidget* parent, bool selectButton, bool clearButton);

  void SetValue(const std::string& digest) override;
  std::string GetValue() const override;

 private:
  std::string m_Digest;
  bool m_Typed = false;
};
