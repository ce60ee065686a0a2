// The room device's media receiver: multiplex header, RTP, air protection over OpenSSL EVP,
// RFC 6184 depacketisation, libavcodec decoding, receiver RTCP, loss injection and pcap output.
#include "room_peer_rx.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace roompeer {
namespace rxwire {

uint16_t Be16(const uint8_t *p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t Be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void PutBe16(Buf &b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void PutBe32(Buf &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) {
        b.push_back(uint8_t(v >> s));
    }
}

void PutLe16(Buf &b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void PutLe32(Buf &b, uint32_t v)
{
    for (int s = 0; s < 32; s += 8) {
        b.push_back(uint8_t(v >> s));
    }
}

uint64_t NowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

bool KeysFit(const AirKeys &k)
{
    if (k.key.size() != 32 || k.iv.size() != 16) {
        return false;
    }
    return k.cipher == kAirCbc || (k.cipher == kAirGcm && !k.aad.empty());
}

}  // namespace rxwire

using namespace rxwire;

std::optional<MuxId> ParseMuxId(const uint8_t *p, size_t len)
{
    if (len < 2) {
        return std::nullopt;
    }
    const uint16_t v = Be16(p);
    if ((v & 0xf800u) != 0) {
        return std::nullopt;
    }
    MuxId m;
    m.raw = v;
    m.rtcp = (v & 1u) != 0;
    m.slot = uint8_t((v >> 1) & 3u);
    m.index = uint8_t((v >> 3) & 0x7fu);
    m.flag = ((v >> 10) & 1u) != 0;
    return m;
}

uint16_t MakeMuxId(bool rtcp, uint8_t slot, uint8_t index, bool flag)
{
    return uint16_t((rtcp ? 1u : 0u) | (slot & 3u) << 1 | (index & 0x7fu) << 3 | (flag ? 1u : 0u) << 10);
}

bool ParseRtp(const uint8_t *p, size_t len, RtpView &out)
{
    if (len < 12 || (p[0] >> 6) != 2) {
        return false;
    }
    const size_t cc = p[0] & 0x0f;
    size_t h = 12 + 4 * cc;
    if (h > len) {
        return false;
    }
    out = RtpView();
    out.marker = (p[1] & 0x80) != 0;
    out.pt = p[1] & 0x7f;
    out.seq = Be16(p + 2);
    out.ts = Be32(p + 4);
    out.ssrc = Be32(p + 8);
    if ((p[0] & 0x10) != 0) {
        if (h + 4 > len) {
            return false;
        }
        out.hasExtension = true;
        out.extensionProfile = Be16(p + h);
        h += 4 + 4 * size_t(Be16(p + h + 2));
        if (h > len) {
            return false;
        }
    }
    size_t end = len;
    if ((p[0] & 0x20) != 0) {
        const size_t pad = p[len - 1];
        if (pad == 0 || h + pad > len) {
            return false;
        }
        end -= pad;
    }
    out.header = p;
    out.headerLen = h;
    out.payload = p + h;
    out.payloadLen = end - h;
    return true;
}

std::optional<Buf> AirOpen(const AirKeys &k, const uint8_t *in, size_t len)
{
    if (!KeysFit(k)) {
        return std::nullopt;
    }
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (ctx == nullptr) {
        return std::nullopt;
    }
    Buf out(len + 32);
    int got = 0;
    int last = 0;
    if (k.cipher == kAirGcm) {
        if (len < 16) {
            return std::nullopt;
        }
        const size_t body = len - 16;
        int aadLen = 0;
        if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(k.iv.size()), nullptr) != 1 ||
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k.key.data(), k.iv.data()) != 1 ||
            EVP_DecryptUpdate(ctx.get(), nullptr, &aadLen, k.aad.data(), int(k.aad.size())) != 1 ||
            EVP_DecryptUpdate(ctx.get(), out.data(), &got, in, int(body)) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, const_cast<uint8_t *>(in + body)) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), out.data() + got, &last) != 1) {
            return std::nullopt;
        }
    } else {
        if (len == 0 || len % 16 != 0) {
            return std::nullopt;
        }
        if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k.key.data(), k.iv.data()) != 1 ||
            EVP_DecryptUpdate(ctx.get(), out.data(), &got, in, int(len)) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), out.data() + got, &last) != 1) {
            return std::nullopt;
        }
    }
    out.resize(size_t(got + last));
    return out;
}

