// tillora-admin: sets a till up from scripts (its options, the head office), reads the head
// office's reports, reconciles and closes the till's days.

#include "foundation/Qorvapp.h"
#include "foundation/Qorvapputil.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlibrary.h"
#include "foundation/platform/Qorvinstancelock.h"
#include "foundation/platform/Qorvuserdirs.h"
#include "gateways/PayEndpoints.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/headoffice/TilloraDayReport.h"
#include "pos/headoffice/TilloraHeadOfficeSchema.h"
#include "pos/till/OnlinePayItemsContainer.h"
#include "pos/till/TilloraGateways.h"
#include "pos/till/TilloraTraining.h"
#include "tools/tillora-admin/AdminArguments.h"
#include "tools/tillora-admin/TillCommands.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "Usage: tillora-admin [--training] [--database FILE] options show\n"
    "       tillora-admin [--training] [--database FILE] options set store-id|terminal-id VALUE\n"
    "       tillora-admin [--training] [--database FILE] options set head-office CONNECTION\n"
    "       tillora-admin [--training] [--database FILE] options set head-office-password\n"
    "       tillora-admin head-office init --connect CONNECTION\n"
    "       tillora-admin head-office add-till STORE TERMINAL --connect CONNECTION\n"
    "       tillora-admin [--training] report day YYYY-MM-DD [--store S] [--json]\n"
    "                     --connect CONNECTION\n"
    "       tillora-admin [--training] [--database FILE] reconcile --gateway NAME\n"
    "                     --day YYYY-MM-DD [--json]\n"
    "       tillora-admin [--training] [--database FILE] close [--day YYYY-MM-DD] [--json]\n"
    "       tillora-admin [--training] [--database FILE] reports list|print N\n"
    "\n"
    "The options are those of the till on this machine (its training till's with --training),\n"
    "changed only while that till is not running. CONNECTION is a PostgreSQL connection text,\n"
    "\"host=... port=... dbname=... user=... sslmode=verify-full sslrootcert=...\", without a\n"
    "password: a till's password is read from standard input (head-office-password, add-till),\n"
    "the owner's or a reader's from the password file of PostgreSQL's client (~/.pgpass).\n"
    "The report counts paid trades and refunds per store, terminal and gateway, money in fen;\n"
    "training rows only with --training.\n"
    "reconcile compares a gateway's statement of a day with the till's bills: exit 0 when\n"
    "every row matched or is pending, 1 with mismatches, 2 on an error. close stores the day\n"
    "report under the till's next number; reports print N reprints one on the receipt printer,\n"
    "or on the standard output when the till has none. With --training these work on the\n"
    "training till, with its simulator running in-process.\n";

constexpr int kFailed = kAdminFailed;
constexpr int kUsageError = kAdminUsage;
constexpr int kTillRunning = 3;

bool ParseArguments(int argc, char** argv, SAdminArguments& arguments) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool hasValue = i + 1 < argc;
    if (word == "--training") {
      arguments.Training = true;
    } else if (word == "--json") {
      arguments.Json = true;
    } else if (word == "--database" && hasValue) {
      arguments.Database = argv[++i];
    } else if (word == "--connect" && hasValue) {
      arguments.Connect = argv[++i];
    } else if (word == "--store" && hasValue) {
      arguments.Store = argv[++i];
    } else if (word == "--gateway" && hasValue) {
      arguments.Gateway = argv[++i];
    } else if (word == "--day" && hasValue) {
      arguments.Day = argv[++i];
    } else if (word.starts_with("--")) {
      return false;
    } else {
      arguments.Words.push_back(word);
    }
  }
  return !arguments.Words.empty();
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "tillora-admin: %s\n", message.c_str());
  return kFailed;
}

std::string ReadLine() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The "key=value" words of a connection text; values may be quoted with '.
bool ParseConnection(const std::string& text, std::map<std::string, std::string>& parts) {
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size()) break;
    const size_t equals = text.find('=', at);
    if (equals == std::string::npos) return false;
    std::string key = text.substr(at, equals - at);
    std::string value;
    at = equals + 1;
    if (at < text.size() && text[at] == '\'') {
      for (++at; at < text.size() && text[at] != '\''; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        value += text[at];
      }
      if (at >= text.size()) return false;
      ++at;
    } else {
      while (at < text.size() && text[at] != ' ') value += text[at++];
    }
    parts[key] = value;
  }
  return true;
}

