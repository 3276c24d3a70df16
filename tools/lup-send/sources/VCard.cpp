// vCard to birthday list (see VCard.h).
#include "VCard.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <optional>
#include <variant>

namespace lup::send {

namespace {

struct Property {
    QString name;       // upper case, without group
    QStringList params; // "NAME=value" or a bare value, as written
    // As written, with its escapes and outer blanks: how to unescape depends on the property,
    // since N has to be split first.
    QString value;
};

// Folding undone on the bytes, before decoding: a line break followed by a blank or a tab continues
// the line, and some writers fold in the middle of a multi-byte character.
QByteArray unfold(const QByteArray& data) {
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        // Points at the line feed for both kinds of break, CR LF and LF alone. In "FN:An", CR, LF,
        // blank, "na" the loop jumps from the CR to the blank and goes on with "na", giving
        // "FN:Anna".
        qsizetype next = i;
        if (data.at(i) == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n') ++next;
        if (data.at(next) == '\n' && next + 1 < data.size() &&
            (data.at(next + 1) == ' ' || data.at(next + 1) == '\t')) {
            i = next + 1; // drop the break and the one blank
            continue;
        }
        // At a break that is no fold only the current byte is copied: the CR now, its LF in the
        // next round.
        out += data.at(i);
    }
    return out;
}

QStringList splitLines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
}

std::optional<Property> parseProperty(const QString& line) {
    // The value starts after the first ":" that is not inside a quoted parameter value.
    bool quoted = false;
    // In BDAY;X="a:b":1980-05-01 the colon between the quotes is passed over and the value is
    // 1980-05-01. A line without such a colon, a blank one for example, gives nullopt, and
    // readVCards skips it.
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
    // Drops the group: "item1.BDAY" becomes "BDAY".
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
        // An unknown escape loses its backslash and keeps the character. A backslash at the very
        // end has nothing to escape and is kept.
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
    // Starts with one empty part, so that last() has something to append to even before the first
    // ";".
    QStringList parts{QString()};
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // The pair is copied whole and still escaped, so that "\;" does not split. Unescaping has
        // to wait until the parts are separated, or the two kinds of ";" would look the same.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            parts.last() += c;
            parts.last() += value.at(++i);
        } else if (c == QLatin1Char(';')) {
            parts << QString();
        } else {
            parts.last() += c;
        }
    }
    // A comma separates several values within one component: "Mary,Ann" becomes "Mary Ann". An
    // escaped comma has lost its backslash by then and becomes a blank too.
    for (QString& part : parts)
        part = unescape(part).replace(QLatin1Char(','), QLatin1Char(' ')).simplified();
    return parts;
}

// Puts the parts in spoken order: "Doe;Jane;Q.;Dr.;" gives "Dr. Jane Q. Doe". Missing components
// count as empty, and empty ones leave no double blank.
QString nameFromN(const QString& value) {
    const QStringList c = structuredComponents(value);
    const auto at = [&](int i) { return i < c.size() ? c.at(i) : QString(); };
    QStringList words;
    for (const QString& w : {at(3), at(1), at(2), at(0), at(4)})
        if (!w.isEmpty()) words << w;
    return words.join(QLatin1Char(' '));
}

// Returns the year that the parameter marks as a filler, which parseBirthday compares with the
// year of the date. A value that is not a number is passed over, as if the parameter were absent.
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

// BDAY values: YYYY-MM-DD, YYYYMMDD (either optionally followed by a time), --MMDD, --MM-DD.
// Gives the person's date, or the reason why the value is no date.
std::variant<Person, QString> parseBirthday(const QString& rawValue, const QStringList& params) {
    // Matches "19800501" and "1980-05-01T00:00:00Z", but not "1980" or "1980-05", which lack a day
    // or a month.
    static const QRegularExpression full(QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(T.*)?$"));
    static const QRegularExpression noYear(QStringLiteral("^--(\\d{2})-?(\\d{2})$"));
    const QString value = rawValue.trimmed();
    Person b;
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
        return QStringLiteral("is not a date with day and month");
    }
    // Checked before the date as a whole, because the messages below need a month that has a name.
    if (b.month < 1 || b.month > 12) return QStringLiteral("has no month %1").arg(b.month);
    // A birthday without a year is tested in the leap year 2000, so "--0229" passes. "1981-02-29"
    // exists in other years and is reported as "1981 has no 29 February"; "1981-04-31" exists in
    // none and gives "there is no 31 April".
    if (!QDate(b.year ? b.year : kNoYearPlaceholder, b.month, b.day).isValid()) {
        const QString dayMonth = QStringLiteral("%1 %2").arg(b.day).arg(QLocale::c().monthName(b.month));
        if (b.year != 0 && QDate(kNoYearPlaceholder, b.month, b.day).isValid())
            return QStringLiteral("is an impossible date: %1 has no %2").arg(b.year).arg(dayMonth);
        return QStringLiteral("is an impossible date: there is no %1").arg(dayMonth);
    }
    // The name is still empty here; readVCards fills it in.
    return b;
}

