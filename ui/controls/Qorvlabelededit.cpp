#include "ui/controls/Qorvlabelededit.h"

#include "foundation/Qorvlocale.h"
#include "ui/platform/Qorvqtlook.h"

namespace {

constexpr double kTextToHeight = 0.7;
constexpr double kButtonToHeight = 1.5;

QPushButton* NewSideButton(const char* name, const char* caption, const char* hintKey,
                           QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setToolTip(QString::fromStdString(Translate(hintKey)));
  // Tab reaches it, and then Enter presses it rather than the dialog's OK; a tap leaves the focus
  // in the edit.
  button->setFocusPolicy(Qt::TabFocus);
  button->setAutoDefault(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

CQorvLabeledEdit::CQorvLabeledEdit(QWidget* parent)
    : CQorvBaseLayoutWithLabel(parent), m_Edit(new QLineEdit(this)) {
  m_Edit->setObjectName("EditValue");
  // The window's own edit menu answers instead.
  m_Edit->setContextMenuPolicy(Qt::NoContextMenu);
}

void CQorvLabeledEdit::SetValue(const std::string& value) {
  m_Edit->setText(QString::fromStdString(value));
}

std::string CQorvLabeledEdit::GetValue() const {
  return m_Edit->text().toStdString();
}

void CQorvLabeledEdit::ArrangeInput(const QRect& area) {
  PlaceEdit(area);
}

void CQorvLabeledEdit::PlaceEdit(const QRect& area) {
  m_Edit->setGeometry(area);
  QorvSetFontSize(*m_Edit, kTextToHeight * area.height());
}

CQorvLabeledEditWithClearAndButton::CQorvLabeledEditWithClearAndButton(
    QWidget* parent, bool selectButton, bool clearButton, int selectWidth, int clearWidth)
    : CQorvLabeledEdit(parent), m_SelectWidth(selectWidth), m_ClearWidth(clearWidth) {
  if (clearButton) {
    m_Clear =
        NewSideButton("ButtonClear", "<=", "CQorvBaseControls->Click here to clear value.", this);
    connect(m_Clear, &QPushButton::clicked, this, [this] {
      if (!GetEdit()->isReadOnly()) GetEdit()->clear();
    });
  }
  if (selectButton) {
    m_Select =
        NewSideButton("ButtonSelect", "...", "CQorvBaseControls->Click here to select item.", this);
    connect(m_Select, &QPushButton::clicked, this, [this] {
      if (OnSelect) OnSelect();
    });
  }
}

void CQorvLabeledEditWithClearAndButton::SelectionResult(int kind, const std::string& text) {
  if (kind == 2) SetValue(text);
}

void CQorvLabeledEditWithClearAndButton::ArrangeInput(const QRect& area) {
  const int height = area.height();
  const int spacing = GetSpacing();
  const int clearWidth = m_Clear ? ButtonWidth(m_ClearWidth, height) : 0;
  const int selectWidth = m_Select ? ButtonWidth(m_SelectWidth, height) : 0;
  const int buttons = (m_Clear ? 1 : 0) + (m_Select ? 1 : 0);
  QRect edit = area;
  edit.setWidth(area.width() - clearWidth - selectWidth - buttons * spacing);
  PlaceEdit(edit);
  int left = edit.right() + 1 + spacing;
  if (m_Clear) {
    m_Clear->setGeometry(left, area.top(), clearWidth, height);
    left += clearWidth + spacing;
  }
  if (m_Select) m_Select->setGeometry(left, area.top(), selectWidth, height);
}

int CQorvLabeledEditWithClearAndButton::ButtonWidth(int given, int editHeight) const {
  return given > 0 ? given : static_cast<int>(kButtonToHeight * editHeight);
}
