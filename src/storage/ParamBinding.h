// Private helper of the storage layer: binding a query's named parameters to a prepared statement,
// by name, or by the placeholder order worked out for the statement the first time it ran.
#pragma once

#include "storage/Query.h"

#include <QByteArray>
#include <vector>

struct sqlite3_stmt;

namespace lup::storage::detail {

// Binds every placeholder of stmt by name; text values are kept in texts until the statement is
// reset (their buffers are used again for the next statement). DbError for a parameter that is
// missing, unnamed, not of the ":name" form or of no type.
void bindParams(sqlite3_stmt* stmt, Query::ParamList& params, std::vector<QByteArray>& texts);

// For each parameter of stmt (1, 2, ...) the index in params of the parameter bindParams binds to it;
// false when there is one it would refuse.
bool paramOrder(sqlite3_stmt* stmt, Query::ParamList& params, std::vector<int>& order);

// The same as bindParams, with the order paramOrder worked out for these parameters.
void bindParamsInOrder(sqlite3_stmt* stmt, Query::ParamList& params, const std::vector<int>& order,
                       std::vector<QByteArray>& texts);

} // namespace lup::storage::detail
