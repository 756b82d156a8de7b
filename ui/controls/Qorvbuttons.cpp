#include "ui/controls/Qorvbuttons.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "ui/controls/Qorvkeytyping.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

#include <map>

namespace {

constexpr std::string_view kCharKeyPrefix = "virtual_key_char_";

// Keys that insert a fixed text.
const std::map<std::string_view, QString>& TextKeys() {
  static const std::map<std::string_view, QString> keys = {
      {"virtual_key_digital", "."},   {"virtual_key_colon", ":"},  {"virtual_key_space", " "},
      {"virtual_key_zero_zero", "0"}, {"virtual_key_divide", "/"}, {"virtual_key_bslash", "\\"},
      {"virtual_key_subtract", "-"},  {"virtual_key_add", "+"},    {"virtual_key_multiply", "*"},
      {"virtual_key_return", "\r\n"},
  };
  return keys;
}

bool IsArrowKey(std::string_view command) {
  return command == "virtual_key_left" || command == "virtual_key_right" ||
         command == "virtual_key_up" || command == "virtual_key_down";
}

bool IsPageCommand(std::string_view command) {
  return command.starts_with("touch_cmd_pager_");
}

}  // namespace

CQorvButtons::CQorvButtons(QWidget* parent, CClickHandler handler, const IQorvClock& clock)
    : m_Parent(parent), m_Handler(std::move(handler)), m_Clock(clock) {
  if (parent) parent->installEventFilter(this);
}

CQorvButtons::~CQorvButtons() {
  Clear();
}

void CQorvButtons::Clear() {
  m_Buttons.clear();
  m_PageCount = 1;
  m_CurrentPage = 0;
}

bool CQorvButtons::Add(std::unique_ptr<CQorvButtonBase> button) {
  if (!button || !button->GetControl() || !m_Parent) return false;
  CQorvButtonBase* added = button.get();
  added->GetControl()->setParent(m_Parent);
  added->Index = static_cast<int>(m_Buttons.size());
  added->SetOnClick([this, added] { Notify(*added, kQorvButtonClick); });
  added->SetOnPress([this, added] { Notify(*added, kQorvButtonPress); });
  m_Buttons.push_back(std::move(button));
  return true;
}

CQorvImageButton* CQorvButtons::AddPictureButton(const std::string& pictureFile) {
  auto button = std::make_unique<CQorvImageButton>(m_Parent, pictureFile, true);
  CQorvImageButton* added = button.get();
  return Add(std::move(button)) ? added : nullptr;
}

CQorvCornerButton* CQorvButtons::AddCornerButton(const std::string& caption,
                                                 const std::string& command, bool focusable) {
  auto button = std::make_unique<CQorvCornerButton>(m_Parent, focusable);
  button->SetText(caption);
  button->CommandName = command;
  CQorvCornerButton* added = button.get();
  return Add(std::move(button)) ? added : nullptr;
}

void CQorvButtons::Arrange() {
  if (m_Buttons.empty() || !m_Parent) return;
  CQorvButtonsGeometry geometry{
      UseParentSize ? m_Parent->rect() : Area, Margin, Spacing, Mode, Rows, Columns};
  std::vector<QRect> own;
  for (const auto& button : m_Buttons)
    own.emplace_back(button->Left, button->Top, button->Width, button->Height);
  const std::vector<CQorvButtonPlace> places = QorvArrangeButtons(geometry, own, m_PageCount);
  m_CurrentPage = std::clamp(m_CurrentPage, 0, m_PageCount - 1);
  for (size_t i = 0; i < m_Buttons.size(); ++i) {
    QWidget* control = m_Buttons[i]->GetControl();
    if (!control) continue;
    const bool shown = places[i].Page == m_CurrentPage;
    if (shown) control->setGeometry(places[i].Rect);
    control->setVisible(shown);
  }
  if (m_PendingFocus && !m_PendingFocus->isHidden()) {
    m_PendingFocus->setFocus();
    m_PendingFocus = nullptr;
  }
}

CQorvButtonBase* CQorvButtons::FindByCommand(std::string_view command) const {
  for (const auto& button : m_Buttons)
    if (button->CommandName == command) return button.get();
  return nullptr;
}

CQorvButtonBase* CQorvButtons::FindByData(const CQorvVariant& data) const {
  for (const auto& button : m_Buttons)
    if (button->UserData.AsString() == data.AsString()) return button.get();
  return nullptr;
}

bool CQorvButtons::ClickByCommand(std::string_view command) {
  CQorvButtonBase* button = FindByCommand(command);
  if (!button) return false;
  button->PerformClick();
  return true;
}

bool CQorvButtons::FocusButton(CQorvButtonBase* button) {
  QWidget* control = button ? button->GetControl() : nullptr;
  if (!control) return false;
  // Qt gives a hidden control the focus only within its hidden parents.
  if (control->isHidden())
    m_PendingFocus = control;
  else
    control->setFocus();
  return true;
}

bool CQorvButtons::SelectPrevious() {
  const int index = IndexOfKeyTarget();
  if (index < 0) return false;
  return SelectAt(index == 0 ? static_cast<int>(m_Buttons.size()) - 1 : index - 1);
}

bool CQorvButtons::SelectNext() {
  const int index = IndexOfKeyTarget();
  if (index < 0) return false;
  return SelectAt(index + 1 == static_cast<int>(m_Buttons.size()) ? 0 : index + 1);
}

void CQorvButtons::SetAllSelected(bool value, bool refresh) {
  for (const auto& button : m_Buttons) {
    button->Selected = value;
    if (refresh) button->Refresh();
  }
}

