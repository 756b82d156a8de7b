#pragma once

#include "pos/options/TilloraOptionsEdit.h"
#include "pos/options/TilloraPrinterChoices.h"
#include "pos/windows/options/TilloraOptionNodes.h"
#include "ui/forms/Qorvtreeoptionsform.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTilloraTill;
class CPayGatewayItem;
class COperatorItem;

// The options window: the base information, the operators, each gateway's settings and keys,
// the receipt printer and the head office's connection, edited on a copy of the options. OK tests
// the gateways' keys, saves and re-applies the options to the live gateways; "Clear All Settings"
// forgets the stored options and the machine seed. Either way `changed` runs once the till's
// gateways changed.
class TFormTilloraOptions : public TQorvBaseTreeOptionsForm {
  Q_OBJECT

 public:
  // `choices` are this machine's printer models, printers and printer devices.
  TFormTilloraOptions(CQorvFormContext& context, QWidget* owner, CTilloraTill& till,
                      std::unique_ptr<CTilloraPrinterChoices> choices,
                      std::function<void()> changed);
  ~TFormTilloraOptions() override;

  bool ButtonClicked(CQorvButtonBase& button, int kind) override;
  bool HasCancelButton() override;

 protected:
  void BuildTree() override;
  void ShowPage(CQorvTreeListItem& item) override;
  void SavePage(CQorvTreeListItem& item) override;
  bool SaveAll() override;

 private:
  CQorvTreeListItem* AddNode(CQorvTreeListItem* parent, const std::string& text,
                             const char* picture, std::unique_ptr<CTilloraTreeOptionNodeData> data);
  void ShowBaseInfoPage();
  void ShowOperatorPage(const COperatorItem& item);
  void ShowGatewayPage(const CPayGatewayItem& item);
  void ShowRsaInputs(const CPayGatewayItem& item);
  // The WeChat Pay merchant's API client certificate and its password.
  void ShowMerchantCertInputs(const CPayGatewayItem& item);
  void ShowCertificateInputs(const CPayGatewayItem& item);
  void ShowPrinterPage();
  void ShowPortInputs();
  void ShowModelInputs(int model);
  void ShowHeadOfficePage();
  void SaveBaseInfoPage();
  void SaveOperatorPage(COperatorItem& item);
  void SaveGatewayPage(CPayGatewayItem& item);
  void SavePrinterPage();
  void SavePortInputs();
  void SaveModelInputs();
  void SaveHeadOfficePage();
  void ConnectButton(const char* name, std::function<void()> clicked);
  void CreateKeys();
  void CopyPublicKey();
  void SelectKeyFile(const char* title, const char* proposedName, const char* input, bool base64);
  // To the configured printer, or into a preview of what it would print.
  void SendTestPage(bool preview);
  // Logs in to the head office with the page's values off the user-interface thread.
  void TestHeadOffice();
  void ClearAllSettings();

  CTilloraTill& m_Till;
  CTilloraOptionsEdit m_Edit;
  const std::unique_ptr<CTilloraPrinterChoices> m_Choices;
  std::function<void()> m_Changed;
  const std::string m_SkinsDir;
};

// Reads the printer models and lists the system printers and the printer devices off the
// user-interface thread (`owner` shows its processing overlay meanwhile), then opens the
// options window over `owner`.
void ShowOptions(TQorvFormBase& owner, CTilloraTill& till, std::function<void()> changed);
