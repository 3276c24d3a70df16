// Pairing and the secure channel in memory: equal codes give working channels both ways; a wrong
// code, a bad share, a forged tag, and replayed, reordered or foreign ciphertext are all refused.
#include "companion/link/Pairing.h"
#include "companion/link/Protocol.h"

#include <gtest/gtest.h>

using namespace lup::companion;

namespace {

// Runs both ends of the pairing in one process, passing the byte arrays that would travel over the
// network straight from one object to the other. The steps have a fixed order: hello, answerHello,
// answerServerShare, checkClientShare, finish. The desktop's channel comes out of checkClientShare
// and the companion's out of finish, so a failed check leaves that side without a channel.
// Channels keep state that moves on with each message, and a failed open ends the stream; that is
// why the channel tests pair again for each new scenario.
struct Paired {
    SecureChannel companion;
    SecureChannel desktop;
};

std::optional<Paired> pairInMemory(const QByteArray& companionCode, const QByteArray& desktopCode) {
    PairingInitiator initiator(companionCode);
    PairingResponder responder(desktopCode);
    // Each call takes the result of the one inside it, so the messages are made in protocol order:
    // Hello, server share, client share.
    const QByteArray clientShare = initiator.answerServerShare(responder.answerHello(initiator.hello()));
    auto confirmed = responder.checkClientShare(clientShare);
    if (!confirmed) return std::nullopt;
    auto channel = initiator.finish(confirmed->serverConfirm);
    if (!channel) return std::nullopt;
    // Both members have the same type, so swapping the two moves would still compile and would
    // hand each side the other's channel.
    return Paired{std::move(*channel), std::move(confirmed->channel)};
}

} // namespace

TEST(Pairing, SameCodeGivesAChannelBothWays) {
    auto paired = pairInMemory("123456", "123456");
    ASSERT_TRUE(paired);
    const QByteArray sealed = paired->companion.seal("Alpha;24.12.1980;0;");
    // The text has 5 + 1 + 10 + 1 + 1 + 1 = 19 bytes; sealing adds a fixed number of bytes to it.
    EXPECT_EQ(sealed.size(), 19 + protocol::kSealOverhead);
    EXPECT_EQ(paired->desktop.open(sealed), QByteArray("Alpha;24.12.1980;0;"));
    EXPECT_EQ(paired->companion.open(paired->desktop.seal("ok")), QByteArray("ok"));
}

TEST(Pairing, WrongCodeIsRefusedByTheDesktop) {
    PairingInitiator initiator("123457");
    PairingResponder responder("123456");
    // The initiator finishes its share without noticing the mismatch; the wrong code first shows
    // when the desktop checks the client share.
    const QByteArray clientShare = initiator.answerServerShare(responder.answerHello(initiator.hello()));
    EXPECT_FALSE(responder.checkClientShare(clientShare));
    // A wrong code gives an empty result, but a second check on the same responder throws, even
    // with the same bytes. Another guess needs a new responder and a new Hello.
    EXPECT_THROW(responder.checkClientShare(clientShare), PairingProtocolError) << "one guess per handshake";
}

TEST(Pairing, CodeNeverAppearsInTheMessages) {
    PairingInitiator initiator("314159");
    PairingResponder responder("314159");
    const QByteArray hello = initiator.hello();
    const QByteArray serverShare = responder.answerHello(hello);
    const QByteArray clientShare = initiator.answerServerShare(serverShare);
    const auto confirmed = responder.checkClientShare(clientShare);
    ASSERT_TRUE(confirmed);
    for (const QByteArray& message : {hello, serverShare, clientShare, confirmed->serverConfirm})
        EXPECT_FALSE(message.contains("314159"));
    // A version 1 Hello is the version byte and 16 more bytes. The server share is 16 bytes
    // followed by the 32 of Yb, and the client share opens with the 32 bytes of Ya.
    EXPECT_EQ(hello.size(), 17);
    EXPECT_EQ(serverShare.size(), 48);
    EXPECT_EQ(clientShare.size(), 120);
    EXPECT_EQ(confirmed->serverConfirm.size(), 88);
}

