#include "ui/controls/Qorvgrid.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

CQorvGrid::CQorvGrid(QWidget* parent) : QTableView(parent) {
  setModel(&m_Model);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Rows are chosen whole, with the arrows: Tab goes on to the next control, not the next cell.
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setMinimumSectionSize(CQorvGridModel::kRowNumberWidth / 2);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setWordWrap(false);
  connect(&m_Model, &QAbstractItemModel::modelReset, this, &CQorvGrid::ApplyColumnWidths);
  connect(this, &QAbstractItemView::clicked, this, &CQorvGrid::Clicked);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (OnCellSelected && current.isValid())
              OnCellSelected(current.column() - m_Model.SystemColumns(), current.row());
          });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (OnSelectionChanged) OnSelectionChanged();
  });
}

CQorvGrid::~CQorvGrid() = default;

CQorvGridColumnData* CQorvGrid::AddColumn(const std::string& header, int width) {
  return m_Model.AddColumn(header, width);
}

int CQorvGrid::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void CQorvGrid::SelectRow(int row) {
  if (row < 0 || row >= m_Model.RowCount()) return;
  const int column = std::max(currentIndex().column(), 0);
  setCurrentIndex(m_Model.index(row, column));
  selectRow(row);
}

int CQorvGrid::SelectedColumn() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.column() - m_Model.SystemColumns() : -1;
}

void CQorvGrid::EndUpdate() {
  m_Model.EndUpdate();
  viewport()->update();
}

void CQorvGrid::ApplyColumnWidths() {
  const int system = m_Model.SystemColumns();
  for (int column = 0; column < system; ++column)
    setColumnWidth(column, CQorvGridModel::kRowNumberWidth);
  for (int column = 0; column < m_Model.ColumnCount(); ++column)
    // A column is never narrower than its title.
    setColumnWidth(system + column, std::max(m_Model.Column(column)->Width,
                                             horizontalHeader()->sectionSizeHint(system + column)));
}

void CQorvGrid::Clicked(const QModelIndex& index) {
  if (!index.isValid()) return;
  if (m_Model.IsSelectColumn(index.column()))
    m_Model.SetRowSelected(index.row(), !m_Model.IsRowSelected(index.row()));
  if (OnClick) OnClick(index.column() - m_Model.SystemColumns(), index.row());
}
