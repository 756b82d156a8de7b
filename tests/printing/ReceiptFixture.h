#pragma once

#include "printing/Qorvposprint.h"

#include <string>

// A receipt model with head and end feeds, a cutter and an end command; the big-font and
// cash-box commands are set too, and none of them may reach the printer.
inline CQorvPosPinterSettings ReceiptModel() {
  CQorvPosPinterSettings model;
  model.MaxWidthChars = 32;
  model.PaperHeadLineFeedCount = 2;
  model.PaperEndLineFeedCount = 3;
  model.PrintInitCommand = "1B40";
  model.SupportCutPaper = true;
  model.CutPaperCommand = "chr(29)'V'chr(66)00";
  model.PrintEndCommand = "chr(27)chr(112)000A0A";
  model.BigFontStartCommand = "1D2111";
  model.BigFontEndCommand = "1D2100";
  model.SupportCashBoxCommand = true;
  model.CashBoxOpenCommand = "1B700019FA";
  model.CashBoxCloseCommand = "1B7001";
  return model;
}

// The bytes of the model's commands.
inline const std::string kInit = "\x1b\x40";
inline const std::string kCut = std::string("\x1d\x56\x42\x00", 4);
inline const std::string kEnd = std::string("\x1b\x70\x00\x0a\x0a", 5);
