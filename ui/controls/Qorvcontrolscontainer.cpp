#include "ui/controls/Qorvcontrolscontainer.h"

#include <QVBoxLayout>

CQorvControlsContainer::CQorvControlsContainer(QWidget* parent)
    : QWidget(parent), m_Stack(new QVBoxLayout(this)) {
  m_Stack->setContentsMargins(0, 0, 0, 0);
  m_Stack->setSpacing(0);
  m_Stack->addStretch(1);
}

void CQorvControlsContainer::Add(QWidget* block) {
  m_Stack->insertWidget(m_Stack->count() - 1, block);
}

CQorvControlsVertScrollBoxContainer::CQorvControlsVertScrollBoxContainer(QWidget* parent)
    : QScrollArea(parent), m_Controls(new CQorvControlsContainer) {
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  // Tab goes to the blocks inside, which the box scrolls into view; the box is no stop itself.
  setFocusPolicy(Qt::NoFocus);
  setWidget(m_Controls);
}
