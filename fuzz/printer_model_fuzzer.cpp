// A printer model file on arbitrary bytes. Every command text of every model turns into bytes,
// and the models written to a new file with the INI writer read back as the same models.
#include "foundation/Qorvinifile.h"
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvstrings.h"
#include "fuzz/FuzzRequire.h"
#include "fuzz/FuzzScratchDir.h"
#include "printing/Qorvposprint.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace {

const CFuzzScratchDir& Scratch() {
  static const CFuzzScratchDir dir;
  return dir;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Require(out.good());
}

void LoadModels(const std::string& path, CQorvOwningArray<CQorvPosPinterSettings>& models) {
  CQorvIniFile file(true);
  std::string error;
  Require(file.Open(path, false, error));
  Require(LoadPosPrinterModels(file, models, error));
}

std::string Flag(bool on) {
  return on ? "true" : "false";
}

void WriteModel(CQorvIniFile& file, const CQorvPosPinterSettings& model) {
  const std::string& s = model.Section;
  const std::pair<const char*, std::string> keys[] = {
      {"Name", model.Name},
      {"BigFontStartCommand", model.BigFontStartCommand},
      {"BigFontEndCommand", model.BigFontEndCommand},
      {"MaxWidthChars", std::to_string(model.MaxWidthChars)},
      {"PrintInitCommand", model.PrintInitCommand},
      {"PrintEndCommand", model.PrintEndCommand},
      {"PaperHeadLineFeedCount", std::to_string(model.PaperHeadLineFeedCount)},
      {"PaperEndLineFeedCount", std::to_string(model.PaperEndLineFeedCount)},
      {"SupportCashBoxCommand", Flag(model.SupportCashBoxCommand)},
      {"CashBoxOpenCommand", model.CashBoxOpenCommand},
      {"CashBoxCloseCommand", model.CashBoxCloseCommand},
      {"SupportCutPaper", Flag(model.SupportCutPaper)},
      {"CutPaperCommand", model.CutPaperCommand},
      {"AntiWisePrint", Flag(model.AntiWisePrint)},
      {"PrinterEmptyLineOmitted", Flag(model.PrinterEmptyLineOmitted)},
  };
  for (const auto& [key, value] : keys) Require(file.WriteString(s, key, value));
}

bool SameModel(const CQorvPosPinterSettings& a, const CQorvPosPinterSettings& b) {
  return a.Section == b.Section && a.Name == b.Name &&
         a.BigFontStartCommand == b.BigFontStartCommand &&
         a.BigFontEndCommand == b.BigFontEndCommand && a.MaxWidthChars == b.MaxWidthChars &&
         a.PrintInitCommand == b.PrintInitCommand && a.PrintEndCommand == b.PrintEndCommand &&
         a.PaperHeadLineFeedCount == b.PaperHeadLineFeedCount &&
         a.PaperEndLineFeedCount == b.PaperEndLineFeedCount &&
         a.SupportCashBoxCommand == b.SupportCashBoxCommand &&
         a.CashBoxOpenCommand == b.CashBoxOpenCommand &&
         a.CashBoxCloseCommand == b.CashBoxCloseCommand && a.SupportCutPaper == b.SupportCutPaper &&
         a.CutPaperCommand == b.CutPaperCommand && a.AntiWisePrint == b.AntiWisePrint &&
         a.PrinterEmptyLineOmitted == b.PrinterEmptyLineOmitted;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QorvLibraryStartup();
  Scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Scratch().File("printers.ini");
  const std::string copyPath = Scratch().File("copy.ini");
  WriteFile(path, data, size);
  CQorvOwningArray<CQorvPosPinterSettings> models;
  LoadModels(path, models);
  for (const CQorvPosPinterSettings* model : models)
    for (const std::string* command :
         {&model->BigFontStartCommand, &model->BigFontEndCommand, &model->PrintInitCommand,
          &model->PrintEndCommand, &model->CashBoxOpenCommand, &model->CashBoxCloseCommand,
          &model->CutPaperCommand})
      Require(CQorvStrings::CommandTextToBytes(*command).size() <= command->size());
  if (models.GetCount() == 0) return 0;
  {
    std::remove(copyPath.c_str());
    CQorvIniFile copy(true);
    std::string error;
    Require(copy.Open(copyPath, true, error));
    for (const CQorvPosPinterSettings* model : models) WriteModel(copy, *model);
  }
  CQorvOwningArray<CQorvPosPinterSettings> again;
  LoadModels(copyPath, again);
  Require(again.GetCount() == models.GetCount());
  for (int32_t i = 0; i < models.GetCount(); ++i) Require(SameModel(*models.Get(i), *again.Get(i)));
  return 0;
}
