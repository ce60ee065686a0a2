// The stream and port tables: every accessor family over the edges of the number spaces, the
// rotating free-number searches, the adapt tables, the values the start-up leaves and the
// bit-rate extremes that outlive an encoder deleted during a conference.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "conf_fixture.h"
#include "jbxv_codec_enc_ctrl.h"
#include "master_test_support.h"

namespace {

using conf_test::ConfTest;
using video_master_test::Lines;

const uint32_t kEdges[] = {0xFFFFFFFFu, 0u, 27u, 28u, 29u, 30u, 31u, 95u, 96u, 107u, 108u, 254u, 255u};

struct Family {
    const char *name;
    std::function<uint32_t(uint32_t)> get;
    std::function<bool(uint32_t)> inRange;
    std::function<uint32_t(uint32_t)> value; // in range
    uint32_t none;
    const char *line; // printf form with the number, "" when a bad number is silent
};

bool Enc(uint32_t n)
{
    return n >= 96u && n <= 107u;
}
bool Dec(uint32_t n)
{
    return n <= 27u;
}

std::string Format(const char *form, uint32_t n)
{
    char text[160];
    (void)std::snprintf(text, sizeof text, form, n);
    return text;
}

TEST_F(ConfTest, AccessorFamiliesAnswerValueOrNoneWithTheirLine)
{
    const char *sending = "StmNo(%u) is not a sending stream.";
    const char *remote = "StmNo(%u) is not a remote stream.";
    const char *encPort = "ulEncPortNo[%u] exceeds the limit JBXV_ENC_PORT_BUTT!";
    const char *decPort = "ulDecPortNo[%u] exceeds the limit JBXV_DEC_PORT_BUTT!";
    const Family families[] = {
        {"StmEnc_GetImageType", JBXV_StmEnc_GetImageType, Enc, [](uint32_t n) { return n + 119u; }, 234u, sending},
        {"StmEnc_GetPortNo", JBXV_StmEnc_GetPortNo, Enc, [](uint32_t n) { return n - 96u; }, 12u, sending},
        {"StmEnc_GetChannelNo", JBXV_StmEnc_GetChannelNo, Enc, [](uint32_t n) { return n; }, 255u, sending},
        {"StmEnc_GetStreamType", JBXV_StmEnc_GetStreamType, Enc, [](uint32_t) { return 6u; }, 6u, sending},
        {"StmEnc_GetProtocol", JBXV_StmEnc_GetProtocol, Enc, [](uint32_t) { return 7u; }, 7u, sending},
        {"StmEnc_GetDstStreamNo", JBXV_StmEnc_GetDstStreamNo, Enc, [](uint32_t) { return 255u; }, 255u, sending},
        {"StmDec_GetPortNo", JBXV_StmDec_GetPortNo, Dec, [](uint32_t n) { return n; }, 28u, remote},
        {"StmDec_GetStreamType", JBXV_StmDec_GetStreamType, Dec, [](uint32_t) { return 6u; }, 6u, remote},
        {"StmDec_GetColorGamut", JBXV_StmDec_GetColorGamut, Dec, [](uint32_t) { return 0u; }, 3u, remote},
        {"Stm_IsEnabled", JBXV_Stm_IsEnabled, [](uint32_t n) { return n < 255u; }, [](uint32_t) { return 0u; }, 0u,
         "ulStmNo (%u) exceeds the limit (VIDEO_STREAM_NO_BUTT)(255)!"},
        {"Enc_GetStmNoByPortNo", JBXV_Enc_GetStmNoByPortNo, [](uint32_t n) { return n < 12u; },
         [](uint32_t) { return 255u; }, 255u, encPort},
        {"Dec_GetStmNoByPortNo", JBXV_Dec_GetStmNoByPortNo, [](uint32_t n) { return n < 28u; },
         [](uint32_t) { return 255u; }, 255u, decPort},
        {"StmDec_GetImageType", JBXV_StmDec_GetImageType, [](uint32_t n) { return n <= 30u; },
         [](uint32_t n) { return n <= 27u ? n + 158u : (n == 29u ? 190u : 234u); }, 234u,
         "StmNo(%u) is not a receive stream."},
    };
    // The wallpaper stream carries its own image type.
    reinterpret_cast<JbxvStmWallpaperInfo *>(JBXV_StmWallPaperGetStmInfoPtr(29u))->ulImgType = 190u;
    for (const Family &f : families) {
        for (uint32_t n : kEdges) {
            Lines().Clear();
            const bool ok = f.inRange(n);
            EXPECT_EQ(f.get(n), ok ? f.value(n) : f.none) << f.name << "(" << n << ")";
            const bool silent = ok || (std::string(f.name) == "StmDec_GetImageType" && n == 28u);
            EXPECT_EQ(Lines().Contains(Format(f.line, n)), !silent) << f.name << "(" << n << ")";
        }
    }
}

TEST_F(ConfTest, RecordPointersExistOnlyInsideTheirSpace)
{
    for (uint32_t n : kEdges) {
        EXPECT_EQ(JBXV_StmEnc_GetStmInfoPtr(n) != nullptr, Enc(n)) << n;
        EXPECT_EQ(JBXV_StmEnc_GetStmCfgInfoPtr(n) != nullptr, Enc(n)) << n;
        EXPECT_EQ(JBXV_StmDec_GetStmInfoPtr(n) != nullptr, Dec(n)) << n;
        EXPECT_EQ(JBXV_Stm_GetStreamInfoPtr(n) != nullptr, n < 255u) << n;
        EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(n) != nullptr, n < 12u) << n;
        EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(n) != nullptr, n < 28u) << n;
        Lines().Clear();
        EXPECT_EQ(JBXV_StmWallPaperGetStmInfoPtr(n) != nullptr, n == 29u || n == 30u) << n;
        EXPECT_EQ(Lines().Contains(Format("index[%u] exceeds the limit [29]!", n)), n < 29u) << n;
    }
    EXPECT_EQ(JBXV_StmWallPaperGetStmInfoPtrByLoc(0u), JBXV_StmWallPaperGetStmInfoPtr(29u));
    // Handles are full-width addresses of the number word, stable across re-initialisation.
    for (uint32_t n : kEdges) {
        const uint32_t *h = JbxvStmEncResolveHandle(n);
        ASSERT_EQ(h != nullptr, Enc(n)) << n;
        if (h != nullptr) {
            EXPECT_EQ(*h, n);
            JBXV_StmEnc_Initial(n);
            EXPECT_EQ(JbxvStmEncResolveHandle(n), h);
            EXPECT_EQ(*h, n);
        }
    }
    EXPECT_EQ(JBXV_StmWallPaperGetStmInfoPtrByLoc(2u), nullptr);
}

