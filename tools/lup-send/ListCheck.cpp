// The check of a list text before sending (see ListCheck.h).
#include "ListCheck.h"

#include "companion/link/ShownText.h"
#include "SendOptions.h"

#include <QRegularExpression>
#include <vector>

namespace lup::send {

namespace {

struct Field {
    QString text;
    qsizetype offset; // where it begins in the list text
};

// Line and column (both from 1) of a position of the text.
QString position(const QString& text, qsizetype offset) {
    const qsizetype lineStart = offset == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), offset - 1) + 1;
    const qsizetype line = text.left(offset).count(QLatin1Char('\n')) + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(offset - lineStart + 1);
}

// A field as it is shown in a message: one line, not too long.
QString shown(QString field) {
    field = field.trimmed();
    field.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    field = companion::withoutControlCharacters(field);
    return field.size() > 40 ? field.left(40) + QStringLiteral("…") : field;
}

const char* const kExpected =
    "expected groups of three \";\"-separated fields, name;birthday;0 or 1; (such as Alpha;24.12.1980;0;)";

// Where a field begins, blanks and line breaks before it skipped.
[[noreturn]] void notAList(const QString& text, const Field& field, const QString& what) {
    qsizetype offset = field.offset;
    while (offset < field.offset + field.text.size() && text.at(offset).isSpace())
        ++offset;
    throw UsageError(QStringLiteral("the input is not a birthday list: %1: %2; %3")
                         .arg(position(text, offset), what, QString::fromLatin1(kExpected))
                         .toStdString());
}

} // namespace

int checkListText(const QString& text) {
    if (text.isEmpty()) return 0;
    std::vector<Field> fields;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1Char(';'), start);
        fields.push_back({text.mid(start, end < 0 ? -1 : end - start), start});
        if (end < 0) break;
        start = end + 1;
    }
    if (fields.back().text.trimmed().isEmpty()) fields.pop_back();

    // In the order of the text: a third field out of place, then a last group that is not whole.
    const size_t whole = fields.size() - fields.size() % 3;
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    for (size_t i = 2; i < whole; i += 3) {
        const Field& noYear = fields[i];
        if (!noYear.text.isEmpty() && !wholeNumber.match(noYear.text).hasMatch())
            notAList(text, noYear, QStringLiteral("\"%1\" stands where 0 or 1 belongs (whether the year is unknown)")
                                       .arg(shown(noYear.text)));
    }
    if (whole < fields.size()) {
        const size_t count = fields.size() - whole;
        notAList(text, fields[whole],
                 QStringLiteral("\"%1\" begins a group of only %2 field%3")
                     .arg(shown(fields[whole].text))
                     .arg(count)
                     .arg(count == 1 ? QString() : QStringLiteral("s")));
    }
    return int(fields.size() / 3);
}

} // namespace lup::send
