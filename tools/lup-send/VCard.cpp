// vCard to birthday list (see VCard.h).
#include "VCard.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringDecoder>
#include <optional>

namespace lup::send {

namespace {

// The value is kept exactly as written, escapes included, because N has to be split at its
// unescaped ";" before anything is unescaped.
struct Property {
    QString name;       // upper case, without group
    QStringList params; // "NAME=value" or a bare value, as written
    QString value;
};

// Lines with folding undone: a line break followed by a blank or a tab continues the line.
QStringList unfold(const QString& text) {
    QStringList lines;
    const QStringList raw = text.split(QLatin1Char('\n'));
    for (QString line : raw) {
        // The carriage return goes before lines are joined, or a folded CRLF file would keep one
        // in the middle of a value.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // Only the one leading blank or tab is dropped: "BDAY:1990-" followed by " 05-17" gives
        // "BDAY:1990-05-17". A blank at the start of the very first line has nothing to continue,
        // so that line stands alone.
        if (!lines.isEmpty() && (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))))
            lines.last() += line.mid(1);
        else
            lines << line;
    }
    return lines;
}

// "item1.BDAY;VALUE=date:1990-05-17" gives the name BDAY, the parameter "VALUE=date" and the value
// "1990-05-17". A line without an unquoted colon gives nullopt, and convertVCards passes over it.
std::optional<Property> parseProperty(const QString& line) {
    // The value starts after the first ":" that is not inside a quoted parameter value.
    bool quoted = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(':') && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon < 0) return std::nullopt;
    Property p;
    p.value = line.mid(colon + 1);
    QStringList head = line.left(colon).split(QLatin1Char(';'));
    QString name = head.takeFirst().toUpper();
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0) name = name.mid(dot + 1);
    p.name = name;
    p.params = head;
    return p;
}

// Text value escapes of vCard: \\, \, \; \n.
QString unescape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has no partner and is copied as it stands.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar e = value.at(++i);
            out += (e == QLatin1Char('n') || e == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : e;
        } else {
            out += c;
        }
    }
    return out;
}

// The components of N (family; given; additional; prefixes; suffixes) split at unescaped ";".
QStringList structuredComponents(const QString& value) {
    // Starting with one empty component keeps parts.last() valid, and an empty value yields one
    // empty part.
    QStringList parts{QString()};
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // The escape pair is copied whole, so "\;" does not split here and is still there for
        // unescape to resolve below.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            parts.last() += c;
            parts.last() += value.at(++i);
        } else if (c == QLatin1Char(';')) {
            parts << QString();
        } else {
            parts.last() += c;
        }
    }
    for (QString& part : parts)
        part = unescape(part).replace(QLatin1Char(','), QLatin1Char(' ')).simplified();
    return parts;
}

// Puts the components in spoken order and leaves out empty or absent ones: "Berg;Anna;Maria;Dr.;"
// becomes "Dr. Anna Maria Berg".
QString nameFromN(const QString& value) {
    const QStringList c = structuredComponents(value);
    const auto at = [&](int i) { return i < c.size() ? c.at(i) : QString(); };
    QStringList words;
    for (const QString& w : {at(3), at(1), at(2), at(0), at(4)})
        if (!w.isEmpty()) words << w;
    return words.join(QLatin1Char(' '));
}