// What has been gathered of the card being read, with raw values. Nothing is judged until its END
// line, as the properties may come in any order.
struct Card {
    QString fn;
    QString n;
    // An absent BDAY only adds to the count of cards without birthday, while one with an empty
    // value is reported as no date.
    std::optional<Property> bday;
    int nested = 0; // cards inside it (vCard 2.1 AGENT), which are not read
};

QString shortened(const QString& name) {
    return name.size() <= 40 ? name : name.left(40) + QStringLiteral("...");
}

} // namespace

Persons readVCards(const QByteArray& data) {
    // Stateless makes a multi-byte character cut off at the end of the data an error; otherwise
    // the decoder would wait for the rest of it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(unfold(data));
    if (decoder.hasError()) throw UsageError("the vCard file is not valid UTF-8");
    // A byte order mark left in place would become part of the first property name, so the first
    // BEGIN would not be recognised.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    Persons list;
    std::optional<Card> card;
    int depth = 0;
    int cards = 0;
    for (const QString& line : splitLines(text)) {
        const std::optional<Property> p = parseProperty(line);
        if (!p) continue;
        if (p->name == QLatin1String("BEGIN") &&
            p->value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            // Only the outermost BEGIN opens a card. For BEGIN, BEGIN, END, END the depth goes 1,
            // 2, 1, 0: one card with nested at 1, finished by the last END.
            if (depth++ == 0)
                card.emplace();
            else if (card)
                ++card->nested;
            continue;
        }
        if (p->name == QLatin1String("END") &&
            p->value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            // The order of the tests matters: a stray END at depth 0 must not lower the depth
            // below zero, and the END of an inner card lowers it but finishes nothing.
            if (depth == 0 || --depth > 0 || !card) continue;
            // Counts every finished card, also those skipped below, so that "entry 3" in a warning
            // is the third card of the input.
            ++cards;
            const Card c = *std::exchange(card, std::nullopt);
            // FN is the name as its owner wants it shown; N serves only when FN is missing or
            // blank.
            QString name = (c.fn.trimmed().isEmpty() ? nameFromN(c.n) : unescape(c.fn)).trimmed();
            // Comes before all the warnings: a card without a birthday is merely counted, whatever
            // else may be wrong with it.
            if (!c.bday) {
                ++list.withoutBirthday;
                continue;
            }
            const QString shown = name.isEmpty() ? QStringLiteral("entry %1").arg(cards) : shortened(name);
            if (c.nested > 0)
                list.warnings << QStringLiteral("%1: %2 card(s) inside this card were not read; give each "
                                                "person a card of their own")
                                     .arg(shown)
                                     .arg(c.nested);
            std::variant<Person, QString> b = parseBirthday(c.bday->value, c.bday->params);
            if (const QString* reason = std::get_if<QString>(&b)) {
                list.warnings
                    << QStringLiteral("%1: birthday \"%2\" %3; skipped").arg(shown, c.bday->value.trimmed(), *reason);
                continue;
            }
            if (name.isEmpty()) {
                list.warnings << QStringLiteral("%1 has a birthday but no name; skipped").arg(shown);
                continue;
            }
            // Measured after unescaping and trimming, on the full name and not on the shortened
            // one. A name that is too long is skipped, not cut.
            if (name.size() > kMaxNameLength) {
                list.warnings << QStringLiteral("%1: the name has %2 characters, more than %3; skipped")
                                     .arg(shown)
                                     .arg(name.size())
                                     .arg(kMaxNameLength);
                continue;
            }
            if (name.contains(QLatin1Char(';'))) {
                name.replace(QLatin1Char(';'), QLatin1Char(','));
                list.warnings << QStringLiteral("%1: \";\" cannot travel in a name, written as \",\"").arg(name);
            }
            Person person = std::get<Person>(b);
            person.name = name;
            list.persons.push_back(person);
            continue;
        }
        if (depth != 1 || !card) continue; // outside a card, or inside an embedded one
        // vCard 3.0 writes an embedded card as the escaped text of AGENT.
        if (p->name == QLatin1String("AGENT") && p->value.trimmed().startsWith(QLatin1String("BEGIN:VCARD"),
                                                                                 Qt::CaseInsensitive))
            ++card->nested;
        // The first FN and N that are not empty win, and the first BDAY wins even if its value
        // turns out to be no date.
        if (p->name == QLatin1String("FN") && card->fn.isEmpty())
            card->fn = p->value;
        else if (p->name == QLatin1String("N") && card->n.isEmpty())
            card->n = p->value;
        else if (p->name == QLatin1String("BDAY") && !card->bday)
            card->bday = p;
    }
    // Cards that never reach their END are not counted, so an input with nothing but an unfinished
    // card ends here as well.
    if (cards == 0) throw UsageError("the input holds no vCard (BEGIN:VCARD ... END:VCARD)");
    return list;
}

VCardList convertVCards(const QByteArray& data, const DateFormat& format, const PersonRules& rules) {
    Persons persons = readVCards(data);
    // Changes names and years in place and adds its own warnings, so it has to run before the
    // entries and the warnings are put into the result.
    applyPersonRules(persons, rules);
    return {toListEntries(persons.persons, format), persons.warnings, persons.withoutBirthday};
}

} // namespace lup::send
