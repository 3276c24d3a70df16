// Frames and the small message bodies: the length prefix is checked before any body byte is read,
// frames split across reads come out whole, and malformed errors, replies and UTF-8 are refused.
#include "companion/link/Frame.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace lup::companion;
using protocol::ErrorCode;

namespace {

// Exercises the frame reader and the message codecs purely in memory, with a QBuffer as the
// device, so no socket or event loop is involved. Wire bytes made by encodeFrame go through a
// FrameReader: readFrom is repeated as long as it reports Frame, and takeFrame fetches the body in
// between. The message tests run an encoder's output through its decoder, then feed damaged bytes
// and expect an empty optional or, for a bad list stamp, facts without a list. The tests share no
// state.
QByteArray twoFrames() {
    return encodeFrame("first") + encodeFrame(QByteArray()) + encodeFrame("third one");
}

} // namespace

TEST(FrameReader, ReassemblesFramesFedInPieces) {
    const QByteArray wire = twoFrames();
    // The wire is 26 bytes: three prefixes of 4 and bodies of 5, 0 and 9. Pieces of 1, 2 and 3
    // split even a prefix; 1000 delivers everything in one write.
    for (int piece : {1, 2, 3, 5, 7, 1000}) {
        FrameReader reader(100);
        QBuffer in;
        in.open(QIODevice::ReadWrite);
        QList<QByteArray> frames;
        for (qsizetype at = 0; at < wire.size(); at += piece) {
            // QBuffer has a single position for reading and writing. It is saved, moved to the end
            // for the append and put back; otherwise the reader would start behind the new bytes
            // and find nothing.
            const qint64 pos = in.pos();
            in.seek(in.size());
            in.write(wire.mid(at, piece));
            in.seek(pos);
            // One piece can complete several frames, so the reader is drained before the next
            // write. With a piece of 1000 all three come out here in one pass.
            while (reader.readFrom(in) == FrameReader::Status::Frame)
                frames << reader.takeFrame();
        }
        EXPECT_EQ(frames, (QList<QByteArray>{"first", "", "third one"})) << "piece size " << piece;
    }
}

TEST(FrameReader, RefusesAnOversizedPrefixBeforeReadingTheBody) {
    // The body is one byte over the limit of 100 given to the reader.
    QByteArray wire = encodeFrame(QByteArray(101, 'x'));
    QBuffer in(&wire);
    in.open(QIODevice::ReadOnly);
    FrameReader reader(100);
    EXPECT_EQ(reader.readFrom(in), FrameReader::Status::TooLarge);
    EXPECT_EQ(reader.announcedLength(), 101u);
    EXPECT_EQ(in.pos(), 4) << "no body byte may be read once the prefix is over the limit";
    EXPECT_EQ(reader.readFrom(in), FrameReader::Status::TooLarge) << "the stream cannot recover";

    // The prefix must be treated as unsigned: as a signed 32-bit number ffffffff would be -1 and
    // pass a check against an upper limit.
    QByteArray huge = QByteArray::fromHex("ffffffff") + "abc";
    QBuffer hugeIn(&huge);
    hugeIn.open(QIODevice::ReadOnly);
    FrameReader hugeReader(protocol::kMaxPairedFrameBytes);
    EXPECT_EQ(hugeReader.readFrom(hugeIn), FrameReader::Status::TooLarge);

    // The limit is inclusive: a body of exactly 100 bytes is still a frame.
    QByteArray exact = encodeFrame(QByteArray(100, 'y'));
    QBuffer exactIn(&exact);
    exactIn.open(QIODevice::ReadOnly);
    FrameReader exactReader(100);
    EXPECT_EQ(exactReader.readFrom(exactIn), FrameReader::Status::Frame);
}

TEST(FrameReader, TruncatedFrameWaitsForMore) {
    // Seven bytes are the whole prefix, which announces 8, and only "com" of the body.
    QByteArray wire = encodeFrame("complete").left(7);
    QBuffer in(&wire);
    in.open(QIODevice::ReadOnly);
    FrameReader reader(100);
    EXPECT_EQ(reader.readFrom(in), FrameReader::Status::NeedMore);
}