// Returns the year that the parameter marks as a filler, quoted or not. parseBirthday drops the
// year only if the date carries that same one.
std::optional<int> omitYear(const QStringList& params) {
    for (const QString& param : params) {
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        if (eq > 0 && param.left(eq).trimmed().compare(QLatin1String("X-APPLE-OMIT-YEAR"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int year = param.mid(eq + 1).remove(QLatin1Char('"')).trimmed().toInt(&ok);
            if (ok) return year;
        }
    }
    return std::nullopt;
}

struct Birthday {
    int year = 0; // 0: not given
    int month = 0;
    int day = 0;
};

// BDAY values: YYYY-MM-DD, YYYYMMDD (either optionally followed by a time), --MMDD, --MM-DD.
std::optional<Birthday> parseBirthday(const QString& rawValue, const QStringList& params) {
    static const QRegularExpression full(QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(T.*)?$"));
    static const QRegularExpression noYear(QStringLiteral("^--(\\d{2})-?(\\d{2})$"));
    const QString value = rawValue.trimmed();
    Birthday b;
    // Each hyphen is optional by itself, and a time after "T" is matched but ignored. A year
    // written 0000 ends up as 0 and so counts as not given.
    if (const auto m = full.match(value); m.hasMatch()) {
        b.year = m.captured(1).toInt();
        b.month = m.captured(2).toInt();
        b.day = m.captured(3).toInt();
        const std::optional<int> omitted = omitYear(params);
        // 1604 is the year address books write when the year is unknown.
        if (b.year == 1604 || (omitted && *omitted == b.year)) b.year = 0;
    } else if (const auto n = noYear.match(value); n.hasMatch()) {
        b.month = n.captured(1).toInt();
        b.day = n.captured(2).toInt();
    } else {
        return std::nullopt;
    }
    // The patterns check only digits, so the calendar check happens here: "--02-29" passes by way
    // of the placeholder year, while "1990-02-29" is refused.
    if (!QDate(b.year ? b.year : kNoYearPlaceholder, b.month, b.day).isValid()) return std::nullopt;
    return b;
}

// The raw values of the card being read; they are unescaped and judged only when its END arrives,
// since properties may come in any order.
struct Card {
    QString fn;
    QString n;
    std::optional<Property> bday;
};

} // namespace

// Walks the unfolded lines once: BEGIN opens a card, properties fill it, and the END that closes
// the outermost card turns it into an entry, a warning or a count in withoutBirthday.
VCardList convertVCards(const QByteArray& data, const DateFormat& format) {
    // Stateless makes a sequence cut off at the end of the data an error instead of a state held
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError()) throw UsageError("the vCard file is not valid UTF-8");
    // A mark left in front would become part of the first property name, and the first BEGIN would
    // not be recognised.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    VCardList list;
    std::optional<Card> card;
    int depth = 0;
    int cards = 0;
    for (const QString& line : unfold(text)) {
        const std::optional<Property> p = parseProperty(line);
        if (!p) continue;
        if (p->name == QLatin1String("BEGIN") &&
            p->value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            // Only the outermost BEGIN starts a card; an embedded one just raises the depth, so
            // the outer card's values survive.
            if (depth++ == 0) card.emplace();
            continue;
        }
        if (p->name == QLatin1String("END") &&
            p->value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            // The test for 0 comes first, so a stray END cannot take the depth below zero. An
            // embedded card's END only lowers it.
            if (depth == 0 || --depth > 0 || !card) continue;
            ++cards;
            const Card c = *std::exchange(card, std::nullopt);
            // nameFromN unescapes its parts itself, so only FN goes through unescape here.
            QString name = (c.fn.trimmed().isEmpty() ? nameFromN(c.n) : unescape(c.fn)).trimmed();
            if (!c.bday) {
                ++list.withoutBirthday;
                continue;
            }
            // The number counts every completed card, also those without a birthday, so "entry 3"
            // is the third card in the input.
            const QString shown = name.isEmpty() ? QStringLiteral("entry %1").arg(cards) : name;
            const std::optional<Birthday> b = parseBirthday(c.bday->value, c.bday->params);
            if (!b) {
                list.warnings << QStringLiteral("%1: birthday \"%2\" is not a date with day and month; skipped")
                                     .arg(shown, c.bday->value.trimmed());
                continue;
            }
            if (name.isEmpty()) {
                list.warnings << QStringLiteral("%1 has a birthday but no name; skipped").arg(shown);
                continue;
            }
            // Checked after unescaping, because "Berg\; Anna" holds a real ";" only then. The
            // warning shows the name as changed.
            if (name.contains(QLatin1Char(';'))) {
                name.replace(QLatin1Char(';'), QLatin1Char(','));
                list.warnings << QStringLiteral("%1: \";\" cannot travel in a name, written as \",\"").arg(name);
            }
            // "--05-17" is written as 17 May 2000 with "1", "1990-05-17" with its own year and
            // "0". The flag alone tells a placeholder from a real birth year 2000.
            list.entries.push_back({name, format.format(b->year ? b->year : kNoYearPlaceholder, b->month, b->day),
                                    b->year ? QStringLiteral("0") : QStringLiteral("1")});
            continue;
        }
        if (depth != 1 || !card) continue; // outside a card, or inside an embedded one
        // The first FN or N that is not empty wins, and the first BDAY wins even if its value
        // later proves unusable.
        if (p->name == QLatin1String("FN") && card->fn.isEmpty())
            card->fn = p->value;
        else if (p->name == QLatin1String("N") && card->n.isEmpty())
            card->n = p->value;
        else if (p->name == QLatin1String("BDAY") && !card->bday)
            card->bday = p;
    }
    // Counts cards, not entries: input whose cards all lack a birthday returns an empty list, and
    // the caller must handle that.
    if (cards == 0) throw UsageError("the input holds no vCard (BEGIN:VCARD ... END:VCARD)");
    return list;
}

} // namespace lup::send
