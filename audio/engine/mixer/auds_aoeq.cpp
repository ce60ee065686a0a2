// The equaliser's frame-size adapter (384-sample frames in and out, 480-sample EQ blocks in
// between through two FIFOs) and the output voice enhancement with its fixed settings.
#include <cstddef>
#include <cstring>
#include <new>

#include "audm_log.h"
#include "auds_aoeq.h"
#include "auds_queue.h"
#include "eq_api.h"
#include "ve_api.h"

namespace {

constexpr size_t kEqAlign = 16u;

// Rounds the handle size up to a multiple of 16, where the EQ library's memory starts in the
// shared block: 100 bytes would give 112, while 96 stays 96. The result is aligned only as far as
// the block itself is.
size_t EqOffset()
{
    return (sizeof(AudEqHandle) + kEqAlign - 1u) / kEqAlign * kEqAlign;
}

// Clamps instead of truncating: 40000 becomes 32767, where a bare cast would wrap to -25536.
int16_t Sat16(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Three biquad sections each: the count, then b0 b1 b2 a0 a1 a2 per section.
float g_vbLp[1u + 3u * 6u] = {3.0f,
                              0.00016947402f, 0.000338948041f, 0.00016947402f, 1.0f, -1.99607193f, 0.996749878f,
                              9.51424008e-05f, 0.000190284802f, 9.51424008e-05f, 1.0f, -1.99076414f, 0.991144717f,
                              1.89311686e-05f, 3.78623372e-05f, 1.89311686e-05f, 1.0f, -1.9878372f, 0.987922192f};
float g_vbHlp[1u + 3u * 6u] = {3.0f,
                               0.0166144297f, 0.0332288593f, 0.0166144297f, 1.0f, -1.90185988f, 0.968317628f,
                               0.00916789938f, 0.0183357988f, 0.00916789938f, 1.0f, -1.87848234f, 0.91515398f,
                               0.00181178749f, 0.00362357497f, 0.00181178749f, 1.0f, -1.87693334f, 0.885064781f};
float g_outCurve[VE_DIRECT_EQ_POINTS_48K] = {1, 1, 2, 2, 3, -3, -1, 0, 3};

// The four module switches (0, 1, 0, 0) of every enhancement this engine creates.
void SetSwitches(void *ve)
{
    // One record works for all four commands because each has its own field. All fields but
    // aeqSwitch stay 0, which yields the pattern above. A failing switch is logged and the others
    // are still set.
    VeCtrlRecord r = {};
    r.aeqSwitch = 1u;
    const uint32_t cmds[4] = {VE_CMD_SET_TS_SWITCH, VE_CMD_SET_AEQ_SWITCH, VE_CMD_SET_VB_SWITCH,
                              VE_CMD_SET_DRC_SWITCH};
    for (uint32_t c : cmds) {
        if (VE_Control(ve, c, &r) != VE_OK) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Control VE Failed!", "AudVeSetSwitch");
        }
    }
}

}  // namespace

// Shared with the automixer's enhancement.
void *AudVeNew(uint16_t channels)
{
    // The caller owns the returned instance and releases it with AudVeDelete. The rate is fixed at
    // 48 kHz; only the channel count varies.
    VeCreateParam p = {};
    p.channels = channels;
    p.rateMode = VE_RATE_48K;
    p.memMode = VE_MEM_SELF;
    uint32_t err = 0;
    void *ve = VE_Create(&p, &err);
    if (ve == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Create VE Failed, enErrCode[0x%x]", "AudVeCreate", err);
        return nullptr;
    }
    SetSwitches(ve);
    return ve;
}

// Places the handle and the EQ library's working memory in one allocation, so the single free in
// AudEqDelete releases both. Returns null if either step fails, with the block already freed.
extern "C" AudEqHandle *AudEqCreate(void)
{
    const size_t total = EqOffset() + EQ_MEM_SIZE;
    void *block = AudsMemMalloc(static_cast<uint32_t>(total), __FILE__, __LINE__);
    if (block == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Malloc Memory For EqHandle Failed!", __FUNCTION__);
        return nullptr;
    }
    // Clearing the block sets inLen and outLen to 0, so both FIFOs start empty; AudEqProcess
    // relies on that.
    std::memset(block, 0, total);
    auto *h = static_cast<AudEqHandle *>(block);
    h->eq = EQ_Init(EQ_RATE_48K, 1u, static_cast<int16_t>(AUDS_EQ_BLOCK), static_cast<uint8_t *>(block) + EqOffset());
    if (h->eq == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]EQ Init Failed!", __FUNCTION__);
        AudsMemFree(block, __FILE__, __LINE__);
        return nullptr;
    }
    return h;
}

