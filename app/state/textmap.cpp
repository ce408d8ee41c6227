#include "state/textmap.h"

#include <QHashSeed>

#include <cstdint>
#include <cstring>

namespace {

struct SipKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

SipKey ProcessKey()
{
    const std::uint64_t seed = QHashSeed::globalSeed();
    // The second half derived from the first, so that a seed of 0 (asked
    // for with QT_HASH_SEED) still gives a fixed key.
    return {seed, seed ^ 0x9e3779b97f4a7c15ULL};
}

inline std::uint64_t RotateLeft(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round()
    {
        v0 += v1;
        v1 = RotateLeft(v1, 13);
        v1 ^= v0;
        v0 = RotateLeft(v0, 32);
        v2 += v3;
        v3 = RotateLeft(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = RotateLeft(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = RotateLeft(v1, 17);
        v1 ^= v2;
        v2 = RotateLeft(v2, 32);
    }
    void compress(std::uint64_t m)
    {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// One compression round a word and three to finish: the variant made for
// hash tables, where keys are short.
std::uint64_t SipHash13(const unsigned char *data, std::size_t length, SipKey key)
{
    SipState s{0x736f6d6570736575ULL ^ key.k0, 0x646f72616e646f6dULL ^ key.k1, 0x6c7967656e657261ULL ^ key.k0,
               0x7465646279746573ULL ^ key.k1};
    const unsigned char *const wordsEnd = data + (length & ~std::size_t(7));
    for (; data != wordsEnd; data += 8) {
        std::uint64_t word;
        std::memcpy(&word, data, 8); // the words read little-endian, as on this platform
        s.compress(word);
    }
    std::uint64_t last = std::uint64_t(length) << 56;
    for (std::size_t i = 0; i < (length & 7); ++i)
        last |= std::uint64_t(data[i]) << (8 * i);
    s.compress(last);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

} // namespace

std::size_t TextHash::operator()(QStringView text) const noexcept
{
    static const SipKey key = ProcessKey();
    return std::size_t(SipHash13(reinterpret_cast<const unsigned char *>(text.utf16()),
                                 std::size_t(text.size()) * sizeof(char16_t), key));
}
