#include "ui/controls/Qorveditpopupmenu.h"

#include "foundation/Qorvlocale.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

constexpr const char* kSecretProperty = "qorvSecret";

enum ECommand { kCut, kCopy, kPaste, kDelete, kClear, kSelectAll };

struct CMenuItem {
  ECommand command;
  const char* caption;
};

constexpr CMenuItem kItems[] = {
    {kCut, "CQorvBaseControls.Clipboard.MenuItem->Cut"},
    {kCopy, "CQorvBaseControls.Clipboard.MenuItem->Copy"},
    {kPaste, "CQorvBaseControls.Clipboard.MenuItem->Paste"},
    {kDelete, "CQorvBaseControls.Clipboard.MenuItem->Delete"},
    {kClear, "CQorvBaseControls.Clipboard.MenuItem->Clear"},
    {kSelectAll, "CQorvBaseControls.Clipboard.MenuItem->Select All"},
};

// What the menu needs of an edit, whatever its kind.
struct CEditState {
  bool editable = false;
  bool selected = false;
  bool secret = false;
  bool empty = true;
};

CEditState StateOf(QWidget& edit) {
  CEditState state;
  state.secret = QorvIsSecret(edit);
  if (auto* line = qobject_cast<QLineEdit*>(&edit)) {
    state.editable = line->isEnabled() && !line->isReadOnly();
    state.selected = line->hasSelectedText();
    state.secret = state.secret || line->echoMode() != QLineEdit::Normal;
    state.empty = line->text().isEmpty();
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(&edit)) {
    state.editable = plain->isEnabled() && !plain->isReadOnly();
    state.selected = plain->textCursor().hasSelection();
    state.empty = plain->document()->isEmpty();
  } else if (auto* rich = qobject_cast<QTextEdit*>(&edit)) {
    state.editable = rich->isEnabled() && !rich->isReadOnly();
    state.selected = rich->textCursor().hasSelection();
    state.empty = rich->document()->isEmpty();
  }
  return state;
}

bool ClipboardHasText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasText();
}

// The commands edit lines and multi-line texts share; Delete differs.
template <class TEdit>
void ActOnEdit(TEdit& edit, int command) {
  switch (command) {
    case kCut:
      edit.cut();
      break;
    case kCopy:
      edit.copy();
      break;
    case kPaste:
      edit.paste();
      break;
    case kClear:
      edit.clear();
      break;
    case kSelectAll:
      edit.selectAll();
      break;
  }
}

}  // namespace

void QorvMarkSecret(QWidget& edit) {
  edit.setProperty(kSecretProperty, true);
}

bool QorvIsSecret(const QWidget& edit) {
  return edit.property(kSecretProperty).toBool();
}

CQorvEditPopupMenu::CQorvEditPopupMenu(QWidget* owner) : CQorvPopupMenu(owner) {
  GetWindow().setObjectName("QorvEditPopupMenu");
  SetOnPopup([this] { EnableItems(); });
}

QWidget* CQorvEditPopupMenu::EditOf(QWidget* widget) {
  for (QWidget* each = widget; each; each = each->parentWidget()) {
    if (qobject_cast<QLineEdit*>(each) || qobject_cast<QPlainTextEdit*>(each) ||
        qobject_cast<QTextEdit*>(each))
      return each;
    if (each->isWindow()) break;
  }
  return nullptr;
}

void CQorvEditPopupMenu::PopupFor(QWidget& edit, const QPoint& at) {
  m_Edit = &edit;
  Placement = 5;
  Point = at;
  Popup();
}

void CQorvEditPopupMenu::Build() {
  for (const CMenuItem& item : kItems) {
    if (item.command == kSelectAll) AddSeparator();
    const ECommand command = item.command;
    AddItem(Translate(item.caption), [this, command] { Act(command); });
  }
}

void CQorvEditPopupMenu::EnableItems() {
  if (GetList().Count() == 0) Build();
  const CEditState state = m_Edit ? StateOf(*m_Edit) : CEditState();
  const bool enabled[] = {
      state.editable && state.selected && !state.secret,  // Cut
      state.selected && !state.secret,                    // Copy
      state.editable && ClipboardHasText(),               // Paste
      state.editable && state.selected,                   // Delete
      state.editable && !state.empty,                     // Clear
      !state.empty,                                       // Select All
  };
  int command = 0;
  for (int i = 0; i < GetList().Count(); ++i) {
    CQorvPopupMenuItem* item = GetList().MenuItem(i);
    if (!item->IsSeparator()) item->SetEnabled(enabled[command++]);
  }
}

void CQorvEditPopupMenu::Act(int command) {
  if (!m_Edit) return;
  if (auto* line = qobject_cast<QLineEdit*>(m_Edit.data())) {
    if (command == kDelete) line->del();
    ActOnEdit(*line, command);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_Edit.data())) {
    if (command == kDelete) plain->textCursor().removeSelectedText();
    ActOnEdit(*plain, command);
  } else if (auto* rich = qobject_cast<QTextEdit*>(m_Edit.data())) {
    if (command == kDelete) rich->textCursor().removeSelectedText();
    ActOnEdit(*rich, command);
  }
}
