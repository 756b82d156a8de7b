#include "ui/forms/Qorvtreeoptionsform.h"

#include "foundation/Qorvlocale.h"
#include "ui/controls/Qorvcontrolscontainer.h"
#include "ui/controls/Qorvlabeledlists.h"
#include "ui/controls/Qorvlabeledmasked.h"
#include "ui/controls/Qorvlabeledmemo.h"
#include "ui/controls/Qorvlabeledpassword.h"
#include "ui/controls/Qorvlabeledselection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMinimumTreeWidth = 20;
constexpr int kSubStatusMargin = 8;
// Room for the tree's vertical scroll bar.
constexpr int kTreeScrollRoom = 20;

template <class T>
void ConnectEdit(T* control, const std::function<void()>& changed) {
  QObject::connect(control->GetEdit(), &QLineEdit::textChanged, control, changed);
}

template <class T>
void ConnectMemo(T* control, const std::function<void()>& changed) {
  QObject::connect(control->GetMemo(), &QPlainTextEdit::textChanged, control, changed);
}

}  // namespace

CQorvOptionTree::CQorvOptionTree(TQorvBaseTreeOptionsForm& form, QWidget* parent)
    : CQorvTreeList(parent), m_Form(form) {
  setObjectName("TreeOptions");
}

TQorvBaseTreeOptionsForm::TQorvBaseTreeOptionsForm(CQorvFormContext& context,
                                                   const QString& designedName, QWidget* parent)
    : TQorvFormBaseDialog(context, designedName, parent),
      m_Tree(nullptr),
      m_SplitterTree(nullptr),
      m_LabelSubStatus(nullptr),
      m_Page(nullptr),
      m_TimerRefreshSelectedNode(new QTimer(this)) {
  m_TimerRefreshSelectedNode->setObjectName("TimerRefreshSelectedNode");
  m_TimerRefreshSelectedNode->setInterval(1);
  m_TimerRefreshSelectedNode->setSingleShot(true);
  connect(m_TimerRefreshSelectedNode, &QTimer::timeout, this, [this] { SwitchPage(true); });
  MakeLayout();
  m_Tree->OnSelectionChanged = [this] { SelectionChanged(); };
  m_Tree->OnLoadChildren = [this](CQorvTreeListItem& item) { LoadChildren(item, true); };
}

TQorvBaseTreeOptionsForm::~TQorvBaseTreeOptionsForm() {
  // Taking the tree down empties it: that is no page switch.
  m_Tree->OnSelectionChanged = nullptr;
}

std::string TQorvBaseTreeOptionsForm::GetClosePrompt() const {
  return Translate(
      "CQorvBaseTreeOptionsForm->Are you sure discard all changes and close the form?");
}

bool TQorvBaseTreeOptionsForm::ValidateInput() {
  if (CQorvTreeListItem* selected = static_cast<CQorvTreeListItem*>(m_Tree->SelectedItem()))
    SavePage(*selected);
  if (!SaveAll()) return false;
  m_Modified = false;
  ConfirmClose = false;
  return true;
}

void TQorvBaseTreeOptionsForm::RefreshSelectedPage() {
  m_TimerRefreshSelectedNode->start();
}

void TQorvBaseTreeOptionsForm::SetSubStatus(const std::string& text) {
  m_LabelSubStatus->setText(QString::fromStdString(text));
}

void TQorvBaseTreeOptionsForm::BeforeShow() {
  TQorvFormBaseDialog::BeforeShow();
  // Screen readers name the tree by the window's caption, given once the form is made.
  m_Tree->setAccessibleName(windowTitle());
  m_Tree->BeginUpdate();
  m_Tree->Clear();
  m_CurrentNode = nullptr;
  BuildTree();
  m_Tree->EndUpdate();
  // At least the designed width, wider when captions need it, up to 3/8 of the window.
  const int treeWidth =
      std::max(kTreeWidth, std::min(m_Tree->ContentWidth() + kTreeScrollRoom, width() * 3 / 8));
  m_SplitterTree->setSizes({treeWidth, width() - treeWidth});
  m_Tree->SelectIndex(0);
  m_Modified = false;
  ConfirmClose = false;
}

