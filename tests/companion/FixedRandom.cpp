/*
 * Replaces libsodium's random source with a table of functions in which both kinds of draw end in
 * buf. That takes a queued input or hashes the shared counter, and records the result, so equal
 * queue and counter give equal bytes.
 */
#include "FixedRandom.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sodium.h>

namespace lup::test::fixedrandom {

namespace {

void buf(void* const out, const size_t size) {
    auto* bytes = static_cast<unsigned char*>(out);
    if (!queue.empty()) {
        const QByteArray next = queue.front();
        queue.pop_front();
        if (size_t(next.size()) != size)
            ADD_FAILURE() << "a draw of " << size << " bytes met an input of " << next.size();
        // A misfit has already failed the test; the smaller size keeps the copy inside both
        // buffers.
        std::copy_n(next.constData(), std::min<size_t>(size, size_t(next.size())), bytes);
        drawn << next;
        return;
    }
    for (size_t done = 0; done < size;) {
        unsigned char block[crypto_hash_sha512_BYTES];
        const QByteArray seed = QByteArray("lup example ") + QByteArray::number(counter++);
        crypto_hash_sha512(block, reinterpret_cast<const unsigned char*>(seed.data()),
                           static_cast<unsigned long long>(seed.size()));
        // A draw of 100 bytes takes 64 from one hash and 36 from the next; the rest is dropped.
        const size_t n = std::min(size - done, sizeof block);
        std::copy_n(block, n, bytes + done);
        done += n;
    }
    drawn << QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
}
uint32_t random() {
    uint32_t v = 0;
    buf(&v, sizeof v);
    return v;
}
const char* name() {
    return "fixed";
}
void stir() {}
int close() {
    return 0;
}
// With no uniform function given, libsodium derives bounded numbers from random.
randombytes_implementation g_fixed = {name, random, stir, nullptr, buf, close};

} // namespace

bool install() {
    return randombytes_set_implementation(&g_fixed) == 0;
}

QByteArray lastScalar() {
    QByteArray s = drawn.last();
    s[31] = char(quint8(s[31]) & 0x1f);
    return s;
}

} // namespace lup::test::fixedrandom
