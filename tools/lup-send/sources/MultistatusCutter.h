// A multistatus answer cut, as its bytes arrive, between the children of its root, so that runs of
// <response> elements can be parsed apart (on several threads) and give what the whole gives: each
// run is parsed after a copy of everything up to the root's start tag (the XML declaration and the
// namespaces the root declares) and closed with the root's end tag. Only the tag structure is
// followed here: comments, CDATA sections, processing instructions and quoted attribute values are
// stepped over, and whether the XML is well-formed is for the parser of each piece to tell. Pieces
// that each parse as content of the root make up a document that parses as a whole.
//
// An answer that cannot be cut is left whole (uncut() says so from then on): one with a document
// type declaration (which may define entities), one whose encoding is not ASCII-compatible, one
// whose root is empty, and one with a child larger than kMaxChildBytes, where the rest is better
// read as a stream than held.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <utility>
#include <vector>

namespace lup::send::dav {

class MultistatusCutter {
public:
    static constexpr qsizetype kMaxHeadBytes = 64 << 10;
    static constexpr qsizetype kMaxChildBytes = 4 << 20;

    // A piece is cut at the first end of a child of the root once it holds pieceBytes.
    explicit MultistatusCutter(qsizetype pieceBytes);

    // Takes the next bytes of the answer; the pieces completed by them are appended to pieces.
    // Once uncut(), nothing is cut any more and the bytes stay for takeRest().
    void feed(QByteArrayView data, std::vector<QByteArray>& pieces);

    bool uncut() const { return uncut_; }
    // Up to and including the root's start tag; empty until it has been read whole.
    const QByteArray& head() const { return head_; }
    // "</" + the root's name + ">".
    QByteArray closing() const { return "</" + rootName_ + '>'; }
    // The bytes after the head and the last piece, up to where the root ends (all bytes so far
    // while the head is not read whole): head() + takeRest() is what is left to parse.
    QByteArray takeRest() { return std::exchange(buffer_, QByteArray()); }

private:
    enum class State { Text, Markup, StartTag, EndTag, Comment, CData, Instruction, Declaration, Done };

    void scan();
    bool startMarkup(); // at '<': false when more bytes are needed to tell what follows
    bool skipTo(QByteArrayView terminator);
    void endStartTag(bool empty);
    void endEndTag();
    void childEnded();

    qsizetype pieceBytes_;
    QByteArray buffer_; // from the start of the current piece (or of the answer, until the head is read)
    qsizetype at_ = 0;  // scanned up to here
    qsizetype markupStart_ = 0; // where the markup being read begins ('<')
    qsizetype lastChildEnd_ = 0; // in buffer_: the end of the last whole child
    State state_ = State::Text;
    char quote_ = 0;     // inside a start tag: the quote of the attribute value being read
    int depth_ = 0;      // open elements
    bool uncut_ = false;
    QByteArray head_;
    QByteArray rootName_;
    std::vector<QByteArray> cut_; // by the scan of the bytes fed last
};

} // namespace lup::send::dav
