// Discovery datagrams as they arrive from the network: the desktop's probe check and the
// companion's reading of an announcement.
#include "FuzzCheck.h"
#include "companion/link/Discovery.h"
#include "companion/link/Protocol.h"

#include <QHostAddress>
#include <cstdint>

using namespace lup::companion;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool probe = isProbe(datagram);
    if (size > size_t(protocol::kMaxDatagramBytes) || size == 0) FUZZ_CHECK(!probe);

    const QHostAddress from(QHostAddress::LocalHost);
    if (const auto desktop = parseAnnouncement(datagram, from)) {
        FUZZ_CHECK(size <= size_t(protocol::kMaxDatagramBytes));
        FUZZ_CHECK(desktop->port >= 1);
        FUZZ_CHECK(desktop->group == protocol::group());
        FUZZ_CHECK(desktop->host == from);
        // A datagram is either a probe or an announcement, never both.
        FUZZ_CHECK(!probe);
    }
    return 0;
}