TEST_F(ConfTest, FreeNumberSearchesRotateFromTheirCursor)
{
    // All twelve in use: none; freeing 100 makes it the next, the cursor after it.
    for (uint32_t n = 96u; n <= 107u; ++n) {
        JBXV_Stm_SetEnableIcon(n, 1u);
    }
    Lines().Clear();
    EXPECT_EQ(JBXV_StmEnc_GetFreeStmNoPtr(), 255u);
    EXPECT_TRUE(Lines().Contains("Get free stm failed."));
    JBXV_Stm_SetEnableIcon(100u, 0u);
    EXPECT_EQ(JBXV_StmEnc_GetFreeStmNoPtr(), 100u);
    EXPECT_EQ(JbxvStmSeamEncCursor(), 101u);
    EXPECT_EQ(JBXV_Stm_IsEnabled(100u), 0u); // the caller marks it
    // 107 found leaves the cursor at 108; the next search starts again at 96.
    for (uint32_t n = 96u; n <= 107u; ++n) {
        JBXV_Stm_SetEnableIcon(n, n == 107u || n == 97u ? 0u : 1u);
    }
    JbxvStmSeamSetCursors(103u, 0u);
    EXPECT_EQ(JBXV_StmEnc_GetFreeStmNoPtr(), 107u);
    EXPECT_EQ(JbxvStmSeamEncCursor(), 108u);
    JBXV_Stm_SetEnableIcon(107u, 1u);
    EXPECT_EQ(JBXV_StmEnc_GetFreeStmNoPtr(), 97u);
    EXPECT_EQ(JbxvStmSeamEncCursor(), 98u);

    JbxvStmSeamSetCursors(96u, 25u);
    for (uint32_t n = 0u; n < 28u; ++n) {
        JBXV_Stm_SetEnableIcon(n, n == 27u || n == 2u ? 0u : 1u);
    }
    EXPECT_EQ(JBXV_StmDec_GetFreeStmNoPtr(), 27u);
    EXPECT_EQ(JbxvStmSeamDecCursor(), 28u);
    JBXV_Stm_SetEnableIcon(27u, 1u);
    EXPECT_EQ(JBXV_StmDec_GetFreeStmNoPtr(), 2u);
    JBXV_Stm_SetEnableIcon(2u, 1u);
    EXPECT_EQ(JBXV_StmDec_GetFreeStmNoPtr(), 255u);

    JBXV_Stm_SetEnableIcon(29u, 1u);
    EXPECT_EQ(JBXV_StmDec_GetWallpaperFreeStmNoPtr(), JBXV_Stm_GetStreamInfoPtr(30u));
    JBXV_Stm_SetEnableIcon(30u, 1u);
    EXPECT_EQ(JBXV_StmDec_GetWallpaperFreeStmNoPtr(), nullptr);
}

