#include "storage/Query.h"

#include "storage/Connection.h"
#include "storage/CursorPosition.h"
#include "storage/RowSet.h"
#include "storage/SqliteUtil.h"

#include <algorithm>

namespace lup::storage {

using detail::StmtPtr;

namespace {

// The characters that can start a literal, a quoted identifier, a comment or a placeholder.
bool isSpecial(char16_t c) {
    return c == u'\'' || c == u'"' || c == u'`' || c == u'[' || c == u'-' || c == u'/' || c == u':';
}

bool isNameChar(QChar ch) {
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c >= 0x80;
}

// Where the scan of the statement text stands at the end of the lines seen so far: a literal, a
// quoted identifier or a comment may go on in the next line.
struct PlaceholderScan {
    enum class Mode { Code, Quoted, LineComment, BlockComment };
    Mode mode = Mode::Code;
    char16_t close = 0; // the closing quote while Quoted

    // Appends the ":name" placeholders of one more line (in order of first appearance, each name
    // once without regard to case), skipping literals, quoted identifiers and comments, where a colon
    // is only text. The lines are joined by "\n", which can neither double a quote nor continue a
    // name, "--", "/*" or "*/", so scanning line by line finds what a scan of the whole text finds.
    void scanLine(QStringView line, QStringList& names) {
        const qsizetype n = line.size();
        qsizetype i = 0;
        while (i < n) {
            switch (mode) {
            case Mode::Quoted:
                while (i < n) {
                    if (line[i] == close) {
                        if (close != u']' && i + 1 < n && line[i + 1] == close) {
                            i += 2;
                            continue;
                        }
                        ++i;
                        mode = Mode::Code;
                        break;
                    }
                    ++i;
                }
                break;
            case Mode::LineComment: {
                const qsizetype end = line.indexOf(u'\n', i);
                i = end < 0 ? n : end;
                if (end >= 0) mode = Mode::Code;
                break;
            }
            case Mode::BlockComment: {
                const qsizetype end = line.indexOf(QLatin1String("*/"), i);
                i = end < 0 ? n : end + 2;
                if (end >= 0) mode = Mode::Code;
                break;
            }
            case Mode::Code: {
                while (i < n && !isSpecial(line[i].unicode()))
                    ++i;
                if (i == n) break;
                const QChar ch = line[i];
                if (ch == u'\'' || ch == u'"' || ch == u'`' || ch == u'[') {
                    mode = Mode::Quoted;
                    close = ch == u'[' ? u']' : ch.unicode();
                    ++i;
                } else if (ch == u'-' && i + 1 < n && line[i + 1] == u'-') {
                    mode = Mode::LineComment;
                    i += 2;
                } else if (ch == u'/' && i + 1 < n && line[i + 1] == u'*') {
                    mode = Mode::BlockComment;
                    i += 2;
                } else if (ch == u':' && i + 1 < n && isNameChar(line[i + 1])) {
                    qsizetype j = i + 1;
                    while (j < n && isNameChar(line[j]))
                        ++j;
                    const QStringView name = line.mid(i + 1, j - i - 1);
                    const bool known = std::any_of(names.cbegin(), names.cend(), [name](const QString& seen) {
                        return seen.compare(name, Qt::CaseInsensitive) == 0;
                    });
                    if (!known) names.append(name.toString());
                    i = j;
                } else {
                    ++i;
                }
                break;
            }
            }
        }
    }
    // The "\n" that joins this line to the next one.
    void lineBreak() noexcept {
        if (mode == Mode::LineComment) mode = Mode::Code;
    }
};

} // namespace

void Param::AsString(const QString& value) {
    DataType = ParamType::String;
    m_string = value;
    m_hasValue = true;
}

void Param::AsInteger(int64_t value) {
    DataType = ParamType::Integer;
    m_integer = value;
    m_hasValue = true;
}

void Param::AsFloat(double value) {
    DataType = ParamType::Float;
    m_float = value;
    m_hasValue = true;
}

// A statement text run before, kept so that building the same text again line by line needs no
// scan: the placeholders of each line are taken from here.
struct KnownText {
    QStringList lines;
    QStringList placeholders;
    std::vector<qsizetype> namesAfter; // placeholders known after each line
    QString text;
    QByteArray utf8;
};

// The query's statements are mostly a few texts built again and again (the statement builder's).
constexpr size_t kKnownTexts = 8;

struct Query::Impl {
    explicit Impl(Connection& c) : connection(c) {}
    Connection& connection;
    RowSet rows;
    detail::CursorPosition position;
    bool active = false;

