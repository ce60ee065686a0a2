// RFC 6184 depacketisation into Annex B access units, and decoding with libavcodec.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <openssl/evp.h>

#include <cstring>

#include "room_peer_rx.h"
#include "room_peer_rx_wire.h"

namespace roompeer {

using namespace rxwire;

namespace rxwire {
constexpr size_t kMaxUnitBytes = 8u << 20;
}  // namespace rxwire

void H264Depacketizer::AddNal(const uint8_t *p, size_t n)
{
    static const uint8_t kStart[] = {0, 0, 0, 1};
    cur_.annexB.insert(cur_.annexB.end(), kStart, kStart + 4);
    cur_.annexB.insert(cur_.annexB.end(), p, p + n);
    if ((p[0] & 0x1f) == 5) {
        cur_.idr = true;
    }
    if ((p[0] & 0x1f) == 5 || (p[0] & 0x1f) == 7) {
        cur_.keyStart = true;
    }
}

void H264Depacketizer::Close(std::vector<AccessUnit> &out)
{
    if (open_) {
        if (inFu_) {
            cur_.damaged = true;
        }
        out.push_back(std::move(cur_));
    }
    cur_ = AccessUnit();
    open_ = false;
    inFu_ = false;
}

void H264Depacketizer::Flush(std::vector<AccessUnit> &out)
{
    // A unit the stream ended in without its marker is missing its last packet(s).
    if (open_ && !cur_.marker) {
        cur_.damaged = true;
    }
    Close(out);
}

void H264Depacketizer::Push(const RtpView &rtp, std::vector<AccessUnit> &out)
{
    const bool gap = haveSeq_ && rtp.seq != nextSeq_;
    haveSeq_ = true;
    nextSeq_ = uint16_t(rtp.seq + 1);
    if (open_ && rtp.ts != cur_.ts) {
        // The previous unit lost its last packet(s) (no marker) when a gap lies between.
        if (!cur_.marker && gap) {
            cur_.damaged = true;
        }
        Close(out);
    }
    if (!open_) {
        open_ = true;
        cur_.ts = rtp.ts;
        cur_.firstSeq = rtp.seq;
        // A gap before the first packet of a new unit: its leading packets may be the lost ones.
        cur_.damaged = gap;
    } else if (gap) {
        cur_.damaged = true;
        inFu_ = false;
    }
    cur_.lastSeq = rtp.seq;
    const uint8_t *p = rtp.payload;
    const size_t n = rtp.payloadLen;
    if (n < 1) {
        ++malformed_;
        cur_.damaged = true;
    } else {
        const uint8_t type = p[0] & 0x1f;
        if (type >= 1 && type <= 23) {
            inFu_ = false;
            AddNal(p, n);
        } else if (type == 24) {  // STAP-A
            size_t at = 1;
            while (at + 2 <= n) {
                const size_t sz = Be16(p + at);
                at += 2;
                if (sz == 0 || at + sz > n) {
                    ++malformed_;
                    cur_.damaged = true;
                    break;
                }
                AddNal(p + at, sz);
                at += sz;
            }
        } else if (type == 28 && n >= 2) {  // FU-A
            const bool start = (p[1] & 0x80) != 0;
            const bool end = (p[1] & 0x40) != 0;
            if (start) {
                const uint8_t hdr = uint8_t((p[0] & 0xe0) | (p[1] & 0x1f));
                AddNal(&hdr, 1);
                cur_.annexB.insert(cur_.annexB.end(), p + 2, p + n);
                inFu_ = !end;
            } else if (inFu_) {
                cur_.annexB.insert(cur_.annexB.end(), p + 2, p + n);
                inFu_ = !end;
            } else {
                cur_.damaged = true;  // the fragment's start was lost
            }
        } else {
            ++malformed_;
            cur_.damaged = true;
        }
    }
    if (rtp.marker) {
        cur_.marker = true;
        Close(out);
    } else if (cur_.annexB.size() > kMaxUnitBytes) {
        // No picture is this large: a sender that never ends its unit must not grow it forever.
        ++malformed_;
        cur_.damaged = true;
        Close(out);
    }
}

// ---- libavcodec -----------------------------------------------------------------------------

H264Decoder::H264Decoder()
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (codec == nullptr) {
        return;
    }
    ctx_ = avcodec_alloc_context3(codec);
    if (ctx_ == nullptr) {
        return;
    }
    ctx_->thread_count = 1;
    ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx_->err_recognition = AV_EF_EXPLODE;
    if (avcodec_open2(ctx_, codec, nullptr) != 0) {
        avcodec_free_context(&ctx_);
        return;
    }
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (pkt_ == nullptr || frame_ == nullptr) {
        avcodec_free_context(&ctx_);
    }
}

H264Decoder::~H264Decoder()
{
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&ctx_);
}

bool H264Decoder::Decode(const Buf &annexB, std::vector<DecodedFrame> &out)
{
    if (ctx_ == nullptr || annexB.empty()) {
        ++errors_;
        return false;
    }
    // Every copy of a picture's bytes here is a memcpy into room made once: the sanitizer tree's
    // memmove, which a vector's copy, insert or growth becomes, moves a byte at a time.
    Buf padded(annexB.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(padded.data(), annexB.data(), annexB.size());
    av_packet_unref(pkt_);
    pkt_->data = padded.data();
    pkt_->size = int(annexB.size());
    if (avcodec_send_packet(ctx_, pkt_) != 0) {
        pkt_->data = nullptr;
        pkt_->size = 0;
        ++errors_;
        return false;
    }
    pkt_->data = nullptr;
    pkt_->size = 0;
    bool good = true;
    for (;;) {
        const int r = avcodec_receive_frame(ctx_, frame_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            break;
        }
        if (r != 0) {
            ++errors_;
            good = false;
            break;
        }
        if ((frame_->decode_error_flags != 0) || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
            ++errors_;
            good = false;
        }
        DecodedFrame f;
        f.width = frame_->width;
        f.height = frame_->height;
        f.key = frame_->key_frame != 0;
        f.colorspace = int(frame_->colorspace);
        f.range = int(frame_->color_range);
        const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(AVPixelFormat(frame_->format));
        const int cw = d == nullptr ? 1 : d->log2_chroma_w;
        const int ch = d == nullptr ? 1 : d->log2_chroma_h;
        int planeW[3];
        int planeH[3];
        size_t total = 0;
        for (int plane = 0; plane < 3; ++plane) {
            planeW[plane] = plane == 0 ? f.width : -((-f.width) >> cw);
            planeH[plane] = plane == 0 ? f.height : -((-f.height) >> ch);
            total += size_t(planeW[plane]) * size_t(planeH[plane]);
        }
        // In the room of a picture handed back (Recycle): a fresh one of a full screen's size is
        // mapped, zeroed and unmapped by the sanitizer's allocator at every picture.
        f.i420 = std::move(spare_);
        spare_.clear();
        f.i420.resize(total);
        uint8_t *to = f.i420.data();
        for (int plane = 0; plane < 3; ++plane) {
            for (int y = 0; y < planeH[plane]; ++y) {
                const uint8_t *row = frame_->data[plane] + ptrdiff_t(y) * frame_->linesize[plane];
                std::memcpy(to, row, size_t(planeW[plane]));
                to += planeW[plane];
            }
        }
        out.push_back(std::move(f));
        av_frame_unref(frame_);
    }
    return good;
}

std::string Md5Hex(const Buf &bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (unsigned int i = 0; i < n; ++i) {
        s += kHex[md[i] >> 4];
        s += kHex[md[i] & 15];
    }
    return s;
}

}  // namespace roompeer
