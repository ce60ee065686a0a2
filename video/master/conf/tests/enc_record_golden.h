// The encoder configuration of an H.264 1080p30 port and of a custom-size port as main control
// sends it for creation, word by word, and the port set-up that leads to it. Both the test task
// in VSPC's place and the codec task behind the real VSPC see these bytes.
#ifndef VIDEO_CONF_ENC_RECORD_GOLDEN_H
#define VIDEO_CONF_ENC_RECORD_GOLDEN_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "conf_internal.h"
#include "vyra_video_device_info.h"

namespace enc_golden {

// Expected words of a record (all other bytes zero).
using Words = std::map<uint32_t, uint32_t>;

inline void ExpectRecord(const std::vector<uint8_t> &bytes, size_t len, const Words &words)
{
    ASSERT_EQ(bytes.size(), len);
    for (size_t off = 0; off < len; off += 4u) {
        uint32_t w = 0u;
        std::memcpy(&w, bytes.data() + off, 4u);
        const auto it = words.find(static_cast<uint32_t>(off));
        EXPECT_EQ(w, it != words.end() ? it->second : 0u) << "offset " << off;
    }
}

struct PortSetup {
    uint32_t stm;
    uint32_t format, width, height, fr, br;
    uint32_t profile;
};

// An encoder stream with its port as the port information leaves them before creation.
inline void Prepare(const PortSetup &p)
{
    const uint32_t port = p.stm - VIDEO_LOC_STREAM_FIRST;
    JBXV_StmEnc_Initial(p.stm);
    JBXV_Enc_Initial(port);
    JBXV_Stm_SetEnableIcon(p.stm, 1u);
    JbxvStmEncInfo *s = JBXV_StmEnc_GetStmInfoPtr(p.stm);
    s->udwInEngNo = 3u;
    s->bConnect = 1u;
    s->udwEncLocation = 0u;
    s->stEncParams.eCodecType = 1u;
    s->udwCapImgType = 215u;
    s->udwEncLinkNum = 1u;
    s->udwEncCpuId = JBXV_GetLocalCpuId();
    JbxvEncPortInfo *e = JBXV_Enc_GetPortInfoPtr(port);
    e->ulStreamNo = p.stm;
    e->ulStmType = 0u;
    e->ulSwhvChannel = p.stm;
    e->udwProto = 2u;
    e->RfcNum = 5u;  // FU-A and single units, as an H.264 stream's codec type gives
    e->H264Profile = p.profile;
    e->H264PT = 106u;
    e->targetFmt = JbxvFmtGroup{p.format, p.width, p.height, p.fr, p.br};
    e->inputFmt.frameRate = p.fr;
    e->MaxBitRate = p.br;
    e->MinBitRate = p.br;
}

// The words every configuration here carries besides those of the case.
inline Words CommonWords(uint32_t stm, uint32_t cpu)
{
    return Words{{0u, stm - 96u}, {4u, stm}, {8u, 3u}, {12u, 1u}, {20u, 1u}, {28u, stm}, {36u, 11u}, {44u, 2u},
                 {52u, 5u}, {84u, 2u}, {116u, 106u}, {124u, 1u}, {132u, 34u}, {144u, 6u}, {160u, 5u}, {224u, 2u},
                 {236u, 215u}, {240u, 1u}, {288u, stm}, {292u, cpu}, {296u, 6u}, {300u, 3u}, {304u, 3u}, {308u, 2u}};
}

struct Case {
    const char *name;
    PortSetup port;
    Words words;
};

// At MTU 1500, RTP mode 2, one slice.
inline std::vector<Case> Cases()
{
    return {
        {"H.264 1080p30 high profile",
         {97u, 57u, 1920u, 1080u, 30u, 4000000u, 100u},
         {{40u, 30u}, {56u, 57u}, {60u, 30u}, {64u, 30u}, {68u, 4000000u}, {72u, 4000000u}, {80u, 4000000u},
          {88u, 1920u}, {92u, 1080u}, {108u, 41u}, {112u, 100u}, {176u, 1430u}, {204u, 1920u}, {208u, 1080u},
          {256u, 4000000u}, {260u, 4000000u}}},
        {"custom size 1366x768 baseline",
         {98u, 145u, 1366u, 768u, 30u, 2000000u, 66u},
         {{40u, 30u}, {56u, 145u}, {60u, 30u}, {64u, 30u}, {68u, 2000000u}, {72u, 2000000u}, {80u, 2000000u},
          {88u, 1366u}, {92u, 768u}, {108u, 32u}, {112u, 66u}, {176u, 1430u}, {204u, 1366u}, {208u, 768u},
          {256u, 2000000u}, {260u, 2000000u}}},
    };
}

// The full expected configuration of a case.
inline Words WordsOf(const Case &c)
{
    Words words = CommonWords(c.port.stm, JBXV_GetLocalCpuId());
    words.insert(c.words.begin(), c.words.end());
    return words;
}

// The 108-byte deletion record of a port with the inner flag.
inline std::vector<uint8_t> DeleteRecord(uint32_t encPort, uint8_t inner)
{
    std::vector<uint8_t> want(108u, 0u);
    want[0] = static_cast<uint8_t>(encPort);
    want[104] = inner;
    return want;
}

}  // namespace enc_golden

#endif
