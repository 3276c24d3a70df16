// Errors of the storage layer. Every failure of SQLite or of the layer itself is a DbError that
// carries SQLite's (or the layer's) message; callers show or log what().
#pragma once

#include <QString>

#include <stdexcept>

namespace lup::storage {

class DbError : public std::runtime_error {
public:
    // code: SQLite's result code, or 0 for errors the layer raises itself.
    DbError(const QString& message, int code = 0);
    int code() const noexcept { return m_code; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int m_code;
};

} // namespace lup::storage
