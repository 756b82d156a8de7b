#pragma once

#include <QString>

class QWidget;

// Typing of on-screen keys into an edit line (QLineEdit) or a multi-line text (QPlainTextEdit,
// QTextEdit). Each gives false and changes nothing when the target is missing, disabled,
// read-only or of another kind. User-interface thread only.
namespace QorvKeyTyping {

// Replaces the selection by `text`, or inserts it at the caret; the caret ends after it.
bool Insert(QWidget* target, const QString& text);
// Deletes the selection, leaving the caret at its start; without one, the character before the
// caret (nothing at the start).
bool Backspace(QWidget* target);
// An edit line gets the empty text; a multi-line text loses all its lines.
bool Clear(QWidget* target);

}  // namespace QorvKeyTyping
