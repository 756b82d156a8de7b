#include "printing/Qorvprint.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "printing/Qorvcupsapi.h"
#include "printing/Qorvvcl.h"

#include <cmath>
#include <new>

namespace {

void LogRefusal(const std::string& printerName) {
  QorvLog().Write(TranslateFormat("Qorvprint->Printer \"%s\" did not take the raw document: %s",
                                  printerName, QorvCups().cupsLastErrorString()));
}

// Dots per inch of a resolution attribute; false when it holds none.
bool ResolutionOf(ipp_attribute_t* attribute, int& horizontal, int& vertical) {
  if (!attribute || QorvCups().ippGetValueTag(attribute) != IPP_TAG_RESOLUTION) return false;
  ipp_res_t units = IPP_RES_PER_INCH;
  int y = 0;
  const int x = QorvCups().ippGetResolution(attribute, 0, &y, &units);
  const double scale = units == IPP_RES_PER_CM ? 2.54 : 1.0;
  horizontal = static_cast<int>(std::lround(x * scale));
  vertical = static_cast<int>(std::lround(y * scale));
  return true;
}

class CQorvCupsSpooler final : public IQorvRawSpooler {
 public:
  bool WriteRaw(const std::string& documentName, const std::string& printerName,
                std::string_view bytes) override {
    return WriteRawToPrinter(documentName, printerName, bytes);
  }
};

}  // namespace

bool WriteRawToPrinter(const std::string& documentName, const std::string& printerName,
                       std::string_view bytes) {
  if (printerName.empty()) return false;
  std::string error;
  if (!QorvCupsApi(error)) {
    QorvLog().Write(error);
    return false;
  }
  http_t* const http = CUPS_HTTP_DEFAULT;
  const int job =
      QorvCups().cupsCreateJob(http, printerName.c_str(), documentName.c_str(), 0, nullptr);
  if (job == 0) {
    LogRefusal(printerName);
    return false;
  }
  bool taken = QorvCups().cupsStartDocument(http, printerName.c_str(), job, documentName.c_str(),
                                            CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE;
  if (taken) {
    taken =
        QorvCups().cupsWriteRequestData(http, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
    // The document is finished in any case, so the connection is ready for the next request.
    taken = QorvCups().cupsFinishDocument(http, printerName.c_str()) <= IPP_STATUS_OK_CONFLICTING &&
            taken;
  }
  if (!taken) {
    LogRefusal(printerName);
    QorvCups().cupsCancelJob2(http, printerName.c_str(), job, 0);
  }
  return taken;
}

IQorvRawSpooler& QorvSystemSpooler() {
  static CQorvCupsSpooler spooler;
  return spooler;
}

CQorvSystemPrinters::~CQorvSystemPrinters() {
  Free();
}

void CQorvSystemPrinters::Free() {
  m_Printers.clear();
  if (m_Destinations) QorvCups().cupsFreeDests(m_DestinationCount, m_Destinations);
  m_Destinations = nullptr;
  m_DestinationCount = 0;
}

bool CQorvSystemPrinters::Refresh() {
  Free();
  std::string error;
  if (!QorvCupsApi(error)) {
    QorvLog().Write(error);
    return false;
  }
  const int count = QorvCups().cupsGetDests2(CUPS_HTTP_DEFAULT, &m_Destinations);
  if (count <= 0) return QorvCups().cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
  m_DestinationCount = count;
  // An instance is a set of options on a queue; raw documents go to the queue itself.
  for (int i = 0; i < count; ++i)
    if (!m_Destinations[i].instance) m_Printers.push_back(&m_Destinations[i]);
  return true;
}

bool CQorvSystemPrinters::GetItem(int index, CQorvPrinterItem& item) const {
  if (index < 0 || index >= GetCount()) return false;
  cups_dest_t* const destination = m_Printers[static_cast<size_t>(index)];
  item.Name = destination->name;
  item.HorizontalResolution = 0;
  item.VerticalResolution = 0;
  if (cups_dinfo_t* info = QorvCups().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, destination)) {
    if (!ResolutionOf(QorvCups().cupsFindDestDefault(CUPS_HTTP_DEFAULT, destination, info,
                                                     "printer-resolution"),
                      item.HorizontalResolution, item.VerticalResolution))
      ResolutionOf(QorvCups().cupsFindDestSupported(CUPS_HTTP_DEFAULT, destination, info,
                                                    "printer-resolution"),
                   item.HorizontalResolution, item.VerticalResolution);
    QorvCups().cupsFreeDestInfo(info);
  }
  return true;
}

std::unique_ptr<CQorvSystemPrinters> GetPrinter() {
  if (!QorvVclDelegate().IsPrinterExist()) return nullptr;
  try {
    auto printers = std::make_unique<CQorvSystemPrinters>();
    return printers->Refresh() ? std::move(printers) : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool GetPrinterList(CQorvArray<CQorvPrinterItem>& printers) {
  printers.FreeAll();
  try {
    const std::unique_ptr<CQorvSystemPrinters> system = GetPrinter();
    if (!system) return false;
    for (int i = 0; i < system->GetCount(); ++i) {
      auto item = std::make_unique<CQorvPrinterItem>();
      system->GetItem(i, *item);
      if (!printers.Add(item.get())) throw std::bad_alloc();
      item.release();
    }
    return true;
  } catch (const std::bad_alloc&) {
    printers.FreeAll();
    return false;
  }
}
