/*
 * The codec rows behind the jitter buffers' decode callbacks in the tests: Opus (20 ms at
 * 48 kHz) and G.711 mu-law (20 ms at 8 kHz), decoded through the engine's decoder manager and
 * encoded by the Debian peers (libopus, spandsp).
 */
#ifndef JITTER_CODECS_H
#define JITTER_CODECS_H

#include <opus/opus.h>
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acm_decoder.h"
#include "audm_dynlib.h"

namespace jitter {

// Allocator handed to AcmDec_Create with CodecFree as its partner. The two must stay matched,
// since memory taken with malloc here has to go back through free there. The string and number
// arguments are ignored.
inline void *CodecAlloc(size_t n, const char *, uint32_t)
{
    return std::malloc(n);
}
inline void CodecFree(void *p, const char *, uint32_t)
{
    std::free(p);
}

/* Loads the engine's Opus and G.711 libraries from dir once per process. */
inline bool LoadCodecs(const std::string &dir)
{
    // -1 means not tried yet, 0 failed, 1 both libraries loaded. The first call decides, and later
    // calls return its result whatever dir they pass.
    static int loaded = -1;
    if (loaded < 0) {
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
        const std::string d = dir + "/";
        loaded = AudmDynLibLoadCodec(d.c_str(), "libvyra_codec_opus.so") == 0 &&
                 AudmDynLibLoadCodec(d.c_str(), "libvyra_codec_g711.so") == 0;
    }
    return loaded == 1;
}

enum class Codec { Opus, G711 };

// One codec's encoder and decoder with their running state. G.711 has no encoder handle because
// Encode converts its samples directly.
class CodecRow {
public:
    explicit CodecRow(Codec codec) : codec_(codec)
    {
        rate_ = codec == Codec::Opus ? 48000u : 8000u;
        // 20 ms of samples: 48000 / 50 = 960 for Opus, 8000 / 50 = 160 for G.711.
        frame_ = rate_ / 50u;
        AcmDecPara p;
        std::memset(&p, 0, sizeof(p));
        p.ulFrameLen = frame_;
        p.enAllocMemMode = ACM_MEM_AUTO;
        p.pfMalloc = CodecAlloc;
        p.pfFree = CodecFree;
        p.stDecInfo.enProtocol = codec == Codec::Opus ? 17u : 0u;
        p.stDecInfo.enSampleRate = codec == Codec::Opus ? 5u : 0u;
        p.stDecInfo.enTrack = 1;
        p.stDecInfo.bEnablePlc = 1;
        p.stDecInfo.fPackTimeLen = 20.0f;
        p.stDecInfo.ulSubFrameNum = 1;
        int32_t err = -1;
        dec_ = AcmDec_Create(&p, &err);
        if (codec == Codec::Opus) {
            int e = 0;
            enc_ = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &e);
        }
    }
    ~CodecRow()
    {
        if (dec_ != nullptr) {
            AcmDec_Delete(dec_);
        }
        if (enc_ != nullptr) {
            opus_encoder_destroy(enc_);
        }
    }
    // The row owns raw handles that the destructor releases, so a copy would release them twice.
    CodecRow(const CodecRow &) = delete;
    CodecRow &operator=(const CodecRow &) = delete;

    // The constructor does not read the error codes; a failed creation shows up here as a null
    // handle.
    bool Ready() const { return dec_ != nullptr && (codec_ == Codec::G711 || enc_ != nullptr); }
    uint32_t Rate() const { return rate_; }
    uint32_t Frame() const { return frame_; }

    /* One payload per 20 ms frame of pcm. */
    std::vector<std::vector<uint8_t>> Encode(const std::vector<int16_t> &pcm)
    {
        std::vector<std::vector<uint8_t>> out;
        // Samples at the end that do not fill a frame are left out: 2000 samples at 48 kHz give
        // two payloads and drop the last 80.
        for (size_t at = 0; at + frame_ <= pcm.size(); at += frame_) {
            std::vector<uint8_t> payload;
            if (codec_ == Codec::Opus) {
                uint8_t buf[1500];
                const opus_int32 n = opus_encode(enc_, &pcm[at], static_cast<int>(frame_), buf, sizeof(buf));
                // An encoder error gives an empty payload instead of skipping the frame, so
                // payload i still belongs to frame i.
                payload.assign(buf, buf + (n > 0 ? n : 0));
            } else {
                for (uint32_t i = 0; i < frame_; ++i) {
                    payload.push_back(linear_to_ulaw(pcm[at + i]));
                }
            }
            out.push_back(std::move(payload));
        }
        return out;
    }

    /* A payload, or a lost one (payload null): samples into out (room for 120 ms). */
    int32_t Decode(const uint8_t *payload, uint32_t len, int16_t *out, uint32_t *samples)
    {
        AcmDecLostInfo lost{payload == nullptr ? 1u : 0u, 0};
        if (payload != nullptr) {
            // Kept for a later loss, when these bytes are passed to the decoder again with the
            // lost flag set.
            last_.assign(payload, payload + len);
        } else if (last_.empty()) {
            // A loss before the first payload still needs input bytes: 3 zero bytes for Opus, a
            // whole frame of 160 for G.711.
            last_.assign(codec_ == Codec::Opus ? 3u : frame_, 0u);
        }
        const uint8_t *in = payload != nullptr ? payload : last_.data();
        const uint32_t bytes = payload != nullptr ? len : static_cast<uint32_t>(last_.size());
        *samples = 0;
        return AcmDec_Process(dec_, in, bytes, out, samples, &lost);
    }

private:
    Codec codec_;
    uint32_t rate_ = 0;
    uint32_t frame_ = 0;
    void *dec_ = nullptr;
    OpusEncoder *enc_ = nullptr;
    std::vector<uint8_t> last_;
};

}  // namespace jitter

#endif /* JITTER_CODECS_H */
