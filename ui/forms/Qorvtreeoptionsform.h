#pragma once

#include "ui/controls/Qorvtreelist.h"
#include "ui/forms/Qorvformbasedialog.h"

#include <string>
#include <vector>

class CQorvControlsVertScrollBoxContainer;
class CQorvLabeledComboBox;
class CQorvLabeledDigestPasswordEdit;
class CQorvLabeledEditWithClearAndButton;
class CQorvLabeledEditWithSelection;
class CQorvLabeledMaskedEdit;
class CQorvLabeledMaskedMemo;
class CQorvLabeledMemo;
class CQorvLabeledPasswordEdit;
class CQorvBaseLayoutWithButton;
class TQorvBaseTreeOptionsForm;
class QLabel;
class QSplitter;
class QTimer;

// The tree of a tree options form.
class CQorvOptionTree : public CQorvTreeList {
  Q_OBJECT

 public:
  CQorvOptionTree(TQorvBaseTreeOptionsForm& form, QWidget* parent);

  TQorvBaseTreeOptionsForm& Form() const { return m_Form; }

 private:
  TQorvBaseTreeOptionsForm& m_Form;
};

// A settings window made of a tree of nodes on the left and the page of the selected node on
// the right. Leaving a page stores it (SavePage), so values typed on one page survive visits to
// others; a change made on any page makes closing ask before the changes are discarded; OK
// stores the page in view and calls SaveAll, which decides whether the window closes. Derived
// windows build the tree and the pages with the factories below.
class TQorvBaseTreeOptionsForm : public TQorvFormBaseDialog {
  Q_OBJECT

 public:
  static constexpr int kClientHeight = 414;
  static constexpr int kTreeWidth = 177;
  static constexpr int kSplitterWidth = 8;
  static constexpr int kSubStatusHeight = 33;
  static constexpr int kEditHeight = 70;

  TQorvBaseTreeOptionsForm(CQorvFormContext& context, const QString& designedName,
                           QWidget* parent = nullptr);
  ~TQorvBaseTreeOptionsForm() override;

  std::string GetClosePrompt() const override;
  bool ValidateInput() override;

  // Stores and rebuilds the page in view once the current event is over, so that a control of
  // the page can change what the page shows.
  void RefreshSelectedPage();
  bool IsModified() const { return m_Modified; }
  CQorvOptionTree& Tree() const { return *m_Tree; }
  void SetSubStatus(const std::string& text);

 protected:
  virtual void BuildTree() {}
  virtual void LoadChildren(CQorvTreeListItem& /*item*/, bool /*expand*/) {}
  virtual void ShowPage(CQorvTreeListItem& /*item*/) {}
  virtual void SavePage(CQorvTreeListItem& /*item*/) {}
  virtual bool SaveAll() = 0;

  void BeforeShow() override;

  // Each makes a control on the page, named and captioned, whose changes count as changes.
  CQorvLabeledEditWithClearAndButton* AddEditWithButtons(const char* name,
                                                         const std::string& caption,
                                                         bool selectButton, bool clearButton);
  CQorvLabeledEditWithSelection* AddEditWithSelection(const char* name, const std::string& caption,
                                                      const std::vector<std::string>& items);
  CQorvLabeledComboBox* AddComboBox(const char* name, const std::string& caption,
                                    const std::vector<std::string>& items, int selected);
  CQorvLabeledPasswordEdit* AddPasswordEdit(const char* name, const std::string& caption);
  CQorvLabeledDigestPasswordEdit* AddDigestPasswordEdit(const char* name,
                                                        const std::string& caption);
  CQorvLabeledMemo* AddMemo(const char* name, const std::string& caption, int height);
  CQorvLabeledMaskedEdit* AddMaskedEdit(const char* name, const std::string& caption);
  CQorvLabeledMaskedMemo* AddMaskedMemo(const char* name, const std::string& caption, int height);
  CQorvBaseLayoutWithButton* AddButton(const char* name, const std::string& caption, int height);
  // Marks the page changed, as a control that was changed by a command rather than by typing.
  void MarkChanged();
  // The control of that name on the page; null when there is none.
  template <class T>
  T* PageControl(const char* name) const {
    return PageArea()->findChild<T*>(name);
  }
  QWidget* PageArea() const;

 private:
  void MakeLayout();
  void SelectionChanged();
  // Stores the page in view, if its node is still in the tree, and shows the selected one.
  void SwitchPage(bool store);
  void ClearPage();
  void Changed();
  void AddToPage(QWidget* control, const char* name, int height);
  bool IsInTree(const CQorvTreeListItem* item) const;

  CQorvOptionTree* m_Tree;
  QSplitter* m_SplitterTree;
  QLabel* m_LabelSubStatus;
  CQorvControlsVertScrollBoxContainer* m_Page;
  QTimer* m_TimerRefreshSelectedNode;
  CQorvTreeListItem* m_CurrentNode = nullptr;
  bool m_Modified = false;
  bool m_Tracking = true;
};
