// A multistatus read as it arrives (see MultistatusReader.h).
#include "MultistatusReader.h"

#include "SourceError.h"

namespace lup::send::dav {

// Reads a multistatus as a stream and turns each response into one Resource for the handler.
// feed() hands bytes to xml_ and step() takes the tokens they complete; start() classifies an
// opening element by its parent and pushes it on path_, end() pops it and stores the text
// collected in text_. Properties go into found_ first and reach response_ only when their propstat
// closes with a 2xx status; the response goes out at its own end tag. finish() must follow the
// last feed(), since it is what notices an answer without a root or cut short.
enum class MultistatusReader::Tag {
    Multistatus,
    Response,
    Href,
    Status,
    Propstat,
    Prop,
    Etag,
    AddressData,
    ResourceType,
    AddressBook,
    DisplayName,
    SyncToken,
    Principal,
    HomeSet,
    ReportSet,
    SupportedReport,
    Report,
    Other,
};

namespace {

[[noreturn]] void invalid(const QString& why) {
    throw SourceError(SourceError::Kind::Invalid, ("the server's answer is not usable: " + why).toStdString());
}

// Takes the second word of the line, here 200. A line without one, or with no number there, gives
// 0, which the end of a propstat treats like a failure.
int parseStatus(const QString& line) {
    // "HTTP/1.1 200 OK"
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

// A sync token is a URI: one with control characters cannot be sent back unchanged (XML folds a
// carriage return into a line feed), so it is not kept and the next sync reads the book whole.
QString usableSyncToken(const QString& token) {
    for (const QChar c : token)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return QString();
    return token;
}

} // namespace

MultistatusReader::MultistatusReader(Handler onResource) : onResource_(std::move(onResource)) {}

void MultistatusReader::feed(QByteArrayView data) {
    if (done_ || data.isEmpty()) return; // what follows the document's end is not read
    xml_.addData(data.toByteArray());
    // Added before step(), which sets the count to 0 at each token. What adds up is therefore the
    // bytes of feeds that completed no token; past 1048576 + 65536 = 1114112 of them the answer is
    // refused.
    sinceToken_ += data.size();
    step();
    if (sinceToken_ > kMaxCardBytes + kMaxTextBytes) tooLarge(); // one text or tag still not complete
}

void MultistatusReader::tooLarge() const {
    // The href is known only if it came before the text that is too long; the message shows at
    // most its first 200 characters.
    const QString what = response_.href.isEmpty() ? QStringLiteral("a card or text of the answer")
                                                  : QStringLiteral("the card %1").arg(response_.href.left(200));
    throw SourceError(SourceError::Kind::Invalid,
                      QStringLiteral("%1 is larger than %2 KiB; refused").arg(what).arg(kMaxCardBytes / 1024).toStdString());
}

QString MultistatusReader::finish() {
    if (!rootSeen_) invalid(QStringLiteral("no multistatus"));
    // done_ is set by the root's end tag, so an answer that stops before it fails here, even if
    // the responses so far were whole and already handed over.
    if (!done_) invalid(xml_.hasError() ? xml_.errorString() : QStringLiteral("the answer ends early"));
    return syncToken_;
}

void MultistatusReader::step() {
    while (!done_) {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // Running out of bytes is an error to QXmlStreamReader too, but one it recovers from:
            // after the next addData(), readNext() goes on where it stopped.
            if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError) return; // more to come
            invalid(xml_.errorString());
        }
        sinceToken_ = 0;
        if (token == QXmlStreamReader::StartElement) {
            start();
        } else if (token == QXmlStreamReader::EndElement) {
            end();
        } else if (token == QXmlStreamReader::Characters && !path_.empty()) {
            const Tag at = path_.back();
            const bool collects = at == Tag::Href || at == Tag::Status || at == Tag::Etag || at == Tag::AddressData ||
                                  at == Tag::DisplayName || at == Tag::SyncToken;
            if (!collects) continue;
            // Tested before appending and on the sum, since one element's text can come as several
            // tokens, for example around a CDATA section.
            if (text_.size() + xml_.text().size() > (at == Tag::AddressData ? kMaxCardBytes : kMaxTextBytes)) {
                if (at == Tag::AddressData) tooLarge();
                invalid(QStringLiteral("a text of more than %1 KiB").arg(kMaxTextBytes / 1024));
            }
            text_ += xml_.text();
        } else if (token == QXmlStreamReader::EndDocument) {
            done_ = true;
        }
    }
}

