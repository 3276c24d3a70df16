// `lupWin --companions` and `lupWin --forget-companion NAME|all`: the bonds of this user's desktop,
// listed or removed in the bond file. A running lupWin reads that file at every bonded connection, so
// a forgotten companion is refused at once, whether or not the desktop runs. No display is needed.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lup::shell {

// The exit status when the arguments ask for a companion command (its output written to stdout,
// errors to stderr); nullopt when they do not.
std::optional<int> runCompanionCommand(const QStringList& arguments, const QString& bondFile);
std::optional<int> runCompanionCommand(int argc, char** argv);

} // namespace lup::shell
