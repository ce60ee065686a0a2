// The encoder stream API on client records of any bytes: the records of a first and a second
// parameter set (floats of any bit pattern, any sizes and codec types), the loss protection,
// the line settings and the codec blocks, against a stream that is created, connected and
// adapted; then the adaptation of a decoder record of the same bytes, and the decoder stream API
// on such records (parameters, a window of any handle, the statistics, the start parameters).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "conf_internal.h"
#include "vyra_video_main_ctrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        JBXV_InitMcSemaphore();
        return true;
    }();
    (void)ready;
    if (size < 2u) {
        return 0;
    }
    const uint8_t flags = data[0];
    const uint8_t *rest = data + 1;
    size_t n = size - 1u;
    auto take = [&](void *dst, size_t len) {
        std::memset(dst, 0, len);
        const size_t k = n < len ? n : len;
        std::memcpy(dst, rest, k);
        rest += k;
        n -= k;
    };
    JBXV_StmInit();
    JbxvStmSeamSetCursors(VIDEO_LOC_STREAM_FIRST + (flags & 0x0Fu), 0u);
    JbxvStmSetTestSecCap((flags & 0x10u) != 0u ? 2u : 6u);
    uint32_t stm = VIDEO_STREAM_NO_BUTT;
    if (JBX_V_Encoder_Create(&stm, flags & 1u, flags >> 5) != 0u) {
        return 0;
    }
    JBX_V_ENC_PARAMS first;
    JBX_V_ENC_PARAMS second;
    take(&first, sizeof first);
    take(&second, sizeof second);
    (void)JBX_V_Encoder_SetParams(stm, &first);
    JBX_V_H264_PARAMS h264;
    take(&h264, sizeof h264);
    (void)JBX_V_Encoder_SetH264Params(stm, &h264);
    JBX_V_H265_PARAMS h265;
    take(&h265, sizeof h265);
    (void)JBX_V_Encoder_SetH265Params(stm, &h265);
    JBX_V_PRE_PROCESS_PARAMS pre;
    take(&pre, sizeof pre);
    (void)JBX_V_Encoder_SetPreProcessParams(stm, &pre);
    (void)JbxvSetEncoderConnect(3u, stm);
    (void)JBX_V_Encoder_SetParams(stm, &second);
    JBX_V_FEC_PARAMS fec;
    take(&fec, sizeof fec);
    JBXV_StmEnc_GetStmInfoPtr(stm)->udwSecCap = (flags & 0x40u) != 0u ? 3u : 0u;
    (void)JBX_V_Encoder_SetFecParams(stm, &fec);
    JBX_V_ENC_PARAMS_EX ex;
    take(&ex, sizeof ex);
    (void)JBX_V_Encoder_SetParamsEx(stm, &ex);
    (void)JBXV_StmEnc_GetEncStmInfoAdapt(stm);
    JBX_V_ENC_PARAMS back;
    (void)JBX_V_Encoder_GetParams(stm, &back);
    JBX_V_DEC_PARAMS dec;
    take(&dec, sizeof dec);
    JBXV_StmDec_GetStmInfoPtr(0u)->stDecParams = dec;
    (void)JBXV_StmDec_GetDecStmInfoAdapt(0u);
    // The decoder stream API on the same kind of records: parameters stored, then changed on a
    // ready port (rebuild or loss-protection change), a window of any handle, the statistics.
    uint32_t decStm = VIDEO_STREAM_NO_BUTT;
    if (JBX_V_Decoder_Create(&decStm, flags & 1u) != 0u) {
        return 0;
    }
    JBX_V_DEC_PARAMS decNext;
    take(&decNext, sizeof decNext);
    (void)JBX_V_Decoder_SetParams(decStm, &dec);
    JBXV_Dec_SetReady(decStm, (flags & 0x80u) != 0u ? 1u : 0u);
    (void)JBX_V_Decoder_SetParams(decStm, &decNext);
    JBX_V_DEC_PARAMS_EX win;
    take(&win, sizeof win);
    (void)JBX_V_Decoder_SetParamsEx(decStm, &win);
    (void)JbxvDecoderNotifyWindowDestroyed(win.winHandle);
    JBX_V_DEC_RECV_STATISTICS recv;
    take(&JBXV_StmDec_GetStmInfoPtr(decStm)->stRecvStatistics, sizeof recv);
    (void)JBX_V_Decoder_GetRecvStatistics(&decStm, &recv);
    JBX_V_DEC_CHR_STATISTICS chr;
    (void)JBX_V_Decoder_GetChrStatistics(&decStm, &chr);
    JBX_V_DEC_START_PARAMS start;
    take(&start, sizeof start);
    (void)JBX_V_Decoder_SetStartParams(decStm, &start);
    (void)JBX_V_Decoder_Delete(decStm);
    JBXV_Dec_SetReady(decStm, 0u);
    return 0;
}
