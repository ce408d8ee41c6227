#pragma once
// SHA-256 (FIPS 180-4), for recording what an upload held without keeping
// its bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace catserver {

class Sha256 {
public:
    Sha256();
    void Add(const char *data, std::size_t size);
    void Add(const std::string &bytes) { Add(bytes.data(), bytes.size()); }
    // The digest as 64 lowercase hex digits; the object is spent afterwards.
    std::string HexDigest();

private:
    void Compress(const unsigned char *block);

    std::array<std::uint32_t, 8> m_state;
    unsigned char m_block[64];
    std::size_t m_blockFill = 0;
    std::uint64_t m_totalBytes = 0;
};

std::string Sha256Hex(const std::string &bytes);

} // namespace catserver
