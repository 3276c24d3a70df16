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
    QStringList params; // "NAME=value" or a bare value, as written
    // As written, with its escapes and outer blanks: how to unescape depends on the property,
    // since N has to be split first.
    QString value;
};

// One unfolded line at a time, decoded, so that the cost of a card does not depend on the size of the
// file around it. Folding is undone on the bytes, before decoding: a line break followed by a blank or a
// tab continues the line, and some writers fold in the middle of a multi-byte character.
class LineReader {
public:
    explicit LineReader(const QByteArray& data) : data_(data) {}

    // The next line, without its line break; false after the last one. Throws UsageError when the
    // bytes are not UTF-8.
    bool next(QString& line) {
        if (pos_ > data_.size()) return false;
        const QByteArrayView bytes = unfoldedLine();
        line.resize(decoder_.requiredSpace(bytes.size()));
        const QChar* end = decoder_.appendToBuffer(line.data(), bytes);
        if (decoder_.hasError()) throw UsageError("the vCard file is not valid UTF-8");
        line.truncate(end - line.constData());
        // A byte order mark opens a file, and each file joined to it (cat a.vcf b.vcf): none is text.
        qsizetype marks = 0;
        while (marks < line.size() && line.at(marks) == QChar(0xFEFF))
            ++marks;
        line.remove(0, marks);
        return true;
    }

private:
    // The bytes of the next line; a view into the data when it is not folded.
    QByteArrayView unfoldedLine() {
        const QByteArrayView all(data_);
        bool folded = false;
        for (;;) {
            const qsizetype nl = all.indexOf('\n', pos_);
            const qsizetype stop = nl < 0 ? all.size() : nl;
            QByteArrayView piece = all.sliced(pos_, stop - pos_);
            const bool continues = nl >= 0 && nl + 1 < all.size() && (all.at(nl + 1) == ' ' || all.at(nl + 1) == '\t');
            pos_ = nl < 0 ? all.size() + 1 : nl + (continues ? 2 : 1);
            if (!continues && !folded) return piece.endsWith('\r') ? piece.chopped(1) : piece;
            if (!folded) buffer_.clear();
            folded = true;
            if (continues && piece.endsWith('\r')) piece.chop(1);
            buffer_ += piece;
            if (!continues) {
                if (buffer_.endsWith('\r')) buffer_.chop(1);
                return buffer_;
            }
        }
    }

    const QByteArray& data_;
    qsizetype pos_ = 0;
    QByteArray buffer_; // a folded line joined
    QStringDecoder decoder_{QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

// The properties a card is read for; the others are passed over without being taken apart.
enum class Key { Other, Begin, End, Agent, Fn, N, Bday };

// name as the property's name in upper case (as written it may be in any case, and the group is gone).
bool isName(QStringView name, QLatin1StringView upper) {
    if (name.size() != upper.size()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c >= 0x80) return name.toString().toUpper() == upper; // what toUpper makes of other letters
        if ((c >= 'a' && c <= 'z' ? c - 32 : c) != char16_t(upper.at(i).unicode())) return false;
    }
    return true;
}

Key keyOf(QStringView name) {
    static const std::pair<QLatin1StringView, Key> keys[] = {
        {QLatin1StringView("BEGIN"), Key::Begin}, {QLatin1StringView("END"), Key::End},
        {QLatin1StringView("AGENT"), Key::Agent}, {QLatin1StringView("FN"), Key::Fn},
        {QLatin1StringView("N"), Key::N},         {QLatin1StringView("BDAY"), Key::Bday}};
    for (const auto& [upper, key] : keys)
        if (isName(name, upper)) return key;
    return Key::Other;
}

struct Line {
    Key key = Key::Other;
    QStringView head;  // name and parameters
    QStringView value; // after the ":"
};

std::optional<Line> parseLine(QStringView line) {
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
    const QStringView head = line.first(colon);
    const qsizetype semicolon = head.indexOf(QLatin1Char(';'));
    QStringView name = semicolon < 0 ? head : head.first(semicolon);
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0) name = name.sliced(dot + 1);
    return Line{keyOf(name), head, line.sliced(colon + 1)};
}

Property propertyOf(const Line& line) {
    QStringList params = line.head.toString().split(QLatin1Char(';'));
    params.removeFirst();
    return {params, line.value.toString()};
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
    LineReader lines(data);
    QString text;
    Persons list;
    std::optional<Card> card;
    int depth = 0;
    int cards = 0;
    while (lines.next(text)) {
        const std::optional<Line> p = parseLine(text);
        if (!p) continue;
        if (p->key == Key::Begin && p->value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            if (depth++ == 0)
                card.emplace();
            else if (card)
                ++card->nested;
            continue;
        }
        if (p->key == Key::End && p->value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            if (depth == 0 || --depth > 0 || !card) continue;
            ++cards;
            const Card c = *std::exchange(card, std::nullopt);
            QString name = (c.fn.trimmed().isEmpty() ? nameFromN(c.n) : unescape(c.fn)).trimmed();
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
        if (p->key == Key::Agent && p->value.trimmed().startsWith(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive))
            ++card->nested;
        if (p->key == Key::Fn && card->fn.isEmpty())
            card->fn = p->value.toString();
        else if (p->key == Key::N && card->n.isEmpty())
            card->n = p->value.toString();
        else if (p->key == Key::Bday && !card->bday)
            card->bday = propertyOf(*p);
    }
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
