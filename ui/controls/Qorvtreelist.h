#pragma once

#include "ui/controls/Qorvlistbox.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class CQorvImage;
class CQorvTreeList;
class QLabel;

// What a window keeps with a tree node; the node destroys it.
class CQorvTreeNodeData {
 public:
  virtual ~CQorvTreeNodeData() = default;
};

// A node of a tree list: an indented line with the node's picture and caption. A node shows
// its expanded or collapsed picture when it has children, else its leaf picture; an empty file
// takes the tree's default.
class CQorvTreeListItem : public CQorvListBoxItem {
 public:
  static constexpr int kNominalHeight = 40;

  explicit CQorvTreeListItem(CQorvTreeList& tree);

  std::string GetText() const override;
  void SetText(const std::string& text) override;
  void Attached() override;
  void Restyle() override;
  int ContentWidth() const override;

  // Also the height the node gets back when it is shown again.
  void SetHeight(int height);
  int Depth() const;
  // Shows the picture that fits the node's state.
  void UpdatePicture();
  QWidget* GetPicture() const;

  CQorvTreeListItem* Parent = nullptr;
  bool Expanded = false;
  bool HasChildren = false;
  std::string LeafPicture;
  std::string CollapsedPicture;
  std::string ExpandedPicture;
  std::unique_ptr<CQorvTreeNodeData> Data;

 private:
  CQorvTreeList& m_Tree;
  int m_NominalHeight = kNominalHeight;
  QPointer<QWidget> m_Cells;
  QWidget* m_Indent = nullptr;
  CQorvImage* m_Picture = nullptr;
  QLabel* m_Caption = nullptr;
};

// A list box whose items are the nodes of a tree, each indented by its depth. Enter toggles the
// selected node, Right expands it, Left collapses it; a double click or a click on a node's
// picture toggles that node. A node without children asks the window for them when it is
// opened. User-interface thread only.
class CQorvTreeList : public CQorvListBox {
  Q_OBJECT

 public:
  static constexpr int kIndentStep = 40;
  // Between a node's picture and its caption.
  static constexpr int kCaptionGap = 5;

  explicit CQorvTreeList(QWidget* parent = nullptr);

  CQorvTreeListItem* AddRoot(const std::string& text);
  // After the parent's last descendant; a parent getting its first child is expanded.
  CQorvTreeListItem* AddChild(CQorvTreeListItem* parent, const std::string& text);
  void Expand(CQorvTreeListItem* item);
  void Collapse(CQorvTreeListItem* item);
  // Collapses the selected node when it is expanded, else expands it (or loads its children).
  void Toggle();
  void ToggleItem(CQorvTreeListItem* item);
  void ClearChildren(CQorvTreeListItem* item);
  CQorvTreeListItem* TreeItem(int index) const {
    return static_cast<CQorvTreeListItem*>(Item(index));
  }
  bool IsVisibleNode(const CQorvTreeListItem* item) const;

  std::string DefaultLeafPicture;
  std::string DefaultCollapsedPicture;
  std::string DefaultExpandedPicture;
  // Asked before a node without children is opened; true by default.
  std::function<bool(CQorvTreeListItem& item)> CanLoadChildren;
  std::function<void(CQorvTreeListItem& item)> OnLoadChildren;

 protected:
  CQorvListBoxItem* NewItem() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Shows the descendants of `item` whose ancestors are all expanded, and hides the others.
  void RestyleDescendants(const CQorvTreeListItem* item);
  // The index after the last descendant of `item`.
  int EndOfDescendants(const CQorvTreeListItem* item) const;
  void ExpandOrLoad(CQorvTreeListItem* item);
};
