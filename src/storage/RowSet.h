// The rows a cursor or query read when it opened: column names and values, held in memory so that
// no statement stays open (and no lock is held on the file) between calls.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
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

    int rowCount() const noexcept { return m_rowCount; }
    int columnCount() const noexcept { return int(m_columns.size()); }
    // Values of a row outside 0..rowCount()-1 or of column -1 read as NULL.
    // Index of the column (exact name first, then without regard to ASCII case, as SQLite names
    // columns); -1 when absent.
    int columnIndex(const QString& name) const {
        // A cursor is mostly asked with the same few strings over and over: the very string that
        // found a column last time finds it again by its address. The copy kept here holds the
        // characters, so that address cannot be reused for other text meanwhile.
        // (An empty slot or name never matches: all empty strings may share one address.)
        if (!name.isEmpty()) {
            const QString* const known = m_lastLookup.data();
            const int count = m_lookupCount;
            for (int i = 0; i < count; ++i) {
                if (known[i].constData() == name.constData() && known[i].size() == name.size()) return i;
            }
        }
        return lookUpColumn(name);
    }
    const QStringList& columnNames() const noexcept { return m_columns; }

    QString text(int row, int column) const;
    int64_t integer(int row, int column) const;
    bool isNull(int row, int column) const;
    // Removes a row; the rows after it move up by one. Removing rows one after another at or near the
    // same position costs O(1) each: the removed rows form a gap that moves only as far as the next
    // removal is away from the last one.
    void removeRow(int row);
    // The row id of a row loaded with firstColumnIsRowid; DbError for a row that does not exist.
    int64_t rowid(int row) const;

private:
    // 16 bytes a cell. A real keeps its value in m_text, 8 bytes just before its text.
    struct Cell {
        union {
            int64_t integer = 0; // for SQLITE_INTEGER
            uint64_t offset;     // into m_text, for SQLITE_TEXT, SQLITE_BLOB and SQLITE_FLOAT
        };
        uint32_t length = 0; // bytes of text in m_text
        uint32_t type = 5;   // SQLite fundamental type (SQLITE_NULL ...)
    };
    // Rows before the gap keep their index; the others sit m_gapRows further on.
    size_t physicalRow(int row) const noexcept { return size_t(row < m_gapStart ? row : row + m_gapRows); }
    const Cell* cell(int row, int column) const noexcept {
        if (row < 0 || row >= m_rowCount || column < 0 || column >= int(m_columns.size())) return nullptr;
        return &m_cells[physicalRow(row) * m_columns.size() + size_t(column)];
    }
    int lookUpColumn(const QString& name) const;
    void setColumns(sqlite3_stmt* stmt, int firstColumn);
    void moveGapTo(int row);
    void fitCapacity();

    QStringList m_columns;
    std::vector<std::string> m_columnsUtf8; // as SQLite named them, to reuse m_columns when they repeat
    QStringList m_spareColumns;             // the names before clear(), for the next load
    std::vector<std::string> m_spareColumnsUtf8;
    mutable std::vector<QString> m_lastLookup; // per column, the string that found it last (kept with the names)
    int m_lookupCount = 0;                     // of m_lastLookup in use: 0 while there are no columns
    std::vector<Cell> m_cells;                 // row-major; the first m_cellCount are in use, the rest is room to grow
    size_t m_cellCount = 0;
    std::vector<int64_t> m_rowids; // when loaded with firstColumnIsRowid
    // UTF-8 of every text cell, back to back: m_text holds m_textSize bytes, the rest is room to grow.
    std::vector<char> m_text;
    size_t m_textSize = 0;
    void appendText(const char* data, size_t length);
    int m_rowCount = 0;
    int m_gapStart = 0; // removed rows: the gap in m_cells and m_rowids
    int m_gapRows = 0;
};

} // namespace lup::storage
