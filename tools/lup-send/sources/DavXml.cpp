// CardDAV XML (see DavXml.h).
#include "DavXml.h"

#include "MultistatusReader.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace lup::send::dav {

namespace {

// An href is a URI reference: a control character in it (which a server should have sent
// percent-encoded) goes back as %XX, which names the same resource and survives XML, where a raw
// carriage return would come back as a line feed.
QString hrefForRequest(const QString& href) {
    QString out;
    out.reserve(href.size());
    for (const QChar c : href) {
        // A carriage return, 0x0d, becomes %0D. A percent sign is left alone, so an href that is
        // already encoded is not encoded twice.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// Compares namespace and local name, so the prefix the server chose does not matter.
bool is(const QXmlStreamReader& xml, const char* ns, const char* name) {
    return xml.namespaceUri() == QLatin1String(ns) && xml.name() == QLatin1String(name);
}

// Frame for every request body here. The two namespaces are declared before body runs, so they
// land on its root element with the prefixes d and c; body must write exactly one root.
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

// Shared by the query, the sync report and the multiget, so a card comes with the same data
// whichever way it is fetched. A property added to the list below is asked for in all three.
void cardProps(QXmlStreamWriter& xml) {
    xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("prop"));
    xml.writeEmptyElement(QString::fromLatin1(kDav), QStringLiteral("getetag"));
    xml.writeStartElement(QString::fromLatin1(kCardDav), QStringLiteral("address-data"));
    for (const char* name : {"VERSION", "UID", "FN", "N", "BDAY"}) {
        // This prop is the CardDAV one that names a vCard property, not the DAV: prop that
        // encloses it.
        xml.writeEmptyElement(QString::fromLatin1(kCardDav), QStringLiteral("prop"));
        xml.writeAttribute(QStringLiteral("name"), QString::fromLatin1(name));
    }
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace

// Keeps every resource in memory, for answers held whole. The sync token is taken from finish(),
// after all data has been fed.
Multistatus parseMultistatus(const QByteArray& data) {
    Multistatus result;
    MultistatusReader reader([&](Resource&& r) { result.resources.push_back(std::move(r)); });
    reader.feed(data);
    result.syncToken = reader.finish();
    return result;
}

bool isInvalidSyncToken(const QByteArray& data) {
    QXmlStreamReader xml(data);
    // Broken XML also ends the loop, since atEnd() is true after an error. A body that is not XML,
    // such as an HTML error page, therefore gives false.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && is(xml, kDav, "valid-sync-token")) return true;
    return false;
}

QByteArray propfindBody() {
    return write([](QXmlStreamWriter& xml) {
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("propfind"));
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("prop"));
        for (const char* name :
             {"resourcetype", "current-user-principal", "supported-report-set", "sync-token"})
            xml.writeEmptyElement(QString::fromLatin1(kDav), QString::fromLatin1(name));
        // Outside the loop because this property belongs to the CardDAV namespace, the others to
        // DAV:.
        xml.writeEmptyElement(QString::fromLatin1(kCardDav), QStringLiteral("addressbook-home-set"));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray bookListBody(bool withSyncTokens) {
    return write([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("propfind"));
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("prop"));
        for (const char* name : {"resourcetype", "displayname"})
            xml.writeEmptyElement(QString::fromLatin1(kDav), QString::fromLatin1(name));
        // Asked for only on request; otherwise the list brings just the type and name of each
        // collection.
        if (withSyncTokens) xml.writeEmptyElement(QString::fromLatin1(kDav), QStringLiteral("sync-token"));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray cardListBody() {
    return write([](QXmlStreamWriter& xml) {
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("propfind"));
        xml.writeStartElement(QString::fromLatin1(kDav), QStringLiteral("prop"));
        // Only the ETags, no card data, which keeps the answer small when the caller just needs to
        // see which cards differ.
        xml.writeEmptyElement(QString::fromLatin1(kDav), QStringLiteral("getetag"));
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
        // An empty token still writes the element: in WebDAV sync that asks for the whole
        // collection, while a token from an earlier answer asks for the changes since then.
        xml.writeTextElement(QString::fromLatin1(kDav), QStringLiteral("sync-token"), token);
        // Level 1 covers the direct members of the collection, not what lies in collections below
        // it.
        xml.writeTextElement(QString::fromLatin1(kDav), QStringLiteral("sync-level"), QStringLiteral("1"));
        cardProps(xml);
        xml.writeEndElement();
    });
}

QByteArray multigetBody(const QStringList& hrefs) {
    return write([&](QXmlStreamWriter& xml) {
        xml.writeStartElement(QString::fromLatin1(kCardDav), QStringLiteral("addressbook-multiget"));
        // Before the hrefs, the order CardDAV prescribes for this report.
        cardProps(xml);
        // One element for each href, in the order given. The writer escapes & and < itself;
        // hrefForRequest() only has to deal with control characters.
        for (const QString& href : hrefs)
            xml.writeTextElement(QString::fromLatin1(kDav), QStringLiteral("href"), hrefForRequest(href));
        xml.writeEndElement();
    });
}

} // namespace lup::send::dav
