/*
 * Runs an H.264 or H.265 stream through libavcodec and turns each picture it returns into sizes
 * and plane hashes. OracleDecode sends one packet per access unit, stamped with the unit's index
 * as pts, and Drain empties the decoder after each send, reading that index back from the frame.
 * PlaneMd5 hashes rows without their padding, so pictures held at different pitches can be
 * compared. A null packet at the end brings out pictures still held back.
 */
#include "avcodec_oracle.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/md5.h>
}

namespace h264d_test {

namespace {

struct CodecDeleter {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

// Appends to pictures until libavcodec returns nonzero, which covers both needing more input and
// the end of the stream.
void Drain(AVCodecContext *codec, AVFrame *frame, std::vector<OraclePicture> *pictures)
{
    while (avcodec_receive_frame(codec, frame) == 0) {
        OraclePicture pic;
        pic.accessUnit = frame->pts;
        pic.width = frame->width;
        pic.height = frame->height;
        pic.md5[0] = PlaneMd5(frame->data[0], frame->linesize[0], frame->width, frame->height);
        // Chroma of 4:2:0 is half size rounded up: a width of 35 gives 18 samples.
        pic.md5[1] = PlaneMd5(frame->data[1], frame->linesize[1], (frame->width + 1) / 2, (frame->height + 1) / 2);
        pic.md5[2] = PlaneMd5(frame->data[2], frame->linesize[2], (frame->width + 1) / 2, (frame->height + 1) / 2);
        pictures->push_back(pic);
        av_frame_unref(frame);
    }
}

}  // namespace

std::string PlaneMd5(const uint8_t *plane, int pitch, int width, int height)
{
    AVMD5 *md5 = av_md5_alloc();
    av_md5_init(md5);
    for (int row = 0; row < height; row++) {
        // Hashes width bytes per row and skips the rest of the pitch.
        av_md5_update(md5, plane + static_cast<ptrdiff_t>(row) * pitch, width);
    }
    uint8_t digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}

bool OracleDecode(const std::vector<uint8_t> &bytes, const std::vector<size_t> &accessUnits,
                  std::vector<OraclePicture> *pictures, OracleCodec kind)
{
    const AVCodec *h264 = avcodec_find_decoder(kind == OracleCodec::kHevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (h264 == nullptr) {
        return false;
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(h264));
    codec->thread_count = 1;
    codec->thread_type = 0;
    codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Left cropping exactly as the stream gives it, whatever it does to the planes' alignment.
    codec->flags |= AV_CODEC_FLAG_UNALIGNED;
    if (avcodec_open2(codec.get(), h264, nullptr) < 0) {
        return false;
    }
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    for (size_t i = 0; i < accessUnits.size(); i++) {
        // A unit ends where the next begins, the last at the end of bytes: offsets 0 and 700 in
        // 1000 bytes give sizes 700 and 300.
        const size_t end = i + 1 < accessUnits.size() ? accessUnits[i + 1] : bytes.size();
        if (av_new_packet(packet.get(), static_cast<int>(end - accessUnits[i])) < 0) {
            return false;
        }
        std::copy(bytes.begin() + static_cast<ptrdiff_t>(accessUnits[i]), bytes.begin() + static_cast<ptrdiff_t>(end),
                  packet->data);
        // Set after av_new_packet, which resets the packet's fields.
        packet->pts = static_cast<int64_t>(i);
        const int sent = avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0) {
            return false;
        }
        Drain(codec.get(), frame.get(), pictures);
    }
    avcodec_send_packet(codec.get(), nullptr);
    Drain(codec.get(), frame.get(), pictures);
    return true;
}

}  // namespace h264d_test
