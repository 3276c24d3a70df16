/*
 * Decides from the environment and the -platform option, before Qt starts, whether only X11 would
 * be tried without a display to reach.
 */
#include "shell/GraphicalSession.h"

#include <QStringList>
#include <cstring>

namespace lup::shell {

bool graphicalSessionMissing(const storage::EnvLookup& env, const QString& platformArgument) {
    if (!env("DISPLAY").isEmpty() || !env("WAYLAND_DISPLAY").isEmpty()) return false;
    const QString platform = platformArgument.isEmpty() ? env("QT_QPA_PLATFORM") : platformArgument;
    // Qt tries the entries of a ';'-separated list in turn; "name:options" passes options to one.
    for (const QString& entry : platform.split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        // One entry other than xcb is enough to leave the decision to Qt: "wayland;xcb" returns
        // false, "xcb" or an empty list ends in true.
        if (!name.isEmpty() && name != QLatin1String("xcb")) return false;
    }
    return true;
}

QString platformArgument(int argc, const char* const* argv) {
    // The bound leaves out a last argument, which has no value after it.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return QString();
}

} // namespace lup::shell
