// One column value of the current row of a cursor or query, read as text or as integer.
#pragma once

#include <QString>

#include <cstdint>

namespace lup::storage {

class RowSet;

class Field {
public:
    Field(const RowSet& rows, int row, int column) : m_rows(&rows), m_row(row), m_column(column) {}

    // Text of the value: an integer as decimal text, a real as SQLite prints it, NULL as "".
    QString AsString() const;
    // Integer of the value: NULL as 0, text converted as SQLite converts it (leading number, else 0).
    int64_t AsInteger() const;
    bool IsNull() const;

private:
    const RowSet* m_rows;
    int m_row;
    int m_column;
};

} // namespace lup::storage
