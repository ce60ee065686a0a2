#include "rfc3984_test_support.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "vyra_video_enc_frame.h"

namespace rfc3984_test {

namespace {

std::map<uint32_t, Recorder *> &Recorders()
{
    static std::map<uint32_t, Recorder *> r;
    return r;
}

Recorder *Of(uint32_t chn)
{
    auto it = Recorders().find(chn);
    return it == Recorders().end() ? nullptr : it->second;
}

}  // namespace

std::vector<std::string> &Printed()
{
    static std::vector<std::string> lines;
    return lines;
}

bool PrintedContains(const std::string &part)
{
    for (const std::string &l : Printed()) {
        if (l.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void PrintTo(const char *format, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, format);
    (void)std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    Printed().emplace_back(line);
}

Recorder::Recorder(uint32_t chn) : chn_(chn)
{
    Recorders()[chn] = this;
}

Recorder::~Recorder()
{
    Recorders().erase(chn_);
}

uint8_t *Recorder::Input(const Bytes &bytes)
{
    auto mem = std::make_unique<uint8_t[]>(bytes.empty() ? 1u : bytes.size());
    std::memcpy(mem.get(), bytes.data(), bytes.size());
    uint8_t *p = mem.get();
    live_[p] = std::move(mem);
    return p;
}

bool Recorder::Release(uint8_t *buf)
{
    if (live_.erase(buf) == 0u) {
        doubleReleases += 1u;
        return false;
    }
    return true;
}

std::vector<Bytes> Recorder::Packets() const
{
    std::vector<Bytes> out;
    for (const Sent &s : sent) {
        if (!s.dropHint && !s.handBack) {
            out.push_back(s.bytes);
        }
    }
    return out;
}

int32_t Recorder::Get(uint32_t chn, uint8_t **buf, uint32_t *size)
{
    Recorder *r = Of(chn);
    EXPECT_NE(r, nullptr) << "channel " << chn;
    EXPECT_EQ(*size, RFC3984_RTP_BUF_SIZE);
    if (r == nullptr) {
        return 1;
    }
    const uint32_t n = r->gets++;
    if (r->failGets.count(n) != 0u) {
        *buf = nullptr;
        return 1;
    }
    auto mem = std::make_unique<uint8_t[]>(r->grantSize);
    std::memset(mem.get(), 0xEE, r->grantSize); // stale bytes the packer must not send
    *buf = mem.get();
    *size = r->grantSize;
    r->live_[*buf] = std::move(mem);
    return 0;
}

int32_t Recorder::Rtn(uint32_t chn, uint8_t *buf, int32_t)
{
    Recorder *r = Of(chn);
    if (r == nullptr || buf == nullptr) {
        ADD_FAILURE() << "return without buffer or recorder";
        return 1;
    }
    r->returned += 1u;
    (void)r->Release(buf);
    return 0;
}

int32_t Recorder::Snd(uint32_t chn, uint8_t *buf, int32_t len, uint32_t frameWord)
{
    Recorder *r = Of(chn);
    if (r == nullptr) {
        ADD_FAILURE() << "send without recorder";
        return 1;
    }
    Sent s{{}, len, frameWord, buf == nullptr, buf != nullptr && len == 0};
    if (buf == nullptr) {
        r->dropHints += 1u;
    } else {
        if (len > 0) {
            s.bytes.assign(buf, buf + len);
        } else {
            r->handedBack += 1u;
        }
        (void)r->Release(buf);
    }
    r->sent.push_back(std::move(s));
    return 0;
}

Channel::Channel(const ChannelSpec &spec, Recorder &rec) : rec_(rec)
{
    Rfc3984ChnParam p{};
    p.udwChn = spec.chn;
    p.udwDecNo = spec.decNo;
    p.udwChnSwitch = 1u;
    p.eChnType = spec.chnType;
    p.eInType = spec.inType;
    p.udwProtocol = spec.protocol;
    p.udwPackFrmRate = 30u;
    p.udwMaxPackSize = spec.maxPack;
    p.udwPayload = spec.payload;
    p.udwRtpCC = spec.cc;
    p.udwRfcMode = spec.mode;
    p.bEnableFuANum = spec.enableFuANum;
    p.pfnPrint = spec.print ? PrintTo : nullptr;
    p.DebugLevel = spec.debugLevel;
    handle_ = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    EXPECT_NE(handle_, nullptr);
    if (handle_ != nullptr) {
        EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(handle_, Recorder::Get, Recorder::Rtn, Recorder::Snd), 0);
    }
}

Channel::~Channel()
{
    Close();
}

void Channel::Close()
{
    if (handle_ != nullptr) {
        EXPECT_EQ(Rfc3984FreeHandle(handle_), 0u);
        handle_ = nullptr;
    }
}

int32_t Channel::Pack(const Bytes &nal, uint32_t timestamp, uint32_t marker, uint32_t fuaNum)
{
    return g_rfc3984IntfcFxns.Rfc3984Process(handle_, rec_.Input(nal), static_cast<int32_t>(nal.size()), timestamp,
                                             marker, fuaNum);
}

int32_t Channel::Unpack(const Bytes &packet)
{
    return g_rfc3984IntfcFxns.Rfc3984Process(handle_, rec_.Input(packet), static_cast<int32_t>(packet.size()), 0u, 0u,
                                             0u);
}

Rfc3984ChnStatus Channel::Status() const
{
    Rfc3984ChnStatus s{};
    EXPECT_EQ(g_rfc3984IntfcFxns.Rfc3984Control(handle_, RFC3984_CMD_GET_STATUS, &s), 0);
    return s;
}

uint16_t SeqOf(const Bytes &p)
{
    return static_cast<uint16_t>((p[2] << 8) | p[3]);
}

uint32_t TsOf(const Bytes &p)
{
    return (static_cast<uint32_t>(p[4]) << 24) | (static_cast<uint32_t>(p[5]) << 16) |
           (static_cast<uint32_t>(p[6]) << 8) | p[7];
}

bool MarkerOf(const Bytes &p)
{
    return (p[1] & 0x80u) != 0u;
}

size_t HeadOf(const Bytes &p)
{
    return 12u + 4u * (p[0] & 0x0Fu);
}

Bytes Rtp(uint16_t seq, uint32_t ts, bool marker, const Bytes &payload, uint32_t word, uint32_t cc)
{
    Bytes p(12u + 4u * cc, 0u);
    p[0] = static_cast<uint8_t>(0x80u | cc);
    p[1] = static_cast<uint8_t>(96u | (marker ? 0x80u : 0u));
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
    }
    std::memcpy(p.data() + 8, &word, sizeof word);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes H264Nal(uint8_t header, size_t len, uint8_t seed)
{
    Bytes n(len);
    n[0] = header;
    for (size_t i = 1; i < len; ++i) {
        n[i] = static_cast<uint8_t>(seed + i * 7u);
    }
    return n;
}

Bytes H265Nal(uint8_t h0, uint8_t h1, size_t len, uint8_t seed)
{
    Bytes n = H264Nal(h0, len, seed);
    n[1] = h1;
    return n;
}

std::vector<Bytes> NalsOfOutput(const std::vector<Bytes> &packets, bool h265)
{
    std::vector<Bytes> nals;
    for (const Bytes &p : packets) {
        const size_t at = HeadOf(p);
        const uint32_t type = h265 ? (p[at] >> 1) & 0x3Fu : p[at] & 0x1Fu;
        if (type == (h265 ? 49u : 28u)) {
            const size_t over = h265 ? 3u : 2u;
            if (nals.empty()) {
                ADD_FAILURE() << "fragment without a start";
                continue;
            }
            nals.back().insert(nals.back().end(), p.begin() + static_cast<long>(at + over), p.end());
        } else {
            nals.emplace_back(p.begin() + static_cast<long>(at), p.end());
        }
    }
    return nals;
}

std::vector<Bytes> SplitAnnexB(const Bytes &d)
{
    std::vector<size_t> starts;
    std::vector<size_t> codes;
    for (size_t i = 0; i + 3 <= d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            codes.push_back(i > 0 && d[i - 1] == 0 ? i - 1 : i);
            starts.push_back(i + 3);
            i += 2;
        }
    }
    std::vector<Bytes> out;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? codes[k + 1] : d.size();
        out.emplace_back(d.begin() + static_cast<long>(starts[k]), d.begin() + static_cast<long>(end));
    }
    return out;
}

