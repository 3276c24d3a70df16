#include "storage/Query.h"

#include "storage/Connection.h"
#include "storage/CursorPosition.h"
#include "storage/RowSet.h"
#include "storage/SqliteUtil.h"

namespace lup::storage {

using detail::StmtPtr;

namespace {

bool isNameChar(QChar ch) {
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c >= 0x80;
}

// The ":name" placeholders of a statement text in order of first appearance, skipping literals,
// quoted identifiers and comments, where a colon is only text.
QStringList placeholderNames(const QString& sql) {
    QStringList names;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto skipQuoted = [&](QChar close) {
        ++i;
        while (i < n) {
            if (sql[i] == close) {
                if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                    i += 2;
                    continue;
                }
                ++i;
                return;
            }
            ++i;
        }
    };
    while (i < n) {
        const QChar ch = sql[i];
        if (ch == u'\'' || ch == u'"' || ch == u'`') {
            skipQuoted(ch);
        } else if (ch == u'[') {
            skipQuoted(u']');
        } else if (ch == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (ch == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (ch == u':' && i + 1 < n && isNameChar(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            if (!names.contains(name, Qt::CaseInsensitive)) names.append(name);
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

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

struct Query::Impl {
    explicit Impl(Connection& c) : connection(c) {}
    Connection& connection;
    RowSet rows;
    detail::CursorPosition position;
    bool active = false;

    void requireActive() const {
        if (!active) throw DbError(QStringLiteral("Die Abfrage ist nicht geöffnet"));
    }
};

void Query::Lines::Clear() {
    m_lines.clear();
    m_owner.rebuildParams();
}

void Query::Lines::Add(const QString& line) {
    m_lines.append(line);
    m_owner.rebuildParams();
}

QString Query::Lines::Text() const {
    return m_lines.join(QLatin1Char('\n'));
}

void Query::ParamList::Clear() {
    m_params.clear();
}

Param* Query::ParamList::FindParam(const QString& name) {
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

void Query::rebuildParams() {
    Close();
    std::vector<Param> rebuilt;
    for (const QString& name : placeholderNames(SQL.Text())) {
        if (Param* existing = Params.FindParam(name))
            rebuilt.push_back(std::move(*existing));
        else
            rebuilt.emplace_back(name);
    }
    Params.m_params = std::move(rebuilt);
}

namespace {

void bindParams(sqlite3_stmt* stmt, Query::ParamList& params) {
    sqlite3* db = sqlite3_db_handle(stmt);
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(stmt, i);
        if (!rawName) throw DbError(QStringLiteral("Unbenannte Parameter werden nicht unterstützt"));
        const QString name = QString::fromUtf8(rawName + 1);
        Param* param = params.FindParam(name);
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
                const QByteArray utf8 = param->stringValue().toUtf8();
                // A non-null pointer with length 0 binds the empty text, not NULL.
                rc = sqlite3_bind_text(stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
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

} // namespace

int Query::ExecSQL() {
    sqlite3* db = d->connection.handle();
    const QByteArray utf8 = SQL.Text().toUtf8();
    const char* next = utf8.constData();
    const char* const end = next + utf8.size();
    int changed = 0;
    bool ranAny = false;
    while (next < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, next, int(end - next), &raw, &tail);
        StmtPtr stmt(raw);
        detail::check(db, rc);
        next = tail;
        if (!stmt) break; // only blanks or comments were left
        bindParams(stmt.get(), Params);
        const int before = sqlite3_total_changes(db);
        int step;
        while ((step = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (step != SQLITE_DONE) detail::throwSqlite(db, step);
        if (sqlite3_total_changes(db) != before) changed += sqlite3_changes(db);
        ranAny = true;
    }
    if (!ranAny) throw DbError(QStringLiteral("Die Anweisung ist leer"));
    return changed;
}

void Query::Open() {
    if (d->active) return;
    sqlite3_stmt* stmt = d->connection.prepareCached(SQL.Text().toUtf8());
    detail::StmtResetter resetter(stmt);
    bindParams(stmt, Params);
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