extern "C" void AudEqBandGains(const AudEqHandle *handle, const AudEqGain *gains, int16_t *bands)
{
    // Bands 0 to 2 follow bass, 3 to 5 mid and those from 6 up treble. A base gain of 2 with bass
    // -3 gives -1 in that band. The pointers are not checked here; AudEqSetGain does so before
    // calling.
    for (uint32_t k = 0; k < AUDS_EQ_BANDS; ++k) {
        const int16_t add = k < 3u ? gains->bass : (k < 6u ? gains->mid : gains->treble);
        bands[k] = static_cast<int16_t>(handle->baseGain[k] + add);
    }
}

extern "C" uint32_t AudEqSetGain(AudEqHandle *handle, const AudEqGain *gains)
{
    if (handle == nullptr || gains == nullptr) {
        AUDM_CHECK_PTR_LOG(handle == nullptr ? "pstEqHandle" : "pstGain");
        return AUDS_EQ_ERR_NULL;
    }
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]GAIN: Bass[%d] Mid[%d] Treble[%d] ", __FUNCTION__, gains->bass, gains->mid,
             gains->treble);
    // The bands are built afresh from the base gains, which are not modified. Setting the same
    // gains twice therefore gives the same result and does not add up.
    int16_t b[AUDS_EQ_BANDS];
    AudEqBandGains(handle, gains, b);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]BAND GAIN: B0[%d] B1[%d] B2[%d] B3[%d] B4[%d] B5[%d] B6[%d] B7[%d] .",
             __FUNCTION__, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    const int32_t r = EQ_Control(handle->eq, EQ_CMD_SET_BAND_GAINS, b);
    if (r != EQ_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AO EQ_GainCtrol Failed! lRet[0x%x]", __FUNCTION__,
                 static_cast<unsigned>(r));
        return AUDS_EQ_ERR_LIB;
    }
    return 0u;
}

// Accepts n samples and hands out one 384-sample frame per successful call. With 384-sample input
// the first call returns silence, the second has 768 samples waiting, processes 480 and leaves 288
// in and 96 out. Calls three to five each process a block too, ending with 0 in and 384 out. The
// sixth is served from the output FIFO alone, and the pattern repeats. Four blocks make five
// frames, so the delay stays at one frame.
extern "C" uint32_t AudEqProcess(AudEqHandle *h, const int16_t *in, uint32_t n, int16_t *out)
{
    if (h == nullptr || in == nullptr || out == nullptr) {
        AUDM_CHECK_PTR_LOG(h == nullptr ? "pstEqHandle" : (in == nullptr ? "pwInData" : "pwOutData"));
        return AUDS_EQ_ERR_NULL;
    }
    // Refuses the whole frame if it does not fit, leaving the FIFO unchanged and out unwritten.
    if (h->inLen + n > AUDS_EQ_FIFO_SAMPLES) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Eq In Data Buf Is Full, Fill In Data Failed!! ulInDataBufLen[%d]",
                 __FUNCTION__, static_cast<int>(h->inLen));
        return AUDS_EQ_ERR_FULL;
    }
    std::memcpy(&h->inBuf[h->inLen], in, static_cast<size_t>(n) * 2u);
    h->inLen += n;
    // A block is processed only if the output FIFO cannot supply a whole frame. That keeps outLen
    // below 384 before the append, so it never exceeds 863 after it.
    if (h->outLen < AUDS_EQ_FRAME) {
        if (h->inLen < AUDS_EQ_BLOCK) {
            // Too little input is not an error: the caller gets a silent frame and a 0, and the
            // samples remain queued for the next call.
            std::memset(out, 0, AUDS_EQ_FRAME * 2u);
            AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]No Enough Data For Process! ulInDataBufLen[%d]", __FUNCTION__,
                     static_cast<int>(h->inLen));
            return 0u;
        }
        // The library works on 32-bit samples. The values keep their 16-bit scale, and the extra
        // width leaves room for boosts above full scale, which Sat16 clips afterwards.
        int32_t wide[AUDS_EQ_BLOCK];
        int32_t res[AUDS_EQ_BLOCK];
        for (uint32_t i = 0; i < AUDS_EQ_BLOCK; ++i) {
            wide[i] = h->inBuf[i];
        }
        // The block leaves the input FIFO before the EQ runs, so a block that fails is not tried
        // again. On either error below, out is not written.
        std::memmove(h->inBuf, &h->inBuf[AUDS_EQ_BLOCK], static_cast<size_t>(h->inLen - AUDS_EQ_BLOCK) * 2u);
        h->inLen -= AUDS_EQ_BLOCK;
        uint16_t produced = 0;
        const int32_t r = EQ_Process(h->eq, static_cast<int16_t>(AUDS_EQ_BLOCK), wide, res, &produced);
        if (r != EQ_OK) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]EQ Process Failed! lRet[0x%x]", __FUNCTION__,
                     static_cast<unsigned>(r));
            return AUDS_EQ_ERR_LIB;
        }
        // A short block is treated as a failure because the loop below always appends 480 results.
        if (produced != AUDS_EQ_BLOCK) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]EQ Process Failed! Bad ulMonoOutSampleNum[0x%x]", __FUNCTION__,
                     static_cast<unsigned>(produced));
            return AUDS_EQ_ERR_LIB;
        }
        for (uint32_t i = 0; i < AUDS_EQ_BLOCK; ++i) {
            h->outBuf[h->outLen + i] = Sat16(res[i]);
        }
        h->outLen += AUDS_EQ_BLOCK;
    }
    std::memcpy(out, h->outBuf, AUDS_EQ_FRAME * 2u);
    // memmove is needed because the ranges can overlap: with 800 samples held, 416 remain and move
    // down by only 384.
    std::memmove(h->outBuf, &h->outBuf[AUDS_EQ_FRAME], static_cast<size_t>(h->outLen - AUDS_EQ_FRAME) * 2u);
    h->outLen -= AUDS_EQ_FRAME;
    return 0u;
}

