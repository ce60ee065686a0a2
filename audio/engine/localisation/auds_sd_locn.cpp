// The localisation library behind AUDSL: the bridge table (the engine's own bridge, or a library
// bound by file name), the initialisation in its fixed order and the speed-of-sound rule.
#include <cmath>
#include <cstring>

#include "acm_resample.h"
#include "audm_ctrl.h"
#include "audm_msg_record.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_sdlocn_internal.h"
#include "vad_api.h"
#include "vyra_audio_common.h"
#include "vyra_audio_msg.h"
#include "vyra_os_file.h"

namespace audsl {
namespace {

// The entries are positional and must follow the member order of AudSdlocnLib.
const AudSdlocnLib kBridge = {SdLocnGetMemSize, SdLocnRegisterDspProc, SdLocnInit,
                              SdLocnControl,    SdLocnCheck,           SdLocnSetParams,
                              SdLocnSetDelayTable, SdLocnProcess,      SdLocnUpdateSoundSpeed};

// All calls into the library go through this copy. It holds either the whole built-in table or a
// whole table from the library open in g_libHandle, never a mix.
AudSdlocnLib g_lib = kBridge;
void *g_libHandle = nullptr;
void *g_vad = nullptr;
uint32_t g_vadFailures = 0;

constexpr float kTuningWord = 12.453921f;
constexpr uint32_t kTuningOffset = kChanTuningOffset;

void LibLog(const char *format, ...)
{
    (void)format;
}

// The library's signal-processor hook: its request goes to AUDXPU, and the wait is bounded so a
// lost answer costs one frame, not the task.
int32_t DspProc(void *request)
{
    if (request == nullptr) {
        SL_LOGE("[%s]SDLOCN DSP Proc Failed: input NULL", "SdlocnDspProc");
        return -1;
    }
    SlState &st = State();
    // Clears just the request; the semaphore and the other client fields must survive from call to
    // call.
    std::memset(&st.xpu.request, 0, sizeof(st.xpu.request));
    // In 48 kHz mode the signal processor also gets the last two echo blocks.
    const bool mode48 = FrameIn48kMode() != 0u;
    st.xpu.request.words[0] = mode48 ? kDspType48k : kDspType;
    st.xpu.request.words[1] = kDspAlgorithm;
    // The library's own request travels in the pointer word; the library reads it, not AUDXPU.
    st.xpu.request.out = request;
    // Since out is no byte buffer here, the zero length keeps code that fills or clears outLen
    // bytes from touching the library's request.
    st.xpu.request.outLen = 0u;
    st.xpu.request.in = mode48 ? DspEchoBlocks() : nullptr;
    // Counted before the outcome is known, so requests that time out are included; InitChannel
    // sets it back to 0.
    st.dspProcCount++;
    return AudXpuRequest(&st.xpu, TASKIDX_AUDSL, AUDXPU_WAIT_MS) == 0u ? 0 : -1;
}

// Clears each slot after deleting it, so it can be called again, or on a set that was only partly
// created.
void ReleaseSrc()
{
    for (AcmSrc *&s : State().src) {
        if (s != nullptr) {
            AcmSrc_Delete(s);
            s = nullptr;
        }
    }
}

// Creates one converter per microphone, capped at kMaxMics, plus two more; with 0 microphones
// there are still two. Slots are overwritten without a look at their old content, so ReleaseSrc
// must have run first.
uint32_t InitSrc(uint32_t mics)
{
    SlState &st = State();
    // The converters' allocator is the engine's, whichever task registers it first.
    (void)AcmSrc_RegMemFunc(AudioMemMalloc, AudioMemFree, AudmTracePrintf);
    const uint32_t n = (mics > kMaxMics ? kMaxMics : mics) + 2u;
    for (uint32_t i = 0; i < n; ++i) {
        st.src[i] = AcmSrc_Create(1u, 5u, 1u, 8u, 2u);
        // One failure gives back the converters already made, so the caller finds either the full
        // set or none.
        if (st.src[i] == nullptr) {
            ReleaseSrc();
            SL_LOGE("[%s]Create 48Kto16K SRC Failed!", "AudSdlocnInitSrc");
            return AUDSL_ERR_SRC;
        }
    }
    return 0u;
}

void FreeChannel()
{
    SlState &st = State();
    if (st.chan != nullptr) {
        AudmFreeEx(st.chan, __FILE__, __LINE__);
        st.chan = nullptr;
    }
}

// Brings an allocated, zeroed st.chan into working order and stops at the first step that fails,
// returning that step's code. It leaves the channel allocated on failure; SdLocnInitAll frees it.
int32_t InitChannel()
{
    SlState &st = State();
    (void)g_lib.registerDspProc(DspProc);
    st.dspProcCount = 0u;
    // The semaphore is made once and kept through later initialisations. The flag is set only
    // after success, so a failed attempt is repeated next time.
    if (st.xpu.semMade == 0u) {
        if (OsSemInit(&st.xpu.sem, 0, 0u) != 0) {
            SL_LOGE("pstSdLocnProInfo dsp info semOut init Failed");
            return -1;
        }
        st.xpu.semMade = 1u;
    }
    const AudmDspItemCfg *dsp = AudmGetDspItemCfg();
    if (dsp == nullptr) {
        SL_LOGE("[%s]SDLOCN get dsp info Failed", "AudSdlocnInitSdlocnChan");
    } else {
        // Bounded by the table size as well, because the configured count can be larger than the
        // number of slots. One item with srp set is enough to raise the flag, which is passed on
        // in ctl below.
        for (int32_t i = 0; i < dsp->dspItemNum && i < static_cast<int32_t>(AUDM_DSP_ITEM_NUM); ++i) {
            if (dsp->dspItems[i].srp != 0u) {
                st.status.dspSuport = 1u;
            }
        }
    }
    // Written only if the library's block reaches past the whole word; a smaller block is left
    // alone. It has to follow the zeroing in SdLocnInitAll, which would wipe it.
    if (st.chanSize >= kTuningOffset + sizeof(float)) {
        std::memcpy(static_cast<uint8_t *>(st.chan) + kTuningOffset, &kTuningWord, sizeof(float));
    }
    int32_t rc = g_lib.init(st.chan);
    if (rc != 0) {
        SL_LOGE("Sd_Locn Init API failed: %d", static_cast<int>(rc));
        return rc;
    }
    AudSdlocnControlRecord ctl = {};
    ctl.mode = AudmGetXmlCfg()->micCheck.sdMode;
    ctl.log = LibLog;
    ctl.dspFlag = static_cast<int32_t>(st.status.dspSuport);
    ctl.value2 = 2;
    const uint32_t c = g_lib.control(st.chan, 0u, &ctl);
    if (c != 0u) {
        SL_LOGE("Sd_Locn Control failed: %d", static_cast<int>(c));
        return static_cast<int32_t>(c);
    }
    // The parameters are checked before they are handed to the channel, so a rejected set never
    // reaches setParams.
    if ((rc = g_lib.check(st.status.params)) != 0) {
        SL_LOGE("Sd_Locn Check failed: %d", static_cast<int>(rc));
        return rc;
    }
    if ((rc = g_lib.setParams(st.chan, st.status.params)) != 0) {
        SL_LOGE("Sd_Locn set params failed: %d", static_cast<int>(rc));
        return rc;
    }
    if ((rc = g_lib.setDelayTable(st.chan)) != 0) {
        SL_LOGE("Sd_Locn set new delay-table failed: %d", static_cast<int>(rc));
        return rc;
    }
    return 0;
}

}  // namespace

void *SdLocnVad()
{
    return g_vad;
}

// Returns a reference to the live table, so a later AudSdlocnBindLibrary changes what a holder of
// it calls.
const AudSdlocnLib &Lib()
{
    return g_lib;
}

// Resets the status, replaces the channel and converters, then runs InitChannel, the VAD and the
// converters in turn. It can be run again, as the old channel and converters are released before
// new ones are made. On failure the channel is freed and a nonzero code returned; bInitOK is set
// as the last step.
int32_t SdLocnInitAll()
{
    SlState &st = State();
    AudSdlocnStatus &s = st.status;
    std::memset(s.localMic, 0, sizeof(s.localMic));
    s.lCurrPos = -1;
    s.bSdLocnSwitch = s.bMaecSwitch = s.bSdLocnReport = 1u;
    s.lBackTalkSwitch = 0;
    st.bPureAngleSwitch = 0u;
    st.boardCheckFlag = 1u;
    ArmStartupWindow();
    s.suportTemperature = 0u;
    // The starting pair agrees with AudSdlocnSpeedForTemperature: 30 less 5 is 25, which falls in
    // the 347 band. The count of 0 holds back any update until readings have been counted.
    s.curTemperature = 30.0f;
    s.curTemperatureCnt = 0u;
    s.soundSpeed = 347.0f;
    FreeChannel();
    ReleaseSrc();
    st.chanSize = g_lib.getMemSize();
    // A reported size of 0 still allocates one byte, so a null result means the allocation failed.
    st.chan = AudmMallocEx(st.chanSize != 0u ? st.chanSize : 1u, __FILE__, __LINE__);
    if (st.chan == nullptr) {
        return -1;
    }
    std::memset(st.chan, 0, st.chanSize != 0u ? st.chanSize : 1u);
    int32_t rc = InitChannel();
    if (rc == 0) {
        // The VAD is created once and kept across initialisations. Its failure is logged and
        // counted but leaves rc at 0, so localisation still starts.
        if (g_vad == nullptr) {
            const int32_t v = VadInit(&g_vad);
            SL_LOGI("[SDLOCN VAD] init result = %d", static_cast<int>(v));
            if (v != 0) {
                g_vadFailures++;
            }
        }
        AudmMicCheckCfg cfg = {};
        AudmCopyMicCheckCfg(&cfg);
        st.sdMode = cfg.sdMode;
        st.micCheckNum = cfg.micCheckNum;
        // Only the upper end is capped here; a negative number is turned into 0 in the InitSrc
        // call below.
        st.allMicNum = cfg.allMicNum > static_cast<int32_t>(kMaxMics) ? static_cast<int32_t>(kMaxMics) : cfg.allMicNum;
        s.suportTemperature = cfg.temperature != 0 ? 1u : 0u;
        const uint32_t src = InitSrc(st.allMicNum > 0 ? static_cast<uint32_t>(st.allMicNum) : 0u);
        if (src != 0u) {
            rc = static_cast<int32_t>(src);
        }
    }
    // The converters need no release here: InitSrc has already dropped its own on failure, and the
    // earlier failures come before any are made.
    if (rc != 0) {
        FreeChannel();
        return rc;
    }
    SL_LOGI("[%s]AudSdLocnInit successful[0x%x]!!!", "AudSdLocnInit", 0u);
    s.bInitOK = 1u;
    return 0;
}

// The VAD, the request semaphore and the bound library stay in place for the next SdLocnInitAll.
void SdLocnRelease()
{
    FreeChannel();
    ReleaseSrc();
}

}  // namespace audsl

