// Both worked examples of docs/companion-protocol.md, computed from what the document gives: its
// inputs (codes, nonces, random scalars, stream headers, bond id and key) are read from the document,
// every other value (points, session keys, tags, each frame on the wire) is computed from them with
// libsodium and compared with the document; then the implementation itself is run with exactly those
// inputs as its randomness and must put the same frames on the wire.
// LUP_WRITE_PROTOCOL_EXAMPLES=1 prints the blocks (with the fixed randomness of test_frame_example).
#include "companion/link/Cpace.h"
#include "companion/link/Frame.h"
#include "companion/link/Pairing.h"
#include "companion/link/Protocol.h"
#include "FixedRandom.h"
#include "HexBlock.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <deque>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace lup::companion;
namespace fixedrandom = lup::test::fixedrandom;
using protocol::MessageType;
using lup::test::wrapHex;

namespace {

// --- the document -----------------------------------------------------------------------------------

QString documentText() {
    // The expectation does not stop the test: a document that cannot be opened yields empty text,
    // and the section lookup then fails with its own message.
    QFile doc(QStringLiteral(LUP_SOURCE_DIR "/docs/companion-protocol.md"));
    EXPECT_TRUE(doc.open(QIODevice::ReadOnly));
    return QString::fromUtf8(doc.readAll());
}

// Every "name:" line inside the code blocks of a section, with the hex on the indented lines below it.
QMap<QString, QByteArray> valuesOfSection(const QString& doc, const QString& heading) {
    // Only three kinds of line matter: a fence toggles the block, an unindented line ending in a
    // colon opens a value, and a line indented by four spaces adds hex to it. A value wrapped over
    // several lines is joined in order. Names are matched exactly, so "tag A" and "tag A (2)" are
    // separate entries.
    QMap<QString, QByteArray> values;
    const qsizetype start = doc.indexOf(heading);
    EXPECT_GE(start, 0) << "no section " << heading.toStdString();
    if (start < 0) return values;
    // The section runs to the next second-level heading, or to the end of the text if there is
    // none. This keeps the equally named values of the two examples apart.
    qsizetype end = doc.indexOf(QStringLiteral("\n## "), start + heading.size());
    const QStringList lines = doc.mid(start, end < 0 ? -1 : end - start).split(QLatin1Char('\n'));
    bool inBlock = false;
    QString name;
    bool repeated = false; // a name given twice counts the first time only
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("```"))) {
            inBlock = !inBlock;
            // Forgetting the name at each fence keeps indented lines of the next block from being
            // appended to the last value of the block before.
            name.clear();
            continue;
        }
        if (!inBlock) continue;
        if (line.startsWith(QLatin1String("    "))) {
            // fromHex skips characters that are not hex digits, so spaces between the bytes do no
            // harm. The entry is created by the first hex line, which means a name with nothing
            // below it stays absent.
            if (!name.isEmpty() && !repeated) values[name] += QByteArray::fromHex(line.trimmed().toLatin1());
        } else if (line.endsWith(QLatin1Char(':'))) {
            name = line.chopped(1);
            repeated = values.contains(name);
        }
    }
    return values;
}

// Collects values for printing as name lines ending in a colon, the form valuesOfSection looks
// for, so that the output can go into the document.
struct Block {
    QString text;
    void add(const QString& name, const QByteArray& bytes) { text += name + ":\n" + wrapHex(bytes) + "\n"; }
};

// --- independent computation from the inputs ----------------------------------------------------------

