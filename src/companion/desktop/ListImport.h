// The receipt of a birthday list from a paired companion: the balloon, replacing the stored list
// in one transaction, and reopening the Birthdays cursor so that its scan runs over the new list.
#pragma once

#include "companion/link/ListStamp.h"
#include "companion/link/Resource.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace lup::storage {
class Connection;
class Table;
class TDbFunctions;
} // namespace lup::storage

namespace lup::companion {

// What the receipt needs from the desktop shell.
class ReceiptHost {
public:
    virtual ~ReceiptHost() = default;
    virtual void showReceiptBalloon(const QString& title, const QString& text) = 0;
    virtual void setTrayHint(const QString& hint) = 0;
    // Message8 of the current Language row.
    virtual QString currentMessage8() = 0;
};

// Why a received list could not be stored (None: it was, or it was refused for its content).
enum class StoreFailure { None, DiskFull, Locked, ReadOnly, MissingColumn, Other };

struct ImportOutcome {
    Reply reply;          // for the companion; send it first
    QStringList messages; // lines to show in ONE box after the reply went out; empty: no box
    StoreFailure storeFailure = StoreFailure::None;
    QString failureDetail; // the missing column (MissingColumn) or the database's message (Other)
};

// The fixed title of the balloon and the tray hint after a receipt, whatever the language.
inline constexpr const char* kReceiptTitle = "Wiegenfestwecker";

// The whole receipt, on the UI thread: balloon and hint; then, in one transaction, emptying
// tblBirthdays through the cursor and writing every person of the list (dbFind, then dbUpdate or
// dbInsert; when the table is empty after the emptying, a name the list has not named before cannot
// be found and goes straight to dbInsert); commit; then tblBirthdays is closed and reopened so that
// its AfterOpen (the scan) runs.
// A list that cannot be read, or a database error, rolls everything back: the table and the cursor
// show the previous list and no scan runs. A database that can only be read takes no list at all.
// outcome.storeFailure tells why a list could not be stored, so that the desktop can say so. A person whose NoYear cannot be converted is skipped
// and reported in outcome.messages; the builder's message boxes are collected meanwhile.
// Scan errors are discarded. Never throws for errors of the receipt itself.
// settled, when given, receives outcome.reply exactly once, as soon as the list has been committed or
// rolled back (before the rescan), so that the companion is answered without waiting for the scan.
// stamps, when given, keeps what was applied (fingerprint, resource.sender, time, persons kept): it is
// removed before the list is stored and written once it is committed, before settled; a list that is
// not stored leaves the previous stamp.
ImportOutcome receiveBirthdayList(const Resource& resource, ReceiptHost& host, storage::Connection& connection,
                                  storage::Table& tblBirthdays, storage::TDbFunctions& dbFunctions,
                                  const std::function<void(const Reply&)>& settled = {},
                                  const ListStampFile* stamps = nullptr);

// The resource's value as text: a text as it is; a stream decoded as strict UTF-8 (a byte-order
// mark is kept as part of the first field). Throws std::runtime_error for a stream that is not UTF-8.
QString resourceText(const Resource& resource);

} // namespace lup::companion