using namespace audsl;

// Switches to the named library, or back to the built-in bridge for null. After a failure the
// bridge is in force, not the library bound before. Run SdLocnInitAll afterwards, since an
// existing channel was sized and initialised through the previous table.
extern "C" int32_t AudSdlocnBindLibrary(const char *fileName)
{
    if (g_libHandle != nullptr) {
        (void)OsDLibraryClose(g_libHandle);
        g_libHandle = nullptr;
    }
    // Follows the close directly, because the old table would point into an unloaded library.
    g_lib = kBridge;
    if (fileName == nullptr) {
        return 0;
    }
    void *h = OsDLibraryOpen(fileName);
    if (h == nullptr) {
        SL_LOGE("[%s]load sdlocn library failed.", "AudSdlocnBindLibrary");
        return -1;
    }
    // Filled in a local table first, so g_lib is replaced only once every symbol has been found.
    // The compiler can't check these casts: each signature must match what the library exports.
    AudSdlocnLib lib = {};
    lib.getMemSize = reinterpret_cast<uint32_t (*)(void)>(OsDLibrarySym(h, "SdLocnGetMemSize"));
    lib.registerDspProc = reinterpret_cast<int32_t (*)(SdLocnDspProc)>(OsDLibrarySym(h, "SdLocnRegisterDspProc"));
    lib.init = reinterpret_cast<int16_t (*)(void *)>(OsDLibrarySym(h, "SdLocnInit"));
    lib.control = reinterpret_cast<uint32_t (*)(void *, uint32_t, void *)>(OsDLibrarySym(h, "SdLocnControl"));
    lib.check = reinterpret_cast<int16_t (*)(const void *)>(OsDLibrarySym(h, "SdLocnCheck"));
    lib.setParams = reinterpret_cast<int16_t (*)(void *, const void *)>(OsDLibrarySym(h, "SdLocnSetParams"));
    lib.setDelayTable = reinterpret_cast<int16_t (*)(void *)>(OsDLibrarySym(h, "SdLocnSetDelayTable"));
    lib.process = reinterpret_cast<int32_t (*)(void *, const void *, const void *, void *)>(
        OsDLibrarySym(h, "SdLocnProcess"));
    lib.updateSoundSpeed = reinterpret_cast<int32_t (*)(void)>(OsDLibrarySym(h, "SdLocnUpdateSoundSpeed"));
    // All nine are required because the callers use the table without null checks.
    if (lib.getMemSize == nullptr || lib.registerDspProc == nullptr || lib.init == nullptr ||
        lib.control == nullptr || lib.check == nullptr || lib.setParams == nullptr ||
        lib.setDelayTable == nullptr || lib.process == nullptr || lib.updateSoundSpeed == nullptr) {
        SL_LOGE("[%s]sdlocn library lacks a function.", "AudSdlocnBindLibrary");
        (void)OsDLibraryClose(h);
        return -1;
    }
    g_lib = lib;
    // Keeping the handle open keeps the functions in g_lib mapped.
    g_libHandle = h;
    return 0;
}