TEST_F(ConfTest, AdaptTables)
{
    const uint32_t secCap[][2] = {{10u, 0u}, {11u, 2u}, {12u, 3u}, {13u, 5u}, {14u, 0u}, {22u, 0u},
                                  {23u, 2u}, {24u, 3u}, {25u, 5u}, {26u, 0u}, {0u, 0u}};
    for (const auto &c : secCap) {
        EXPECT_EQ(JBXV_Stm_SecCapAdapt(c[0]), c[1]) << c[0];
    }
    JbxvStmSetTestSecCap(2u);
    for (const auto &c : secCap) {
        EXPECT_EQ(JBXV_Stm_SecCapAdapt(c[0]), 2u) << c[0];
    }
    JbxvStmSetTestSecCap(6u);
    const uint32_t proto[][2] = {{0u, 2u}, {1u, 2u}, {2u, 1u}, {3u, 2u}, {4u, 3u}, {5u, 3u},  {6u, 2u},
                                 {7u, 2u}, {8u, 2u}, {9u, 1u}, {10u, 1u}, {11u, 3u}, {13u, 3u}, {14u, 2u}};
    for (const auto &c : proto) {
        EXPECT_EQ(JBXV_Stm_CodecTypeAdapt(c[0]), c[1]) << c[0];
    }
    EXPECT_EQ(JBXV_Stm_StreamTypeAdapt(1u, 0u), 1u);
    EXPECT_EQ(JBXV_Stm_StreamTypeAdapt(0u, 4u), 0u);
    EXPECT_EQ(JBXV_Stm_StreamTypeAdapt(1u, 2u), 2u);
    EXPECT_EQ(JBXV_Stm_StreamTypeAdapt(0u, 3u), 3u);
    EXPECT_EQ(JBXV_StmEnc_EffectProAdapt(2u), 1u);
    EXPECT_EQ(JBXV_StmEnc_EffectProAdapt(1u), 0u);

    // The encoder's (protocol, packetisation) from its codec type, and the default capability.
    struct EncCase {
        uint32_t codec, pt, capStm, height, proto, rfc;
        uint64_t cap;
        uint32_t level;
    };
    const EncCase encCases[] = {
        {1u, 106u, 98u, 2160u, 2u, 5u, 0x1FFFFFFFEull, 51u}, {1u, 106u, 98u, 1080u, 2u, 5u, 8386558u, 40u},
        {0u, 106u, 60u, 720u, 2u, 5u, 8384574u, 30u},        {0u, 106u, 3u, 720u, 2u, 5u, 8386558u, 40u},
        {2u, 34u, 3u, 288u, 1u, 0u, 0u, 0u},                 {2u, 96u, 3u, 288u, 1u, 1u, 0u, 0u},
        {3u, 96u, 3u, 288u, 7u, 9u, 0u, 0u},                 {5u, 96u, 3u, 1080u, 3u, 8u, 0x1FFFFFFFEull, 40u},
        {6u, 96u, 3u, 1080u, 6u, 8u, 0u, 0u},                {9u, 96u, 3u, 1080u, 7u, 9u, 0u, 0u},
    };
    for (const EncCase &c : encCases) {
        JBXV_StmEnc_Initial(96u);
        JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(96u);
        enc->stEncParams.eCodecType = c.codec;
        enc->stEncParams.uiPayloadType = c.pt;
        enc->stEncParams.uiWidth = 1920u;
        enc->stEncParams.uiHeight = c.height;
        enc->stEncParams.fFrameRate = 29.97f;
        enc->udwCapStreamNo = c.capStm;
        ASSERT_EQ(JBXV_StmEnc_GetEncStmInfoAdapt(96u), 0u);
        EXPECT_EQ(enc->udwProto, c.proto) << c.codec;
        EXPECT_EQ(enc->udwRfcNum, c.rfc) << c.codec << "/" << c.pt;
        EXPECT_EQ(enc->udwDtFmtCap, c.cap) << c.codec << "/" << c.capStm << "/" << c.height;
        EXPECT_EQ(enc->H264EncLevel, c.level) << c.codec;
        EXPECT_EQ(enc->udwFR, 29u);
        EXPECT_EQ(enc->udwStreamNoSrc, c.capStm);
    }
    // A frame rate that is no number adapts to 0, never to an undefined conversion.
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(96u);
    enc->stEncParams.fFrameRate = std::nanf("");
    ASSERT_EQ(JBXV_StmEnc_GetEncStmInfoAdapt(96u), 0u);
    EXPECT_EQ(enc->udwFR, 0u);
    EXPECT_EQ(JBXV_StmEnc_GetEncStmInfoAdapt(95u), 1u);
}

