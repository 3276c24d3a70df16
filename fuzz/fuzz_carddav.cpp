// lup-send's reading of a CardDAV server's multistatus answer, and the request bodies that send the
// hrefs and the sync token it read back to the server. Input: the answer's bytes.
#include "DavXml.h"
#include "FuzzCheck.h"
#include "SourceError.h"

#include <QXmlStreamReader>
#include <cstdint>

using namespace lup::send;

namespace {

// The texts of the DAV elements called name in a request body; the body must be well-formed.
QStringList texts(const QByteArray& body, const char* name) {
    QStringList found;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.namespaceUri() == QLatin1String(dav::kDav) &&
            xml.name() == QLatin1String(name))
            found << xml.readElementText();
    }
    FUZZ_CHECK(!xml.hasError());
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)dav::isInvalidSyncToken(answer);

    dav::Multistatus status;
    try {
        status = dav::parseMultistatus(answer);
    } catch (const SourceError& e) {
        FUZZ_CHECK(e.kind() == SourceError::Kind::Invalid);
        return 0;
    }

    // What the server named comes back to it unchanged: the hrefs in a multiget, the token in the
    // next sync-collection.
    QStringList hrefs;
    for (const dav::Resource& r : status.resources)
        if (!r.href.isEmpty()) hrefs << r.href;
    if (!hrefs.isEmpty()) FUZZ_CHECK(texts(dav::multigetBody(hrefs), "href") == hrefs);
    FUZZ_CHECK(texts(dav::syncCollectionBody(status.syncToken), "sync-token") == QStringList{status.syncToken});
    return 0;
}
