// CardDAV address books (see CardDavSource.h).
#include "CardDavSource.h"

#include "DavXml.h"
#include "MultistatusReader.h"
#include "OwnerOnlyFile.h"
#include "ParallelMultistatus.h"
#include "UsageError.h"
#include "VCard.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <QRegularExpression>

namespace lup::send {

namespace {

constexpr qint64 kSmallAnswer = 1 << 20;          // discovery, the list of books, an error's text
constexpr int kMultigetChunk = 500;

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

std::vector<CardDavSource::Book> CardDavSource::discover() {
    const QUrl start = startUrl(config_.location);
    std::vector<QUrl> tries{start};
    if (start.path().isEmpty() || start.path() == QLatin1String("/"))
        tries.insert(tries.begin(), start.resolved(QUrl(QStringLiteral("/.well-known/carddav"))));

    std::optional<std::pair<QUrl, dav::Multistatus>> found;
    for (const QUrl& url : tries)
        if ((found = propfind(url, "0", dav::propfindBody())) && !found->second.resources.empty()) break;
    if (!found || found->second.resources.empty())
        invalid(QStringLiteral("no CardDAV service answers at %1").arg(start.toDisplayString()));
    const QUrl at = found->first;
    const dav::Resource& first = found->second.resources.front();

    if (first.isAddressBook) {
        home_.clear(); // one book named by its URL: there is no set of books to follow
        Book book{at, lastSegment(at),
                  first.reports.contains(QLatin1String("sync-collection")) || !first.syncToken.isEmpty(),
                  {},
                  {},
                  first.syncToken};
        return {book};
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
    return listBooks(true);
}

// The books of the home, the chosen ones or all: one PROPFIND Depth 1 of the home, which lists the
// books and never their cards (with their sync-tokens for a first sync, which then needs no request
// per book for them).
std::vector<CardDavSource::Book> CardDavSource::listBooks(bool withTokens) {
    const auto listing = propfind(home_, "1", dav::bookListBody(withTokens));
    if (!listing) invalid(QStringLiteral("cannot list the address books at %1").arg(home_.toDisplayString()));
    std::vector<Book> books;
    QStringList names;
    for (const dav::Resource& r : listing->second.resources) {
        if (!r.isAddressBook) continue;
        const QUrl url = listing->first.resolved(QUrl(r.href));
        const QString name = r.displayName.isEmpty() ? lastSegment(url) : r.displayName;
        names << name;
        if (!config_.books.isEmpty() && !config_.books.contains(name) && !config_.books.contains(lastSegment(url)) &&
            !config_.books.contains(url.path()))
            continue;
        books.push_back({url, name, true, {}, {}, r.syncToken});
    }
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

// Each card is read as its <response> arrives, on worker threads: what is kept is the persons it
// gave, never the answer.
void CardDavSource::queryBook(Book& book) {
    struct Read {
        dav::Resource resource; // without its card's data
        std::optional<Card> card;
    };
    book.cards.clear();
    QStringList missing;
    dav::ParallelMultistatus reader(
        [](dav::Resource&& res) -> std::any {
            Read read;
            if (res.addressData && res.status != 404) read.card = cardFrom(res);
            res.addressData.reset();
            read.resource = std::move(res);
            return read;
        },
        [&](std::any&& prepared) {
            Read& read = std::any_cast<Read&>(prepared);
            const dav::Resource& res = read.resource;
            if (res.status == 404 || book.url.resolved(QUrl(res.href)) == book.url) return;
            if (read.card) {
                book.cards[res.href] = std::move(*read.card);
                told(book, false);
            } else {
                missing << res.href;
            }
            checkCount(book, missing.size());
        });
    DavResponse r;
    try {
        r = http_->send("REPORT", book.url, dav::addressbookQueryBody(), "1", kSmallAnswer,
                        [&reader](const QByteArray& chunk) { reader.feed(chunk); });
    } catch (const SourceError& e) {
        if (e.httpStatus() != 500) throw;
        readByName(book, e);
        return;
    }
    if (r.status == 404) throw BookGone{};
    if (r.status != 207)
        invalid(QStringLiteral("%1 answered the address book query with status %2")
                    .arg(book.url.toDisplayString())
                    .arg(r.status));
    reader.finish();
    fetchMissing(book, missing);
}

// A server error for the whole query may be one card the server cannot read (xandikos fails the
// answer for a card that is not UTF-8): the cards are listed by name and asked in parts, so that only
// those it cannot serve are missed. When it serves none, the server is what fails.
void CardDavSource::readByName(Book& book, const SourceError& failed) {
    QStringList hrefs;
    dav::MultistatusReader reader([&](dav::Resource&& res) {
        if (res.status == 404 || res.href.endsWith(QLatin1Char('/')) || book.url.resolved(QUrl(res.href)) == book.url)
            return;
        hrefs << res.href;
        checkCount(book, hrefs.size());
    });
    const DavResponse r = http_->send("PROPFIND", book.url, dav::cardListBody(), "1", kSmallAnswer, feeding(reader));
    if (r.status != 207) throw failed;
    reader.finish();
    fetchMissing(book, hrefs);
    if (std::none_of(book.cards.cbegin(), book.cards.cend(), [](const auto& c) { return !c.second.unserved; }))
        throw failed;
}

void CardDavSource::keep(Book& book, dav::Resource&& res) {
    book.cards[res.href] = cardFrom(res);
    told(book, false);
}

void CardDavSource::told(const Book& book, bool done) const {
    if (config_.progress) config_.progress(book.name, qsizetype(book.cards.size()), done);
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

// The cards a listing named without their data, asked by name. One the server does not send (an
// error status for it, or no answer at all) is skipped with a warning, and asked again next run.
void CardDavSource::fetchMissing(Book& book, const QStringList& hrefs) {
    for (qsizetype i = 0; i < hrefs.size(); i += kMultigetChunk)
        fetchSome(book, hrefs.mid(i, kMultigetChunk));
}

// A server error for a part is narrowed down by halves to the cards it cannot serve (within a
// budget of requests, beyond which the error stands).
void CardDavSource::fetchSome(Book& book, const QStringList& asked) {
    const auto key = [&](const QString& href) {
        return book.url.resolved(QUrl(href)).adjusted(QUrl::NormalizePathSegments).toEncoded();
    };
    QSet<QByteArray> answered;
    dav::MultistatusReader reader([&](dav::Resource&& res) {
        answered.insert(key(res.href));
        if (res.status == 404)
            book.cards.erase(res.href);
        else if (res.addressData)
            keep(book, std::move(res));
        else
            unserved(book, res.href, res.status >= 300 ? res.status : res.cardStatus);
        checkCount(book, 0);
    });
    DavResponse r;
    try {
        r = http_->send("REPORT", book.url, dav::multigetBody(asked), "1", kSmallAnswer, feeding(reader));
    } catch (const SourceError& e) {
        if (e.httpStatus() != 500 || --splitsLeft_ < 0) throw;
        if (asked.size() == 1) return unserved(book, asked.front(), 500);
        fetchSome(book, asked.mid(0, asked.size() / 2));
        fetchSome(book, asked.mid(asked.size() / 2));
        return;
    }
    if (r.status != 207)
        invalid(QStringLiteral("%1 answered the cards' request with status %2")
                    .arg(book.url.toDisplayString())
                    .arg(r.status));
    reader.finish();
    for (const QString& href : asked)
        if (!answered.contains(key(href))) unserved(book, href, 0);
}

void CardDavSource::unserved(Book& book, const QString& href, int status) {
    const auto existing = book.cards.find(href);
    const bool before = existing != book.cards.end() && !existing->second.unserved;
    Card& card = book.cards[href];
    card.unserved = true;
    card.etag.clear();
    card.warnings = QStringList{
        (status ? QStringLiteral("the server cannot serve the card %1 (status %2)").arg(href.left(200)).arg(status)
                : QStringLiteral("the server did not send the card %1").arg(href.left(200))) +
        (before ? QStringLiteral("; its version read before stays") : QStringLiteral("; skipped"))};
    if (!before) {
        card.persons.clear();
        card.withoutBirthday = false;
    }
}

void CardDavSource::syncBook(Book& book) {
    if (!book.canSync) {
        queryBook(book);
        return;
    }
    if (book.token.isEmpty()) {
        // The whole book with one query, which servers answer faster than a sync from nothing; the
        // token is asked first (with the discovery, when that found the book), so that a change made
        // meanwhile comes again with the next sync.
        QString token = std::exchange(book.listedToken, QString());
        if (token.isEmpty()) {
            const DavResponse r = http_->send("PROPFIND", book.url, dav::syncTokenBody(), "0", kSmallAnswer);
            if (r.status == 404) throw BookGone{};
            const dav::Multistatus ms = r.status == 207 ? dav::parseMultistatus(r.body) : dav::Multistatus{};
            token = ms.resources.empty() ? QString() : ms.resources.front().syncToken;
        }
        queryBook(book);
        book.token = token;
        book.canSync = !token.isEmpty();
        return;
    }
    for (int round = 0; round < 100; ++round) {
        QStringList missing;
        bool truncated = false;
        dav::MultistatusReader reader([&](dav::Resource&& res) {
            if (book.url.resolved(QUrl(res.href)) == book.url) {
                truncated = truncated || res.status == 507;
                return;
            }
            if (res.status == 404)
                book.cards.erase(res.href);
            else if (res.addressData)
                keep(book, std::move(res));
            else
                missing << res.href;
            checkCount(book, missing.size());
        });
        const DavResponse r = http_->send("REPORT", book.url, dav::syncCollectionBody(book.token), "0", kSmallAnswer,
                                          feeding(reader));
        if (r.status == 404) throw BookGone{};
        if ((r.status == 403 || r.status == 409) && dav::isInvalidSyncToken(r.body)) {
            book.token.clear(); // the server forgot the token: read the book whole again
            syncBook(book);
            return;
        }
        if (r.status != 207)
            invalid(QStringLiteral("%1 answered the sync request with status %2")
                        .arg(book.url.toDisplayString())
                        .arg(r.status));
        const QString token = reader.finish();
        for (const auto& [href, card] : book.cards) // those the server did not send last time
            if (card.unserved && !missing.contains(href)) missing << href;
        fetchMissing(book, missing);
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
    if (books_.empty()) loadState();
    const bool fromState = !books_.empty();
    // A set of books (not one book's URL) is followed: books made since the last run are read, and
    // those deleted drop out.
    if (!fromState)
        books_ = discover();
    else if (!home_.isEmpty())
        follow(listBooks(false));
    try {
        for (Book& book : books_) {
            syncBook(book);
            told(book, true);
        }
    } catch (const BookGone&) {
        if (!fromState) invalid(QStringLiteral("an address book vanished while it was read"));
        follow(discover());
        for (Book& book : books_) {
            syncBook(book);
            told(book, true);
        }
    }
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

} // namespace lup::send
