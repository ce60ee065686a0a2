/*
 * Drives the encoder through its function table while tracking every packet buffer, and builds and
 * parses the RTP packets the tests use. Encoder allocates the memory the codec asks for, runs Init
 * and then registers Recorder's static callbacks, which find their object through a shared map
 * keyed by channel. Process copies a packet into a ledger buffer and hands it over; the codec
 * draws further buffers through Get and gives them up through Snd, which stores the sent bytes.
 * Destroying an Encoder frees the codec first and then expects no buffer to be outstanding.
 */
#include "fec/videc_test_support.h"
#include "vyra_test_bytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace videctest {

namespace {
// One live Recorder per channel: a second would replace the entry, and either destructor erases
// it.
std::map<uint32_t, Recorder *> &Recorders()
{
    static std::map<uint32_t, Recorder *> r;
    return r;
}
} // namespace

std::unique_ptr<uint8_t[]> FilledBlock(size_t n, uint8_t fill)
{
    std::unique_ptr<uint8_t[]> b(new uint8_t[n]);
    std::memset(b.get(), fill, n);
    return b;
}

BufferLedger::~BufferLedger()
{
    EXPECT_EQ(faults, 0u) << "a buffer came back that was not out";
}

uint8_t *BufferLedger::NewBuf()
{
    auto b = FilledBlock(VIDEC_RTP_BUF_SIZE, 0xEE);
    uint8_t *p = b.get();
    // The block stays owned here even after Back, so its address is not reused and a second return
    // cannot pass for a newer buffer.
    all_.push_back(std::move(b));
    outstanding_.insert(p);
    return p;
}

uint8_t *BufferLedger::Offer(const std::vector<uint8_t> &pkt)
{
    uint8_t *p = NewBuf();
    std::memcpy(p, pkt.data(), pkt.size() < VIDEC_RTP_BUF_SIZE ? pkt.size() : VIDEC_RTP_BUF_SIZE);
    return p;
}

bool BufferLedger::Back(uint8_t *p)
{
    // Erasing nothing means the pointer was never handed out or has already come back; both count
    // as a fault.
    if (outstanding_.erase(p) == 0) {
        ++faults;
        return false;
    }
    return true;
}

Recorder::Recorder(uint32_t chn) : chn_(chn) { Recorders()[chn] = this; }

Recorder::~Recorder() { Recorders().erase(chn_); }

int32_t Recorder::Get(uint32_t chn, uint8_t **ppBuf, uint32_t *pSize)
{
    Recorder *r = Recorders().at(chn);
    EXPECT_EQ(*pSize, VIDEC_RTP_BUF_SIZE);
    // failGets refuses the first calls. After that failGetsAfter counts grants: 2 allows two
    // buffers and then refuses every call, while a negative value sets no limit.
    if (r->failGets > 0) {
        --r->failGets;
        return 1;
    }
    if (r->failGetsAfter == 0) {
        return 1;
    }
    if (r->failGetsAfter > 0) {
        --r->failGetsAfter;
    }
    ++r->gets;
    *ppBuf = r->NewBuf();
    *pSize = r->grantSize;
    return 0;
}

int32_t Recorder::Snd(uint32_t chn, uint8_t *pBuf, uint32_t len)
{
    Recorder *r = Recorders().at(chn);
    // Checked before the bytes are read, so an unknown pointer is never dereferenced.
    if (!r->Back(pBuf)) {
        return 1;
    }
    // Length 0 gives a buffer back unsent. Otherwise the bytes are copied, and the pointer is kept
    // beside them.
    if (len == 0) {
        ++r->returned;
    } else {
        EXPECT_LE(len, VIDEC_RTP_BUF_SIZE);
        r->sent.push_back(Sent{std::vector<uint8_t>(pBuf, pBuf + len), pBuf});
    }
    return 0;
}

