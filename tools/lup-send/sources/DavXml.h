// The XML of CardDAV: the request bodies lup-send sends (written with QXmlStreamWriter) and the
// multistatus answers it reads (with QXmlStreamReader), reduced to the properties it uses.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace lup::send::dav {

inline constexpr auto kDav = "DAV:";
inline constexpr auto kCardDav = "urn:ietf:params:xml:ns:carddav";

// One <response>: the properties found with a 2xx propstat, and the status of the whole response
// when the server gave one (a sync-collection reports a removed member with 404 there).
struct Resource {
    QString href;
    int status = 0; // 0: none given
    int cardStatus = 0; // of a propstat that names address-data without giving it (404, 500 ...)
    QString etag;
    std::optional<QString> addressData;
    bool isAddressBook = false;
    QString displayName;
    QString syncToken;
    QString principalHref;
    QString homeSetHref;
    QStringList reports; // local names of supported-report-set entries
};

struct Multistatus {
    std::vector<Resource> resources;
    QString syncToken; // of a sync-collection answer
};

// A whole answer at once (MultistatusReader reads one as it arrives). Throws SourceError (Invalid)
// naming what is wrong.
Multistatus parseMultistatus(const QByteArray& xml);

// PROPFIND for everything discovery needs, and the sync-token of a book (so that a first sync of a
// book's URL needs no request of its own for it). Not the display name: a book named by its URL is
// shown by its URL's last segment (xandikos takes about 30 ms for a display name, a fifth of a
// 1 000-card first sync; the names of a home's books come with their listing).
QByteArray propfindBody();
// PROPFIND Depth 1 of the address book home: which members are books, and their names; with their
// sync-tokens for a first sync. Whether a book can sync shows when its sync-token is asked.
QByteArray bookListBody(bool withSyncTokens = false);
// PROPFIND Depth 1 of a book: its cards by name, with their ETags.
QByteArray cardListBody();
// PROPFIND for a book's current sync-token alone.
QByteArray syncTokenBody();
// The cards' FN, N and BDAY with their ETags: a full query, or the changes since token (empty: all).
QByteArray addressbookQueryBody();
QByteArray syncCollectionBody(const QString& token);
QByteArray multigetBody(const QStringList& hrefs);

// True when the body is a DAV:error with the valid-sync-token precondition.
bool isInvalidSyncToken(const QByteArray& xml);

} // namespace lup::send::dav
