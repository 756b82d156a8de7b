#include "gateways/OnlinePay.h"

#include "gateways/PayEndpoints.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvstrings.h"
#include "secnet/Qorvbase64.h"
#include "secnet/Qorvcert.h"

namespace {

constexpr size_t kTokenKeyLength = 32;

// Nothing but white space remains once every line is trimmed.
bool IsBlank(std::string_view text) {
  return CQorvStrings::Trim(text).empty();
}

void AppendMessage(std::string& messages, const std::string& message) {
  if (!messages.empty()) messages += "\r\n";
  messages += message;
}

bool LoadPublicKeyText(std::string_view text, CQorvRSACrypt& rsa, bool remote) {
  std::string pem;
  if (!CQorvRSACrypt::NormalizePublicKeyText(text, pem)) return false;
  return remote ? rsa.LoadRemotePublicKey(pem) : rsa.LoadLocalPublicKey(pem);
}

void LoadRsaKeys(const CPayGatewayItem& settings, CQorvRSACrypt& rsa, bool lenient,
                 std::string& messages) {
  if (!IsBlank(settings.LocalPublicKey) && !LoadPublicKeyText(settings.LocalPublicKey, rsa, false))
    AppendMessage(messages,
                  TranslateFormat("Tillora->Load local side public key of payment gateway \"%s\" "
                                  "failed,if needn't it please change it to empty,please check "
                                  "your options.",
                                  settings.Caption));
  std::string pem;
  const bool privateLoaded =
      CQorvRSACrypt::NormalizePrivateKeyText(settings.LocalPrivateKey, pem) &&
      rsa.LoadLocalPrivateKey(pem);
  if (!privateLoaded && !IsBlank(settings.LocalPrivateKey) && !lenient)
    AppendMessage(messages,
                  TranslateFormat("Tillora->Load local side private key of payment gateway "
                                  "\"%s\" failed,if needn't it please change it to empty,please "
                                  "check your options.",
                                  settings.Caption));
  std::string pairError;
  if (rsa.GetLocalPublicKey() && rsa.GetLocalPrivateKey() && !rsa.TestKeyPair(pairError))
    AppendMessage(messages, pairError);
  if (!LoadPublicKeyText(settings.RemotePublicKey, rsa, true) &&
      !IsBlank(settings.RemotePublicKey) && !lenient)
    AppendMessage(messages,
                  TranslateFormat("Tillora->Load remote side public key of payment gateway "
                                  "\"%s\" failed,if needn't it please change it to empty,please "
                                  "check your options.",
                                  settings.Caption));
}

void LoadTokenKey(const CPayGatewayItem& settings, bool lenient, std::string& messages) {
  if (settings.LocalPrivateKey.size() == kTokenKeyLength || lenient ||
      IsBlank(settings.LocalPrivateKey))
    return;
  AppendMessage(messages, TranslateFormat("Tillora->Load token key of payment gateway %s "
                                          "failed,please check your options.",
                                          settings.Caption));
}

// The merchant's API client certificate, presented on the calls that move money back.
void LoadMerchantCertificate(const CPayGatewayItem& settings, std::string& messages) {
  if (settings.SignCert.empty()) return;
  std::string pkcs12;
  CQorvPkcs12Info certificate;
  if (!CQorvBase64::Decode(settings.SignCert, pkcs12) ||
      !certificate.Open(pkcs12, MerchantCertificatePassword(settings))) {
    AppendMessage(messages, TranslateFormat("Tillora->Load merchant cert of payment gateway \"%s\" "
                                            "failed,be sure the cert password is correct,please "
                                            "check your options.",
                                            settings.Caption));
    return;
  }
  if (certificate.GetCommonName() != settings.MerchantStringId)
    AppendMessage(
        messages,
        TranslateFormat("Tillora->The merchant cert of payment gateway \"%s\" is issued "
                        "to merchant \"%s\",not to merchant id \"%s\".",
                        settings.Caption, certificate.GetCommonName(), settings.MerchantStringId));
}

void LoadCertificates(const CPayGatewayItem& settings, CQorvRSACrypt& rsa, std::string& messages) {
  if (!settings.SignCert.empty()) {
    std::string pkcs12;
    if (!CQorvBase64::Decode(settings.SignCert, pkcs12) ||
        !rsa.LoadSignCert(pkcs12, settings.SignCertPassword))
      AppendMessage(messages,
                    TranslateFormat("Tillora->Load sign cert of payment gateway \"%s\" failed,be "
                                    "sure the sign cert password is correct,if needn't it please "
                                    "change it to empty,please check your options.",
                                    settings.Caption));
  }
  if (!settings.RootCert.empty() && !rsa.RootCert().Load(settings.RootCert))
    AppendMessage(messages,
                  TranslateFormat("Tillora->Load root cert of payment gateway \"%s\" failed,if "
                                  "needn't it please change it to empty,please check your "
                                  "options.",
                                  settings.Caption));
  if (!settings.MiddleCert.empty() && !rsa.MiddleCert().Load(settings.MiddleCert))
    AppendMessage(messages,
                  TranslateFormat("Tillora->Load middle cert of payment gateway \"%s\" failed,if "
                                  "needn't it please change it to empty,please check your "
                                  "options.",
                                  settings.Caption));
}

}  // namespace

