// What version 2 of the companion link reads beyond the frames of fuzz_frame: the bond files on both
// sides (read from disk with a size bound, then rewritten by the store) and the version 2 messages a
// peer sends: Hello in its modes, the desktop's Facts, BondRequest and Bond.
//
// Input: one byte choosing what the rest is (its value modulo 6):
//   0 the desktop's companions.json       1 a companion's desktop-ID.bond file
//   2 a Hello payload                      3 a Facts payload
//   4 a BondRequest payload                5 a Bond payload
#include "FuzzCheck.h"
#include "companion/link/Bonds.h"
#include "companion/link/Frame.h"
#include "companion/link/Pairing.h"
#include "companion/link/Protocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <stdexcept>

using namespace lup::companion;

namespace {

// The files live on tmpfs where there is one: the stores sync every file they write.
const QString& scratch() {
    static const QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/fuzz_link_v2-XXXXXX")
                                                             : QDir::tempPath() + "/fuzz_link_v2-XXXXXX");
    static const QString path = dir.path();
    return path;
}

void writeFile(const QString& path, QByteArrayView bytes) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes.data(), bytes.size()) == bytes.size());
}

// An error of the stores names the file, so that the user knows what to move away.
void checkFileError(const std::runtime_error& e, const QString& path) {
    FUZZ_CHECK(QString::fromUtf8(e.what()).contains(path));
}

bool sameInstant(const QDateTime& a, const QDateTime& b) {
    // The file keeps times to the second: a time read with a fraction is written without it.
    const auto second = [](const QDateTime& t) {
        const qint64 ms = t.toMSecsSinceEpoch();
        return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    };
    return a.isValid() == b.isValid() && (!a.isValid() || second(a) == second(b));
}

bool sameBond(const DesktopBond& a, const DesktopBond& b, bool sameLastUse) {
    return a.id == b.id && a.key == b.key && a.name == b.name && a.address == b.address && sameInstant(a.made, b.made) &&
           (!sameLastUse || sameInstant(a.lastUsed, b.lastUsed));
}

void desktopFile(QByteArrayView bytes) {
    const QString path = scratch() + "/companions.json";
    writeFile(path, bytes);
    DesktopBondStore store(path);
    QList<DesktopBond> bonds;
    try {
        bonds = store.bonds();
    } catch (const std::runtime_error& e) {
        checkFileError(e, path);
        return;
    }
    for (const DesktopBond& bond : std::as_const(bonds)) {
        FUZZ_CHECK(bond.id.size() == protocol::kBondIdBytes && bond.key.size() == protocol::kBondKeyBytes);
        const auto found = store.find(bond.id); // the first of that id
        FUZZ_CHECK(found && sameBond(*found, *std::find_if(bonds.cbegin(), bonds.cend(), [&](const DesktopBond& b) {
                                         return b.id == bond.id;
                                     }), true));
    }
    // The desktop's id: kept when the file has one, else drawn and stored; the bonds stay as they were.
    const QString id = store.desktopId();
    FUZZ_CHECK(CompanionBondStore::isDesktopId(id));
    FUZZ_CHECK(store.desktopId() == id);
    const QList<DesktopBond> kept = store.bonds();
    FUZZ_CHECK(kept.size() == bonds.size());
    for (qsizetype i = 0; i < kept.size(); ++i)
        FUZZ_CHECK(sameBond(kept[i], bonds[i], true));
    if (bonds.isEmpty()) return;
    // Rewritten by the store (the last use of one bond), every bond reads back as it was.
    store.touch(bonds.first().id);
    const QList<DesktopBond> touched = store.bonds();
    FUZZ_CHECK(touched.size() == bonds.size());
    for (qsizetype i = 0; i < touched.size(); ++i)
        FUZZ_CHECK(sameBond(touched[i], bonds[i], touched[i].id != bonds.first().id));
    FUZZ_CHECK(store.desktopId() == id);
}

bool sameCompanionBond(const CompanionBond& a, const CompanionBond& b) {
    return a.desktopId == b.desktopId && a.desktopName == b.desktopName && a.host == b.host && a.port == b.port &&
           a.bondId == b.bondId && a.key == b.key;
}

