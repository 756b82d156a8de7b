#include "ui/forms/Qorvselection.h"

#include "foundation/Qorvlocale.h"

#include <QVBoxLayout>

TQorvFormSelection::TQorvFormSelection(CQorvFormContext& context, QWidget* owner,
                                       const std::string& caption, const std::string& prompt,
                                       const CQorvSelectionContainer& items,
                                       const std::string& selectedText,
                                       CQorvSelectionCallback callback)
    : TQorvFormSelection(
          context, owner, "QorvFormSelection",
          caption.empty() ? Translate("QorvFormSelection->Selection") : caption,
          prompt.empty() ? Translate("QorvFormSelection->Please select items:") : prompt) {
  m_Items.CopyFrom(items);
  m_SelectedText = selectedText;
  m_Callback = std::move(callback);
}

TQorvFormSelection::TQorvFormSelection(CQorvFormContext& context, QWidget* owner,
                                       const QString& designedName, const std::string& caption,
                                       const std::string& prompt)
    : TQorvFormBaseDialog(context, designedName, owner), m_List(new CQorvListBox(GetClient())) {
  SetCaption(caption);
  SetStatusText(prompt);
  m_List->setObjectName("ListBoxItems");
  m_List->setAccessibleName(QString::fromStdString(prompt));
  m_List->OnItemDoubleClicked = [this](CQorvListBoxItem&) { Accept(); };
  auto* client = new QVBoxLayout(GetClient());
  client->setContentsMargins(0, 0, 0, 0);
  client->addWidget(m_List);
}

bool TQorvFormSelection::ValidateInput() {
  const CQorvListBoxItem* item = m_List->SelectedItem();
  return item && Choose(*item);
}

void TQorvFormSelection::BeforeShow() {
  m_List->Clear();
  FillList();
  if (m_List->SelectedIndex() < 0) m_List->SelectIndex(0);
  m_List->setFocus();
}

void TQorvFormSelection::FillList() {
  for (int32_t i = 0; i < m_Items.GetCount(); ++i) {
    const CQorvSelectionItem* item = m_Items.Get(i);
    CQorvListBoxItem* line = m_List->AddItem(item->Text);
    line->Value = item->Value;
    if (item->Text == m_SelectedText && m_List->SelectedIndex() < 0) m_List->SelectItem(line);
  }
}

bool TQorvFormSelection::Choose(const CQorvListBoxItem& item) {
  if (m_Callback) m_Callback(2, item.GetText());
  return true;
}
