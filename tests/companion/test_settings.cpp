// The companion settings file: drawn and written on first start with mode 0600, kept when present,
// never rewritten when malformed, and where it lives.
#include "companion/link/PairingSettings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/Unprivileged.h"
#include <optional>
#include <map>
#include <stdexcept>
#include <sys/stat.h>

using namespace lup;
using companion::loadOrCreateCompanionSettings;
using companion::loadOrCreateCompanionSettingsAt;

namespace {

// The returned lookup holds its own copy of the map, so it stays usable after the caller's
// temporary is gone. A variable that is not listed comes back as a null QString, and the real
// environment of the test process is not consulted.
storage::EnvLookup env(std::map<QString, QString> vars) {
    return [vars](const char* name) {
        const auto it = vars.find(QString::fromLatin1(name));
        return it == vars.end() ? QString() : it->second;
    };
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. When the open
// fails the test is marked failed and the caller gets an empty array.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The mode is set by chmod after the file is written and closed, so the umask does not alter it
// and even mode 0000 can be given to a file with content. A failed ASSERT here leaves this helper,
// not the test that called it.
void writeFile(const QString& path, const QByteArray& content, mode_t mode = 0600) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// The mask drops the file type bits and keeps the permissions together with setuid, setgid and
// sticky, so a comparison with 0600 also demands that those three are clear.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 07777;
}

// Matches the password as text, not as a number, so a draw such as 000042 is as good as any other.
const QRegularExpression kSixDigits(QStringLiteral("^[0-9]{6}$"));

TEST(Settings, FirstStartDrawsSixDigitsAndWritesThemPrivately) {
    QTemporaryDir dir;
    const QString config = dir.filePath("config"); // does not exist yet
    // HOME points to a different folder than XDG_CONFIG_HOME, so a file that landed under HOME
    // would fail the path check below.
    const auto lookup = env({{"XDG_CONFIG_HOME", config}, {"HOME", dir.filePath("home")}});
    const QString path = config + "/Tar!velin/lup.conf";
    ASSERT_EQ(companion::companionSettingsPath(lookup), path);

    const companion::CompanionSettings first = loadOrCreateCompanionSettings(lookup);

    // On failure this prints the length of the password, not the password itself.
    EXPECT_TRUE(kSixDigits.match(first.pairingPassword).hasMatch()) << first.pairingPassword.size();
    EXPECT_EQ(first.port, 47811);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(config + "/Tar!velin"), 0700u);
    const QByteArray written = readAll(path);
    // Compares the whole file: the port in use is the default 47811, yet no Port line is written
    // for it.
    EXPECT_EQ(written, "[companion]\nPairingPassword=" + first.pairingPassword.toLatin1() + "\n");
    // QDir::Hidden is needed so that a leftover temporary file whose name starts with a dot would
    // be counted too.
    EXPECT_TRUE(QDir(config + "/Tar!velin").entryList(QDir::Hidden | QDir::Files).size() == 1); // no temp left

    // Kept from now on: the same password, the file not written again.
    const QDateTime modified = QFileInfo(path).lastModified();
    EXPECT_EQ(loadOrCreateCompanionSettings(lookup).pairingPassword, first.pairingPassword);
    EXPECT_EQ(readAll(path), written);
    // A rewrite with the same bytes would pass the content check above, so the modification time
    // is compared as well.
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
}

TEST(Settings, DrawnPasswordsVary) {
    // Six digits from the CSPRNG: ten fresh files do not all get the same one.
    QSet<QString> seen;
    for (int i = 0; i < 10; ++i) {
        // A new folder for each pass makes each load a first start. With one shared file the first
        // password would be kept and the set would end with size 1.
        QTemporaryDir dir;
        seen.insert(loadOrCreateCompanionSettingsAt(dir.filePath("lup.conf")).pairingPassword);
    }
    // Asks for more than one value, not for ten: two equal draws among a million codes are rare
    // but legitimate, while ten equal ones are practically impossible.
    EXPECT_GT(seen.size(), 1);
}

