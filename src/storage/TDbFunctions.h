// The statement builder: composes one insert, update, select or delete from a table name, column
// names and typed text values, binds every value as a parameter named after its column, runs it on
// its own query, shows its own run-time errors through the message service and returns a Boolean.
#pragma once

#include "Query.h"

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace lup::storage {

class Connection;
class MessageService;

enum TFieldType { ftUnknown, ftString, ftInteger, ftFloat, ftBoolean, ftDate };

// A programming error of a caller (wrong argument counts); carries one of the fixed German messages.
// Never caught by the builder itself.
class PreconditionError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class TDbFunctions {
public:
    enum class ErrorKind { None, Conversion, Database };

    TDbFunctions(Connection& AConnection, MessageService& messages);
    ~TDbFunctions();
    TDbFunctions(const TDbFunctions&) = delete;
    TDbFunctions& operator=(const TDbFunctions&) = delete;

    bool dbInsert(const QString& sTableName, const QStringList& sFieldName, const QStringList& sFieldValue,
                  const std::vector<TFieldType>& ftFieldType);
    bool dbUpdate(const QString& sTableName, const QStringList& sWhereName, const QStringList& sWhereValue,
                  const QStringList& sFieldName, const QStringList& sFieldValue,
                  const std::vector<TFieldType>& ftFieldType);
    bool dbFind(const QString& sTableName, const QStringList& sWhereName, const QStringList& sWhereValue,
                const std::vector<TFieldType>& ftFieldType);
    bool dbDelete(const QString& sTableName, const QStringList& sWhereName, const QStringList& sWhereValue);

    // The one query every operation reuses; after dbFind it stays open on the result.
    Query& qryTable() noexcept { return m_qryTable; }

    // What the last operation's error was (None after a success or a plain "no row").
    ErrorKind lastErrorKind() const noexcept { return m_lastError; }

    // Puts another message service in place; returns the previous one.
    MessageService& setMessageService(MessageService& messages) noexcept;
    MessageService& messageService() const noexcept { return *m_messages; }

private:
    // The lines of the last statement of one kind, used again while its table and column names stay.
    struct ComposedLines {
        QString table;
        QStringList names;
        QStringList whereNames;
        QStringList lines;
        bool valid = false;
    };

    Query m_qryTable;
    MessageService* m_messages;
    ErrorKind m_lastError = ErrorKind::None;
    ComposedLines m_insertLines, m_updateLines, m_findLines, m_deleteLines;
};

// Puts a message service in place for the lifetime of this object, then restores the previous one.
class ScopedMessageService {
public:
    ScopedMessageService(TDbFunctions& functions, MessageService& messages)
        : m_functions(functions), m_previous(functions.setMessageService(messages)) {}
    ~ScopedMessageService() { m_functions.setMessageService(m_previous); }
    ScopedMessageService(const ScopedMessageService&) = delete;
    ScopedMessageService& operator=(const ScopedMessageService&) = delete;

private:
    TDbFunctions& m_functions;
    MessageService& m_previous;
};

// Integer conversion of the builder: optional sign and ASCII digits within the 32-bit range.
// Throws ConversionError with "'%s' ist kein gültiger Integerwert".
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
int32_t toInteger32(const QString& text);
// Floating-point conversion with the locale's decimal separator; "'%s' ist kein gültiger Gleitkommawert".
double toFloat(const QString& text);

} // namespace lup::storage
