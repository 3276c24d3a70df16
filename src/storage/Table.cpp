/*
 * Copies a whole table into memory with one SELECT and then answers navigation, lookup and field
 * reads from that copy; only Delete goes back to the database. Changes made to the table elsewhere
 * after Open therefore show only after Close and another Open. The row set and the position have
 * to change together, and AfterScroll runs once both are settled, so a handler can read the new
 * row. On a closed cursor the moving and reading methods throw DbError, while the state queries
 * answer as for an empty table.
 */
#include "storage/Table.h"

#include "storage/Connection.h"
#include "storage/CursorPosition.h"
#include "storage/RowSet.h"
#include "storage/SqliteUtil.h"

#include <QStringList>

namespace lup::storage {

using detail::quoteIdentifier;

// Holds the connection by reference, so the connection must outlive the table.
struct Table::Impl {
    explicit Impl(Connection& c) : connection(c) {}
    Connection& connection;
    RowSet rows;
    detail::CursorPosition position;
    bool active = false;
    // The delete statement's text for deleteTarget, kept while the update table stays the same.
    QString deleteTarget;
    QByteArray deleteSql;
};

namespace {

void requireActive(bool active, const QString& table) {
    if (!active) throw DbError(QStringLiteral("Die Tabelle '%1' ist nicht geöffnet").arg(table));
}

} // namespace

Table::Table(Connection& connection) : d(std::make_unique<Impl>(connection)) {}

// Defaulted here and not in the header, because unique_ptr can only delete Impl where its
// definition is known.
Table::~Table() = default;

void Table::Open() {
    if (d->active) return;
    if (TableName.trimmed().isEmpty()) throw DbError(QStringLiteral("Kein Tabellenname angegeben"));
    // The row id comes first so that Delete can address the row; RowSet keeps it apart from the columns.
    QString sql = QStringLiteral("SELECT _rowid_, * FROM ") + quoteIdentifier(TableName);
    // "Month; Day;" orders by Month, then Day: blank parts drop out, and each name is trimmed
    // before quoting, since a space inside the quotes would count as part of the name.
    QStringList order;
    for (const QString& part : IndexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString column = part.trimmed();
        if (!column.isEmpty()) order.append(quoteIdentifier(column));
    }
    if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));

    sqlite3_stmt* stmt = d->connection.prepareCached(sql.toUtf8());
    {
        detail::StmtResetter resetter(stmt);
        d->rows.load(stmt, true);
    }
    // Set only after the load, so a failing prepare or load leaves the cursor closed. Both
    // handlers fire for an empty table too.
    d->active = true;
    d->position.first(d->rows.rowCount());
    if (AfterScroll) AfterScroll(*this);
    if (AfterOpen) AfterOpen(*this);
}

void Table::Close() {
    if (!d->active) return;
    // The handler below already sees a closed cursor: FieldByName would throw in it, so it has to
    // ask Active first.
    d->active = false;
    d->rows.clear();
    d->position.reset();
    if (AfterScroll) AfterScroll(*this);
}

bool Table::Active() const noexcept {
    return d->active;
}

void Table::First() {
    requireActive(d->active, TableName);
    if (d->position.first(d->rows.rowCount()) && AfterScroll) AfterScroll(*this);
}

void Table::Next() {
    requireActive(d->active, TableName);
    if (d->position.next(d->rows.rowCount()) && AfterScroll) AfterScroll(*this);
}

bool Table::Eof() const {
    return !d->active || d->position.eof;
}

bool Table::IsEmpty() const {
    return !d->active || d->rows.rowCount() == 0;
}

int Table::RecNo() const {
    return d->active ? d->position.row + 1 : 0;
}

int Table::RecordCount() const {
    return d->active ? d->rows.rowCount() : 0;
}

Field Table::FieldByName(const QString& name) const {
    // A closed cursor also gives -1; the check inside the branch then reports it as not open
    // before the missing-column message can apply.
    const int column = d->active ? d->rows.columnIndex(name) : -1;
    if (column < 0) {
        requireActive(d->active, TableName);
        throw DbError(QStringLiteral("Feld '%1' in Tabelle '%2' nicht gefunden").arg(name, TableName));
    }
    return Field(d->rows, d->position.row, column);
}

bool Table::Locate(const QString& column, const QString& value) {
    requireActive(d->active, TableName);
    const int index = d->rows.columnIndex(column);
    if (index < 0) throw DbError(QStringLiteral("Feld '%1' in Tabelle '%2' nicht gefunden").arg(column, TableName));
    const int count = d->rows.rowCount();
    for (int row = 0; row < count; ++row) {
        // NULL never equals a value, not even the empty text.
        if (!d->rows.isNull(row, index) && d->rows.text(row, index) == value) {
            d->position.row = row;
            // An earlier Next may have run past the end, and a found row has to clear that.
            d->position.eof = false;
            if (AfterScroll) AfterScroll(*this);
            return true;
        }
    }
    return false;
}

QStringList Table::ColumnTexts(const QString& column) const {
    requireActive(d->active, TableName);
    const int index = d->rows.columnIndex(column);
    if (index < 0) throw DbError(QStringLiteral("Feld '%1' in Tabelle '%2' nicht gefunden").arg(column, TableName));
    QStringList texts;
    for (int row = 0; row < d->rows.rowCount(); ++row)
        texts << (d->rows.isNull(row, index) ? QString() : d->rows.text(row, index));
    return texts;
}

void Table::Delete() {
    requireActive(d->active, TableName);
    if (d->position.row < 0)
        throw DbError(QStringLiteral("Die Tabelle '%1' enthält keinen Datensatz zum Löschen").arg(TableName));
    // The row id was read from TableName but is applied to this table, so both must number their
    // rows alike.
    const QString target = UpdateTableName.trimmed().isEmpty() ? TableName : UpdateTableName;
    if (d->deleteSql.isEmpty() || target != d->deleteTarget) {
        d->deleteSql = QStringLiteral("DELETE FROM %1 WHERE _rowid_ = ?").arg(quoteIdentifier(target)).toUtf8();
        d->deleteTarget = target;
    }
    sqlite3_stmt* stmt = d->connection.prepareCached(d->deleteSql);
    {
        detail::StmtResetter resetter(stmt);
        sqlite3* db = sqlite3_db_handle(stmt);
        detail::check(db, sqlite3_bind_int64(stmt, 1, d->rows.rowid(d->position.row)));
        detail::check(db, sqlite3_step(stmt));
    }
    // Reached only when the database delete did not throw; a failure keeps row and position. With
    // B current in A, B, C, the copy shrinks to A, C and C takes index 1.
    d->rows.removeRow(d->position.row);
    d->position.removed(d->rows.rowCount());
    if (AfterScroll) AfterScroll(*this);
}

} // namespace lup::storage
