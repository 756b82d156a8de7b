#pragma once

#include "ui/controls/Qorvbuttons.h"
#include "ui/controls/Qorvgridwithpopupmenu.h"
#include "ui/controls/Qorvlabeledbase.h"
#include "ui/controls/Qorvlistboxex.h"

#include <QComboBox>

#include <memory>
#include <string>

class QLabel;

// A labelled drop-down list; its value is the item index.
class CQorvLabeledComboBox : public CQorvBaseLayoutWithLabel {
  Q_OBJECT

 public:
  explicit CQorvLabeledComboBox(QWidget* parent = nullptr);

  QWidget* GetInputControl() const override { return m_ComboBox; }
  QComboBox* GetComboBox() const { return m_ComboBox; }
  void SetItemIndex(int index) { m_ComboBox->setCurrentIndex(index); }
  int GetItemIndex() const { return m_ComboBox->currentIndex(); }

 private:
  QComboBox* m_ComboBox;
};

// A labelled list box; its value is the selected index.
class CQorvLabeledListBox : public CQorvBaseLayoutWithLabel {
  Q_OBJECT

 public:
  explicit CQorvLabeledListBox(QWidget* parent = nullptr);

  QWidget* GetInputControl() const override { return m_List; }
  CQorvListBoxEx* GetList() const { return m_List; }

 private:
  CQorvListBoxEx* m_List;
};

// A labelled grid with a popup menu.
class CQorvLabeledGrid : public CQorvBaseLayoutWithLabel {
  Q_OBJECT

 public:
  explicit CQorvLabeledGrid(QWidget* parent = nullptr);

  QWidget* GetInputControl() const override { return m_Grid; }
  CQorvGridWithPopupMenu* GetGrid() const { return m_Grid; }

 private:
  CQorvGridWithPopupMenu* m_Grid;
};

// A labelled grid with a second title under the caption (the two share the caption row), a bar
// of navigator buttons in the right half of the top, and a status line 28 high under the grid.
class CQorvLabeledGridWithNavigator : public CQorvLabeledGrid {
  Q_OBJECT

 public:
  static constexpr int kStatusHeight = 28;

  CQorvLabeledGridWithNavigator(QWidget* parent, CQorvButtons::CClickHandler navigatorHandler);
  ~CQorvLabeledGridWithNavigator() override;

  void SetSecondTitle(const std::string& title);
  void SetStatus(const std::string& status);
  // The navigator bar's width at the right edge of the top; 0 (the default): the right half.
  void SetNavigatorWidth(int width);
  QLabel* GetSecondTitle() const { return m_SecondTitle; }
  QLabel* GetStatusLabel() const { return m_Status; }
  CQorvButtons& GetNavigator() const { return *m_Navigator; }
  // Tab reads the navigator's buttons before the grid below them; for after the navigator is
  // filled.
  void OrderTabs();

 protected:
  void Arrange() override;

 private:
  QLabel* m_SecondTitle;
  QLabel* m_Status;
  QWidget* m_NavigatorArea;
  std::unique_ptr<CQorvButtons> m_Navigator;
  int m_NavigatorWidth = 0;
};
