/*
 * Ties together the parts of one till: settings, clock, probe library, bill store and gateways.
 * The constructor only wires them up. Open sets the endpoint table, then opens the database and
 * loads the probe, and it must succeed before the store is used.
 */
#include "pos/TilloraTill.h"

#include "foundation/Qorvlog.h"
#include "gateways/PayEndpoints.h"
#include "pos/TilloraGateways.h"

#include <utility>

CTilloraTill::CTilloraTill(CTilloraTillSettings settings, const IQorvClock& clock,
                           CQorvVclDelegate& probe)
    : m_Settings(std::move(settings)),
      m_Clock(clock),
      m_Probe(probe),
      m_TradeTimes(m_Store, m_Clock),
      m_Gateways(TilloraGatewayFactory(m_TradeTimes, m_Settings.Http, m_Clock), m_Store) {}

CTilloraTill::~CTilloraTill() {
  if (m_Opened) m_Probe.Unload();
  if (!m_Settings.EndpointTableFile.empty()) SetEndpointTableFile("");
}

bool CTilloraTill::Open(std::string& error) {
  if (!m_Settings.EndpointTableFile.empty()) SetEndpointTableFile(m_Settings.EndpointTableFile);
  const std::string database =
      m_Settings.DatabaseFile.empty() ? GetTilloraDatabaseFileName() : m_Settings.DatabaseFile;
  const std::string probe =
      m_Settings.ProbeLibraryFile.empty() ? GetQuilletLibraryPath() : m_Settings.ProbeLibraryFile;
  // The probe is loaded only once the database is open. If it fails, the store is closed again and
  // m_Opened is false, so the destructor unloads nothing.
  m_Opened = OpenTilloraDatabase(m_Store, database, error) && m_Probe.Load(probe, error);
  if (m_Opened) return true;
  m_Store.Close();
  m_OpenError = error;
  QorvLog().Write(error);
  return false;
}
