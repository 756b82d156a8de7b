#pragma once

#include "ui/forms/Qorvselection.h"

#include <string>

// The language dialog: the languages of "lang.ini" in the language folder (every section with
// a "Name" key, in file order, shown by its translated "Caption", standing for its "LangId"),
// the current one selected. OK stores the choice in "lang.cfg" of the configuration folder
// (section "Default", key "lang"), makes it the process's language and tells the callback; when
// "lang.cfg" cannot be written it says so and changes nothing.
class TQorvFormSelectLanguage : public TQorvFormSelection {
  Q_OBJECT

 public:
  TQorvFormSelectLanguage(CQorvFormContext& context, QWidget* owner, std::string languageFolder,
                          std::string configFolder, CQorvLanguageCallback callback);

 protected:
  void FillList() override;
  bool Choose(const CQorvListBoxItem& item) override;

 private:
  const std::string m_LanguageFolder;
  const std::string m_ConfigFolder;
  CQorvLanguageCallback m_Callback;
};
