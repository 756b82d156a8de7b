#include "foundation/Qorvlocale.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvinifile.h"
#include "foundation/Qorvkeyvalue.h"
#include "foundation/Qorvmap.h"
#include "foundation/Qorvstringholder.h"
#include "foundation/Qorvstrings.h"
#include "foundation/Qorvthread.h"

#include <atomic>

namespace {

// One language's table: message key to translated text.
struct CQorvLocaleItem {
  std::string id;
  CQorvKeyValueContainer texts;
};

// The table lock may be taken before the thread lock, never the other way about.
struct LocaleState {
  CQorvLock tableLock;
  CQorvNameIgnoreCaseObjectMap<CQorvLocaleItem> tables;
  CQorvLock threadLock;
  CQorvIdObjectMap<std::string> threadIds;
  CQorvSyncWideString processId;
  std::atomic<bool> released{false};
};

LocaleState& State() {
  static LocaleState state;
  return state;
}

std::string Fallback(std::string_view key) {
  const size_t arrow = key.find("->");
  return std::string(arrow == std::string_view::npos ? key : key.substr(arrow + 2));
}

}  // namespace

std::string Translate(std::string_view key) {
  const std::string id = CQorvLocale::GetLanguage();
  LocaleState& state = State();
  {
    CQorvLockGuard guard(state.tableLock);
    if (const CQorvLocaleItem* table = state.tables.Find(id)) {
      CQorvVariant text;
      if (table->texts.GetValue(key, text)) return text.AsString();
    }
  }
  return Fallback(key);
}

std::string CQorvFormatArg::AsText() const {
  if (const auto* text = std::get_if<std::string>(&m_Value)) return *text;
  if (std::holds_alternative<double>(m_Value)) return AsFloat();
  return std::holds_alternative<int64_t>(m_Value) ? AsSigned() : AsUnsigned();
}

std::string CQorvFormatArg::AsSigned() const {
  if (const auto* n = std::get_if<int64_t>(&m_Value)) return std::to_string(*n);
  if (const auto* n = std::get_if<uint64_t>(&m_Value)) return std::to_string(*n);
  if (const auto* x = std::get_if<double>(&m_Value))
    return std::to_string(static_cast<int64_t>(*x));
  return std::get<std::string>(m_Value);
}

std::string CQorvFormatArg::AsUnsigned() const {
  if (const auto* n = std::get_if<int64_t>(&m_Value))
    return std::to_string(static_cast<uint32_t>(*n));
  return AsSigned();
}

std::string CQorvFormatArg::AsFloat() const {
  if (const auto* x = std::get_if<double>(&m_Value)) return CQorvStrings::FloatToText(*x);
  if (const auto* n = std::get_if<int64_t>(&m_Value))
    return CQorvStrings::FloatToText(static_cast<double>(*n));
  if (const auto* n = std::get_if<uint64_t>(&m_Value))
    return CQorvStrings::FloatToText(static_cast<double>(*n));
  return std::get<std::string>(m_Value);
}

std::string FormatMessageText(std::string_view pattern,
                              std::initializer_list<CQorvFormatArg> args) {
  std::string out;
  const CQorvFormatArg* next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 >= pattern.size()) {
      out += pattern[i];
      continue;
    }
    const std::string_view rest = pattern.substr(i + 1);
    if (rest.front() == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t length = 0;
    char kind = 0;
    for (const auto& [directive, type] :
         {std::pair{"ld", 'd'}, {"lf", 'f'}, {"s", 's'}, {"d", 'd'}, {"u", 'u'}, {"f", 'f'}}) {
      if (rest.starts_with(directive)) {
        length = std::string_view(directive).size();
        kind = type;
        break;
      }
    }
    if (kind == 0 || next == args.end()) {
      out += '%';
      continue;
    }
    const CQorvFormatArg& arg = *next++;
    out += kind == 's'   ? arg.AsText()
           : kind == 'd' ? arg.AsSigned()
           : kind == 'u' ? arg.AsUnsigned()
                         : arg.AsFloat();
    i += length;
  }
  return out;
}

namespace CQorvLocale {

bool LoadLanguageFile(const std::string& id, const std::string& fileName, std::string& error) {
  const std::string path = CQorvFileLib::JoinPath(GetAppRootDir("lang", false), fileName);
  LocaleState& state = State();
  CQorvLockGuard guard(state.tableLock);
  CQorvLocaleItem* table = state.tables.Find(id);
  if (!table) {
    const std::string lowerId = CQorvStrings::LowerAscii(id);
    auto created = std::make_unique<CQorvLocaleItem>();
    created->id = lowerId;
    table = created.get();
    if (!state.tables.Add(lowerId, created.release())) return false;
  }
  if (table->texts.LoadFromFile(true, path, true)) return true;
  std::string target;
  if (CQorvFileLib::ResolveShortcut(path + CQorvFileLib::GetShortcutExtension(), target) &&
      table->texts.LoadFromFile(true, target, true))
    return true;
  error = TranslateFormat("CQorvLocale->Load language file %s failed.", path);
  return false;
}

bool LoadLanguageSettings(std::string& error) {
  const std::string dataDir = GetAppDataDir();
  CQorvFileLib::ForceDirectories(dataDir);
  const std::string config = CQorvFileLib::JoinPath(dataDir, "lang.cfg");
  const std::string defaults =
      CQorvFileLib::JoinPath(GetAppRootDir("lang", false), "lang.default.cfg");
  if (!CQorvFileLib::FileExists(config) && CQorvFileLib::FileExists(defaults))
    CQorvFileLib::CopyFile(defaults, config, false);
  CQorvIniFile ini;
  if (!ini.Open(config, false, error)) return false;
  const std::string id = ini.ReadString("Default", "lang", "enu");
  ini.Close();
  SetLanguage(id);
  SetThreadLanguage(id);
  return LoadLanguageFile("chs", "qorv_lang.chs", error);
}

void SetLanguage(const std::string& id) {
  State().processId.Set(CQorvStrings::LowerAscii(id));
}

void SetThreadLanguage(const std::string& id) {
  LocaleState& state = State();
  CQorvLockGuard guard(state.threadLock);
  state.threadIds.Add(GetCurrentThreadId(), new std::string(CQorvStrings::LowerAscii(id)));
}

std::string GetLanguage() {
  LocaleState& state = State();
  {
    CQorvLockGuard guard(state.threadLock);
    if (const std::string* id = state.threadIds.Find(GetCurrentThreadId())) return *id;
  }
  return state.processId.Get();
}

int GetLanguageCodePage() {
  const std::string id = GetLanguage();
  if (CQorvStrings::SameTextAscii(id, "chs")) return 936;
  if (CQorvStrings::SameTextAscii(id, "enu")) return 0;
  return 65001;
}

void ReleaseLanguages() {
  LocaleState& state = State();
  if (state.released.exchange(true)) return;
  CQorvLockGuard tables(state.tableLock);
  state.tables.Clear();
  CQorvLockGuard threads(state.threadLock);
  state.threadIds.Clear();
}

}  // namespace CQorvLocale
