/*
 * Builds the path from a base folder, taken from the environment, and a fixed relative path. The
 * environment reaches these functions as an EnvLookup, so a caller can pass other values; the
 * connect hook uses the process environment, read afresh at each call.
 */
#include "storage/DbPath.h"

#include "storage/Connection.h"

#include <QDir>

namespace lup::storage {

namespace {

const QString kRelativeDbPath = QStringLiteral("Tar!velin/lup.db");

QString joinPath(const QString& folder, const QString& relative) {
    // Without a folder no slash is put in front, which would turn the relative path into one from
    // the root.
    if (folder.isEmpty()) return relative;
    return folder.endsWith(QLatin1Char('/')) ? folder + relative : folder + QLatin1Char('/') + relative;
}

} // namespace

EnvLookup processEnvironment() {
    return [](const char* name) { return qEnvironmentVariable(name); };
}

QString xdgBaseFolder(const EnvLookup& env, const char* dataHomeVar, const char* fallbackSuffix) {
    const QString base = env(dataHomeVar);
    if (!base.isEmpty() && QDir::isAbsolutePath(base)) return base;
    const QString home = env("HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home)) return joinPath(home, QString::fromUtf8(fallbackSuffix));
    return QString();
}

QString databasePath(const EnvLookup& env) {
    return joinPath(xdgBaseFolder(env, "XDG_DATA_HOME", ".local/share"), kRelativeDbPath);
}

void dbConnectionBeforeConnect(Connection& connection) {
    connection.Params.Database = databasePath();
}

} // namespace lup::storage
