// The translations of the built-in texts: each language's file translates every text and keeps its
// placeholders; the translator follows the code exactly as written, Qt's own texts with it.
#include "shell/LanguageTexts.h"
#include "shell/Translations.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using lup::shell::builtInCaptions;
using lup::shell::useBuiltInLanguage;

namespace {

// A message without a translation element keeps an empty translation and unfinished at false, so
// the check for emptiness is what reports it.
struct Message {
    QString source, translation;
    bool unfinished = false;
};

// Elements are matched by name alone, and source and translation fill the message begun last. A
// file that cannot be opened gives an empty list, which the caller has to refuse.
QList<Message> readTs(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&file);
    QList<Message> messages;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("message")) {
            messages << Message{};
        } else if (xml.name() == QLatin1String("source") && !messages.isEmpty()) {
            messages.back().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation") && !messages.isEmpty()) {
            // The attribute is read first: readElementText moves the reader on to the end tag,
            // which carries no attributes.
            messages.back().unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            messages.back().translation = xml.readElementText();
        }
    }
    // The loop also ends on a parse error, with the messages read so far; without this check a
    // broken file would pass as a short one.
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return messages;
}

// %1, %2, %weekday%, %age%: what the code fills in.
QSet<QString> placeholders(const QString& text) {
    // As a set, order and repetition do not count: "%2 %1 %1" and "%1 %2" both give {%1, %2}, so a
    // translation may rearrange its sentence.
    static const QRegularExpression pattern(QStringLiteral("%[0-9]|%[a-z]+%"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& m : pattern.globalMatch(text))
        found << m.captured();
    return found;
}

} // namespace

TEST(Translations, EveryLanguageTranslatesEveryTextWithItsPlaceholders) {
    const QStringList files = QDir(QStringLiteral(LUP_TRANSLATIONS_DIR)).entryList({"lupWin_*.ts"}, QDir::Files);
    // A wrong folder yields no names and stops here, instead of passing with a loop that never
    // runs.
    ASSERT_EQ(files.size(), lup::shell::translatedLanguageCodes().size()) << "one file per translated code";
    QSet<QString> english;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QList<Message> messages = readTs(QStringLiteral(LUP_TRANSLATIONS_DIR "/") + name);
        ASSERT_FALSE(messages.isEmpty());
        QSet<QString> sources;
        for (const Message& m : messages) {
            sources << m.source;
            EXPECT_FALSE(m.unfinished) << "unfinished: " << m.source.toStdString();
            EXPECT_FALSE(m.translation.isEmpty()) << "untranslated: " << m.source.toStdString();
            EXPECT_EQ(placeholders(m.translation), placeholders(m.source))
                << m.source.toStdString() << " -> " << m.translation.toStdString();
        }
        // The first file's sources become the reference for the files after it; a text missing
        // from one of them, or found only there, fails.
        if (english.isEmpty()) english = sources;
        EXPECT_EQ(sources, english) << "every file holds the same texts";
    }
}

TEST(Translations, FollowTheCodeAsWrittenAndBringQtsOwnTexts) {
    struct Case {
        const char* code;
        bool translated;
        const char* caption;
        const char* cancel; // a text of Qt's own (a box's button)
    };
    // The order matters: each row starts from the language the previous one left, so "EN" after
    // "DE" shows that the German texts are gone again.
    const Case cases[] = {
        {"DE", true, "Wiegenfestwecker", "Abbrechen"},
        {"EN", false, "Natal-Alert", "Cancel"},
        {"FR", true, "Alerte anniversaires", "Annuler"},
        {"PT", true, "Alerta de aniversário", "Cancelar"},
        {"ZH", true, "生日提醒", "取消"},
        {"de", false, "Natal-Alert", "Cancel"},
        {"", false, "Natal-Alert", "Cancel"},
        {"XX", false, "Natal-Alert", "Cancel"},
        {"DE", true, "Wiegenfestwecker", "Abbrechen"}, // back again after the others
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(useBuiltInLanguage(c.code), c.translated);
        // The code is kept even when nothing is translated: "XX" returns false above, yet is
        // reported as "XX" with the English caption.
        EXPECT_EQ(lup::shell::builtInLanguage(), c.code);
        EXPECT_EQ(builtInCaptions().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel));
    }
}