extern "C" void AudEqDelete(AudEqHandle *handle)
{
    if (handle == nullptr) {
        AUDM_CHECK_PTR_LOG("pstEqHandle");
        return;
    }
    AudsMemFree(handle, __FILE__, __LINE__);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Del Eq Success!!!", __FUNCTION__);
}

// Builds the stereo output enhancement on top of AudVeNew. As in the microphone's version, a
// rejected setting is logged and the instance is returned all the same; only a failed creation
// gives null.
extern "C" void *AudVeCreate(void)
{
    void *ve = AudVeNew(2u);
    if (ve == nullptr) {
        return nullptr;
    }
    VeCtrlRecord r = {};
    // The DRC and VB values are loaded although AudVeNew has switched both modules off, so loading
    // them does not turn the modules on.
    r.drcTargetLevel = -15.0f;
    if (VE_Control(ve, VE_CMD_SET_DRC_TARGET_LEVEL, &r) != VE_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Control VE_CMD_SET_DRC_TARGET_LEVEL Failed!", __FUNCTION__);
    }
    // The record is reused, so array must point to the right table before each command that reads
    // it; the filter tables and the curve differ in length.
    r.array = g_vbLp;
    if (VE_Control(ve, VE_CMD_SET_VB_LP_FILTER, &r) != VE_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Control VE_CMD_SET_VB_LP_FILTER Failed!", __FUNCTION__);
    }
    r.array = g_vbHlp;
    if (VE_Control(ve, VE_CMD_SET_VB_HLP_FILTER, &r) != VE_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Control VE_CMD_SET_VB_HLP_FILTER Failed!", __FUNCTION__);
    }
    r.vbBoost = 1.0f;
    const uint32_t boost = VE_Control(ve, VE_CMD_SET_VB_BOOST, &r);
    if (boost != VE_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]VE_CMD_SET_VB_BOOST error. lRet=0X%x\r\n", __FUNCTION__, boost);
    }
    r.aeqGain = 0.0f;
    if (VE_Control(ve, VE_CMD_SET_ADAPTIVE_EQ_GAIN, &r) != VE_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Control VE_CMD_SET_ADAPTIVE_EQ_GAIN Failed!", __FUNCTION__);
    }
    r.array = g_outCurve;
    if (VE_Control(ve, VE_CMD_SET_DIRECT_EQ_CURVE, &r) != VE_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Control VE_CMD_SET_DIRECT_EQ_CURVE Failed!", __FUNCTION__);
    }
    return ve;
}

extern "C" uint32_t AudVeProcess(void *handle, const int16_t *in, uint32_t n, int16_t *out, float *avgGain)
{
    // Picks the name of the first null argument in parameter order, so one log line covers all
    // four checks.
    const char *missing = handle == nullptr ? "pstVeHandle"
                          : in == nullptr   ? "pwInData"
                          : out == nullptr  ? "pwOutData"
                          : avgGain == nullptr ? "pfAvgGain"
                                               : nullptr;
    if (missing != nullptr) {
        AUDM_CHECK_PTR_LOG(missing);
        return AUDS_VE_ERR_NULL;
    }
    // VE_Process takes no length, so a frame of any other size has to be stopped here.
    if (n != VE_FRAME_SAMPLES) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Must be 8ms Sample Num", __FUNCTION__);
        return AUDS_VE_ERR_NULL;
    }
    const uint32_t r = VE_Process(handle, in, out);
    if (r != VE_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Ve Pro Failed! lRet[0x%x]", __FUNCTION__, r);
        return AUDS_VE_ERR_LIB;
    }
    // The average gain is read after the frame has been processed. If only this query fails, the
    // gain falls back to 1.0 and the call still succeeds, since the audio in out is complete.
    VeCtrlRecord rec = {};
    *avgGain = VE_Control(handle, VE_CMD_GET_DRC_AVG_GAIN, &rec) == VE_OK ? rec.drcAvgGain : 1.0f;
    return 0u;
}

extern "C" void AudVeDelete(void *handle)
{
    // Null is accepted, which AudAmVeDeInit depends on when one or both of its instances do not
    // exist.
    if (handle != nullptr) {
        (void)VE_Delete(handle);
    }
}