std::optional<Buf> AirSeal(const AirKeys &k, const uint8_t *in, size_t len)
{
    if (!KeysFit(k)) {
        return std::nullopt;
    }
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (ctx == nullptr) {
        return std::nullopt;
    }
    Buf out(len + 32);
    int got = 0;
    int last = 0;
    if (k.cipher == kAirGcm) {
        int aadLen = 0;
        if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(k.iv.size()), nullptr) != 1 ||
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k.key.data(), k.iv.data()) != 1 ||
            EVP_EncryptUpdate(ctx.get(), nullptr, &aadLen, k.aad.data(), int(k.aad.size())) != 1 ||
            EVP_EncryptUpdate(ctx.get(), out.data(), &got, in, int(len)) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), out.data() + got, &last) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + got + last) != 1) {
            return std::nullopt;
        }
        out.resize(size_t(got + last + 16));
        return out;
    }
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k.key.data(), k.iv.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &got, in, int(len)) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + got, &last) != 1) {
        return std::nullopt;
    }
    out.resize(size_t(got + last));
    return out;
}

// ---- RFC 6184 -------------------------------------------------------------------------------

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
    Buf padded(annexB);
    padded.resize(annexB.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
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
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? f.width : -((-f.width) >> cw);
            const int h = plane == 0 ? f.height : -((-f.height) >> ch);
            for (int y = 0; y < h; ++y) {
                const uint8_t *row = frame_->data[plane] + ptrdiff_t(y) * frame_->linesize[plane];
                f.i420.insert(f.i420.end(), row, row + w);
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

// ---- RTCP -----------------------------------------------------------------------------------

Buf RtcpReceiverReport(uint32_t senderSsrc, const std::vector<ReportBlock> &blocks)
{
    Buf b;
    const size_t count = std::min<size_t>(blocks.size(), 31);
    b.push_back(uint8_t(0x80 | count));
    b.push_back(201);
    PutBe16(b, uint16_t(1 + 6 * count));
    PutBe32(b, senderSsrc);
    for (size_t i = 0; i < count; ++i) {
        const ReportBlock &r = blocks[i];
        PutBe32(b, r.ssrc);
        const int32_t lost = std::max<int32_t>(-0x800000, std::min<int32_t>(0x7fffff, r.cumulativeLost));
        PutBe32(b, uint32_t(r.fractionLost) << 24 | (uint32_t(lost) & 0xffffffu));
        PutBe32(b, r.highestSeq);
        PutBe32(b, r.jitter);
        PutBe32(b, r.lsr);
        PutBe32(b, r.dlsr);
    }
    return b;
}

Buf RtcpNack(uint32_t senderSsrc, uint32_t mediaSsrc, std::vector<uint16_t> lost)
{
    // Order by distance from the first so that wrap-around keeps pairs together.
    std::vector<std::pair<uint16_t, uint16_t>> fci;
    std::sort(lost.begin(), lost.end());
    lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
    if (!lost.empty() && uint16_t(lost.back() - lost.front()) > 0x8000) {
        // Wrapped: rotate so that the numbers above the wrap come first.
        auto it = std::find_if(lost.begin(), lost.end(), [](uint16_t s) { return s >= 0x8000; });
        std::rotate(lost.begin(), it, lost.end());
    }
    for (uint16_t s : lost) {
        if (!fci.empty() && uint16_t(s - fci.back().first) >= 1 && uint16_t(s - fci.back().first) <= 16) {
            fci.back().second |= uint16_t(1u << (uint16_t(s - fci.back().first) - 1));
        } else {
            fci.push_back({s, 0});
        }
    }
    Buf b;
    b.push_back(0x81);
    b.push_back(205);
    PutBe16(b, uint16_t(2 + fci.size()));
    PutBe32(b, senderSsrc);
    PutBe32(b, mediaSsrc);
    for (const auto &e : fci) {
        PutBe16(b, e.first);
        PutBe16(b, e.second);
    }
    return b;
}

Buf RtcpPli(uint32_t senderSsrc, uint32_t mediaSsrc)
{
    Buf b{0x81, 206, 0, 2};
    PutBe32(b, senderSsrc);
    PutBe32(b, mediaSsrc);
    return b;
}

std::vector<uint16_t> NackedSeqs(const uint8_t *p, size_t len)
{
    std::vector<uint16_t> out;
    size_t at = 0;
    while (at + 4 <= len) {
        const size_t words = Be16(p + at + 2);
        const size_t size = 4 * (words + 1);
        if (at + size > len) {
            break;
        }
        if (p[at + 1] == 205 && (p[at] & 0x1f) == 1 && size >= 12) {
            for (size_t f = at + 12; f + 4 <= at + size; f += 4) {
                const uint16_t pid = Be16(p + f);
                const uint16_t blp = Be16(p + f + 2);
                out.push_back(pid);
                for (int i = 0; i < 16; ++i) {
                    if ((blp >> i) & 1u) {
                        out.push_back(uint16_t(pid + i + 1));
                    }
                }
            }
        }
        at += size;
    }
    return out;
}

std::vector<uint16_t> RxStats::Update(uint16_t seq, uint32_t ts, uint32_t arrivalTs)
{
    std::vector<uint16_t> missed;
    ++received_;
    if (!init_) {
        init_ = true;
        maxSeq_ = seq;
        baseSeq_ = seq;
    } else {
        const uint16_t delta = uint16_t(seq - maxSeq_);
        if (delta != 0 && delta < 0x8000) {
            for (uint16_t s = uint16_t(maxSeq_ + 1); s != seq && missed.size() < 512; ++s) {
                missed.push_back(s);
            }
            if (!missed.empty()) {
                ++gaps_;
            }
            if (seq < maxSeq_) {
                ++cycles_;
            }
            maxSeq_ = seq;
        }
    }
    const int64_t transit = int64_t(arrivalTs) - int64_t(ts);
    if (haveTransit_) {
        const double d = std::fabs(double(int32_t(transit - transit_)));
        jitter_ += (d - jitter_) / 16.0;
    }
    haveTransit_ = true;
    transit_ = transit;
    return missed;
}

ReportBlock RxStats::Block(uint32_t ssrc)
{
    ReportBlock r;
    r.ssrc = ssrc;
    const uint32_t extMax = (cycles_ << 16) + maxSeq_;
    const uint32_t expected = extMax - baseSeq_ + 1;
    r.highestSeq = extMax;
    r.cumulativeLost = int32_t(int64_t(expected) - int64_t(received_));
    const uint32_t expInt = expected - expectedPrior_;
    const int64_t recInt = int64_t(received_ - receivedPrior_);
    expectedPrior_ = expected;
    receivedPrior_ = received_;
    const int64_t lostInt = int64_t(expInt) - recInt;
    r.fractionLost = (expInt == 0 || lostInt <= 0) ? 0 : uint8_t(std::min<int64_t>(255, (lostInt << 8) / expInt));
    r.jitter = uint32_t(jitter_);
    return r;
}

// ---- loss -----------------------------------------------------------------------------------

LossInjector LossInjector::Random(double rate, uint32_t seed)
{
    LossInjector l;
    l.kind_ = Kind::Random;
    l.rng_.seed(seed);
    l.p_ = rate;
    return l;
}

LossInjector LossInjector::Bursts(double rate, double meanBurst, uint32_t seed)
{
    LossInjector l;
    l.kind_ = Kind::Bursts;
    l.rng_.seed(seed);
    // Stationary share of the bad state is p / (p + r) = rate.
    l.r_ = 1.0 / meanBurst;
    l.p_ = rate * l.r_ / (1.0 - rate);
    return l;
}

bool LossInjector::Drop()
{
    ++seen_;
    bool drop = false;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    if (kind_ == Kind::Random) {
        drop = u(rng_) < p_;
    } else if (kind_ == Kind::Bursts) {
        bad_ = bad_ ? !(u(rng_) < r_) : (u(rng_) < p_);
        drop = bad_;
    }
    if (drop) {
        ++dropped_;
    }
    return drop;
}

// ---- pcap -----------------------------------------------------------------------------------

bool PcapWriter::Open(const std::string &path, uint16_t dstPort)
{
    Close();
    f_ = fopen(path.c_str(), "wb");
    if (f_ == nullptr) {
        return false;
    }
    port_ = dstPort;
    Buf h;
    PutLe32(h, 0xa1b2c3d4u);
    PutLe16(h, 2);
    PutLe16(h, 4);
    PutLe32(h, 0);
    PutLe32(h, 0);
    PutLe32(h, 65535);
    PutLe32(h, 101);  // LINKTYPE_RAW
    return fwrite(h.data(), 1, h.size(), f_) == h.size();
}

bool PcapWriter::Write(const uint8_t *rtp, size_t len, uint64_t usec)
{
    if (f_ == nullptr || len > 65535 - 28) {
        return false;
    }
    Buf ip;
    ip.push_back(0x45);
    ip.push_back(0);
    PutBe16(ip, uint16_t(28 + len));
    PutBe16(ip, ipId_++);
    PutBe16(ip, 0x4000);
    ip.push_back(64);
    ip.push_back(17);
    PutBe16(ip, 0);
    PutBe32(ip, 0x7f000001u);
    PutBe32(ip, 0x7f000002u);
    uint32_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) {
        sum += Be16(ip.data() + i);
    }
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    ip[10] = uint8_t(~sum >> 8);
    ip[11] = uint8_t(~sum);
    PutBe16(ip, 40000);
    PutBe16(ip, port_);
    PutBe16(ip, uint16_t(8 + len));
    PutBe16(ip, 0);  // no UDP checksum
    ip.insert(ip.end(), rtp, rtp + len);
    Buf rec;
    PutLe32(rec, uint32_t(usec / 1000000u));
    PutLe32(rec, uint32_t(usec % 1000000u));
    PutLe32(rec, uint32_t(ip.size()));
    PutLe32(rec, uint32_t(ip.size()));
    return fwrite(rec.data(), 1, rec.size(), f_) == rec.size() && fwrite(ip.data(), 1, ip.size(), f_) == ip.size();
}

void PcapWriter::Close()
{
    if (f_ != nullptr) {
        fclose(f_);
        f_ = nullptr;
    }
}

// ---- the receiver ---------------------------------------------------------------------------

MediaReceiver::MediaReceiver(Options o) : o_(std::move(o)), dec_(new H264Decoder()) {}

MediaReceiver::~MediaReceiver()
{
    Stop();
}

bool MediaReceiver::Start()
{
    if (!dec_->ok()) {
        return false;
    }
    if (!o_.pcapPath.empty() && !pcap_.Open(o_.pcapPath)) {
        return false;
    }
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return false;
    }
    int big = 8 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(o_.port);
    if (inet_pton(AF_INET, o_.address.c_str(), &a.sin_addr) != 1 ||
        bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    socklen_t al = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &al);
    port_ = ntohs(a.sin_port);
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void MediaReceiver::Stop()
{
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    std::lock_guard<std::mutex> l(mu_);
    // What is still held goes on as it is: the stream has ended, nothing more will repair it.
    const uint64_t now = NowUs();
    o_.holdMs = 0;
    Release(now + 1);
    std::vector<AccessUnit> rest;
    depay_.Flush(rest);
    DecodeUnits(rest, now);
    pcap_.Close();
}

RxCounters MediaReceiver::Counters()
{
    std::lock_guard<std::mutex> l(mu_);
    return c_;
}

bool MediaReceiver::WaitFor(const std::function<bool(const RxCounters &)> &pred, int timeoutMs)
{
    std::unique_lock<std::mutex> l(mu_);
    return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return pred(c_); });
}

