#include "data/Qorvsqlstatement.h"

void CQorvSqlStatement::ReadFields() {
  m_Fields.clear();
  for (int column = ColumnCount() - 1; column >= 0; --column)
    m_Fields[ColumnName(column)] = column;  // the first of equal names wins
}