    // The placeholders of the lines so far, and how many there were after each line.
    QStringList placeholders;
    std::vector<qsizetype> namesAfter;
    // While the lines so far are the first lines of a known text (known >= 0), they are neither
    // joined nor scanned; otherwise text and scan follow every line.
    int known = -1;
    QString text;
    PlaceholderScan scan;
    QByteArray utf8; // of the whole text, made when first needed
    bool utf8Current = false;
    std::vector<KnownText> knownTexts;
    size_t nextKnown = 0;
    // UTF-8 of the text parameters bound for the statement being run; kept until it is reset.
    std::vector<QByteArray> boundTexts;

    void requireActive() const {
        if (!active) throw DbError(QStringLiteral("Die Abfrage ist nicht geöffnet"));
    }

    void clearText() {
        placeholders.clear();
        namesAfter.clear();
        known = -1;
        text.truncate(0); // keeps its buffer for the next statement
        scan = {};
        utf8Current = false;
    }

    // Joins and scans the lines so far, leaving the known text.
    void followLines(const QStringList& lines) {
        if (known < 0) return;
        known = -1;
        text.truncate(0);
        scan = {};
        QStringList again; // the same as placeholders
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                text += QLatin1Char('\n');
                scan.lineBreak();
            }
            text += lines[i];
            scan.scanLine(lines[i], again);
        }
    }

    // Takes in one more line (already appended to lines): from the known text while it matches.
    void addLine(const QStringList& lines) {
        utf8Current = false;
        const qsizetype index = lines.size() - 1;
        const QString& line = lines[index];
        if (index == 0) {
            for (size_t k = 0; k < knownTexts.size() && known < 0; ++k)
                if (knownTexts[k].lines.constFirst() == line) known = int(k);
        } else if (known >= 0) {
            const KnownText& k = knownTexts[size_t(known)];
            if (index >= k.lines.size() || k.lines[index] != line) {
                // Another known text may begin with the same lines and go on with this one.
                const auto alsoBegins = [&](const KnownText& other) {
                    if (other.lines.size() <= index) return false;
                    for (qsizetype i = 0; i <= index; ++i)
                        if (other.lines[i] != lines[i]) return false;
                    return true;
                };
                const auto other = std::find_if(knownTexts.begin(), knownTexts.end(), alsoBegins);
                if (other != knownTexts.end())
                    known = int(other - knownTexts.begin());
                else
                    followLines(lines.first(index));
            }
        }
        if (known >= 0) {
            const KnownText& k = knownTexts[size_t(known)];
            for (qsizetype i = placeholders.size(); i < k.namesAfter[size_t(index)]; ++i)
                placeholders.append(k.placeholders[i]);
        } else {
            if (index > 0) {
                text += QLatin1Char('\n');
                scan.lineBreak();
            }
            text += line;
            scan.scanLine(line, placeholders);
        }
        namesAfter.push_back(placeholders.size());
    }

    const QString& wholeText(const QStringList& lines) {
        if (known >= 0) {
            const KnownText& k = knownTexts[size_t(known)];
            if (k.lines.size() == lines.size()) return k.text;
            followLines(lines);
        }
        return text;
    }

    const QByteArray& sqlUtf8(const QStringList& lines) {
        if (utf8Current) return utf8;
        if (known >= 0 && knownTexts[size_t(known)].lines.size() == lines.size()) {
            utf8 = knownTexts[size_t(known)].utf8;
        } else {
            utf8 = wholeText(lines).toUtf8();
            remember(lines);
        }
        utf8Current = true;
        return utf8;
    }

    void remember(const QStringList& lines) {
        if (lines.isEmpty()) return;
        KnownText entry{lines, placeholders, namesAfter, text, utf8};
        if (knownTexts.size() < kKnownTexts) {
            knownTexts.push_back(std::move(entry));
        } else {
            knownTexts[nextKnown] = std::move(entry);
            nextKnown = (nextKnown + 1) % kKnownTexts;
        }
    }
};

