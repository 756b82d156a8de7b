#pragma once

#include "foundation/Qorvvariant.h"

#include <QAbstractTableModel>
#include <QColor>

#include <memory>
#include <string>
#include <vector>

// One data column of a grid: its header, its width and one value per row.
class CQorvGridColumnData {
 public:
  CQorvGridColumnData(std::string header, int width) : Header(std::move(header)), Width(width) {}

  std::string Header;
  int Width;
  std::vector<CQorvVariant> Values;
};

// The values of a grid, kept here and only asked for by the view. Grid columns are the row-number
// column (when shown), the select column (when shown), then the data columns; column indexes of
// the interface count data columns only. User-interface thread only.
class CQorvGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kRowNumberWidth = 40;

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void SetRowCount(int rows);
  int RowCount() const { return m_Rows; }
  int ColumnCount() const { return static_cast<int>(m_Columns.size()); }
  // Null outside the data columns.
  CQorvGridColumnData* Column(int index) const;
  CQorvGridColumnData* AddColumn(const std::string& header, int width);
  bool DeleteColumn(int index);
  void ClearColumns(bool withSystemColumns);
  void ShowRowNumbers(bool show);
  void ShowSelectColumn(bool show);
  bool HasRowNumbers() const { return m_RowNumbers; }
  // The system columns before the data columns.
  int SystemColumns() const { return (m_RowNumbers ? 1 : 0) + (m_SelectColumn ? 1 : 0); }
  bool IsSelectColumn(int gridColumn) const;
  // Empty outside the stored rows.
  CQorvVariant GetValue(int column, int row) const;
  // A row beyond the column's values grows the column to it.
  bool SetValue(int column, int row, const CQorvVariant& value);
  // A row's background; an invalid colour (the default) leaves the view's own.
  QColor RowColour(int row) const;
  void SetRowColour(int row, const QColor& colour);
  bool IsRowSelected(int row) const;
  void SetRowSelected(int row, bool selected);
  // Holds back the view's updates until EndUpdate.
  void BeginUpdate();
  void EndUpdate();

 private:
  void Changed();

  std::vector<std::unique_ptr<CQorvGridColumnData>> m_Columns;
  std::vector<bool> m_Selected;
  std::vector<QColor> m_Colours;
  int m_Rows = 0;
  bool m_RowNumbers = false;
  bool m_SelectColumn = false;
  int m_Updating = 0;
};
