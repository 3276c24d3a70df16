// CPace over ristretto255/SHA-512 against the published test vectors, including the two points
// that must be refused.
#include "companion/link/Cpace.h"

#include <gtest/gtest.h>

using namespace lup::companion;

namespace {

// Follows the key agreement through its stages, each fed by the one before: length-value encoding,
// generator string, generator, the two public shares, the shared point and the session key.
// Comparing every stage with fixed bytes shows where a change first goes wrong. The inputs are
// file constants built with this helper.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

const QByteArray kPrs = "Password";
const QByteArray kCi = hex("0b415f696e69746961746f720b425f726573706f6e646572");
const QByteArray kSid = hex("7e4b4791d6a8ef019b936c79fb7f2c57");
const QByteArray kYa = hex("da3d23700a9e5699258aef94dc060dfda5ebb61f02a5ea77fad53f4ff0976d08");
const QByteArray kYb = hex("d2316b454718c35362d83d69df6320f38578ed5984651435e2949762d900b80d");

} // namespace

TEST(Cpace, LengthValueEncoding) {
    EXPECT_EQ(cpace::lv("abc").toHex(), "03616263");
    EXPECT_EQ(cpace::lv(QByteArray()).toHex(), "00");
    const QByteArray long200(200, 'x');
    // 200 is over 127, so it takes two bytes: the low seven bits, 72 (0x48), with the continue bit
    // give 0xc8, and 200 >> 7 gives 0x01.
    EXPECT_EQ(cpace::lv(long200).left(2).toHex(), "c801"); // LEB128 of 200
    // Each name is 11 bytes long, hence the 0x0b before both in kCi.
    EXPECT_EQ(cpace::lvCat({"A_initiator", "B_responder"}), kCi);
}

TEST(Cpace, ReproducesTheVectors) {
    const QByteArray gstring = cpace::generatorString(kPrs, kCi, kSid);
    EXPECT_EQ(gstring.size(), 170);
    EXPECT_EQ(
        cpace::sha512(gstring).toHex(),
        "da6d3ddc8802fca9058755ffd3ebde08a9c2c74945901a258482a288b6663af06bf645c93cd1c51512307199c80e84908916d983b34"
        "af77205f90851a657ee27");

    const QByteArray g = cpace::calculateGenerator(kPrs, kCi, kSid);
    EXPECT_EQ(g.toHex(), "222b6b195fe84b1652badb6f6a3ae3d24341e7306967f0b8115b40d5698c7e56");

    // scalarMult returns an empty optional for a refused point; value() then throws and fails the
    // test.
    const QByteArray ya = cpace::scalarMult(kYa, g).value();
    const QByteArray yb = cpace::scalarMult(kYb, g).value();
    EXPECT_EQ(ya.toHex(), "d6bac480f2c386c394efc7c47adb9925dcd2630b64f240c50f8d0eec482b9157");
    EXPECT_EQ(yb.toHex(), "3ea7e0b19560d7c0b0f5734f63b955286dfa8232b5ebe63324e2d9e7433f7258");

    const QByteArray k = cpace::scalarMult(kYa, yb).value();
    // Each side multiplies the other's share by its own scalar, and both must reach the same
    // point.
    EXPECT_EQ(k, cpace::scalarMult(kYb, ya).value());
    EXPECT_EQ(k.toHex(), "80b69a8a76457ab6a4d7f887a4bf6b55a2f80ac19c333f917a05fc9887c8b40f");

    EXPECT_EQ(
        cpace::intermediateSessionKey(kSid, k, ya, "ADa", yb, "ADb").toHex(),
        "b69effbf61b51d56401c0f65601abe428de8206feaaf0e32198896dcae7b35cd2b38950a39dfd5d4a79164614c2984f7daa460b58"
        "8c1e80c3fa2068af7900447");
}

TEST(Cpace, RefusesInvalidPoints) {
    // One scalar serves all three cases, so the refusals come from the points.
    const QByteArray s = hex("7cd0e075fa7955ba52c02759a6c90dbbfc10e6d40aea8d283e407d88cf538a05");
    EXPECT_FALSE(cpace::scalarMult(s, hex("2b3c6b8c4f3800e7aef6864025b4ed79bd599117e427c41bd47d93d654b4a51c")));
    EXPECT_FALSE(cpace::scalarMult(s, QByteArray(32, '\0')));
    EXPECT_FALSE(cpace::scalarMult(s, QByteArray(31, '\1'))); // wrong length never reaches libsodium
}

// The four-byte key is filled up with zeros to SHA-512's 128-byte block instead of being hashed
// first.
TEST(Cpace, HmacSha512MatchesRfc4231) {
    // RFC 4231 test case 2: a key shorter than the block.
    EXPECT_EQ(
        cpace::hmacSha512("Jefe", "what do ya want for nothing?").toHex(),
        "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34"
        "d4a6b4b636e070a38bce737");
}