// Passwords never stand on a command line, where every user of the machine can read them.
bool HasPassword(const std::map<std::string, std::string>& parts) {
  return parts.contains("password");
}

std::string TillDatabase(const SAdminArguments& arguments) {
  const std::string real =
      arguments.Database.empty() ? GetAppDataDir() + "/tillora.inidb" : arguments.Database;
  return arguments.Training ? CTilloraTraining::DatabaseFileBeside(real) : real;
}

// The till's own lock: held while options change, so the till neither runs nor starts then.
bool LockTill(QorvPlatform::CQorvInstanceLock& lock) {
  const std::string folder = QorvPlatform::GetPrivateRuntimeDir();
  if (folder.empty()) return true;
  const std::string till = CQorvFileLib::JoinPath(GetAppDir(), "tillora");
  return lock.Acquire(
      CQorvFileLib::JoinPath(folder, CQorvAppUtil::InstanceLockName(till) + ".lock"));
}

// The till's options with its gateways, so that saving keeps every gateway's record.
class COptionsSession {
 public:
  explicit COptionsSession(const std::string& database)
      : m_Records(m_Store),
        m_Gateways(TilloraGatewayFactory(m_Records, DefaultPayEndpoints()), m_Store),
        m_Database(database) {}
  ~COptionsSession() { m_Store.Close(); }

  bool Open(std::string& error) {
    if (!OpenTilloraDatabase(m_Store, m_Database, error)) return false;
    m_Gateways.LoadGateways();
    bool secretLost = false;
    if (!m_Gateways.Options.Load(m_Gateways.Gateways, secretLost, error)) return false;
    if (!secretLost) return true;
    error =
        "a stored secret cannot be read on this machine; set the options in the till's window "
        "first";
    return false;
  }
  COptionsContainer& Options() { return m_Gateways.Options; }

 private:
  CQorvIniDb m_Store;
  CTilloraTradeRecords m_Records;
  COnlinePayItemsContainer m_Gateways;
  const std::string m_Database;
};

int ShowOptions(COptionsContainer& options) {
  const CTilloraHeadOfficeOptions& office = options.HeadOffice;
  std::printf("store-id: %s\nterminal-id: %s\n", options.StoreStringId.c_str(),
              options.TerminalStringId.c_str());
  if (office.IsSet())
    std::printf("head-office: host=%s port=%d dbname=%s user=%s sslmode=%s sslrootcert=%s\n",
                office.Host.c_str(), office.Port, office.Database.c_str(), office.User.c_str(),
                office.SslMode.empty() ? "verify-full" : office.SslMode.c_str(),
                office.SslRootCert.c_str());
  else
    std::printf("head-office: (none)\n");
  std::printf("head-office-password: %s\n", office.Password.empty() ? "(none)" : "********");
  for (const CPayGatewayItem* record : options.PayGateways)
    std::printf("gateway %s: merchant %s, private key %s\n", record->Name.c_str(),
                record->MerchantStringId.c_str(),
                record->LocalPrivateKey.empty() ? "(none)" : "********");
  return 0;
}

bool SetHeadOffice(const std::string& text, CTilloraHeadOfficeOptions& office, std::string& error) {
  std::map<std::string, std::string> parts;
  if (!ParseConnection(text, parts) || HasPassword(parts)) {
    error =
        "the head office is \"host=... port=... dbname=... user=... sslmode=... "
        "sslrootcert=...\", without a password (options set head-office-password)";
    return false;
  }
  for (const auto& [key, value] : parts) {
    if (key != "host" && key != "port" && key != "dbname" && key != "user" && key != "sslmode" &&
        key != "sslrootcert") {
      error = "unknown part \"" + key + "\" of the head office";
      return false;
    }
  }
  const std::string password = office.Password;
  office = {};
  office.Password = password;
  office.Host = parts["host"];
  if (!parts["port"].empty()) office.Port = std::atoi(parts["port"].c_str());
  office.Database = parts["dbname"];
  office.User = parts["user"];
  office.SslMode = parts["sslmode"];
  office.SslRootCert = parts["sslrootcert"];
  return true;
}