TEST(Pairing, ForgedOrInvalidSharesAreRefused) {
    { // a desktop that does not know the code cannot produce tag B
        PairingInitiator initiator("123456");
        PairingResponder responder("123456");
        auto confirmed =
            responder.checkClientShare(initiator.answerServerShare(responder.answerHello(initiator.hello())));
        ASSERT_TRUE(confirmed);
        QByteArray forged = confirmed->serverConfirm;
        // XOR with 1 is sure to change the byte, whatever its value, and leaves the length alone.
        forged[3] = static_cast<char>(forged[3] ^ 1);
        EXPECT_FALSE(initiator.finish(forged));
    }
    { // the identity as Ya counts as a wrong code
        PairingInitiator initiator("123456");
        PairingResponder responder("123456");
        QByteArray clientShare = initiator.answerServerShare(responder.answerHello(initiator.hello()));
        // Only the first 32 bytes change, so the message keeps its proper length and the refusal
        // is not a matter of size. It gives an empty result, where the invalid Yb below throws.
        clientShare.replace(0, 32, QByteArray(32, '\0'));
        EXPECT_FALSE(responder.checkClientShare(clientShare));
    }
    { // an invalid Yb from the desktop
        PairingInitiator initiator("123456");
        initiator.hello();
        // 16 + 32 = 48 bytes is the right size for a server share, so it is the point that gets
        // refused. The CPace tests refuse the same point in scalarMult.
        const QByteArray share =
            QByteArray(16, 'n') +
            QByteArray::fromHex("2b3c6b8c4f3800e7aef6864025b4ed79bd599117e427c41bd47d93d654b4a51c");
        EXPECT_THROW(initiator.answerServerShare(share), PairingProtocolError);
    }
    { // sizes and versions
        PairingResponder responder("123456");
        // Seventeen bytes would be right for version 1, so the version byte alone is at fault.
        EXPECT_THROW(responder.answerHello(QByteArray::fromHex("03") + QByteArray(16, 'a')), PairingProtocolError);
        EXPECT_FALSE(PairingResponder::versionSupported(QByteArray::fromHex("03")));
        // A lone version byte is enough for this question; readHello below still refuses the same
        // single byte as a Hello.
        EXPECT_TRUE(PairingResponder::versionSupported(QByteArray::fromHex("02")));
        for (const char* badV2 : {"02", "0200", "0202aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "0201aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
            EXPECT_THROW(PairingResponder::readHello(QByteArray::fromHex(badV2)), PairingProtocolError) << badV2;
        PairingResponder noBonds("123456");
        // The Hello has 2 + 32 bytes. The answer is as long as any server share, so its size does
        // not tell the peer that the bond is missing; bondUnknown keeps that on the desktop's
        // side.
        EXPECT_EQ(noBonds.answerHello(QByteArray::fromHex("0201") + QByteArray(32, 'a')).size(), 16 + 32)
            << "a bond this desktop does not hold is answered like one it holds";
        EXPECT_TRUE(noBonds.bondUnknown());
        EXPECT_EQ(noBonds.checkClientShare(QByteArray(120, 'a')), std::nullopt) << "and no share checks against it";
        EXPECT_THROW(responder.answerHello(QByteArray::fromHex("01") + QByteArray(15, 'a')), PairingProtocolError);
        // Both Hellos given to this responder were refused, so it still counts as having none. The
        // same 120 bytes gave an empty result above, where a Hello had been answered.
        EXPECT_THROW(responder.checkClientShare(QByteArray(120, 'a')), PairingProtocolError) << "no hello yet";
    }
}

TEST(SecureChannel, ReplayReorderAndForeignCiphertextAreRefused) {
    auto paired = pairInMemory("000000", "000000");
    ASSERT_TRUE(paired);
    const QByteArray first = paired->companion.seal("one");
    const QByteArray second = paired->companion.seal("two");

    auto other = pairInMemory("000000", "000000"); // same code, new session
    ASSERT_TRUE(other);
    // The failed open spoils only this other desktop's channel; the first pair is untouched and
    // goes on below.
    EXPECT_FALSE(other->desktop.open(first)) << "ciphertext of another session";

    EXPECT_EQ(paired->desktop.open(first), QByteArray("one"));
    EXPECT_FALSE(paired->desktop.open(first)) << "replayed";
    // This would have been the next valid message. It is refused only because the replay before it
    // failed.
    EXPECT_FALSE(paired->desktop.open(second)) << "the stream is broken after a failure";

    auto again = pairInMemory("000000", "000000");
    ASSERT_TRUE(again);
    const QByteArray a = again->companion.seal("a");
    // Sealing "a" has already moved the sender on, so this is the second message of the stream and
    // cannot be opened first.
    const QByteArray b = again->companion.seal("b");
    EXPECT_FALSE(again->desktop.open(b)) << "out of order";

    auto tampered = pairInMemory("000000", "000000");
    ASSERT_TRUE(tampered);
    QByteArray sealed = tampered->companion.seal("payload");
    sealed[sealed.size() - 1] = static_cast<char>(sealed.back() ^ 0x80);
    EXPECT_FALSE(tampered->desktop.open(sealed));
    EXPECT_FALSE(tampered->desktop.open(QByteArray(5, 'x'))) << "shorter than the seal";
}

// Version 2: the code or a bond's key as the password; the Hello names which, and the transcript
// covers the whole Hello, so the bond id cannot be swapped on the way.
TEST(Pairing, VersionTwoPairsByCodeOrByABondsKey) {
    const QByteArray bondId(16, 'i'), key(32, 'k'), otherKey(32, 'x');
    // An empty result means that the desktop does not hold the bond; here it knows a single id.
    const auto lookup = [&](QByteArrayView id) -> std::optional<QByteArray> {
        if (id == bondId) return key;
        return std::nullopt;
    };
    // Takes the initiator by value because each one serves a single handshake. False covers a
    // refusal on either side, and true also needs a message to get through from companion to
    // desktop.
    const auto run = [&](PairingInitiator initiator, const QByteArray& desktopCode) {
        PairingResponder responder(desktopCode, lookup);
        const QByteArray clientShare = initiator.answerServerShare(responder.answerHello(initiator.hello()));
        auto confirmed = responder.checkClientShare(clientShare);
        if (!confirmed) return false;
        auto channel = initiator.finish(confirmed->serverConfirm);
        return channel && confirmed->channel.open(channel->seal("hi")) == QByteArray("hi");
    };
    EXPECT_TRUE(run(PairingInitiator("123456", protocol::kVersion2), "123456"));
    EXPECT_FALSE(run(PairingInitiator("123457", protocol::kVersion2), "123456"));
    EXPECT_TRUE(run(PairingInitiator("123456"), "123456")) << "version 1 companions still pair";
    // The Hello names a bond, so the desktop's own code plays no part and need not match anything.
    EXPECT_TRUE(run(PairingInitiator::byBond(bondId, key), "000000"));
    EXPECT_FALSE(run(PairingInitiator::byBond(bondId, otherKey), "000000")) << "the key, not the id, proves the bond";
    EXPECT_FALSE(run(PairingInitiator::byBond(bondId, "123456"), "123456")) << "the code is no bond key";

    // A desktop that lacks the bond but answers anyway (an impostor) cannot give the companion a tag
    // it accepts.
    PairingInitiator companion = PairingInitiator::byBond(bondId, key);
    const QByteArray hello = companion.hello();
    // Returning a key for every id makes the bond look known, so the handshake runs on to the tag
    // check and fails there on the key.
    PairingResponder impostor("654321", [](QByteArrayView) { return std::optional<QByteArray>(QByteArray(32, 'z')); });
    const QByteArray share = companion.answerServerShare(impostor.answerHello(hello));
    auto confirmed = impostor.checkClientShare(share);
    EXPECT_FALSE(confirmed) << "the impostor cannot check tag A either";
    // Each field follows its length, as in cpace::lv: 0x10 announces 16 bytes and 0x05 the five of
    // "lup/2".
    EXPECT_EQ(protocol::channelIdentifier(2), QByteArray::fromHex("10636f6d2e54617276656c696e2e6c757005") + "lup/2");
}