COnlinePay::COnlinePay(const CQorvHttpSettings& http, const IQorvClock& clock)
    : HttpClient(std::make_unique<CQorvHttpClient>(true, http, clock)), m_Clock(clock) {
  InitKeyType();
}

COnlinePay::~COnlinePay() = default;

double COnlinePay::OrderTime(const std::string& sheetNo) const {
  if (sheetNo == CQorvBaseSheetNoItem::SheetNo && RequestTime > 0) return RequestTime;
  return m_TradeRecords ? m_TradeRecords->GetTradeTime(sheetNo) : m_Clock.Now();
}

std::string COnlinePay::RecordedOnlineTradeNo(const std::string& sheetNo) const {
  return m_TradeRecords ? m_TradeRecords->GetOnlineTradeNo(sheetNo) : std::string();
}

double COnlinePay::TakeRequestTime() {
  const double time = m_PresetRequestTime > 0 ? m_PresetRequestTime : m_Clock.Now();
  m_PresetRequestTime = 0;
  return time;
}

bool COnlinePay::QueryOrderToBill(const std::string& sheetNo, CPayBillItem& bill,
                                  std::string& error) {
  CQorvKeyValueContainer response;
  const double orderTime = m_TradeRecords ? m_TradeRecords->GetTradeTime(sheetNo) : m_Clock.Now();
  int32_t tradeState = kPayTradeFailed;
  if (!QueryOrder(sheetNo, response, error, tradeState, orderTime)) return false;
  FillBillFromQuery(response, bill);
  return true;
}

bool COnlinePay::GetStatement(double day, CPayStatement& statement, std::string& error) {
  statement.Clear();
  const CQorvPager allRows;
  constexpr double kLastSecond = 1 - 1.0 / 86400;
  return GetBill(allRows, statement.Rows, error, day, day + kLastSecond);
}

void COnlinePay::InitKeyType() {
  KeyType = kPayKeyTypeNone;
}

bool COnlinePay::MatchesName(std::string_view text) const {
  const std::string lowered = CQorvStrings::LowerAscii(text);
  if (!Name.empty() && lowered.find(CQorvStrings::LowerAscii(Name)) != std::string::npos)
    return true;
  return !ChineseName.empty() &&
         lowered.find(CQorvStrings::LowerAscii(ChineseName)) != std::string::npos;
}

std::string COnlinePay::NewSheetNo() const {
  return CQorvAppUtil::FormatDateTime("yyyymmddhhnnsszzz", m_Clock.Now());
}

std::string COnlinePay::GetUserProfileUrl() const {
  return {};
}

