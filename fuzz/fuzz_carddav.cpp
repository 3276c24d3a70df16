// lup-send's reading of a CardDAV server's multistatus answer, whole and as it arrives in pieces
// (what the whole reading accepts, the pieces give alike), and the request bodies that send the
// hrefs and the sync token it read back to the server. Input: the answer's bytes.
#include "FuzzCheck.h"
#include "sources/DavXml.h"
#include "sources/MultistatusReader.h"
#include "sources/SourceError.h"

#include <QXmlStreamReader>
#include <algorithm>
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

bool same(const dav::Resource& a, const dav::Resource& b) {
    return a.href == b.href && a.status == b.status && a.etag == b.etag && a.addressData == b.addressData && a.isAddressBook == b.isAddressBook &&
           a.displayName == b.displayName && a.syncToken == b.syncToken && a.principalHref == b.principalHref &&
           a.homeSetHref == b.homeSetHref && a.reports == b.reports;
}

// The answer fed in pieces of 1 to 16 bytes, the sizes drawn from the answer itself, as a network
// would split it. Returns false when the reader refused it.
bool readInPieces(const QByteArray& answer, dav::Multistatus& out) {
    dav::MultistatusReader reader([&](dav::Resource&& r) { out.resources.push_back(std::move(r)); });
    try {
        for (qsizetype at = 0, n = 0; at < answer.size(); at += n) {
            n = std::min<qsizetype>(1 + (uchar(answer[at]) ^ uchar(at)) % 16, answer.size() - at);
            reader.feed(QByteArrayView(answer.constData() + at, n));
        }
        out.syncToken = reader.finish();
    } catch (const SourceError& e) {
        FUZZ_CHECK(e.kind() == SourceError::Kind::Invalid);
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)dav::isInvalidSyncToken(answer);

    dav::Multistatus status;
    dav::Multistatus pieces;
    const bool readInParts = readInPieces(answer, pieces);
    try {
        status = dav::parseMultistatus(answer);
    } catch (const SourceError& e) {
        // Read in pieces, it may have been usable: what follows the document's end in the piece that
        // ends it is never read, where a whole answer is decoded at once (an invalid byte after the
        // end then refuses it).
        FUZZ_CHECK(e.kind() == SourceError::Kind::Invalid);
        return 0;
    }
    FUZZ_CHECK(readInParts);
    FUZZ_CHECK(pieces.syncToken == status.syncToken && pieces.resources.size() == status.resources.size());
    for (size_t i = 0; i < status.resources.size() && i < pieces.resources.size(); ++i)
        FUZZ_CHECK(same(pieces.resources[i], status.resources[i]));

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
