// The receipt and the import of a birthday list (see ListImport.h).
#include "companion/desktop/ListImport.h"

#include "companion/link/ListText.h"
#include "storage/Connection.h"
#include "storage/DbError.h"
#include "storage/MessageService.h"
#include "storage/Query.h"
#include "storage/TDbFunctions.h"
#include "storage/Table.h"
#include "storage/Transaction.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

Q_LOGGING_CATEGORY(lcListImport, "lup.companion")

namespace lup::companion {

namespace {

using storage::TDbFunctions;

const QString kBirthdays = QStringLiteral("Birthdays");
const QString kName = QStringLiteral("Name");
const QString kBirthday = QStringLiteral("Birthday");
const QString kNoYear = QStringLiteral("NoYear");

// At most this many skipped persons are named in the box; the rest are counted.
constexpr int kMaxReportedSkips = 20;
constexpr int kMaxNameInMessage = 80;

// Collects the builder's messages instead of showing a modal box for each.
class CollectingMessages final : public storage::MessageService {
public:
    void ShowMessage(const QString& text) override { texts << text; }
    QString lastSince(qsizetype before) const { return texts.size() > before ? texts.constLast() : QString(); }
    QStringList texts;
};

// Ends the import; the transaction rolls back. reason goes to the companion.
class ImportAborted : public std::runtime_error {
public:
    ImportAborted(const char* reason, const QString& detail, int sqliteCode = 0)
        : std::runtime_error(reason), detail(detail), sqliteCode(sqliteCode) {}
    QString detail; // for the log, and the database's message
    int sqliteCode; // 0: not a database error
};

const char* const kDatabaseError = "the list could not be stored (database error)";
const char* const kNotAList = "the text names no birthday: it is not groups of three \";\"-separated fields "
                              "(name;birthday;noYear;); the previous list is kept";
const char* const kNothingStored = "no entry of the list could be stored (NoYear is not an integer in any of "
                                   "them); the previous list is kept";

// Why the database refused the list, from SQLite's code and message.
StoreFailure storeFailureOf(int sqliteCode, const QString& message, QString& detail) {
    switch (storage::failureKindOf(sqliteCode)) {
    case storage::FailureKind::DiskFull:
        return StoreFailure::DiskFull;
    case storage::FailureKind::Busy:
        return StoreFailure::Locked;
    case storage::FailureKind::ReadOnly:
        return StoreFailure::ReadOnly;
    case storage::FailureKind::CannotOpen:
    case storage::FailureKind::Other:
        break;
    }
    static const QRegularExpression missingColumn(QStringLiteral("(?:no column named |no such column: )(\\S+)"));
    const QRegularExpressionMatch match = missingColumn.match(message);
    if (match.hasMatch()) {
        detail = match.captured(1);
        return StoreFailure::MissingColumn;
    }
    detail = message;
    return StoreFailure::Other;
}

struct ImportRun {
    qsizetype entries = 0;
    QStringList skipped; // "name: message"
    QString fingerprint; // of the list text
    int persons = 0;     // rows after the import
};

int countRows(storage::Connection& connection) {
    storage::Query query(connection);
    query.SQL.Add(QStringLiteral("select count(*) as persons from Birthdays"));
    query.Open();
    return int(query.FieldByName(QStringLiteral("persons")).AsInteger());
}

QString shortName(const QString& name) {
    return name.size() <= kMaxNameInMessage ? name : name.left(kMaxNameInMessage) + QStringLiteral("…");
}

// Whether the table holds no row at all: the cursor may have been read before another process added
// some, and deleting through it leaves those.
bool tableIsEmpty(storage::Connection& connection) {
    storage::Query query(connection);
    query.SQL.Add(QStringLiteral("select 1 as found from Birthdays limit 1"));
    query.Open();
    return query.RecordCount() == 0;
}

// For each entry whether its name may already have a row when the table was empty before the first
// one: the name came earlier in the list, or it has a surrogate (texts with unpaired surrogates that
// differ may be stored as the same text). The names seen so far are kept in an open-addressing table
// of entry indices, which needs no allocation per name.
std::vector<bool> mayBeStored(const std::vector<ListEntry>& entries) {
    std::vector<bool> out(entries.size());
    size_t tableSize = 16;
    while (tableSize < 2 * entries.size())
        tableSize *= 2;
    std::vector<uint32_t> seen(tableSize, 0); // 1 + index of an entry; 0: free
    for (size_t i = 0; i < entries.size(); ++i) {
        const QString& name = entries[i].name;
        if (std::any_of(name.cbegin(), name.cend(), [](QChar ch) { return ch.isSurrogate(); })) {
            out[i] = true;
            continue;
        }
        for (size_t slot = qHash(name) & (tableSize - 1);; slot = (slot + 1) & (tableSize - 1)) {
            if (seen[slot] == 0) {
                seen[slot] = uint32_t(i + 1);
                break;
            }
            if (entries[seen[slot] - 1].name == name) {
                out[i] = true;
                break;
            }
        }
    }
    return out;
}

// One run of the import over the already emptied cursor; messages of the builder land in collected.
ImportRun ImportBirthdayList(const Resource& resource, storage::Connection& connection, storage::Table& tblBirthdays,
                             TDbFunctions& dbFunctions, CollectingMessages& collected) {
    tblBirthdays.Open();
    QString text;
    try {
        text = resourceText(resource);
    } catch (const std::runtime_error& e) {
        throw ImportAborted("the list is not valid UTF-8", QString::fromUtf8(e.what()));
    }
    const std::vector<ListEntry> entries = readListEntries(splitListFields(text));
    // Only an empty text empties the list: text that makes up no group of three fields is something
    // other than a birthday list (a CSV line, a stray word), and the list is kept.
    if (!text.isEmpty() && entries.empty()) throw ImportAborted(kNotAList, QStringLiteral("%1 characters").arg(text.size()));

    ImportRun run;
    run.entries = qsizetype(entries.size());
    // In a table that is empty now, a person can only be found when the list named them before:
    // only then is the name looked up.
    const std::vector<bool> lookUps = tableIsEmpty(connection) ? mayBeStored(entries) : std::vector<bool>();
    // The names and types are the same for every person.
    const QStringList where{kName};
    const std::vector<storage::TFieldType> whereTypes{storage::ftString};
    const QStringList updateNames{kBirthday, kNoYear};
    const std::vector<storage::TFieldType> updateTypes{storage::ftString, storage::ftInteger};
    const QStringList insertNames{kName, kBirthday, kNoYear};
    const std::vector<storage::TFieldType> insertTypes{storage::ftString, storage::ftString, storage::ftInteger};
    // The value lists are filled anew for each person rather than built for each call.
    QStringList nameValue(1), updateValues(2), insertValues(3);
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListEntry& e = entries[i];
        const qsizetype before = collected.texts.size();
        nameValue[0] = e.name;
        const bool lookUp = lookUps.empty() || lookUps[i];
        const bool found = lookUp && dbFunctions.dbFind(kBirthdays, where, nameValue, whereTypes);
        if (lookUp && !found && dbFunctions.lastErrorKind() != TDbFunctions::ErrorKind::None)
            throw ImportAborted(kDatabaseError, collected.lastSince(before), connection.lastErrorCode());

        bool stored;
        if (found) {
            updateValues[0] = e.birthday;
            updateValues[1] = e.noYear;
            stored = dbFunctions.dbUpdate(kBirthdays, where, nameValue, updateNames, updateValues, updateTypes);
        } else {
            insertValues[0] = e.name;
            insertValues[1] = e.birthday;
            insertValues[2] = e.noYear;
            stored = dbFunctions.dbInsert(kBirthdays, insertNames, insertValues, insertTypes);
        }
        if (stored) continue;
        switch (dbFunctions.lastErrorKind()) {
        case TDbFunctions::ErrorKind::Conversion:
            run.skipped << QStringLiteral("%1: %2").arg(shortName(e.name), collected.lastSince(before));
            break;
        case TDbFunctions::ErrorKind::Database:
            throw ImportAborted(kDatabaseError, collected.lastSince(before), connection.lastErrorCode());
        case TDbFunctions::ErrorKind::None:
            break; // a statement that changed no row is no error
        }
    }
    if (run.entries > 0 && run.skipped.size() == run.entries)
        throw ImportAborted(kNothingStored, QStringLiteral("%1 entries").arg(run.entries));
    run.fingerprint = listFingerprint(text);
    run.persons = countRows(connection);
    return run;
}

// After a rollback the cursor still shows the rows it deleted as gone: read it anew, without its
// AfterOpen, so that it shows the stored list again and no scan runs for a rejected list.
void reopenWithoutScan(storage::Table& tblBirthdays) {
    auto afterOpen = std::exchange(tblBirthdays.AfterOpen, nullptr);
    try {
        tblBirthdays.Close();
        tblBirthdays.Open();
    } catch (const std::exception& e) {
        qCWarning(lcListImport) << "could not reread Birthdays after a rejected list:" << e.what();
    } catch (...) {
        qCWarning(lcListImport) << "could not reread Birthdays after a rejected list";
    }
    tblBirthdays.AfterOpen = std::move(afterOpen);
}

QStringList skippedMessages(const QStringList& skipped) {
    QStringList lines = skipped.mid(0, kMaxReportedSkips);
    if (skipped.size() > kMaxReportedSkips) lines << QStringLiteral("… (+%1)").arg(skipped.size() - kMaxReportedSkips);
    return lines;
}

} // namespace