TEST(Settings, PresentValuesAreKeptAsTheyStand) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lup.conf");
    // The 999999 under [other] comes first, so a reader that ignored sections would pick it up.
    // The real entry has blanks around key and value and a CRLF ending among LF lines, and an
    // unknown key follows.
    const QByteArray content = "; written by hand\n[other]\nPairingPassword=999999\n\n[companion]\n"
                               "  PairingPassword = 012345  \r\nPort=5000\nUnknown=1\n";
    writeFile(path, content);

    const companion::CompanionSettings s = loadOrCreateCompanionSettingsAt(path);

    EXPECT_EQ(s.pairingPassword, "012345"); // leading zero kept, other sections ignored
    EXPECT_EQ(s.port, 5000);
    // Nothing was missing, so nothing may be written: the blanks, the mixed line endings and the
    // comment must survive byte for byte.
    EXPECT_EQ(readAll(path), content);
}

TEST(Settings, MissingPasswordIsAddedWithoutLosingTheRest) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lup.conf");
    // Starts with mode 0644 so that the mode check below shows that adding the password also
    // narrows the file to 0600.
    writeFile(path, "[other]\nx=1\n[companion]\nPort=4000\n", 0644);

    const companion::CompanionSettings s = loadOrCreateCompanionSettingsAt(path);

    EXPECT_TRUE(kSixDigits.match(s.pairingPassword).hasMatch());
    EXPECT_EQ(s.port, 4000);
    // The new line goes directly below the section header, ahead of the Port line that was already
    // there.
    EXPECT_EQ(readAll(path),
              "[other]\nx=1\n[companion]\nPairingPassword=" + s.pairingPassword.toLatin1() + "\nPort=4000\n");
    EXPECT_EQ(modeOf(path), 0600u);

    // Without a [companion] section one is appended.
    writeFile(path, "[other]\nx=1");
    const companion::CompanionSettings t = loadOrCreateCompanionSettingsAt(path);
    // The input had no final newline. It gets one first, then a blank line, so that the header
    // does not end up glued to "x=1".
    EXPECT_EQ(readAll(path), "[other]\nx=1\n\n[companion]\nPairingPassword=" + t.pairingPassword.toLatin1() + "\n");
}

