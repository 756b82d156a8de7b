/*
 * Drives a till, with its gateways played by a loopback simulator, through its windows and saves
 * pictures of them as PNG files. Run sets up simulator and till, shows the main window and calls
 * the steps in turn. The steps hand on state: SavePayment leaves the paid sheet number that
 * SaveRefund looks up, and SaveBillPages moves the clock owned by Run a day on and back. Nothing
 * here sits in a lasting event loop, so Settle and the waits built on it turn one by hand whenever
 * windows must paint, work or go away. A failed step returns false with a message in error.
 */
#include "tools/screenshots/ScreenshotSession.h"

#include "TilloraVersion.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvstrings.h"
#include "gatewaysim/GatewaysimMaterial.h"
#include "gatewaysim/GatewaysimServer.h"
#include "liveupdate/Qorvformliveupdate.h"
#include "pos/caller/TilloraCallerMessage.h"
#include "pos/till/TilloraSimulatorMerchants.h"
#include "pos/till/TilloraTill.h"
#include "pos/windows/about/FormTilloraAbout.h"
#include "pos/windows/bills/BillPageView.h"
#include "pos/windows/bills/FormReceiptPreview.h"
#include "pos/windows/main/FormTilloraMain.h"
#include "pos/windows/options/FormTilloraOptions.h"
#include "pos/windows/reconcile/FormReconcile.h"
#include "pos/windows/refund/FormRefund.h"
#include "pos/windows/trade/FormPayConfirm.h"
#include "pos/windows/trade/FormPayFinishPrompt.h"
#include "ui/controls/Qorvlabelededit.h"
#include "ui/controls/Qorvlabeledlists.h"
#include "ui/forms/Qorvformbasedialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iterator>
#include <memory>
#include <set>

namespace {}  // namespace

CScreenshotClock::CScreenshotClock() {
  // The time is kept as a double that counts days, which is why MoveDays can add a whole number to
  // it.
  CQorvAppUtil::EncodeDateTime(2026, 12, 14, 9, 30, 0, 0, m_Now);
}

uint64_t CScreenshotClock::BootMilliseconds() const {
  // 3 days and 4 hours are 76 hours, with 5 minutes 4565 minutes, so this gives 273,900,000 ms.
  // The last factor is 64 bits wide and widens the product before it is returned.
  return ((3 * 24 + 4) * 60 + 5) * 60 * 1000ULL;
}

namespace {

// A tap on a control, as the pointer gives it.
void Tap(QWidget& control) {
  const QPointF centre = QRectF(control.rect()).center();
  const QPointF global = control.mapToGlobal(centre);
  // The release carries no held button, since the left one has just gone up. sendEvent delivers at
  // once and does not take ownership, so an event on the stack will do.
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, centre, global, Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&control, &event);
  }
}

// The picture buttons of the main window's page bar, in order.
QList<QWidget*> PageButtons(QWidget& window) {
  // Callers pick a button by its index: 0 payment, 1 online bills, 2 local bills, 3 options, 6
  // about. Only direct children count, so a picture button nested deeper cannot shift these
  // numbers, but adding or moving one in the bar does.
  return window.findChild<QWidget*>("LayoutButtons")
      ->findChildren<QWidget*>("QorvImageButton", Qt::FindDirectChildrenOnly);
}

// Lets the windows lay themselves out and paint.
void Settle() {
  QEventLoop loop;
  // A plain quit on an idle loop would come too early for timers and repaints, so the loop runs a
  // fixed 200 ms. The other waits are counted in these turns.
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
}

// Turns the loop until the window's work in the background is done.
void WaitIdle(const TQorvFormBase& window) {
  // At most 50 turns of 200 ms, about ten seconds. Running out of turns is not reported: the
  // picture is then taken of whatever the window shows. The extra turn afterwards lets the results
  // paint.
  for (int i = 0; i < 50 && window.IsRunningInBackground(); ++i) Settle();
  Settle();
}

