#include "ui/forms/Qorvselectlanguage.h"

#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvinifile.h"
#include "foundation/Qorvlocale.h"

#include <vector>

TQorvFormSelectLanguage::TQorvFormSelectLanguage(CQorvFormContext& context, QWidget* owner,
                                                 std::string languageFolder,
                                                 std::string configFolder,
                                                 CQorvLanguageCallback callback)
    : TQorvFormSelection(context, owner, "QorvFormSelectLanguage",
                         Translate("QorvFormSelectLanguage->Select language"),
                         Translate("QorvFormSelectLanguage->Please select application language:")),
      m_LanguageFolder(std::move(languageFolder)),
      m_ConfigFolder(std::move(configFolder)),
      m_Callback(std::move(callback)) {}

void TQorvFormSelectLanguage::FillList() {
  CQorvIniFile languages;
  std::string error;
  if (!languages.Open(CQorvFileLib::JoinPath(m_LanguageFolder, "lang.ini"), false, error)) return;
  std::vector<std::string> sections;
  languages.ReadSections(sections, "Name");
  const std::string current = CQorvLocale::GetLanguage();
  for (const std::string& section : sections) {
    CQorvListBoxItem* line =
        GetList().AddItem(Translate(languages.ReadString(section, "Caption", "")));
    line->Value = languages.ReadString(section, "LangId", "enu");
    if (line->Value == current && GetList().SelectedIndex() < 0) GetList().SelectItem(line);
  }
}

bool TQorvFormSelectLanguage::Choose(const CQorvListBoxItem& item) {
  const std::string path = CQorvFileLib::JoinPath(m_ConfigFolder, "lang.cfg");
  CQorvIniFile config;
  std::string error;
  if (!config.Open(path, true, error) || !config.WriteString("Default", "lang", item.Value)) {
    Dialogs().ShowErrorBox(this, TranslateFormat("CQorvFileLib->Open file \"%s\" failed.", path));
    return false;
  }
  CQorvLocale::SetLanguage(item.Value);
  CQorvLocale::SetThreadLanguage(item.Value);
  if (m_Callback) m_Callback(item.Value);
  return true;
}
