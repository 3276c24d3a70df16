// A transaction guard: BEGIN IMMEDIATE on construction, rollback in the destructor unless
// Commit() ran. The destructor never throws.
#pragma once

namespace lup::storage {

class Connection;

class Transaction {
public:
    explicit Transaction(Connection& connection);  // DbError when BEGIN fails
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();  // DbError when COMMIT fails; the guard then still rolls back
    bool committed() const noexcept { return m_committed; }

private:
    Connection& m_connection;
    bool m_committed = false;
};

} // namespace lup::storage
