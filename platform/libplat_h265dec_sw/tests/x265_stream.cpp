/*
 * Turns generated pictures into H.265 byte streams for the decoder tests, along with the offset at
 * which each access unit begins. MakeStream draws frame after frame, passes them to libx265 in
 * this process and notes an offset for each output of the encoder. MakeStreamWithFfmpeg reads the
 * stream from a child process instead and has FindAccessUnits recover the offsets from the bytes.
 * Both report failure through the error text, so callers check that before using the bytes.
 */
#include "x265_stream.h"

#include <cstdio>
#include <sstream>

#include <x265.h>

// libx265 keeps some of each encoder's filter memory after the encoder is closed.
extern "C" const char *__lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by name and drops leaks whose call stack matches the
    // pattern; leaks from elsewhere are still reported.
    return "leak:libx265\n";
}

namespace h265_test {

namespace {

struct Lcg {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods (the lowest one just
        // alternates), so they are dropped.
        return state >> 8;
    }
};

// A drifting gradient with a moving disc and noise, as 8- or 16-bit samples.
void Draw(std::vector<uint16_t> planes[3], int w, int h, int frame, Lcg &rng, int shift)
{
    for (int row = 0; row < h; row++) {
        for (int col = 0; col < w; col++) {
            // The disc's centre moves 2 samples right per frame, which gives the encoder motion to
            // code: at width 176 it is at 58 in frame 0 and 68 in frame 5.
            const int dx = col - (w / 3 + 2 * frame), dy = row - h / 2;
            int v = (col * 2 + row + frame * 3) & 0xFF;
            if (dx * dx + dy * dy < (h / 4) * (h / 4)) {
                v = 220 - (dx + dy) / 2;
            }
            v += static_cast<int>(rng.Next() % 9) - 4;
            // Noise of -4 to 4 can leave the 8-bit range (255 + 4 = 259), and a negative value
            // would wrap in the unsigned cast. Clamping comes before the shift, so 10-bit samples
            // end at 255 << 2 = 1020.
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            planes[0][static_cast<size_t>(row) * w + col] = static_cast<uint16_t>(v << shift);
        }
    }
    for (int p = 1; p <= 2; p++) {
        for (int row = 0; row < h / 2; row++) {
            for (int col = 0; col < w / 2; col++) {
                const int v = 128 + (p == 1 ? 1 : -1) * ((col + row + frame) % 40 - 20);
                planes[p][static_cast<size_t>(row) * (w / 2) + col] = static_cast<uint16_t>(v << shift);
            }
        }
    }
}

}  // namespace

Stream MakeStream(const StreamSettings &s)
{
    Stream out;
    const x265_api *api = x265_api_get(s.main10 ? 10 : 8);
    if (api == nullptr) {
        out.error = "no x265 build for this depth";
        return out;
    }
    x265_param *param = api->param_alloc();
    // The preset goes first because it rewrites many fields. The fixed settings follow, and the
    // caller's parameters are parsed last, so that bframes=3 there wins over the 0 set below.
    if (api->param_default_preset(param, s.preset.c_str(), s.tune.empty() ? nullptr : s.tune.c_str()) < 0) {
        out.error = "preset";
        api->param_free(param);
        return out;
    }
    param->sourceWidth = s.width;
    param->sourceHeight = s.height;
    param->fpsNum = 25;
    param->fpsDenom = 1;
    param->internalCsp = X265_CSP_I420;
    param->internalBitDepth = s.main10 ? 10 : 8;
    param->bRepeatHeaders = 1;
    param->bAnnexB = 1;
    param->logLevel = X265_LOG_NONE;
    param->bframes = 0;
    param->frameNumThreads = 1;
    std::string all = "pools=none:lookahead-slices=0:" + s.params;
    std::stringstream items(all);
    std::string item;
    while (std::getline(items, item, ':')) {
        if (item.empty()) {
            continue;
        }
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        // A key without a value counts as switched on: "open-gop" is parsed as open-gop=1.
        const std::string value = eq == std::string::npos ? "1" : item.substr(eq + 1);
        if (api->param_parse(param, key.c_str(), value.c_str()) != 0) {
            out.error = "param " + item;
            api->param_free(param);
            return out;
        }
    }
    x265_encoder *enc = api->encoder_open(param);
    if (enc == nullptr) {
        out.error = "open";
        api->param_free(param);
        return out;
    }
    x265_picture *pic = api->picture_alloc();
    api->picture_init(param, pic);
    const int shift = s.main10 ? 2 : 0;
    std::vector<uint16_t> planes[3] = {std::vector<uint16_t>(static_cast<size_t>(s.width) * s.height),
                                       std::vector<uint16_t>(static_cast<size_t>(s.width / 2) * (s.height / 2)),
                                       std::vector<uint16_t>(static_cast<size_t>(s.width / 2) * (s.height / 2))};
    std::vector<uint8_t> bytes8[3];
    Lcg rng{20261229u};
    // The offset is noted before the bytes are added, so it marks where the unit starts. The
    // payloads are copied at once because the encoder owns them and reuses that memory on later
    // calls.
    auto append = [&](x265_nal *nals, uint32_t count) {
        out.accessUnits.push_back(out.bytes.size());
        for (uint32_t i = 0; i < count; i++) {
            out.bytes.insert(out.bytes.end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);
        }
    };
    x265_nal *nals = nullptr;
    uint32_t count = 0;
    for (int f = 0; f < s.frames; f++) {
        Draw(planes, s.width, s.height, f, rng, shift);
        for (int p = 0; p < 3; p++) {
            const int pw = p == 0 ? s.width : s.width / 2;
            if (s.main10) {
                pic->planes[p] = planes[p].data();
                // x265 takes strides in bytes, so a row of 176 16-bit samples has a stride of 352.
                pic->stride[p] = pw * 2;
            } else {
                bytes8[p].assign(planes[p].begin(), planes[p].end());
                pic->planes[p] = bytes8[p].data();
                pic->stride[p] = pw;
            }
        }
        pic->bitDepth = s.main10 ? 10 : 8;
        pic->pts = f;
        if (api->encoder_encode(enc, &nals, &count, pic, nullptr) > 0 && count > 0) {
            append(nals, count);
        }
    }
    // A null picture flushes frames the encoder still holds for lookahead or reordering; without
    // this loop the stream would lack its last pictures.
    while (api->encoder_encode(enc, &nals, &count, nullptr, nullptr) > 0) {
        if (count > 0) {
            append(nals, count);
        }
    }
    api->picture_free(pic);
    api->encoder_close(enc);
    api->param_free(param);
    return out;
}

std::vector<size_t> FindAccessUnits(const std::vector<uint8_t> &b)
{
    std::vector<size_t> aus;
    bool pictureOpen = false;
    for (size_t i = 0; i + 3 < b.size(); ++i) {
        if (!(b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1)) {
            continue;
        }
        // The extra zero of a four-byte start code belongs to the unit it introduces, so the
        // offset steps back over it.
        const size_t start = (i > 0 && b[i - 1] == 0) ? i - 1 : i;
        const uint32_t type = (b[i + 3] >> 1) & 0x3Fu;
        const bool vcl = type <= 31;
        const bool firstSlice = vcl && i + 5 < b.size() && (b[i + 5] & 0x80u) != 0;
        // Parameter sets, delimiters and prefix SEI open an access unit, as does a picture's first
        // slice when nothing opened it before.
        const bool opens = (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) ||
                           (type >= 48 && type <= 55);
        // Only the first opening unit after a picture starts a new access unit: for VPS, SPS, PPS,
        // slice, the VPS sets the offset and the other three join it, since pictureOpen stays
        // false until the slice.
        if ((opens || firstSlice) && (pictureOpen || aus.empty())) {
            aus.push_back(start);
            pictureOpen = false;
        }
        if (vcl) {
            pictureOpen = true;
        }
        // Together with the loop's own step this skips the three start code bytes and lands on the
        // header byte.
        i += 2;
    }
    return aus;
}

Stream MakeStreamWithFfmpeg(const std::string &x265Params, int width, int height, int frames)
{
    Stream out;
    char command[512];
    std::snprintf(command, sizeof(command),
                  "ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=%dx%d:r=25 -frames:v %d -pix_fmt yuv420p "
                  "-c:v libx265 -x265-params 'log-level=error:frame-threads=1:%s' -f hevc - 2>/dev/null",
                  width, height, frames, x265Params.c_str());
    FILE *pipe = popen(command, "r");
    if (pipe == nullptr) {
        out.error = "popen";
        return out;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), pipe)) > 0) {
        out.bytes.insert(out.bytes.end(), buf, buf + n);
    }
    if (pclose(pipe) != 0 || out.bytes.empty()) {
        out.error = "ffmpeg";
        return out;
    }
    out.accessUnits = FindAccessUnits(out.bytes);
    return out;
}

}  // namespace h265_test
