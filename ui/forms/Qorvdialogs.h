#pragma once

#include "data/Qorvselection.h"

#include <functional>
#include <string>

class QWidget;

// Message box style flags: one button set and one kind.
enum EQorvMsgBoxStyle : int {
  kQorvMbOk = 0x001,
  kQorvMbOkCancel = 0x002,
  kQorvMbYesNo = 0x004,
  kQorvMbYesNoCancel = 0x008,
  kQorvMbRetryIgnore = 0x010,
  kQorvMbWarning = 0x020,
  kQorvMbError = 0x040,
  kQorvMbInformation = 0x080,
  kQorvMbConfirmation = 0x100,
  kQorvMbCancel = 0x200,
};

// Message box results.
enum EQorvMsgBoxResult : int {
  kQorvMrOk = 1,
  kQorvMrCancel = 512,
  kQorvMrYes = 1024,
  kQorvMrNo = 2048,
  kQorvMrRetry = 4096,
  kQorvMrIgnore = 8192,
};

using CQorvMsgBoxCallback = std::function<void(int result)>;
// A selection answers with the kind 2 and the chosen item's text.
using CQorvSelectionCallback = std::function<void(int kind, const std::string& text)>;
using CQorvLanguageCallback = std::function<void(const std::string& languageId)>;
using CQorvFileCallback = std::function<void(const std::string& path)>;

// The one door through which windows ask the user something: message boxes, selections and
// files.
// The program passes the real one (CQorvFormDialogs); tests pass one that answers as they say.
// Callbacks run only when the user answered; a dialog closed without an answer calls nothing,
// except a message box, which always reports its result. User-interface thread only.
class IQorvDialogs {
 public:
  virtual ~IQorvDialogs() = default;

  // Shows `text` in a message box of the style; `callback` gets the result when the box closes.
  // A box belongs to the window of `owner`, or, without one, to the application's main window.
  virtual void ShowMsgBox(QWidget* owner, const std::string& text, int style,
                          CQorvMsgBoxCallback callback, int defaultResult) = 0;

  // Offers the items' texts with `selectedText` selected (else the first item); empty texts
  // take the translated default caption and prompt.
  virtual void ShowSelection(QWidget* owner, const std::string& caption, const std::string& prompt,
                             const CQorvSelectionContainer& items, const std::string& selectedText,
                             CQorvSelectionCallback callback) = 0;
  // Offers the languages of the language folder; the chosen one becomes the process's and the
  // stored choice before the callback hears its id.
  virtual void ShowSelectLanguage(QWidget* owner, CQorvLanguageCallback callback) = 0;
  // Asks for a file to write, starting at `initialPath` (a folder and a proposed name).
  // `filter` pairs descriptions and patterns: "Text files(*.txt)|*.txt|All|*". A name typed
  // without an extension gets `defaultExtension` (".txt"). The caller asks before overwriting.
  virtual void ShowSaveFile(QWidget* owner, const std::string& title, const std::string& filter,
                            const std::string& defaultExtension, const std::string& initialPath,
                            CQorvFileCallback callback) = 0;

  // Asks for an existing file to read, starting at `initialPath` (a folder and a proposed name).
  virtual void ShowOpenFile(QWidget* owner, const std::string& title, const std::string& filter,
                            const std::string& initialPath, CQorvFileCallback callback) = 0;

  void ShowErrorBox(QWidget* owner, const std::string& text, CQorvMsgBoxCallback callback = {}) {
    ShowMsgBox(owner, text, kQorvMbError | kQorvMbOk, std::move(callback), kQorvMrOk);
  }
  void ShowInfoBox(QWidget* owner, const std::string& text, CQorvMsgBoxCallback callback = {}) {
    ShowMsgBox(owner, text, kQorvMbInformation | kQorvMbOk, std::move(callback), kQorvMrOk);
  }
  void ShowMainErrorBox(const std::string& text, CQorvMsgBoxCallback callback = {}) {
    ShowErrorBox(nullptr, text, std::move(callback));
  }
  void ShowMainInfoBox(const std::string& text, CQorvMsgBoxCallback callback = {}) {
    ShowInfoBox(nullptr, text, std::move(callback));
  }
};