EcEncParams BaseParams(uint32_t mode)
{
    EcEncParams p{};
    p.udwChanNo = 3;
    p.udwOpenFlag = 1;
    p.eVidPtl = VIDEC_PTL_H264;
    p.eEcMode = mode;
    p.eTndMatIdx = 1;
    p.udwVidBand = 2000000;
    p.uwSliceCutFlag = 1;
    p.uwSliceLen = 1456;
    p.uwMultiFrm = 1;
    p.ucStndMatIdx = 0;
    p.ucStndMatSat = 100;
    p.udwEncOutType = 2;
    return p;
}

Encoder::Encoder(const EcEncParams &p, uint32_t chn) : rec(chn), fx(VidEcEncGetIntfcFxnc())
{
    EcEncParams q = p;
    // The channel must match the one rec registered, since the callbacks look it up by number.
    q.udwChanNo = chn;
    EXPECT_EQ(fx->EcEncGetAllocNum(), VIDEC_ENC_MEM_NUM);
    EXPECT_EQ(fx->Alloc(&q, mem, VIDEC_MEM_TAB_MAX), 0);
    for (int i = 0; i < VIDEC_ENC_MEM_NUM; ++i) {
        blocks_.push_back(FilledBlock(mem[i].udwSize + mem[i].udwAlign, 0));
        mem[i].pBaseAddr = blocks_.back().get();
        // Adding the alignment and rounding down to 16 stays inside the enlarged block: with
        // alignment 16, a base ending in 0x08 moves up 8 bytes.
        const auto a = (reinterpret_cast<uintptr_t>(mem[i].pBaseAddr) + mem[i].udwAlign) & ~uintptr_t{15};
        mem[i].pAlignAddr = reinterpret_cast<void *>(a);
    }
    // The first block serves as the handle, and its first word receives the function table before
    // Init runs.
    handle = mem[0].pAlignAddr;
    *static_cast<const VidEcIntfcFxns **>(handle) = fx;
    // A failed Init is only recorded; the callbacks then stay unset and the destructor skips Free.
    initResult = fx->Init(handle, &q, mem, VIDEC_MEM_TAB_MAX);
    if (initResult == 0) {
        EXPECT_EQ(fx->SetRtpBufFunc(handle, Recorder::Get, Recorder::Snd), 0);
    }
}

Encoder::~Encoder()
{
    // Runs before the outstanding check so that buffers given back during Free are counted.
    if (!freed && initResult == 0) {
        EXPECT_EQ(Free(), 0);
    }
    if (initResult == 0) {
        EXPECT_EQ(rec.Outstanding(), 0u) << "buffers neither sent nor given back";
    }
}

int32_t Encoder::Free()
{
    // Set before the call, so the destructor does not free again even if this one fails.
    freed = true;
    TagVidEcMemRec back[VIDEC_MEM_TAB_MAX] = {};
    const int32_t r = fx->Free(handle, back);
    if (r == 0) {
        for (int i = 0; i < VIDEC_ENC_MEM_NUM; ++i) {
            EXPECT_EQ(back[i].pBaseAddr, mem[i].pBaseAddr);
            EXPECT_EQ(back[i].pAlignAddr, mem[i].pAlignAddr);
            EXPECT_EQ(back[i].udwSize, mem[i].udwSize);
        }
    }
    return r;
}

int32_t Encoder::Process(const std::vector<uint8_t> &pkt, uint32_t refMode)
{
    // The copy belongs to the encoder from here and has to come back through Snd.
    return fx->Process(handle, rec.Offer(pkt), static_cast<int32_t>(pkt.size()), refMode);
}

EcEncStatus Encoder::Status()
{
    EcEncStatus s{};
    EXPECT_EQ(Control(ECENC_GET_STATUS, &s), 0);
    return s;
}

std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ts, bool marker, const std::vector<uint8_t> &payload)
{
    // Multi-byte fields are big-endian: sequence 500 is written as 0x01 0xF4.
    std::vector<uint8_t> p = {0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | 96), static_cast<uint8_t>(seq >> 8),
                              static_cast<uint8_t>(seq), static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
                              static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 0x11, 0x22, 0x33, 0x44};
    vyra::test::Append(p, payload);
    return p;
}