void companionFile(QByteArrayView bytes) {
    const QString desktop = QStringLiteral("8c1d0e9f2b3a4c5d6e7f8091a2b3c4d5");
    const QString folder = scratch() + "/lup-send";
    const QString path = folder + "/desktop-" + desktop + ".bond";
    QDir().mkpath(folder);
    writeFile(path, bytes);
    CompanionBondStore store(folder);
    std::optional<CompanionBond> bond;
    try {
        bond = store.forDesktop(desktop);
    } catch (const std::runtime_error& e) {
        checkFileError(e, path);
        return;
    }
    if (!bond) return;
    FUZZ_CHECK(bond->desktopId == desktop); // a file answers only for the desktop it is named after
    FUZZ_CHECK(bond->bondId.size() == protocol::kBondIdBytes && bond->key.size() == protocol::kBondKeyBytes);
    const QList<CompanionBond> all = store.all();
    FUZZ_CHECK(all.size() == 1 && sameCompanionBond(all.first(), *bond));
    const auto byAddress = store.forAddress(bond->host, bond->port);
    FUZZ_CHECK(byAddress && sameCompanionBond(*byAddress, *bond));
    // Stored again, it reads back the same.
    store.store(*bond);
    const auto again = store.forDesktop(desktop);
    FUZZ_CHECK(again && sameCompanionBond(*again, *bond));
}

void hello(QByteArrayView payload) {
    HelloRequest request;
    try {
        request = PairingResponder::readHello(payload);
    } catch (const PairingProtocolError&) {
        // What readHello refuses, the desktop's answer refuses too.
        PairingResponder responder("482915", [](QByteArrayView) { return QByteArray(32, 'k'); });
        bool refused = false;
        try {
            responder.answerHello(payload);
        } catch (const PairingProtocolError&) {
            refused = true;
        }
        FUZZ_CHECK(refused);
        return;
    }
    FUZZ_CHECK(PairingResponder::versionSupported(payload));
    FUZZ_CHECK(request.version == quint8(payload[0]));
    if (request.version == protocol::kVersion) {
        FUZZ_CHECK(!request.byBond && payload.size() == 1 + protocol::kNonceBytes);
    } else {
        FUZZ_CHECK(request.version == protocol::kVersion2);
        FUZZ_CHECK(quint8(payload[1]) == (request.byBond ? protocol::kHelloByBond : protocol::kHelloByCode));
        FUZZ_CHECK(payload.size() == 2 + protocol::kNonceBytes + (request.byBond ? protocol::kBondIdBytes : 0));
        if (request.byBond) FUZZ_CHECK(request.bondId == payload.last(protocol::kBondIdBytes));
    }
    // A desktop that holds the bond answers with its share; one that does not says UnknownBond.
    // By the code, no bond is looked up.
    QByteArray asked;
    PairingResponder holder("482915", [&](QByteArrayView id) {
        asked = id.toByteArray();
        return std::optional<QByteArray>(QByteArray(32, 'k'));
    });
    FUZZ_CHECK(holder.answerHello(payload).size() == protocol::kNonceBytes + 32);
    FUZZ_CHECK(asked == request.bondId); // asked exactly for the named bond, and only in bond mode
    FUZZ_CHECK(holder.request().byBond == request.byBond && holder.request().version == request.version);
    if (!request.byBond) return;
    // A bond it does not hold is answered like a known one (a share of the same size), and marked.
    PairingResponder stranger("482915", [](QByteArrayView) { return std::optional<QByteArray>(); });
    FUZZ_CHECK(stranger.answerHello(payload).size() == protocol::kNonceBytes + 32);
    FUZZ_CHECK(stranger.bondUnknown() && !holder.bondUnknown());
}

void facts(QByteArrayView payload) {
    const auto read = decodeFacts(payload);
    if (!read) return;
    const QByteArray encoded = encodeFacts(*read);
    const auto again = decodeFacts(encoded);
    FUZZ_CHECK(again && *again == *read);
    FUZZ_CHECK(encodeFacts(*again) == encoded);
}

void bondRequest(QByteArrayView payload) {
    const auto name = decodeBondRequest(payload);
    if (!name) {
        FUZZ_CHECK(payload.isEmpty() || payload.size() > protocol::kMaxCompanionNameBytes ||
                   !decodeUtf8Strict(payload));
        return;
    }
    FUZZ_CHECK(encodeBondRequest(*name) == payload);
}

void bond(QByteArrayView payload) {
    const auto grant = decodeBond(payload);
    FUZZ_CHECK(grant.has_value() == (payload.size() == protocol::kBondIdBytes + protocol::kBondKeyBytes));
    if (grant) FUZZ_CHECK(encodeBond(*grant) == payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArrayView rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 6) {
    case 0:
        desktopFile(rest);
        break;
    case 1:
        companionFile(rest);
        break;
    case 2:
        hello(rest);
        break;
    case 3:
        facts(rest);
        break;
    case 4:
        bondRequest(rest);
        break;
    case 5:
        bond(rest);
        break;
    }
    return 0;
}
