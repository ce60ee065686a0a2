// What the room-device peer's tests share: the keys they protect with, a pointer stream's packets,
// hex text, whole files and
// ffmpeg's and GStreamer's per-frame MD5s of an H.264 stream (the decoder oracles), and the check
// that a receiver's pictures are the sender's, in order.
#ifndef PROJECTION_ROOM_PEER_TEST_UTIL_H
#define PROJECTION_ROOM_PEER_TEST_UTIL_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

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

// One RTP packet of a pointer stream (payload type 117, SSRC 0x0c0c0c0c) holding payload sealed
// under keys, behind the multiplex id of slot and session index, sent from fd to the receiver's
// loopback port; forge changes a byte of the sealed payload.
inline void SendPointerPacket(int fd, uint16_t port, const AirKeys &keys, uint8_t slot, uint8_t index, uint16_t seq,
                              const Buf &payload, bool forge = false)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    auto sealed = AirSeal(keys, payload.data(), payload.size());
    ASSERT_TRUE(sealed);
    if (forge) {
        (*sealed)[3] ^= 0x10;
    }
    const uint16_t mux = MakeMuxId(false, slot, index, false);
    Buf d = {uint8_t(mux >> 8), uint8_t(mux), 0x80, 117, uint8_t(seq >> 8), uint8_t(seq), 0, 0, 1, 0,
             0x0c, 0x0c, 0x0c, 0x0c};
    d.insert(d.end(), sealed->begin(), sealed->end());
    ASSERT_EQ(sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to), ssize_t(d.size()));
}

// The record of a pointer shown with style at (x, y), with the fixed image description.
inline Buf PointerRecordAt(uint32_t style, int x, int y)
{
    CursorRecord r;
    r.cursorId = style;
    r.x = int16_t(x);
    r.y = int16_t(y);
    r.width = r.height = r.bitCount = 32;
    r.stride = 128;
    return CursorRecordBytes(r);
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

// In one read where the file gives its size: a character at a time through the stream's iterator,
// the vector growing as it goes, a decoded picture's megabytes cost seconds under the sanitizer.
inline Buf ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : std::streamoff(-1);
    if (size <= 0) {
        // No size known (a file of the kernel's, a pipe): read to its end.
        in.clear();
        in.seekg(0);
        return Buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    Buf b(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char *>(b.data()), std::streamsize(b.size()));
    b.resize(static_cast<size_t>(in.gcount()));
    return b;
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
        if (!std::ifstream(dir / name, std::ios::binary)) {
            break;
        }
        out.push_back(Md5Hex(ReadFile(dir / name)));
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
