// A known-answer run of one whole exchange with fixed randomness: the bytes on the wire for pairing,
// one text and its reply. The same text stands in docs/companion-protocol.md as the worked example,
// so a change to the wire format or the key schedule shows up here, and the document stays true.
#include "FixedRandom.h"
#include "HexBlock.h"
#include "companion/link/Cpace.h"
#include "companion/link/Frame.h"
#include "companion/link/Pairing.h"
#include "companion/link/Protocol.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace lup::companion;
using protocol::MessageType;
using lup::test::wrapHex;

// Plays both sides of a pairing in one process and collects the frames as a hex transcript. The
// calls depend on each other in order: hello, answerHello, answerServerShare, checkClientShare and
// finish each take what the previous step produced, after which both sides hold a channel. A text
// is sealed one way and a reply the other, and the transcript is compared with a fixture file and
// searched for in the protocol document.
TEST(WorkedExample, WireBytesOfOneExchangeAreStable) {
    // Has to come before the first random byte is drawn; otherwise nonces and shares would change
    // with each run and no stored transcript could match.
    ASSERT_TRUE(lup::test::fixedrandom::install());
    cpace::ensureSodium();

    QString out;
    auto show = [&](const QString& title, const QByteArray& bytes) { out += title + ":\n" + wrapHex(bytes) + "\n"; };
    const QByteArray code = "482915";

    PairingInitiator companion(code);
    PairingResponder desktop(code);
    const QByteArray hello = encodeFrame(messageBody(MessageType::Hello, companion.hello()));
    show("companion -> desktop, Hello", hello);
    // Skips the 4-byte length prefix and the type byte, as answerHello takes the bare payload.
    const QByteArray serverShare = desktop.answerHello(QByteArray(hello).mid(5));
    show("desktop -> companion, ServerShare", encodeFrame(messageBody(MessageType::ServerShare, serverShare)));
    const QByteArray clientShare = companion.answerServerShare(serverShare);
    show("companion -> desktop, ClientShare", encodeFrame(messageBody(MessageType::ClientShare, clientShare)));
    auto confirmed = desktop.checkClientShare(clientShare);
    ASSERT_TRUE(confirmed);
    show("desktop -> companion, ServerConfirm",
         encodeFrame(messageBody(MessageType::ServerConfirm, confirmed->serverConfirm)));
    auto channel = companion.finish(confirmed->serverConfirm);
    ASSERT_TRUE(channel);

    const QByteArray text = "Alpha;24.12.1980;0;";
    const QByteArray sealedText = encodeFrame(channel->seal(messageBody(MessageType::Text, text)));
    show("companion -> desktop, Text \"Alpha;24.12.1980;0;\" (sealed)", sealedText);
    // Only the prefix is skipped here: the type byte was sealed together with the text and comes
    // out of open.
    const auto opened = confirmed->channel.open(QByteArray(sealedText).mid(4));
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, messageBody(MessageType::Text, text));
    const QByteArray sealedReply =
        encodeFrame(confirmed->channel.seal(messageBody(MessageType::Reply, encodeReply({true, {}}))));
    show("desktop -> companion, Reply applied (sealed)", sealedReply);
    EXPECT_EQ(channel->open(QByteArray(sealedReply).mid(4)), messageBody(MessageType::Reply, QByteArray(1, '\1')));

    // The intermediate values a companion writer checks first.
    const QByteArray nonceA = QByteArray(hello).mid(6, 16), nonceB = serverShare.left(16);
    // In the framed Hello the nonce starts at offset 6, after prefix, type and one payload byte;
    // in the bare server share it comes first.
    const QByteArray sid = nonceA + nonceB;
    show("sid = nonce A || nonce B", sid);
    show("generator g", cpace::calculateGenerator(code, protocol::channelIdentifier(), sid));

    const QString fixture = QStringLiteral(LUP_TEST_DATA_DIR "/companion_worked_example.txt");
    // Rewriting does not end the test. The comparison below then reads back what was just written,
    // so only the document check can still report a difference.
    if (qEnvironmentVariableIsSet("LUP_WRITE_WORKED_EXAMPLE")) {
        QFile file(fixture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(out.toUtf8());
    }
    QFile file(fixture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing " << fixture.toStdString() << "; the run gave:\n"
                                                << out.toStdString();
    // The file is opened without text translation, so a copy with CRLF line ends would not match.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), out);

    QFile doc(QStringLiteral(LUP_SOURCE_DIR "/docs/companion-protocol.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(doc.readAll()).contains(out))
        << "the worked example in the protocol document is stale";
}
