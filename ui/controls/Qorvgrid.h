#pragma once

#include "ui/controls/Qorvgridmodel.h"

#include <QTableView>

#include <functional>
#include <string>

// A read-only grid whose values the grid keeps itself (CQorvGridModel); rows are 25 high and
// selected whole, one at a time. An optional first column numbers the rows 1 to n and an
// optional select column toggles a flag per row when clicked. Column indexes count data
// columns only. User-interface thread only.
class CQorvGrid : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 25;

  explicit CQorvGrid(QWidget* parent = nullptr);
  ~CQorvGrid() override;

  void SetRowCount(int rows) { m_Model.SetRowCount(rows); }
  int RowCount() const { return m_Model.RowCount(); }
  int ColumnCount() const { return m_Model.ColumnCount(); }
  CQorvGridColumnData* Column(int index) const { return m_Model.Column(index); }
  // Appended as the last grid column; null when it cannot be made.
  CQorvGridColumnData* AddColumn(const std::string& header, int width);
  bool DeleteColumn(int index) { return m_Model.DeleteColumn(index); }
  void ClearColumns(bool withSystemColumns) { m_Model.ClearColumns(withSystemColumns); }
  void ShowRowNumbers(bool show) { m_Model.ShowRowNumbers(show); }
  void ShowSelectColumn(bool show) { m_Model.ShowSelectColumn(show); }
  CQorvVariant GetValue(int column, int row) const { return m_Model.GetValue(column, row); }
  bool SetValue(int column, int row, const CQorvVariant& value) {
    return m_Model.SetValue(column, row, value);
  }
  bool IsRowSelected(int row) const { return m_Model.IsRowSelected(row); }
  void SetRowSelected(int row, bool selected) { m_Model.SetRowSelected(row, selected); }
  // -1 when none.
  int SelectedRow() const;
  // Ignored outside 0 to row count - 1.
  void SelectRow(int row);
  // A data column index; -1 when none.
  int SelectedColumn() const;
  void BeginUpdate() { m_Model.BeginUpdate(); }
  // Ends the update and repaints.
  void EndUpdate();
  CQorvGridModel& GetModel() { return m_Model; }
  const CQorvGridModel& GetModel() const { return m_Model; }

  // Column indexes count data columns; -1 for a system column.
  std::function<void(int column, int row)> OnCellSelected;
  std::function<void()> OnSelectionChanged;
  std::function<void(int column, int row)> OnClick;

 private:
  void ApplyColumnWidths();
  void Clicked(const QModelIndex& index);

  CQorvGridModel m_Model;
};
