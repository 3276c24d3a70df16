// The rows a cursor or query read when it opened: column names and values, held in memory so that
// no statement stays open (and no lock is held on the file) between calls.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct sqlite3_stmt;

namespace lup::storage {

class RowSet {
public:
    // Steps stmt to its end and keeps every row. Throws DbError on a step error.
    void load(sqlite3_stmt* stmt);
    void clear();

    int rowCount() const noexcept;
    int columnCount() const noexcept { return int(m_columns.size()); }
    // Index of the column (exact name first, then without regard to ASCII case, as SQLite names
    // columns); -1 when absent.
    int columnIndex(const QString& name) const;
    const QStringList& columnNames() const noexcept { return m_columns; }

    QString text(int row, int column) const;
    int64_t integer(int row, int column) const;
    bool isNull(int row, int column) const;
    void removeRow(int row);
    int64_t rowid(int row) const;  // valid when the select included the row id as its first column

private:
    struct Cell {
        int type = 0;          // SQLite fundamental type (SQLITE_NULL ...)
        int64_t integer = 0;   // for SQLITE_INTEGER
        double real = 0;       // for SQLITE_FLOAT
        int offset = 0;        // into m_text, for SQLITE_TEXT and SQLITE_BLOB
        int length = 0;
    };
    QStringList m_columns;
    std::vector<Cell> m_cells;  // row-major
    QByteArray m_text;          // UTF-8 of every text cell, back to back
};

} // namespace lup::storage
