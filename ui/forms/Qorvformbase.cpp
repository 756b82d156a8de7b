#include "ui/forms/Qorvformbase.h"

#include "data/Qorvinidb.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvthread.h"
#include "ui/controls/Qorveditpopupmenu.h"
#include "ui/controls/Qorvimage.h"
#include "ui/forms/Qorvinputhold.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int64_t> g_InstanceCounter{0};

QRect ScreenArea(const QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

TQorvFormBase::TQorvFormBase(CQorvFormContext& context, const QString& designedName,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), m_Context(context) {
  setObjectName(designedName + "_" + QString::number(++g_InstanceCounter));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(640, 480);
  m_CloseTimer.setSingleShot(true);
  m_CloseTimer.setInterval(1);
  connect(&m_CloseTimer, &QTimer::timeout, this, &QWidget::close);
}

TQorvFormBase::~TQorvFormBase() {
  HideProcessing();
}

std::string TQorvFormBase::GetClosePrompt() const {
  if (IsMainForm())
    return TranslateFormat("CQorvBaseForm->Are you sure exit %s?",
                           QGuiApplication::applicationDisplayName().toStdString());
  return Translate("CQorvBaseForm->Are you sure close the form?");
}

void TQorvFormBase::ArrangeControls() {
  CentreOverlay();
}

bool TQorvFormBase::HandleKeyDown(QKeyEvent&) {
  return false;
}

int TQorvFormBase::ShowModal() {
  if (minimumSize() != maximumSize()) setFixedSize(size());
  const QPointer<TQorvFormBase> self(this);
  const QPointer<TQorvFormBase> previous = m_Context.ModalForm;
  m_Context.ModalForm = this;
  // Freed here once the loop is over, not from inside it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  connect(this, &TQorvFormBase::Closed, &loop, &QEventLoop::quit);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  show();
  loop.exec(QEventLoop::DialogExec);
  m_Context.ModalForm = previous;
  if (!self) return 0;
  const int result = m_ModalResult;
  deleteLater();
  return result;
}

void TQorvFormBase::CloseDeferred() {
  m_CloseTimer.start();
}

void TQorvFormBase::ShowProcessing(const std::string& text) {
  if (!m_Processing) {
    m_Processing = new CQorvImageEx(this);
    m_Processing->setObjectName("ImageProcessing");
    m_Processing->LoadPicture(m_Context.WaitPicture);
    m_Processing->resize(m_Context.WaitSize);
  }
  m_Processing->SetCaption(QString::fromStdString(
      text.empty() ? Translate("CQorvBaseForm->Processing,please wait...") : text));
  CentreOverlay();
  m_Processing->show();
  m_Processing->raise();
  m_Processing->repaint();
  QCoreApplication::processEvents();
  if (!m_WaitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
  m_WaitCursor = true;
}

void TQorvFormBase::HideProcessing() {
  if (m_WaitCursor) QApplication::restoreOverrideCursor();
  m_WaitCursor = false;
  if (m_Processing) m_Processing->hide();
}

bool TQorvFormBase::IsMainForm() const {
  return m_Context.MainWindow == this;
}

void TQorvFormBase::MinimizeDeferred() {
  m_MinimizeEvent.Start(0, [this] { showMinimized(); });
}

bool TQorvFormBase::RunInBackground(const std::string& text, std::function<void()> work,
                                    std::function<void()> done) {
  if (m_InputHold) return false;
  m_InputHold = std::make_unique<CQorvInputHold>(*this);
  ShowProcessing(text);
  const std::weak_ptr<int> alive = m_Liveness;
  auto finished = [this, alive, done = std::move(done)] {
    QorvMainLoop().Post([this, alive, done] {
      // Posted calls run on the user-interface thread, where windows are destroyed too.
      if (alive.expired()) return;
      EndBackground();
      if (done) done();
    });
  };
  if (QorvRunDetached("QorvFormWork", [work = std::move(work), finished = std::move(finished)] {
        if (work) work();
        finished();
      }))
    return true;
  EndBackground();
  return false;
}

CQorvEditPopupMenu& TQorvFormBase::EditPopupMenu() {
  if (!m_EditMenu) m_EditMenu = std::make_unique<CQorvEditPopupMenu>(this);
  return *m_EditMenu;
}

void TQorvFormBase::setVisible(bool visible) {
  if (visible && !m_Created) {
    RestorePlacement();
    m_Created = true;
  }
  QWidget::setVisible(visible);
}

void TQorvFormBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  if (CloseOnShow) {
    CloseDeferred();
    return;
  }
  BeforeShow();
  ArrangeControls();
}

void TQorvFormBase::closeEvent(QCloseEvent* event) {
  if (m_InputHold) {
    event->ignore();
    return;
  }
  if (!ConfirmClose || CloseConfirmed) {
    StorePlacement();
    event->accept();
    emit Closed();
    return;
  }
  event->ignore();
  if (m_AskingClose) return;
  m_AskingClose = true;
  const QPointer<TQorvFormBase> self(this);
  Dialogs().ShowMsgBox(
      this, GetClosePrompt(), kQorvMbOkCancel,
      [self](int result) {
        if (!self) return;
        self->m_AskingClose = false;
        if (result != kQorvMrOk) return;
        self->CloseConfirmed = true;
        self->CloseDeferred();
      },
      kQorvMrOk);
}

void TQorvFormBase::keyPressEvent(QKeyEvent* event) {
  if (HandleKeyDown(*event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TQorvFormBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_Created) ArrangeControls();
}

void TQorvFormBase::contextMenuEvent(QContextMenuEvent* event) {
  // Edits leave their menu to the window (they have no menu of their own).
  QWidget* edit = CQorvEditPopupMenu::EditOf(childAt(event->pos()));
  if (!edit) return QWidget::contextMenuEvent(event);
  edit->setFocus(Qt::PopupFocusReason);
  EditPopupMenu().PopupFor(*edit, event->globalPos());
  event->accept();
}

std::string TQorvFormBase::StorageKey() const {
  const std::string key = GetStorageKey();
  return key.empty() ? objectName().toStdString() : key;
}

void TQorvFormBase::RestorePlacement() {
  const QRect screen = ScreenArea(*this);
  CQorvIniDb* store = m_Context.StateStore;
  const bool stored = store && (SavePosition || SaveSize);
  const std::string key = StorageKey();
  bool maximized = false;
  if (stored && SaveSize) {
    resize(store->ReadInt(key + "$Width", width()), store->ReadInt(key + "$Height", height()));
    maximized = store->ReadBool(key + "$Maximized", false);
  }
  const int maxLeft = std::max(screen.width() - width(), 0);
  const int maxTop = std::max(screen.height() - height(), 0);
  if (stored && SavePosition) {
    move(screen.topLeft() +
         QPoint(std::clamp(store->ReadInt(key + "$Left", maxLeft / 2), 0, maxLeft),
                std::clamp(store->ReadInt(key + "$Top", maxTop / 2), 0, maxTop)));
  } else if (parentWidget()) {
    move(parentWidget()->window()->geometry().center() - rect().center());
  } else {
    move(screen.topLeft() + QPoint(maxLeft / 2, maxTop / 2));
  }
  if (maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TQorvFormBase::StorePlacement() {
  CQorvIniDb* store = m_Context.StateStore;
  if (!store || !(SavePosition || SaveSize)) return;
  const std::string key = StorageKey();
  const bool maximized = isMaximized();
  // The normal placement, whatever the state: a maximized window reopens at its normal size.
  const QRect normal = maximized ? normalGeometry() : geometry();
  const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
  const QPoint left = normal.topLeft() - frameOffset - ScreenArea(*this).topLeft();
  if (SavePosition) {
    store->WriteInt(key + "$Left", left.x());
    store->WriteInt(key + "$Top", left.y());
  }
  if (SaveSize) {
    store->WriteBool(key + "$Maximized", maximized);
    store->WriteInt(key + "$Width", normal.width());
    store->WriteInt(key + "$Height", normal.height());
  }
}

void TQorvFormBase::EndBackground() {
  m_InputHold.reset();
  HideProcessing();
}

void TQorvFormBase::CentreOverlay() {
  if (!m_Processing) return;
  QRect area(QPoint(), m_Processing->size());
  area.moveCenter(rect().center());
  m_Processing->move(area.topLeft());
}
