#pragma once

#include <QScrollArea>
#include <QWidget>

class QVBoxLayout;

// A holder into which an input screen stacks its blocks from the top, each at its own height.
class CQorvControlsContainer : public QWidget {
  Q_OBJECT

 public:
  explicit CQorvControlsContainer(QWidget* parent = nullptr);

  // Takes the block as a child, below the ones added before.
  void Add(QWidget* block);

 private:
  QVBoxLayout* m_Stack;
};

// The same holder in a box that scrolls vertically when the blocks are taller than it.
class CQorvControlsVertScrollBoxContainer : public QScrollArea {
  Q_OBJECT

 public:
  explicit CQorvControlsVertScrollBoxContainer(QWidget* parent = nullptr);

  void Add(QWidget* block) { m_Controls->Add(block); }
  CQorvControlsContainer* GetControls() const { return m_Controls; }

 private:
  CQorvControlsContainer* m_Controls;
};
