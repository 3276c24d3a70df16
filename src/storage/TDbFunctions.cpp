/*
 * Composes one SQL statement per call from a table, column names and text values, runs it on the
 * single query that the four operations share, and answers with true or false. Each operation
 * checks its argument counts first, then works inside runGuarded, which empties the query, catches
 * errors, shows them and records their kind. There linesFor supplies the statement's lines,
 * bindValue converts each text by its type tag, and the query runs last. As the query is shared,
 * the next operation that passes its checks closes the result dbFind left open.
 */
#include "storage/TDbFunctions.h"

#include "storage/Connection.h"
#include "storage/DbError.h"
#include "storage/MessageService.h"

#include <QStringBuilder>
#include <charconv>
#include <clocale>
#include <cmath>
#include <string>

namespace lup::storage {

namespace {

// Carried by PreconditionError: the first when names and values differ in number, for field and
// where lists alike, the second when names and types do, the third when an update or delete is not
// given exactly one where column.
const char* const kNamesValues = "Anzahl Namen und Werte muss gleich sein!";
const char* const kNamesTypes = "Anzahl Namen und Typen muss gleich sein!";
const char* const kOneWhere = "Nur ein string Parameter implementiert";

void require(bool condition, const char* message) {
    if (!condition) throw PreconditionError(message);
}

bool isDigit(QChar ch) {
    return ch >= u'0' && ch <= u'9';
}

// Sets type and value of the parameter by the value's type tag; other tags leave it untyped.
void bindValue(Param& param, const QString& value, TFieldType type) {
    switch (type) {
    case ftString:
        param.AsString(value);
        break;
    case ftInteger:
        // Empty text stands for zero, here and for ftFloat, since toInteger32 and toFloat both
        // refuse it. A failed conversion leaves by exception before the statement is run.
        param.AsInteger(value.isEmpty() ? 0 : toInteger32(value));
        break;
    case ftFloat:
        param.AsFloat(value.isEmpty() ? 0.0 : toFloat(value));
        break;
    default:
        break;
    }
}

} // namespace

// Sign and digits must fill the whole text, so blanks and trailing letters are refused, while 007
// gives 7.
int32_t toInteger32(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t magnitude = 0;
    const qsizetype firstDigit = i;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        // One above INT32_MAX is let through because -2147483648 needs that magnitude; without the
        // minus the range check below refuses it. Leaving early keeps int64_t from overflowing on
        // long input, and since i then stops short of the end, the text is refused.
        if (magnitude > int64_t(INT32_MAX) + 1) break;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (i == firstDigit || i != text.size() || value < INT32_MIN || value > INT32_MAX)
        throw ConversionError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text).toStdString());
    return int32_t(value);
}

// Checks the form by hand and rewrites the number in ASCII with a point, because std::from_chars
// knows no locale. With a comma as separator, -1,5e3 becomes -1.5e3 and gives -1500, while 1.5 is
// refused since the scan stops at the point.
double toFloat(const QString& text) {
    const auto fail = [&text]() {
        return ConversionError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text).toStdString());
    };
    // The separator of LC_NUMERIC as the program has set it up (setlocale(LC_ALL, "") at start).
    const lconv* conv = std::localeconv();
    QString separator =
        QString::fromLocal8Bit(conv && conv->decimal_point && *conv->decimal_point ? conv->decimal_point : ".");
    std::string ascii;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        // A leading plus is dropped: std::from_chars takes only a minus there, though it accepts
        // either sign in an exponent.
        if (text[i] == u'-') ascii += '-';
        ++i;
    }
    // Counts the digits on both sides of the separator, so with a comma ,5 and 5, pass and a lone
    // comma does not.
    int digits = 0;
    for (; i < n && isDigit(text[i]); ++i, ++digits)
        ascii += char(text[i].unicode());
    if (i < n && QStringView(text).mid(i).startsWith(separator)) {
        ascii += '.';
        i += separator.size();
        for (; i < n && isDigit(text[i]); ++i, ++digits)
            ascii += char(text[i].unicode());
    }
    if (digits == 0) throw fail();
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ascii += char(text[i++].unicode());
        int exponentDigits = 0;
        for (; i < n && isDigit(text[i]); ++i, ++exponentDigits)
            ascii += char(text[i].unicode());
        // An exponent mark needs a digit after it, so 1e and 1e+ are refused.
        if (exponentDigits == 0) throw fail();
    }
    if (i != n) throw fail();
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // The form is right by now; what can still fail is the size, as with 1e999, which no finite
    // double can hold.
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value)) throw fail();
    return value;
}

