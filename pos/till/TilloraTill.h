#pragma once

#include "data/Qorvinidb.h"
#include "foundation/Qorvsystem.h"
#include "gateways/PayEndpoints.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/bills/TilloraReceiptPreview.h"
#include "pos/headoffice/TilloraHeadOfficeSender.h"
#include "pos/headoffice/TilloraHeadOfficeStatus.h"
#include "pos/options/OptionsContainer.h"
#include "pos/till/OnlinePayItemsContainer.h"
#include "pos/till/TilloraTraining.h"
#include "printing/Qorvvcl.h"
#include "secnet/Qorvhttp.h"

#include <memory>
#include <string>

// Where the till keeps and finds what it opens. Empty texts take the defaults.
struct CTilloraTillSettings {
  // Default: the data folder's database file (GetTilloraDatabaseFileName).
  std::string DatabaseFile;
  // Default: the probe library beside the executable.
  std::string ProbeLibraryFile;
  // Default: the gateways' production addresses (CPayEndpoints).
  std::string EndpointTableFile;
  CQorvHttpSettings Http;
  // A training till: the gateway simulator runs in-process and names the endpoints and the
  // trusted CA, and the database is the training file beside DatabaseFile.
  bool Training = false;
  // Default: the data folder's training folder.
  std::string TrainingStateDir;
  // The main window asks the maker's server for a newer build; the program turns it on.
  bool CheckForUpdates = false;
  // How the head office's sender paces itself, and how long it waits for a connection and for
  // a statement's answer.
  CTilloraHeadOfficeSenderSettings HeadOffice;
  int32_t HeadOfficeConnectTimeout = 10;  // seconds
  int32_t HeadOfficeCommandTimeout = 30;  // seconds
};

// The till: the program's one composition root. It opens the bill database and the printer
// probe, owns the options and the gateway list, and holds the clock, the HTTP settings and the
// endpoint table. The application object makes it and hands it to every window, so no window
// opens a resource itself. Qt-free. Used on the user-interface thread; the database file also
// serves the threads that query orders, through the gateways' trade-time source.
class CTilloraTill {
 public:
  explicit CTilloraTill(CTilloraTillSettings settings = {},
                        const IQorvClock& clock = QorvSystemClock(),
                        CQorvVclDelegate& probe = QorvVclDelegate());
  ~CTilloraTill();
  CTilloraTill(const CTilloraTill&) = delete;
  CTilloraTill& operator=(const CTilloraTill&) = delete;

  // Starts the simulator of a training till, opens the database file at its schema version,
  // loads the printer probe library, then gives a training till's gateways the simulator's
  // merchants. The first failure is written to the log and kept (FinishOpen answers it again);
  // nothing after it is opened.
  bool Open(std::string& error);
  // Open in two steps, so that a window can be built while the probe library maps: the first
  // starts the simulator and opens the database file, the second loads the probe and does the
  // rest. The till is open once the second is true; called again, it answers as it did.
  bool BeginOpen(std::string& error);
  bool FinishOpen(std::string& error);
  bool IsOpen() const { return m_Opened; }

  // The database file: bills, options and window states.
  CQorvIniDb& IniDb() { return m_Store; }
  // The bill store and the payment journal over the database file, for a piece of work on the
  // calling thread.
  CTilloraDatabase Bills() { return CTilloraDatabase(m_Store.GetSession(), m_Clock); }
  CTilloraJournal Journal() { return CTilloraJournal(m_Store.GetSession(), m_Clock); }
  COnlinePayItemsContainer& Gateways() { return m_Gateways; }
  COptionsContainer& Options() { return m_Gateways.Options; }
  // Whether the stored options ask for the main window on the whole screen.
  bool FillsScreen();
  CQorvVclDelegate& PrinterProbe() { return m_Probe; }
  const IQorvClock& Clock() const { return m_Clock; }
  // The addresses of the gateways' calls and the maker's services: the table the settings name,
  // else the process's default table.
  const CPayEndpoints& Endpoints() const {
    return m_Endpoints ? *m_Endpoints : DefaultPayEndpoints();
  }
  const CTilloraTillSettings& Settings() const { return m_Settings; }
  bool IsTraining() const { return m_Training != nullptr; }
  // Receipts of a till without a printer go here.
  CTilloraReceiptPreview& ReceiptPreview() { return m_ReceiptPreview; }

  // (Re)starts the head office's sender from the stored options (Open does it once); a till
  // whose options name no head office sends nothing. False with the message when the options
  // cannot be read; selling goes on either way.
  bool StartHeadOffice(std::string& error);
  // Any thread.
  const CTilloraHeadOfficeStatus& HeadOfficeStatus() const { return m_HeadOfficeStatus; }
  // Lets the sender look at the outbox now, after a bill was written.
  void WakeHeadOffice() {
    if (m_HeadOffice) m_HeadOffice->Wake();
  }

 private:
  // Keeps the failure and closes what was opened; always false.
  bool Failed(const std::string& error);

  // Before the settings, which name its files.
  std::unique_ptr<CTilloraTraining> m_Training;
  const CTilloraTillSettings m_Settings;
  const IQorvClock& m_Clock;
  CQorvVclDelegate& m_Probe;
  CQorvIniDb m_Store;
  const std::unique_ptr<CPayEndpoints> m_Endpoints;
  CTilloraTradeRecords m_TradeRecords;
  CTilloraReceiptPreview m_ReceiptPreview;
  COnlinePayItemsContainer m_Gateways;
  bool m_Opened = false;
  // Between the two steps of the open.
  bool m_ProbePending = false;
  std::string m_OpenError;
  CTilloraHeadOfficeStatus m_HeadOfficeStatus;
  // Last: its thread stops before anything it uses goes.
  std::unique_ptr<CTilloraHeadOfficeSender> m_HeadOffice;
};
