// The independent decoder the H.264 (and H.265) tests compare with: libavcodec's, one thread, low delay,
// one packet per access unit. Each picture comes back with the access unit it was decoded
// from and the MD5 of each plane cropped to the display size.
#ifndef H264D_AVCODEC_ORACLE_H
#define H264D_AVCODEC_ORACLE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace h264d_test {

struct OraclePicture {
    int64_t accessUnit;
    int width;
    int height;
    std::array<std::string, 3> md5;  // Y, Cb, Cr
};

enum class OracleCodec { kH264, kHevc };

// Decodes the access units (offsets into bytes); false when libavcodec refused the stream.
bool OracleDecode(const std::vector<uint8_t> &bytes, const std::vector<size_t> &accessUnits,
                  std::vector<OraclePicture> *pictures, OracleCodec codec = OracleCodec::kH264);

// MD5 of rows of a plane, as hex.
std::string PlaneMd5(const uint8_t *plane, int pitch, int width, int height);

}  // namespace h264d_test

#endif
