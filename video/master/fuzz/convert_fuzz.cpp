// The converters between the client's encoder and decoder records and the conference records on
// any bytes: the first byte picks the forced stream type, the rest fills the source records; the
// statistics converters on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vyra_video_main_ctrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    JBXV_SetForceStrmType(data[0] % 5u);
    const uint8_t *rest = data + 1;
    size_t n = size - 1u;
    auto take = [&](void *dst, size_t len) {
        std::memset(dst, 0, len);
        std::memcpy(dst, rest, n < len ? n : len);
    };
    VyraVideoEncParam enc;
    take(&enc, sizeof enc);
    JBX_V_ENC_PARAMS confEnc;
    std::memset(&confEnc, 0, sizeof confEnc);
    (void)VideoSetEncParam(&enc, &confEnc);
    (void)VideoGetEncParam(&confEnc, &enc);
    take(&confEnc, sizeof confEnc);
    (void)VideoGetEncParam(&confEnc, &enc);
    VyraVideoDecParam dec;
    take(&dec, sizeof dec);
    JBX_V_DEC_PARAMS confDec;
    std::memset(&confDec, 0, sizeof confDec);
    (void)VideoSetDecParam(&dec, &confDec);
    take(&confDec, sizeof confDec);
    (void)VideoGetDecParam(&confDec, &dec);
    // The statistics records, whose floats may hold any bit pattern.
    JBX_V_ENC_STATISTICS encStat;
    take(&encStat, sizeof encStat);
    take(&confEnc, sizeof confEnc);
    VyraVideoEncStatus encStatus;
    (void)VideoSwitchEncStatistics(&encStat, &encStatus, &confEnc);
    JBX_V_DEC_RECV_STATISTICS recv;
    take(&recv, sizeof recv);
    VyraVideoDecStatus decStatus;
    (void)VideoSwitchDecStatistics(&recv, &decStatus);
    JBX_V_ENC_CHR_STATISTICS encChr;
    take(&encChr, sizeof encChr);
    VyraVideoEncChrStatistics northEncChr;
    (void)VideoSwitchEncChrStatistics(&encChr, &northEncChr);
    JBX_V_DEC_CHR_STATISTICS decChr;
    take(&decChr, sizeof decChr);
    VyraVideoDecChrStatistics northDecChr;
    (void)VideoSwitchDecChrStatistics(&decChr, &northDecChr);
    static VyraVideoOutMultiPic multi;
    take(&multi, sizeof multi);
    static VIO_S_VO_MULTIPIC layout;
    std::memset(&layout, 0, sizeof layout);
    (void)VideoSwitchVoMultiPicInfo(&multi, &layout);
    JBXV_SetForceStrmType(3u);
    return 0;
}
