/*
 * Fills the three gateway records of the options with test merchants read from a simulator's
 * description file. Ids are taken straight from the description, while keys, certificates and the
 * Unionpay password come from files it names. All reading goes into copies of the records, which
 * replace the live ones together at the end. Nothing is saved here; storing the options is left to
 * the caller.
 */
#include "pos/till/TilloraSimulatorMerchants.h"

#include "foundation/Qorvinifile.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvstrings.h"
#include "secnet/Qorvbase64.h"

namespace {

// The description and the files it names.
class CDescription {
 public:
  bool Open(const std::string& path, std::string& error) { return m_File.Open(path, false, error); }

  std::string Value(const char* section, const char* key) {
    return m_File.ReadString(section, key, "");
  }

  // The content of the file a value names; false on the first file that cannot be read.
  std::string File(const char* section, const char* key) {
    // The description holds a path, not the content itself. A failed load does not stop the
    // reading: the first failed path is kept for the message, later ones do not replace it, and
    // the caller asks FailedFile once at the end.
    const std::string path = Value(section, key);
    CQorvStream stream;
    if (!stream.LoadFromFile(path) && m_Failed.empty()) m_Failed = path;
    return std::string(stream.View());
  }

  const std::string& FailedFile() const { return m_Failed; }

 private:
  CQorvIniFile m_File;
  std::string m_Failed;
};

}  // namespace

bool UseSimulatorMerchants(COptionsContainer& options, const std::string& descriptionFile,
                           std::string& error) {
  CPayGatewayItem* alipay = options.FindPayGateway("Alipay");
  CPayGatewayItem* weixin = options.FindPayGateway("Weixin");
  CPayGatewayItem* unionpay = options.FindPayGateway("Unionpay");
  CDescription description;
  // Checked before any record is copied, since the copies below dereference all three pointers.
  if (!alipay || !weixin || !unionpay) {
    error = Translate("Null pointer assigned.");
    return false;
  }
  if (!description.Open(descriptionFile, error)) return false;
  // Work is done on a copy so that a file failing later, even one for Unionpay, leaves the Alipay
  // record as it was.
  CPayGatewayItem alipayRecord = *alipay;
  alipayRecord.MerchantStringId = description.Value("Alipay", "merchant_string_id");
  alipayRecord.AppStringId = description.Value("Alipay", "app_string_id");
  // 2048 is the fallback passed for a length that does not convert to a number.
  alipayRecord.RsaBitLen =
      CQorvStrings::TextToInt(description.Value("Alipay", "rsa_bit_len"), 2048);
  alipayRecord.LocalPublicKey = description.File("Alipay", "local_public_key_file");
  alipayRecord.LocalPrivateKey = description.File("Alipay", "local_private_key_file");
  alipayRecord.RemotePublicKey = description.File("Alipay", "remote_public_key_file");
  CPayGatewayItem weixinRecord = *weixin;
  weixinRecord.MerchantStringId = description.Value("Weixin", "merchant_string_id");
  weixinRecord.SubMerchantStringId = description.Value("Weixin", "sub_merchant_string_id");
  weixinRecord.AppStringId = description.Value("Weixin", "app_string_id");
  // Weixin's token key travels in the LocalPrivateKey field; this record gets no public keys here.
  weixinRecord.LocalPrivateKey = description.File("Weixin", "token_key_file");
  // Protected with the merchant id, which the empty password stands for.
  weixinRecord.SignCert = CQorvBase64::Encode(description.File("Weixin", "client_cert_file"));
  weixinRecord.SignCertPassword.clear();
  CPayGatewayItem unionpayRecord = *unionpay;
  unionpayRecord.MerchantStringId = description.Value("Unionpay", "merchant_string_id");
  // The certificate file's bytes are stored as Base64 text, whereas the root and middle
  // certificates below are stored just as they were read.
  unionpayRecord.SignCert = CQorvBase64::Encode(description.File("Unionpay", "sign_cert_file"));
  unionpayRecord.SignCertPassword = description.File("Unionpay", "sign_cert_password_file");
  unionpayRecord.RootCert = description.File("Unionpay", "root_cert_file");
  unionpayRecord.MiddleCert = description.File("Unionpay", "middle_cert_file");
  // One check covers the files of all three gateways, and it must stay ahead of the assignments
  // below: returning here is what keeps the options unchanged.
  if (!description.FailedFile().empty()) {
    error = TranslateFormat("CQorvFileLib->Load file \"%s\" failed.", description.FailedFile());
    return false;
  }
  *alipay = alipayRecord;
  *weixin = weixinRecord;
  *unionpay = unionpayRecord;
  return true;
}
