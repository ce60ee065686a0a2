// The independent judge of the plug-in's output: libavcodec's H.264 decoder on one thread, and
// the PSNR of a decoded picture against the one the plug-in received.
#ifndef H264SE_AV_H
#define H264SE_AV_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

/* Decodes the access units in order and hands each picture, packed I420 of w x h, to fn with
 * its number; the number of pictures decoded. */
inline size_t DecodeEach(const std::vector<std::vector<uint8_t>> &units, uint32_t w, uint32_t h,
                         const std::function<void(size_t, const std::vector<uint8_t> &)> &fn)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) != 0) {
        avcodec_free_context(&ctx);
        return 0;
    }
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    size_t count = 0;
    std::vector<uint8_t> pic;
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            pic.clear();
            for (int p = 0; p < 3; ++p) {
                uint32_t pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
                for (uint32_t y = 0; y < ph; ++y) {
                    const uint8_t *row = frame->data[p] + static_cast<size_t>(y) * frame->linesize[p];
                    pic.insert(pic.end(), row, row + pw);
                }
            }
            fn(count++, pic);
        }
    };
    for (const auto &u : units) {
        if (av_new_packet(pkt, static_cast<int>(u.size())) != 0) {
            break;
        }
        std::memcpy(pkt->data, u.data(), u.size());
        if (avcodec_send_packet(ctx, pkt) == 0) {
            drain();
        }
        av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return count;
}

/* PSNR over Y, U and V together (what ffmpeg's psnr filter calls the average). */
// Over the first `limit` samples of both pictures (the luma plane of packed I420 when it is
// width x height), else over all they share.
inline double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, size_t limit = SIZE_MAX)
{
    double sum = 0;
    size_t n = a.size() < b.size() ? a.size() : b.size();
    n = n < limit ? n : limit;
    for (size_t i = 0; i < n; ++i) {
        double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    double mse = n != 0 ? sum / static_cast<double>(n) : 0.0;
    return mse == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

#endif