uint32_t NalType(const Bytes &nal, bool h265)
{
    return h265 ? (nal[0] >> 1) & 0x3Fu : nal[0] & 0x1Fu;
}

bool IsVcl(const Bytes &nal, bool h265)
{
    const uint32_t t = NalType(nal, h265);
    return h265 ? t < 32u : (t >= 1u && t <= 5u);
}

Bytes ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<Bytes> FrameRecords(const std::vector<Bytes> &nals, bool h265)
{
    std::vector<Bytes> out;
    std::vector<const Bytes *> pending;
    uint32_t frame = 0u;
    for (const Bytes &n : nals) {
        pending.push_back(&n);
        if (!IsVcl(n, h265)) {
            continue;
        }
        VyraVideoEncFrameHead h{};
        h.encNo = 3u;
        h.timeStamp = frame * 3000u;
        h.frameSeq = 1000u + frame;
        Bytes data;
        bool prefix = true;
        bool afterPrefix = false;
        for (const Bytes *u : pending) {
            const uint32_t t = NalType(*u, h265);
            uint32_t *slot = nullptr;
            if (prefix && h265 && t == 32u && h.spsLen == 0u && h.ppsLen == 0u) {
                slot = &h.vpsLen;
            } else if (prefix && t == (h265 ? 33u : 7u) && h.ppsLen == 0u) {
                slot = &h.spsLen;
            } else if (prefix && t == (h265 ? 34u : 8u)) {
                slot = &h.ppsLen;
            } else {
                prefix = false;
            }
            // The searched units alternate between 4- and 3-byte start codes; a prefix unit's
            // length takes in the 4-byte code of the unit behind it, which the walk steps over.
            const bool four = slot != nullptr || afterPrefix || data.size() % 2u == 0u || data.empty();
            afterPrefix = slot != nullptr;
            if (slot != nullptr) {
                *slot = static_cast<uint32_t>(u->size() + 4u);
            }
            data.insert(data.end(), four ? std::initializer_list<uint8_t>{0, 0, 0, 1}
                                         : std::initializer_list<uint8_t>{0, 0, 1});
            data.insert(data.end(), u->begin(), u->end());
        }
        h.payloadLen = static_cast<uint32_t>(data.size());
        Bytes rec(sizeof h);
        std::memcpy(rec.data(), &h, sizeof h);
        rec.insert(rec.end(), data.begin(), data.end());
        out.push_back(std::move(rec));
        pending.clear();
        frame += 1u;
    }
    return out;
}

}  // namespace rfc3984_test
