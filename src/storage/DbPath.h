// Where the database file lives: $XDG_DATA_HOME/Tar!velin/lup.db when XDG_DATA_HOME is absolute,
// otherwise $HOME/.local/share/Tar!velin/lup.db, and the relative Tar!velin/lup.db with neither.
#pragma once

#include <QString>

#include <functional>

namespace lup::storage {

// Reads one environment variable; unset and empty both give "".
using EnvLookup = std::function<QString(const char* name)>;

EnvLookup processEnvironment();

// The folder a path rule of this kind starts from ("" when neither variable is usable).
// dataHomeVar / fallbackSuffix: "XDG_DATA_HOME" / ".local/share", or "XDG_CONFIG_HOME" / ".config".
QString xdgBaseFolder(const EnvLookup& env, const char* dataHomeVar, const char* fallbackSuffix);

QString databasePath(const EnvLookup& env = processEnvironment());

// The hook for Connection::BeforeConnect: puts databasePath() into Params.Database.
class Connection;
void dbConnectionBeforeConnect(Connection& connection);

} // namespace lup::storage