TEST(Settings, MalformedFileIsAnErrorAndStaysAsItIs) {
    struct Case {
        const char* what;
        QByteArray content;
        const char* secret; // must not appear in the message
    };
    // Ports 0 and 65536 lie just outside the valid range 1 to 65535. For the doubled password the
    // secret is 98765, the part both values share, so showing either one is caught. In the last
    // case a password could be drawn, but the bad port must stop the load before anything is
    // written.
    const Case cases[] = {
        {"five digits", "[companion]\nPairingPassword=98765\n", "98765"},
        {"seven digits", "[companion]\nPairingPassword=9876543\n", "9876543"},
        {"a letter", "[companion]\nPairingPassword=98765a\n", "98765a"},
        {"a blank inside", "[companion]\nPairingPassword=987 65\n", "987 65"},
        {"non-ASCII digits",
         "[companion]\nPairingPassword=\xEF\xBC\x99\xEF\xBC\x98\xEF\xBC\x97\xEF\xBC\x96"
         "\xEF\xBC\x95\xEF\xBC\x94\n",
         nullptr},
        {"empty", "[companion]\nPairingPassword=\n", nullptr},
        {"given twice", "[companion]\nPairingPassword=987654\nPairingPassword=987655\n", "98765"},
        {"port zero", "[companion]\nPairingPassword=987654\nPort=0\n", "987654"},
        {"port too large", "[companion]\nPairingPassword=987654\nPort=65536\n", "987654"},
        {"port not a number", "[companion]\nPairingPassword=987654\nPort=http\n", "987654"},
        {"port negative", "[companion]\nPairingPassword=987654\nPort=-1\n", "987654"},
        {"port empty", "[companion]\nPairingPassword=987654\nPort=\n", "987654"},
        {"bad port, password missing", "[companion]\nPort=99999\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("lup.conf");
        writeFile(path, c.content);
        try {
            loadOrCreateCompanionSettingsAt(path);
            // ADD_FAILURE does not throw, so the case still goes on to the file comparison after
            // the try block.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(path)) << e.what();
            EXPECT_TRUE(message.contains("companion link stays off")) << e.what();
            // A null secret means that the case has no value to look for in the message.
            if (c.secret) {
                EXPECT_FALSE(message.contains(QString::fromLatin1(c.secret))) << e.what();
            }
        }
        EXPECT_EQ(readAll(path), c.content);
    }
}

TEST(Settings, UnreadableFileIsAnErrorNotReplaced) {
    QTemporaryDir dir;
    // Root reads a mode-000 file all the same: the load runs as nobody, who may enter the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString path = dir.filePath("lup.conf");
    writeFile(path, "[companion]\nPairingPassword=987654\n", 0000);
    // The outcome travels back as text, so the checks on it run here and not inside the
    // unprivileged call.
    const std::optional<std::string> outcome = lup::test::runUnprivileged([&]() -> std::string {
        try {
            loadOrCreateCompanionSettingsAt(path);
            return "no error";
        } catch (const std::runtime_error& e) {
            return std::string("error: ") + e.what();
        }
    });
    // An empty optional means that the load could not be run as another user, which says nothing
    // about the settings code, so the test is skipped, not failed.
    if (!outcome) GTEST_SKIP() << "cannot drop privileges to nobody here";
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test: 0 when the text begins with "error: ", npos otherwise.
    EXPECT_EQ(outcome->rfind("error: ", 0), 0u) << *outcome;
    EXPECT_EQ(outcome->find("987654"), std::string::npos) << "the error must not show the password";
    ::chmod(QFile::encodeName(path).constData(), 0600);
    EXPECT_EQ(readAll(path), "[companion]\nPairingPassword=987654\n");
}

// The count of wrong codes and the pause go with the code into the file, so that a start gives a
// guesser nothing; the user's other lines stay, and a value that cannot be read pauses code pairing
// until the window has shown a fresh code.
TEST(Settings, TheCodesCountOfWrongCodesIsKeptWithIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lup.conf");
    // The password stands below Port here, so the next check also shows that the old state lines
    // are taken out and the new ones put together right under the header.
    writeFile(path, "; mine\n[companion]\nPort=5000\nPairingPassword=111111\nWrongCodes=2\n", 0600);
    companion::storePairingStateAt(path, {"222222", 7, true});
    EXPECT_EQ(readAll(path), "; mine\n[companion]\nPairingPassword=222222\nWrongCodes=7\nCodePaused=1\nPort=5000\n");
    companion::CompanionSettings s = loadOrCreateCompanionSettingsAt(path);
    EXPECT_EQ(s.pairingPassword, "222222");
    EXPECT_EQ(s.wrongCodes, 7);
    EXPECT_TRUE(s.codePaused);
    EXPECT_EQ(s.port, 5000);
    companion::storePairingStateAt(path, {"333333", 0, false});
    EXPECT_EQ(readAll(path), "; mine\n[companion]\nPairingPassword=333333\nPort=5000\n") << "nothing to keep, no line";

    // Unlike a bad port or password, these values do not make the load throw: the password is
    // still returned, but with the pause switched on.
    for (const char* bad : {"WrongCodes=lots\n", "WrongCodes=-1\n", "CodePaused=yes\n"}) {
        writeFile(path, QByteArray("[companion]\nPairingPassword=444444\n") + bad, 0600);
        s = loadOrCreateCompanionSettingsAt(path);
        EXPECT_TRUE(s.codePaused) << bad;
        EXPECT_EQ(s.pairingPassword, "444444") << bad;
    }
}

TEST(Settings, FolderFollowsTheXdgRule) {
    struct Case {
        std::map<QString, QString> vars;
        QString path;
    };
    // A relative XDG_CONFIG_HOME such as "cfg" is ignored and HOME decides. With neither variable
    // set the result is a relative path, which then depends on the working directory.
    const Case cases[] = {
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/Tar!velin/lup.conf"},
        {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}}, "/home/u/.config/Tar!velin/lup.conf"},
        {{{"HOME", "/home/u"}}, "/home/u/.config/Tar!velin/lup.conf"},
        {{}, "Tar!velin/lup.conf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(companion::companionSettingsPath(env(c.vars)), c.path);
}

} // namespace