// The codec layer's own test setting 6 (no double installed) forces the encoder codec type 5
// when it is 1, and only then.
TEST_F(ConfTest, CodecTestSettingForcesTheEncoderCodecType)
{
    struct Case {
        int32_t setting;
        uint32_t codec;
    };
    for (const Case &c : {Case{1, 5u}, Case{0, 1u}, Case{2, 1u}, Case{-1, 1u}}) {
        JBXV_CodecSetTestValue(6u, c.setting);
        JBXV_StmEnc_Initial(96u);
        JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(96u);
        enc->stEncParams.eCodecType = 1u;
        enc->stEncParams.uiPayloadType = 106u;
        enc->stEncParams.uiWidth = 1920u;
        enc->stEncParams.uiHeight = 1080u;
        ASSERT_EQ(JBXV_StmEnc_GetEncStmInfoAdapt(96u), 0u);
        EXPECT_EQ(enc->stEncParams.eCodecType, c.codec) << c.setting;
    }
    JBXV_CodecSetTestValue(6u, 0);
    JBXV_StmEnc_Initial(96u);
    EXPECT_FALSE(Lines().Contains("JBXV_CodecGetTestValue not built"));
}

TEST_F(ConfTest, StartUpLeavesTheInitialValues)
{
    const JbxvEncPortInfo *p = JBXV_Enc_GetPortInfoPtr(5u);
    ASSERT_NE(p, nullptr);
    const uint32_t port[] = {p->ready,    p->ulStreamNo, p->ulStmType,     p->udwProto,         p->format,
                             p->H265Profile, p->H265Level, p->H264Profile, p->H264PT,           p->H263PT,
                             p->FecEnable, p->FecOpenSec, p->FecCap,       p->FecRemLossRate,   p->colorDepth,
                             p->cfgColorGamut, p->encColorGamut, p->realColorGamut, p->dynamicRange, p->EncCpuId,
                             p->bBitRateExtremesUnset, p->MaxBitRate, p->MinBitRate, p->eSvcResType, p->dstDecPort};
    const uint32_t portWant[] = {0u, 255u, 6u, 7u,  148u, 1u, 52u, 100u, 105u, 34u, 0u, 0u,          6u,
                                 0u, 6u,   3u, 3u,  3u,   2u, 0xFFFFFFFFu, 1u,  0u, 0u, 5u, 28u};
    for (size_t i = 0; i < sizeof port / sizeof port[0]; ++i) {
        EXPECT_EQ(port[i], portWant[i]) << "encoder port word " << i;
    }
    const JbxvDecPortInfo *d = JBXV_Dec_GetPortInfoPtr(27u);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ulStreamNo, 255u);
    EXPECT_EQ(d->H264Profile, 100u);
    EXPECT_EQ(d->remLoopEncPort, 12u);
    EXPECT_EQ(d->pstDecCpuIdArr.actualIndex, 0u);
    for (uint32_t cpu : d->pstDecCpuIdArr.cpuId) {
        EXPECT_EQ(cpu, 0xFFFFFFFFu);
    }
    const JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(107u);
    EXPECT_EQ(e->stEncParams.StmType, 6u);
    EXPECT_EQ(e->stEncParams.eSvcResType, 5u);
    EXPECT_EQ(e->stEncParams.colorGamut, 3u);
    EXPECT_EQ(e->udwEncCpuId, 0xFFFFFFFFu);
    EXPECT_EQ(e->cfgColorGamut, 3u);
    EXPECT_EQ(e->reservedTwo, 2u);
    const JbxvStmEncCfgInfo *c = JBXV_StmEnc_GetStmCfgInfoPtr(107u);
    EXPECT_EQ(c->ulEncPortNo, 11u);
    EXPECT_EQ(c->ulImgType, 226u);
    EXPECT_EQ(c->ulUICfgFrameRate, 255u);
    EXPECT_EQ(c->ulRemStreamNo, 255u);
    EXPECT_EQ(JBXV_Stm_GetStreamInfoPtr(107u)->StreamMode, 1u);
    const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(0u);
    EXPECT_EQ(dec->StreamType, 6u);
    EXPECT_EQ(dec->stDecParams.eStmType, 6u);
    EXPECT_EQ(dec->pstDecCpuIdArr.cpuId[15], 0xFFFFFFFFu);
    const auto *wall = reinterpret_cast<JbxvStmWallpaperInfo *>(JBXV_StmWallPaperGetStmInfoPtr(30u));
    EXPECT_EQ(wall->isStop, 1u);
    EXPECT_EQ(wall->dec.ulStreamNo, 30u);
}