std::vector<RxFrame> MediaReceiver::TakeFrames()
{
    std::lock_guard<std::mutex> l(mu_);
    return std::move(frames_);
}

void MediaReceiver::OnFrame(std::function<void(const RxFrame &)> cb)
{
    std::lock_guard<std::mutex> l(mu_);
    onFrame_ = std::move(cb);
}

bool MediaReceiver::SendRtcp(const Buf &rtcp)
{
    if (!haveFrom_ || fd_ < 0) {
        return false;
    }
    Buf d;
    PutBe16(d, MakeMuxId(true, 1, sessionIndex_, false));
    d.insert(d.end(), rtcp.begin(), rtcp.end());
    return sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&from_), sizeof from_) ==
           ssize_t(d.size());
}

bool MediaReceiver::SendPli()
{
    std::lock_guard<std::mutex> l(mu_);
    if (!haveSsrc_ || !SendRtcp(RtcpPli(0x52d00001u, videoSsrc_))) {
        return false;
    }
    ++c_.plisSent;
    return true;
}

void MediaReceiver::MaybeReport(uint64_t nowUs)
{
    if (!o_.sendRtcp || !haveSsrc_ || nowUs - lastReportUs_ < uint64_t(o_.reportMs) * 1000u) {
        return;
    }
    lastReportUs_ = nowUs;
    if (SendRtcp(RtcpReceiverReport(0x52d00001u, {stats_.Block(videoSsrc_)}))) {
        ++c_.reportsSent;
    }
}

