#include "storage/Query.h"

#include "storage/Connection.h"
#include "storage/CursorPosition.h"
#include "storage/ParamBinding.h"
#include "storage/RowSet.h"
#include "storage/SqliteUtil.h"
#include "storage/StatementText.h"

namespace lup::storage {

using detail::StmtPtr;

struct Query::Impl {
    explicit Impl(Connection& c) : connection(c) {}
    Connection& connection;
    RowSet rows;
    detail::CursorPosition position;
    bool active = false;
    detail::StatementText text;
    // UTF-8 of the text parameters bound for the statement being run; kept until it is reset.
    std::vector<QByteArray> boundTexts;

    void requireActive() const {
        if (!active) throw DbError(QStringLiteral("Die Abfrage ist nicht geöffnet"));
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

void Query::Lines::Assign(const QStringList& lines) {
    Clear();
    if (m_owner.d->text.adoptShared(lines)) {
        m_lines = lines;
        m_owner.placeholdersAdded(0);
        return;
    }
    for (const QString& line : lines)
        Add(line);
    // The same lines, shared with the caller's list, which the next Assign of it then recognises.
    m_lines = lines;
    m_owner.d->text.shareWith(m_lines);
}

QString Query::Lines::Text() const {
    return m_lines.isEmpty() ? QString() : m_owner.d->text.wholeText(m_lines);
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
    d->text.clear();
    Params.m_params.clear();
    Params.m_matchesText = true;
}

// Only the new line is scanned: the placeholders before it stay, and so do their parameters.
void Query::lineAdded() {
    Close();
    const qsizetype before = d->text.placeholders().size();
    d->text.addLine(SQL.m_lines);
    placeholdersAdded(before);
}

// One parameter for each placeholder from index before on; all of them again when the parameters
// were cleared while the text stayed (keeping those that are still there).
void Query::placeholdersAdded(qsizetype before) {
    const QStringList& placeholders = d->text.placeholders();
    if (Params.m_params.empty()) {
        Params.m_matchesText = true;
        before = 0;
    }
    if (Params.m_matchesText) {
        for (qsizetype i = before; i < placeholders.size(); ++i)
            Params.m_params.emplace_back(placeholders[i]);
        return;
    }
    std::vector<Param> rebuilt;
    for (const QString& name : placeholders) {
        if (Param* existing = Params.FindParam(name))
            rebuilt.push_back(std::move(*existing));
        else
            rebuilt.emplace_back(name);
    }
    Params.m_params = std::move(rebuilt);
    Params.m_matchesText = true;
}

// The statement of a known text, prepared before on this connection, with the order of its
// parameters when the parameters are still one for each placeholder; nullptr otherwise.
detail::KnownText* Query::preparedText() {
    detail::KnownText* known = d->text.current(SQL.m_lines);
    if (!known || !known->stmt || known->generation != d->connection.statementGeneration()) return nullptr;
    if (!Params.m_matchesText || Params.Count() != d->text.placeholders().size()) return nullptr;
    return known;
}

// Keeps stmt, just prepared or taken from the connection's cache for the whole text, with the text.
void Query::keepPrepared(sqlite3_stmt* stmt) {
    detail::KnownText* known = d->text.current(SQL.m_lines);
    if (!known) return;
    known->stmt = nullptr;
    if (!Params.m_matchesText || Params.Count() != d->text.placeholders().size()) return;
    if (!detail::paramOrder(stmt, Params, known->placeholderOfParam)) return;
    known->stmt = stmt;
    known->generation = d->connection.statementGeneration();
}

// Binds the parameters to stmt: in the order worked out before when it is the known text's
// statement, else by name, keeping the statement with the text for the next run.
void Query::bindTo(sqlite3_stmt* stmt, const detail::KnownText* known) {
    if (known) {
        detail::bindParamsInOrder(stmt, Params, known->placeholderOfParam, d->boundTexts);
        return;
    }
    detail::bindParams(stmt, Params, d->boundTexts);
    keepPrepared(stmt);
}

namespace {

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
    const detail::KnownText* known = preparedText();
    const QByteArray& utf8 = known ? known->utf8 : d->text.sqlUtf8(SQL.m_lines);
    if (sqlite3_stmt* stmt = known ? known->stmt : d->connection.cachedStatement(utf8)) {
        detail::StmtResetter resetter(stmt);
        bindTo(stmt, known);
        return runToEnd(db, stmt);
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
        bool kept = false;
        if (whole && onlyBlanksFollow(tail, end)) {
            current = d->connection.keepStatement(utf8, stmt.release());
            next = end;
            kept = true;
        }
        detail::StmtResetter resetter(current);
        detail::bindParams(current, Params, d->boundTexts);
        if (kept) keepPrepared(current);
        changed += runToEnd(db, current);
        ranAny = true;
    }
    if (!ranAny) throw DbError(QStringLiteral("Die Anweisung ist leer"));
    return changed;
}

void Query::Open() {
    if (d->active) return;
    const detail::KnownText* known = preparedText();
    sqlite3_stmt* stmt = known ? known->stmt : d->connection.prepareCached(d->text.sqlUtf8(SQL.m_lines));
    detail::StmtResetter resetter(stmt);
    bindTo(stmt, known);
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
