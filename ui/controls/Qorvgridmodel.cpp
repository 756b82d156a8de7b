#include "ui/controls/Qorvgridmodel.h"

#include "foundation/Qorvlocale.h"

#include <algorithm>

namespace {

// The marks of the select column.
constexpr const char* kRowSelected = "\u2611";
constexpr const char* kRowNotSelected = "\u2610";

}  // namespace

int CQorvGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_Rows;
}

int CQorvGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : SystemColumns() + ColumnCount();
}

QVariant CQorvGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  if (role == Qt::BackgroundRole) {
    const QColor colour = RowColour(row);
    return colour.isValid() ? QVariant(colour) : QVariant();
  }
  if (role != Qt::DisplayRole) return {};
  if (m_RowNumbers && index.column() == 0) return row + 1;
  if (IsSelectColumn(index.column()))
    return QString::fromUtf8(IsRowSelected(row) ? kRowSelected : kRowNotSelected);
  return QString::fromStdString(GetValue(index.column() - SystemColumns(), row).AsString());
}

QVariant CQorvGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (m_RowNumbers && section == 0)
    return QString::fromStdString(Translate("CQorvGrid.Column->No."));
  if (IsSelectColumn(section)) return {};
  const CQorvGridColumnData* column = Column(section - SystemColumns());
  return column ? QString::fromStdString(column->Header) : QVariant();
}

void CQorvGridModel::SetRowCount(int rows) {
  m_Rows = std::max(rows, 0);
  for (const auto& column : m_Columns) column->Values.resize(static_cast<size_t>(m_Rows));
  m_Selected.resize(static_cast<size_t>(m_Rows));
  m_Colours.resize(static_cast<size_t>(m_Rows));
  Changed();
}

QColor CQorvGridModel::RowColour(int row) const {
  return row >= 0 && row < static_cast<int>(m_Colours.size()) ? m_Colours[static_cast<size_t>(row)]
                                                              : QColor();
}

void CQorvGridModel::SetRowColour(int row, const QColor& colour) {
  if (row < 0 || row >= static_cast<int>(m_Colours.size())) return;
  m_Colours[static_cast<size_t>(row)] = colour;
  Changed();
}

CQorvGridColumnData* CQorvGridModel::Column(int index) const {
  return index >= 0 && index < ColumnCount() ? m_Columns[static_cast<size_t>(index)].get()
                                             : nullptr;
}

CQorvGridColumnData* CQorvGridModel::AddColumn(const std::string& header, int width) {
  m_Columns.push_back(std::make_unique<CQorvGridColumnData>(header, width));
  m_Columns.back()->Values.resize(static_cast<size_t>(m_Rows));
  Changed();
  return m_Columns.back().get();
}

bool CQorvGridModel::DeleteColumn(int index) {
  if (!Column(index)) return false;
  m_Columns.erase(m_Columns.begin() + index);
  Changed();
  return true;
}

void CQorvGridModel::ClearColumns(bool withSystemColumns) {
  m_Columns.clear();
  if (withSystemColumns) m_RowNumbers = m_SelectColumn = false;
  Changed();
}

void CQorvGridModel::ShowRowNumbers(bool show) {
  m_RowNumbers = show;
  Changed();
}

void CQorvGridModel::ShowSelectColumn(bool show) {
  m_SelectColumn = show;
  Changed();
}

bool CQorvGridModel::IsSelectColumn(int gridColumn) const {
  return m_SelectColumn && gridColumn == (m_RowNumbers ? 1 : 0);
}

CQorvVariant CQorvGridModel::GetValue(int column, int row) const {
  const CQorvGridColumnData* data = Column(column);
  if (!data || row < 0 || row >= static_cast<int>(data->Values.size())) return {};
  return data->Values[static_cast<size_t>(row)];
}

bool CQorvGridModel::SetValue(int column, int row, const CQorvVariant& value) {
  CQorvGridColumnData* data = Column(column);
  if (!data || row < 0) return false;
  if (row >= static_cast<int>(data->Values.size()))
    data->Values.resize(static_cast<size_t>(row) + 1);
  data->Values[static_cast<size_t>(row)] = value;
  if (m_Updating == 0 && row < m_Rows) {
    const QModelIndex cell = index(row, SystemColumns() + column);
    emit dataChanged(cell, cell);
  }
  return true;
}

bool CQorvGridModel::IsRowSelected(int row) const {
  return row >= 0 && row < static_cast<int>(m_Selected.size()) &&
         m_Selected[static_cast<size_t>(row)];
}

void CQorvGridModel::SetRowSelected(int row, bool selected) {
  if (row < 0 || row >= static_cast<int>(m_Selected.size())) return;
  m_Selected[static_cast<size_t>(row)] = selected;
  if (m_Updating > 0 || !m_SelectColumn) return;
  const QModelIndex cell = index(row, m_RowNumbers ? 1 : 0);
  emit dataChanged(cell, cell);
}

void CQorvGridModel::BeginUpdate() {
  if (m_Updating++ == 0) beginResetModel();
}

void CQorvGridModel::EndUpdate() {
  if (m_Updating > 0 && --m_Updating == 0) endResetModel();
}

void CQorvGridModel::Changed() {
  if (m_Updating > 0) return;
  beginResetModel();
  endResetModel();
}