void MediaReceiver::Run()
{
    Buf buf(65536);
    while (!stop_) {
        pollfd pfd{fd_, POLLIN, 0};
        const int r = poll(&pfd, 1, 50);
        {
            std::lock_guard<std::mutex> l(mu_);
            const uint64_t now = NowUs();
            MaybeReport(now);
            RepeatNacks(now);
            Release(now);
        }
        if (r <= 0) {
            // Held packets may have been handed on: waiters look again.
            cv_.notify_all();
            continue;
        }
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        const ssize_t n = recvfrom(fd_, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fl);
        if (n < 0) {
            continue;
        }
        {
            std::lock_guard<std::mutex> l(mu_);
            Handle(buf.data(), size_t(n), from);
        }
        cv_.notify_all();
    }
}

void MediaReceiver::Handle(const uint8_t *p, size_t n, const sockaddr_in &from)
{
    ++c_.datagrams;
    const std::optional<MuxId> mux = ParseMuxId(p, n);
    if (!mux) {
        ++c_.badMux;
        return;
    }
    // Losses hit the share video only, before anything of it is looked at.
    if (!mux->rtcp && mux->slot == o_.videoSlot && o_.loss.Drop()) {
        ++c_.dropped;
        return;
    }
    if (mux->rtcp) {
        ++c_.rtcpIn;
        return;
    }
    RtpView rtp;
    if (!ParseRtp(p + 2, n - 2, rtp)) {
        ++c_.badRtp;
        return;
    }
    const std::optional<Buf> plain = AirOpen(o_.keys, rtp.payload, rtp.payloadLen);
    if (!plain) {
        ++c_.tagFailures;
        return;
    }
    if (mux->slot == o_.videoSlot) {
        if (!haveFrom_) {
            haveFrom_ = true;
            from_ = from;
            sessionIndex_ = mux->index;
        }
        HandleVideo(rtp, plain->data(), plain->size());
    } else if (mux->slot == o_.mouseSlot) {
        ++c_.mousePackets;
    } else {
        ++c_.otherPackets;
    }
}

