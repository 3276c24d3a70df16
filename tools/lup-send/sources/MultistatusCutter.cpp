// Cutting a multistatus answer between the children of its root (see MultistatusCutter.h).
#include "MultistatusCutter.h"

#include <cstring>

namespace lup::send::dav {

namespace {

// Finds the boundaries between the root's children in bytes that arrive in arbitrary portions,
// with a state machine that keeps its place from one feed() to the next. feed() appends to buffer_
// and runs scan(), which advances at_; the tag handlers count depth_, and childEnded() moves a
// full run of children into cut_, from where feed() passes it on. at_ and lastChildEnd_ are
// offsets into buffer_, so whatever removes bytes from its front must set both anew. Setting
// uncut_ stops the scan for good and leaves the remaining bytes in buffer_.
constexpr QByteArrayView kCommentOpen("<!--");
constexpr QByteArrayView kCDataOpen("<![CDATA[");

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

MultistatusCutter::MultistatusCutter(qsizetype pieceBytes) : pieceBytes_(pieceBytes) {}

void MultistatusCutter::feed(QByteArrayView data, std::vector<QByteArray>& pieces) {
    if (state_ == State::Done && !uncut_) return; // what follows the root's end is not read
    buffer_.append(data);
    if (uncut_) return;
    if (head_.isEmpty() && buffer_.size() < 4) return; // too little to tell the encoding
    if (head_.isEmpty() && at_ == 0) {
        // UTF-16 and UTF-32 (a byte-order mark, or a zero byte in "<?xm") cannot be cut byte-wise.
        const auto byte = [&](int i) { return uchar(buffer_.at(i)); };
        if ((byte(0) == 0xfe && byte(1) == 0xff) || (byte(0) == 0xff && byte(1) == 0xfe) || !byte(0) || !byte(1) ||
            !byte(2) || !byte(3)) {
            uncut_ = true;
            return;
        }
    }
    scan();
    for (QByteArray& piece : cut_)
        pieces.push_back(std::move(piece));
    cut_.clear();
    if (uncut_ || state_ == State::Done) return;
    // Checked after the scan, on what is still held: without a head the whole buffer counts,
    // afterwards only the bytes past the last whole child.
    if (head_.isEmpty() ? buffer_.size() > kMaxHeadBytes : buffer_.size() - lastChildEnd_ > kMaxChildBytes)
        uncut_ = true;
}

void MultistatusCutter::scan() {
    while (at_ < buffer_.size() && !uncut_ && state_ != State::Done) {
        const qsizetype size = buffer_.size(); // a piece cut off the front shrinks it
        const char* data = buffer_.constData();
        switch (state_) {
        case State::Text: {
            const void* lt = std::memchr(data + at_, '<', size_t(size - at_));
            if (!lt) {
                at_ = size;
                return;
            }
            markupStart_ = at_ = static_cast<const char*>(lt) - data;
            state_ = State::Markup;
            break;
        }
        case State::Markup:
            if (!startMarkup()) return;
            break;
        case State::StartTag:
            // When the data runs out inside a tag, quote_ and at_ carry over, so a '>' in a quoted
            // value split between two feeds still does not end the tag.
            for (; at_ < size; ++at_) {
                const char c = data[at_];
                if (quote_) {
                    if (c == quote_) quote_ = 0;
                } else if (c == '"' || c == '\'') {
                    quote_ = c;
                } else if (c == '>') {
                    const bool empty = data[at_ - 1] == '/' && at_ - 1 > markupStart_;
                    ++at_;
                    // This may change buffer_ and leave data dangling, so the loop is left at once
                    // and data is fetched again on the next round.
                    endStartTag(empty);
                    break;
                }
            }
            break;
        case State::EndTag:
        case State::Declaration: {
            const void* gt = std::memchr(data + at_, '>', size_t(size - at_));
            if (!gt) {
                at_ = size;
                return;
            }
            at_ = static_cast<const char*>(gt) - data + 1;
            if (state_ == State::EndTag)
                endEndTag();
            else
                state_ = State::Text;
            break;
        }
        case State::Comment:
            if (!skipTo("-->")) return;
            break;
        case State::CData:
            if (!skipTo("]]>")) return;
            break;
        case State::Instruction:
            if (!skipTo("?>")) return;
            break;
        case State::Done:
            return;
        }
    }
}

bool MultistatusCutter::startMarkup() {
    const QByteArrayView ahead = QByteArrayView(buffer_).sliced(at_);
    // state_ and at_ stay put when false is returned, so the next feed() comes back here with more
    // bytes after the same '<'.
    if (ahead.size() < 2) return false;
    switch (ahead.at(1)) {
    case '/':
        state_ = State::EndTag;
        at_ += 2;
        return true;
    case '?':
        state_ = State::Instruction;
        at_ += 2;
        return true;
    case '!':
        if (ahead.startsWith(kCommentOpen)) {
            state_ = State::Comment;
            at_ += kCommentOpen.size();
        } else if (ahead.startsWith(kCDataOpen)) {
            state_ = State::CData;
            at_ += kCDataOpen.size();
        } else if (kCommentOpen.startsWith(ahead) || kCDataOpen.startsWith(ahead)) {
            return false; // more bytes tell which
        } else if (depth_ == 0) {
            uncut_ = true; // a document type declaration
        } else {
            state_ = State::Declaration; // not allowed there: the piece's parser says so
            at_ += 2;
        }
        return true;
    default:
        state_ = State::StartTag;
        quote_ = 0;
        ++at_;
        return true;
    }
}

bool MultistatusCutter::skipTo(QByteArrayView terminator) {
    const qsizetype found = QByteArrayView(buffer_).indexOf(terminator, at_);
    if (found < 0) {
        // With 100 bytes held and a 3-byte terminator the next search starts at 98, so a "--"
        // ending this feed is still joined with the '>' of the next. The maximum keeps at_ from
        // stepping back into the opening marker.
        at_ = std::max(at_, buffer_.size() - terminator.size() + 1); // it may begin in the last bytes
        return false;
    }
    at_ = found + terminator.size();
    state_ = State::Text;
    return true;
}

void MultistatusCutter::endStartTag(bool empty) {
    state_ = State::Text;
    if (depth_ > 0) {
        if (!empty) ++depth_;
        else if (depth_ == 1) childEnded();
        return;
    }
    if (empty) { // an empty root: nothing to cut
        uncut_ = true;
        return;
    }
    // For a root written as "<d:multistatus ...>" this takes "d:multistatus", prefix included,
    // because closing() must repeat the name as it was written.
    qsizetype nameEnd = markupStart_ + 1;
    while (nameEnd < at_ && !isSpace(buffer_.at(nameEnd)) && buffer_.at(nameEnd) != '/' && buffer_.at(nameEnd) != '>')
        ++nameEnd;
    rootName_ = buffer_.mid(markupStart_ + 1, nameEnd - markupStart_ - 1);
    depth_ = 1;
    head_ = buffer_.left(at_);
    buffer_.remove(0, at_);
    at_ = 0;
    lastChildEnd_ = 0;
}

void MultistatusCutter::endEndTag() {
    state_ = State::Text;
    if (depth_ == 0) { // an end tag before the root: not well-formed, the parser says so
        uncut_ = true;
        return;
    }
    // Going from 2 to 1 closes a child of the root, from 1 to 0 the root itself. The root's end
    // tag stays in the buffer, so the last run is parsed with its real ending; what follows it is
    // cut away.
    if (--depth_ == 1) {
        childEnded();
    } else if (depth_ == 0) {
        buffer_.truncate(at_);
        state_ = State::Done;
    }
}

void MultistatusCutter::childEnded() {
    lastChildEnd_ = at_;
    // With pieceBytes_ at 65536 and children of 30000 bytes, the ends at 30000 and 60000 are only
    // noted, and the one at 90000 cuts a piece of three.
    if (lastChildEnd_ < pieceBytes_) return;
    cut_.push_back(buffer_.left(lastChildEnd_));
    buffer_.remove(0, lastChildEnd_);
    at_ = 0;
    lastChildEnd_ = 0;
}

} // namespace lup::send::dav
