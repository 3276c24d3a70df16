#include "storage/RowSet.h"

#include "storage/Field.h"
#include "storage/SqliteUtil.h"

#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <cstring>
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

// Decodes ASCII (eight bytes at a time) and two-byte sequences into out (room for size units); returns
// the end of the output, or nullptr at anything else.
char16_t* decodeSimpleUtf8(const unsigned char* p, const unsigned char* const end, char16_t* out) {
    while (p < end) {
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                for (int k = 0; k < 8; ++k)
                    out[k] = p[k];
                p += 8;
                out += 8;
                continue;
            }
        }
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = b;
            ++p;
        } else if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            *out++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            return nullptr;
        }
    }
    return out;
}

// Text of UTF-8 bytes, every character kept as stored: a leading U+FEFF too, which QString::fromUtf8
// would drop as a byte-order mark. Text of ASCII and two-byte sequences is decoded here; anything else
// goes to Qt's decoder (invalid bytes become U+FFFD, as in fromUtf8).
QString textOfUtf8(const char* data, qsizetype size) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(data);
    // Short texts are decoded on the stack and then copied at their exact length.
    constexpr qsizetype kShort = 64;
    if (size <= kShort) {
        char16_t buffer[kShort];
        if (const char16_t* end = decodeSimpleUtf8(bytes, bytes + size, buffer))
            return QString(reinterpret_cast<const QChar*>(buffer), end - buffer);
    } else {
        QString text(size, Qt::Uninitialized); // never more UTF-16 units than bytes
        char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
        if (const char16_t* end = decodeSimpleUtf8(bytes, bytes + size, begin)) {
            text.truncate(end - begin);
            return text;
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(data, size));
}

} // namespace

inline void RowSet::appendText(const char* data, size_t length) {
    if (m_text.size() - m_textSize < length) m_text.resize(std::max(2 * m_text.size(), m_textSize + length + 4096));
    char* out = m_text.data() + m_textSize;
    // Most values are short: copied in two overlapping words, inline, without reading past their end.
    if (length >= 8 && length <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, data, 8);
        std::memcpy(&tail, data + length - 8, 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + length - 8, &tail, 8);
    } else if (length > 16 && length <= 32) {
        char head[16], tail[16];
        std::memcpy(head, data, 16);
        std::memcpy(tail, data + length - 16, 16);
        std::memcpy(out, head, 16);
        std::memcpy(out + length - 16, tail, 16);
    } else {
        std::memcpy(out, data, length);
    }
    m_textSize += length;
}

void RowSet::setColumns(sqlite3_stmt* stmt, int firstColumn) {
    const int total = sqlite3_column_count(stmt);
    // The names of the last rows read are taken again when SQLite names the columns the same way.
    if (m_columns.isEmpty() && !m_spareColumns.isEmpty()) {
        m_columns.swap(m_spareColumns);
        m_columnsUtf8.swap(m_spareColumnsUtf8);
    }
    m_spareColumns.clear();
    m_spareColumnsUtf8.clear();
    bool same = m_columnsUtf8.size() == size_t(total - firstColumn);
    for (int c = firstColumn; c < total && same; ++c)
        same = m_columnsUtf8[size_t(c - firstColumn)] == sqlite3_column_name(stmt, c);
    if (same) {
        m_lookupCount = int(m_lastLookup.size());
        return;
    }
    m_columns.clear();
    m_columnsUtf8.clear();
    m_lastLookup.clear();
    for (int c = firstColumn; c < total; ++c) {
        const char* name = sqlite3_column_name(stmt, c);
        m_columnsUtf8.emplace_back(name);
        m_columns.append(QString::fromUtf8(name));
    }
    m_lastLookup.resize(m_columnsUtf8.size());
    m_lookupCount = int(m_lastLookup.size());
}

void RowSet::load(sqlite3_stmt* stmt, bool firstColumnIsRowid) {
    clear();
    const int skip = firstColumnIsRowid ? 1 : 0;
    // The columns are named after the first step: a statement prepared before a schema change is
    // prepared anew by it, and "*" may then stand for other columns.
    int rc = sqlite3_step(stmt);
    setColumns(stmt, skip);
    const int total = sqlite3_column_count(stmt);
    const size_t columns = size_t(total - skip);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
        if (firstColumnIsRowid) m_rowids.push_back(sqlite3_column_int64(stmt, 0));
        // The cells are written once: the buffer grows (value-initialised) only when it is full.
        if (m_cells.size() - m_cellCount < columns) m_cells.resize(std::max(2 * m_cells.size(), m_cellCount + 1024));
        Cell* rowCells = m_cells.data() + m_cellCount;
        m_cellCount += columns;
        for (int c = skip; c < total; ++c) {
            // One column call per cell; the value_* calls on it need no further lookup. The value is
            // used only here, before the next step, on the connection's own thread.
            sqlite3_value* value = sqlite3_column_value(stmt, c);
            Cell& cell = rowCells[c - skip];
            cell.type = uint32_t(sqlite3_value_type(value));
            cell.integer = 0;
            cell.length = 0;
            switch (cell.type) {
            case SQLITE_INTEGER:
                cell.integer = sqlite3_value_int64(value);
                break;
            case SQLITE_FLOAT: {
                // The value first, then SQLite's own text of it.
                const double real = sqlite3_value_double(value);
                appendText(reinterpret_cast<const char*>(&real), sizeof real);
                [[fallthrough]];
            }
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const auto* data = cell.type == SQLITE_BLOB ? static_cast<const char*>(sqlite3_value_blob(value))
                                                            : reinterpret_cast<const char*>(sqlite3_value_text(value));
                const int length = sqlite3_value_bytes(value);
                cell.offset = uint64_t(m_textSize);
                cell.length = uint32_t(length);
                if (length > 0) appendText(data, size_t(length));
                break;
            }
            default:
                break;
            }
        }
    }
    if (rc != SQLITE_DONE) {
        sqlite3* db = sqlite3_db_handle(stmt);
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        const int code = sqlite3_errcode(db);
        clear();
        throw DbError(message, code);
    }
    m_rowCount = columns > 0 ? int(m_cellCount / columns) : int(m_rowids.size());
    fitCapacity();
}

