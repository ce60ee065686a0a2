// The output task AUDAO: start-up, the binding of the output HAL and its callback table, the
// driver thread, the message handler (sender dispatch) and one output period.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "aud_msg_ids.h"
#include "auds_dbg_cmds.h"
#include "aud_cap_points.h"
#include "aud_engine_msg.h"
#include "aud_task_parse.h"
#include "audm_ctrl.h"
#include "audm_dev_caps.h"
#include "audm_xml_cfg.h"
#include "auds_ao_internal.h"
#include "auds_ao_proc.h"
#include "auds_freqsplit.h"
#include "auds_mos.h"
#include "auds_codec_stream.h"
#include "auds_ctrl_cep.h"
#include "auds_ctrltask.h"
#include "auds_monitor_internal.h"
#include "auds_dectask.h"
#include "auds_ultrasound.h"
#include "iae_api.h"
#include "vyra_audio_common.h"
#include "vyra_os_thread.h"

namespace audao {
namespace {

// Used as the thread name, in the log lines and as the name handed to the message loop in
// AudAOTaskEntry, so a change here reaches all three.
constexpr char kTaskName[] = "AUDAO";
// Microseconds one message may take before AudAOMsgHandler logs it as blocked. The comparison is
// strict: 32999 stays quiet, 33000 (33 ms) is logged.
constexpr uint64_t kBlockedUs = 32999u;

// The one state block of the output task. The driver thread, the message handler, the HAL
// callbacks and the exported getters all reach it, which is why so many of its fields are atomics.
AoInfo g_info;
// Null selects the steady clock; AudAoSetClockForTest puts another microsecond source here.
std::atomic<uint64_t (*)(void)> g_clock{nullptr};
// Written by AudAOMsgHandler before it dispatches and read by ProCtrlMsg within the same call. It
// is a plain bool, so the handler has to stay on one thread.
bool g_dataMsg = false;  // the message in hand came with a data block

// The matrix library gets an allocator that takes a size alone, so this wrapper adds the file and
// line AudioMemMalloc wants. MatrixFree is its counterpart, and the two are registered as a pair.
void *MatrixAlloc(uint32_t size)
{
    return AudioMemMalloc(size, __FILE__, __LINE__);
}

void MatrixFree(void *block)
{
    AudioMemFree(block, __FILE__, __LINE__);
}

uint64_t NowUs()
{
    // Loaded once into a local, so that a clock cleared between the test and the call cannot lead
    // to a call through null.
    uint64_t (*c)(void) = g_clock.load();
    if (c != nullptr) {
        return c();
    }
    // The steady clock does not jump when the wall time is set, so the durations AudAOMsgHandler
    // takes from two readings cannot go negative.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Callback 18: the HAL's log lines, into the engine's log under the HAL's file and line; a line
// the HAL gives a level also goes to the engine manager's log at that level (the service's log
// file), so what the output devices do shows beside the rest of the audio road.
void HalLog(int32_t level, const char *file, int32_t line, const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    // vsnprintf cuts a longer line to 2047 characters and still ends it with a zero.
    char text[2048];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    const char *where = file != nullptr ? file : "";
    // The finished text goes through "%s": a per cent sign in it would otherwise be read as a
    // format of its own.
    AudsLog(AUDM_LOG_LEVEL_INFO, where, static_cast<uint32_t>(line), "%s", text);
    if (level != 0) {
        (void)AudsSlaveLog(level, where, static_cast<uint32_t>(line), "%s", text);
    }
}

// Stores the device the library wants and tells the control task 1 or 0 for the USB speaker. In
// mode 0 device 1 gives 1 and device 2 gives 0; in mode 4 the answer is 1 whatever the device. A
// failed send returns AUDAO_HAL_TOO_FEW, but the device stays stored.
int32_t SetNeedPlayDev(uint32_t device)
{
    AoInfo &t = g_info;
    t.needPlayDevice.store(device, std::memory_order_relaxed);
    const uint32_t mode = t.outputMode.load(std::memory_order_relaxed);
    const intptr_t v = ((mode == 0u && device == 1u) || mode == 4u) ? 1 : 0;
    return Send(kTaskId, TASKIDX_AUDMCTRL, AUD_MSG_SET_USB_SPK, v, 0) == 0u ? static_cast<int32_t>(AUDAO_HAL_OK)
                                                               : static_cast<int32_t>(AUDAO_HAL_TOO_FEW);
}

int32_t SetUsbSpkCardId(uint32_t cardId)
{
    return Send(kTaskId, TASKIDX_AUDMCTRL, AUD_MSG_SET_USB_SPK_CARD_ID, static_cast<intptr_t>(cardId), 0) == 0u
               ? static_cast<int32_t>(AUDAO_HAL_OK)
               : static_cast<int32_t>(AUDAO_HAL_TOO_FEW);
}

// Counts the periods AudProAoData has taken up, those spent asleep included, since the last
// ResetState.
uint32_t ProcTimes(void)
{
    return g_info.ulAOProTimes.load(std::memory_order_relaxed);
}

// The library's speaker splits (slots 11 to 13): 128 taps; apply's codes become the callback codes.
void SplitPrint(const char *format, ...)
{
    char text[1100];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    AudsLog(AUDM_LOG_LEVEL_INFO, __FILE__, __LINE__, "%s", text);
}

void *SplitMalloc(uint32_t size)
{
    return AudioMemMalloc(size, __FILE__, __LINE__);
}

void SplitFree(void *block)
{
    AudioMemFree(block, __FILE__, __LINE__);
}

// Translates the callback table's parameter block into the split library's own, field by field, so
// the two structs may differ in layout. The handle returned is the state SplitApply and
// DeleteSplit cast back.
void *InitSplit(const AoFreqSplitParam *param)
{
    if (param == nullptr) {
        return nullptr;
    }
    const FreqSplitParam p = {param->firstHalf, param->reversedHalf, param->sampleNum};
    return FreqSplitCreate(&p, 128u);
}

int32_t SplitApply(void *handle, const int16_t *in, int16_t *low, int16_t *high, uint32_t n)
{
    // Whatever the library's reason, the caller sees the single code 0xF107; the detail is lost
    // here.
    if (FreqSplitApply(static_cast<FreqSplitState *>(handle), in, low, high, n) != FREQSPLIT_OK) {
        AO_LOGE("[%s]FreqSplit Failed", "AudAoFreqSplitApply");
        return static_cast<int32_t>(0xF107u);
    }
    return static_cast<int32_t>(AUDAO_HAL_OK);
}

void DeleteSplit(void *handle)
{
    (void)FreqSplitDelete(static_cast<FreqSplitState *>(handle));
}

void RegisterSplit()
{
    // AudAoInit may run more than once in a process, but the memory functions are registered the
    // first time only. The trace levels below are set again on each run.
    static std::once_flag once;
    std::call_once(once, [] { (void)FreqSplitRegMemFunc(SplitMalloc, SplitFree, SplitPrint); });
    for (uint32_t level = 0; level < 3u; ++level) {
        (void)FreqSplitSetTrace(level, 0u);
    }
}

}  // namespace
}  // namespace audao

// The library's list of supported ports, published once its start-up is done, starts the
// device monitor.
extern "C" void AudsSetPortSupportList(void)
{
    uint32_t count = 0u;
    uint32_t *ports = AudmGetPortSupportList(&count);
    AudSerMsg m = {};
    m.uwMsgID = static_cast<uint16_t>(AUD_MSG_INIT_MONITOR_DEVICE_CAPS);
    m.sdwParam1 = reinterpret_cast<intptr_t>(ports);
    // The length is in bytes, not entries: a list of 5 ports is sent as 20.
    m.sdwParam2 = static_cast<int32_t>(count * sizeof(uint32_t));
    if (ports == nullptr || count == 0u) {
        AO_LOGE("[%s]Send massage to MONIT task Failed!", "AudsSetPortSupportList");
        return;
    }
    // A monitor task not on the bus yet takes the list up as it starts; one that runs already
    // was put on the bus since the first try, and the list is sent again.
    if (AudsTransferMsg(audao::kTaskId, TASKIDX_AUDMONIT, &m, 1u) != 0u) {
        // Reached only when the first send failed. A false answer means the monitor came up in the
        // meantime, so the second send is the one that counts, and only its failure is logged as
        // an error.
        if (AudsMonitorKeepEarlyPortList(ports, count)) {
            AO_LOGI("[%s]the monitor task is not on the bus yet: it takes the port list up as it starts",
                    "AudsSetPortSupportList");
        } else if (AudsTransferMsg(audao::kTaskId, TASKIDX_AUDMONIT, &m, 1u) != 0u) {
            AO_LOGE("[%s]Send massage to MONIT task Failed!", "AudsSetPortSupportList");
        }
    }
}

namespace audao {
namespace {

// Copies of the library's written output go to the capture points.
void CapData(uint32_t portId, uint32_t sampleRateIdx, const void *data, uint32_t bytes)
{
    (void)AudioCapWriteRcvData(portId, sampleRateIdx, data, bytes);
}

AoAdaptCallbackTable MakeTable()
{
    // The zero start matters: slots not assigned below reach the library as null pointers.
    AoAdaptCallbackTable t = {};
    t.getDataFunc = AudFillOutput;
    t.setMatrixMapFunc = AudSetMatrixMap;
    t.setDirectEqCurveFunc = AudSetDirectEqCurve;
    t.setAOInfoFunc = AudAoSetAoInfo;
    t.setOutputMapUsedFunc = AudAoSetOutPortMap;
    t.setOutputMapEnableFunc = AudAoSetOutPortUsed;
    t.setNeedPlayDevFunc = SetNeedPlayDev;
    t.setUsbSpkCardIdFunc = SetUsbSpkCardId;
    t.getProcTimesFunc = AudAoGetProcTimes;
    t.driveFunc = AudAoDriveSemPost;
    t.logFunc = HalLog;
    t.procRefDataFunc = AudAoProRefData;
    t.outputAllowedFunc = AudAoIsUltraSending;
    t.initSplitFunc = InitSplit;
    t.freqSplitApplyFunc = SplitApply;
    t.deleteFreqSplitFunc = DeleteSplit;
    t.portEventFunc = AudOutputPortEventNotification;
    // The library's debug command replies.
    t.debugSendFunc = AudsDbgHalDebugSend;
    t.initFarrowFilterFunc = AudAoInitFarrow;
    t.farrowFilterFunc = AudAoFarrowFilter;
    t.sendToMasterFunc = AudAoSendDataToMasterCpu;
    t.portSupportFunc = AudsSetPortSupportList;
    t.virtualIOStreamFunc = AudAoVirtualIoStream;
    t.capDataFunc = CapData;
    // Slots 17 and 20 stay empty: the library never calls them (it calls slot 2 no more, but
    // the curve setter is an engine entry point in its own right).
    return t;
}

// How long a period waits for the decode of its own tick: one period on the device's clock. A
// test driving the output on a virtual clock, where a period lasts no real time, widens it.
std::atomic<uint32_t> g_decodeWaitUs{8000u};

// The driver thread: one decode tick and one read tick per library post, while the matrix
// exists. Quitting clears the handle and posts once, so the thread always wakes to end.
void DriveLoop()
{
    (void)pthread_setname_np(pthread_self(), "AudHalDriveAo");
    AoInfo &t = g_info;
    while (t.matrix.load() != nullptr) {
        t.sem.Wait();
        // Looked at again after the wake, because the post that woke the thread may be
        // StopDriver's: the handle is cleared before that post, so no tick is sent for it.
        if (t.matrix.load() == nullptr) {
            break;
        }
        if (AudsIsCodecCpu() != 0u) {
            // The count is read before the tick is sent. Read afterwards, it could already include
            // this tick's decode, and the wait would then run on to its time limit for a decode
            // that was over.
            const uint64_t seen = AudDecGetTickCount();
            if (Send(TASKIDX_AUDHALAO, TASKIDX_AUDDEC, static_cast<uint16_t>(AUD_MSG_DEC_GET_DATA_TIMER), 0, 0) != 0u) {
                AO_LOGE("[%s]AudsTransferMsg to TASKIDX_AUDDECFailed!", "AudAOMsgDriveDEC");
            } else {
                // The period plays what this tick decodes: it waits for the decode (one period at most).
                (void)AudDecWaitTickAfter(seen, g_decodeWaitUs.load(std::memory_order_relaxed));
            }
            if (t.ctrl.driveVqe.load(std::memory_order_relaxed) != 0u &&
                Send(TASKIDX_AUDHALAO, TASKIDX_AUDVQE, static_cast<uint16_t>(AUD_MSG_CAL_MOS), 0, 0) != 0u) {
                AO_LOGE("[%s]AudsTransferMsg to TASKIDX_AUDAO Failed!", "AudAOMsgDriveDEC");
            }
        }
        // Milliseconds, so 5000000 us becomes 5000. The value travels as the message's second
        // parameter and ends up in halTimeStamp.
        const int32_t stamp = static_cast<int32_t>(NowUs() / 1000u);
        // Sent whether or not the decode tick went out or was finished in time, so a late or
        // missing decoder does not hold the output back by more than the wait. On a processor that
        // is not the codec one, this is the only message of the loop.
        if (Send(TASKIDX_AUDHALAO, TASKIDX_AUDAO, static_cast<uint16_t>(AUD_MSG_AO_READ), 0, stamp) != 0u) {
            AO_LOGE("[%s]AudsTransferMsg to TASKIDX_AUDAO Failed!", "AudAOMsgDriveDEC");
        }
    }
    // The last thing the thread does, so AudAoDriverRunning reads 0 once the loop is over.
    t.driverRunning.store(0u);
}

// Needs the matrix to exist already: DriveLoop ends at once when the handle is null. AudAoInit
// therefore calls InitSysMatrix first.
void StartDriver()
{
    AoInfo &t = g_info;
    // Drops posts left from an earlier run, which would otherwise show up as extra periods.
    t.sem.Reset();
    // Set before the thread exists. Set after it, the 1 could overwrite the 0 a quickly ending
    // DriveLoop has stored.
    t.driverRunning.store(1u);
    try {
        t.driver = std::thread(DriveLoop);
        AO_LOGI("CtreatDriverThread OK!!!");
    } catch (...) {
        // std::thread throws when the system gives no thread; no DriveLoop will then clear the
        // flag, so it is put back here.
        t.driverRunning.store(0u);
        AO_LOGE("CtreatDriverThread failed!!!");
    }
}

// Ends the driver thread before the matrix goes: the handle is cleared, the semaphore posted
// once (the library may be stopped already and never post again) and the thread joined.
void StopDriver()
{
    AoInfo &t = g_info;
    // The exchange hands the matrix to one caller only, so a second StopDriver finds null and
    // deletes nothing.
    AcmMatrix *m = t.matrix.exchange(nullptr);
    t.sem.Post();
    // Not joinable when the thread never started or was joined before; join would throw in that
    // case.
    if (t.driver.joinable()) {
        t.driver.join();
    }
    if (m != nullptr) {
        // Waits for whoever holds matrixMu before the matrix is deleted. The lock is taken after
        // the join, so the driver thread cannot be blocked by it.
        std::lock_guard<std::mutex> lock(t.matrixMu);
        AcmMatrix_Delete(m);
    }
}

// Puts the state back to its start values but leaves the matrix, the driver thread and the
// library's function pointers alone. Some fields here are plain memory, so it has to run while no
// period is being processed: AudAoInit calls it before StartDriver, AudAoResetForTest after
// StopDriver.
void ResetState()
{
    AoInfo &t = g_info;
    std::memset(t.portBuf, 0, sizeof(t.portBuf));
    for (uint32_t i = 0; i < AUDAO_OUT_PORT_NUM; ++i) {
        t.devReset[i].store(0u);
        t.map[i].store(0u);
        t.used[i].store(0u);
        t.backlogCount[i] = 0u;
    }
    t.frameIdx.store(0u);
    // Not everything starts at zero: the rate index, the frame length, wakeUpStatus and
    // EnableInnerSpk have values of their own, so clearing the block as a whole would not do the
    // same.
    t.rateIdx.store(kRate48k);
    t.frameLen.store(AUDAO_FRAME_LEN);
    t.sleepStatus.store(0u);
    t.wakeUpStatus.store(1u);
    t.ulAOProTimes.store(0u);
    t.donePeriods.store(0u);
    t.halTimeStamp.store(0);
    t.rcvGain.store(0);
    t.bEnableVE.store(0u);
    t.EnableInnerSpk.store(1u);
    t.bEnableANS.store(0u);
    t.bEnableAoAgc.store(0u);
    t.needPlayDevice.store(0u);
    t.outputMode.store(0u);
    t.bSpkQuiet.store(0u);
    t.fillThread.store(0u);
    t.frames = AudAoFrameStats{};
    t.ref.Clear();
    t.refAux.Clear();
    t.androidRef.store(0u);
    t.refPeriods = 0u;
    t.refFull = 0u;
    t.refFullCnt.store(0u, std::memory_order_relaxed);
    t.refFailures.store(0u, std::memory_order_relaxed);
    t.enAOWorkMode.store(0u);
    t.cpuRes1.store(0u);
    t.cpuRes2.store(0u);
    std::memset(t.cpuResCfg, 0, sizeof(t.cpuResCfg));
    t.haveSequence = 0u;
    std::memset(t.opsMeter, 0, sizeof(t.opsMeter));
    t.opsSilentFrames = t.opsVolFrames = 0u;
    t.opsVolSum[0] = t.opsVolSum[1] = 0;
    ResetDevReads();
    ResetUltra();
    ResetFarrow();
    ResetCpuFrames();
    ResetVolState();
    ResetCtrlState();
}

void ProCtrlMsg(const AudSerMsg &msg)
{
    (void)ProCtrlTable(msg, g_dataMsg);
}

void ProDecTaskMsg(const AudSerMsg &msg)
{
    ProDecTable(msg);
}

}  // namespace

// Takes effect at the driver's next decode tick; a wait already under way keeps its old limit.
void SetDecodeWaitUs(uint32_t us)
{
    g_decodeWaitUs.store(us, std::memory_order_relaxed);
}

AoInfo &Info()
{
    return g_info;
}

// Returns the transfer's own code; the callers here take 0 as sent and anything else as failed.
uint32_t Send(uint32_t src, uint32_t dst, uint16_t id, intptr_t p1, int32_t p2)
{
    return AudsTransferSimple(src, dst, id, p1, p2);
}

}  // namespace audao

using namespace audao;

extern "C" uint32_t AudAoGetFrameLen(void)
{
    return g_info.frameLen.load(std::memory_order_relaxed);
}

// An index such as kRate48k, not a rate in hertz.
extern "C" uint32_t AudAoGetSampleRate(void)
{
    return g_info.rateIdx.load(std::memory_order_relaxed);
}

extern "C" uint32_t AudAoGetWorkMode(void)
{
    return g_info.enAOWorkMode.load(std::memory_order_relaxed);
}

extern "C" uint32_t AudAoGetSampleBits(void)
{
    return 2u;
}

extern "C" uint32_t AudAoGetProcTimes(void)
{
    return ProcTimes();
}

extern "C" int32_t AudAoGetRcvGain(void)
{
    return g_info.rcvGain.load();
}

// Slot 4 of the callback table by name setAOInfoFunc: sets one of four on/off switches. The value
// is checked before the type, so type 0 with value 2 is refused as a bad parameter, while type 7
// with value 1 returns OK and changes nothing.
extern "C" int32_t AudAoSetAoInfo(uint32_t type, const uint32_t *value)
{
    if (value == nullptr) {
        return static_cast<int32_t>(AUDAO_HAL_NULL);
    }
    if (*value > 1u) {
        return static_cast<int32_t>(AUDAO_HAL_BAD_PARAM);
    }
    AoInfo &t = g_info;
    switch (type) {
        case 0: t.bEnableVE.store(*value, std::memory_order_relaxed); break;
        case 1: t.EnableInnerSpk.store(*value, std::memory_order_relaxed); break;
        case 2: t.bEnableANS.store(*value, std::memory_order_relaxed); break;
        case 3: t.bEnableAoAgc.store(*value, std::memory_order_relaxed); break;
        default: break;
    }
    return static_cast<int32_t>(AUDAO_HAL_OK);
}

// Only the port index is checked; the map itself is stored as given.
extern "C" int32_t AudAoSetOutPortMap(uint32_t equipment, uint32_t map)
{
    if (equipment >= AUDAO_OUT_PORT_NUM) {
        return static_cast<int32_t>(AUDAO_HAL_BAD_PARAM);
    }
    g_info.map[equipment].store(map, std::memory_order_relaxed);
    return static_cast<int32_t>(AUDAO_HAL_OK);
}

extern "C" int32_t AudAoSetOutPortUsed(uint32_t equipment, uint32_t used)
{
    if (equipment >= AUDAO_OUT_PORT_NUM) {
        return static_cast<int32_t>(AUDAO_HAL_BAD_PARAM);
    }
    g_info.used[equipment].store(used, std::memory_order_relaxed);
    return static_cast<int32_t>(AUDAO_HAL_OK);
}

// The range error comes back through the same return value as the stored setting, so a caller with
// an unchecked index has to compare with AUDAO_ERR_PORT_RANGE. AudAoGetOutPortMap does the same.
extern "C" uint32_t AudAoGetOutPortUsed(uint32_t outPort)
{
    if (outPort >= AUDAO_OUT_PORT_NUM) {
        return AUDAO_ERR_PORT_RANGE;
    }
    return g_info.used[outPort].load(std::memory_order_relaxed);
}

extern "C" uint32_t AudAoGetOutPortMap(uint32_t outPort)
{
    if (outPort >= AUDAO_OUT_PORT_NUM) {
        return AUDAO_ERR_PORT_RANGE;
    }
    return g_info.map[outPort].load(std::memory_order_relaxed);
}

// The library's drive callback only posts; the decode tick, the wait and the read message all
// happen on the driver thread.
extern "C" void AudAoDriveSemPost(void)
{
    g_info.sem.Post();
}

// Both parts are needed: with the sending switch on but no code set the answer is still 0.
extern "C" int32_t AudAoIsUltraSending(void)
{
    const UltraPlay &u = g_info.ultra;
    return (u.codeSet.load() != 0u && u.sendConfig.load() != 0u) ? 1 : 0;
}

// Copies sizeof(cpuResCfg) bytes for the record and takes two words out for use. The caller's
// block must hold at least that size, and no less than the 24 bytes read as words.
extern "C" uint32_t AudAOCpuResCfg(const uint8_t *cfg)
{
    if (cfg == nullptr) {
        AO_CHECK_PTR("AudAOCpuResCfg", "pstCpuCfg");
        return AUDAO_ERR_FAIL;
    }
    AoInfo &t = g_info;
    std::memcpy(t.cpuResCfg, cfg, sizeof(t.cpuResCfg));
    uint32_t w[6];
    // Copied rather than cast, since a byte pointer need not be aligned for 32-bit reads. w[3] is
    // then bytes 12 to 15 and w[4] bytes 16 to 19, in the processor's own byte order.
    std::memcpy(w, cfg, sizeof(w));
    t.cpuRes1.store(w[3]);
    t.cpuRes2.store(w[4]);
    AO_LOGW("[%s]AO Cpu<%#x> Cfg OK! ", "AudAOCpuResCfg", w[0]);
    return 0u;
}

// Raised at the end of a period, whereas the count behind AudAoGetProcTimes is raised near its
// start; while a period is in post-processing this one is behind.
extern "C" uint32_t AudAoGetDonePeriods(void)
{
    return g_info.donePeriods.load();
}

extern "C" uint32_t AudAoDriverRunning(void)
{
    return g_info.driverRunning.load();
}

extern "C" void AudAoSetClockForTest(uint64_t (*usNow)(void))
{
    g_clock.store(usNow);
}

// The driver is stopped first, so no thread of this task's own is sending ticks while the state
// below is cleared.
extern "C" void AudAoResetForTest(void)
{
    StopDriver();
    g_info.cmdControlFunc.store(nullptr);
    g_info.setLineInToMainOutFunc.store(nullptr);
    g_info.procOutputDataFunc.store(nullptr);
    g_info.setScoSampleFunc.store(nullptr);
    ResetState();
}

// The order carries meaning: memory functions are registered before the matrix that needs them is
// created, the state is reset before anything fills it, and the driver starts last, when a read
// tick finds the matrix and the chain ready. If the matrix cannot be made, the function leaves
// before the driver starts.
extern "C" uint32_t AudAoInit(void)
{
    (void)AcmSrc_RegMemFunc(AudioMemMalloc, AudioMemFree, AudmTracePrintf);
    (void)AcmMatrix_RegMemFunc(MatrixAlloc, MatrixFree, AudmTracePrintf);
    for (uint32_t level = 0; level < 3u; ++level) {
        (void)AcmSrc_SetTrace(level, 0u);
        (void)AcmMatrix_SetTrace(level, 0u);
    }
    ResetState();
    const uint32_t ret = InitSysMatrix();
    if (ret != 0u) {
        AO_LOGE("[%s]Ao Init Sys Matrix Failed! ret[0x%x]", "AudAoInit", ret);
        AO_LOGE("[%s]AudAoInitCreate Failed!", "AudAoInit");
        return AUDAO_ERR_FAIL;
    }
    RegisterSplit();
    ChainInit();
    const int32_t *aux = AudmGetAuxApaEnable();
    // A missing setting counts as off, the same as a setting of 0.
    g_info.auxApaEnable.store(aux != nullptr && *aux != 0 ? 1u : 0u);
    StartDriver();
    AO_LOGI("[%s]Aud Ao Init Success!!!", "AudAoInit");
    return 0u;
}

// Binds the output library in both directions: its entry points into g_info, then the callback
// table into the library. Returns -1 without a library and 1 when a required entry is missing. A
// failed init command or table registration is only logged and still gives 0.
extern "C" int32_t AudAOInitHalAdapt(void)
{
    const uint32_t reg = AudsCodecStreamRegMapCtrlCb(AudAoSetDecOutMap);
    AO_LOGI("register matrix map ctrl cb for decoder out stream, ret:0x%x", reg);
    AoInfo &t = g_info;
    // Cleared before the lookup, so an early return leaves no pointers from a former binding
    // behind.
    t.cmdControlFunc.store(nullptr);
    t.setLineInToMainOutFunc.store(nullptr);
    t.procOutputDataFunc.store(nullptr);
    t.setScoSampleFunc.store(nullptr);
    void *pair[2] = {nullptr, nullptr};
    (void)AudGetHalLibHandle(pair);
    void *lib = pair[1];
    if (lib == nullptr) {
        return -1;
    }
    auto cmd = reinterpret_cast<AoInfo::CmdFn>(dlsym(lib, "AoAdaptCmdControl"));
    auto line = reinterpret_cast<AoInfo::LineInFn>(dlsym(lib, "AoAdaptSetLineInToMainOut"));
    auto proc = reinterpret_cast<AoInfo::ProcFn>(dlsym(lib, "AoAdaptProcOutputData"));
    auto sco = reinterpret_cast<AoInfo::ScoFn>(dlsym(lib, "AoAdaptSetScoSample"));
    // The SCO entry is left out of this test: a library without it is accepted, and its pointer is
    // checked again before the call further down.
    if (cmd == nullptr || line == nullptr || proc == nullptr) {
        AO_LOGE("[%s]Get Ao Adapt Func Failed!", "AudAOInitHalAdapt");
        return 1;
    }
    // Stored only after the required entries have all been found, so the three are never bound in
    // part by this function.
    t.cmdControlFunc.store(cmd);
    t.setLineInToMainOutFunc.store(line);
    t.procOutputDataFunc.store(proc);
    t.setScoSampleFunc.store(sco);
    if (cmd(0u, nullptr) != AUDAO_HAL_OK) {
        AO_LOGE("[%s]AOADAPT_E_CMD_INIT Failed!", "AudAOInitHalAdapt");
    }
    auto regFn = reinterpret_cast<uint32_t (*)(const AoAdaptCallbackTable *)>(dlsym(lib, "AoAdaptRegCallbackFunc"));
    if (regFn == nullptr) {
        return 0;
    }
    // The table goes by address; the library copies sizeof(AoAdaptCallbackTable) bytes.
    const AoAdaptCallbackTable table = MakeTable();
    // Without a registered table the start settings below are skipped too, though the entry points
    // stay bound.
    if (regFn(&table) != AUDAO_HAL_OK) {
        AO_LOGE("[%s]aoRegCallbackFunc Failed!", "AudAOInitHalAdapt");
        return 0;
    }
    uint32_t v = 1u;
    (void)cmd(10u, &v);
    v = 0u;
    (void)cmd(48u, &v);
    v = 0u;
    (void)cmd(47u, &v);
    if (sco != nullptr) {
        (void)sco(1u);
    }
    return 0;
}

namespace {

// The stream pump tasks the local processor runs read the period's frames: the submix pump
// while the submix read stream is open, the down-stream pump every period. The down-stream
// pump's message carries the input task's sender id, as that pump expects.
void WakeStreamPumps()
{
    const AudmCpuCfg *cpu = AudmGetLocalCpuCfg();
    if (cpu == nullptr) {
        return;
    }
    constexpr uint32_t kStreamSubmix = 5u, kDirectRead = 1u;
    // The stream is only asked about when this processor runs the submix pump at all.
    if (cpu->fmqSubmix != 0 && IsIAEStreamInit(kStreamSubmix, kDirectRead, 0u) != 0) {
        const uint32_t ret = Send(kTaskId, TASKIDX_AUDFMQSUBMIX, AUD_MSG_FMQ_SUBMIX, 0, 0);
        if (ret != 0u) {
            AO_LOGE("[%s]Read SubmixData failed,ret[0x%x]", "AudProAoData", ret);
        }
    }
    if (cpu->fmqDown != 0) {
        const uint32_t ret = Send(TASKIDX_AUDAI, TASKIDX_AUDFMQDOWN, AUD_MSG_FMQ_DOWN, 0, 0);
        if (ret != 0u) {
            AO_LOGE("[%s]AI Snd Msg To FmqRead failed,ret[0x%x]", "AudProAoData", ret);
        }
    }
}

// The ultrasound sender's newest period and switches, taken once a period: a new period takes
// over at the end of the one playing (at once when the code was cleared).
void PullUltrasound()
{
    // Static, which keeps the buffer off the task's stack but makes the function unfit for two
    // callers at once; AudProAoData is its only caller.
    static int16_t period[AUDAO_ULTRA_MAX_SAMPLES];
    AudsUltraSendCtx *ctx = AudsUltraGetCtx();
    if (ctx == nullptr) {
        return;
    }
    // Read once and used for both calls below, so the choice of an immediate start and the switch
    // passed on agree even if the sender changes the code in between.
    const uint32_t codeSet = ctx->codeSet.load();
    const int32_t n = AudsUltraCopyGenerated(period, static_cast<int32_t>(AUDAO_ULTRA_MAX_SAMPLES));
    // With nothing newly generated the signal in play is kept, but the switches are still passed
    // on.
    if (n > 0) {
        (void)AudAoUltraSetSignal(period, static_cast<uint32_t>(n), codeSet == 0u ? 1u : 0u);
    }
    AudAoUltraSetSending(codeSet, ctx->sendConfig.load());
}

}  // namespace

// One output period, run on AUD_MSG_AO_READ from the driver thread: ultrasound first, so the
// period can use it, then the matrix, the post-processing and last the stream pumps, which read
// what the period produced.
extern "C" void AudProAoData(const AudSerMsg *msg)
{
    AoInfo &t = g_info;
    PullUltrasound();
    AoOutDataInfo out = {};
    const uint32_t ret = MatrixFillAndProcess();
    // A matrix failure does not end the period: the time stamp, the counts and the later steps go
    // on with what the port buffers hold.
    if (ret != 0u) {
        AO_LOGE("[%s]Ao Matrix Process Failed! ret[0x%x]", "AudProAoData", ret);
    }
    for (uint32_t i = 0; i < AUDAO_OUT_PORT_NUM; ++i) {
        out.outDataPtr[i] = t.portBuf[i];
    }
    // Twice the frame length: a frameLen of 480 is handed on as 960.
    out.frameLen = t.frameLen.load() * 2u;
    if (out.outDataPtr[AUD_OUTPUT_E_MAINOUT_L] == nullptr || out.outDataPtr[AUD_OUTPUT_E_MAINOUT_R] == nullptr) {
        AO_CHECK_PTR("AudProAoData", "aoOutData.outDataPtr[AUD_OUTPUT_E_MAINOUT_L]");
        return;
    }
    // Called without a message, the period gets time stamp 0.
    t.halTimeStamp.store(msg != nullptr ? msg->sdwParam2 : 0);
    t.ulAOProTimes.fetch_add(1u);
    // Asleep, the matrix has still run and both counts move on, but neither post-processing nor
    // the pumps are started.
    if (t.sleepStatus.load() != 0u) {
        t.donePeriods.fetch_add(1u);
        return;
    }
    PostProc(out);
    WakeStreamPumps();
    t.donePeriods.fetch_add(1u);
}

extern "C" int AudAOMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        AO_CHECK_PTR("AudAOMsgHandler", "osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    // Anything but 0 means the message was not usable; the code goes back to the caller and
    // nothing is dispatched.
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, "AudAOMsgHandler", 1u);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    AudsRecMsg(kTaskId, &msg);
    g_dataMsg = osMsg->dataLen != 0u;
    const uint64_t start = NowUs();
    switch (msg.udwTaskID) {
        case TASKIDX_MCMSG:
        case TASKIDX_AUDAO:
        case TASKIDX_MSC: {
            // Frames from another processor: only a data message carries one.
            const bool data = osMsg->dataLen != 0u;
            // The first parameter is taken as an address only when a data block came along.
            // Otherwise it may be a plain number, so the receivers get null and length 0.
            const auto *frame = data ? reinterpret_cast<const uint8_t *>(msg.sdwParam1) : nullptr;
            const uint32_t len = data ? static_cast<uint32_t>(msg.sdwParam2) : 0u;
            if (msg.uwMsgID == AUDS_MSG_SOFT_UP_DATA) {
                (void)AudAoRcvSoftData(frame, len);
            } else if (msg.uwMsgID == AUDS_MSG_SLOT_DATA) {
                (void)AudAoRcvOutData(frame, len);
            } else {
                AO_LOGE("[%s]UnSupport Msg, Enc Pro Failed! MsgID[0x%x]", "AudAoProAoTaskMsg",
                        static_cast<unsigned>(msg.uwMsgID));
            }
            break;
        }
        case TASKIDX_AUDCTRL: ProCtrlMsg(msg); break;
        // Accepted and ignored; without this case such messages would land in the error log of the
        // default branch.
        case TASKIDX_AUDAI: break;
        case TASKIDX_AUDDEC: ProDecTaskMsg(msg); break;
        case TASKIDX_AIANDROID:
            // Both of the platform recording's messages carry its reference switch.
            if (msg.uwMsgID == AUD_MSG_AEC_ENABLE_NOTICE || msg.uwMsgID == AUD_MSG_RECORDPLAY_NOTICE) {
                g_info.androidRef.store(msg.sdwParam1 != 0 ? 1u : 0u);
            }
            break;
        case TASKIDX_AUDHALAO:
            if (msg.uwMsgID == AUD_MSG_AO_READ) {
                AudProAoData(&msg);
            }
            break;
        default:
            AO_LOGE("[%s]error msg. udwTaskID[%u] uwMsgID[%u].", "AudAOMsgHandler", msg.udwTaskID,
                    static_cast<unsigned>(msg.uwMsgID));
            break;
    }
    // Covers the dispatch as a whole, so for a read tick it is the time of a complete output
    // period.
    const uint64_t took = NowUs() - start;
    if (took > kBlockedUs) {
        AO_LOGW("[%s]Ao pro msg blocked. udwTaskID[%u] uwMsgID[%u].", "AudAOMsgHandler", msg.udwTaskID,
                static_cast<unsigned>(msg.uwMsgID));
    }
    return 0;
}