QString resourceText(const Resource& resource) {
    switch (resource.kind) {
    case Resource::Kind::Text:
        return resource.text;
    case Resource::Kind::Stream: {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder.decode(resource.bytes);
        if (decoder.hasError()) throw std::runtime_error("the byte stream is not valid UTF-8");
        return text;
    }
    }
    return {};
}

ImportOutcome receiveBirthdayList(const Resource& resource, ReceiptHost& host, storage::Connection& connection,
                                  storage::Table& tblBirthdays, storage::TDbFunctions& dbFunctions,
                                  const std::function<void(const Reply&)>& settled, const ListStampFile* stamps) {
    ImportOutcome outcome;
    // Taken away while the list is being stored: a stamp must never describe a list the table does
    // not hold. A list that is not stored gets the previous one back.
    std::optional<ListStamp> previousStamp;
    // Every way out of the import tells the companion once, right when the outcome is known.
    const auto rejected = [&](Reply reply) {
        if (stamps && previousStamp) stamps->store(*previousStamp);
        outcome.reply = std::move(reply);
        if (settled) settled(outcome.reply);
        return outcome;
    };
    const auto notStored = [&](int sqliteCode, const QString& message) {
        outcome.storeFailure = storeFailureOf(sqliteCode, message, outcome.failureDetail);
        return rejected({false, QString::fromUtf8(kDatabaseError)});
    };
    const QString title = QString::fromUtf8(kReceiptTitle);
    try {
        host.showReceiptBalloon(title, host.currentMessage8());
        host.setTrayHint(title);
    } catch (const std::exception& e) {
        qCWarning(lcListImport) << "receipt failed before the import:" << e.what();
        return rejected({false, QStringLiteral("the desktop could not take the list")});
    } catch (...) {
        qCWarning(lcListImport) << "receipt failed before the import";
        return rejected({false, QStringLiteral("the desktop could not take the list")});
    }

    if (connection.readOnly()) {
        qCWarning(lcListImport).noquote() << "list rejected: the database can only be read:"
                                          << connection.Params.Database;
        outcome.storeFailure = StoreFailure::ReadOnly;
        return rejected({false, QStringLiteral("the desktop's database can only be read; the list was not stored")});
    }

    if (stamps) {
        previousStamp = stamps->load();
        stamps->clear();
    }
    CollectingMessages collected;
    ImportRun run;
    {
        storage::ScopedMessageService scoped(dbFunctions, collected);
        std::optional<storage::Transaction> transaction;
        // A receipt that fails before its transaction began has not touched the cursor either.
        const auto restoreCursor = [&] {
            if (transaction) {
                transaction.reset();
                reopenWithoutScan(tblBirthdays);
            }
        };
        try {
            transaction.emplace(connection);
            tblBirthdays.Open();
            while (!tblBirthdays.IsEmpty())
                tblBirthdays.Delete();
            run = ImportBirthdayList(resource, connection, tblBirthdays, dbFunctions, collected);
            transaction->Commit();
        } catch (const ImportAborted& e) {
            restoreCursor();
            qCWarning(lcListImport).noquote() << "list rejected:" << e.what() << e.detail;
            if (e.sqliteCode != 0) return notStored(e.sqliteCode, e.detail);
            return rejected({false, QString::fromUtf8(e.what())});
        } catch (const storage::DbError& e) {
            restoreCursor();
            qCWarning(lcListImport).noquote() << "list rejected:" << e.what();
            return notStored(e.code(), e.message());
        } catch (const std::exception& e) {
            restoreCursor();
            qCWarning(lcListImport).noquote() << "list rejected:" << e.what();
            outcome.storeFailure = StoreFailure::Other;
            outcome.failureDetail = QString::fromUtf8(e.what());
            return rejected({false, QString::fromUtf8(kDatabaseError)});
        } catch (...) {
            restoreCursor();
            qCWarning(lcListImport) << "list rejected: unknown error";
            return rejected({false, QStringLiteral("the list could not be stored")});
        }
    }

    if (stamps)
        stamps->store({run.fingerprint, resource.sender,
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate), run.persons});
    outcome.reply.applied = true;
    if (!run.skipped.isEmpty()) {
        outcome.reply.reason = QStringLiteral("%1 of %2 entries skipped (NoYear is not an integer)")
                                   .arg(run.skipped.size())
                                   .arg(run.entries);
        outcome.messages = skippedMessages(run.skipped);
    }
    if (settled) settled(outcome.reply);

    // The list is committed; a scan error now cannot undo it and is discarded.
    try {
        tblBirthdays.Close();
        tblBirthdays.Open();
    } catch (const std::exception& e) {
        qCInfo(lcListImport) << "birthday scan after the import stopped:" << e.what();
    } catch (...) {
        qCInfo(lcListImport) << "birthday scan after the import stopped";
    }
    return outcome;
}

} // namespace lup::companion
