#pragma once

#include "foundation/Qorvarray.h"
#include "foundation/Qorvsystem.h"
#include "gateways/PayBillItem.h"
#include "gateways/PayGatewayItem.h"
#include "pos/closeday/TilloraDayReports.h"
#include "pos/reconcile/TilloraReconciliation.h"
#include "pos/till/OnlinePayItemsContainer.h"
#include "printing/Qorvposprint.h"
#include "printing/Qorvprint.h"
#include "printing/Qorvserial.h"

#include <string>

class CTilloraTill;

// Receipts go to the printer of the live options, or to the gateways' ReceiptPreview when the
// options name no printer and there is one; a training till's receipts carry a line saying they
// are no payment at the top and the bottom.
//
// The receipt of one paid bill (bit "paid") or refund (bit "refund") on the printer of the live
// options, in the number of copies they ask for ("OneCopy" 1, "TwoCopies" 2, "ThreeCopies" 3,
// anything else none: then nothing is opened and the result is true). A bill that is neither
// is refused with "Can't print not paymented sheet.". Every copy is a whole job with the
// printer's init, cut and end commands; the first failed copy ends the job with the driver's
// message. `gateways` gives the options and the caption of the bill's gateway (the stored name
// when the gateway is not known); `clock` the print time; `spooler` reaches system printers.
bool PrintBillReceipt(const COnlinePayItemsContainer& gateways, const CPayBillItem& bill,
                      std::string& error, const IQorvClock& clock = QorvSystemClock(),
                      IQorvRawSpooler& spooler = QorvSystemSpooler());

// The receipt of the bill the till recorded under `sheetNo`, as PrintBillReceipt prints it.
bool PrintSheetReceipt(CTilloraTill& till, const std::string& sheetNo, std::string& error);

// The summary of a day's bills, printed once: by payment the lines show income and outgo, else
// the bills' totals; refunds count negative, pending and cancelled bills show "***" and count
// only as items. `gateway` gives the caption, `day` the query date.
bool PrintBillSummary(const COnlinePayItemsContainer& gateways, const CPayGatewayItem& gateway,
                      bool byPayment, const CQorvArray<CPayBillItem>& bills, std::string& error,
                      double day, const IQorvClock& clock = QorvSystemClock(),
                      IQorvRawSpooler& spooler = QorvSystemSpooler());

// A day report with its title, each empty line a rule across the paper; a reprint is marked
// as one at the top and the bottom. Printed once, whatever the copies.
bool PrintDayReport(const COnlinePayItemsContainer& gateways, const STilloraDayReport& report,
                    bool reprint, std::string& error, const IQorvClock& clock = QorvSystemClock(),
                    IQorvRawSpooler& spooler = QorvSystemSpooler());

// A gateway's day reconciled: its counts and fees, then each row that is not matched with its
// category, sheet number and both sides' money. `gatewayCaption` names the gateway, `day` the
// day.
bool PrintReconciliation(const COnlinePayItemsContainer& gateways,
                         const std::string& gatewayCaption, double day,
                         const STilloraReconcileResult& result, std::string& error,
                         const IQorvClock& clock = QorvSystemClock(),
                         IQorvRawSpooler& spooler = QorvSystemSpooler());

// True when the options name a port or a system printer for receipts.
bool HasTilloraPrinter(const COptionsContainer& options);

// What a job needs of the options to reach the receipt printer, copied so that the job can run
// off the user-interface thread while the options are being edited.
struct CTilloraPrinterSetup {
  explicit CTilloraPrinterSetup(const COptionsContainer& options);
  void UseSystemPrinter(const std::string& name);

  bool UsesPort;
  std::string Title;
  CQorvSerialCommSettings Serial;
  CQorvPosPinterSettings Model;
};

// A page that shows whether the printer of `setup` works: the model's name, the place, the line
// width as a ruler, a line of Chinese in the printer's code page, then the cut when the model
// cuts.
bool PrintTestPage(const CTilloraPrinterSetup& setup, const std::string& modelName,
                   std::string& error, const IQorvClock& clock = QorvSystemClock(),
                   IQorvRawSpooler& spooler = QorvSystemSpooler());
