// CardDAV address books (see CardDavSource.h).
#include "CardDavSource.h"

#include "DavXml.h"
#include "MultistatusReader.h"
#include "OwnerOnlyFile.h"
#include "UsageError.h"
#include "VCard.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace lup::send {

namespace {

// Turns the address books of a CardDAV server into a list of persons, asking on repeated runs only
// for what changed where the server supports it. read() drives the rest: it restores the books
// from the state file or discovers them, brings each up to date with syncBook(), writes the state
// back and merges what the cards gave. Listings are parsed whole, while REPORT answers stream
// through a MultistatusReader whose callback edits the book's card map. A book's token and cards
// belong together: the token is stored only after the cards have been read, so a failed run
// repeats work and loses no change.
constexpr qint64 kSmallAnswer = 1 << 20;          // discovery, the list of books, an error's text
constexpr qint64 kStateBytes = qint64(256) << 20; // the state file lup-send wrote
constexpr int kMultigetChunk = 500;
constexpr int kStateVersion = 2; // 2: the home whose books are followed

using Kind = SourceError::Kind;

[[noreturn]] void invalid(const QString& message) {
    throw SourceError(Kind::Invalid, message.toStdString());
}

// A book that was known from the last run is gone: discover again.
struct BookGone {};

// The caller must have checked that addressData is set, as it is dereferenced here. A card that
// readVCards() rejects with UsageError becomes an empty card with a warning, so that one bad card
// does not stop the whole book; its ETag is kept all the same.
CardDavSource::Card cardFrom(const dav::Resource& r) {
    CardDavSource::Card card;
    card.etag = r.etag;
    try {
        Persons read = readVCards(r.addressData->toUtf8());
        card.persons = std::move(read.persons);
        card.warnings = read.warnings;
        card.withoutBirthday = read.withoutBirthday > 0;
    } catch (const UsageError& e) {
        card.warnings << QStringLiteral("%1: %2; skipped").arg(r.href, QString::fromUtf8(e.what()));
    }
    return card;
}

// Gives "contacts" for /dav/anna/contacts/, as empty parts are skipped and a trailing slash does
// not matter. A path without any segment, such as "/", is returned as it is.
QString lastSegment(const QUrl& url) {
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? url.path() : parts.last();
}

} // namespace

