#pragma once

#include "printing/Qorvprint.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Where receipts go on a till without a receipt printer: the exact bytes the printer would get,
// gathered job by job and handed to whoever shows them. Any thread may print; OnJob runs on the
// thread that ended the job.
class CTilloraReceiptPreview final : public IQorvRawSpooler {
 public:
  // The system printer name under which jobs reach the preview.
  static constexpr const char* kPrinterName = "Tillora receipt preview";

  bool WriteRaw(const std::string& documentName, const std::string& printerName,
                std::string_view bytes) override;
  // Hands the bytes written since the last job to OnJob (nothing when there are none).
  void EndJob();
  void SetOnJob(std::function<void(const std::string& bytes)> onJob);

 private:
  std::mutex m_Lock;
  std::string m_Job;
  std::function<void(const std::string& bytes)> m_OnJob;
};

// The lines a receipt printer would print from `bytes`: text decoded from `codePage`, a line
// per CR LF or LF, feeds as empty lines, the cut as a line of scissors, and any other command as
// a marker naming its bytes ("[1B 70]"); the init, character-mode and size commands print
// nothing.
std::vector<std::string> RenderReceiptLines(std::string_view bytes, int codePage);