CQorvLabeledEditWithClearAndButton* TQorvBaseTreeOptionsForm::AddEditWithButtons(
    const char* name, const std::string& caption, bool selectButton, bool clearButton) {
  auto* control = new CQorvLabeledEditWithClearAndButton(nullptr, selectButton, clearButton);
  control->SetCaption(caption);
  ConnectEdit(control, [this] { Changed(); });
  AddToPage(control, name, kEditHeight);
  return control;
}

CQorvLabeledEditWithSelection* TQorvBaseTreeOptionsForm::AddEditWithSelection(
    const char* name, const std::string& caption, const std::vector<std::string>& items) {
  auto* control = new CQorvLabeledEditWithSelection(nullptr, Dialogs());
  control->SetCaption(caption);
  control->DialogCaption = caption;
  for (const std::string& item : items) control->Items.Add(item, item);
  ConnectEdit(control, [this] { Changed(); });
  AddToPage(control, name, kEditHeight);
  return control;
}

CQorvLabeledComboBox* TQorvBaseTreeOptionsForm::AddComboBox(const char* name,
                                                            const std::string& caption,
                                                            const std::vector<std::string>& items,
                                                            int selected) {
  auto* control = new CQorvLabeledComboBox;
  control->SetCaption(caption);
  QComboBox* box = control->GetComboBox();
  for (const std::string& item : items) box->addItem(QString::fromStdString(item));
  box->setCurrentIndex(selected);
  connect(box, &QComboBox::currentIndexChanged, control, [this] { Changed(); });
  AddToPage(control, name, kEditHeight);
  return control;
}

CQorvLabeledPasswordEdit* TQorvBaseTreeOptionsForm::AddPasswordEdit(const char* name,
                                                                    const std::string& caption) {
  auto* control = new CQorvLabeledPasswordEdit(nullptr, false, true);
  control->SetCaption(caption);
  ConnectEdit(control, [this] { Changed(); });
  AddToPage(control, name, kEditHeight);
  return control;
}

CQorvLabeledDigestPasswordEdit* TQorvBaseTreeOptionsForm::AddDigestPasswordEdit(
    const char* name, const std::string& caption) {
  auto* control = new CQorvLabeledDigestPasswordEdit(nullptr, false, true);
  control->SetCaption(caption);
  ConnectEdit(control, [this] { Changed(); });
  AddToPage(control, name, kEditHeight);
  return control;
}

CQorvLabeledMemo* TQorvBaseTreeOptionsForm::AddMemo(const char* name, const std::string& caption,
                                                    int height) {
  auto* control = new CQorvLabeledMemo;
  control->SetCaption(caption);
  ConnectMemo(control, [this] { Changed(); });
  AddToPage(control, name, height);
  return control;
}

CQorvLabeledMaskedEdit* TQorvBaseTreeOptionsForm::AddMaskedEdit(const char* name,
                                                                const std::string& caption) {
  auto* control = new CQorvLabeledMaskedEdit(nullptr, false, true);
  control->SetCaption(caption);
  ConnectEdit(control, [this] { Changed(); });
  AddToPage(control, name, kEditHeight);
  return control;
}

CQorvLabeledMaskedMemo* TQorvBaseTreeOptionsForm::AddMaskedMemo(const char* name,
                                                                const std::string& caption,
                                                                int height) {
  auto* control = new CQorvLabeledMaskedMemo;
  control->SetCaption(caption);
  ConnectMemo(control, [this] { Changed(); });
  AddToPage(control, name, height);
  return control;
}

CQorvBaseLayoutWithButton* TQorvBaseTreeOptionsForm::AddButton(const char* name,
                                                               const std::string& caption,
                                                               int height) {
  auto* control = new CQorvBaseLayoutWithButton;
  control->GetButton()->setText(QString::fromStdString(caption));
  AddToPage(control, name, height);
  return control;
}

void TQorvBaseTreeOptionsForm::MarkChanged() {
  Changed();
}

QWidget* TQorvBaseTreeOptionsForm::PageArea() const {
  return m_Page->GetControls();
}

