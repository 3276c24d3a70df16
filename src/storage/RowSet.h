// The rows a cursor or query read when it opened: column names and values, held in memory so that
// no statement stays open (and no lock is held on the file) between calls.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace lup::storage {

class RowSet {
public:
    // Steps stmt to its end and keeps every row. Throws DbError on a step error (and then holds no row).
    // firstColumnIsRowid: the select's first column is the row id, kept apart and not a named column.
    void load(sqlite3_stmt* stmt, bool firstColumnIsRowid = false);
    void clear();

    int rowCount() const noexcept;
    int columnCount() const noexcept { return int(m_columns.size()); }
    // Values of a row outside 0..rowCount()-1 or of column -1 read as NULL.
    // Index of the column (exact name first, then without regard to ASCII case, as SQLite names
    // columns); -1 when absent.
    int columnIndex(const QString& name) const;
    const QStringList& columnNames() const noexcept { return m_columns; }

    QString text(int row, int column) const;
    int64_t integer(int row, int column) const;
    bool isNull(int row, int column) const;
    void removeRow(int row);
    // The row id of a row loaded with firstColumnIsRowid; DbError for a row that does not exist.
    int64_t rowid(int row) const;

private:
    struct Cell {
        int type = 5;         // SQLite fundamental type (SQLITE_NULL ...)
        int length = 0;       // bytes in m_text, for SQLITE_TEXT, SQLITE_BLOB and SQLITE_FLOAT
        qsizetype offset = 0; // into m_text
        union {
            int64_t integer = 0; // for SQLITE_INTEGER
            double real;         // for SQLITE_FLOAT (its text is kept too, as SQLite prints it)
        };
    };
    const Cell* cell(int row, int column) const noexcept {
        if (row < 0 || row >= m_rowCount || column < 0 || column >= int(m_columns.size())) return nullptr;
        return &m_cells[size_t(row) * size_t(m_columns.size()) + size_t(column)];
    }

    QStringList m_columns;
    std::vector<Cell> m_cells;     // row-major
    std::vector<int64_t> m_rowids; // when loaded with firstColumnIsRowid
    std::string m_text;            // UTF-8 of every text cell, back to back
    int m_rowCount = 0;
};

} // namespace lup::storage