extern "C" float AudSdlocnSpeedForTemperature(float celsius)
{
    // The board's sensor reads about 5 degrees above the air the sound travels through.
    const float t = celsius - 5.0f;
    // Each band includes its upper end, apart from the last: a reading of 25 gives 20 and so 343,
    // while 26 gives 347.
    if (t > 0.0f && t <= 20.0f) {
        return 343.0f;
    }
    if (t > 20.0f && t <= 30.0f) {
        return 347.0f;
    }
    if (t > 30.0f && t < 45.0f) {
        return 350.0f;
    }
    // Zero means no speed is known, for readings of 5 or less and of 50 or more; the caller then
    // keeps its present speed.
    return 0.0f;
}

extern "C" void AudSdlocnUpdateSoundSpeed(void)
{
    AudSdlocnStatus &s = State().status;
    // Acts only at counts 60, 120 and so on; the test for 0 is needed because 0 % 60 is 0 too.
    if (s.suportTemperature == 0u || s.curTemperatureCnt == 0u || s.curTemperatureCnt % 60u != 0u) {
        return;
    }
    const float c = AudSdlocnSpeedForTemperature(s.curTemperature);
    // Skips the library call when the band is unchanged. From the initial 347, a reading of 40
    // gives 35 and so 350, which goes through; a reading of 33 gives 28 and stops here.
    if (c == 0.0f || std::fabs(c - s.soundSpeed) < 1e-7f) {
        return;
    }
    s.soundSpeed = c;
    (void)g_lib.updateSoundSpeed();
    SL_LOGI("Sd_Locn temp cnt %d, c speed is : %.2f", static_cast<int>(s.curTemperatureCnt),
            static_cast<double>(c));
}
