#include "pos/till/TilloraTill.h"

#include "foundation/Qorvlog.h"
#include "gateways/PayEndpoints.h"
#include "pos/till/TilloraGateways.h"

#include <utility>

namespace {

std::unique_ptr<CTilloraTraining> MakeTraining(const CTilloraTillSettings& settings) {
  if (!settings.Training) return nullptr;
  return std::make_unique<CTilloraTraining>(settings.TrainingStateDir.empty()
                                                ? CTilloraTraining::DefaultStateDir()
                                                : settings.TrainingStateDir);
}

// A training till's files are the simulator's and the training database.
CTilloraTillSettings ForTraining(CTilloraTillSettings settings, const CTilloraTraining* training) {
  if (!training) return settings;
  settings.DatabaseFile = CTilloraTraining::DatabaseFileBeside(
      settings.DatabaseFile.empty() ? GetTilloraDatabaseFileName() : settings.DatabaseFile);
  settings.EndpointTableFile = training->DescriptionFile();
  settings.Http.CaFile = training->CaFile();
  return settings;
}

}  // namespace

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
  if (m_Opened) m_Probe.Unload();
}

bool CTilloraTill::Open(std::string& error) {
  if (m_Training && !m_Training->Start(error)) return Failed(error);
  const std::string database =
      m_Settings.DatabaseFile.empty() ? GetTilloraDatabaseFileName() : m_Settings.DatabaseFile;
  const std::string probe =
      m_Settings.ProbeLibraryFile.empty() ? GetQuilletLibraryPath() : m_Settings.ProbeLibraryFile;
  m_Opened = OpenTilloraDatabase(m_Store, database, error) && m_Probe.Load(probe, error);
  if (m_Opened && m_Training) {
    m_Gateways.LoadGateways();
    if (!m_Training->ConfigureGateways(m_Gateways, error)) return Failed(error);
  }
  return m_Opened || Failed(error);
}

bool CTilloraTill::Failed(const std::string& error) {
  if (m_Opened) m_Probe.Unload();
  m_Opened = false;
  m_Store.Close();
  m_OpenError = error;
  QorvLog().Write(error);
  return false;
}