QByteArray hmac(QByteArrayView key, QByteArrayView message) {
    // A 64-byte key needs the init/update/final form: the one-shot call takes 32-byte keys only.
    crypto_auth_hmacsha512_state state;
    // The full 64 bytes are returned. Confirmation keys and tags use all of them, while the stream
    // keys are cut to 32 by the caller.
    QByteArray out(crypto_auth_hmacsha512_BYTES, '\0');
    crypto_auth_hmacsha512_init(&state, reinterpret_cast<const unsigned char*>(key.data()), size_t(key.size()));
    crypto_auth_hmacsha512_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  static_cast<unsigned long long>(message.size()));
    crypto_auth_hmacsha512_final(&state, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// Multiplies a Ristretto point by a scalar. libsodium returns non-zero when the point is not a
// valid encoding or the result is the identity, so a damaged input from the document is reported
// here and not only as a differing value later.
QByteArray mult(const QByteArray& scalar, const QByteArray& point) {
    QByteArray out(32, '\0');
    EXPECT_EQ(crypto_scalarmult_ristretto255(reinterpret_cast<unsigned char*>(out.data()),
                                             reinterpret_cast<const unsigned char*>(scalar.data()),
                                             reinterpret_cast<const unsigned char*>(point.data())),
              0);
    return out;
}

// Builds an unsealed frame without the implementation's encodeFrame, so the two can be held
// against each other. The length is four bytes, big-endian, and counts the type byte but not
// itself. A ServerShare payload is 16 bytes of nonce and 32 of point, so its body is 49 bytes and
// the frame begins 00 00 00 31.
QByteArray frame(MessageType type, const QByteArray& payload) {
    QByteArray body = char(type) + payload;
    QByteArray length(4, '\0');
    for (int i = 0; i < 4; ++i)
        length[i] = char(body.size() >> (8 * (3 - i)));
    return length + body;
}

// One direction of the sealed channel, made from its header and key alone.
struct Stream {
    // The state moves on with every sealed message, so frames of one direction must be computed in
    // the order in which they were sent, without leaving out an earlier one.
    crypto_secretstream_xchacha20poly1305_state state;
    Stream(const QByteArray& header, const QByteArray& key) {
        // init_push would draw a new random header. init_pull derives the same state from a given
        // header and key, and that state serves for pushing just as well, which is how the frames
        // of a known header can be recomputed.
        crypto_secretstream_xchacha20poly1305_init_pull(&state, reinterpret_cast<const unsigned char*>(header.data()),
                                                        reinterpret_cast<const unsigned char*>(key.data()));
    }
    QByteArray sealedFrame(MessageType type, const QByteArray& payload) {
        const QByteArray plain = char(type) + payload;
        // Sealing adds 17 bytes. The text "Alpha;24.12.1980;0;" has 19 characters, with the type
        // byte 20, sealed 37, so its frame begins 00 00 00 25. The type is encrypted along with
        // the payload; only the length stays readable.
        QByteArray sealed(plain.size() + crypto_secretstream_xchacha20poly1305_ABYTES, '\0');
        crypto_secretstream_xchacha20poly1305_push(&state, reinterpret_cast<unsigned char*>(sealed.data()), nullptr,
                                                   reinterpret_cast<const unsigned char*>(plain.data()),
                                                   static_cast<unsigned long long>(plain.size()), nullptr, 0,
                                                   crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        QByteArray length(4, '\0');
        for (int i = 0; i < 4; ++i)
            length[i] = char(sealed.size() >> (8 * (3 - i)));
        return length + sealed;
    }
};

// The pairing of one connection, from its inputs; `suffix` names the values of a second connection.
struct Handshake {
    // Everything derived for one connection, apart from hello, which is the Hello payload as
    // passed in. A is the companion, the initiator, and B the desktop, the responder.
    QByteArray hello, sid, g, Ya, Yb, K, isk, confirmA, confirmB, streamAB, streamBA, transcript, tagA, tagB;
};

// Follows CPace from the password to both tags, using the implementation's lv, lvCat and sha512
// helpers but none of its pairing classes. The password is the ASCII code, or the 32-byte bond key
// on a connection by bond. The suffix selects the inputs in the map, for example "ya (2)"; an
// input that is not there reads as empty.
Handshake computeHandshake(const QMap<QString, QByteArray>& v, quint8 version, const QByteArray& password,
                           const QByteArray& helloPayload, const QString& suffix) {
    Handshake h;
    const QByteArray nonceA = v.value("nonce A" + suffix), nonceB = v.value("nonce B" + suffix);
    h.hello = helloPayload;
    // The initiator's nonce comes first. Both sides need this same order, because the sid goes
    // into the generator as well as into the ISK.
    h.sid = nonceA + nonceB;
    const QByteArray ci = cpace::lvCat({"com.Tarvelin.lup", QByteArray("lup/") + QByteArray::number(version)});
    // generator string = lv_cat(DSI, PRS, zpad, CI, sid), zpad filling the first 128-byte block
    const QByteArray dsi = "CPaceRistretto255";
    // The 1 is the length byte of zpad itself. With the code 482915 the fields take 18 and 7
    // bytes, so zpad is 128 - 1 - 18 - 7 = 102 bytes and 18 + 7 + 103 fill the block exactly. With
    // a 32-byte bond key it is 76 bytes. The count must not fall below zero, so a password may
    // have 108 bytes at most.
    const QByteArray zpad(128 - 1 - cpace::lv(dsi).size() - cpace::lv(password).size(), '\0');
    const QByteArray hash = cpace::sha512(cpace::lvCat({dsi, password, zpad, ci, h.sid}));
    h.g = QByteArray(32, '\0');
    crypto_core_ristretto255_from_hash(reinterpret_cast<unsigned char*>(h.g.data()),
                                       reinterpret_cast<const unsigned char*>(hash.constData()));
    h.Ya = mult(v.value("ya" + suffix), h.g);
    h.Yb = mult(v.value("yb" + suffix), h.g);
    h.K = mult(v.value("ya" + suffix), h.Yb);
    // Both sides must reach the same point, ya * Yb = yb * Ya. A failure here means the arithmetic
    // or the scalars are wrong, before any key is compared.
    EXPECT_EQ(h.K, mult(v.value("yb" + suffix), h.Ya));
    // Each share is followed by the name of the side that sent it, the initiator's first. Swapping
    // shares or names gives a different ISK and so changes every key and tag below.
    h.isk = cpace::sha512(cpace::lvCat({"CPaceRistretto255_ISK", h.sid, h.K}) + cpace::lvCat({h.Ya, "lup-companion"}) +
                          cpace::lvCat({h.Yb, "lup-desktop"}));
    // The version is part of each label, for example "lup/2 stream initiator", so the two versions
    // derive different keys even from an equal ISK.
    const QByteArray prefix = QByteArray("lup/") + QByteArray::number(version) + ' ';
    h.confirmA = hmac(h.isk, prefix + "confirm initiator");
    h.confirmB = hmac(h.isk, prefix + "confirm responder");
    // secretstream takes a 32-byte key, hence the first half of the 64-byte HMAC. Each direction
    // has its own key.
    h.streamAB = hmac(h.isk, prefix + "stream initiator").left(32);
    h.streamBA = hmac(h.isk, prefix + "stream responder").left(32);
    // Version 1 binds only the nonce of the Hello. Version 2 binds the whole payload, so its
    // version byte, its mode byte and a bond id are covered by the tags too.
    h.transcript = version == 1 ? cpace::lvCat({"lup/1 transcript", nonceA, nonceB, h.Ya, h.Yb})
                                : cpace::lvCat({"lup/2 transcript", helloPayload, nonceB, h.Ya, h.Yb});
    // Both tags are taken over the same transcript and differ only by their key, so one side's tag
    // cannot be returned as the other's.
    h.tagA = hmac(h.confirmA, h.transcript);
    h.tagB = hmac(h.confirmB, h.transcript);
    return h;
}

// Compares as hex strings so that a failure prints readable bytes. The assertion on a missing name
// leaves only this function; the caller goes on, and one run reports every value that is absent or
// different.
void expectValue(const QMap<QString, QByteArray>& v, const QString& name, const QByteArray& computed) {
    ASSERT_TRUE(v.contains(name)) << "the document gives no \"" << name.toStdString() << "\"";
    EXPECT_EQ(v.value(name).toHex().toStdString(), computed.toHex().toStdString()) << name.toStdString();
}

// Checks the derived values of one connection under the names addHandshake prints. A value added
// to one table has to be added to the other, or the printed blocks and the check drift apart.
void expectHandshake(const QMap<QString, QByteArray>& v, const Handshake& h, const QString& suffix) {
    const std::pair<const char*, QByteArray> values[] = {
        {"sid", h.sid},           {"g", h.g},
        {"Ya", h.Ya},             {"Yb", h.Yb},
        {"K", h.K},               {"ISK", h.isk},
        {"confirm A", h.confirmA}, {"confirm B", h.confirmB},
        {"stream A->B", h.streamAB}, {"stream B->A", h.streamBA},
        {"transcript", h.transcript}, {"tag A", h.tagA},
        {"tag B", h.tagB},
    };
    for (const auto& [name, value] : values)
        expectValue(v, QString::fromLatin1(name) + suffix, value);
}

// The table is in printing order, which is the order of derivation.
void addHandshake(Block& block, const Handshake& h, const QString& suffix) {
    const std::pair<const char*, QByteArray> values[] = {
        {"sid", h.sid},           {"g", h.g},       {"Ya", h.Ya},         {"Yb", h.Yb},
        {"K", h.K},               {"ISK", h.isk},   {"confirm A", h.confirmA}, {"confirm B", h.confirmB},
        {"stream A->B", h.streamAB}, {"stream B->A", h.streamBA}, {"transcript", h.transcript},
        {"tag A", h.tagA},        {"tag B", h.tagB},
    };
    for (const auto& [name, value] : values)
        block.add(QString::fromLatin1(name) + suffix, value);
}

// The Facts of both connections: on the first the desktop knows no list yet; on the second it states
// the one the first connection sent.
QByteArray factsJson(int connection) {
    // These fields are sealed into the Facts frame and also shown as text in the document. Each
    // sealed message influences the ones after it in its direction, so a change here alters the
    // Bond and Reply frames as well, and the example must be written anew.
    DesktopFacts facts{"8c1d0e9f2b3a4c5d6e7f8091a2b3c4d5", "ann@desk", "d.m.y", std::nullopt, true};
    if (connection == 2)
        facts.list = ListStamp{listFingerprint("Alpha;24.12.1980;0;"), "lup-send on ann@laptop", "2026-12-16T10:00:00Z", 1};
    return encodeFacts(facts);
}

// Matched word for word with the document, number included: renumbering or retitling these
// sections means changing the constants too.
const QString kV1 = QStringLiteral("## 9. Worked example, version 1");
const QString kV2 = QStringLiteral("## 10. Worked example, version 2");

} // namespace

// Two ways through: with the environment variable set, the implementation runs on fixed randomness
// and the blocks are printed, without comparing anything with the document. Otherwise the
// document's values are checked, first by the independent computation and then by running the
// implementation on the same inputs.
TEST(ProtocolExamples, VersionOneFromTheDocumentsInputs) {
    // Installed before sodium is initialised, because sodium_init itself draws random bytes.
    ASSERT_TRUE(fixedrandom::install());
    cpace::ensureSodium();
    if (qEnvironmentVariableIsSet("LUP_WRITE_PROTOCOL_EXAMPLES")) {
        // The randomness of test_frame_example, whose frames the document shows (there the first draw,
        // counter 0, is libsodium's own at sodium_init).
        fixedrandom::counter = 1;
        fixedrandom::drawn.clear();
        QMap<QString, QByteArray> in;
        in["code, ASCII"] = "482915";
        PairingInitiator companion("482915");
        PairingResponder desktop("482915");
        const QByteArray hello = companion.hello();
        in["nonce A"] = fixedrandom::drawn.last();
        const QByteArray serverShare = desktop.answerHello(hello);
        // Nonce B is read from the front of the message, since answerHello draws yb after it and
        // the last draw is therefore no longer the nonce.
        in["nonce B"] = serverShare.left(16);
        in["yb"] = fixedrandom::lastScalar();
        const QByteArray clientShare = companion.answerServerShare(serverShare);
        // answerServerShare draws ya and then the stream header, so ya is the last draw but one.
        in["ya"] = fixedrandom::drawn.at(fixedrandom::drawn.size() - 2);
        // libsodium clears the top three bits of a random scalar's last byte, while the record
        // holds the raw draw. The same mask gives the scalar really used: a raw 0xe7 becomes 0x07.
        in["ya"][31] = char(quint8(in["ya"][31]) & 0x1f);
        in["header A->B"] = fixedrandom::drawn.last();
        ASSERT_TRUE(desktop.checkClientShare(clientShare));
        in["header B->A"] = fixedrandom::drawn.last();
        Block block;
        for (const char* name : {"code, ASCII", "nonce A", "nonce B", "yb", "ya", "header A->B", "header B->A"})
            block.add(name, in[name]);
        addHandshake(block, computeHandshake(in, 1, "482915", QByteArray(1, '\1') + in["nonce A"], {}), {});
        std::printf("%s\n", qPrintable(block.text));
        return;
    }
    const QMap<QString, QByteArray> v = valuesOfSection(documentText(), kV1);
    const QByteArray code = v.value("code, ASCII");
    // The blocks give the code as hex of its ASCII characters, 34 38 32 39 31 35. Stopping here
    // also catches a section without values, which would otherwise fail once for every name.
    ASSERT_EQ(code, "482915");
    const QByteArray helloPayload = QByteArray(1, '\1') + v.value("nonce A");
    const Handshake h = computeHandshake(v, 1, code, helloPayload, {});
    expectHandshake(v, h, {});
    expectValue(v, "companion -> desktop, Hello", frame(MessageType::Hello, helloPayload));
    expectValue(v, "desktop -> companion, ServerShare", frame(MessageType::ServerShare, v.value("nonce B") + h.Yb));
    // The payload is Ya with 32 bytes, tag A with 64 and the stream header with 24, together 120.
    expectValue(v, "companion -> desktop, ClientShare",
                frame(MessageType::ClientShare, h.Ya + h.tagA + v.value("header A->B")));
    expectValue(v, "desktop -> companion, ServerConfirm", frame(MessageType::ServerConfirm, h.tagB + v.value("header B->A")));
    // One stream for each direction. The Text and the Reply are each the first message of their
    // own stream.
    Stream ab(v.value("header A->B"), h.streamAB), ba(v.value("header B->A"), h.streamBA);
    expectValue(v, "companion -> desktop, Text \"Alpha;24.12.1980;0;\" (sealed)",
                ab.sealedFrame(MessageType::Text, "Alpha;24.12.1980;0;"));
    expectValue(v, "desktop -> companion, Reply applied (sealed)", ba.sealedFrame(MessageType::Reply, "\x01"));

    // The implementation, with the document's inputs as its randomness, says the same.
    fixedrandom::queue = {v.value("nonce A"), v.value("nonce B"),     v.value("yb"),
                          v.value("ya"),      v.value("header A->B"), v.value("header B->A")};
    PairingInitiator companion(code);
    PairingResponder desktop(code);
    const QByteArray serverShare = desktop.answerHello(companion.hello());
    const QByteArray clientShare = companion.answerServerShare(serverShare);
    auto confirmed = desktop.checkClientShare(clientShare);
    ASSERT_TRUE(confirmed);
    // This covers the two earlier messages as well: tag A is computed over a transcript holding
    // both nonces and both shares, so it matches only if those were the document's.
    EXPECT_EQ(frame(MessageType::ClientShare, clientShare), v.value("companion -> desktop, ClientShare"));
    EXPECT_EQ(frame(MessageType::ServerConfirm, confirmed->serverConfirm), v.value("desktop -> companion, ServerConfirm"));
    // A value left over means that the implementation drew less than the document says. The queue
    // is emptied even then, so that nothing reaches the next test.
    EXPECT_TRUE(fixedrandom::queue.empty());
    fixedrandom::queue.clear();
}

TEST(ProtocolExamples, VersionTwoFromTheDocumentsInputs) {
    ASSERT_TRUE(fixedrandom::install());
    cpace::ensureSodium();
    const bool write = qEnvironmentVariableIsSet("LUP_WRITE_PROTOCOL_EXAMPLES");
    const QMap<QString, QByteArray> doc = valuesOfSection(documentText(), kV2);

    // Connection 1, by the code: the implementation runs, drawing from the document's inputs (or from
    // the fixed generator when the example is written).
    const QByteArray code = "271828";
    // Fourteen draws in one sequence for both connections. The bond id and key stand between them
    // because the test draws those itself, after the first handshake and before the second.
    if (!write)
        fixedrandom::queue = {doc.value("nonce A"),     doc.value("nonce B"),         doc.value("yb"),
                              doc.value("ya"),          doc.value("header A->B"),     doc.value("header B->A"),
                              doc.value("bond id"),     doc.value("bond key"),        doc.value("nonce A (2)"),
                              doc.value("nonce B (2)"), doc.value("yb (2)"),          doc.value("ya (2)"),
                              doc.value("header A->B (2)"), doc.value("header B->A (2)")};
    // A fixed start makes the written example independent of whatever drew random bytes before.
    fixedrandom::counter = 1000;
    fixedrandom::drawn.clear();
    Block inputs, wire;
    QMap<QString, QByteArray> ran; // what the implementation drew and sent
    // Records the most recent draw under the document's name for it, so it has to be called
    // directly after the step that drew, before another draw follows.
    auto drawn = [&](const QString& name, bool scalar = false) {
        ran[name] = scalar ? fixedrandom::lastScalar() : fixedrandom::drawn.last();
    };

    // The first connection lives in a lambda so that its pairing objects and channels are gone
    // before the second begins; only the bond id and what was recorded go on. Failures return an
    // empty id, which the size check after the lambda turns into a stop, since a gtest assertion
    // cannot leave a function that returns a value.
    const QByteArray bondId = [&] {
        PairingInitiator companion(code, protocol::kVersion2);
        // The desktop is given no version: it is constructed as in the version 1 test, and only
        // the companion names version 2.
        PairingResponder desktop(code);
        const QByteArray hello = companion.hello();
        drawn("nonce A");
        const QByteArray serverShare = desktop.answerHello(hello);
        ran["nonce B"] = serverShare.left(16);
        drawn("yb", true);
        const QByteArray clientShare = companion.answerServerShare(serverShare);
        ran["ya"] = fixedrandom::drawn.at(fixedrandom::drawn.size() - 2);
        ran["ya"][31] = char(quint8(ran["ya"][31]) & 0x1f);
        drawn("header A->B");
        auto confirmed = desktop.checkClientShare(clientShare);
        EXPECT_TRUE(confirmed);
        if (!confirmed) return QByteArray();
        drawn("header B->A");
        auto channel = companion.finish(confirmed->serverConfirm);
        EXPECT_TRUE(channel);
        // The names are the keys looked up in the document, so they must equal its name lines to
        // the letter. The four handshake messages are framed unsealed; everything after them goes
        // through a channel.
        ran["companion -> desktop, Hello"] = encodeFrame(messageBody(MessageType::Hello, hello));
        ran["desktop -> companion, ServerShare"] = encodeFrame(messageBody(MessageType::ServerShare, serverShare));
        ran["companion -> desktop, ClientShare"] = encodeFrame(messageBody(MessageType::ClientShare, clientShare));
        ran["desktop -> companion, ServerConfirm"] =
            encodeFrame(messageBody(MessageType::ServerConfirm, confirmed->serverConfirm));
        // The seal calls of one channel must stay in this order: Facts, Bond, Reply from the
        // desktop, BondRequest and Text from the companion. Moving one changes its bytes and those
        // of the following messages in that direction.
        ran["desktop -> companion, Facts (sealed)"] =
            encodeFrame(confirmed->channel.seal(messageBody(MessageType::Facts, factsJson(1))));
        ran["companion -> desktop, BondRequest \"lup-send on ann@laptop\" (sealed)"] =
            encodeFrame(channel->seal(messageBody(MessageType::BondRequest, "lup-send on ann@laptop")));
        QByteArray id(16, '\0'), key(32, '\0');
        // Drawn through libsodium so that the values come from the installed source, id before key
        // as in the queue.
        randombytes_buf(id.data(), 16);
        ran["bond id"] = id;
        randombytes_buf(key.data(), 32);
        ran["bond key"] = key;
        ran["desktop -> companion, Bond (sealed)"] =
            encodeFrame(confirmed->channel.seal(messageBody(MessageType::Bond, id + key)));
        ran["companion -> desktop, Text \"Alpha;24.12.1980;0;\" (sealed)"] =
            encodeFrame(channel->seal(messageBody(MessageType::Text, "Alpha;24.12.1980;0;")));
        ran["desktop -> companion, Reply applied (sealed)"] =
            encodeFrame(confirmed->channel.seal(messageBody(MessageType::Reply, encodeReply({true, {}}, 2))));
        return id;
    }();
    ASSERT_EQ(bondId.size(), 16);

    // Connection 2, by the bond.
    {
        const QByteArray key = ran["bond key"];
        PairingInitiator companion = PairingInitiator::byBond(bondId, key);
        // The code 000000 differs from the companion's secret, so the handshake can only succeed
        // with the key the lookup returns for the bond id in the Hello. An unknown id yields
        // nothing.
        PairingResponder desktop("000000", [&](QByteArrayView id) -> std::optional<QByteArray> {
            if (id == bondId) return key;
            return std::nullopt;
        });
        const QByteArray hello = companion.hello();
        drawn("nonce A (2)");
        const QByteArray serverShare = desktop.answerHello(hello);
        ran["nonce B (2)"] = serverShare.left(16);
        drawn("yb (2)", true);
        const QByteArray clientShare = companion.answerServerShare(serverShare);
        ran["ya (2)"] = fixedrandom::drawn.at(fixedrandom::drawn.size() - 2);
        ran["ya (2)"][31] = char(quint8(ran["ya (2)"][31]) & 0x1f);
        drawn("header A->B (2)");
        auto confirmed = desktop.checkClientShare(clientShare);
        ASSERT_TRUE(confirmed);
        drawn("header B->A (2)");
        auto channel = companion.finish(confirmed->serverConfirm);
        ASSERT_TRUE(channel);
        ran["companion -> desktop, Hello (2)"] = encodeFrame(messageBody(MessageType::Hello, hello));
        ran["desktop -> companion, ServerShare (2)"] = encodeFrame(messageBody(MessageType::ServerShare, serverShare));
        ran["companion -> desktop, ClientShare (2)"] = encodeFrame(messageBody(MessageType::ClientShare, clientShare));
        ran["desktop -> companion, ServerConfirm (2)"] =
            encodeFrame(messageBody(MessageType::ServerConfirm, confirmed->serverConfirm));
        ran["desktop -> companion, Facts (sealed) (2)"] =
            encodeFrame(confirmed->channel.seal(messageBody(MessageType::Facts, factsJson(2))));
        ran["companion -> desktop, Text \"Beta;1980-12-24;0;\" (sealed) (2)"] =
            encodeFrame(channel->seal(messageBody(MessageType::Text, "Beta;1980-12-24;0;")));
        // The second Text writes its birthday as 1980-12-24, while the Facts announced d.m.y. The
        // reply still says applied and names the entry whose date could not be read.
        const Reply unreadable{true, "1 birthday cannot be read in the desktop's date format d.m.y: Beta (\"1980-12-24\")", true};
        ran["desktop -> companion, Reply applied, a birthday unreadable (sealed) (2)"] =
            encodeFrame(confirmed->channel.seal(messageBody(MessageType::Reply, encodeReply(unreadable, 2))));
    }
    EXPECT_TRUE(fixedrandom::queue.empty());
    fixedrandom::queue.clear();

    if (write) {
        // Listed by hand in the order of drawing, because the map would give the names sorted.
        for (const char* name : {"nonce A", "nonce B", "yb", "ya", "header A->B", "header B->A", "bond id", "bond key",
                                 "nonce A (2)", "nonce B (2)", "yb (2)", "ya (2)", "header A->B (2)", "header B->A (2)"})
            inputs.add(name, ran[name]);
        std::printf("%s\n", qPrintable(inputs.text));
        Block derived;
        // The Hello payload of version 2 starts with 02 and a mode byte: 00 for a code, followed
        // by the nonce, or 01 for a bond, followed by nonce and bond id.
        addHandshake(derived, computeHandshake(ran, 2, code, QByteArray::fromHex("0200") + ran["nonce A"], {}), {});
        addHandshake(derived,
                     computeHandshake(ran, 2, ran["bond key"],
                                      QByteArray::fromHex("0201") + ran["nonce A (2)"] + ran["bond id"], " (2)"),
                     " (2)");
        std::printf("%s\n", qPrintable(derived.text));
        // The map holds inputs as well as frames. Only frame names contain an arrow with spaces
        // around it; "header A->B" does not. The frames are printed sorted by name, not in the
        // order of sending.
        for (auto it = ran.cbegin(); it != ran.cend(); ++it)
            if (it.key().contains(QLatin1String(" -> "))) wire.add(it.key(), it.value());
        std::printf("%s\n", qPrintable(wire.text));
    }

    // Everything the implementation sent is in the document, and the document's values follow from
    // its inputs.
    for (auto it = ran.cbegin(); it != ran.cend(); ++it)
        if (!write) expectValue(doc, it.key(), it.value());
    if (write) return;
    // From here on nothing recorded from the implementation is used, only the document's inputs.
    // An error shared by the implementation and the written frames would show up here.
    const Handshake one = computeHandshake(doc, 2, code, QByteArray::fromHex("0200") + doc.value("nonce A"), {});
    expectHandshake(doc, one, {});
    const Handshake two = computeHandshake(doc, 2, doc.value("bond key"),
                                           QByteArray::fromHex("0201") + doc.value("nonce A (2)") + doc.value("bond id"),
                                           " (2)");
    expectHandshake(doc, two, " (2)");
    expectValue(doc, "companion -> desktop, ClientShare", frame(MessageType::ClientShare, one.Ya + one.tagA + doc.value("header A->B")));
    expectValue(doc, "desktop -> companion, ServerConfirm", frame(MessageType::ServerConfirm, one.tagB + doc.value("header B->A")));
    expectValue(doc, "companion -> desktop, ClientShare (2)",
                frame(MessageType::ClientShare, two.Ya + two.tagA + doc.value("header A->B (2)")));
    Stream ab(doc.value("header A->B"), one.streamAB), ba(doc.value("header B->A"), one.streamBA);
    // The streams are fed in the order of the connection: Facts before Bond on the desktop's, with
    // BondRequest as the first message on the companion's.
    expectValue(doc, "desktop -> companion, Facts (sealed)", ba.sealedFrame(MessageType::Facts, factsJson(1)));
    // The document shows both Facts as text, as the implementation writes them.
    const QString text = documentText();
    // The sealed bytes cannot be read by eye, so the plain JSON has to appear in the document
    // between backticks, identical to the character.
    for (int connection : {1, 2})
        EXPECT_TRUE(text.contains("`" + QString::fromUtf8(factsJson(connection)) + "`"))
            << "the document does not show " << factsJson(connection).toStdString();
    expectValue(doc, "companion -> desktop, BondRequest \"lup-send on ann@laptop\" (sealed)",
                ab.sealedFrame(MessageType::BondRequest, "lup-send on ann@laptop"));
    // The payload is the 16-byte id followed by the 32-byte key, without separators or lengths.
    // With the type byte and the 17 bytes of sealing that makes 66, so the frame begins 00 00 00
    // 42.
    expectValue(doc, "desktop -> companion, Bond (sealed)",
                ba.sealedFrame(MessageType::Bond, doc.value("bond id") + doc.value("bond key")));
}
