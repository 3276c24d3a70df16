// CardDAV XML (see DavXml.h).
#include "DavXml.h"

#include "SourceError.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace lup::send::dav {

namespace {

// A sync token is a URI: one with control characters cannot be sent back unchanged (XML folds a
// carriage return into a line feed), so it is not kept and the next sync reads the book whole.
QString usableSyncToken(const QString& token) {
    for (const QChar c : token)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return QString();
    return token;
}

// An href is a URI reference: a control character in it (which a server should have sent
// percent-encoded) goes back as %XX, which names the same resource and survives XML, where a raw
// carriage return would come back as a line feed.
QString hrefForRequest(const QString& href) {
    QString out;
    out.reserve(href.size());
    for (const QChar c : href) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

bool is(const QXmlStreamReader& xml, const char* ns, const char* name) {
    return xml.namespaceUri() == QLatin1String(ns) && xml.name() == QLatin1String(name);
}

// The text of the <href> inside the current element.
QString innerHref(QXmlStreamReader& xml) {
    QString href;
    while (xml.readNextStartElement()) {
        if (is(xml, kDav, "href") && href.isEmpty())
            href = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        else
            xml.skipCurrentElement();
    }
    return href;
}

int parseStatus(const QString& line) {
    // "HTTP/1.1 200 OK"
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

void readProp(QXmlStreamReader& xml, Resource& r) {
    while (xml.readNextStartElement()) {
        if (is(xml, kDav, "getetag")) {
            r.etag = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (is(xml, kCardDav, "address-data")) {
            r.addressData = xml.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (is(xml, kDav, "resourcetype")) {
            while (xml.readNextStartElement()) {
                if (is(xml, kCardDav, "addressbook")) r.isAddressBook = true;
                xml.skipCurrentElement();
            }
        } else if (is(xml, kDav, "displayname")) {
            r.displayName = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (is(xml, kDav, "sync-token")) {
            r.syncToken = usableSyncToken(xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed());
        } else if (is(xml, kDav, "current-user-principal")) {
            r.principalHref = innerHref(xml);
        } else if (is(xml, kCardDav, "addressbook-home-set")) {
            r.homeSetHref = innerHref(xml);
        } else if (is(xml, kDav, "supported-report-set")) {
            // supported-report / report / <name>
            while (xml.readNextStartElement()) {
                while (xml.readNextStartElement()) {
                    while (xml.readNextStartElement()) {
                        r.reports << xml.name().toString();
                        xml.skipCurrentElement();
                    }
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
}

void readPropstat(QXmlStreamReader& xml, Resource& r) {
    Resource found;
    int status = 0;
    while (xml.readNextStartElement()) {
        if (is(xml, kDav, "prop"))
            readProp(xml, found);
        else if (is(xml, kDav, "status"))
            status = parseStatus(xml.readElementText(QXmlStreamReader::SkipChildElements));
        else
            xml.skipCurrentElement();
    }
    if (status < 200 || status >= 300) return; // properties the server does not have
    const auto take = [](auto& into, const auto& from, const auto& none) {
        if (from != none) into = from;
    };
    take(r.etag, found.etag, QString());
    if (found.addressData) r.addressData = found.addressData;
    r.isAddressBook = r.isAddressBook || found.isAddressBook;
    take(r.displayName, found.displayName, QString());
    take(r.syncToken, found.syncToken, QString());
    take(r.principalHref, found.principalHref, QString());
    take(r.homeSetHref, found.homeSetHref, QString());
    r.reports += found.reports;
}

Resource readResponse(QXmlStreamReader& xml) {
    Resource r;
    while (xml.readNextStartElement()) {
        if (is(xml, kDav, "href"))
            r.href = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        else if (is(xml, kDav, "status"))
            r.status = parseStatus(xml.readElementText(QXmlStreamReader::SkipChildElements));
        else if (is(xml, kDav, "propstat"))
            readPropstat(xml, r);
        else
            xml.skipCurrentElement();
    }
    return r;
}

[[noreturn]] void invalid(const QString& why) {
    throw SourceError(SourceError::Kind::Invalid, ("the server's answer is not usable: " + why).toStdString());
}

QByteArray write(const std::function<void(QXmlStreamWriter&)>& body) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeNamespace(QString::fromLatin1(kDav), QStringLiteral("d"));
    xml.writeNamespace(QString::fromLatin1(kCardDav), QStringLiteral("c"));
    body(xml);
    xml.writeEndDocument();
    return out;
}

void cardProps(QXmlStreamWriter& xml) {
    xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("prop"));
    xml.writeEmptyElement(QString::fromLatin1(kDav), QStringLiteral("getetag"));
    xml.writeStartElement(QString::fromLatin1(kCardDav), QStringLiteral("address-data"));
    for (const char* name : {"VERSION", "UID", "FN", "N", "BDAY"}) {
        xml.writeEmptyElement(QString::fromLatin1(kCardDav), QStringLiteral("prop"));
        xml.writeAttribute(QStringLiteral("name"), QString::fromLatin1(name));
    }
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace

Multistatus parseMultistatus(const QByteArray& data) {
    Multistatus result;
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || !is(xml, kDav, "multistatus")) {
        if (xml.hasError()) invalid(xml.errorString());
        invalid(QStringLiteral("no multistatus"));
    }
    while (xml.readNextStartElement()) {
        if (is(xml, kDav, "response"))
            result.resources.push_back(readResponse(xml));
        else if (is(xml, kDav, "sync-token"))
            result.syncToken = usableSyncToken(xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed());
        else
            xml.skipCurrentElement();
    }
    if (xml.hasError()) invalid(xml.errorString());
    return result;
}

bool isInvalidSyncToken(const QByteArray& data) {
    QXmlStreamReader xml(data);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && is(xml, kDav, "valid-sync-token")) return true;
    return false;
}

QByteArray propfindBody() {
    return write([](QXmlStreamWriter& xml) {
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("propfind"));
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("prop"));
        for (const char* name : {"resourcetype", "displayname", "current-user-principal", "supported-report-set"})
            xml.writeEmptyElement(QString::fromLatin1(kDav), QString::fromLatin1(name));
        xml.writeEmptyElement(QString::fromLatin1(kCardDav), QStringLiteral("addressbook-home-set"));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray bookListBody() {
    return write([](QXmlStreamWriter& xml) {
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("propfind"));
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("prop"));
        for (const char* name : {"resourcetype", "displayname"})
            xml.writeEmptyElement(QString::fromLatin1(kDav), QString::fromLatin1(name));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray syncTokenBody() {
    return write([](QXmlStreamWriter& xml) {
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("propfind"));
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("prop"));
        xml.writeEmptyElement(QString::fromLatin1(kDav), QStringLiteral("sync-token"));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray addressbookQueryBody() {
    return write([](QXmlStreamWriter& xml) {
        xml.writeStartElement(QString::fromLatin1(kCardDav), QStringLiteral("addressbook-query"));
        cardProps(xml);
        xml.writeEndElement();
    });
}

QByteArray syncCollectionBody(const QString& token) {
    return write([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("sync-collection"));
        xml.writeTextElement(QString::fromLatin1(kDav), QStringLiteral("sync-token"), token);
        xml.writeTextElement(QString::fromLatin1(kDav), QStringLiteral("sync-level"), QStringLiteral("1"));
        cardProps(xml);
        xml.writeEndElement();
    });
}

QByteArray multigetBody(const QStringList& hrefs) {
    return write([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(QString::fromLatin1(kCardDav), QStringLiteral("addressbook-multiget"));
        cardProps(xml);
        for (const QString& href : hrefs)
            xml.writeTextElement(QString::fromLatin1(kDav), QStringLiteral("href"), hrefForRequest(href));
        xml.writeEndElement();
    });
}

} // namespace lup::send::dav
