/*
 * Checks the preview that stands in for a receipt printer. One test turns raw printer bytes into
 * text lines for a given code page; the other collects written documents until the job ends and
 * expects them joined, in order, in a single callback.
 */
#include "pos/bills/TilloraReceiptPreview.h"

#include <gtest/gtest.h>

namespace {

using CLines = std::vector<std::string>;

}  // namespace

TEST(ReceiptPreviewTest, BytesAreRenderedAsTheLinesAPrinterWouldPrint) {
  const std::string cut = "✂ - - - - - - - - - - - - - - - - - - - -";
  const struct {
    const char* what;
    // A std::string can hold zero bytes: the cut with its feed passes length 8 so that the 0 and
    // the text after it stay in the input.
    std::string bytes;
    int codePage;
    CLines lines;
  } cases[] = {
      {"init and Chinese mode print nothing; GBK text",
       "\x1B@\x1C&\xD6\xD0\xCE\xC4\r\n",
       936,
       {"中文"}},
      {"UTF-8 text", "\xE4\xB8\xAD\r\nb\r\n", 65001, {"中", "b"}},
      {"a feed of three lines",
       "a\r\n\x1B"
       "d\x03"
       "b",
       936,
       {"a", "", "", "", "b"}},
      {"a cut with its feed ends the line",
       std::string("a\x1DVB\x00"
                   "b\r\n",
                   8),
       936,
       {"a", cut, "b"}},
      {"the short cut", "\x1DV\x01", 936, {cut}},
      {"a size command prints nothing",
       "\x1D!\x11"
       "big\x1D!\x00\r\n",
       936,
       {"big"}},
      {"unknown commands and control bytes are markers",
       std::string("\x1Bp\x00\x19"
                   "2",
                   5),
       936,
       {"[1B 70][00][19]2"}},
      {"a last line without its end", "a\r\nlast", 936, {"a", "last"}},
      {"a command cut short by the end", "a\x1B", 936, {"a[1B]"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderReceiptLines(c.bytes, c.codePage), c.lines) << c.what;
}

TEST(ReceiptPreviewTest, EachJobIsHandedOnOnceWithEveryDocumentOfIt) {
  CTilloraReceiptPreview preview;
  std::vector<std::string> jobs;
  // Ending a job before a callback is set must do no harm, and an empty job must not reach the
  // callback set afterwards.
  preview.EndJob();  // nothing written, nothing handed on
  preview.SetOnJob([&jobs](const std::string& bytes) { jobs.push_back(bytes); });
  preview.EndJob();
  EXPECT_TRUE(jobs.empty());
  preview.WriteRaw("POS DATA", CTilloraReceiptPreview::kPrinterName, "\x1B@");
  preview.WriteRaw("POS DATA", CTilloraReceiptPreview::kPrinterName, "text\r\n");
  preview.EndJob();
  // The second job holds just "next", which shows that ending the first one emptied the buffer.
  preview.WriteRaw("POS DATA", CTilloraReceiptPreview::kPrinterName, "next");
  preview.EndJob();
  EXPECT_EQ(jobs, (std::vector<std::string>{"\x1B@text\r\n", "next"}));
}