std::vector<uint8_t> H264Nal(uint16_t seq, uint32_t ts, bool marker, uint8_t nalHdr, uint32_t dataLen, uint32_t seed)
{
    std::vector<uint8_t> pl(1 + dataLen);
    pl[0] = nalHdr;
    uint32_t x = seed * 2654435761u + 12345u;
    for (uint32_t i = 0; i < dataLen; ++i) {
        // The same seed always gives the same payload. The byte comes from bits 16 to 23 because
        // the low bits of such a generator repeat quickly.
        x = x * 1103515245u + 12345u;
        pl[1 + i] = static_cast<uint8_t>(x >> 16);
    }
    return Rtp(seq, ts, marker, pl);
}

std::vector<uint8_t> H263ModeA(uint16_t seq, uint32_t ts, bool marker, uint32_t len, uint8_t pic1, uint8_t pic2)
{
    // Bytes not set below stay zero. The length must be at least 16, for the RTP header and the
    // 4-byte mode A header.
    std::vector<uint8_t> p(len);
    p[0] = 0x80;
    p[1] = static_cast<uint8_t>((marker ? 0x80u : 0u) | 34u);
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    p[4] = static_cast<uint8_t>(ts >> 24);
    p[5] = static_cast<uint8_t>(ts >> 16);
    p[6] = static_cast<uint8_t>(ts >> 8);
    p[7] = static_cast<uint8_t>(ts);
    p[8] = 0x11;
    p[12] = 0x00;
    p[13] = pic1;
    p[14] = pic2;
    p[15] = 0x00;
    return p;
}

std::vector<uint8_t> H264Len(uint16_t seq, uint32_t ts, bool marker, uint32_t len, uint32_t seed)
{
    // 13 is the RTP header plus the NAL header, so a length of 100 leaves 87 data bytes; less than
    // 13 would wrap around.
    return H264Nal(seq, ts, marker, 0x41, len - 13, seed);
}

uint16_t Seq(const std::vector<uint8_t> &p) { return static_cast<uint16_t>((p[2] << 8) | p[3]); }
bool Marker(const std::vector<uint8_t> &p) { return (p[1] & 0x80) != 0; }

std::vector<uint8_t> Rbsp(const std::vector<uint8_t> &pkt)
{
    std::vector<uint8_t> out;
    unsigned zeros = 0;
    for (size_t i = 12; i < pkt.size(); ++i) {
        const uint8_t b = pkt[i];
        // Drops the emulation prevention byte: 00 00 03 01 becomes 00 00 01. The zero run restarts
        // after it.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

Sei ParseSei(const std::vector<uint8_t> &pkt, bool h265)
{
    Sei s;
    const std::vector<uint8_t> r = Rbsp(pkt);
    s.nalHdrLen = h265 ? 2 : 1;
    size_t i = s.nalHdrLen;
    if (r.size() < i + 2) {
        return s;
    }
    s.type = r[i++];
    // Each 0xFF adds 255 and the first other byte ends the size, so FF 2D means 300.
    while (i < r.size() && r[i] == 0xFF) {
        s.size += 255;
        ++i;
    }
    if (i < r.size()) {
        s.size += r[i++];
    }
    // Needs a byte beyond the payload for the stop bits; otherwise the payload stays empty
    // although size is set.
    if (i + s.size < r.size()) {
        s.payload.assign(r.begin() + static_cast<long>(i), r.begin() + static_cast<long>(i + s.size));
        s.stop = r[i + s.size] == 0x80 && i + s.size + 1 == r.size();
    }
    return s;
}

bool IsCheck(const std::vector<uint8_t> &pkt, uint8_t seiType)
{
    // 15 bytes keep the H.265 read of pkt[14] in range, where the type follows a two-byte NAL
    // header.
    if (pkt.size() < 15) {
        return false;
    }
    if (pkt[12] == 0x06) {
        return pkt[13] == seiType;
    }
    return pkt[12] == 0x4E && pkt[13] == 0x00 && pkt[14] == seiType;
}

uint32_t Le32(const uint8_t *p)
{
    // Widening before the shift keeps a top byte of 0x80 or more out of a signed int's sign bit.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

} // namespace videctest
