// The 3A records, their accessors, the channel context's creation, the beam gain and the input
// mute.
#include "auds_apa.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "apa_d_api.h"
#include "auds_apa_seam.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "vyra_audio_common.h"

namespace {

// Holds the one instance of each 3A record and hands out plain pointers to them, so the
// library-facing code and the tasks work on the same state. Values that cross threads on their own
// are read and written through relaxed atomics, and the localisation pair travels in a separate
// packed word beside the state record. Channel creation allocates the zeroed reference buffer that
// the free call later releases. Beam gain and input mute each work from a fresh copy of the
// beam-forming section, and the mute decision also asks a registered callback which capture inputs
// are on.
AudApaInfo g_info;
std::atomic<uint64_t> g_locReport{0};  /* see AudApaStoreLocReport */
AudApaChnInfo g_chn;
AudApaParamRecord g_param;
float g_inputEqGains[AUDS_APA_INPUT_EQ_BANDS];

void *DefaultAlloc(uint32_t size) { return AudioMemMalloc(size, __FILE__, __LINE__); }
void DefaultFree(void *block) { AudioMemFree(block, __FILE__, __LINE__); }

AudApaAllocFunc g_alloc = DefaultAlloc;
AudApaFreeFunc g_free = DefaultFree;
AudApaInputEnableFunc g_inputEnable = nullptr;

uint32_t InputEnabled(uint32_t index) { return g_inputEnable == nullptr ? 1u : g_inputEnable(index); }

}  // namespace

// A null argument restores that default. A block must go back through the counterpart of the
// function that allocated it, so swap the pair only while no reference buffer is held.
void AudApaSetAllocSeam(AudApaAllocFunc alloc, AudApaFreeFunc release)
{
    g_alloc = alloc != nullptr ? alloc : DefaultAlloc;
    g_free = release != nullptr ? release : DefaultFree;
}

extern "C" {

AudApaChnInfo *AudApaGetChnCtx(void) { return &g_chn; }
AudApaParamRecord *AudApaGetParam(void) { return &g_param; }
AudApaInfo *AudApaGetState(void) { return &g_info; }
float *AudApaGetInputEqGains(void) { return g_inputEqGains; }
uint8_t AudApaIsRunning(void) { return g_chn.echoCnt != 0u ? 1u : 0u; }
uint8_t AudApaGetModeFlag(void) { return __atomic_load_n(&g_info.usbMicSpking, __ATOMIC_RELAXED); }
uint32_t AudApaGetWorkMode(void) { return g_info.enWorkMode; }
// Each switch stands alone: a reader takes its value and nothing it publishes, so relaxed loads
// and stores are enough; atomics keep the write on AUDMAEC and the reads on other tasks whole.
uint8_t AudApaGetDnnRes(void) { return __atomic_load_n(&g_info.bDnnRes, __ATOMIC_RELAXED); }
uint8_t AudApaGetMusicMode(void) { return __atomic_load_n(&g_info.bMusicMode, __ATOMIC_RELAXED); }
uint8_t AudApaGetAnsEnable(void) { return __atomic_load_n(&g_info.bEnableAns, __ATOMIC_RELAXED); }
void AudApaStoreFlag(uint8_t *field, uint8_t value) { __atomic_store_n(field, value, __ATOMIC_RELAXED); }

// Energy and flag in one word: the energy's bits above, the flag below, so that one load gives
// the localisation both halves of the same status.
void AudApaStoreLocReport(float energy, uint32_t valid)
{
    // Example: energy 1.0f has the bits 0x3F800000, so with valid 1 the stored word is
    // 0x3F80000000000001. memcpy moves the bit pattern without a numeric conversion.
    uint32_t bits = 0u;
    std::memcpy(&bits, &energy, sizeof(bits));
    g_info.locEnergy = energy;
    g_info.locValid = valid;
    g_locReport.store(static_cast<uint64_t>(bits) << 32 | valid, std::memory_order_relaxed);
}

void AudApaGetLocReport(float *energy, uint32_t *valid)
{
    const uint64_t word = g_locReport.load(std::memory_order_relaxed);
    const auto bits = static_cast<uint32_t>(word >> 32);
    // Either pointer may be null when the caller wants just one half; both halves still come from
    // the single load above.
    if (energy != nullptr) {
        std::memcpy(energy, &bits, sizeof(*energy));
    }
    if (valid != nullptr) {
        *valid = static_cast<uint32_t>(word);
    }
}

void AudApaSetInputEnableSource(AudApaInputEnableFunc fn) { g_inputEnable = fn; }
uint32_t AudApaCaptureInputEnabled(uint32_t index) { return InputEnabled(index); }

void AudApaInitProInfo(void)
{
    std::memset(&g_info, 0, sizeof(g_info));
    AudApaInfo &i = g_info;
    // The packed word lives outside g_info, so the memset does not reach it; without this store
    // the localisation would keep reading the previous report.
    AudApaStoreLocReport(0.0f, 0u);
    // Tuning defaults the library and the debug report rely on.
    i.enSampleRate = 5;
    // frameLenCode stays 0 from the memset, which is the 8 ms code.
    i.frameSamples = 384;
    i.enWorkMode = 3;
    i.MicType = 1;
    i.MaecWorkSR = 5;
    i.enAIInputDev = 5;
    i.bEnableMaec = 1;
    AudApaStoreFlag(&i.bEnableAns, 1u);
    i.bInerSpk = 1;
    i.XlrMix = 1;
    i.ulLeakThd = 38;
    i.lNlpThrd = 18;
    i.resFactor = 15;
    i.resMakeRate = 16;
    i.res1UpFact = 15;
    i.res2UpFact = 8;
    i.ulSinLowThrd = 25000;
    i.ulMdfUpdatThrd[0] = 6;
    i.ulMdfUpdatThrd[1] = 6;
    i.bDynGainSwitch = 1;
    const AudmDnnCfg &dnn = AudmGetXmlCfg()->dnn;
    i.bAECKLEnable = dnn.aeckl != 0 ? 1u : 0u;
    i.bUsed32Ms = dnn.use32ms != 0 ? 1u : 0u;
}

// Example: 384 samples take 1536 bytes in mode 1 and 768 in mode 0. Mode 3 yields 0, so a caller
// must not divide by the result unchecked.
uint32_t AudApaEchoBitsBytes(uint32_t mode)
{
    switch (mode) {
    case 1:
        return 4;
    case 3:
        return 0;
    default:
        return 2;
    }
}

// Resets selected fields and not the whole context: the echo lists, counts and apaHandle keep
// their values. On an allocation failure the log carries the no-memory code while the caller gets
// AUDS_APA_ERR_INIT, and refManage is left as it was.
uint32_t AudApaCreateChn(void)
{
    g_chn.fenceType = 0;
    g_chn.sdlocnMode = 0;
    g_chn.mcseMode = 0;
    g_chn.chnChanged = 0;
    void *ref = g_alloc(AUDS_APA_REF_MANAGE_LEN);
    if (ref == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Malloc Mem Failed! MAEC Init Ref Node Failed!", "AudApaInitRefManage");
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Init Ref Manage Failed! lRet[0x%x]", __FUNCTION__, AUDS_APA_ERR_NO_MEMORY);
        return AUDS_APA_ERR_INIT;
    }
    std::memset(ref, 0, AUDS_APA_REF_MANAGE_LEN);
    g_chn.refManage = ref;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]APA Init Ref Manage Success!", "AudApaInitRefManage");
    g_chn.bChnActive = 0;
    g_chn.enableMaec = 1;
    g_chn.inputLevel = AUDS_APA_INPUT_LEVEL_UNITY;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Init 3a Chn Info Success!", __FUNCTION__);
    return AUDS_APA_OK;
}

