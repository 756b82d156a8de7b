/*
 * Opens and closes what a till runs on: the optional training simulator, the database, the printer
 * probe and the head office sender. The constructor only settles which files to use; BeginOpen and
 * FinishOpen then do the opening in that order. m_ProbePending marks the gap between the two steps
 * and m_Opened the finished state. Any failure of either step goes through Failed, which undoes
 * the earlier steps, while a head office failure is only logged.
 */
#include "pos/till/TilloraTill.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "gateways/PayEndpoints.h"
#include "pos/headoffice/TilloraHeadOfficeSchema.h"
#include "pos/till/TilloraGateways.h"

#include <utility>

namespace {

// Null for an ordinary till; that null is what IsTraining and the training branches test.
std::unique_ptr<CTilloraTraining> MakeTraining(const CTilloraTillSettings& settings) {
  if (!settings.Training) return nullptr;
  return std::make_unique<CTilloraTraining>(settings.TrainingStateDir.empty()
                                                ? CTilloraTraining::DefaultStateDir()
                                                : settings.TrainingStateDir);
}

// A training till's files are the simulator's and the training database.
CTilloraTillSettings ForTraining(CTilloraTillSettings settings, const CTilloraTraining* training) {
  if (!training) return settings;
  // The default name is resolved here because the training name is derived from it. BeginOpen then
  // finds a name set and can't fall back to the real database.
  settings.DatabaseFile = CTilloraTraining::DatabaseFileBeside(
      settings.DatabaseFile.empty() ? GetTilloraDatabaseFileName() : settings.DatabaseFile);
  settings.EndpointTableFile = training->DescriptionFile();
  settings.Http.CaFile = training->CaFile();
  return settings;
}

}  // namespace

// Members are built in the order the header declares them, so MakeTraining reads the settings
// before they are moved from.
CTilloraTill::CTilloraTill(CTilloraTillSettings settings, const IQorvClock& clock,
                           CQorvVclDelegate& probe)
    : m_Training(MakeTraining(settings)),
      m_Settings(ForTraining(std::move(settings), m_Training.get())),
      m_Clock(clock),
      m_Probe(probe),
      m_Endpoints(m_Settings.EndpointTableFile.empty()
                      ? nullptr
                      : std::make_unique<CPayEndpoints>(m_Settings.EndpointTableFile)),
      m_TradeRecords(m_Store, m_Clock),
      m_Gateways(TilloraGatewayFactory(m_TradeRecords, Endpoints(), m_Settings.Http, m_Clock),
                 m_Store) {
  m_Gateways.ReceiptPreview = &m_ReceiptPreview;
  m_Gateways.Training = IsTraining();
}

CTilloraTill::~CTilloraTill() {
  m_HeadOffice.reset();
  // A failed open has already unloaded the probe and cleared m_Opened, so it isn't unloaded twice.
  if (m_Opened) m_Probe.Unload();
}

bool CTilloraTill::Open(std::string& error) {
  return BeginOpen(error) && FinishOpen(error);
}

bool CTilloraTill::BeginOpen(std::string& error) {
  if (m_Training && !m_Training->Start(error)) return Failed(error);
  const std::string database =
      m_Settings.DatabaseFile.empty() ? GetTilloraDatabaseFileName() : m_Settings.DatabaseFile;
  if (!OpenTilloraDatabase(m_Store, database, error)) return Failed(error);
  m_ProbePending = true;
  return true;
}

bool CTilloraTill::FinishOpen(std::string& error) {
  // Reached after a failed BeginOpen or on a repeated call: a failure gives its kept message
  // again, a success true with an empty text.
  if (!m_ProbePending) {
    error = m_OpenError;
    return m_Opened;
  }
  m_ProbePending = false;
  const std::string probe =
      m_Settings.ProbeLibraryFile.empty() ? GetQuilletLibraryPath() : m_Settings.ProbeLibraryFile;
  if (!m_Probe.Load(probe, error)) return Failed(error);
  // Set before the training step, so that a failure there makes Failed unload the probe.
  m_Opened = true;
  if (m_Training) {
    m_Gateways.LoadGateways();
    if (!m_Training->ConfigureGateways(m_Gateways, error)) return Failed(error);
  }
  std::string headOfficeError;
  if (!StartHeadOffice(headOfficeError)) QorvLog().Write(headOfficeError);
  return true;
}

// Also answers between the two open steps, since the options need only the database. Unreadable
// options count as false.
bool CTilloraTill::FillsScreen() {
  COptionsContainer options(m_Store, m_Clock);
  const CQorvArray<COnlinePay> noGateways;
  bool secretLost = false;
  std::string error;
  return (m_Opened || m_ProbePending) && options.Load(noGateways, secretLost, error) &&
         options.FillScreen;
}

bool CTilloraTill::StartHeadOffice(std::string& error) {
  // The old sender goes first, so it can't report into the status just cleared.
  m_HeadOffice.reset();
  m_HeadOfficeStatus.Set({});
  COptionsContainer options(m_Store, m_Clock);
  const CQorvArray<COnlinePay> noGateways;
  bool secretLost = false;
  if (!options.Load(noGateways, secretLost, error)) return false;
  if (!options.HeadOffice.IsSet()) return true;
  CTilloraTillIdentity identity;
  identity.StoreId = options.StoreStringId;
  identity.TerminalId = options.TerminalStringId;
  identity.Training = IsTraining();
  if (!TilloraIsHeadOfficeName(identity.StoreId) || !TilloraIsHeadOfficeName(identity.TerminalId)) {
    CTilloraHeadOfficeReport report;
    report.State = ETilloraHeadOfficeState::Refused;
    report.Reason = Translate(
        "Tillora->A store id or terminal id for the head office is 1 to 16 letters, digits, \"_\" "
        "or \"-\".");
    // Kept in the status too, because FinishOpen only logs the returned message.
    m_HeadOfficeStatus.Set(report);
    error = report.Reason;
    return false;
  }
  m_HeadOffice = std::make_unique<CTilloraHeadOfficeSender>(
      *m_Store.GetSession(),
      options.HeadOffice.MakeSession(m_Settings.HeadOfficeConnectTimeout,
                                     m_Settings.HeadOfficeCommandTimeout),
      std::move(identity), m_HeadOfficeStatus, m_Clock, m_Settings.HeadOffice);
  m_HeadOffice->Start();
  return true;
}

bool CTilloraTill::Failed(const std::string& error) {
  // The sender works on the store's session, so it must end before the store closes.
  m_HeadOffice.reset();
  if (m_Opened) m_Probe.Unload();
  m_Opened = false;
  m_ProbePending = false;
  m_Store.Close();
  m_OpenError = error;
  QorvLog().Write(error);
  return false;
}
