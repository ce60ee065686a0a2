/*
 * A rig for the adaptive buffer's tests: a virtual clock, a packet-free callback that checks
 * every packet is freed exactly once, and a 16-bit PCM payload decoder whose output tells which
 * packet (or concealment) every sample came from.
 */
#ifndef AJB_TEST_RIG_H
#define AJB_TEST_RIG_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "jbx_jb_api.h"
#include "jbx_jb_internal.h"

namespace ajb_rig {

// The clock every callback and packet reads. It is shared by all rigs in the process and not reset
// between them, so a test should work with elapsed time and not assume a start at 1000.
inline uint32_t g_nowMs = 1000;
inline std::mutex g_liveLock;
inline std::set<void *> g_live;
inline int g_badFrees = 0;

inline uint32_t NowMs()
{
    return g_nowMs;
}
inline void Print(int32_t, const char *) {}
inline void Nothing() {}
// Only an address still in the live set reaches std::free. A second free of the same packet finds
// nothing to erase, so it is counted in g_badFrees and returns, which lets the test go on and
// report it instead of corrupting the heap.
inline void FreePacket(void *p)
{
    {
        std::lock_guard<std::mutex> lock(g_liveLock);
        if (g_live.erase(p) == 0u) {
            ++g_badFrees;
            return;
        }
    }
    std::free(p);
}

inline size_t Live()
{
    std::lock_guard<std::mutex> lock(g_liveLock);
    return g_live.size();
}

constexpr int16_t kConcealed = 1000;

/* Payload: the frame's samples; channel c carries sample + c. */
inline int32_t PcmDecode(void *user, JbxDecodeRecord *rec)
{
    // The user pointer is the address of the rig's own channels member, so the rig must stay at
    // the same address while its buffer can still decode.
    const uint32_t channels = *static_cast<uint32_t *>(user);
    uint32_t n = 0;
    if (rec->ulLost != 0u || rec->pucPacket == nullptr) {
        n = 160;
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < n; ++i) {
                // Output is planar: channel c fills the n samples from c * n on, the layout in
                // which Read splits the channels again.
                rec->psOutput[c * n + i] = kConcealed;
            }
        }
    } else {
        // Twelve header bytes precede the 16-bit samples, so a packet of 332 bytes gives (332 -
        // 12) / 2 = 160 samples. The subtraction is unsigned and needs a length of at least 12.
        n = (rec->ulPacketLen - 12u) / 2u;
        const uint8_t *payload = rec->pucPacket + 12;
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t i = 0; i < n; ++i) {
                int16_t s;
                std::memcpy(&s, payload + 2 * i, 2);
                rec->psOutput[c * n + i] = static_cast<int16_t>(s + static_cast<int16_t>(c));
            }
        }
    }
    rec->ulOutputLen = n;
    rec->ucDecoded = 1;
    return 0;
}

/* A packet of 160 samples valued by its sequence number (never the concealment value). */
inline JbxPacket *MakePacket(uint16_t seq, uint32_t ts, uint32_t ssrc = 0x1234, uint32_t samples = 160)
{
    const uint32_t len = 12u + 2u * samples;
    // The descriptor and its bytes share one allocation, with the bytes right behind the struct,
    // so a single free releases both.
    auto *p = static_cast<JbxPacket *>(std::calloc(1, sizeof(JbxPacket) + len));
    uint8_t *b = reinterpret_cast<uint8_t *>(p + 1);
    b[0] = 0x80;
    b[1] = 0;
    b[2] = static_cast<uint8_t>(seq >> 8);
    b[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        b[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        b[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    // Values run from 0 to 899, below the 1000 that marks concealment. They repeat every 900
    // packets: 5 and 905 sound the same.
    const int16_t value = static_cast<int16_t>(seq % 900);
    for (uint32_t i = 0; i < samples; ++i) {
        std::memcpy(b + 12 + 2 * i, &value, 2);
    }
    EXPECT_EQ(JbxJbFillPacket(p, len, g_nowMs), 0);
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.insert(p);
    return p;
}

struct Rig {
    explicit Rig(uint32_t ch = 1, uint32_t startup = 100, uint32_t rate = 8000) : channels(ch)
    {
        memory.reset(new uint8_t[JBX_JB_GetMemorySize()]);
        JbxCreateParam cp{};
        cp.ulUserId = 7;
        cp.ulLogLevel = 4;
        cp.pfGetTimeMs = NowMs;
        cp.pfPrint = Print;
        cp.pfFreePacket = FreePacket;
        cp.pfReserved1 = Nothing;
        cp.pfReserved2 = Nothing;
        cp.pMemory = memory.get();
        EXPECT_EQ(JBX_JB_Create(&jb, &cp), 0);
        EXPECT_EQ(JBX_JB_SetDecodeCallback(jb, &channels, PcmDecode), 0);
        init.ulMode = 1;
        init.ulStartupDelayMs = startup;
        init.ulMaxDelayMs = 4000;
        init.ulPlcType = 0;
        EXPECT_EQ(JBX_JB_Init(jb, &init, rate, 0, ch), 0);
    }
    ~Rig()
    {
        // The destructor body runs before the members are destroyed, so the buffer is torn down
        // while the memory it was created in still exists.
        EXPECT_EQ(JBX_JB_Destroy(jb), 0);
    }
    int32_t Add(uint16_t seq, uint32_t ssrc = 0x1234)
    {
        // Timestamps step by 160 per sequence number, so 3 carries 480. They restart at 0 when the
        // 16-bit number wraps.
        return JBX_JB_AddPacket(jb, MakePacket(seq, 160u * seq, ssrc));
    }
    /* One 10 ms read; every channel's samples appended to out[c]. */
    int32_t Read(std::vector<std::vector<int16_t>> *out = nullptr)
    {
        // The status check comes before the samples are fetched, and the clock moves only
        // afterwards, so both calls see the same time.
        const int32_t rc = JBX_JB_CheckBufStatus(jb);
        int16_t *pcm = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(JBX_JB_GetPcmData(jb, &pcm, &n), 0);
        // 80 samples per channel are 10 ms at the default 8000 Hz, so one packet of 160 samples
        // covers two reads.
        EXPECT_EQ(n, 80u);
        if (out != nullptr) {
            out->resize(channels);
            for (uint32_t c = 0; c < channels; ++c) {
                (*out)[c].insert((*out)[c].end(), pcm + c * n, pcm + (c + 1) * n);
            }
        }
        g_nowMs += 10;
        return rc;
    }
    uint32_t channels;
    std::unique_ptr<uint8_t[]> memory;
    JbxJb *jb = nullptr;
    JbxInitParam init{};
};

}  // namespace ajb_rig

#endif /* AJB_TEST_RIG_H */