int RunOptions(const SAdminArguments& arguments) {
  const std::vector<std::string>& words = arguments.Words;
  const bool show = words.size() == 2 && words[1] == "show";
  const bool set = words.size() >= 3 && words[1] == "set";
  if (!show && !set) return kUsageError;
  QorvPlatform::CQorvInstanceLock lock;
  if (set && !LockTill(lock)) {
    std::fprintf(stderr,
                 "tillora-admin: the till is running on this machine; close it before changing "
                 "its options\n");
    return kTillRunning;
  }
  COptionsSession session(TillDatabase(arguments));
  std::string error;
  if (!session.Open(error)) return Fail(error);
  COptionsContainer& options = session.Options();
  if (show) return ShowOptions(options);
  const std::string& what = words[2];
  const bool hasValue = words.size() == 4;
  if (what == "store-id" && hasValue) {
    options.StoreStringId = words[3];
  } else if (what == "terminal-id" && hasValue) {
    options.TerminalStringId = words[3];
  } else if (what == "head-office" && hasValue) {
    if (!SetHeadOffice(words[3], options.HeadOffice, error)) return Fail(error);
  } else if (what == "head-office-password" && words.size() == 3) {
    options.HeadOffice.Password = ReadLine();
  } else {
    return kUsageError;
  }
  return options.Save(error) ? 0 : Fail(error);
}

std::unique_ptr<CQorvTSqlPostgres> Connect(const SAdminArguments& arguments, std::string& error) {
  std::map<std::string, std::string> parts;
  if (arguments.Connect.empty() || !ParseConnection(arguments.Connect, parts) ||
      HasPassword(parts)) {
    error =
        "--connect names the head office as \"host=... dbname=... user=...\", without a "
        "password (~/.pgpass holds it)";
    return nullptr;
  }
  auto session = std::make_unique<CQorvTSqlPostgres>();
  session->SetConnectionString(arguments.Connect);
  session->SetApplicationName("tillora-admin");
  return session;
}

int RunHeadOffice(const SAdminArguments& arguments) {
  const std::vector<std::string>& words = arguments.Words;
  const bool init = words.size() == 2 && words[1] == "init";
  const bool addTill = words.size() == 4 && words[1] == "add-till";
  if (!init && !addTill) return kUsageError;
  std::string error;
  const std::unique_ptr<CQorvTSqlPostgres> session = Connect(arguments, error);
  if (!session) return Fail(error);
  if (init) return CTilloraHeadOfficeSchema::Open(*session, error) ? 0 : Fail(error);
  const std::string password = ReadLine();
  if (!CTilloraHeadOfficeSchema::AddTill(*session, words[2], words[3], password, error))
    return Fail(error);
  std::printf("till %s %s added\n", words[2].c_str(), words[3].c_str());
  return 0;
}

int RunReport(const SAdminArguments& arguments) {
  const std::vector<std::string>& words = arguments.Words;
  if (words.size() != 3 || words[1] != "day") return kUsageError;
  int year = 0, month = 0, day = 0;
  double date = 0;
  if (std::sscanf(words[2].c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3 ||
      !CQorvAppUtil::EncodeDateTime(year, month, day, 0, 0, 0, 0, date))
    return kUsageError;
  std::string error;
  const std::unique_ptr<CQorvTSqlPostgres> session = Connect(arguments, error);
  if (!session) return Fail(error);
  std::vector<CTilloraDayReportLine> lines;
  if (!TilloraReadDayReport(*session, date, arguments.Store, arguments.Training, lines, error))
    return Fail(error);
  const std::string text =
      arguments.Json ? TilloraDayReportJson(date, lines) : TilloraDayReportText(lines);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int Run(const SAdminArguments& arguments) {
  const std::string& command = arguments.Words[0];
  if (command == "options") return RunOptions(arguments);
  if (command == "head-office") return RunHeadOffice(arguments);
  if (command == "report") return RunReport(arguments);
  if (command == "reconcile") return RunReconcile(arguments);
  if (command == "close") return RunClose(arguments);
  if (command == "reports") return RunReports(arguments);
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  QorvLibraryStartup();
  AppIdentity().CompanyName.Set("Quendal");
  AppIdentity().ProductName.Set("Tillora");
  SAdminArguments arguments;
  const int result = ParseArguments(argc, argv, arguments) ? Run(arguments) : kUsageError;
  if (result != kUsageError) return result;
  std::fputs(kUsage, stderr);
  return 2;
}
