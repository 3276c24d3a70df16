// A table cursor: reads all rows of one table when it opens (ordered by IndexFieldNames), walks
// them, reads fields of the current row, locates a row by value and deletes the current row.
#pragma once

#include "Field.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace lup::storage {

class Connection;

class Table {
public:
    explicit Table(Connection& connection);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    QString TableName;
    QString IndexFieldNames;  // ordering column(s), ";"-separated; empty: the table's own order
    QString UpdateTableName;  // table that Delete writes to; empty: TableName

    // Fires at the end of every Open that actually opened the cursor.
    std::function<void(Table&)> AfterOpen;
    // Fires whenever the current row changes (Open, First, Next, Locate, Delete, Close), before the
    // moving call returns; bindings hang on it.
    std::function<void(Table&)> AfterScroll;

    // Reads the rows (missing table or column: DbError naming it), makes the first row current and
    // fires AfterOpen. Does nothing on an open cursor. No statement stays open afterwards.
    void Open();
    void Close();
    bool Active() const noexcept;

    void First();
    void Next();
    bool Eof() const;        // past the last row (or no rows)
    bool IsEmpty() const;    // the cursor holds no row
    int RecNo() const;       // 1-based position of the current row; 0 when there is none
    int RecordCount() const;

    // A column of the current row; DbError naming the column when the table has none of that name.
    Field FieldByName(const QString& name) const;

    // From the first row, the first row whose column equals value exactly (case-sensitive, whole
    // text). Found: it becomes current, true. Otherwise false and the current row stays.
    bool Locate(const QString& column, const QString& value);
    // The column's text in every row, in the cursor's order (NULL as empty text); the current row
    // stays. DbError naming the column when the table has none of that name.
    QStringList ColumnTexts(const QString& column) const;

    // Deletes the current row from the update table at once (auto-commit); the following row
    // becomes current (or Eof when it was the last).
    void Delete();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lup::storage
