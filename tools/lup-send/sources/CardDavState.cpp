// What a CardDAV source keeps between runs (see CardDavSource.h): which books, their sync tokens,
// and per card its ETag and what it gave. JSON, written straight as text (a book of 10 000 cards
// would otherwise spend most of a no-change run building the document) and read with QJsonDocument.
#include "CardDavSource.h"

#include "OwnerOnlyFile.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lup::send {

namespace {

// 268435456 bytes, the most loadState() reads. A longer file is cut there, no longer parses as
// JSON and so counts as no state.
constexpr qint64 kStateBytes = qint64(256) << 20; // the state file lup-send wrote
// loadState() takes this exact number only, so raising it drops every state file already written
// and the next run starts afresh.
constexpr int kStateVersion = 2;                  // 2: the home whose books are followed

// A JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8 in runs.
void putText(QByteArray& out, const QString& text) {
    out += '"';
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        if (end > start) out += QStringView(text).mid(start, end - start).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // Runs end only at an ASCII character. Both halves of a surrogate pair lie above 0x20, so
        // a pair is never split between two toUtf8() calls.
        if (u != u'"' && u != u'\\' && u >= 0x20) continue;
        flush(i);
        start = i + 1;
        if (u == u'"' || u == u'\\') {
            out += '\\';
            out += char(u);
        } else {
            out += "\\u00";
            out += "0123456789abcdef"[u >> 4];
            out += "0123456789abcdef"[u & 15];
        }
    }
    // The run after the last escape; a text without escapes is written here in one piece.
    flush(text.size());
    out += '"';
}

void putStrings(QByteArray& out, const QStringList& texts) {
    out += '[';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        putText(out, texts.at(i));
    }
    out += ']';
}

} // namespace

// Builds the whole document in memory before it touches the file. The keys and array positions
// written here are the ones loadState() reads back, so change both together, along with
// kStateVersion.
void CardDavSource::saveState() {
    if (config_.statePath.isEmpty()) return;
    QByteArray out;
    out.reserve(savedState_.size() + 4096);
    out += "{\"version\":" + QByteArray::number(kStateVersion) + ",\"location\":";
    putText(out, config_.location);
    out += ",\"user\":";
    putText(out, config_.account.user);
    out += ",\"selection\":";
    putStrings(out, config_.books);
    out += ",\"home\":";
    putText(out, home_.toString());
    out += ",\"books\":[";
    for (size_t b = 0; b < books_.size(); ++b) {
        const Book& book = books_[b];
        if (b) out += ',';
        out += "{\"url\":";
        putText(out, book.url.toString());
        out += ",\"name\":";
        putText(out, book.name);
        out += book.canSync ? ",\"canSync\":true,\"token\":" : ",\"canSync\":false,\"token\":";
        putText(out, book.token);
        out += ",\"cards\":{";
        bool firstCard = true;
        for (const auto& [href, card] : book.cards) {
            // std::exchange returns the old value: true for the first card, which gets no comma,
            // and false from then on.
            if (!std::exchange(firstCard, false)) out += ',';
            putText(out, href);
            out += ":{\"etag\":";
            putText(out, card.etag);
            out += ",\"persons\":[";
            for (size_t i = 0; i < card.persons.size(); ++i) {
                const Person& p = card.persons[i];
                if (i) out += ',';
                out += '[';
                putText(out, p.name);
                // A person is an array, not an object: name, year, month, day at positions 0 to 3.
                out += ',' + QByteArray::number(p.year) + ',' + QByteArray::number(p.month) + ',' +
                       QByteArray::number(p.day) + ']';
            }
            out += "],\"warnings\":";
            putStrings(out, card.warnings);
            out += card.withoutBirthday ? ",\"withoutBirthday\":true" : ",\"withoutBirthday\":false";
            // Written only when true; loadState() reads an absent key as false.
            if (card.unserved) out += ",\"unserved\":true";
            out += '}';
        }
        out += "}}";
    }
    out += "]}";
    if (out == savedState_) return; // nothing changed: the file stays as it is
    writePrivateFile(config_.statePath, out);
    // Set only after the write. If writePrivateFile() throws, the old text stays and the next save
    // tries again.
    savedState_ = std::move(out);
}

// All or nothing: each early return leaves books_, home_ and savedState_ untouched, because the
// books are gathered in a local vector first.
void CardDavSource::loadState() {
    QFile file(config_.statePath);
    if (config_.statePath.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.read(kStateBytes);
    // Bytes that are not JSON give an empty object, whose version reads as 0 and fails the next
    // test.
    const QJsonObject state = QJsonDocument::fromJson(bytes).object();
    // A state of another server, user or choice of books is not ours: start afresh.
    if (state.value("version").toInt() != kStateVersion || state.value("location").toString() != config_.location ||
        state.value("user").toString() != config_.account.user ||
        state.value("selection").toVariant().toStringList() != config_.books)
        return;
    const QUrl home(state.value("home").toString());
    // An empty home is accepted, since saveState() writes one when home_ is empty; any other must
    // be an absolute URL.
    if (!home.isEmpty() && (!home.isValid() || home.scheme().isEmpty())) return;
    std::vector<Book> loaded;
    for (const QJsonValue& b : state.value("books").toArray()) {
        const QJsonObject o = b.toObject();
        Book book{QUrl(o.value("url").toString()), o.value("name").toString(), o.value("canSync").toBool(),
                  o.value("token").toString(), {}, {}};
        if (!book.url.isValid() || book.url.scheme().isEmpty()) return;
        const QJsonObject cards = o.value("cards").toObject();
        for (auto it = cards.begin(); it != cards.end(); ++it) {
            const QJsonObject c = it.value().toObject();
            Card card;
            card.etag = c.value("etag").toString();
            card.warnings = c.value("warnings").toVariant().toStringList();
            card.withoutBirthday = c.value("withoutBirthday").toBool();
            card.unserved = c.value("unserved").toBool();
            for (const QJsonValue& p : c.value("persons").toArray()) {
                const QJsonArray a = p.toArray();
                const Person person{a.at(0).toString(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()};
                // Year 0 is checked as 2000, a leap year, so 29 February without a year passes.
                if (person.name.isEmpty() ||
                    !QDate(person.year ? person.year : 2000, person.month, person.day).isValid())
                    return; // not a state this program wrote
                card.persons.push_back(person);
            }
            book.cards[it.key()] = card;
        }
        loaded.push_back(std::move(book));
    }
    books_ = std::move(loaded);
    // A home is kept only together with books found in it.
    home_ = books_.empty() ? QUrl() : home;
    // The bytes as read, not a rebuilt text: saveState() compares with them and leaves an
    // unchanged file alone.
    savedState_ = bytes;
}

} // namespace lup::send
