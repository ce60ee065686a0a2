/*
 * Draws synthetic pictures, encodes them with libx264 and cuts the resulting bytes back into NAL
 * units. MakeStream sets up the encoder, then for each frame calls DrawPicture, encodes, and
 * appends the output while noting where each access unit begins. One seed runs through the whole
 * sequence, so pictures must be drawn in order from frame 0 to come out the same. On a setup
 * failure the stream comes back with error set and no bytes.
 */
#include "tools/x264_stream.h"

#include <cstring>
#include <sstream>

extern "C" {
#include <x264.h>
}

namespace h264d_test {

namespace {

// A small fixed-seed generator: the pictures are the same on every machine.
struct Lcg {
    // A reference, so each draw advances the caller's seed and the next picture carries on from
    // there.
    uint32_t &state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of a generator with a power-of-two modulus repeat quickly, so the lowest
        // eight are dropped.
        return state >> 8;
    }
};

// Copies the payloads at once, because x264 owns them and reuses the memory at its next encode
// call.
void Append(Stream &out, x264_nal_t *nals, int count)
{
    for (int i = 0; i < count; i++) {
        out.bytes.insert(out.bytes.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    }
}

}  // namespace

void DrawPicture(const StreamSettings &s, int frame, uint32_t *seed, uint8_t *const plane[3], const int stride[3])
{
    Lcg rng{*seed};
    const int w = s.width, h = s.height;
    // A 176x144 picture has 88x72 chroma planes in 4:2:0 and 88x144 in 4:2:2.
    const int cw = w / 2, ch = s.i422 ? h : h / 2;
    uint8_t *y = plane[0];
    for (int row = 0; row < h; row++) {
        for (int col = 0; col < w; col++) {
            int v = 0;
            if (s.content == Content::kNatural) {
                // A drifting gradient with a moving disc and noise.
                const int dx = col - (w / 3 + 2 * frame), dy = row - h / 2;
                v = (col * 2 + row + frame * 3) & 0xFF;
                if (dx * dx + dy * dy < (h / 4) * (h / 4)) {
                    v = 220 - (dx + dy) / 2;
                }
                // The remainder is 0 to 8, so the noise lies between -4 and 4.
                v += static_cast<int>(rng.Next() % 9) - 4;
            } else {
                // Sharp text-like strokes on white, scrolling by whole lines.
                const int r = row + frame * 2;
                const bool stroke = ((r / 2) % 7 == 0 && (col / 3) % 5 != 4) || ((col + r / 9) % 11 == 0 && r % 13 < 8);
                v = stroke ? 16 : 235;
                if (row > h / 2 && col > w / 4 && col < w / 4 + w / 3 + frame) {
                    v = 90;  // a window moving in
                }
            }
            y[row * stride[0] + col] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
    for (int p = 1; p <= 2; p++) {
        uint8_t *c = plane[p];
        for (int row = 0; row < ch; row++) {
            for (int col = 0; col < cw; col++) {
                // The wave runs from -20 to 19, which gives 108 to 147 in plane 1 and 109 to 148
                // in plane 2; no clamping is needed.
                c[row * stride[p] + col] =
                    static_cast<uint8_t>(128 + (p == 1 ? 1 : -1) * ((col + row + frame) % 40 - 20));
            }
        }
    }
}

Stream MakeStream(const StreamSettings &s)
{
    Stream out;
    x264_param_t param;
    if (x264_param_default_preset(&param, s.preset.c_str(), s.tune.empty() ? nullptr : s.tune.c_str()) < 0) {
        out.error = "preset";
        return out;
    }
    param.i_threads = 1;
    param.i_lookahead_threads = 1;
    param.b_deterministic = 1;
    param.i_width = s.width;
    param.i_height = s.height;
    param.i_csp = s.i422 ? X264_CSP_I422 : X264_CSP_I420;
    param.i_fps_num = 25;
    param.i_fps_den = 1;
    param.b_vfr_input = 0;
    param.b_repeat_headers = 1;
    param.b_annexb = 1;
    // Set before the settings' own parameters are parsed, so that those can override it.
    param.i_bframe = 0;
    param.analyse.i_weighted_pred = X264_WEIGHTP_NONE;
    param.i_log_level = X264_LOG_NONE;
    std::stringstream items(s.params);
    std::string item;
    while (std::getline(items, item, ':')) {
        if (item.empty()) {
            continue;
        }
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        // A bare key counts as switched on: "cabac" is parsed as cabac with value 1.
        const std::string value = eq == std::string::npos ? "1" : item.substr(eq + 1);
        if (x264_param_parse(&param, key.c_str(), value.c_str()) != 0) {
            out.error = "param " + item;
            x264_param_cleanup(&param);
            return out;
        }
    }
    // Applied after the parameters, so that the profile's limits have the last word.
    if (x264_param_apply_profile(&param, s.profile.c_str()) < 0) {
        out.error = "profile";
        x264_param_cleanup(&param);
        return out;
    }
    x264_t *enc = x264_encoder_open(&param);
    if (enc == nullptr) {
        out.error = "open";
        x264_param_cleanup(&param);
        return out;
    }
    x264_picture_t pic, picOut;
    x264_picture_alloc(&pic, param.i_csp, s.width, s.height);
    uint32_t seed = kPictureSeed;
    x264_nal_t *nals = nullptr;
    int count = 0;
    for (int f = 0; f < s.frames; f++) {
        DrawPicture(s, f, &seed, pic.img.plane, pic.img.i_stride);
        pic.i_pts = f;
        const size_t at = out.bytes.size();
        // A result of 0 means the encoder kept the picture back and gave no output, so no access
        // unit is recorded.
        if (x264_encoder_encode(enc, &nals, &count, &pic, &picOut) > 0) {
            out.accessUnits.push_back(at);
            Append(out, nals, count);
        }
    }
    // A null picture makes the encoder hand out the frames it still holds.
    while (x264_encoder_delayed_frames(enc) > 0) {
        const size_t at = out.bytes.size();
        if (x264_encoder_encode(enc, &nals, &count, nullptr, &picOut) > 0) {
            out.accessUnits.push_back(at);
            Append(out, nals, count);
        } else {
            break;
        }
    }
    x264_picture_clean(&pic);
    x264_encoder_close(enc);
    x264_param_cleanup(&param);
    return out;
}

std::vector<std::vector<uint8_t>> SplitNalUnits(const uint8_t *data, size_t size)
{
    std::vector<std::vector<uint8_t>> units;
    // SIZE_MAX means no start code has been found yet; bytes before the first one are ignored.
    size_t i = 0, start = SIZE_MAX;
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != SIZE_MAX) {
                size_t end = i;
                // Drops the extra zero of a four-byte start code and any zero padding. In 67 AA 00
                // 00 00 01 the match begins at the second zero, and the unit is trimmed to 67 AA.
                while (end > start && data[end - 1] == 0) {
                    end--;
                }
                units.emplace_back(data + start, data + end);
            }
            start = i + 3;
            i += 3;
        } else {
            i++;
        }
    }
    if (start != SIZE_MAX && start < size) {
        units.emplace_back(data + start, data + size);
    }
    return units;
}

}  // namespace h264d_test
