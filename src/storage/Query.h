// A query: statement text kept as lines, named parameters rebuilt from the placeholders (":name")
// on every change of the text, direct execution and opening a select. A text run before is run again
// on the statement prepared for it, its parameters bound in the order worked out the first time.
#pragma once

#include "Field.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct sqlite3_stmt;

namespace lup::storage {

class Connection;
namespace detail {
struct KnownText;
}

enum class ParamType { Unknown, String, Integer, Float };

class Param {
public:
    explicit Param(QString name) : m_name(std::move(name)) {}
    const QString& Name() const noexcept { return m_name; }

    ParamType DataType = ParamType::Unknown;
    // Setters also set DataType.
    void AsString(const QString& value);
    void AsInteger(int64_t value);
    void AsFloat(double value);
    bool HasValue() const noexcept { return m_hasValue; }
    QString stringValue() const { return m_string; }
    int64_t integerValue() const noexcept { return m_integer; }
    double floatValue() const noexcept { return m_float; }

private:
    QString m_name;
    bool m_hasValue = false;
    QString m_string;
    int64_t m_integer = 0;
    double m_float = 0;
};

class Query {
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // The statement text, line by line. Every change rebuilds the parameter list; a parameter whose
    // placeholder remains keeps its type and value.
    class Lines {
    public:
        void Clear();
        void Add(const QString& line);
        // Replaces the text by these lines: the same as Clear() and Add() of each line, but when the
        // caller passes the same list (sharing its data) again, its placeholders are known at once.
        void Assign(const QStringList& lines);
        QString Text() const; // the lines joined by "\n"
        const QStringList& list() const noexcept { return m_lines; }

    private:
        friend class Query;
        explicit Lines(Query& owner) : m_owner(owner) {}
        Query& m_owner;
        QStringList m_lines;
    };
    Lines SQL;

    class ParamList {
    public:
        void Clear();
        int Count() const noexcept { return int(m_params.size()); }
        Param& operator[](int i) { return m_params.at(i); }
        // DbError when there is no parameter of that name.
        Param& ParamByName(const QString& name);
        Param* FindParam(const QString& name);

    private:
        friend class Query;
        std::vector<Param> m_params;
        // false after Clear() while the text still has placeholders: the next change rebuilds them all.
        bool m_matchesText = true;
    };
    ParamList Params;
    Param& ParamByName(const QString& name) { return Params.ParamByName(name); }

    // Runs the text once and returns the number of rows changed. A text of one statement is kept
    // prepared in the connection's cache; a text of several is prepared statement by statement.
    // DbError on any failure, including a parameter with neither type nor value.
    int ExecSQL();

    // Runs a select and keeps its rows; the first row becomes current.
    void Open();
    void Close();
    bool Active() const noexcept;
    int RecordCount() const;
    void First();
    void Next();
    bool Eof() const;
    Field FieldByName(const QString& name) const;

private:
    void textCleared();
    void lineAdded();
    void placeholdersAdded(qsizetype before);
    detail::KnownText* preparedText();
    void keepPrepared(sqlite3_stmt* stmt);
    void bindTo(sqlite3_stmt* stmt, const detail::KnownText* known);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lup::storage