void MediaReceiver::HandleVideo(const RtpView &rtp, const uint8_t *plain, size_t plainLen)
{
    if (haveSsrc_ && rtp.ssrc != videoSsrc_) {
        ++c_.ssrcChanges;
        stats_ = RxStats();
        depay_ = H264Depacketizer();
        held_.clear();
        missing_.clear();
        haveNext_ = false;
    }
    haveSsrc_ = true;
    videoSsrc_ = rtp.ssrc;
    ++c_.videoPackets;
    c_.videoBytes += plainLen;
    const uint64_t now = NowUs();
    stats_.Update(rtp.seq, rtp.ts, uint32_t(now * 9 / 100));
    // The clear packet as a room device's own RTP stack would see it: the header as sent but
    // with the share's dynamic payload type 96 and without padding, then the plain payload.
    Buf clear(rtp.header, rtp.header + rtp.headerLen);
    clear[0] &= uint8_t(~0x20u);
    clear[1] = uint8_t((clear[1] & 0x80u) | 96u);
    clear.insert(clear.end(), plain, plain + plainLen);
    if (!haveNext_) {
        haveNext_ = true;
        nextExt_ = rtp.seq;
    }
    // The extended number nearest to the next one expected.
    const uint32_t ext = nextExt_ + uint32_t(int32_t(int16_t(uint16_t(rtp.seq - uint16_t(nextExt_)))));
    if (int32_t(ext - nextExt_) < 0 || held_.count(ext) != 0) {
        ++c_.late;
        return;
    }
    if (missing_.erase(ext) != 0) {
        ++c_.repairedByRetransmission;
    }
    std::vector<uint16_t> lost;
    const uint32_t top = held_.empty() ? nextExt_ : held_.rbegin()->first + 1;
    for (uint32_t s = top; int32_t(s - ext) < 0 && lost.size() < 512; ++s) {
        if (missing_.emplace(s, Missing{now, now, 1}).second) {
            lost.push_back(uint16_t(s));
        }
    }
    held_.emplace(ext, std::move(clear));
    if (!lost.empty()) {
        ++c_.seqGaps;
        if (o_.sendRtcp && SendRtcp(RtcpNack(0x52d00001u, videoSsrc_, lost))) {
            ++c_.nacksSent;
        }
    }
    Release(now);
}