void CQorvButtons::MarkButton(CQorvButtonBase& button, int markMode) {
  if (markMode == 1) {
    button.PerformClick();
    return;
  }
  SetAllSelected(false, false);
  button.Selected = true;
  for (const auto& each : m_Buttons) each->Refresh();
}

bool CQorvButtons::AddCharKeys(std::string_view characters) {
  const QString keys =
      QString::fromUtf8(characters.data(), static_cast<qsizetype>(characters.size()));
  for (const char32_t key : keys.toUcs4()) {
    const std::string text = QString::fromUcs4(&key, 1).toStdString();
    if (!AddKey(text, std::string(kCharKeyPrefix) + text)) return false;
  }
  return true;
}

bool CQorvButtons::AddBackspaceKey() {
  return AddKey(Translate("KeyboardButton->Backspace"), "virtual_key_back");
}

bool CQorvButtons::AddClearKey() {
  return AddKey(Translate("KeyboardButton->Clear"), "virtual_clear");
}

bool CQorvButtons::AddDigitKeys() {
  return AddCharKeys("0123456789") && AddKey("00", "virtual_string_keys");
}

bool CQorvButtons::AddDigitPad() {
  return AddDigitKeys() && AddBackspaceKey();
}

bool CQorvButtons::AddAmountPad(bool withClear) {
  return AddDigitKeys() && AddCharKeys(".-") && AddBackspaceKey() && (!withClear || AddClearKey());
}

bool CQorvButtons::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_Parent && event->type() == QEvent::Resize) Arrange();
  if (watched != m_Parent && event->type() == QEvent::KeyPress)
    return PassTypingOn(*static_cast<QKeyEvent*>(event));
  return QObject::eventFilter(watched, event);
}

// A key reached with Tab keeps the focus until typing starts: what a keyboard or a scanner then
// types belongs to the edit the keys type into, not to the key, which would drop it.
bool CQorvButtons::PassTypingOn(const QKeyEvent& event) {
  QWidget* target = KeyTarget.data();
  const bool typing =
      event.key() == Qt::Key_Backspace ||
      (!event.text().isEmpty() && event.text().at(0).isPrint() && event.key() != Qt::Key_Space);
  if (!typing || !target || !target->isEnabled() || !target->isVisible()) return false;
  target->setFocus(Qt::OtherFocusReason);
  QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text(), event.isAutoRepeat(),
                 static_cast<quint16>(event.count()));
  QCoreApplication::sendEvent(target, &copy);
  return true;
}

void CQorvButtons::Notify(CQorvButtonBase& button, int kind) {
  if (kind == kQorvButtonClick) {
    if (RunKeyCommand(button) || RunPageCommand(button.CommandName)) return;
  } else if (IsPageCommand(button.CommandName)) {
    // Qt turns the second press of a double tap into a click of its own, which paged already.
    return;
  }
  if (m_Handler) m_Handler(button, kind);
}

bool CQorvButtons::RunKeyCommand(const CQorvButtonBase& button) {
  const std::string& command = button.CommandName;
  QWidget* target = KeyTarget ? KeyTarget.data() : QApplication::focusWidget();
  if (command.starts_with(kCharKeyPrefix)) {
    QorvKeyTyping::Insert(target, QString::fromStdString(command.substr(kCharKeyPrefix.size())));
  } else if (const auto text = TextKeys().find(command); text != TextKeys().end()) {
    QorvKeyTyping::Insert(target, text->second);
  } else if (command == "virtual_string_keys") {
    QorvKeyTyping::Insert(target, QString::fromStdString(button.GetText()));
  } else if (command == "virtual_key_back") {
    QorvKeyTyping::Backspace(target);
  } else if (command == "virtual_clear") {
    QorvKeyTyping::Clear(target);
  } else if (command == "date_yesterday" || command == "date_today") {
    const double day = CQorvAppUtil::DateOf(m_Clock.Now()) - (command == "date_yesterday" ? 1 : 0);
    if (QorvKeyTyping::Clear(target))
      QorvKeyTyping::Insert(target, QString::fromStdString(CQorvAppUtil::DateToText(day)));
  } else if (!IsArrowKey(command)) {
    return false;
  }
  return true;
}

bool CQorvButtons::RunPageCommand(std::string_view command) {
  if (!IsPageCommand(command)) return false;
  if (command == "touch_cmd_pager_prior") {
    m_CurrentPage = std::max(m_CurrentPage - 1, 0);
  } else if (command == "touch_cmd_pager_next") {
    m_CurrentPage = std::min(m_CurrentPage + 1, m_PageCount - 1);
  } else if (command == "touch_cmd_pager_first") {
    m_CurrentPage = 0;
  } else if (command == "touch_cmd_pager_last") {
    m_CurrentPage = m_PageCount - 1;
  } else {
    return false;
  }
  Arrange();
  return true;
}

bool CQorvButtons::AddKey(const std::string& caption, const std::string& command) {
  CQorvCornerButton* key = AddCornerButton(caption, command, false);
  if (!key) return false;
  key->GetControl()->installEventFilter(this);
  return true;
}

int CQorvButtons::IndexOfKeyTarget() const {
  for (size_t i = 0; i < m_Buttons.size(); ++i)
    if (KeyTarget && m_Buttons[i]->GetControl() == KeyTarget) return static_cast<int>(i);
  return -1;
}

bool CQorvButtons::SelectAt(int index) {
  CQorvButtonBase& button = *m_Buttons[static_cast<size_t>(index)];
  KeyTarget = button.GetControl();
  button.PerformClick();
  return true;
}