// The picture of a node's page: by the node's kind, a gateway's by the gateway's name.
std::string OptionsShotName(const CQorvTreeListItem* node) {
  const auto& data = static_cast<const CTilloraTreeOptionNodeData&>(*node->Data);
  // Gateways return here, before the table is read, because they share one kind and need a name
  // each. The cast to the gateway's node data holds only for this kind.
  if (data.Kind == kOptionNodePayGateway) {
    const auto& gateway = static_cast<const CTilloraOptionTreePayGatewayItemNodeData&>(data);
    return "options_" + CQorvStrings::LowerAscii(gateway.Gateway.Name);
  }
  static constexpr const char* kNames[] = {"",
                                           "options_root",
                                           "options_base_info",
                                           "options_operators",
                                           "options_operator",
                                           "options_gateways",
                                           "",
                                           "options_printer",
                                           "options_head_office"};
  // This ties the table's length to the last kind. It does not check the order, so a kind inserted
  // or moved in the enum needs its name moved here too.
  static_assert(std::size(kNames) == kOptionNodeHeadOffice + 1);
  return kNames[data.Kind];
}

}  // namespace

CScreenshotSession::CScreenshotSession(std::string workDir, std::string outputDir,
                                       std::string suffix)
    : m_WorkDir(std::move(workDir)),
      m_OutputDir(std::move(outputDir)),
      m_Suffix(std::move(suffix)) {
  // The context and the dialogs point at each other. m_Dialogs is built from m_Context, which is
  // declared before it, so the way back can be set only once both exist.
  m_Context.Dialogs = &m_Dialogs;
}

bool CScreenshotSession::Run(bool withDialogs, std::string& error) {
  // Declared first so that it outlives the simulator and the till, which are both given it.
  // m_Clock points at this local and is good only while Run is active.
  CScreenshotClock clock;
  m_Clock = &clock;
  // The gateways are the test merchants of a loopback simulator, so a payment can be shown.
  CGatewaysimServer simulator;
  SGatewaysimOptions options;
  options.StateDir = m_WorkDir + "/simulator";
  options.PersistOrders = false;
  options.Clock = &clock;
  // The simulator starts before the till opens, because the till's endpoint table and CA file are
  // paths inside the simulator's state directory.
  if (!simulator.Start(options, error)) return false;
  const std::string description = options.StateDir + "/" + CGatewaysimMaterial::kDescriptionFile;
  CTilloraTillSettings settings;
  settings.DatabaseFile = m_WorkDir + "/till" + m_Suffix + ".inidb";
  settings.EndpointTableFile = description;
  settings.Http.CaFile = options.StateDir + "/tls/ca.pem";
  CTilloraTill till(settings, clock);
  if (!till.Open(error)) return false;
  till.Gateways().LoadGateways();
  // The merchants are written into the till's options and saved before the main window is built
  // over that till.
  if (!UseSimulatorMerchants(till.Options(), description, error) || !till.Options().Save(error))
    return false;
  const QPointer<TFormTilloraMain_Single_Instance> window = ShowMainWindow(till);
  bool saved = Save(*window, "main", error);
  if (MainOnly) {
    window->CloseConfirmed = true;
    window->close();
    Settle();
    return saved;
  }
  // Each picture is taken only while saved is still true, so error keeps the message of the first
  // failure.
  if (saved && withDialogs) {
    window->ShowProcessing("");
    saved = Save(*window, "processing", error);
    window->HideProcessing();
    m_Dialogs.ShowErrorBox(window, "Receipt printer \"COM1\" does not answer.");
    saved = saved && SaveDialog(*window, "message_box", error);
    m_Dialogs.ShowMsgBox(window, "The order is not paid yet. Wait for the customer again?",
                         kQorvMbRetryIgnore | kQorvMbConfirmation, {}, kQorvMrRetry);
    saved = saved && SaveDialog(*window, "question_box", error);
    CQorvSelectionContainer ports;
    for (const char* port : {"COM1", "COM2", "COM3", "LPT1", "/dev/usb/lp0"}) ports.Add(port, port);
    m_Dialogs.ShowSelection(window, "", "", ports, "COM2", {});
    saved = saved && SaveDialog(*window, "selection", error);
    m_Dialogs.ShowSelectLanguage(window, {});
    saved = saved && SaveDialog(*window, "language", error);
    // The order matters: the refund looks up the sheet number the payment left, and the bill pages
    // show the day of that payment.
    saved = saved && SavePayment(*window, error) && SaveRefund(*window, error) &&
            SaveBillPages(*window, till, error) && SaveOptions(*window, error) &&
            SaveAbout(*window, error) && SaveLiveUpdate(*window, error);
  }
  // Taken in both languages, with or without the dialogs. SaveBillPages has gone back to the first
  // page by now.
  saved = saved && SaveCallerMode(*window, error);
  window->CloseConfirmed = true;
  window->close();
  Settle();
  return saved && (!withDialogs || SaveTraining(error));
}

