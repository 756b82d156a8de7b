#pragma once

#include "pos/till/OnlinePayItemsContainer.h"

#include <memory>
#include <string>

class CGatewaysimServer;

// The practice side of a training till: the gateway simulator, run in-process on 127.0.0.1
// with its state in `stateDir`, whose test merchants the till's three gateways use. The till
// keeps a database of its own, so real options and bills are never touched.
class CTilloraTraining {
 public:
  explicit CTilloraTraining(std::string stateDir);
  ~CTilloraTraining();
  CTilloraTraining(const CTilloraTraining&) = delete;
  CTilloraTraining& operator=(const CTilloraTraining&) = delete;

  // The training state of the data folder.
  static std::string DefaultStateDir();
  // The training database beside the real one: "tillora.inidb" gives "tillora_training.inidb".
  static std::string DatabaseFileBeside(const std::string& realDatabase);

  // The simulator's description (its endpoint table) and its CA certificate, as they will be
  // once it has started.
  std::string DescriptionFile() const;
  std::string CaFile() const;

  // Starts the simulator, making its keys and certificates on the first start.
  bool Start(std::string& error);
  // Gives the gateways the test merchants and, when none is chosen yet, one receipt copy, so a
  // fresh till prints into its preview.
  bool ConfigureGateways(COnlinePayItemsContainer& gateways, std::string& error) const;

 private:
  const std::string m_StateDir;
  std::unique_ptr<CGatewaysimServer> m_Server;
};

// What the last digit of a training payment code does, one line per digit, in the user's
// language.
std::string TilloraTrainingCodeTable();
