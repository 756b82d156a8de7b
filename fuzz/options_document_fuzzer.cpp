// The options document on arbitrary bytes, stored as the till stores it. Options that fail to
// load leave no lists. Options that load must save, and what they save must load again and save
// to the same document: a text the options hold survives every later start.
#include "data/Qorvinidb.h"
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvregistry.h"
#include "fuzz/FuzzRequire.h"
#include "fuzz/FuzzScratchDir.h"
#include "gateways/AliPay.h"
#include "gateways/ScrambleText.h"
#include "gateways/UnionPay.h"
#include "gateways/WeixinPay.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/options/OptionsContainer.h"
#include "pos/options/OptionsKeys.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The store, its machine seed and the live gateways, made once for the run.
class CPlace {
 public:
  CPlace() {
    SetMachineStorePath(m_Dir.File("machine.store"));
    std::string error;
    const bool opened =
        m_Store.Open(m_Dir.File("till.inidb"), kTilloraDatabaseVersion, error,
                     [](void*, CQorvTSql& session, int32_t& version, std::string& e) {
                       return CTilloraDatabase::UpgradeSchema(session, version, e);
                     });
    Require(opened);
    m_Gateways.Add(new CAliPay());
    m_Gateways.Add(new CWeixinPay());
    m_Gateways.Add(new CUnionPay());
  }

  CQorvIniDb& Store() { return m_Store; }
  const CQorvArray<COnlinePay>& Gateways() const { return m_Gateways; }

  // The document as the store holds it now.
  std::string StoredDocument() {
    std::string stored, error, text;
    Require(m_Store.ReadText("Options", "", stored, error));
    Require(UnscrambleText(stored, GetOptionsKey(), text));
    return text;
  }

 private:
  CFuzzScratchDir m_Dir;
  CQorvIniDb m_Store;
  CQorvOwningArray<COnlinePay> m_Gateways;
};

CPlace& Place() {
  static CPlace place;
  return place;
}

// Loads the stored options and saves them again; the document saved.
std::string LoadAndSave() {
  COptionsContainer options(Place().Store());
  bool lost = false;
  std::string error;
  Require(options.Load(Place().Gateways(), lost, error));
  Require(options.Save(error));
  return Place().StoredDocument();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QorvLibraryStartup();
  Place();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  std::string scrambled, error;
  Require(ScrambleText(document, GetOptionsKey(), scrambled));
  Require(Place().Store().WriteText("Options", scrambled, error));
  {
    COptionsContainer options(Place().Store());
    bool lost = false;
    if (!options.Load(Place().Gateways(), lost, error)) {
      Require(options.Operators.GetCount() == 0 && options.PayGateways.GetCount() == 0);
      return 0;
    }
  }
  const std::string saved = LoadAndSave();
  Require(LoadAndSave() == saved);
  return 0;
}