// The amount typed here is the one SavePayment later charges. Each call makes a new window and
// points the context at it, so the training window replaces the one Run has closed.
QPointer<TFormTilloraMain_Single_Instance> CScreenshotSession::ShowMainWindow(CTilloraTill& till) {
  QPointer<TFormTilloraMain_Single_Instance> window =
      new TFormTilloraMain_Single_Instance(m_Context, till);
  if (Fill) window->FillScreen();
  m_Context.MainWindow = window;
  window->show();
  Settle();
  window->findChild<CQorvLabeledEditWithClearAndButton*>("EditAmount")->SetValue("25.00");
  Settle();
  return window;
}

bool CScreenshotSession::SaveTraining(std::string& error) {
  CTilloraTillSettings settings;
  // The same database path as in Run; only the training state has a directory of its own.
  settings.DatabaseFile = m_WorkDir + "/till" + m_Suffix + ".inidb";
  settings.Training = true;
  settings.TrainingStateDir = m_WorkDir + "/training";
  CTilloraTill till(settings);
  if (!till.Open(error)) return false;
  const QPointer<TFormTilloraMain_Single_Instance> window = ShowMainWindow(till);
  bool saved = SavePayment(*window, error);
  // The preview is looked for only after SavePayment has closed the result prompt. When none
  // appears, saved turns false, which keeps the null pointer from being dereferenced below.
  auto* preview = WaitForWindow<TFormReceiptPreview>(*window);
  if (!preview) {
    error = "No receipt preview";
    saved = false;
  }
  saved = saved && Save(*preview, "receipt_preview", error);
  if (preview) preview->close();
  Settle();
  saved = saved && Save(*window, "training", error);
  window->CloseConfirmed = true;
  window->close();
  // The window was built over the local till, so it should be gone before the till is destroyed on
  // return. The QPointer turns null on deletion and ends the loop early; otherwise it gives up
  // after 25 turns, about five seconds. Deferred deletions are sent explicitly, as a nested loop
  // may leave them pending.
  for (int i = 0; i < 25 && window; ++i) {
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return saved;
}

// Clicks the button in the amount field, types a code into the dialog that opens, confirms it and
// waits for the result prompt. Both Run and SaveTraining use it, each on its own main window.
bool CScreenshotSession::SavePayment(QWidget& window, std::string& error) {
  window.findChild<CQorvLabeledEditWithClearAndButton*>("EditAmount")->GetSelectButton()->click();
  Settle();
  auto* confirm = window.findChild<TFormPayConfirm*>();
  if (!confirm) {
    error = "No barcode dialog";
    return false;
  }
  confirm->GetCodeEdit().SetValue("134567890123456780");
  if (!Save(*confirm, "pay_confirm", error)) return false;
  confirm->GetButtons().ClickByCommand("CmdQorvBaseDialogOK");
  TFormPayFinishPrompt* result = WaitForWindow<TFormPayFinishPrompt>(window);
  if (!result) {
    error = "No payment result";
    return false;
  }
  Settle();
  // Read before the prompt closes, since closing may delete it and the trade with it.
  m_PaidSheetNo = result->GetTrade().GetSheetNo();
  // The outcome is kept rather than returned at once, so the prompt is closed even when its
  // picture could not be written.
  const bool saved = Save(*result, "pay_result", error);
  result->close();
  for (int i = 0; i < 25 && window.findChild<TFormPayFinishPrompt*>(); ++i) {
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return saved;
}

// Needs m_PaidSheetNo from an earlier SavePayment. It types 3.00, part of the 25.00 paid, and
// closes the dialog without confirming it.
bool CScreenshotSession::SaveRefund(QWidget& window, std::string& error) {
  auto* sheetNo = window.findChild<CQorvLabeledEditWithClearAndButton*>("EditSheetNo");
  sheetNo->SetValue(m_PaidSheetNo);
  sheetNo->GetSelectButton()->click();
  auto* refund = WaitForWindow<TFormRefund>(window);
  if (!refund) {
    error = "No refund dialog";
    return false;
  }
  refund->findChild<CQorvLabeledEditWithClearAndButton*>("EditRefundAmount")->SetValue("3.00");
  Settle();
  const bool saved = Save(*refund, "refund", error);
  refund->close();
  Settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return saved;
}

bool CScreenshotSession::SaveBillPages(QWidget& window, CTilloraTill& till, std::string& error) {
  // A sale the gateway never saw, for the reconciliation to show.
  CPayBillItem unknown;
  // The gateway's identity is filled in first, so the values set below are the ones that stay.
  till.Gateways().CurrentGateway()->FillBillIdentity(unknown);
  unknown.SheetNo = "20261214093100001";
  unknown.Subject = "Tillora Barcode Scan Payment";
  unknown.TradeTime = m_Clock->Now();
  unknown.Total = unknown.Payment = unknown.Income = 5;
  unknown.SetAttribute(kTradeStatePaid, true);
  if (!till.Bills().InsertBill(unknown, error)) return false;
  const QList<QWidget*> pages = PageButtons(window);
  auto& form = static_cast<TQorvFormBase&>(window);
  // Alipay's statement of a day exists once the day is over: the online page shows the day of
  // the payment from the next morning.
  m_Clock->MoveDays(1);
  Tap(*pages.at(1));
  WaitIdle(form);
  auto* view = window.findChild<CTilloraBillPageView*>("LayoutBillMain");
  Tap(*view->Grid().GetNavigator().FindByCommand("BillYesterday")->GetControl());
  WaitIdle(form);
  bool saved = Save(window, "online_bill", error) && SaveReconcile(window, *view, error);
  // Not tied to saved, so the clock goes back even after a failure. The local page and all later
  // pictures are on the 14th again.
  m_Clock->MoveDays(-1);
  Tap(*pages.at(2));
  WaitIdle(form);
  saved = saved && Save(window, "local_bill", error);
  Tap(*pages.at(0));
  WaitIdle(form);
  return saved;
}

bool CScreenshotSession::SaveReconcile(QWidget& window, CTilloraBillPageView& view,
                                       std::string& error) {
  Tap(*view.Grid().GetNavigator().FindByCommand("Reconcile")->GetControl());
  auto* reconcile = WaitForWindow<TFormReconcile>(window);
  if (!reconcile) {
    error = "No reconcile window";
    return false;
  }
  WaitIdle(*reconcile);
  const bool saved = Save(*reconcile, "reconcile", error);
  reconcile->close();
  Settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return saved;
}

bool CScreenshotSession::SaveOptions(QWidget& window, std::string& error) {
  const QList<QWidget*> pages = PageButtons(window);
  Tap(*pages.at(3));
  auto* options = WaitForWindow<TFormTilloraOptions>(window);
  if (!options) {
    error = "No options window";
    return false;
  }
  // One page of each kind of node; every gateway has a page of its own.
  CQorvTreeList& tree = options->Tree();
  std::set<std::string> taken;
  bool saved = true;
  for (int node = 0; saved && node < tree.Count(); ++node) {
    const std::string name = OptionsShotName(tree.TreeItem(node));
    // A name already taken is skipped before its node is selected. Of two operator nodes, both
    // named options_operator, only the first is shown, while gateways with different names each
    // get a file.
    if (!taken.insert(name).second) continue;
    tree.SelectIndex(node);
    Settle();
    saved = Save(*options, name.c_str(), error);
  }
  options->CloseConfirmed = true;
  options->close();
  Settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return saved;
}

bool CScreenshotSession::SaveAbout(QWidget& window, std::string& error) {
  const QList<QWidget*> pages = PageButtons(window);
  Tap(*pages.at(6));
  auto* about = WaitForWindow<TFormTilloraAbout>(window);
  if (!about) {
    error = "No about window";
    return false;
  }
  const bool saved = Save(*about, "about", error);
  about->close();
  Settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return saved;
}

bool CScreenshotSession::SaveLiveUpdate(QWidget& window, std::string& error) {
  // A port that takes connections into its backlog and never speaks.
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so the system picks a free one; getsockname below reads back which.
  // Nobody calls accept: the kernel completes the connection by itself, and the client then waits
  // for an answer.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (silent < 0 || ::bind(silent, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(silent, 4) != 0 ||
      ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // The chain stops at the first call that fails, so the socket may or may not exist here.
    if (silent >= 0) ::close(silent);
    error = "No silent port for the live update";
    return false;
  }
  CQorvLiveUpdateJob job;
  job.Update.ManifestUrl =
      "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/liveupdate/tillora.xml";
  job.Update.AppId = "Tillora_Linux64";
  job.Update.Version = kTilloraVersion;
  job.SetupFile = m_WorkDir + "/liveupdate/tillora_LiveUpdate_Setup";
  job.PublicKeyFile = DefaultLiveUpdatePublicKeyFile();
  QPointer<TQorvFormLiveUpdate> update = new TQorvFormLiveUpdate(m_Context, &window, job, {});
  update->show();
  Settle();
  const bool saved = Save(*update, "live_update", error);
  // The update is cancelled and its window closed while the silent port is still open. Closing the
  // port earlier could break the connection and change what the window shows.
  update->CancelUpdate();
  update->CloseConfirmed = true;
  update->close();
  Settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ::close(silent);
  return saved;
}

bool CScreenshotSession::SaveCallerMode(TFormTilloraMain_Single_Instance& window,
                                        std::string& error) {
  CTilloraCallerRequest request;
  request.payAccountName = "Weixin";
  request.subject = m_Suffix.empty() ? "Lunch, table 4" : "午餐，4 号桌";
  request.sheetNo = "20261214093000004";
  const auto product = [](const char* name, double quantity, double price) {
    return PayProductItem{"", "", name, quantity, price};
  };
  // The lines come to 2 x 3.50 + 3 x 1.20 + 1 x 18.00 = 28.60. A session with a suffix gets the
  // Chinese texts.
  request.products = {product(m_Suffix.empty() ? "Jasmine tea" : "茉莉花茶", 2, 3.5),
                      product(m_Suffix.empty() ? "Steamed bun" : "包子", 3, 1.2),
                      product(m_Suffix.empty() ? "Noodle soup" : "汤面", 1, 18)};
  window.HandleMessage(BuildCallerRequest(request));
  Settle();
  return Save(window, "caller_mode", error);
}

template <class T>
T* CScreenshotSession::WaitForWindow(QWidget& owner) {
  for (int i = 0; i < 50; ++i) {
    Settle();
    // findChild gives back one match, so a closed window of the same type that still awaits
    // deletion could hide the new one. That is why the steps flush deferred deletions after
    // closing.
    if (T* found = owner.findChild<T*>(); found && found->isVisible()) return found;
  }
  return nullptr;
}

bool CScreenshotSession::Save(QWidget& widget, const char* name, std::string& error) const {
  const std::string path = m_OutputDir + "/" + name + m_Suffix + ".png";
  // grab renders the widget with its children, without the frame of the window system. The output
  // folder must already exist, as saving does not create it.
  if (widget.grab().save(QString::fromStdString(path), "PNG")) return true;
  error = "Can't save " + path;
  return false;
}

bool CScreenshotSession::SaveDialog(QWidget& owner, const char* name, std::string& error) {
  Settle();
  // Takes the first dialog found at any depth under owner, so one left over from an earlier step
  // would be saved under the wrong name.
  auto* dialog = owner.findChild<TQorvFormBaseDialog*>();
  if (!dialog) {
    error = std::string("No dialog for ") + name;
    return false;
  }
  const bool saved = Save(*dialog, name, error);
  dialog->close();
  Settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return saved;
}