void Query::Lines::Clear() {
    m_lines.clear();
    m_owner.textCleared();
}

void Query::Lines::Add(const QString& line) {
    m_lines.append(line);
    m_owner.lineAdded();
}

QString Query::Lines::Text() const {
    return m_lines.isEmpty() ? QString() : m_owner.d->wholeText(m_lines);
}

void Query::ParamList::Clear() {
    m_params.clear();
    m_matchesText = false;
}

Param* Query::ParamList::FindParam(const QString& name) {
    // Names are unique without regard to case, so an exact match is the only match.
    for (Param& p : m_params) {
        if (p.Name() == name) return &p;
    }
    for (Param& p : m_params) {
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0) return &p;
    }
    return nullptr;
}

Param& Query::ParamList::ParamByName(const QString& name) {
    if (Param* p = FindParam(name)) return *p;
    throw DbError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name));
}

Query::Query(Connection& connection) : SQL(*this), d(std::make_unique<Impl>(connection)) {}

Query::~Query() = default;

// The text was emptied: no placeholder remains.
void Query::textCleared() {
    Close();
    d->clearText();
    Params.m_params.clear();
    Params.m_matchesText = true;
}

// Only the new line is scanned: the placeholders before it stay, and so do their parameters.
void Query::lineAdded() {
    Close();
    const qsizetype before = d->placeholders.size();
    d->addLine(SQL.m_lines);
    if (Params.m_matchesText) {
        for (qsizetype i = before; i < d->placeholders.size(); ++i)
            Params.m_params.emplace_back(d->placeholders[i]);
        return;
    }
    // The parameters were cleared while the text stayed: one for every placeholder again.
    std::vector<Param> rebuilt;
    for (const QString& name : std::as_const(d->placeholders)) {
        if (Param* existing = Params.FindParam(name))
            rebuilt.push_back(std::move(*existing));
        else
            rebuilt.emplace_back(name);
    }
    Params.m_params = std::move(rebuilt);
    Params.m_matchesText = true;
}

namespace {

bool isAscii(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

// The parameter a statement's placeholder (":name", as SQLite reports it) stands for.
Param* findParam(Query::ParamList& params, const char* rawName) {
    const char* name = rawName + 1;
    if (!isAscii(name)) return params.FindParam(QString::fromUtf8(name));
    // Names are unique without regard to case, so an exact match is the only match.
    const QLatin1StringView latin1(name);
    for (int i = 0; i < params.Count(); ++i)
        if (params[i].Name() == latin1) return &params[i];
    for (int i = 0; i < params.Count(); ++i)
        if (params[i].Name().compare(latin1, Qt::CaseInsensitive) == 0) return &params[i];
    return nullptr;
}

// UTF-8 of text into out, reusing its buffer. Characters outside the surrogate range are encoded
// here; a text with surrogates goes to QString::toUtf8, which alone deals with unpaired ones.
void toUtf8Into(const QString& text, QByteArray& out) {
    const qsizetype n = text.size();
    out.resize(n * 3);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            *p++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            out = text.toUtf8();
            return;
        }
    }
    out.truncate(p - reinterpret_cast<unsigned char*>(out.data()));
}