uint32_t InConf()
{
    return 1u;
}

TEST_F(ConfTest, BitRateExtremesSurviveAnEncoderResetDuringAConference)
{
    JbxvEncPortInfo *p = JBXV_Enc_GetPortInfoPtr(2u);
    p->bBitRateExtremesUnset = 0u;
    p->MaxBitRate = 4000u;
    p->MinBitRate = 512u;
    p->ulStreamNo = 98u;
    VideoConfSeamNeighbours().isInConf = InConf;
    JBXV_Enc_Initial(2u);
    EXPECT_EQ(p->bBitRateExtremesUnset, 0u);
    EXPECT_EQ(p->MaxBitRate, 4000u);
    EXPECT_EQ(p->MinBitRate, 512u);
    EXPECT_EQ(p->ulStreamNo, 255u);
    VideoConfSeamNeighbours().isInConf = nullptr;
    JBXV_Enc_Initial(2u);
    EXPECT_EQ(p->bBitRateExtremesUnset, 1u);
    EXPECT_EQ(p->MaxBitRate, 0u);
}

TEST_F(ConfTest, LoopSettersStoreTheirPartnerOnlyWhenOn)
{
    JBXV_StmEnc_SetLocLoopInConf(2u, 100u, 5u);
    EXPECT_EQ(JBXV_StmEnc_GetDstStreamNo(100u), 255u);
    EXPECT_EQ(JBXV_StmEnc_IsLocLoopInConf(100u), 2u);
    JBXV_StmEnc_SetLocLoopInConf(1u, 100u, 5u);
    EXPECT_EQ(JBXV_StmEnc_GetDstStreamNo(100u), 5u);
    uint32_t enc = 0, dst = 0;
    EXPECT_EQ(JBXV_StmEnc_FindLocLoopInConfStmNo(&enc, &dst), 0u);
    EXPECT_EQ(enc, 100u);
    EXPECT_EQ(dst, 5u);
    EXPECT_EQ(JBXV_StmEnc_FindLocLoopInConfStmNo(nullptr, &dst), 1u);
    JBXV_Stm_SetEnableIcon(100u, 1u);
    EXPECT_EQ(JBXV_StmDec_GetLoopEncStmNo(5u), 100u);
    EXPECT_EQ(JBXV_StmDec_GetLoopEncStmNo(6u), 255u);
    JBXV_Dec_SetRemLoop(4u, 7u, 1u);
    EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(4u)->remLoopEncPort, 7u);
    JBXV_Dec_SetRemLoop(4u, 7u, 0u);
    EXPECT_EQ(JBXV_Dec_GetPortInfoPtr(4u)->remLoopEncPort, 12u);
    JBXV_Dec_SetReady(4u, 9u);
    EXPECT_EQ(JBXV_Dec_IsReady(4u), 1u);
    JBXV_Dec_SetReady(4u, 0u);
    EXPECT_EQ(JBXV_Dec_IsReady(4u), 0u);
    JBXV_Enc_RecordIFrmReq(3u, 4u);
    JBXV_Enc_RecordIFrmReq(3u, 9u);
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(3u)->IFrmReqRtp, 1u);
    EXPECT_EQ(JBXV_Enc_GetPortInfoPtr(3u)->IFrmReqTotal, 1u);
}