void AudApaFreeChn(void)
{
    if (g_chn.refManage != nullptr) {
        g_free(g_chn.refManage);
        // Clearing the pointer makes a second call do nothing.
        g_chn.refManage = nullptr;
    }
}

float AudioApaGetBeamGain(void)
{
    AudmBeamFormCfg bf;
    std::memset(&bf, 0, sizeof(bf));
    AudmCopyBeamFormCfg(&bf);
    // The factors match levels in decibels: 10^(9/20) is about 2.818, while 6 and 12 use the round
    // values 2 and 4 for about 1.995 and 3.981. Level 0 and an unmapped level both give 1.0, but
    // only the unmapped one logs.
    switch (bf.beamGain) {
    case 0:
        return 1.0f;
    case 6:
        return 2.0f;
    case 9:
        return 2.818380f;
    case 12:
        return 4.0f;
    default:
        AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]beamGain Cfg level not mapped.", __FUNCTION__);
        return 1.0f;
    }
}

void AudApaSetInputMute(uint32_t count)
{
    AudmBeamFormCfg bf;
    std::memset(&bf, 0, sizeof(bf));
    AudmCopyBeamFormCfg(&bf);
    const uint32_t beams = bf.beamOut;
    // Starting from true makes zero beams count as muted. With two beams, input 0 off and input 1
    // on, the loop clears it at input 1.
    bool muted = true;
    for (uint32_t i = 0; i < beams; ++i) {
        if (InputEnabled(i) != 0u) {
            muted = false;
            break;
        }
    }
    // Keeps the writes inside chnMute; flags from n upwards keep their earlier values.
    const uint32_t n = count < APA_PARAM_CHN_NUM ? count : APA_PARAM_CHN_NUM;
    for (uint32_t k = 0; k < n; ++k) {
        g_param.chnMute[k] = muted ? 1u : 0u;
    }
    // The flags stay in the record even when there is no instance to send them to.
    if (g_chn.apaHandle != 0u) {
        (void)ApaPreControl(g_chn.apaHandle, APA_CMD_SET_MUTE_GAIN, &g_param);
    }
}

}  // extern "C"