// Binds every placeholder of stmt by name; text values are kept in texts until the statement is reset
// (their buffers are used again for the next statement).
void bindParams(sqlite3_stmt* stmt, Query::ParamList& params, std::vector<QByteArray>& texts) {
    sqlite3* db = sqlite3_db_handle(stmt);
    const int count = sqlite3_bind_parameter_count(stmt);
    size_t usedTexts = 0;
    for (int i = 1; i <= count; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(stmt, i);
        if (!rawName) throw DbError(QStringLiteral("Unbenannte Parameter werden nicht unterstützt"));
        Param* param = findParam(params, rawName);
        if (!param || rawName[0] != ':')
            throw DbError(QStringLiteral("Parameter '%1' nicht gefunden").arg(QString::fromUtf8(rawName)));
        int rc = SQLITE_OK;
        switch (param->DataType) {
        case ParamType::Unknown:
            throw DbError(QStringLiteral("Der Datentyp des Parameters '%1' ist unbekannt").arg(param->Name()));
        case ParamType::String:
            if (!param->HasValue()) {
                rc = sqlite3_bind_null(stmt, i);
            } else {
                if (usedTexts == texts.size()) texts.emplace_back();
                QByteArray& utf8 = texts[usedTexts++];
                toUtf8Into(param->stringValue(), utf8);
                // A non-null pointer with length 0 binds the empty text, not NULL.
                rc = sqlite3_bind_text(stmt, i, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
            }
            break;
        case ParamType::Integer:
            rc = param->HasValue() ? sqlite3_bind_int64(stmt, i, param->integerValue()) : sqlite3_bind_null(stmt, i);
            break;
        case ParamType::Float:
            rc = param->HasValue() ? sqlite3_bind_double(stmt, i, param->floatValue()) : sqlite3_bind_null(stmt, i);
            break;
        }
        detail::check(db, rc);
    }
}

// Steps stmt to its end; returns the rows it changed.
int runToEnd(sqlite3* db, sqlite3_stmt* stmt) {
    const int before = sqlite3_total_changes(db);
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (step != SQLITE_DONE) detail::throwSqlite(db, step);
    return sqlite3_total_changes(db) != before ? sqlite3_changes(db) : 0;
}

// Whether nothing but blanks and closed comments follows a statement, so that the text holds just it.
bool onlyBlanksFollow(const char* p, const char* end) {
    while (p < end) {
        const char c = *p;
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            ++p;
        } else if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            const char* q = p + 2;
            while (q + 1 < end && !(q[0] == '*' && q[1] == '/'))
                ++q;
            if (q + 1 >= end) return false;
            p = q + 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int Query::ExecSQL() {
    sqlite3* db = d->connection.handle();
    const QByteArray& utf8 = d->sqlUtf8(SQL.m_lines);
    if (sqlite3_stmt* cached = d->connection.cachedStatement(utf8)) {
        detail::StmtResetter resetter(cached);
        bindParams(cached, Params, d->boundTexts);
        return runToEnd(db, cached);
    }
    // Statement by statement, each prepared after the one before it has run (it may create what the
    // next one uses). A text of a single statement is kept for the next time.
    const char* next = utf8.constData();
    const char* const end = next + utf8.size();
    int changed = 0;
    bool ranAny = false;
    while (next < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const bool whole = next == utf8.constData();
        const int rc =
            sqlite3_prepare_v3(db, next, int(end - next), whole ? SQLITE_PREPARE_PERSISTENT : 0, &raw, &tail);
        StmtPtr stmt(raw);
        detail::check(db, rc);
        next = tail;
        if (!stmt) break; // only blanks or comments were left
        sqlite3_stmt* current = stmt.get();
        if (whole && onlyBlanksFollow(tail, end)) {
            current = d->connection.keepStatement(utf8, stmt.release());
            next = end;
        }
        detail::StmtResetter resetter(current);
        bindParams(current, Params, d->boundTexts);
        changed += runToEnd(db, current);
        ranAny = true;
    }
    if (!ranAny) throw DbError(QStringLiteral("Die Anweisung ist leer"));
    return changed;
}

void Query::Open() {
    if (d->active) return;
    sqlite3_stmt* stmt = d->connection.prepareCached(d->sqlUtf8(SQL.m_lines));
    detail::StmtResetter resetter(stmt);
    bindParams(stmt, Params, d->boundTexts);
    d->rows.load(stmt);
    d->active = true;
    d->position.first(d->rows.rowCount());
}

void Query::Close() {
    if (!d) return;
    d->active = false;
    d->rows.clear();
    d->position.reset();
}

bool Query::Active() const noexcept {
    return d->active;
}

int Query::RecordCount() const {
    return d->active ? d->rows.rowCount() : 0;
}

void Query::First() {
    d->requireActive();
    d->position.first(d->rows.rowCount());
}

void Query::Next() {
    d->requireActive();
    d->position.next(d->rows.rowCount());
}

bool Query::Eof() const {
    return !d->active || d->position.eof;
}

Field Query::FieldByName(const QString& name) const {
    d->requireActive();
    const int column = d->rows.columnIndex(name);
    if (column < 0) throw DbError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    return Field(d->rows, d->position.row, column);
}

} // namespace lup::storage
