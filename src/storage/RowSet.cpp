#include "storage/RowSet.h"

#include "storage/SqliteUtil.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace lup::storage {

namespace {

// Integer of a text the way SQLite casts it: leading blanks, then the longest numeric prefix; a real
// prefix is truncated toward zero and clamped to the 64-bit range; no number gives 0.
int64_t textToInteger(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')))
        ++begin;
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || !((*begin >= '0' && *begin <= '9') || *begin == '.')) return 0;
    const char* p = begin;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    const bool realFollows = p < end && (*p == '.' || *p == 'e' || *p == 'E');
    if (!realFollows) {
        uint64_t magnitude = 0;
        auto [ptr, ec] = std::from_chars(begin, p, magnitude);
        (void)ptr;
        const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                        : uint64_t(std::numeric_limits<int64_t>::max());
        if (ec == std::errc::result_out_of_range || magnitude > limit)
            return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    (void)ptr;
    if (ec == std::errc::invalid_argument) return 0;
    if (negative) value = -value;
    if (ec == std::errc::result_out_of_range || !(std::fabs(value) < 9.2233720368547758e18))
        return value < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return int64_t(value);
}

} // namespace

void RowSet::load(sqlite3_stmt* stmt, bool firstColumnIsRowid) {
    clear();
    // The columns are named after the first step: a statement prepared before a schema change is
    // prepared anew by it, and "*" may then stand for other columns.
    int rc = sqlite3_step(stmt);
    const int total = sqlite3_column_count(stmt);
    const int skip = firstColumnIsRowid ? 1 : 0;
    for (int c = skip; c < total; ++c)
        m_columns.append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
    const int columns = total - skip;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
        if (firstColumnIsRowid) m_rowids.push_back(sqlite3_column_int64(stmt, 0));
        for (int c = skip; c < total; ++c) {
            // One column call per cell; the value_* calls on it need no further lookup. The value is
            // used only here, before the next step, on the connection's own thread.
            sqlite3_value* value = sqlite3_column_value(stmt, c);
            Cell cell;
            cell.type = sqlite3_value_type(value);
            switch (cell.type) {
            case SQLITE_INTEGER:
                cell.integer = sqlite3_value_int64(value);
                break;
            case SQLITE_FLOAT:
                cell.real = sqlite3_value_double(value);
                [[fallthrough]]; // keep SQLite's own text of the real as well
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const auto* data = cell.type == SQLITE_BLOB ? static_cast<const char*>(sqlite3_value_blob(value))
                                                            : reinterpret_cast<const char*>(sqlite3_value_text(value));
                const int length = sqlite3_value_bytes(value);
                cell.offset = qsizetype(m_text.size());
                cell.length = length;
                if (length > 0) m_text.append(data, size_t(length));
                break;
            }
            default:
                break;
            }
            m_cells.push_back(cell);
        }
    }
    if (rc != SQLITE_DONE) {
        sqlite3* db = sqlite3_db_handle(stmt);
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        const int code = sqlite3_errcode(db);
        clear();
        throw DbError(message, code);
    }
    m_rowCount = columns > 0 ? int(m_cells.size() / size_t(columns)) : int(m_rowids.size());
}

void RowSet::clear() {
    m_columns.clear();
    m_cells.clear();
    m_rowids.clear();
    m_text.clear(); // keeps the buffer: a cursor that is reopened reads about as much again
    m_rowCount = 0;
}

int RowSet::rowCount() const noexcept {
    return m_rowCount;
}

int RowSet::columnIndex(const QString& name) const {
    const int exact = int(m_columns.indexOf(name));
    if (exact >= 0) return exact;
    for (int i = 0; i < m_columns.size(); ++i) {
        // SQLite folds ASCII case only, so non-ASCII letters must match exactly.
        const QString& column = m_columns[i];
        if (column.size() != name.size()) continue;
        bool same = true;
        for (qsizetype k = 0; k < column.size() && same; ++k) {
            const char16_t a = column[k].unicode(), b = name[k].unicode();
            const auto lower = [](char16_t ch) { return (ch >= u'A' && ch <= u'Z') ? char16_t(ch + 32) : ch; };
            same = lower(a) == lower(b);
        }
        if (same) return i;
    }
    return -1;
}

QString RowSet::text(int row, int column) const {
    const Cell* c = cell(row, column);
    if (!c) return QString();
    switch (c->type) {
    case SQLITE_INTEGER:
        return QString::number(c->integer);
    case SQLITE_FLOAT:
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return QString::fromUtf8(m_text.data() + c->offset, c->length);
    default:
        return QString();
    }
}

int64_t RowSet::integer(int row, int column) const {
    const Cell* c = cell(row, column);
    if (!c) return 0;
    switch (c->type) {
    case SQLITE_INTEGER:
        return c->integer;
    case SQLITE_FLOAT: {
        const double v = c->real;
        if (std::isnan(v)) return 0;
        if (!(std::fabs(v) < 9.2233720368547758e18))
            return v < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        return int64_t(v);
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return textToInteger(m_text.data() + c->offset, m_text.data() + c->offset + c->length);
    default:
        return 0;
    }
}

bool RowSet::isNull(int row, int column) const {
    const Cell* c = cell(row, column);
    return !c || c->type == SQLITE_NULL;
}

void RowSet::removeRow(int row) {
    if (row < 0 || row >= m_rowCount) return;
    const auto columns = size_t(columnCount());
    m_cells.erase(m_cells.begin() + ptrdiff_t(size_t(row) * columns),
                  m_cells.begin() + ptrdiff_t(size_t(row + 1) * columns));
    if (size_t(row) < m_rowids.size()) m_rowids.erase(m_rowids.begin() + row);
    --m_rowCount;
}

int64_t RowSet::rowid(int row) const {
    if (row < 0 || size_t(row) >= m_rowids.size()) throw DbError(QStringLiteral("Kein aktueller Datensatz"));
    return m_rowids[size_t(row)];
}

} // namespace lup::storage
