// Bytes as lower-case hex text, two digits a byte: how the system's logs show keys and how
// digests and outside tools' key arguments are written.
#ifndef VYRA_TEST_HEX_H
#define VYRA_TEST_HEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyra::test {

inline std::string HexOf(const void *bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    const auto *b = static_cast<const uint8_t *>(bytes);
    std::string out;
    out.reserve(count * 2u);
    for (size_t i = 0; i < count; ++i) {
        out += kDigits[b[i] >> 4];
        out += kDigits[b[i] & 0x0Fu];
    }
    return out;
}

inline std::string HexOf(const std::string &bytes)
{
    return HexOf(bytes.data(), bytes.size());
}

inline std::string HexOf(const std::vector<uint8_t> &bytes)
{
    return HexOf(bytes.data(), bytes.size());
}

}  // namespace vyra::test

#endif
