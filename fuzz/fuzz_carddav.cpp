// lup-send's reading of a CardDAV server's multistatus answer, whole and as it arrives in pieces
// (what the whole reading accepts, the pieces give alike; cut between the root's children and read
// on worker threads, the pieces give what they give in one stream), and the request bodies that send the
// hrefs and the sync token it read back to the server. Input: the answer's bytes.
#include "FuzzCheck.h"
#include "sources/DavXml.h"
#include "sources/MultistatusReader.h"
#include "sources/ParallelMultistatus.h"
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

// The answer handed to feed in pieces of 1 to 16 bytes, the sizes drawn from the answer itself, as
// a network would split it.
template <class Reader>
void feedInPieces(const QByteArray& answer, Reader& reader) {
    for (qsizetype at = 0, n = 0; at < answer.size(); at += n) {
        n = std::min<qsizetype>(1 + (uchar(answer[at]) ^ uchar(at)) % 16, answer.size() - at);
        reader.feed(QByteArrayView(answer.constData() + at, n));
    }
}

// Read in such pieces. Returns false when the reader refused the answer.
bool readInPieces(const QByteArray& answer, dav::Multistatus& out) {
    dav::MultistatusReader reader([&](dav::Resource&& r) { out.resources.push_back(std::move(r)); });
    try {
        feedInPieces(answer, reader);
        out.syncToken = reader.finish();
    } catch (const SourceError& e) {
        FUZZ_CHECK(e.kind() == SourceError::Kind::Invalid);
        return false;
    }
    return true;
}

// How many bytes of the answer make its document, up to the root's end tag (all when it never
// ends): fed a byte at a time, the reader decodes nothing beyond that end.
qsizetype documentLength(const QByteArray& answer) {
    QXmlStreamReader xml;
    int depth = 0;
    for (qsizetype at = 0; at < answer.size(); ++at) {
        xml.addData(answer.mid(at, 1));
        for (;;) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) return answer.size();
                break;
            }
            if (token == QXmlStreamReader::StartElement) ++depth;
            if (token == QXmlStreamReader::EndElement && --depth == 0) return at + 1;
        }
    }
    return answer.size();
}

// The same, cut between the root's children and read on two worker threads. Returns false when
// it was refused.
bool readInParallel(const QByteArray& answer, std::vector<dav::Resource>& out) {
    try {
        dav::ParallelMultistatus reader([](dav::Resource&& r) -> std::any { return std::move(r); },
                                        [&](std::any&& r) { out.push_back(std::any_cast<dav::Resource&&>(std::move(r))); },
                                        2, 1 + answer.size() % 64);
        feedInPieces(answer, reader);
        reader.finish();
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
    // Cut and read on several threads: an answer accepted whole gives the same; one accepted so
    // gives what its document (up to the root's end) gives in one stream. A stream may decode some
    // of what follows the root's end and refuse the answer for it; cut, it is not read at all.
    std::vector<dav::Resource> parallel;
    const bool parallelAccepted = readInParallel(answer, parallel);
    if (parallelAccepted) {
        dav::Multistatus stream;
        FUZZ_CHECK(readInPieces(answer.left(documentLength(answer)), stream));
        FUZZ_CHECK(parallel.size() == stream.resources.size());
        for (size_t i = 0; i < parallel.size() && i < stream.resources.size(); ++i)
            FUZZ_CHECK(same(parallel[i], stream.resources[i]));
    }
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
    FUZZ_CHECK(parallelAccepted && parallel.size() == status.resources.size());
    for (size_t i = 0; i < status.resources.size() && i < parallel.size(); ++i)
        FUZZ_CHECK(same(parallel[i], status.resources[i]));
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