QUrl startUrl(const QString& location) {
    const QString text = location.trimmed();
    if (text.contains(QLatin1String("://"))) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() ||
            (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
            throw UsageError(QStringLiteral("\"%1\" is not an http or https address").arg(text).toStdString());
        // A login written into the URL is dropped; requests take user name and password from the
        // account alone.
        return url.adjusted(QUrl::RemoveUserInfo);
    }
    const QString domain = text.mid(text.lastIndexOf(QLatin1Char('@')) + 1);
    static const QRegularExpression shape(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*(:\\d{1,5})?$"));
    if (domain.isEmpty() || !shape.match(domain).hasMatch())
        throw UsageError(QStringLiteral("\"%1\" is neither an address (https://...) nor an e-mail address or domain")
                             .arg(text)
                             .toStdString());
    return QUrl(QStringLiteral("https://%1/").arg(domain));
}

// An origin set in the account wins; otherwise it is derived from the location, and a malformed
// location throws UsageError here, before any request. DavHttp then refuses every URL outside this
// origin.
CardDavSource::CardDavSource(CardDavConfig config) : config_(std::move(config)) {
    DavAccount account = config_.account;
    if (account.origin.isEmpty()) account.origin = startUrl(config_.location);
    http_ = std::make_unique<DavHttp>(account, config_.timeouts);
}

CardDavSource::~CardDavSource() = default;

// Works its way from the start URL to the books: a URL that is itself a book ends the search,
// otherwise the home set is taken from the first answer or, failing that, from the principal it
// names. Sets home_ as a side effect, which read() uses to tell a set of books from a single one.
std::vector<CardDavSource::Book> CardDavSource::discover() {
    const QUrl start = startUrl(config_.location);
    std::vector<QUrl> tries{start};
    if (start.path().isEmpty() || start.path() == QLatin1String("/"))
        tries.insert(tries.begin(), start.resolved(QUrl(QStringLiteral("/.well-known/carddav"))));

    std::optional<std::pair<QUrl, dav::Multistatus>> found;
    for (const QUrl& url : tries)
        if ((found = propfind(url, "0", dav::propfindBody())) && !found->second.resources.empty()) break;
    // The loop can also end with a 207 that lists nothing, so having an answer is not enough;
    // front() below needs at least one resource.
    if (!found || found->second.resources.empty())
        invalid(QStringLiteral("no CardDAV service answers at %1").arg(start.toDisplayString()));
    // This is the address after redirects. The hrefs in the answer may be relative, so they are
    // resolved against it and not against the URL first asked.
    const QUrl at = found->first;
    const dav::Resource& first = found->second.resources.front();

    if (first.isAddressBook) {
        home_.clear(); // one book named by its URL: there is no set of books to follow
        return {{at,
                 first.displayName.isEmpty() ? lastSegment(at) : first.displayName,
                 first.reports.contains(QLatin1String("sync-collection")),
                 {},
                 {}}};
    }
    if (!first.homeSetHref.isEmpty()) {
        home_ = at.resolved(QUrl(first.homeSetHref));
    } else {
        if (first.principalHref.isEmpty())
            invalid(QStringLiteral("%1 is no address book and names no user principal").arg(at.toDisplayString()));
        const QUrl principal = at.resolved(QUrl(first.principalHref));
        const auto p = propfind(principal, "0", dav::propfindBody());
        if (!p || p->second.resources.empty() || p->second.resources.front().homeSetHref.isEmpty())
            invalid(QStringLiteral("%1 names no address book home").arg(principal.toDisplayString()));
        home_ = p->first.resolved(QUrl(p->second.resources.front().homeSetHref));
    }
    return listBooks();
}

// The books of the home, the chosen ones or all: one PROPFIND Depth 1 of the home, which lists the
// books and never their cards.
std::vector<CardDavSource::Book> CardDavSource::listBooks() {
    // Unlike in discover(), an answer other than 207 is final here, as there is no second address
    // to try.
    const auto listing = propfind(home_, "1", dav::bookListBody());
    if (!listing) invalid(QStringLiteral("cannot list the address books at %1").arg(home_.toDisplayString()));
    std::vector<Book> books;
    QStringList names;
    for (const dav::Resource& r : listing->second.resources) {
        if (!r.isAddressBook) continue;
        const QUrl url = listing->first.resolved(QUrl(r.href));
        const QString name = r.displayName.isEmpty() ? lastSegment(url) : r.displayName;
        // Collected before the selection is applied, so that the error for an unknown book can
        // show all the names to choose from.
        names << name;
        // A book may be chosen by display name, by last path segment or by full path; the check
        // for missing books below must accept the same three forms.
        if (!config_.books.isEmpty() && !config_.books.contains(name) && !config_.books.contains(lastSegment(url)) &&
            !config_.books.contains(url.path()))
            continue;
        // canSync starts as true without proof; the first syncBook() asks for a token and clears
        // the flag if none comes.
        books.push_back({url, name, true, {}, {}});
    }
    // A fixed order by path keeps the order of the persons independent of how the server happens
    // to list its books.
    std::sort(books.begin(), books.end(), [](const Book& a, const Book& b) { return a.url.path() < b.url.path(); });
    if (names.isEmpty()) invalid(QStringLiteral("no address book found at %1").arg(home_.toDisplayString()));
    names.sort(Qt::CaseInsensitive);
    for (const QString& wanted : config_.books) {
        const bool present = std::any_of(books.cbegin(), books.cend(), [&](const Book& b) {
            return b.name == wanted || lastSegment(b.url) == wanted || b.url.path() == wanted;
        });
        if (!present)
            invalid(QStringLiteral("there is no address book \"%1\" (named in books); found: %2")
                        .arg(wanted, names.join(QStringLiteral(", "))));
    }
    return books;
}

std::optional<std::pair<QUrl, dav::Multistatus>> CardDavSource::propfind(const QUrl& url, const char* depth,
                                                                          const QByteArray& body) {
    // Statuses other than 207 become nullopt, so that discover() can go on to the next address;
    // what send() throws, such as a refused login or an unreachable server, passes through and
    // ends the search.
    const DavResponse r = http_->send("PROPFIND", url, body, depth, kSmallAnswer);
    if (r.status != 207) return std::nullopt;
    return std::pair(r.url, dav::parseMultistatus(r.body));
}

// The books as the server has them now, each known one with what the last run read of it (its token
// and cards), the new ones to be read whole; those no longer listed drop out.
void CardDavSource::follow(std::vector<Book> listed) {
    for (Book& book : listed) {
        // Books are matched by URL alone, so a renamed book keeps its cards and takes the new
        // name. canSync is carried over too, which spares a book without sync support another
        // attempt at it in each run.
        const auto known = std::find_if(books_.begin(), books_.end(), [&](const Book& b) { return b.url == book.url; });
        if (known == books_.end()) continue;
        book.canSync = known->canSync;
        book.token = std::move(known->token);
        book.cards = std::move(known->cards);
    }
    books_ = std::move(listed);
}

// Each card is read as its <response> arrives: what is kept is the persons it gave, never the answer.
void CardDavSource::queryBook(Book& book) {
    // Cards deleted on the server do not show up in a query's answer, so the old ones must go
    // first. Callers reach this with an empty token or canSync off; if the query fails halfway,
    // the next attempt therefore reads the book whole again.
    book.cards.clear();
    // Some answers may name a card without its data; those hrefs are gathered here and fetched
    // with multiget after the query.
    QStringList missing;
    dav::MultistatusReader reader([&](dav::Resource&& res) {
        // The collection may list itself among its members; comparing resolved URLs recognises it
        // whether its href is a path or a full address.
        if (res.status == 404 || book.url.resolved(QUrl(res.href)) == book.url) return;
        if (res.addressData)
            keep(book, res);
        else
            missing << res.href;
        checkCount(book, missing.size());
    });
    const DavResponse r =
        http_->send("REPORT", book.url, dav::addressbookQueryBody(), "1", kSmallAnswer, feeding(reader));
    if (r.status == 404) throw BookGone{};
    if (r.status != 207)
        invalid(QStringLiteral("%1 answered the address book query with status %2")
                    .arg(book.url.toDisplayString())
                    .arg(r.status));
    // The status is judged before finish(), because only a 2xx answer is fed to the reader; for
    // others it has seen nothing.
    reader.finish();
    fetchMissing(book, missing);
}

void CardDavSource::keep(Book& book, const dav::Resource& res) {
    book.cards[res.href] = cardFrom(res);
}

// A book of more cards than any address book a person keeps is refused before it fills the memory.
void CardDavSource::checkCount(const Book& book, qsizetype more) const {
    // Counts cards held plus hrefs still to be fetched: 199,990 cards and 11 missing ones make
    // 200,001 and are refused. As it runs within the reader's callback, the exception also stops
    // the download.
    if (qsizetype(book.cards.size()) + more > kMaxCards)
        invalid(QStringLiteral("%1 holds more than %2 cards; refused").arg(book.url.toDisplayString()).arg(kMaxCards));
}

// The sink holds a reference to the reader, which must outlive the request. That holds here
// because send() returns only when the answer is complete or has failed.
BodySink CardDavSource::feeding(dav::MultistatusReader& reader) {
    return [&reader](const QByteArray& chunk) { reader.feed(chunk); };
}

void CardDavSource::fetchMissing(Book& book, const QStringList& hrefs) {
    // 1200 hrefs go out as three requests of 500, 500 and 200, as mid() stops at the end of the
    // list; an empty list sends nothing.
    for (qsizetype i = 0; i < hrefs.size(); i += kMultigetChunk) {
        dav::MultistatusReader reader([&](dav::Resource&& res) {
            // The card was deleted between the listing and this request, so a copy from an earlier
            // run must go as well.
            if (res.status == 404)
                book.cards.erase(res.href);
            else if (res.addressData)
                keep(book, res);
            checkCount(book, 0);
        });
        const DavResponse r = http_->send("REPORT", book.url, dav::multigetBody(hrefs.mid(i, kMultigetChunk)), "1",
                                          kSmallAnswer, feeding(reader));
        if (r.status != 207)
            invalid(QStringLiteral("%1 answered the cards' request with status %2")
                        .arg(book.url.toDisplayString())
                        .arg(r.status));
        reader.finish();
    }
}

// Brings one book up to date in one of three ways: a full query when the server offers no sync, a
// token and a full query when none is stored, or the changes since the stored token. Throws
// BookGone when a request to the book's URL that it makes itself answers 404, which read()
// handles.
void CardDavSource::syncBook(Book& book) {
    if (!book.canSync) {
        queryBook(book);
        return;
    }
    if (book.token.isEmpty()) {
        // The whole book with one query, which servers answer faster than a sync from nothing; the
        // token is asked first, so that a change made meanwhile comes again with the next sync.
        const DavResponse r = http_->send("PROPFIND", book.url, dav::syncTokenBody(), "0", kSmallAnswer);
        if (r.status == 404) throw BookGone{};
        // An answer other than 207 or one without a token is no error here: the book is still
        // read, and canSync is then turned off.
        const dav::Multistatus ms = r.status == 207 ? dav::parseMultistatus(r.body) : dav::Multistatus{};
        const QString token = ms.resources.empty() ? QString() : ms.resources.front().syncToken;
        queryBook(book);
        // Stored only after the query succeeded. If it were set earlier, a failed query would
        // leave a token beside an incomplete set of cards, and the next sync would never ask for
        // the rest.
        book.token = token;
        book.canSync = !token.isEmpty();
        return;
    }
    // A server may send its changes in portions, each with a new token to go on from. The bound
    // keeps one that always reports more from holding the program forever.
    for (int round = 0; round < 100; ++round) {
        QStringList missing;
        bool truncated = false;
        dav::MultistatusReader reader([&](dav::Resource&& res) {
            // The entry for the book itself carries no card, but status 507 on it says that the
            // answer was cut short and another round is needed.
            if (book.url.resolved(QUrl(res.href)) == book.url) {
                truncated = truncated || res.status == 507;
                return;
            }
            if (res.status == 404)
                book.cards.erase(res.href);
            else if (res.addressData)
                keep(book, res);
            else
                missing << res.href;
            checkCount(book, missing.size());
        });
        const DavResponse r = http_->send("REPORT", book.url, dav::syncCollectionBody(book.token), "0", kSmallAnswer,
                                          feeding(reader));
        if (r.status == 404) throw BookGone{};
        if ((r.status == 403 || r.status == 409) && dav::isInvalidSyncToken(r.body)) {
            book.token.clear(); // the server forgot the token: read the book whole again
            // With the token empty this call takes the full-query branch, so it goes only one
            // level deep. Cards changed by earlier rounds do not matter, as queryBook() clears
            // them.
            syncBook(book);
            return;
        }
        if (r.status != 207)
            invalid(QStringLiteral("%1 answered the sync request with status %2")
                        .arg(book.url.toDisplayString())
                        .arg(r.status));
        const QString token = reader.finish();
        // Must come before the new token is stored: if it throws, the old token brings the same
        // changes again, and applying them twice gives the same cards.
        fetchMissing(book, missing);
        // Without a new token there is nothing to start the next sync from, so later runs query
        // the whole book.
        if (token.isEmpty()) {
            book.canSync = false;
            return;
        }
        book.token = token;
        if (!truncated) return;
    }
    invalid(QStringLiteral("%1 never finished sending its changes").arg(book.url.toDisplayString()));
}

Persons CardDavSource::read() {
    // Books still held from an earlier call on this object are used as they are; the file is read
    // only when there are none.
    if (books_.empty()) loadState();
    const bool fromState = !books_.empty();
    // A set of books (not one book's URL) is followed: books made since the last run are read, and
    // those deleted drop out.
    if (!fromState)
        books_ = discover();
    else if (!home_.isEmpty())
        follow(listBooks());
    try {
        for (Book& book : books_)
            syncBook(book);
    } catch (const BookGone&) {
        if (!fromState) invalid(QStringLiteral("an address book vanished while it was read"));
        // A remembered book may have moved or been deleted, so its address is looked up afresh.
        // Books whose URL is unchanged keep their cards and tokens, and syncing them a second time
        // fetches only what is new.
        follow(discover());
        for (Book& book : books_)
            syncBook(book);
    }
    // Reached only when all books were read; after an error the file keeps the state of the last
    // complete run.
    saveState();

    Persons result;
    for (const Book& book : books_)
        for (const auto& [href, card] : book.cards) {
            result.persons.insert(result.persons.end(), card.persons.begin(), card.persons.end());
            result.warnings += card.warnings;
            result.withoutBirthday += card.withoutBirthday ? 1 : 0;
        }
    return result;
}

// The state: which books, their sync tokens, and per card its ETag and what it gave.
void CardDavSource::saveState() const {
    if (config_.statePath.isEmpty()) return;
    QJsonArray books;
    for (const Book& book : books_) {
        QJsonObject cards;
        for (const auto& [href, card] : book.cards) {
            QJsonArray persons;
            for (const Person& p : card.persons)
                persons.append(QJsonArray{p.name, p.year, p.month, p.day});
            cards.insert(href, QJsonObject{{"etag", card.etag},
                                           {"persons", persons},
                                           {"warnings", QJsonArray::fromStringList(card.warnings)},
                                           {"withoutBirthday", card.withoutBirthday}});
        }
        books.append(QJsonObject{{"url", book.url.toString()},
                                 {"name", book.name},
                                 {"canSync", book.canSync},
                                 {"token", book.token},
                                 {"cards", cards}});
    }
    const QJsonObject state{{"version", kStateVersion},
                            {"location", config_.location},
                            {"user", config_.account.user},
                            {"selection", QJsonArray::fromStringList(config_.books)},
                            {"home", home_.toString()},
                            {"books", books}};
    writePrivateFile(config_.statePath, QJsonDocument(state).toJson(QJsonDocument::Compact));
}

void CardDavSource::loadState() {
    QFile file(config_.statePath);
    if (config_.statePath.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
    // A file that is damaged or longer than the limit does not parse and yields an empty object;
    // its version then reads as 0 and the state is rejected below.
    const QJsonObject state = QJsonDocument::fromJson(file.read(kStateBytes)).object();
    // A state of another server, user or choice of books is not ours: start afresh.
    if (state.value("version").toInt() != kStateVersion || state.value("location").toString() != config_.location ||
        state.value("user").toString() != config_.account.user ||
        state.value("selection").toVariant().toStringList() != config_.books)
        return;
    const QUrl home(state.value("home").toString());
    if (!home.isEmpty() && (!home.isValid() || home.scheme().isEmpty())) return;
    // Filled aside and moved to books_ only at the end, so that one bad entry discards the whole
    // state and read() discovers from scratch instead of working with half of it.
    std::vector<Book> loaded;
    for (const QJsonValue& b : state.value("books").toArray()) {
        const QJsonObject o = b.toObject();
        Book book{QUrl(o.value("url").toString()),
                  o.value("name").toString(),
                  o.value("canSync").toBool(),
                  o.value("token").toString(),
                  {}};
        if (!book.url.isValid() || book.url.scheme().isEmpty()) return;
        const QJsonObject cards = o.value("cards").toObject();
        for (auto it = cards.begin(); it != cards.end(); ++it) {
            const QJsonObject c = it.value().toObject();
            Card card;
            card.etag = c.value("etag").toString();
            card.warnings = c.value("warnings").toVariant().toStringList();
            card.withoutBirthday = c.value("withoutBirthday").toBool();
            for (const QJsonValue& p : c.value("persons").toArray()) {
                const QJsonArray a = p.toArray();
                const Person person{a.at(0).toString(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()};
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
    // With no books loaded, read() runs discover(), which sets home_ itself.
    home_ = books_.empty() ? QUrl() : home;
}

} // namespace lup::send
