/*
 * Draws synthetic pictures one at a time, encodes each and appends the coded bytes to one stream,
 * noting where each picture starts. When the encoder fails, error names the stage and the stream
 * keeps what was coded until then.
 */
#include "tools/desk_stream.h"

#include "deskenc/encoder.h"

namespace h264d_test {

Stream MakeDeskStream(const StreamSettings &s, uint32_t kbps, int threads)
{
    Stream out;
    deskenc::Config config;
    config.width = s.width;
    config.height = s.height;
    config.frameRate = 25.0;
    config.bitRate = kbps * 1000u;
    config.maxBitRate = config.bitRate * 2u;
    config.threads = threads;
    deskenc::Encoder encoder;
    if (!encoder.Open(config)) {
        out.error = "open";
        return out;
    }
    const int cw = s.width / 2, ch = s.height / 2;
    std::vector<uint8_t> y(static_cast<size_t>(s.width * s.height)), u(static_cast<size_t>(cw * ch)),
        v(static_cast<size_t>(cw * ch));
    uint8_t *const planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {s.width, cw, cw};
    // One seed is handed by pointer through the whole sequence, so the pictures have to be drawn
    // in order.
    uint32_t seed = kPictureSeed;
    deskenc::Output coded;
    for (int f = 0; f < s.frames; f++) {
        DrawPicture(s, f, &seed, planes, strides);
        deskenc::Picture picture;
        for (int p = 0; p < 3; p++) {
            picture.plane[p] = planes[p];
            picture.stride[p] = strides[p];
        }
        if (!encoder.Encode(picture, f == 0, 0, 0, coded)) {
            out.error = "encode";
            return out;
        }
        // Taken before the append: pictures of 900 and 200 bytes give offsets 0 and 900.
        out.accessUnits.push_back(out.bytes.size());
        out.bytes.insert(out.bytes.end(), coded.bytes.begin(), coded.bytes.end());
    }
    return out;
}

}  // namespace h264d_test
