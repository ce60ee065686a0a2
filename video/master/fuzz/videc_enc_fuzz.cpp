// The VidEc encoder over any settings and packet sequence: every buffer it is offered or granted
// comes back exactly once, no packet it sends exceeds its buffer, and nothing is read or written
// outside a buffer (the sanitizers watch). Input: 12 setting bytes, then records of
// {command byte, length (2 bytes), bytes}: command 0..3 is a packet with that reference mode,
// 4 a control call, 5 makes the next buffer requests fail.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "vyra_video_videc.h"

namespace {

constexpr unsigned kBufs = 96;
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

int32_t Get(uint32_t, uint8_t **pp, uint32_t *size)
{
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
    *size = VIDEC_RTP_BUF_SIZE;
    return 0;
}

int32_t Snd(uint32_t, uint8_t *b, uint32_t len)
{
    if (g_out.erase(b) == 0 || len > VIDEC_RTP_BUF_SIZE) {
        std::abort(); // a buffer that was not out, or a packet longer than its buffer
    }
    g_free.push_back(b);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 12) {
        return 0;
    }
    g_free.clear();
    g_out.clear();
    g_failGets = 0;
    for (auto &b : g_mem) {
        g_free.push_back(b);
    }
    EcEncParams p{};
    p.udwOpenFlag = 1;
    p.eVidPtl = 1 + data[0] % 4;
    p.eEcMode = 3 + data[1] % 3;
    p.eTndMatIdx = data[2] % 10;
    p.udwVidBand = 8000u + 16000u * data[3];
    p.uwSliceCutFlag = static_cast<uint16_t>(data[4] % 3);
    p.uwSliceLen = static_cast<uint16_t>(data[5] < 2 ? 0 : data[5] * 5);
    p.uwMultiFrm = static_cast<uint16_t>(data[6] % 4);
    p.ucStndMatIdx = static_cast<uint8_t>(data[7] % 14);
    p.ucStndMatSat = static_cast<uint8_t>(data[8] % 101);
    p.udwTndSkipGroup = data[9] % 3;
    p.udwIsSvc = data[9] >> 7;
    p.udwEncOutType = 2;
    for (int i = 0; i < 4; ++i) {
        p.astRsRef[i] = EcEncRsRefRow{data[10] % 41u, (data[11] + i) % 13u, 200u + 300u * static_cast<uint32_t>(i)};
    }
    const VidEcIntfcFxns *fx = VidEcEncGetIntfcFxnc();
    alignas(16) static uint8_t blocks[2][16384];
    TagVidEcMemRec tab[VIDEC_MEM_TAB_MAX] = {};
    if (fx->Alloc(&p, tab, VIDEC_MEM_TAB_MAX) != 0 || tab[0].udwSize > 16000 || tab[1].udwSize > 16000) {
        std::abort();
    }
    for (int i = 0; i < 2; ++i) {
        tab[i].pBaseAddr = tab[i].pAlignAddr = blocks[i];
    }
    void *h = blocks[0];
    if (fx->Init(h, &p, tab, 2) != 0) {
        return 0;
    }
    fx->SetRtpBufFunc(h, Get, Snd);
    size_t at = 12;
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
            // Short records are padded with a pattern so that long packets can be asked for.
            for (size_t i = 0; i < len && i < VIDEC_RTP_BUF_SIZE; ++i) {
                b[i] = i < n ? data[at + i] : static_cast<uint8_t>(i * 7);
            }
            fx->Process(h, b, static_cast<int32_t>(len), cmd % 6);
        } else if (cmd % 6 == 4) {
            EcEncParams q = p;
            uint32_t bits = 0;
            std::memcpy(&bits, data + at, n < 4 ? n : 4);
            if (n > 4) {
                q.eEcMode = 3 + data[at + 4] % 3;
            }
            if (n > 5) {
                q.udwOpenFlag = data[at + 5] & 1;
            }
            EcEncStatus s{};
            fx->Control(h, bits & 0x3FFF8u, &q);
            fx->Control(h, ECENC_GET_STATUS, &s);
        } else {
            g_failGets = static_cast<int>(len % 8);
        }
        at += n;
    }
    fx->Free(h, tab);
    if (!g_out.empty()) {
        std::abort(); // a buffer neither sent nor given back
    }
    return 0;
}
