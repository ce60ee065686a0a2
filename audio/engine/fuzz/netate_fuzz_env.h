// What the NetATE fuzz targets share: an instance in a static block, made afresh for every
// input, with an Opus codec record behind its callbacks and a clock that every call moves on.
#ifndef NETATE_FUZZ_ENV_H
#define NETATE_FUZZ_ENV_H

#include <cstdio>
#include <cstring>
#include <vector>

#include "jbx_netate.h"

namespace netate_fuzz {

inline JBX_NETATE_CODEC_INFO &Codec()
{
    static JBX_NETATE_CODEC_INFO c;
    return c;
}

inline uint32_t Clock()
{
    static uint32_t now = 1000;
    return now += 7;
}

inline int32_t Get(int32_t, JBX_NETATE_CODEC_INFO *info)
{
    *info = Codec();
    return 0;
}

inline int32_t Set(int32_t, const JBX_NETATE_CODEC_INFO *info)
{
    Codec() = *info;
    return 0;
}

// A fresh instance of both sides (FEC3 flag as given) in auto mode at 48 kHz, RED type 100.
inline void *Fresh(uint8_t fec3)
{
    static std::vector<uint8_t> block(JBX_NETATE_MEM_SIZE);
    static void *inst = nullptr;
    // The handles live outside the block: given back before it is made afresh and at exit.
    struct Handles {
        ~Handles() { Drop(); }
        static void Drop()
        {
            if (inst != nullptr) {
                JBX_NetATE_DeleteFec3DecodeHandle(inst);
                JBX_NetATE_DeleteFec3EncodeHandle(inst);
            }
        }
    };
    static Handles handles;
    Handles::Drop();
    JBX_NETATE_CODEC_INFO &c = Codec();
    c = JBX_NETATE_CODEC_INFO{};
    std::snprintf(c.cCodecName, sizeof c.cCodecName, "opus");
    c.iSampleFreq = 48000;
    c.iBitRate = 24000;
    c.iPacketSize = 960;
    JBX_NETATE_INIT init{};
    init.pfGetCodec = Get;
    init.pfSetCodec = Set;
    init.pfGetTime = Clock;
    init.pMem = block.data();
    init.ucFec3Flag = fec3;
    if (JBX_NetATE_Init(&inst, &init) != 0) {
        return nullptr;
    }
    JBX_NETATE_PARAMS p{1, 24000, 7000, 120000, 960, 960, 0, 10, 950, 50};
    JBX_NetATE_SetParams(inst, &p);
    JBX_NetATE_SetRedPt(inst, 100);
    if (fec3 != 0) {
        JBX_NetATE_CreateFec3EncodeHandle(inst);
        JBX_NetATE_CreateFec3DecodeHandle(inst);
    }
    return inst;
}

} // namespace netate_fuzz

#endif
