/*
 * Answers the two companion commands from the bond file and turns the outcome into an exit status.
 * The argc/argv form converts the arguments and passes them to the other form, which checks their
 * shape before it opens the store. Results go to stdout and complaints to stderr, so a script can
 * read the list by itself.
 */
#include "shell/CompanionCommands.h"

#include "companion/link/Bonds.h"

#include <cstdio>

namespace lup::shell {

namespace {

void out(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
}

void err(const QString& line) {
    std::fputs((QStringLiteral("lupWin: ") + line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

// Local time to the minute, or "-" for an invalid time.
QString when(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("-");
}

} // namespace

std::optional<int> runCompanionCommand(const QStringList& arguments, const QString& bondFile) {
    const qsizetype list = arguments.indexOf(QStringLiteral("--companions"));
    const qsizetype forget = arguments.indexOf(QStringLiteral("--forget-companion"));
    if (list < 0 && forget < 0) return std::nullopt;
    // The command must stand alone: "--companions" is one argument, "--forget-companion NAME" two
    // with the option first. "--upcoming --companions" has two where one is allowed, so it gives
    // the usage line and status 2. Past this check arguments.at(1) exists for the forget branch.
    if (arguments.size() != (list >= 0 ? 1 : 2) || (forget >= 0 && forget != 0)) {
        err(QStringLiteral("usage: lupWin --companions | lupWin --forget-companion NAME|all"));
        return 2;
    }
    companion::DesktopBondStore store(bondFile);
    try {
        if (list >= 0) {
            const QList<companion::DesktopBond> bonds = store.bonds();
            if (bonds.isEmpty()) out(QStringLiteral("no companion is paired"));
            for (const companion::DesktopBond& b : bonds)
                out(QStringLiteral("%1\tfrom %2\tpaired %3\tlast used %4")
                        .arg(b.name, b.address, when(b.made), when(b.lastUsed)));
            return 0;
        }
        const QString name = arguments.at(1);
        const int removed = store.forget(name);
        // A name that matches nothing is a failure, so a mistyped one does not pass for a removal.
        if (removed == 0) {
            err(QStringLiteral("no companion named \"%1\" is paired (lupWin --companions lists them)").arg(name));
            return 1;
        }
        out(QStringLiteral("forgot %1 companion%2; it pairs again only with the code")
                .arg(removed)
                .arg(removed == 1 ? QString() : QStringLiteral("s")));
        return 0;
    } catch (const std::exception& e) {
        err(QString::fromUtf8(e.what()));
        return 1;
    }
}

std::optional<int> runCompanionCommand(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Ordinary starts leave here, before the default path of the bond file is worked out.
    if (!arguments.contains(QStringLiteral("--companions")) && !arguments.contains(QStringLiteral("--forget-companion")))
        return std::nullopt;
    return runCompanionCommand(arguments, companion::DesktopBondStore::defaultPath());
}

} // namespace lup::shell
