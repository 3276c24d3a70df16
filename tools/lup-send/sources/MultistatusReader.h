// A CardDAV multistatus answer read as it arrives: bytes are fed as the network hands them over,
// and each <response> goes to the handler as soon as its end tag is read, so that what is kept is
// one response (one card) at a time, never the answer. Texts have limits: a card's address-data,
// every other text, and any single XML token (the reader keeps a text whole until its end tag);
// beyond them the answer is refused.
#pragma once

#include "DavXml.h"

#include <QXmlStreamReader>
#include <functional>

namespace lup::send::dav {

inline constexpr qsizetype kMaxCardBytes = 1 << 20; // one card's address-data
inline constexpr qsizetype kMaxTextBytes = 64 << 10; // an href, an ETag, a name, a token
inline constexpr int kMaxReports = 64;               // supported-report entries kept per resource

class MultistatusReader {
public:
    using Handler = std::function<void(Resource&&)>;
    explicit MultistatusReader(Handler onResource);

    // Throws SourceError (Invalid) naming what is wrong; the handler's own exceptions pass through.
    void feed(QByteArrayView data);
    // The end of the answer: throws when the document is not a complete multistatus. Returns the
    // sync-token of a sync-collection answer (empty when none, or when it cannot be sent back).
    QString finish();

private:
    enum class Tag;
    void step();
    void start();
    void end();
    [[noreturn]] void tooLarge() const;

    QXmlStreamReader xml_;
    Handler onResource_;
    std::vector<Tag> path_; // the open elements, as far as they matter
    Resource response_;     // the <response> being read
    Resource found_;        // the properties of the <propstat> being read
    int propstatStatus_ = 0;
    QString text_;          // of the element that collects text
    QString syncToken_;
    bool rootSeen_ = false;
    bool done_ = false;
    qint64 sinceToken_ = 0; // bytes fed since the reader last gave a token: bounds its own buffer
};

} // namespace lup::send::dav