void TQorvBaseTreeOptionsForm::MakeLayout() {
  auto* client = new QHBoxLayout(GetClient());
  client->setContentsMargins(0, 0, 0, 0);
  GetClient()->setFixedHeight(kClientHeight);
  m_SplitterTree = new QSplitter(Qt::Horizontal, GetClient());
  m_SplitterTree->setObjectName("SplitterTree");
  m_SplitterTree->setHandleWidth(kSplitterWidth);
  m_SplitterTree->setChildrenCollapsible(false);
  client->addWidget(m_SplitterTree);

  auto* layoutTree = new QWidget(m_SplitterTree);
  layoutTree->setObjectName("LayoutTree");
  layoutTree->setMinimumWidth(kMinimumTreeWidth);
  auto* treeLayout = new QVBoxLayout(layoutTree);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  m_Tree = new CQorvOptionTree(*this, layoutTree);
  treeLayout->addWidget(m_Tree);

  auto* layoutSettings = new QWidget(m_SplitterTree);
  layoutSettings->setObjectName("LayoutSettings");
  auto* settings = new QVBoxLayout(layoutSettings);
  settings->setContentsMargins(0, 0, 0, 0);
  settings->setSpacing(0);
  auto* layoutSubStatus = new QWidget(layoutSettings);
  layoutSubStatus->setObjectName("LayoutSubStatus");
  layoutSubStatus->setFixedHeight(kSubStatusHeight);
  m_LabelSubStatus = new QLabel(layoutSubStatus);
  m_LabelSubStatus->setObjectName("LabelSubStatus");
  QFont bold = m_LabelSubStatus->font();
  bold.setBold(true);
  m_LabelSubStatus->setFont(bold);
  auto* subStatus = new QHBoxLayout(layoutSubStatus);
  subStatus->setContentsMargins(kSubStatusMargin, 0, kSubStatusMargin, 0);
  subStatus->addWidget(m_LabelSubStatus);
  m_Page = new CQorvControlsVertScrollBoxContainer(layoutSettings);
  m_Page->setObjectName("ScrollBoxSettings");
  settings->addWidget(layoutSubStatus);
  settings->addWidget(m_Page, 1);
  m_SplitterTree->setStretchFactor(1, 1);
  m_SplitterTree->setSizes({kTreeWidth, width() - kTreeWidth});
}

void TQorvBaseTreeOptionsForm::SelectionChanged() {
  if (m_Tree->SelectedItem() == m_CurrentNode) return;
  SwitchPage(true);
}

void TQorvBaseTreeOptionsForm::SwitchPage(bool store) {
  auto* selected = static_cast<CQorvTreeListItem*>(m_Tree->SelectedItem());
  m_Tracking = false;
  m_Page->setUpdatesEnabled(false);
  if (store && m_CurrentNode && IsInTree(m_CurrentNode)) SavePage(*m_CurrentNode);
  ClearPage();
  if (selected) ShowPage(*selected);
  // The page's controls are new: Tab reads them after the tree and before the buttons.
  OrderTabs({m_Tree, PageArea()});
  m_Page->setUpdatesEnabled(true);
  m_CurrentNode = selected;
  m_Tracking = true;
}

// Later, not now: the page may be rebuilt from the signal of one of its own controls.
void TQorvBaseTreeOptionsForm::ClearPage() {
  for (QWidget* control : PageArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    control->hide();
    control->setParent(nullptr);
    control->deleteLater();
  }
}

void TQorvBaseTreeOptionsForm::Changed() {
  if (!m_Tracking) return;
  m_Modified = true;
  ConfirmClose = true;
}

void TQorvBaseTreeOptionsForm::AddToPage(QWidget* control, const char* name, int height) {
  control->setObjectName(name);
  control->setFixedHeight(height);
  m_Page->Add(control);
}

bool TQorvBaseTreeOptionsForm::IsInTree(const CQorvTreeListItem* item) const {
  for (int index = 0; index < m_Tree->Count(); ++index)
    if (m_Tree->TreeItem(index) == item) return true;
  return false;
}