double COnlinePay::GetProductsTotal() const {
  return PayProductsTotal(Products);
}

int32_t COnlinePay::AmountToCents(double amount) {
  return static_cast<int32_t>(CQorvMath::RoundTo(0, amount * 100));
}

double COnlinePay::CentsToAmount(int32_t cents) {
  return CQorvMath::RoundTo(2, cents / 100.0);
}

bool COnlinePay::CopyProducts(const CQorvArray<PayProductItem>& products) {
  Products.FreeAll();
  for (const PayProductItem* product : products) {
    if (!Products.Add(new PayProductItem(*product))) {
      Products.FreeAll();
      return false;
    }
  }
  return true;
}

bool LoadGatewayKeys(const CPayGatewayItem& settings, CQorvRSACrypt& rsa, bool lenient,
                     std::string& error) {
  rsa.ClearLocalPublicKey();
  rsa.ClearLocalPrivateKey();
  rsa.ClearRemotePublicKey();
  std::string messages;
  switch (settings.KeyType) {
    case kPayKeyTypeRsa:
      LoadRsaKeys(settings, rsa, lenient, messages);
      break;
    case kPayKeyTypeToken:
      LoadTokenKey(settings, lenient, messages);
      LoadMerchantCertificate(settings, messages);
      break;
    case kPayKeyTypeCertificate:
      LoadCertificates(settings, rsa, messages);
      break;
    default:
      break;
  }
  error = messages;
  return messages.empty();
}

std::string MerchantCertificatePassword(const CPayGatewayItem& settings) {
  return settings.SignCertPassword.empty() ? settings.MerchantStringId : settings.SignCertPassword;
}

bool COnlinePay::LoadKeys(bool lenient, std::string& error) {
  return LoadGatewayKeys(*this, RsaCrypt, lenient, error);
}

bool COnlinePay::CheckOptions(std::string& error) const {
  const auto refuse = [&error](const char* key) {
    error = Translate(key);
    return false;
  };
  switch (KeyType) {
    case kPayKeyTypeRsa:
      if (MerchantStringId.empty()) return refuse("Tillora->Please set merchant id in options.");
      if (AppStringId.empty()) return refuse("Tillora->Please set app id in options.");
      if (!RsaCrypt.GetLocalPublicKey())
        return refuse("Tillora->Please set local public key in options.");
      if (!RsaCrypt.GetLocalPrivateKey())
        return refuse("Tillora->Please set local private key in options.");
      if (!RsaCrypt.GetRemotePublicKey())
        return refuse("Tillora->Please set remote public key in options.");
      return true;
    case kPayKeyTypeToken:
      if (MerchantStringId.empty()) return refuse("Tillora->Please set merchant id in options.");
      if (AppStringId.empty()) return refuse("Tillora->Please set app id in options.");
      if (LocalPrivateKey.size() != kTokenKeyLength)
        return refuse("Tillora->Please set valid token key in options.");
      return true;
    case kPayKeyTypeCertificate:
      if (MerchantStringId.empty()) return refuse("Tillora->Please set merchant id in options.");
      if (!RsaCrypt.GetLocalPublicKey() || !RsaCrypt.GetLocalPrivateKey())
        return refuse(
            "Tillora->Please set sign cert in options and sign cert password must correct.");
      return true;
    default:
      return true;
  }
}

void COnlinePay::FillBillIdentity(CPayBillItem& bill) const {
  bill.GatewayName = Name;
  bill.MerchantStringId = MerchantStringId;
  bill.Subject = CQorvBaseSubjectItem::Subject;
  bill.StoreStringId = StoreStringId;
  bill.TerminalStringId = TerminalStringId;
  bill.Username = Username;
  bill.Realname = OperatorStringId;
}

std::string COnlinePay::EndpointUrl(const std::string& key) const {
  return (m_Endpoints ? *m_Endpoints : DefaultPayEndpoints()).Url(key);
}
