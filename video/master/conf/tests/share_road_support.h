// An H.264 30 fps clip (1080p unless asked otherwise) made by libx264 at test time and the tools
// around it: its NAL units and pictures, the encoded-frame records the codec task would give the
// send task, the packets read back as RFC 6184, and the decoded pictures' digests as ffmpeg
// gives them.
#ifndef VIDEO_CONF_SHARE_ROAD_SUPPORT_H
#define VIDEO_CONF_SHARE_ROAD_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace share_road {

using Bytes = std::vector<uint8_t>;

// The NAL units of an Annex-B stream (3- and 4-byte start codes), without their start codes.
std::vector<Bytes> SplitAnnexB(const Bytes &d);
// Pictures: the parameter sets and SEI in front of a slice go with it (one slice per picture).
std::vector<std::vector<Bytes>> Pictures(const std::vector<Bytes> &nals);

struct Stream {
    std::vector<Bytes> nals;
    std::vector<std::vector<Bytes>> pictures;
    // ffmpeg's digest of every decoded picture of the clip as it was written.
    std::vector<std::string> md5;
};
// Six pictures of testsrc2 of a size, made once per program.
const Stream &Clip(uint32_t width = 1920u, uint32_t height = 1080u);

// ffmpeg's framemd5 digests of the pictures of an H.264 Annex-B file.
std::vector<std::string> FrameMd5(const std::string &file);
// The units with 4-byte start codes.
Bytes AnnexB(const std::vector<Bytes> &units);

// The encoded-frame record of a picture: the 660-byte header (prefix lengths 0: the send task
// finds the units by their start codes), then the units with 4-byte start codes.
Bytes FrameRecord(uint32_t encPort, uint32_t ts, uint32_t seq, const std::vector<Bytes> &units);

struct Depacketised {
    std::vector<Bytes> nals;
    std::string fault;  // empty when every packet was well formed
};
// RFC 6184 read back: single units, STAP-A aggregates and FU-A fragments.
Depacketised Depacketise(const std::vector<Bytes> &rtp);

}  // namespace share_road

#endif
