// lup-send's reading of a CardDAV server's multistatus answer, and the request bodies that send the
// hrefs and the sync token it read back to the server. Input: the answer's bytes.
#include "sources/DavXml.h"
#include "FuzzCheck.h"
#include "sources/SourceError.h"

#include <QXmlStreamReader>
#include <cctype>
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

// An href as the server's path reads it: each "%" with two hex digits is that byte, anything else
// stands for itself.
QByteArray percentDecoded(const QString& href) {
    const QByteArray in = href.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto hex = [&](qsizetype at) { return at < in.size() && std::isxdigit(uchar(in[at])); };
        if (in[i] == '%' && hex(i + 1) && hex(i + 2)) {
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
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

    // What the server named comes back to it: the hrefs in a multiget name the same resources (a
    // control character may come back percent-encoded), the token in the next sync-collection is
    // unchanged.
    QStringList hrefs;
    for (const dav::Resource& r : status.resources)
        if (!r.href.isEmpty()) hrefs << r.href;
    if (!hrefs.isEmpty()) {
        const QStringList sent = texts(dav::multigetBody(hrefs), "href");
        FUZZ_CHECK(sent.size() == hrefs.size());
        for (qsizetype i = 0; i < hrefs.size() && i < sent.size(); ++i)
            FUZZ_CHECK(percentDecoded(sent[i]) == percentDecoded(hrefs[i]));
    }
    FUZZ_CHECK(texts(dav::syncCollectionBody(status.syncToken), "sync-token") == QStringList{status.syncToken});
    return 0;
}
