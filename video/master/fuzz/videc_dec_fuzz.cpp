// The VidEc decoder over any packet sequence: every buffer it is offered or granted comes back
// exactly once, delivered or given back, no delivered packet exceeds its buffer, and nothing is
// read or written outside a buffer (the sanitizers watch). Input: one settings byte (bit 0
// H.265, bit 1 fragment merging, bit 2 output mode 1, bit 3 SVC, bit 4 FEC off, bit 5 H.263 with its
// TND and HD forms, bit 6 H.263+), then records of
// {command byte, length (2 bytes), bytes}: command 0..3 is a packet, 4 a control call, 5 makes
// the next buffer requests fail.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "vyra_video_videc.h"

namespace {

constexpr unsigned kBufs = 400;
uint8_t g_mem[kBufs][VIDEC_RTP_BUF_SIZE];
std::vector<uint8_t *> g_free;
std::set<uint8_t *> g_out;
int g_failGets = 0;

uint8_t *Take()
{
    if (g_free.empty()) {
        return nullptr;
    }
    uint8_t *b = g_free.back();
    g_free.pop_back();
    g_out.insert(b);
    return b;
}

void Back(uint8_t *b, uint32_t len)
{
    if (g_out.erase(b) == 0 || len > VIDEC_RTP_BUF_SIZE) {
        std::abort(); // a buffer that was not out, or a packet longer than its buffer
    }
    g_free.push_back(b);
}

int32_t Get(uint32_t, uint8_t **pp, uint32_t *size)
{
    if (*size != VIDEC_RTP_BUF_SIZE) {
        std::abort();
    }
    if (g_failGets > 0) {
        --g_failGets;
        return 1;
    }
    uint8_t *b = Take();
    if (b == nullptr) {
        return 1;
    }
    std::memset(b, 0xA5, VIDEC_RTP_BUF_SIZE);
    *pp = b;
    return 0;
}

int32_t Rtn(uint32_t, uint8_t *b, uint32_t len)
{
    Back(b, len > VIDEC_RTP_BUF_SIZE ? 0 : len);
    return 0;
}

int32_t Snd(uint32_t, uint8_t *b, uint32_t len, uint32_t)
{
    if (len < 1) {
        std::abort();
    }
    Back(b, len);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    g_free.clear();
    g_out.clear();
    g_failGets = 0;
    for (auto &b : g_mem) {
        g_free.push_back(b);
    }
    EcDecParams p{};
    p.udwChanNo = 1;
    p.udwVidPtl = (data[0] & 0x20) != 0 ? VIDEC_PTL_H263 : (data[0] & 1) != 0 ? VIDEC_PTL_H265 : VIDEC_PTL_H264;
    p.udwH263Plus = (data[0] >> 6) & 1;
    p.udwIsFUAProc = (data[0] >> 1) & 1;
    p.udwEcOutMode = (data[0] >> 2) & 1;
    p.udwIsSvc = (data[0] >> 3) & 1;
    p.udwOpenFlag = ((data[0] >> 4) & 1) ^ 1;
    p.TraceLevel = 2;
    const VidEcDecIntfcFxns *fx = VidEcDecGetIntfcFxnc();
    TagVidEcMemRec tab[VIDEC_MEM_TAB_MAX] = {};
    if (fx->Alloc(&p, tab, VIDEC_MEM_TAB_MAX) != 0) {
        std::abort();
    }
    alignas(16) static uint8_t blocks[VIDEC_DEC_MEM_BUDGET];
    size_t off = 0;
    for (int i = 0; i < VIDEC_DEC_MEM_NUM; ++i) {
        tab[i].pBaseAddr = tab[i].pAlignAddr = blocks + off;
        off += (tab[i].udwSize + 15u) & ~15u;
    }
    if (off > sizeof(blocks)) {
        std::abort(); // the three blocks must fit the switch's block
    }
    void *h = blocks;
    if (fx->Init(h, &p, tab, VIDEC_DEC_MEM_NUM) != 0) {
        return 0;
    }
    fx->SetRtpBufFunc(h, Get, Rtn, Snd);
    size_t at = 1;
    while (at + 3 <= size) {
        const uint8_t cmd = data[at];
        const size_t len = static_cast<size_t>(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        const size_t n = len < size - at ? len : size - at;
        if (cmd % 6 < 4) {
            uint8_t *b = Take();
            if (b == nullptr) {
                break;
            }
            for (size_t i = 0; i < len && i < VIDEC_RTP_BUF_SIZE; ++i) {
                b[i] = i < n ? data[at + i] : static_cast<uint8_t>(i * 7);
            }
            fx->Process(h, b, static_cast<int32_t>(len));
        } else if (cmd % 6 == 4) {
            EcDecParams q = p;
            if (n > 1) {
                q.udwOpenFlag = data[at + 1] & 1;
                q.udwEcOutMode = (data[at + 1] >> 1) & 1;
            }
            EcDecStatus s{};
            const uint32_t c = ECDEC_GET_STATUS + (n > 0 ? data[at] % 10u : 0u);
            // The protocol command takes any value; the others read the record above.
            fx->Control(h, c, c == ECDEC_GET_STATUS || c == ECDEC_GET_CONFIGINFO || c == ECDEC_GET_VERSION
                                  ? static_cast<void *>(&s)
                                  : static_cast<void *>(&q));
        } else {
            g_failGets = static_cast<int>(len % 8);
        }
        at += n;
    }
    fx->Free(h, tab);
    if (!g_out.empty()) {
        std::abort(); // a buffer neither delivered nor given back
    }
    return 0;
}