// Life of the task: wait for the control task, set up, bind the library, announce, run the message
// loop, then undo it. Failures in set-up and binding are logged and the task still goes on to its
// loop, so it is announced either way.
extern "C" int AudAOTaskEntry(OsTaskInfo *self)
{
    (void)self;
    AudWaitForCtrlTskInitOk(kTaskName);
    const uint32_t init = AudAoInit();
    if (init != 0u) {
        AO_LOGE("[%s]Init AO Failed! ret[0x%x]", kTaskName, init);
    }
    (void)OsPthreadSetName(kTaskName);
    AO_LOGI("[%s]AudAOTaskEntry Start OK!", kTaskName);
    (void)AudSetTaskCpuAffinity(kTaskId);
    const int32_t bind = AudAOInitHalAdapt();
    if (bind != 0) {
        AO_LOGE("[%s]Aud AO Hal Adapt Init Failed! lRet[%x]", kTaskName, static_cast<unsigned>(bind));
    }
    // Done before the announcement, so the peers are in place by the time others learn that the
    // task is up.
    InstallStreamPeers(true);
    AudsAnnounceTaskInit(kTaskId);
    AudsGetTaskInfo()->isLoop[kTaskId].store(1u);
    AO_LOGI("[%s]AO SysNotifyTaskStartup OK!", kTaskName);
    // The messages are handled inside this call; the lines after it are the shutdown.
    const int ret = OsMsgTaskRoutineByName(kTaskName);
    if (ret != 0) {
        AO_LOGE("[%s]MsgTaskRoutineByName Failed !! ret = 0x%x", kTaskName, static_cast<unsigned>(ret));
    }
    (void)AudsCodecStreamRegMapCtrlCb(nullptr);
    InstallStreamPeers(false);
    // The driver ends and the matrix goes before the chain is taken down, so no further read tick
    // is sent while that happens.
    StopDriver();
    ChainDeInit();
    ResetDevReads();
    return 0;
}
