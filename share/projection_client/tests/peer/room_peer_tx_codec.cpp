// The sending side's encoders: libx264 and libopus through libavcodec.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <emmintrin.h>

#include <cstring>

#include "room_peer_tx.h"

namespace roompeer {

namespace {

// BT.601 limited-range integer luma of eight pixels at once, the very figures of the per-pixel
// formula below: 66 R + 129 G + 25 B + 128 stays under 2^16, so sixteen-bit lanes hold it.
void LumaOfEight(const uint32_t *in, uint8_t *out)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 4));
    const __m128i byte = _mm_set1_epi32(255);
    const __m128i b = _mm_packs_epi32(_mm_and_si128(lo, byte), _mm_and_si128(hi, byte));
    const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 8), byte), _mm_and_si128(_mm_srli_epi32(hi, 8), byte));
    const __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 16), byte), _mm_and_si128(_mm_srli_epi32(hi, 16), byte));
    __m128i y = _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(66)), _mm_mullo_epi16(g, _mm_set1_epi16(129)));
    y = _mm_add_epi16(y, _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(25)), _mm_set1_epi16(128)));
    y = _mm_add_epi16(_mm_srli_epi16(y, 8), _mm_set1_epi16(16));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(y, y));
}

// BT.601 limited-range integer conversion into three planes of their own strides (a chroma sample
// is the mean of the pixels of its 2x2 block inside the picture). The sender converts every
// picture of a full screen it streams, so the luma goes eight pixels at a time and a mean of four
// or two (never negative) is a shift, not a division.
void BgrxToPlanes(const uint32_t *px, int w, int h, int stride, uint8_t *y, int yStride, uint8_t *u, int uStride,
                  uint8_t *v, int vStride)
{
    for (int r = 0; r < h; ++r) {
        const uint32_t *in = px + size_t(r) * size_t(stride);
        uint8_t *out = y + size_t(r) * size_t(yStride);
        int c = 0;
        for (; c + 8 <= w; c += 8) {
            LumaOfEight(in + c, out + c);
        }
        for (; c < w; ++c) {
            const uint32_t p = in[c];
            const int R = int((p >> 16) & 255), G = int((p >> 8) & 255), B = int(p & 255);
            out[c] = uint8_t(((66 * R + 129 * G + 25 * B + 128) >> 8) + 16);
        }
    }
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    for (int r = 0; r < ch; ++r) {
        const uint32_t *top = px + size_t(2 * r) * size_t(stride);
        // An odd height's last chroma row has one picture row.
        const int rows = 2 * r + 1 < h ? 2 : 1;
        uint8_t *uo = u + size_t(r) * size_t(uStride);
        uint8_t *vo = v + size_t(r) * size_t(vStride);
        for (int c = 0; c < cw; ++c) {
            const int xx = 2 * c;
            // An odd width's last chroma column has one picture column.
            const int cols = xx + 1 < w ? 2 : 1;
            int R = 0, G = 0, B = 0;
            for (int dy = 0; dy < rows; ++dy) {
                for (int dx = 0; dx < cols; ++dx) {
                    const uint32_t p = top[ptrdiff_t(dy) * stride + xx + dx];
                    R += int((p >> 16) & 255);
                    G += int((p >> 8) & 255);
                    B += int(p & 255);
                }
            }
            // The mean of n = rows * cols pixels, n being 1, 2 or 4.
            const int shift = (rows == 2 ? 1 : 0) + (cols == 2 ? 1 : 0);
            R >>= shift;
            G >>= shift;
            B >>= shift;
            uo[c] = uint8_t(((-38 * R - 74 * G + 112 * B + 128) >> 8) + 128);
            vo[c] = uint8_t(((112 * R - 94 * G - 18 * B + 128) >> 8) + 128);
        }
    }
}

}  // namespace

Buf BgrxToI420(const uint32_t *px, int w, int h, int stride)
{
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    Buf out(size_t(w) * size_t(h) + 2 * size_t(cw) * size_t(ch));
    uint8_t *y = out.data();
    uint8_t *u = y + size_t(w) * size_t(h);
    uint8_t *v = u + size_t(cw) * size_t(ch);
    BgrxToPlanes(px, w, h, stride, y, w, u, cw, v, cw);
    return out;
}