// The buffers grow by doubling while the rows come in, and keep their room across a reopen. A cursor
// keeps at most an eighth more than its rows need: room for a reopen of about as many rows, while a
// large list that a small one replaced gives its memory back.
void RowSet::fitCapacity() {
    const auto room = [](size_t used) { return used + used / 8 + 1024; };
    if (m_cells.size() > room(m_cellCount)) {
        m_cells.resize(room(m_cellCount));
        m_cells.shrink_to_fit();
    }
    if (m_text.size() > room(m_textSize)) {
        m_text.resize(room(m_textSize));
        m_text.shrink_to_fit();
    }
    if (m_rowids.capacity() > room(m_rowids.size())) m_rowids.shrink_to_fit();
}

void RowSet::clear() {
    if (!m_columns.isEmpty()) {
        m_spareColumns.swap(m_columns);
        m_spareColumnsUtf8.swap(m_columnsUtf8);
    }
    m_columns.clear();
    m_columnsUtf8.clear();
    m_lookupCount = 0;
    // The buffers keep their capacity (load trims it to what it read): a cursor that is reopened
    // reads about as much again.
    m_cellCount = 0;
    m_rowids.clear();
    m_textSize = 0;
    m_rowCount = 0;
    m_gapStart = 0;
    m_gapRows = 0;
}

int RowSet::lookUpColumn(const QString& name) const {
    int found = int(m_columns.indexOf(name));
    for (int i = 0; i < m_columns.size() && found < 0; ++i) {
        // SQLite folds ASCII case only, so non-ASCII letters must match exactly.
        const QString& column = m_columns[i];
        if (column.size() != name.size()) continue;
        bool same = true;
        for (qsizetype k = 0; k < column.size() && same; ++k) {
            const char16_t a = column[k].unicode(), b = name[k].unicode();
            const auto lower = [](char16_t ch) { return (ch >= u'A' && ch <= u'Z') ? char16_t(ch + 32) : ch; };
            same = lower(a) == lower(b);
        }
        if (same) found = i;
    }
    if (found >= 0) m_lastLookup[size_t(found)] = name;
    return found;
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
        return textOfUtf8(m_text.data() + c->offset, c->length);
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
        double v;
        std::memcpy(&v, m_text.data() + c->offset - sizeof v, sizeof v);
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

// Moves the gap so that it starts at row: the rows between its old and new place cross it.
void RowSet::moveGapTo(int row) {
    if (m_gapRows == 0 || row == m_gapStart) {
        m_gapStart = row;
        return;
    }
    const size_t columns = m_columns.size();
    const auto move = [&](size_t fromRow, size_t toRow, size_t rows) {
        if (columns > 0)
            std::memmove(&m_cells[toRow * columns], &m_cells[fromRow * columns], rows * columns * sizeof(Cell));
        if (!m_rowids.empty()) std::memmove(&m_rowids[toRow], &m_rowids[fromRow], rows * sizeof(int64_t));
    };
    const auto gap = size_t(m_gapRows);
    if (row < m_gapStart)
        move(size_t(row), size_t(row) + gap, size_t(m_gapStart - row)); // rows before the gap go after it
    else
        move(size_t(m_gapStart) + gap, size_t(m_gapStart), size_t(row - m_gapStart)); // and the other way
    m_gapStart = row;
}

void RowSet::removeRow(int row) {
    if (row < 0 || row >= m_rowCount) return;
    moveGapTo(row);
    ++m_gapRows;
    --m_rowCount;
}

int64_t RowSet::rowid(int row) const {
    if (row < 0 || row >= m_rowCount || m_rowids.empty()) throw DbError(QStringLiteral("Kein aktueller Datensatz"));
    return m_rowids[physicalRow(row)];
}

// Field reads through the rows; defined here so that the reading is inlined into it.
QString Field::AsString() const {
    return m_rows->text(m_row, m_column);
}

int64_t Field::AsInteger() const {
    return m_rows->integer(m_row, m_column);
}

bool Field::IsNull() const {
    return m_rows->isNull(m_row, m_column);
}

} // namespace lup::storage
