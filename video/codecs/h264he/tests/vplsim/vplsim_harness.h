// What the tests over the oneVPL simulator share beside choosing it: running ffprobe and ffmpeg,
// and decoding an Annex B stream in-process with libavcodec.
#ifndef VPLSIM_HARNESS_H
#define VPLSIM_HARNESS_H

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "vplsim_choose.h"

namespace vplsim {

// Runs outside tools and checks H.264 streams in-process. RunCommand returns what a shell command
// printed on standard output and adds a non-zero pclose status as text, so a failure shows up in
// the compared string. TempPath names a stream file for such a command. Decode returns luma planes
// without row padding, the layout LumaPsnr expects for its first picture, while the second may
// have a pitch.
inline std::string RunCommand(const std::string &command)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "popen failed";
    }
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
        out += buf;
    }
    const int rc = pclose(pipe);
    if (rc != 0) {
        out += "[exit " + std::to_string(rc) + "]";
    }
    return out;
}

// The process id keeps parallel test processes apart; the same name within one process gives the
// same path. Nothing is created here.
inline std::string TempPath(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "_" + std::to_string(getpid()) + ".h264";
}

// Decodes an Annex B stream with libavcodec; returns the luma planes of the cropped pictures.
inline std::vector<std::vector<uint8_t>> Decode(const std::vector<uint8_t> &stream, int *width, int *height,
                                                std::vector<std::pair<int, int>> *sizes = nullptr)
{
    std::vector<std::vector<uint8_t>> pictures;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    AVCodecParserContext *parser = av_parser_init(AV_CODEC_ID_H264);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (ctx == nullptr || parser == nullptr || avcodec_open2(ctx, codec, nullptr) < 0) {
        return pictures;
    }
    // One packet can release no picture or several, so this reads until the decoder has none left.
    // Width and height end up as those of the last picture; sizes records each one.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            *width = frame->width;
            *height = frame->height;
            if (sizes != nullptr) {
                sizes->emplace_back(frame->width, frame->height);
            }
            std::vector<uint8_t> luma(static_cast<size_t>(frame->width) * frame->height);
            for (int r = 0; r < frame->height; ++r) {
                // Copied row by row because linesize is usually larger than the width.
                std::memcpy(&luma[static_cast<size_t>(r) * frame->width], frame->data[0] + r * frame->linesize[0],
                            static_cast<size_t>(frame->width));
            }
            pictures.push_back(std::move(luma));
        }
    };
    std::vector<uint8_t> padded(stream);
    // libavcodec may read past the end of its input, so zeroed padding follows the stream; left
    // counts the real bytes only.
    padded.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const uint8_t *data = padded.data();
    int left = static_cast<int>(stream.size());
    while (left > 0) {
        int used = av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) {
            break;
        }
        data += used;
        left -= used;
        // The parser can consume bytes without completing a unit, and then the size is 0.
        if (pkt->size > 0 && avcodec_send_packet(ctx, pkt) == 0) {
            drain();
        }
    }
    // A unit ends where the next begins, so the last one comes out only when empty input signals
    // the end.
    av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (pkt->size > 0 && avcodec_send_packet(ctx, pkt) == 0) {
        drain();
    }
    // A null packet starts draining, which releases pictures the decoder held for reordering.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return pictures;
}

inline double LumaPsnr(const std::vector<uint8_t> &a, const uint8_t *b, int w, int h, int pitch)
{
    double se = 0;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const double d = static_cast<double>(a[static_cast<size_t>(r) * w + c]) - b[r * pitch + c];
            se += d * d;
        }
    }
    const double mse = se / (static_cast<double>(w) * h);
    // Equal pictures would divide by zero, so they score a fixed 99. If every sample is off by 1,
    // the mse is 1 and the result about 48.13 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace vplsim

#endif
