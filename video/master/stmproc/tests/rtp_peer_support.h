// What the RTP payload tests that meet outside peers share: ffmpeg reading our packets from
// loopback UDP through an SDP (its frame checksums), capture files for GStreamer and tshark, and
// the UDP helpers under them.
#ifndef VIDEO_STMPROC_RTP_PEER_SUPPORT_H
#define VIDEO_STMPROC_RTP_PEER_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "vyra_test_temp_dir.h"

namespace rtp_peer {

using Bytes = std::vector<uint8_t>;

// The last field of every line that is not a comment (the checksum of a framemd5 or checksumsink
// line).
std::vector<std::string> LastFields(const std::vector<std::string> &lines);
// A loopback UDP socket on the port (0: any, the port then written back), or -1.
int UdpSocket(uint16_t *port, int rcvbuf);
// An even port whose odd neighbour is free as well (ffmpeg takes both), 0 when none is found.
uint16_t FreePortPair();
// ffmpeg reading the packets from loopback UDP through an SDP of payload type `pt` with the
// attribute lines given (each ending in CR LF): the checksums of the first `frames` frames.
std::vector<std::string> FfmpegOverUdp(const vyra::test::TempDir &dir, const std::vector<Bytes> &packets,
                                       const std::string &attributes, uint32_t pt, int frames);
// One run of the above on the port pair `port`, `port` + 1: false when ffmpeg ended without
// holding both (another program has one of them; nothing was sent), else true with the
// checksums in `out`.
bool FfmpegOverUdpOnPort(const vyra::test::TempDir &dir, const std::vector<Bytes> &packets,
                         const std::string &attributes, uint32_t pt, int frames, uint16_t port,
                         std::vector<std::string> *out);
// The packets as UDP datagrams to `port` in a capture file of the link type.
std::string WritePcap(const vyra::test::TempDir &dir, const std::vector<Bytes> &packets, uint32_t link,
                      const std::string &name, uint16_t port);

// GStreamer's depacketiser, parser and libav decoder reading RTP packets of payload type 96 from a
// capture (written by WritePcap), and its parser and decoder reading an elementary stream: the
// checksums of every frame.
std::vector<std::string> GstreamerOfCapture(const std::string &pcap, bool h265);
std::vector<std::string> GstreamerOfFile(const std::string &file, bool h265);
// GStreamer's depacketiser alone over such a capture: the byte stream of the NAL units it hands
// on (empty when it wrote nothing).
Bytes GstreamerDepayOfCapture(const vyra::test::TempDir &dir, const std::string &pcap, bool h265);

// The RTP packets ffmpeg sends to a loopback port for the arguments given (input, codec and
// output options; the rtp:// address is appended), in arrival order.
std::vector<Bytes> CaptureFfmpegRtp(const std::string &args, const std::string &urlOptions);

}  // namespace rtp_peer

#endif