TEST(Messages, ErrorsAndRepliesRoundTripAndMalformedOnesAreRefused) {
    const ErrorMessage error{ErrorCode::RateLimited, 42, QStringLiteral("rate-limited, retry in 42 s")};
    const QByteArray encoded = encodeError(error);
    // The head of an error is five bytes: the code (04) and the retry time as four bytes, high
    // byte first (42 is 2a). The text follows.
    EXPECT_EQ(encoded.left(5).toHex(), "040000002a");
    const auto decoded = decodeError(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->code, ErrorCode::RateLimited);
    EXPECT_EQ(decoded->retryAfterSeconds, 42u);
    EXPECT_EQ(decoded->text, error.text);

    const auto reply = decodeReply(encodeReply({false, QStringLiteral("Liste ungültig")}));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->applied);
    EXPECT_EQ(reply->reason, QStringLiteral("Liste ungültig"));
    EXPECT_TRUE(decodeReply(encodeReply({true, {}}))->applied);

    // In turn: nothing at all, a head one byte short, code 0, code 10, and a text that is not
    // UTF-8. The 7a is a valid text, so in those two cases the code alone is the reason for
    // refusal.
    for (const char* bad : {"", "04000000", "00000000007a", "0a000000007a", "0400000000ff"})
        EXPECT_FALSE(decodeError(QByteArray::fromHex(bad))) << bad;
    // Nothing at all, a first byte of 3, which has no meaning, and a text that is not UTF-8.
    for (const char* bad : {"", "03", "01ff"})
        EXPECT_FALSE(decodeReply(QByteArray::fromHex(bad))) << bad;

    // "Applied, but some birthdays cannot be read" has a value of its own on a version 2 link only.
    const Reply unreadable{true, QStringLiteral("1 birthday cannot be read"), true};
    EXPECT_EQ(encodeReply(unreadable, protocol::kVersion).at(0), '\1');
    EXPECT_EQ(encodeReply(unreadable, protocol::kVersion2).at(0), '\2');
    const auto decodedUnreadable = decodeReply(encodeReply(unreadable, protocol::kVersion2));
    ASSERT_TRUE(decodedUnreadable);
    EXPECT_TRUE(decodedUnreadable->applied);
    EXPECT_TRUE(decodedUnreadable->unreadableBirthdays);
    // The older value says only "applied", so the flag is lost on the way while the reply itself
    // still decodes.
    EXPECT_FALSE(decodeReply(encodeReply(unreadable, protocol::kVersion))->unreadableBirthdays);
}

TEST(Messages, LongTextsAreCutAtACharacterBoundary) {
    const QString text = QString(1023, u'a') + QStringLiteral("ü"); // ü takes two bytes and would straddle 1024
    // A plain cut at 1024 would keep the first byte of ü without its second, so the cut falls back
    // to 1023.
    const QByteArray cut = utf8Truncated(text, 1024);
    EXPECT_EQ(cut.size(), 1023);
    EXPECT_TRUE(decodeUtf8Strict(cut));
    // The size counts UTF-16 units, which equals the byte limit only because x takes one byte.
    EXPECT_EQ(decodeReply(encodeReply({false, QString(5000, u'x')}))->reason.size(), protocol::kMaxTextBytes);
}

TEST(Utf8, StrictDecoding) {
    struct Case {
        const char* hex;
        bool valid;
    } cases[] = {
        {"", true},          {"416c706861", true}, {"c3bc", true}, // ü
        {"efbbbf41", true},                                        // byte-order mark, kept
        {"f09f8e82", true},                                        // four-byte sequence
        {"ff", false},                                             // never valid
        {"c3", false},                                             // truncated sequence at the end
        {"c0af", false},                                           // overlong
        {"eda080", false},                                         // surrogate half
        {"41e28241", false},                                       // three-byte sequence cut short inside the text
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeUtf8Strict(QByteArray::fromHex(c.hex)).has_value(), c.valid) << c.hex;
    // Three bytes of mark become one UTF-16 unit, and the A is the second.
    EXPECT_EQ(decodeUtf8Strict(QByteArray::fromHex("efbbbf41"))->size(), 2) << "the mark stays part of the text";
}

// The Facts' "list" member: an older desktop leaves it out, a desktop that knows no list says null,
// and a list stamp round-trips; a stamp of the wrong form reads as null. Unknown members are ignored.
TEST(Messages, FactsStateTheListTheDesktopHolds) {
    const auto old = decodeFacts(R"({"dateFormat":"d.m.y","id":"ab","name":"ann@desk","future":1})");
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->statesList);
    EXPECT_FALSE(old->list);
    EXPECT_EQ(encodeFacts(*old), R"({"dateFormat":"d.m.y","id":"ab","name":"ann@desk"})");

    DesktopFacts none{"ab", "ann@desk", "d.m.y", std::nullopt, true};
    // With statesList set and no stamp, the member is written as null; with it unset, as above,
    // the member is left out. The two must stay distinct on the wire.
    EXPECT_EQ(encodeFacts(none), R"({"dateFormat":"d.m.y","id":"ab","list":null,"name":"ann@desk"})");
    EXPECT_EQ(decodeFacts(encodeFacts(none)), none);

    DesktopFacts held = none;
    held.list = ListStamp{listFingerprint("Alpha;24.12.1980;0;"), "lup-send on ann@laptop", "2026-12-16T10:00:00Z", 1};
    // The literal digest pins what is hashed. A change in listFingerprint would survive the round
    // trip below but not this line.
    EXPECT_EQ(held.list->sha256, "3b80b25472c75df525c05f090d4ec8593fa06e5b1da4c784314b44136a66172f");
    EXPECT_EQ(decodeFacts(encodeFacts(held)), held);

    // A digest that is not one, a good digest with a negative person count, and a string where an
    // object belongs. Only the stamp is dropped: the facts still decode, and statesList is true
    // because the member was present.
    for (const char* bad : {R"({"list":{"sha256":"XYZ","by":"a","at":"b","persons":1}})",
                            R"({"list":{"sha256":"3b80b25472c75df525c05f090d4ec8593fa06e5b1da4c784314b44136a66172f","persons":-1}})",
                            R"({"list":"3b80"})"}) {
        const auto facts = decodeFacts(QByteArray(bad));
        ASSERT_TRUE(facts) << bad;
        EXPECT_TRUE(facts->statesList) << bad;
        EXPECT_FALSE(facts->list) << bad;
    }
}
