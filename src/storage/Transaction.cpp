#include "storage/Transaction.h"

#include "storage/Connection.h"
#include "storage/SqliteUtil.h"

namespace lup::storage {

Transaction::Transaction(Connection& connection) : m_connection(connection) {
    m_connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction() {
    if (m_committed) return;
    try {
        // SQLite may already have rolled back after an error; then there is nothing left to undo.
        if (m_connection.connected() && !sqlite3_get_autocommit(m_connection.handle()))
            sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    } catch (...) {
    }
}

void Transaction::Commit() {
    m_connection.exec(QStringLiteral("COMMIT"));
    m_committed = true;
}

} // namespace lup::storage
