// libavcodec as an independent audio peer in tests: a decoder that turns one payload into mono
// 16-bit PCM and an encoder that turns mono 16-bit PCM into payloads, whatever sample format the
// codec works in. Options (e.g. G.722's "bits_per_codeword") are set by name before opening.
#ifndef AV_AUDIO_PEER_H
#define AV_AUDIO_PEER_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <stdint.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace av_peer {

using Options = std::vector<std::pair<std::string, int64_t>>;

// The first channel of a decoded frame as 16-bit PCM.
inline void AppendMono(const AVFrame *f, std::vector<int16_t> *out)
{
    // Each case reads only the first channel. Samples are appended, so a caller can gather many
    // frames in one vector.
    for (int i = 0; i < f->nb_samples; ++i) {
        double v = 0;
        switch (f->format) {
        case AV_SAMPLE_FMT_S16:
            // Interleaved samples of all channels share one plane, so the index steps by the
            // channel count: with two channels, sample 3 of the first is element 6.
            v = reinterpret_cast<const int16_t *>(f->data[0])[i * f->ch_layout.nb_channels];
            break;
        case AV_SAMPLE_FMT_S16P:
            v = reinterpret_cast<const int16_t *>(f->data[0])[i];
            break;
        case AV_SAMPLE_FMT_FLT:
            v = std::lround(32768.0 * reinterpret_cast<const float *>(f->data[0])[i * f->ch_layout.nb_channels]);
            break;
        case AV_SAMPLE_FMT_FLTP:
            v = std::lround(32768.0 * reinterpret_cast<const float *>(f->data[0])[i]);
            break;
        default:
            return;
        }
        // Float input can reach full scale: 1.0 becomes 32768, one above the 16-bit range, and is
        // held at 32767 instead of wrapping to a negative value.
        out->push_back(static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)));
    }
}

// Owns one codec context and the frame and packet that its calls reuse. The constructor cannot
// return a failure, so ok() must hold before any other method is called, since they use the
// context unchecked.
class Codec {
public:
    // extradata: the stream configuration a decoder is opened with (AAC's AudioSpecificConfig).
    Codec(const char *name, bool encoder, int rate, int channels, int64_t bitRate = 0, const Options &opts = {},
          const std::vector<uint8_t> &extradata = {})
    {
        const AVCodec *c = encoder ? avcodec_find_encoder_by_name(name) : avcodec_find_decoder_by_name(name);
        if (c == nullptr || (ctx_ = avcodec_alloc_context3(c)) == nullptr) {
            return;
        }
        if (!extradata.empty()) {
            // The context takes ownership and frees this buffer itself, so it must come from
            // libavutil's allocator. The zeroed padding is there because bitstream readers may
            // read past the end of the data.
            ctx_->extradata = static_cast<uint8_t *>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (ctx_->extradata == nullptr) {
                avcodec_free_context(&ctx_);
                return;
            }
            std::memcpy(ctx_->extradata, extradata.data(), extradata.size());
            ctx_->extradata_size = static_cast<int>(extradata.size());
        }
        ctx_->sample_rate = rate;
        av_channel_layout_default(&ctx_->ch_layout, channels);
        if (encoder) {
            // Starts from the first format the encoder lists, then prefers interleaved 16-bit if
            // it is listed too. Encode converts to whichever was chosen.
            ctx_->sample_fmt = c->sample_fmts != nullptr ? c->sample_fmts[0] : AV_SAMPLE_FMT_S16;
            for (const AVSampleFormat *f = c->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
                if (*f == AV_SAMPLE_FMT_S16) {
                    ctx_->sample_fmt = AV_SAMPLE_FMT_S16;
                }
            }
            ctx_->bit_rate = bitRate;
        }
        // The child search reaches the codec's private options as well as the general ones. The
        // result is ignored, so a name the codec does not know goes unreported.
        for (const auto &o : opts) {
            (void)av_opt_set_int(ctx_, o.first.c_str(), o.second, AV_OPT_SEARCH_CHILDREN);
        }
        if (avcodec_open2(ctx_, c, nullptr) != 0) {
            // Freeing also sets ctx_ to null, which is what makes ok() false.
            avcodec_free_context(&ctx_);
            return;
        }
        frame_ = av_frame_alloc();
        pkt_ = av_packet_alloc();
    }
    ~Codec()
    {
        av_frame_free(&frame_);
        av_packet_free(&pkt_);
        avcodec_free_context(&ctx_);
    }
    // A copy would free the same context, frame and packet twice.
    Codec(const Codec &) = delete;
    Codec &operator=(const Codec &) = delete;
    bool ok() const { return ctx_ != nullptr && frame_ != nullptr && pkt_ != nullptr; }
    int frameSize() const { return ctx_->frame_size; }
    int sampleRate() const { return ctx_->sample_rate; }

    // One payload in, its PCM out (first channel); false when the decoder refused it.
    bool Decode(const uint8_t *data, size_t bytes, std::vector<int16_t> *out)
    {
        // Allocates the payload with the padding decoders require, which the caller's buffer need
        // not have.
        if (av_new_packet(pkt_, static_cast<int>(bytes)) != 0) {
            return false;
        }
        std::memcpy(pkt_->data, data, bytes);
        const int r = avcodec_send_packet(ctx_, pkt_);
        av_packet_unref(pkt_);
        if (r != 0) {
            return false;
        }
        // One payload may yield several frames or none yet, so true does not promise new samples.
        while (avcodec_receive_frame(ctx_, frame_) == 0) {
            AppendMono(frame_, out);
        }
        return true;
    }

    // One frame of mono PCM in (frameSize() samples, or any count for a codec without a fixed
    // frame); the payloads it completes out.
    bool Encode(const int16_t *pcm, int samples, std::vector<std::vector<uint8_t>> *out)
    {
        // Sample count, format and layout must be set first, because av_frame_get_buffer sizes the
        // planes from them.
        frame_->nb_samples = samples;
        frame_->format = ctx_->sample_fmt;
        if (av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout) != 0 || av_frame_get_buffer(frame_, 0) != 0) {
            return false;
        }
        const int ch = ctx_->ch_layout.nb_channels;
        for (int i = 0; i < samples; ++i) {
            // The mono sample is repeated in every channel.
            for (int c = 0; c < ch; ++c) {
                switch (ctx_->sample_fmt) {
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<int16_t *>(frame_->data[0])[i * ch + c] = pcm[i];
                    break;
                case AV_SAMPLE_FMT_FLT:
                    reinterpret_cast<float *>(frame_->data[0])[i * ch + c] = pcm[i] / 32768.0f;
                    break;
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float *>(frame_->data[c])[i] = pcm[i] / 32768.0f;
                    break;
                default:
                    av_frame_unref(frame_);
                    return false;
                }
            }
        }
        // Timestamps count samples: three calls of 960 are stamped 0, 960 and 1920.
        frame_->pts = pts_;
        pts_ += samples;
        const int r = avcodec_send_frame(ctx_, frame_);
        // The encoder keeps its own reference if it needs the samples, so the frame can be
        // refilled with fresh buffers next time.
        av_frame_unref(frame_);
        if (r != 0) {
            return false;
        }
        while (avcodec_receive_packet(ctx_, pkt_) == 0) {
            out->emplace_back(pkt_->data, pkt_->data + pkt_->size);
            av_packet_unref(pkt_);
        }
        return true;
    }

private:
    AVCodecContext *ctx_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *pkt_ = nullptr;
    int64_t pts_ = 0;
};

}  // namespace av_peer

#endif
