#include "pos/options/TilloraOptionsEdit.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"
#include "gateways/OnlinePay.h"
#include "pos/till/TilloraTill.h"
#include "secnet/Qorvbase64.h"
#include "secnet/Qorvrsa.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

void AppendLine(std::string& lines, const std::string& line) {
  if (line.empty()) return;
  if (!lines.empty()) lines += "\r\n";
  lines += line;
}

std::string WrapLines(std::string_view text, size_t width) {
  std::string wrapped;
  for (size_t at = 0; at < text.size(); at += width) {
    if (at > 0) wrapped += '\n';
    wrapped += text.substr(at, width);
  }
  return wrapped;
}

}  // namespace

CTilloraOptionsEdit::CTilloraOptionsEdit(CTilloraTill& till)
    : m_Till(till), m_Options(till.IniDb(), till.Clock()) {}

bool CTilloraOptionsEdit::Load(std::string& error) {
  bool secureDataLost = false;
  const bool loaded = m_Options.Load(m_Till.Gateways().Gateways, secureDataLost, error);
  m_HeadOffice = m_Options.HeadOffice;
  return loaded;
}

CTilloraOptionsEdit::ESaveResult CTilloraOptionsEdit::SaveAll(
    const std::vector<const COperatorItem*>& operators,
    const std::vector<const CPayGatewayItem*>& gateways, std::string& error) {
  m_Options.ClearLists();
  for (const COperatorItem* item : operators) m_Options.Operators.Add(new COperatorItem(*item));
  for (const CPayGatewayItem* item : gateways)
    m_Options.PayGateways.Add(new CPayGatewayItem(*item));
  error = TestKeys(m_Options.PayGateways);
  if (!error.empty()) return ESaveResult::KeysRefused;
  if (!m_Options.Save(error)) return ESaveResult::SaveFailed;
  m_Till.Gateways().ApplyOptions(true, error);
  if (m_Options.HeadOffice != m_HeadOffice) {
    m_HeadOffice = m_Options.HeadOffice;
    std::string headOfficeError;
    if (!m_Till.StartHeadOffice(headOfficeError)) AppendLine(error, headOfficeError);
  }
  return ESaveResult::Saved;
}

bool CTilloraOptionsEdit::ClearAll(std::string& error) {
  if (!m_Options.ClearAll(error)) return false;
  error = m_Till.Gateways().LoadGateways();
  std::string headOfficeError;
  if (!m_Till.StartHeadOffice(headOfficeError)) AppendLine(error, headOfficeError);
  return true;
}

std::string CTilloraOptionsEdit::TestKeys(const CQorvArray<CPayGatewayItem>& gateways) {
  std::string messages;
  CQorvRSACrypt scratch;
  for (const CPayGatewayItem* gateway : gateways) {
    std::string error;
    if (!LoadGatewayKeys(*gateway, scratch, false, error)) AppendLine(messages, error);
  }
  return messages;
}

std::string CTilloraOptionsEdit::OneLinePublicKey(std::string_view text) {
  std::string body;
  std::vector<std::string> lines;
  CQorvStrings::SplitText(text, "\n", lines);  // Trim drops the CR of CR LF
  for (const std::string& line : lines) {
    const std::string trimmed = CQorvStrings::Trim(line);
    if (!trimmed.empty() && trimmed.find("--") == std::string::npos) body += trimmed;
  }
  return body;
}

bool CTilloraOptionsEdit::ReadKeyFile(const std::string& path, bool base64, std::string& text,
                                      std::string& error) {
  std::error_code failure;
  const auto size = std::filesystem::file_size(path, failure);
  if (!failure && size > kMaxKeyFileSize) {
    error = TranslateFormat(
        "Tillora->The file \"%s\" is larger than 1 MiB,it can't be a key or "
        "certificate.",
        path);
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  std::string bytes;
  if (!failure && file) bytes.assign(std::istreambuf_iterator<char>(file), {});
  if (failure || (!file.good() && !file.eof())) {
    error = TranslateFormat("CQorvFileLib->Load file \"%s\" failed.", path);
    return false;
  }
  text = base64 ? WrapLines(CQorvBase64::Encode(bytes), kBase64LineLength) : bytes;
  return true;
}
