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
    };
    struct Book {
        QUrl url;
        QString name;
        bool canSync = true;
        QString token;
        std::map<QString, Card> cards; // by href
    };

private:
    std::vector<Book> discover();
    std::vector<Book> listBooks();
    std::optional<std::pair<QUrl, dav::Multistatus>> propfind(const QUrl& url, const char* depth,
                                                              const QByteArray& body);
    void follow(std::vector<Book> listed);
    void syncBook(Book& book);
    void queryBook(Book& book);
    void fetchMissing(Book& book, const QStringList& hrefs);
    static void keep(Book& book, const dav::Resource& res);
    void checkCount(const Book& book, qsizetype more) const;
    static BodySink feeding(dav::MultistatusReader& reader);
    void loadState();
    void saveState() const;

    CardDavConfig config_;
    std::unique_ptr<DavHttp> http_;
    std::vector<Book> books_;
    QUrl home_; // where the books are listed; empty when the source is one book's URL
};

} // namespace lup::send
