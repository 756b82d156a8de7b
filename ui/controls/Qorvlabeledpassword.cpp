#include "ui/controls/Qorvlabeledpassword.h"

#include "foundation/Qorvdigest.h"
#include "foundation/Qorvstrings.h"

std::string QorvPasswordDigest(const std::string& password) {
  const size_t length = CQorvStrings::Utf16Length(password);
  return CQorvDigest::Md5Hex(std::to_string(length % 3) + password + std::to_string(length % 5));
}

CQorvLabeledPasswordEdit::CQorvLabeledPasswordEdit(QWidget* parent, bool selectButton,
                                                   bool clearButton)
    : CQorvLabeledEditWithClearAndButton(parent, selectButton, clearButton) {
  GetEdit()->setEchoMode(QLineEdit::Password);
}

CQorvLabeledDigestPasswordEdit::CQorvLabeledDigestPasswordEdit(QWidget* parent, bool selectButton,
                                                               bool clearButton)
    : CQorvLabeledPasswordEdit(parent, selectButton, clearButton) {
  connect(GetEdit(), &QLineEdit::textEdited, this, [this] { m_Typed = true; });
  // The clear button empties the edit as typing would.
  connect(GetEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.isEmpty()) m_Typed = true;
  });
}

void CQorvLabeledDigestPasswordEdit::SetValue(const std::string& digest) {
  m_Digest = digest;
  CQorvLabeledPasswordEdit::SetValue(digest);
  m_Typed = false;
}

std::string CQorvLabeledDigestPasswordEdit::GetValue() const {
  if (m_Typed) return QorvPasswordDigest(CQorvLabeledPasswordEdit::GetValue());
  return m_Digest.empty() ? QorvPasswordDigest("") : m_Digest;
}