// The message service is held by address and not owned, so it must outlive its use here or be
// replaced first.
TDbFunctions::TDbFunctions(Connection& AConnection, MessageService& messages)
    : m_qryTable(AConnection), m_messages(&messages) {}

TDbFunctions::~TDbFunctions() = default;

// ScopedMessageService puts the returned service back when it ends. Nested scopes must end in
// reverse order of their start, or the wrong service stays in place.
MessageService& TDbFunctions::setMessageService(MessageService& messages) noexcept {
    MessageService& previous = *m_messages;
    m_messages = &messages;
    return previous;
}

// Runs one operation's steps 2 to 4; any error they raise is shown and turns the result into false.
template <typename Compose>
static bool runGuarded(TDbFunctions& self, Query& query, TDbFunctions::ErrorKind& lastError, Compose&& compose) {
    // Reset at each start, so false together with None means that no row was affected or found,
    // not that an error occurred.
    lastError = TDbFunctions::ErrorKind::None;
    try {
        query.Close();
        query.SQL.Clear();
        query.Params.Clear();
        return compose();
    } catch (const ConversionError& e) {
        // This handler stands first because ConversionError is a std::exception too and would
        // otherwise be recorded as Database, the kind given to every other std::exception.
        lastError = TDbFunctions::ErrorKind::Conversion;
        self.messageService().ShowMessage(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        lastError = TDbFunctions::ErrorKind::Database;
        self.messageService().ShowMessage(QString::fromUtf8(e.what()));
    }
    return false;
}

// The lines for this table and these names: those of the last call when the names are the same,
// else newly composed. Handing the query the same list again spares building and scanning the same
// texts for every row of a list, and lets it run the statement it prepared for them.
template <typename Memo, typename Compose>
static const QStringList& linesFor(Memo& memo, const QString& table, const QStringList& names,
                                   const QStringList& whereNames, Compose&& compose) {
    // Values are no part of the key, since the text holds only their placeholders: rows with other
    // values but the same table and names get the same lines.
    if (!memo.valid || memo.table != table || memo.names != names || memo.whereNames != whereNames) {
        // Stays false until lines and key agree again, so an exception while composing cannot
        // leave half a list that a later call would take as complete.
        memo.valid = false;
        memo.lines.clear();
        compose(memo.lines);
        memo.table = table;
        memo.names = names;
        memo.whereNames = whereNames;
        memo.valid = true;
    }
    return memo.lines;
}

// For table T with columns A and B the lines are "insert into T (", "A, ", "B) ", "values (:A, "
// and ":B);".
bool TDbFunctions::dbInsert(const QString& sTableName, const QStringList& sFieldName, const QStringList& sFieldValue,
                            const std::vector<TFieldType>& ftFieldType) {
    // The checks stand outside runGuarded, whose handlers would turn a PreconditionError into a
    // message and false. When a check fails, the query and lastErrorKind stay as they were.
    require(sFieldName.size() == sFieldValue.size(), kNamesValues);
    require(sFieldName.size() == qsizetype(ftFieldType.size()), kNamesTypes);
    return runGuarded(*this, m_qryTable, m_lastError, [&] {
        Query& q = m_qryTable;
        const qsizetype count = sFieldName.size();
        const QStringList& lines = linesFor(m_insertLines, sTableName, sFieldName, {}, [&](QStringList& out) {
            out << (u"insert into " % sTableName % u" (");
            for (qsizetype i = 0; i < count; ++i)
                out << (sFieldName[i] % (i + 1 < count ? u", " : u") "));
            for (qsizetype i = 0; i < count; ++i)
                out << ((i == 0 ? u"values (:" : u":") % sFieldName[i] % (i + 1 < count ? u", " : u");"));
        });
        q.SQL.Assign(lines);
        // Name, value and type belong together by their position in the three lists.
        for (qsizetype i = 0; i < count; ++i)
            bindValue(q.ParamByName(sFieldName[i]), sFieldValue[i], ftFieldType[size_t(i)]);
        return q.ExecSQL() > 0;
    });
}

bool TDbFunctions::dbUpdate(const QString& sTableName, const QStringList& sWhereName, const QStringList& sWhereValue,
                            const QStringList& sFieldName, const QStringList& sFieldValue,
                            const std::vector<TFieldType>& ftFieldType) {
    // The condition below reads only element 0 of the where lists, so this check and the next must
    // hold before it is composed.
    require(sWhereName.size() == 1, kOneWhere);
    require(sWhereName.size() == sWhereValue.size(), kNamesValues);
    require(sFieldName.size() == sFieldValue.size(), kNamesValues);
    require(sFieldName.size() == qsizetype(ftFieldType.size()), kNamesTypes);
    return runGuarded(*this, m_qryTable, m_lastError, [&] {
        Query& q = m_qryTable;
        const qsizetype count = sFieldName.size();
        const QStringList& lines = linesFor(m_updateLines, sTableName, sFieldName, sWhereName, [&](QStringList& out) {
            out << (u"update " % sTableName % u" set ");
            // Columns A and B give "A = :A, " and "B = :B "; the last one ends in a blank instead
            // of a comma, as the where line follows.
            for (qsizetype i = 0; i < count; ++i)
                out << (sFieldName[i] % u" = :" % sFieldName[i] % (i + 1 < count ? u", " : u" "));
            out << QStringLiteral("where ") << (sWhereName[0] % u" = :" % sWhereName[0] % u" ") << QStringLiteral(";");
        });
        q.SQL.Assign(lines);
        for (qsizetype i = 0; i < count; ++i)
            bindValue(q.ParamByName(sFieldName[i]), sFieldValue[i], ftFieldType[size_t(i)]);
        // No type is passed for the where value, so it is bound as text.
        q.ParamByName(sWhereName[0]).AsString(sWhereValue[0]);
        return q.ExecSQL() > 0;
    });
}

// The conditions are joined by "and": columns A and B give the lines "A = :A and " and "B = :B;".
// No close follows the open, whether or not a row was found, so the caller can read the result
// through qryTable.
bool TDbFunctions::dbFind(const QString& sTableName, const QStringList& sWhereName, const QStringList& sWhereValue,
                          const std::vector<TFieldType>& ftFieldType) {
    require(sWhereName.size() == sWhereValue.size(), kNamesValues);
    require(sWhereName.size() == qsizetype(ftFieldType.size()), kNamesTypes);
    return runGuarded(*this, m_qryTable, m_lastError, [&] {
        Query& q = m_qryTable;
        const qsizetype count = sWhereName.size();
        const QStringList& lines = linesFor(m_findLines, sTableName, {}, sWhereName, [&](QStringList& out) {
            out << (u"select * from  " % sTableName % u" where ");
            for (qsizetype i = 0; i < count; ++i)
                out << (sWhereName[i] % u" = :" % sWhereName[i] % (i + 1 < count ? u" and " : u";"));
        });
        q.SQL.Assign(lines);
        for (qsizetype i = 0; i < count; ++i)
            bindValue(q.ParamByName(sWhereName[i]), sWhereValue[i], ftFieldType[size_t(i)]);
        q.Open();
        return q.RecordCount() > 0;
    });
}

// Takes a single where column with its value bound as text, as dbUpdate does. On false,
// lastErrorKind tells an error from a condition that no row met.
bool TDbFunctions::dbDelete(const QString& sTableName, const QStringList& sWhereName, const QStringList& sWhereValue) {
    require(sWhereName.size() == 1, kOneWhere);
    require(sWhereName.size() == sWhereValue.size(), kNamesValues);
    return runGuarded(*this, m_qryTable, m_lastError, [&] {
        Query& q = m_qryTable;
        const QStringList& lines = linesFor(m_deleteLines, sTableName, {}, sWhereName, [&](QStringList& out) {
            out << (u"delete from " % sTableName % u" where ") << (sWhereName[0] % u" = :" % sWhereName[0] % u" ")
                << QStringLiteral(";");
        });
        q.SQL.Assign(lines);
        q.ParamByName(sWhereName[0]).AsString(sWhereValue[0]);
        return q.ExecSQL() > 0;
    });
}

} // namespace lup::storage
