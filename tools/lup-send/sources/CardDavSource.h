// Birthdays from CardDAV address books: found from a book's URL, a server URL or an e-mail
// address/domain (.well-known/carddav, current-user-principal, addressbook-home-set), read with one
// REPORT per book, and kept in step with sync-collection so that a re-sync without changes costs
// one small request per book, and one more that lists the books when the source is not one book's
// URL (so that a book made on the server is read and a deleted one drops out). The state between
// runs lives in a file of its own (mode 0600).
#pragma once

#include "DavHttp.h"
#include "DavXml.h"
#include "MultistatusReader.h"
#include "Person.h"

#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace lup::send {

struct CardDavConfig {
    QString location;  // https://dav.example.com/..., or anna@example.com / example.com
    QStringList books; // display names or paths of the books to read; empty: every book found
    DavAccount account;
    DavTimeouts timeouts;
    QString statePath; // empty: nothing kept, every read is a full one
    // Told the number of cards read so far of a book while it is read, and once more with done set
    // when it is read (for a progress line on a terminal).
    std::function<void(const QString& book, qsizetype cards, bool done)> progress;
};

// The URL discovery starts from: an address as given, or https://domain/ for an e-mail or domain.
// Throws UsageError for what is neither.
QUrl startUrl(const QString& location);

// More cards in one book are refused (a person's address book has far fewer; the desktop's list
// would not take them).
inline constexpr qsizetype kMaxCards = 200'000;

class CardDavSource : public BirthdaySource {
public:
    explicit CardDavSource(CardDavConfig config);
    ~CardDavSource() override;

    Persons read() override;

    const DavHttp& http() const { return *http_; }

    struct Card {
        QString etag;
        std::vector<Person> persons;
        QStringList warnings;
        bool withoutBirthday = false;
        bool unserved = false; // the server did not send it: asked again in the next run
    };
    struct Book {
        QUrl url;
        QString name;
        bool canSync = true;
        QString token;
        std::map<QString, Card> cards; // by href
        QString listedToken;           // the sync-token discovery found beside the book (not kept)
    };

private:
    std::vector<Book> discover();
    std::vector<Book> listBooks(bool withTokens);
    std::optional<std::pair<QUrl, dav::Multistatus>> propfind(const QUrl& url, const char* depth,
                                                              const QByteArray& body);
    void follow(std::vector<Book> listed);
    void syncBook(Book& book);
    void queryBook(Book& book);
    void fetchMissing(Book& book, const QStringList& hrefs);
    void fetchSome(Book& book, const QStringList& hrefs);
    void readByName(Book& book, const SourceError& failed);
    void keep(Book& book, dav::Resource&& res);
    void told(const Book& book, bool done) const;
    static void unserved(Book& book, const QString& href, int status);
    void checkCount(const Book& book, qsizetype more) const;
    static BodySink feeding(dav::MultistatusReader& reader);
    void loadState();
    void saveState();

    CardDavConfig config_;
    std::unique_ptr<DavHttp> http_;
    std::vector<Book> books_;
    QUrl home_; // where the books are listed; empty when the source is one book's URL
    int splitsLeft_ = 2000; // requests spent narrowing down server errors to single cards
    QByteArray savedState_; // as last read or written: a run that changed nothing writes nothing
};

} // namespace lup::send
