// What the room-device peer's tests share: the keys they protect with, hex text, whole files and
// ffmpeg's and GStreamer's per-frame MD5s of an H.264 stream (the decoder oracles), and the check
// that a receiver's pictures are the sender's, in order.
#ifndef PROJECTION_ROOM_PEER_TEST_UTIL_H
#define PROJECTION_ROOM_PEER_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "room_peer_rx.h"
#include "vyra_test_command.h"
#include "vyra_test_temp_dir.h"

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

// The MD5 of every picture GStreamer decodes, in order, from the H.264 RTP packets (payload type
// 96) to port 5004 in dir's "video.pcap"; the pictures are written into dir. A failing decoder
// is a test failure and no pictures.
inline std::vector<std::string> GstPcapFrameMd5s(const vyra::test::TempDir &dir)
{
    const std::string gst = "gst-launch-1.0 -q filesrc location=" + (dir / "video.pcap") +
                            " ! pcapparse dst-port=5004 ! application/x-rtp,media=video,clock-rate=90000,"
                            "encoding-name=H264,payload=96 ! rtpjitterbuffer ! rtph264depay ! h264parse ! "
                            "avdec_h264 ! videoconvert ! video/x-raw,format=I420 ! multifilesink location=" +
                            (dir / "f%05d.yuv");
    if (std::system(gst.c_str()) != 0) {
        ADD_FAILURE() << gst;
        return {};
    }
    std::vector<std::string> out;
    for (int i = 0;; ++i) {
        char name[32];
        snprintf(name, sizeof name, "f%05d.yuv", i);
        std::ifstream in(dir / name, std::ios::binary);
        if (!in) {
            break;
        }
        const Buf b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        out.push_back(Md5Hex(b));
    }
    return out;
}

// Every picture the receiver handed on is one the sender made (MD5s in reference), in the
// sender's order; pictures may be missing between them.
inline void ExpectSendersPicturesInOrder(const std::vector<RxFrame> &frames, const std::vector<std::string> &reference)
{
    size_t next = 0;
    for (const RxFrame &f : frames) {
        const std::string md5 = Md5Hex(f.frame.i420);
        while (next < reference.size() && reference[next] != md5) {
            ++next;
        }
        ASSERT_LT(next, reference.size()) << "a decoded picture the sender never made, or out of order";
        ++next;
    }
}

}  // namespace testutil
}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_TEST_UTIL_H
