#include "ui/controls/Qorvkeytyping.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <functional>

namespace {

bool Editable(const QWidget* target) {
  return target && target->isEnabled();
}

QLineEdit* EditLine(QWidget* target) {
  auto* edit = qobject_cast<QLineEdit*>(target);
  return Editable(edit) && !edit->isReadOnly() ? edit : nullptr;
}

// Applies `change` at the caret of an editable multi-line text of kind TEdit.
template <class TEdit>
bool WithTextCursor(QWidget* target, const std::function<void(QTextCursor&)>& change) {
  auto* edit = qobject_cast<TEdit*>(target);
  if (!Editable(edit) || edit->isReadOnly()) return false;
  QTextCursor cursor = edit->textCursor();
  change(cursor);
  edit->setTextCursor(cursor);
  return true;
}

bool WithAnyTextCursor(QWidget* target, const std::function<void(QTextCursor&)>& change) {
  return WithTextCursor<QPlainTextEdit>(target, change) ||
         WithTextCursor<QTextEdit>(target, change);
}

}  // namespace

namespace QorvKeyTyping {

bool Insert(QWidget* target, const QString& text) {
  if (QLineEdit* edit = EditLine(target)) {
    edit->insert(text);
    return true;
  }
  return WithAnyTextCursor(target, [&text](QTextCursor& cursor) { cursor.insertText(text); });
}

bool Backspace(QWidget* target) {
  if (QLineEdit* edit = EditLine(target)) {
    edit->backspace();
    return true;
  }
  return WithAnyTextCursor(target, [](QTextCursor& cursor) {
    if (cursor.hasSelection() || cursor.position() > 0) cursor.deletePreviousChar();
  });
}

bool Clear(QWidget* target) {
  if (QLineEdit* edit = EditLine(target)) {
    edit->clear();
    return true;
  }
  return WithAnyTextCursor(target, [](QTextCursor& cursor) {
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
  });
}

}  // namespace QorvKeyTyping
