#pragma once

#include "gateways/PayGatewayItem.h"
#include "pos/options/OptionsContainer.h"

#include <string>
#include <string_view>
#include <vector>

class CTilloraTill;

// What the options window does with the options, without the window: a working copy loaded
// from the till's database, the key test and the save that re-applies the options to the live
// gateways, Clear All, and the texts the window moves between files, inputs and the clipboard.
// Qt-free; user-interface thread only.
class CTilloraOptionsEdit {
 public:
  // Key and certificate files larger than this are refused unread.
  static constexpr size_t kMaxKeyFileSize = 1024 * 1024;
  static constexpr size_t kBase64LineLength = 76;

  enum class ESaveResult { Saved, KeysRefused, SaveFailed };

  explicit CTilloraOptionsEdit(CTilloraTill& till);

  // Loads the working copy; on failure it keeps the defaults and `error` says why.
  bool Load(std::string& error);
  COptionsContainer& Options() { return m_Options; }

  // Rebuilds the lists from copies of `operators` and `gateways` (in that order), tests every
  // gateway's keys strictly, saves, and re-applies the stored options leniently to the live
  // gateways. KeysRefused and SaveFailed store nothing; `error` holds the key messages or the
  // save's message. Saved may still carry the re-application's messages in `error`. A changed
  // head office connection restarts the till's sender with it.
  ESaveResult SaveAll(const std::vector<const COperatorItem*>& operators,
                      const std::vector<const CPayGatewayItem*>& gateways, std::string& error);
  // Forgets the stored options and the machine seed, then rebuilds the live gateways and stops
  // the head office's sender: true with what their loading reported in `error` (empty when
  // nothing failed).
  bool ClearAll(std::string& error);

  // The messages of every record whose keys do not load strictly, joined by CR LF.
  static std::string TestKeys(const CQorvArray<CPayGatewayItem>& gateways);
  // The Base64 body of a public key on one line: lines trimmed, empty lines and every line
  // holding "--" (PEM armour) dropped.
  static std::string OneLinePublicKey(std::string_view text);
  // The bytes of `path` as Base64 in lines of 76 characters, or as text when `base64` is false.
  static bool ReadKeyFile(const std::string& path, bool base64, std::string& text,
                          std::string& error);

 private:
  CTilloraTill& m_Till;
  COptionsContainer m_Options;
  // The head office connection the till's sender was last started with.
  CTilloraHeadOfficeOptions m_HeadOffice;
};
