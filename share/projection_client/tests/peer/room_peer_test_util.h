// What the room-device peer's tests share: the keys they protect with, hex text, whole files and
// ffmpeg's per-frame MD5s of an H.264 stream (the decoder oracle).
#ifndef PROJECTION_ROOM_PEER_TEST_UTIL_H
#define PROJECTION_ROOM_PEER_TEST_UTIL_H

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "room_peer_rx.h"
#include "vyra_test_command.h"

namespace roompeer {
namespace testutil {

inline AirKeys TestKeys(uint32_t cipher)
{
    AirKeys k;
    k.cipher = cipher;
    for (int i = 0; i < 32; ++i) {
        k.key.push_back(uint8_t(0x40 + i));
    }
    for (int i = 0; i < 16; ++i) {
        k.iv.push_back(uint8_t(0xa0 + i));
        k.aad.push_back(uint8_t(0x10 + 3 * i));
    }
    return k;
}

inline std::string Hex(const Buf &b)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += kHex[c >> 4];
        s += kHex[c & 15];
    }
    return s;
}

inline Buf ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteUnits(const std::string &path, const std::vector<Buf> &units, size_t count)
{
    std::ofstream f(path, std::ios::binary);
    for (size_t i = 0; i < count && i < units.size(); ++i) {
        f.write(reinterpret_cast<const char *>(units[i].data()), long(units[i].size()));
    }
}

// The MD5 of every frame ffmpeg decodes from the file, in order.
inline std::vector<std::string> FfmpegFrameMd5s(const std::string &file)
{
    std::vector<std::string> out;
    for (const std::string &l : vyra::test::OutputLines("ffmpeg -v error -threads 1 -i " + file +
                                                        " -pix_fmt yuv420p -f framemd5 - 2>/dev/null")) {
        if (l.empty() || l[0] == '#') {
            continue;
        }
        std::string m = l.substr(l.rfind(',') + 1);
        while (!m.empty() && m.front() == ' ') {
            m.erase(0, 1);
        }
        out.push_back(m);
    }
    return out;
}

}  // namespace testutil
}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_TEST_UTIL_H
