/*
 * Fills the three gateway records of an options container with the simulator's test merchants. Ids
 * are taken directly from the description under stateDir, while for keys, certificates and the
 * certificate password the description names a file whose content is read.
 */
#include "tests/pos/PosSimulatorSupport.h"

#include "secnet/Qorvbase64.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/gatewaysim/SimulatorTestSetup.h"

#include <gtest/gtest.h>

void UseSimulatorMerchants(COptionsContainer& options, const std::string& stateDir) {
  const auto value = [&stateDir](const char* section, const char* key) {
    return DescriptionValue(stateDir, section, key);
  };
  const auto file = [&value](const char* section, const char* key) {
    return ReadFileBytes(value(section, key));
  };
  CPayGatewayItem* alipay = options.FindPayGateway("Alipay");
  CPayGatewayItem* weixin = options.FindPayGateway("Weixin");
  CPayGatewayItem* unionpay = options.FindPayGateway("Unionpay");
  // Checked before the first write, so a missing record leaves the others unchanged. A failed
  // ASSERT only returns from this function; the caller carries on unless it checks for a fatal
  // failure.
  ASSERT_TRUE(alipay && weixin && unionpay);
  alipay->MerchantStringId = value("Alipay", "merchant_string_id");
  alipay->AppStringId = value("Alipay", "app_string_id");
  // std::stoi throws when the value is empty or not a number.
  alipay->RsaBitLen = std::stoi(value("Alipay", "rsa_bit_len"));
  alipay->LocalPublicKey = file("Alipay", "local_public_key_file");
  alipay->LocalPrivateKey = file("Alipay", "local_private_key_file");
  alipay->RemotePublicKey = file("Alipay", "remote_public_key_file");
  weixin->MerchantStringId = value("Weixin", "merchant_string_id");
  weixin->SubMerchantStringId = value("Weixin", "sub_merchant_string_id");
  weixin->AppStringId = value("Weixin", "app_string_id");
  weixin->LocalPrivateKey = file("Weixin", "token_key_file");
  unionpay->MerchantStringId = value("Unionpay", "merchant_string_id");
  // Of the three certificates only this one is Base64 encoded; the root and middle ones are stored
  // as read.
  unionpay->SignCert = CQorvBase64::Encode(file("Unionpay", "sign_cert_file"));
  unionpay->SignCertPassword = file("Unionpay", "sign_cert_password_file");
  unionpay->RootCert = file("Unionpay", "root_cert_file");
  unionpay->MiddleCert = file("Unionpay", "middle_cert_file");
}