TEST_F(ConfTest, MouseCloseKeepsOrDropsTheBinding)
{
    // The route deletions go through main control to the switch task.
    ASSERT_EQ(VyraVideoSetMouseInfo(200u, 3u), 0u);
    JBXV_Stm_SetEnableIcon(200u, 1u);
    EXPECT_EQ(vyra_video_mouse_close(200u), 0u);
    EXPECT_EQ(JBXV_Stm_IsEnabled(200u), 0u);
    EXPECT_EQ(VyraVideoGetDecNoByMouseNo(200u), 3u);
    std::vector<conf_test::SwitchRouteDel> routes = conf_test::SwitchRouteDeletes();
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0], (conf_test::SwitchRouteDel{200u, 1u, 1u}));
    // 203 asks main control to unbind first, then deletes the route with flag 0.
    Lines().Clear();
    ASSERT_EQ(VyraVideoSetMouseInfo(203u, 7u), 0u);
    EXPECT_EQ(vyra_video_mouse_close(203u), 0u);
    EXPECT_EQ(VyraVideoGetDecNoByMouseNo(203u), 0xFFFFFFFFu) << "unbound";
    routes = conf_test::SwitchRouteDeletes();
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[1], (conf_test::SwitchRouteDel{203u, 1u, 0u}));
}

}  // namespace