// Which element opens, by where it stands: the names matter only at their place in the answer.
void MultistatusReader::start() {
    const auto is = [&](const char* ns, const char* name) {
        return xml_.namespaceUri() == QLatin1String(ns) && xml_.name() == QLatin1String(name);
    };
    const size_t depth = path_.size();
    const Tag parent = depth ? path_.back() : Tag::Other;
    // Unknown elements are pushed as Other too, which keeps path_ level with the document. No
    // branch below looks for Other as the parent, so everything inside such an element is ignored
    // as well.
    Tag tag = Tag::Other;
    if (depth == 0) {
        if (!is(kDav, "multistatus")) invalid(QStringLiteral("no multistatus"));
        rootSeen_ = true;
        tag = Tag::Multistatus;
    } else if (parent == Tag::Multistatus) {
        tag = is(kDav, "response") ? Tag::Response : is(kDav, "sync-token") ? Tag::SyncToken : Tag::Other;
        if (tag == Tag::Response) response_ = Resource{};
    } else if (parent == Tag::Response) {
        tag = is(kDav, "href") ? Tag::Href : is(kDav, "status") ? Tag::Status : is(kDav, "propstat") ? Tag::Propstat
                                                                                                   : Tag::Other;
        if (tag == Tag::Propstat) {
            found_ = Resource{};
            // 0 lies outside 2xx, so the properties of a propstat without a status are dropped.
            propstatStatus_ = 0;
        }
    } else if (parent == Tag::Propstat) {
        tag = is(kDav, "prop") ? Tag::Prop : is(kDav, "status") ? Tag::Status : Tag::Other;
    } else if (parent == Tag::Prop) {
        if (is(kDav, "getetag")) tag = Tag::Etag;
        else if (is(kCardDav, "address-data")) tag = Tag::AddressData;
        else if (is(kDav, "resourcetype")) tag = Tag::ResourceType;
        else if (is(kDav, "displayname")) tag = Tag::DisplayName;
        else if (is(kDav, "sync-token")) tag = Tag::SyncToken;
        else if (is(kDav, "current-user-principal")) tag = Tag::Principal;
        else if (is(kCardDav, "addressbook-home-set")) tag = Tag::HomeSet;
        else if (is(kDav, "supported-report-set")) tag = Tag::ReportSet;
    } else if (parent == Tag::ResourceType) {
        if (is(kCardDav, "addressbook")) found_.isAddressBook = true;
    } else if (parent == Tag::Principal || parent == Tag::HomeSet) {
        if (is(kDav, "href")) tag = Tag::Href;
    } else if (parent == Tag::ReportSet) {
        tag = Tag::SupportedReport; // supported-report / report / <name>
    } else if (parent == Tag::SupportedReport) {
        // supported-report / report / <name>, or (as xandikos writes it) supported-report / <name>
        if (is(kDav, "report")) tag = Tag::Report;
        else if (found_.reports.size() < kMaxReports) found_.reports << xml_.name().toString();
    } else if (parent == Tag::Report) {
        if (found_.reports.size() < kMaxReports) found_.reports << xml_.name().toString();
    }
    // An inner element discards what its parent had collected so far: of "ab<x/>cd" only "cd" is
    // left.
    text_.clear();
    path_.push_back(tag);
}

void MultistatusReader::end() {
    const Tag tag = path_.back();
    path_.pop_back();
    const Tag parent = path_.empty() ? Tag::Other : path_.back();
    const QString text = std::exchange(text_, QString());
    switch (tag) {
    case Tag::Href:
        // In a response a later href replaces an earlier one, while for the principal and the home
        // set the first that is not empty stays.
        if (parent == Tag::Response)
            response_.href = text.trimmed();
        else if (parent == Tag::Principal && found_.principalHref.isEmpty())
            found_.principalHref = text.trimmed();
        else if (parent == Tag::HomeSet && found_.homeSetHref.isEmpty())
            found_.homeSetHref = text.trimmed();
        break;
    case Tag::Status:
        (parent == Tag::Response ? response_.status : propstatStatus_) = parseStatus(text);
        break;
    case Tag::Etag:
        found_.etag = text.trimmed();
        break;
    case Tag::AddressData:
        // Set even for an empty element, which lets the end of the propstat see that address-data
        // was named; the text is kept untrimmed.
        found_.addressData = text;
        break;
    case Tag::DisplayName:
        found_.displayName = text.trimmed();
        break;
    case Tag::SyncToken:
        if (parent == Tag::Multistatus)
            syncToken_ = usableSyncToken(text.trimmed());
        else
            found_.syncToken = usableSyncToken(text.trimmed());
        break;
    // Judged only at the end tag, because the status may follow the prop it belongs to. With
    // status 404 and an empty address-data, cardStatus becomes 404 and nothing else is taken over.
    case Tag::Propstat: {
        if (propstatStatus_ < 200 || propstatStatus_ >= 300) { // properties the server does not have
            if (found_.addressData) response_.cardStatus = propstatStatus_;
            break;
        }
        Resource& r = response_;
        // A response may hold several propstats; an empty value in a later one must not wipe out
        // what an earlier one gave.
        const auto take = [](QString& into, const QString& from) {
            if (!from.isEmpty()) into = from;
        };
        take(r.etag, found_.etag);
        if (found_.addressData) r.addressData = found_.addressData;
        r.isAddressBook = r.isAddressBook || found_.isAddressBook;
        take(r.displayName, found_.displayName);
        take(r.syncToken, found_.syncToken);
        take(r.principalHref, found_.principalHref);
        take(r.homeSetHref, found_.homeSetHref);
        for (const QString& report : std::as_const(found_.reports))
            if (r.reports.size() < kMaxReports) r.reports << report;
        found_ = Resource{};
        break;
    }
    case Tag::Response:
        // response_ is emptied before the handler runs, so a later tooLarge() cannot name a card
        // already handed over.
        onResource_(std::exchange(response_, Resource{}));
        break;
    case Tag::Multistatus:
        // From here on feed() ignores its data and finish() succeeds, without waiting for the end
        // of the document.
        done_ = true;
        break;
    default:
        break;
    }
}

} // namespace lup::send::dav
