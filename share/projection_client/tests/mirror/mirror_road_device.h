// The room device's part of the receive road tests, played by outside programs and the test
// peer's own sealing: a test picture encoded by ffmpeg (libx264) and packed into RTP by GStreamer,
// each packet sealed as the device sends it; what a decoder's input queue held put together again
// by GStreamer and decoded by ffmpeg and by the client's own H.264 decoder; the device's socket,
// on the loopback or on a veth link of its own for the multicast mirror.
#ifndef PROJTEST_MIRROR_ROAD_DEVICE_H
#define PROJTEST_MIRROR_ROAD_DEVICE_H

#include <cstdint>
#include <string>
#include <vector>

#include "room_peer_rx.h"
#include "vyra_test_temp_dir.h"

namespace mirror_road {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSourcePt = 107u;  // H.264 High, the payload type of both decoders
constexpr uint32_t kFrames = 30u;

// The link of the multicast mirror: the PC's and the device's addresses, the group and its port.
constexpr const char *kPcLinkAddr = "10.61.0.1";
constexpr const char *kDeviceLinkAddr = "10.61.0.2";
constexpr const char *kGroup = "239.61.2.3";
constexpr uint16_t kGroupPort = 5004u;

// A test picture of kFrames frames, H.264 High by libx264, one I-frame, no B-frames; its path.
std::string MakeSource(const vyra::test::TempDir &dir);
// GStreamer's RTP packets of the source (fragments and single units, at most 1200 bytes).
std::vector<Bytes> PackSource(const vyra::test::TempDir &dir, const std::string &src);
// The frame checksums (framemd5's last field) ffmpeg gives an Annex B file.
std::vector<std::string> FrameSums(const std::string &file);
// The same sums of the pictures the client's own H.264 decoder gives the file.
std::vector<std::string> ClientDecoderSums(const std::string &file);
// RTP packets of payload type pt put together by GStreamer into an Annex B file (its path).
std::string Depacketise(const vyra::test::TempDir &dir, const std::vector<Bytes> &packets, uint8_t pt,
                        const std::string &name);

// One packet as the device sends it: the multiplex id, the header with payload type pt, the
// payload sealed under the keys.
Bytes AirPacket(const roompeer::AirKeys &keys, uint16_t mux, uint8_t pt, const Bytes &rtp);

// A UDP socket of the device's address on a port of its own, sending multicast from that
// address; -1 on failure.
int DeviceSocket(const char *address, uint16_t *port);
// Whether the program runs in network and mount namespaces of its own (taken before main, as
// root only).
bool OwnsNamespaces();
// The device on a veth link of its own (its own network namespace, the PC's end with the PC's
// address in the program's); the device's socket, or -1.
int DeviceOnLink(uint16_t *port);
// Waits for the first datagram the PC sends the device (its RTCP report), then empties the socket.
// The datagram in report.
bool FirstReport(int fd, Bytes *report);

// The device's sender report behind the RTCP multiplex id: its SSRC, the NTP time of its sender
// information and nothing else (no report blocks).
Bytes DeviceSenderReport(uint16_t rtcpMux, uint32_t ssrc, uint32_t ntpMsw, uint32_t ntpLsw);

// What one of the PC's reports holds once its multiplex header is taken off: "" when the
// datagram begins with the id and is a compound of well-formed RTCP packets whose first is a
// sender or receiver report, else why not; lsr gets the last-SR fields of its report blocks.
std::string ReadPcReport(const Bytes &datagram, uint16_t rtcpMux, std::vector<uint32_t> *lsr);

// Waits (30 s a guard only, per datagram) for a PC report naming the device's sender report (a
// block whose last-SR field is the middle of ntp); each datagram read must be a report behind the
// id. "" once seen, else why not.
std::string WaitPcReportNaming(int fd, uint16_t rtcpMux, uint32_t lsr);

}  // namespace mirror_road

#endif