void MediaReceiver::RepeatNacks(uint64_t nowUs)
{
    if (!o_.sendRtcp) {
        return;
    }
    std::vector<uint16_t> again;
    for (auto &m : missing_) {
        if (m.second.nacks < 3 && nowUs - m.second.lastNack >= uint64_t(o_.renackMs) * 1000u) {
            m.second.lastNack = nowUs;
            ++m.second.nacks;
            again.push_back(uint16_t(m.first));
        }
    }
    if (!again.empty() && SendRtcp(RtcpNack(0x52d00001u, videoSsrc_, again))) {
        ++c_.nacksSent;
    }
}

void MediaReceiver::Release(uint64_t nowUs)
{
    while (!held_.empty()) {
        auto it = held_.find(nextExt_);
        if (it != held_.end()) {
            Deliver(it->second, nowUs);
            held_.erase(it);
            ++nextExt_;
            continue;
        }
        auto m = missing_.find(nextExt_);
        if (m != missing_.end() && nowUs - m->second.since < uint64_t(o_.holdMs) * 1000u) {
            return;
        }
        if (m != missing_.end()) {
            missing_.erase(m);
        }
        ++c_.neverRepaired;
        ++nextExt_;
    }
}

void MediaReceiver::Deliver(Buf &clear, uint64_t now)
{
    pcap_.Write(clear.data(), clear.size(), now);
    RtpView view;
    ParseRtp(clear.data(), clear.size(), view);
    std::vector<AccessUnit> units;
    depay_.Push(view, units);
    DecodeUnits(units, now);
}

void MediaReceiver::DecodeUnits(std::vector<AccessUnit> &units, uint64_t now)
{
    for (AccessUnit &u : units) {
        ++c_.accessUnits;
        // After a loss nothing is decodable until the next IDR: damaged units and the units that
        // depend on them are not handed to the decoder, and the sender is asked for a key frame.
        if (u.damaged) {
            ++c_.damagedUnits;
            const bool first = !needKey_;
            needKey_ = true;
            if (first && o_.sendRtcp && SendRtcp(RtcpPli(0x52d00001u, videoSsrc_))) {
                ++c_.plisSent;
            }
            continue;
        }
        if (needKey_ && !u.idr) {
            ++c_.damagedUnits;
            continue;
        }
        needKey_ = false;
        if (u.idr) {
            ++c_.idrs;
        }
        std::vector<DecodedFrame> frames;
        if (!dec_->Decode(u.annexB, frames)) {
            ++c_.decodeErrors;
        }
        for (DecodedFrame &f : frames) {
            ++c_.decoded;
            RxFrame rf{std::move(f), u.ts, now};
            if (onFrame_) {
                onFrame_(rf);
            }
            if (frames_.size() < o_.keepFrames) {
                frames_.push_back(std::move(rf));
            }
        }
    }
}

}  // namespace roompeer