H264Encoder::H264Encoder(Options o) : o_(o)
{
    // The encoder's per-stream summary is noise in a test's output; its errors still show.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        return;
    }
    ctx_ = avcodec_alloc_context3(codec);
    if (ctx_ == nullptr) {
        return;
    }
    ctx_->width = o_.width;
    ctx_->height = o_.height;
    ctx_->time_base = AVRational{1, o_.fps};
    ctx_->framerate = AVRational{o_.fps, 1};
    ctx_->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx_->gop_size = o_.gop;
    ctx_->max_b_frames = 0;
    ctx_->thread_count = o_.threads;
    ctx_->colorspace = AVCOL_SPC_SMPTE170M;
    ctx_->color_range = AVCOL_RANGE_MPEG;
    if (o_.crf < 0) {
        ctx_->bit_rate = int64_t(o_.bitrateKbps) * 1000;
        if (o_.vbvFrames > 0) {
            ctx_->rc_max_rate = ctx_->bit_rate;
            ctx_->rc_buffer_size = int(ctx_->bit_rate / o_.fps * o_.vbvFrames);
        }
    }
    av_opt_set(ctx_->priv_data, "profile", o_.profile, 0);
    av_opt_set(ctx_->priv_data, "preset", o_.preset, 0);
    if (o_.tune != nullptr && o_.tune[0] != 0) {
        av_opt_set(ctx_->priv_data, "tune", o_.tune, 0);
    }
    if (o_.crf >= 0) {
        av_opt_set_int(ctx_->priv_data, "crf", o_.crf, 0);
    }
    // Parameter sets in front of every IDR rather than once in the stream header.
    ctx_->flags &= ~AV_CODEC_FLAG_GLOBAL_HEADER;
    frame_ = av_frame_alloc();
    pkt_ = av_packet_alloc();
    if (frame_ == nullptr || pkt_ == nullptr || avcodec_open2(ctx_, codec, nullptr) != 0) {
        avcodec_free_context(&ctx_);
        return;
    }
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = o_.width;
    frame_->height = o_.height;
    if (av_frame_get_buffer(frame_, 32) != 0) {
        avcodec_free_context(&ctx_);
    }
}

H264Encoder::~H264Encoder()
{
    av_packet_free(&pkt_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
}

bool H264Encoder::EncodeBgrx(const uint32_t *pixels, int stride, Buf &annexB)
{
    // Straight into the encoder's frame: a packed picture between would be a fresh allocation of
    // megabytes per picture (mapped, zeroed and unmapped again under the sanitizer) and one more
    // copy.
    if (ctx_ == nullptr || av_frame_make_writable(frame_) != 0) {
        return false;
    }
    BgrxToPlanes(pixels, o_.width, o_.height, stride, frame_->data[0], frame_->linesize[0], frame_->data[1],
                 frame_->linesize[1], frame_->data[2], frame_->linesize[2]);
    return SendFrame(annexB);
}

bool H264Encoder::EncodeI420(const Buf &i420, Buf &annexB)
{
    const int w = o_.width, h = o_.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    if (ctx_ == nullptr || i420.size() != size_t(w) * size_t(h) + 2 * size_t(cw) * size_t(ch) ||
        av_frame_make_writable(frame_) != 0) {
        return false;
    }
    const uint8_t *src = i420.data();
    for (int plane = 0; plane < 3; ++plane) {
        const int pw = plane == 0 ? w : cw;
        const int ph = plane == 0 ? h : ch;
        for (int r = 0; r < ph; ++r) {
            memcpy(frame_->data[plane] + ptrdiff_t(r) * frame_->linesize[plane], src, size_t(pw));
            src += pw;
        }
    }
    return SendFrame(annexB);
}

bool H264Encoder::SendFrame(Buf &annexB)
{
    frame_->pts = pts_++;
    frame_->pict_type = forceKey_.exchange(false) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(ctx_, frame_) != 0) {
        return false;
    }
    return Encode(annexB);
}

bool H264Encoder::Encode(Buf &annexB)
{
    annexB.clear();
    for (;;) {
        const int r = avcodec_receive_packet(ctx_, pkt_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return true;
        }
        if (r != 0) {
            return false;
        }
        annexB.insert(annexB.end(), pkt_->data, pkt_->data + pkt_->size);
        av_packet_unref(pkt_);
    }
}

OpusEncoder::OpusEncoder(int bitrate)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("libopus");
    if (codec == nullptr) {
        return;
    }
    ctx_ = avcodec_alloc_context3(codec);
    if (ctx_ == nullptr) {
        return;
    }
    ctx_->sample_rate = 48000;
    ctx_->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx_->ch_layout, 1);
    ctx_->bit_rate = bitrate;
    ctx_->time_base = AVRational{1, 48000};
    frame_ = av_frame_alloc();
    pkt_ = av_packet_alloc();
    if (frame_ == nullptr || pkt_ == nullptr || avcodec_open2(ctx_, codec, nullptr) != 0) {
        avcodec_free_context(&ctx_);
        return;
    }
    frame_->format = AV_SAMPLE_FMT_S16;
    frame_->nb_samples = ctx_->frame_size;
    frame_->sample_rate = 48000;
    av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout);
    if (av_frame_get_buffer(frame_, 0) != 0) {
        avcodec_free_context(&ctx_);
    }
}

OpusEncoder::~OpusEncoder()
{
    av_packet_free(&pkt_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
}

int OpusEncoder::frameSamples() const
{
    return ctx_ == nullptr ? 0 : ctx_->frame_size;
}

bool OpusEncoder::Encode(const int16_t *samples, std::vector<Buf> &packets)
{
    if (ctx_ == nullptr || av_frame_make_writable(frame_) != 0) {
        return false;
    }
    memcpy(frame_->data[0], samples, size_t(ctx_->frame_size) * sizeof(int16_t));
    frame_->pts = pts_;
    pts_ += ctx_->frame_size;
    if (avcodec_send_frame(ctx_, frame_) != 0) {
        return false;
    }
    for (;;) {
        const int r = avcodec_receive_packet(ctx_, pkt_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return true;
        }
        if (r != 0) {
            return false;
        }
        packets.emplace_back(pkt_->data, pkt_->data + pkt_->size);
        av_packet_unref(pkt_);
    }
}

}  // namespace roompeer
