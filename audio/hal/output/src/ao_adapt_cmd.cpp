// The output library's face to the engine: the state, the engine's callback table, the 31-row
// command table, the line-in routing switch and the queries.
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "ao_dev_event.h"
#include "ao_play.h"
#include "ao_startup.h"
#include "ao_state.h"
#include "aud_hal_cmd.h"
#include "vyra_audio_halao.h"

namespace {

// Holds the library's one state object and turns numbered commands into changes to it.
// AoAdaptCmdControl finds the row in kCommands and passes the untyped data pointer to its handler,
// which stores the value or goes on to the routing, device-event or startup code. The other
// sources reach the same object through AoState. The engine's callback table is part of this
// state, and commands 5, 14 and 48 lead to code that calls through it, so AoAdaptRegCallbackFunc
// has to come before them.
HalAOInfo g_halAOInfo;

using AoCmdRow = AudHalCmdRow;

// Returns from the function that uses it, so it fits only handlers with a uint32_t result. It
// stands first in them, before data is read or any state changes.
#define AO_CHECK_DATA(data)                                                   \
    do {                                                                      \
        if ((data) == nullptr) {                                              \
            AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "data");   \
            return AO_ADAPT_NULL_PTR;                                         \
        }                                                                     \
    } while (0)

// A command that stores the 32-bit value its data points to.
template <std::atomic<uint32_t> HalAOInfo::*Field>
uint32_t StoreField(void *data)
{
    AO_CHECK_DATA(data);
    (g_halAOInfo.*Field).store(AudHalReadU32(data));
    return AO_ADAPT_OK;
}

// The slot is a template argument, so each table row gets its own function with the index fixed at
// compile time; row 13, for instance, writes AO_ST_INNER_SPK_ENABLE.
template <uint32_t Index>
uint32_t StoreState(void *data)
{
    AO_CHECK_DATA(data);
    g_halAOInfo.st[Index].store(AudHalReadU32(data));
    return AO_ADAPT_OK;
}

// Here data is the destination: the caller provides room for 32 bits, and row 26, for example,
// puts 16 there.
template <uint32_t Value>
uint32_t WriteConstant(void *data)
{
    AO_CHECK_DATA(data);
    AudHalWriteU32(data, Value);
    return AO_ADAPT_OK;
}

// Only lowers the run flag. It waits for no thread, and the callbacks and settings stay as they
// are.
uint32_t AoAdaptUnInit(void *)
{
    g_halAOInfo.aoThreadRunFlag.store(0);
    AUD_HAL_INFO("Ao adapt uninit success");
    return AO_ADAPT_OK;
}

uint32_t AoAdaptSetCpuInfo(void *data)
{
    AO_CHECK_DATA(data);
    uint32_t v[4];
    // data must hold four consecutive 32-bit values, 16 bytes in all; copying them out puts no
    // alignment demand on the caller's pointer.
    memcpy(v, data, sizeof(v));
    HalAOInfo &s = g_halAOInfo;
    s.isCodecCpu = v[0];
    s.is3ACpu = v[1];
    s.isMasterCpu = v[2];
    s.isOpsOnCpu = v[3];
    return AO_ADAPT_OK;
}

uint32_t AoAdaptSetAoMatrix(void *)
{
    uint32_t ret = AudAOInitAOMap();
    if (ret != 0) {
        AUD_HAL_ERROR("SetAoMatrix to default Failed! ret<%#x>", ret);
        return AO_ADAPT_FAILED;
    }
    // Reached only when the engine took the matrix; after a failure the map-test value stays as it
    // was. The detailed code goes to the log, while the caller gets AO_ADAPT_FAILED.
    g_halAOInfo.st[AO_ST_AIO_MAP_TEST].store(0);
    return AO_ADAPT_OK;
}

// Accepts the command without looking at data, so even a null pointer gets AO_ADAPT_OK, and no
// state changes.
uint32_t AoAdaptSetMainPlayDevmode(void *)
{
    return AO_ADAPT_OK;
}

uint32_t AoAdaptGetInnerSpkSelected(void *data)
{
    AO_CHECK_DATA(data);
    // Each automatic device d owns two slots, 2d for plugged and 2d + 1 for selected; the + 1
    // reads the selected one.
    AudHalWriteU32(data, g_halAOInfo.st[AO_ST_AUTO_DEV + 2u * AO_AUTO_DEV_INNER_SPK + 1u].load());
    return AO_ADAPT_OK;
}

uint32_t AoAdaptSetAudSleepState(void *data)
{
    AO_CHECK_DATA(data);
    HalAOInfo &s = g_halAOInfo;
    s.audSleepState.store(AudHalReadU32(data));
    // The silence count runs from the last sleep command, so it restarts on every device even if
    // the same value is stored again.
    for (AudPcmDevInfo &d : s.devices) {
        d.silenceSinceSleepChange = 0;
    }
    return AO_ADAPT_OK;
}

uint32_t AoAdaptSetLineOutInsert(void *data)
{
    AO_CHECK_DATA(data);
    uint32_t inserted = AudHalReadU32(data);
    g_halAOInfo.st[AO_ST_PORT_INSERT + AO_PORT_LINE_OUT].store(inserted);
    // The port slot alone does not move the sound. This call records the plug state for the
    // automatic choice too and chooses again under the current mode.
    AudAoProcAutoOutputModeDevChange(AO_AUTO_DEV_LINE_OUT, inserted);
    return AO_ADAPT_OK;
}

uint32_t AoAdaptSetFrameLen(void *data)
{
    AO_CHECK_DATA(data);
    uint32_t ms = AudHalReadU32(data);
    g_halAOInfo.st[AO_ST_FRAME_LEN_MS].store(ms);
    // The sample count depends on the frame length, so both are updated in the same command.
    AudUpdateSampleNum(static_cast<int32_t>(ms));
    return AO_ADAPT_OK;
}

uint32_t AoAdaptSetOutputOn(void *data)
{
    AO_CHECK_DATA(data);
    AoOutputOnCmd cmd;
    memcpy(&cmd, data, sizeof(cmd));
    // The number is an offset into the shared st array; a larger one would land beyond the slots
    // reserved for equipment.
    if (cmd.equipment >= AUD_OUTPUT_EQUIP_NUM) {
        return AO_ADAPT_NOT_LISTED;
    }
    g_halAOInfo.st[AO_ST_EQUIP_ON + cmd.equipment].store(cmd.on);
    AUD_HAL_INFO("aoadapt output[%d] on[%d].", static_cast<int>(cmd.equipment), static_cast<int>(cmd.on));
    return AO_ADAPT_OK;
}

uint32_t AoAdaptSetSysSpeakMute(void *data)
{
    AO_CHECK_DATA(data);
    uint32_t v = AudHalReadU32(data);
    // IsAoEnable reads this first: while it is nonzero, output counts as disabled whatever the
    // sleep state says.
    g_halAOInfo.sysSpeakMute.store(v);
    AUD_HAL_INFO("set ao adapt set system speak mute [%d].", static_cast<int>(v));
    return AO_ADAPT_OK;
}

uint32_t AoAdaptReopenIisOut(void *data)
{
    AO_CHECK_DATA(data);
    // Nothing is closed or opened here. Devices 0 and 1 are merely marked as not open and in need
    // of reopening; data is tested for null but its value is not used.
    for (uint32_t id = 0; id < 2; ++id) {
        AudPcmDevInfo &d = g_halAOInfo.devices[id];
        d.pcmOpenFlag.store(0);
        d.needReOpen.store(1);
    }
    return AO_ADAPT_OK;
}

// The table names 0 to 3; a larger mode would index past the line-out rules.
uint32_t AoAdaptSetLineOutMode(void *data)
{
    AO_CHECK_DATA(data);
    uint32_t mode = AudHalReadU32(data);
    if (mode > AO_LINE_OUT_MODE_MAX) {
        AUD_HAL_ERROR("Invalid mainLineOutMode <%#x>", mode);
        return AO_ADAPT_NOT_LISTED;
    }
    g_halAOInfo.mainLineOutMode.store(mode);
    return AO_ADAPT_OK;
}

uint32_t AoAdaptSetOutPutType(void *data)
{
    AO_CHECK_DATA(data);
    uint32_t mode = AudHalReadU32(data);
    if (mode > AO_OUTPUT_MODE_MAX) {
        AUD_HAL_ERROR("Invalid mainOutputType <%#x>", mode);
        return AO_ADAPT_NOT_LISTED;
    }
    // Mode 5 makes Bluetooth count as plugged, and any other mode as unplugged. This must precede
    // the switch event, which scans the plugged slots to choose the device.
    g_halAOInfo.st[AO_ST_AUTO_DEV + 2u * AO_AUTO_DEV_BLUETOOTH].store(mode == 5u ? 1u : 0u);
    AudAoAutoSwitchOutPutTypeEvent(mode);
    return AO_ADAPT_OK;
}

// Only playback (2) and virtual-device (4) events concern the output side.
uint32_t AoAdaptProcDevEvent(void *data)
{
    AO_CHECK_DATA(data);
    AudMonitEventInfo event;
    memcpy(&event, data, sizeof(event));
    // Events of other directions are dropped but still answered with AO_ADAPT_OK, and so are those
    // whose processing fails.
    if (event.direct == AUD_PCM_DIRECT_OUT || event.direct == AUD_PCM_DIRECT_SOURCE_PLAY) {
        (void)AudHaoProMonitorEvent(&event);
    }
    return AO_ADAPT_OK;
}

uint32_t AoAdaptInit(void *)
{
    HalAOInfo &s = g_halAOInfo;
    s.aoThreadRunFlag.store(1);
    s.farrowFilterReady.store(0);
    s.freqSplitReady.store(0);
    s.PcmReopenScheme.store(1);
    s.st[AO_ST_PCM_DEVICE_REOPEN_TIMES].store(0);
    s.st[AO_ST_PCM_REOPEN_SEC_TIME].store(0);
    s.st[AO_ST_PORT_INSERT + AO_PORT_HDMI1].store(0);
    AudAoRearmStartLogs();
    for (AudPcmDevInfo &d : s.devices) {
        // The command may come more than once, and initialising a mutex that may be in use is
        // undefined, so each device's mutex is set up only the first time.
        if (!d.mutexReady) {
            (void)OsMutexInitRecursive(&d.mutex);
            d.mutexReady = true;
        }
    }
    AUD_HAL_INFO("Ao adapt init success");
    return AO_ADAPT_OK;
}

// Command 3: the engine's configuration directory starts the output with the playback routine
// on every device thread.
uint32_t AoAdaptSetTerminalType(void *data)
{
    AO_CHECK_DATA(data);
    char dir[AO_CONFIG_PATH_MAX] = {};
    // The text may be shorter than the buffer: copy up to its terminator only. A directory this
    // long cannot hold the configuration file's path.
    const char *text = static_cast<const char *>(data);
    // strnlen gives sizeof(dir) when it meets no terminator within the buffer, so the longest
    // accepted text is AO_CONFIG_PATH_MAX - 1 characters.
    size_t n = strnlen(text, sizeof(dir));
    if (n == sizeof(dir)) {
        AUD_HAL_ERROR("config dir too long");
        return AO_ADAPT_FAILED;
    }
    // The terminator is not copied; it comes from the zero-filled array.
    memcpy(dir, text, n);
    if (AudsAOAdaptInit(dir, AudOutPlay) != 0) {
        AUD_HAL_ERROR("Aud Init AO Adapt Failed!");
        return AO_ADAPT_FAILED;
    }
    return AO_ADAPT_OK;
}

// Searched from the top by code, so rows need no numeric order (44 stands between 10 and 11), but
// a code must appear only once, as the first match wins. A new row also changes the count asserted
// below.
const AoCmdRow kCommands[] = {
    {AOADAPT_E_CMD_INIT, AoAdaptInit},
    {AOADAPT_E_CMD_UNINIT, AoAdaptUnInit},
    {AOADAPT_E_CMD_SET_CPU_INFO, AoAdaptSetCpuInfo},
    {AOADAPT_E_CMD_SET_TERM_TYPE, AoAdaptSetTerminalType},
    {4, WriteConstant<1>},   // AoAdaptGetIsExistInnerSpk
    {5, AoAdaptSetAoMatrix},
    {6, WriteConstant<2>},   // AoAdaptGetMaxMainOutNum
    {7, StoreField<&HalAOInfo::spkFreqSplitEnable>},
    {8, StoreField<&HalAOInfo::enableFarrow>},
    {9, StoreState<AO_ST_TERM_SHUT_DOWN>},
    {10, AoAdaptSetMainPlayDevmode},
    {44, AoAdaptGetInnerSpkSelected},
    {11, AoAdaptSetAudSleepState},
    {12, StoreField<&HalAOInfo::srEnable>},
    {13, StoreState<AO_ST_INNER_SPK_ENABLE>},
    {14, AoAdaptSetLineOutInsert},
    {15, StoreState<AO_ST_PLAY_COMPOUND>},
    {16, StoreState<AO_ST_AIO_MAP_TEST>},
    {17, StoreField<&HalAOInfo::waOn>},
    {18, StoreField<&HalAOInfo::waLocalPlay>},
    {19, StoreField<&HalAOInfo::eshareOn>},
    {20, StoreField<&HalAOInfo::eshareLocalPlay>},
    {24, AoAdaptSetFrameLen},
    {25, StoreState<AO_ST_SAMPLE_RATE_IDX>},
    {26, WriteConstant<16>},  // AoAdaptGetPerBit
    {35, AoAdaptSetOutputOn},
    {28, AoAdaptSetSysSpeakMute},
    {AOADAPT_E_CMD_DEVICE_EVENT, AoAdaptProcDevEvent},
    {46, AoAdaptReopenIisOut},
    {47, AoAdaptSetLineOutMode},
    {48, AoAdaptSetOutPutType},
};
static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == 31, "31 output commands");

// Goes through all pairs without stopping, so an input listed twice is switched in both places. An
// input the map does not list is not added.
void UpdateOutPortMap(AcmStMatrixOutportMap *map, uint32_t input, uint32_t enable)
{
    for (uint32_t i = 0; i < AUD_MATRIX_INPORT_PAIRS; ++i) {
        if (map->inPort[i].inPortIndex == input) {
            map->inPort[i].enable = enable;
        }
    }
}

}  // namespace

HalAOInfo &AoState()
{
    return g_halAOInfo;
}

// The atomic members keep HalAOInfo from being assigned as a whole, so fields are put back one by
// one, and a new field needs its own line here.
void AoStateResetForTest(void)
{
    HalAOInfo &s = g_halAOInfo;
    s.terminalType = 10;
    for (auto *flag : {&s.aoThreadRunFlag, &s.PcmReopenScheme, &s.iisNeedReset, &s.iisReopenTest, &s.audSleepState,
                       &s.sysSpeakMute, &s.srEnable, &s.enableFarrow, &s.spkFreqSplitEnable, &s.farrowFilterReady,
                       &s.freqSplitReady, &s.lowFreqSpkSplitEnable, &s.mainPlayDevMode, &s.mainOutPutType,
                       &s.mainLineOutMode, &s.waOn, &s.waLocalPlay, &s.eshareOn, &s.eshareLocalPlay, &s.scoSample}) {
        flag->store(0);
    }
    for (auto &v : s.activeAoThread) {
        v.store(0);
    }
    for (auto &v : s.st) {
        v.store(0);
    }
    s.isCodecCpu = s.is3ACpu = s.isMasterCpu = s.isOpsOnCpu = 0;
    // Device records as a fresh load has them (threads must have been stopped before).
    for (AudPcmDevInfo &d : s.devices) {
        // The mutex and mutexReady are left alone, so a later AoAdaptInit does not initialise a
        // live mutex again.
        d.defaultOpen = 0;
        d.deviceIsUsed = 0;
        d.procFunc = nullptr;
        d.cardId = 0;
        d.needReOpen.store(0);
    }
    memset(s.freqSplit, 0, sizeof(s.freqSplit));
    AudAoScoRelease();
    memset(&s.callback, 0, sizeof(s.callback));
    // With 1 here, the first switch to the built-in speaker is no off-to-on change and starts no
    // clearing period.
    s.innerSpkOn = 1;
    s.crossover = AoCrossoverState();
}

extern "C" {

uint32_t AoAdaptCmdControl(uint32_t command, void *data)
{
    for (const AoCmdRow &row : kCommands) {
        if (row.code == command) {
            return row.handler(data);
        }
    }
    // Commands 35, 47 and 48 return the same code for a value out of range, so it does not always
    // mean an unknown command.
    return AO_ADAPT_NOT_LISTED;
}

uint32_t AoAdaptRegCallbackFunc(const AoAdaptCallbackTable *table)
{
    if (table == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "callbackFuncPtr");
        return AO_ADAPT_NULL_PTR;
    }
    HalAOInfo &s = g_halAOInfo;
    memcpy(&s.callback, table, sizeof(s.callback));
    // Set before the message below, so that this message already goes to the logger just
    // registered.
    SetAudAdaptLogFuncPtr(s.callback.logFunc);
    AUD_HAL_INFO("RegCallbackFunc success!!!");
    (void)AudSetAdaptCapDataFunc(
        reinterpret_cast<AudCapDataFunc>(reinterpret_cast<void (*)(void)>(s.callback.capDataFunc)));
    return AO_ADAPT_OK;
}

uint32_t AoAdaptSetScoSample(uint32_t value)
{
    g_halAOInfo.scoSample.store(value);
    AUD_HAL_INFO("Adapt Set ScoSample[%d]", static_cast<int>(value));
    return AO_ADAPT_OK;
}

void AoAdaptSetLineInToMainOut(const AoLineInMatrixInfo *matrix, uint32_t type, uint32_t enable)
{
    if (matrix == nullptr || matrix->outPortMaps == nullptr) {
        return;
    }
    // Any nonzero enable is stored as 1.
    const uint32_t on = enable != 0 ? 1u : 0u;
    AcmStMatrixOutportMap *maps = matrix->outPortMaps;
    UpdateOutPortMap(&maps[0], 32, on);  // AUD_INPUT_E_TRS1_L
    UpdateOutPortMap(&maps[0], 38, on);  // AUD_INPUT_E_RCA_L
    if (type == 2 || type == 3) {
        // Type 2 needs at least two maps behind outPortMaps and type 3 at least three. Other types
        // switch only the left inputs in map 0.
        AcmStMatrixOutportMap *right = &maps[type == 2 ? 1 : 2];
        UpdateOutPortMap(right, 33, on);  // AUD_INPUT_E_TRS1_R
        UpdateOutPortMap(right, 39, on);  // AUD_INPUT_E_RCA_R
    }
}

void AcmSrcTracePrintf(const char *, ...) {}

HalAOInfo *AudGetHalAOInfoPtr(void)
{
    return &g_halAOInfo;
}

AoAdaptCallbackTable *AudAoCallback(void)
{
    return &g_halAOInfo.callback;
}

AudPcmDevInfo *AudGetOutPcmDevInfoById(uint32_t id)
{
    return id < AO_PCM_DEV_NUM ? &g_halAOInfo.devices[id] : nullptr;
}

AudPcmDevInfo *AudHalAoGetPcmDev(uint32_t id)
{
    if (id >= AO_PCM_DEV_NUM) {
        // Differs from AudGetOutPcmDevInfoById only in logging a bad number; both return null for
        // it.
        AUD_HAL_LOG(3, "error device id: %d", static_cast<int>(id));
        return nullptr;
    }
    return &g_halAOInfo.devices[id];
}

uint32_t AudIsAoI2sPcm(uint32_t id)
{
    return (id == 0 || id == 1 || id == 11) ? 1u : 0u;
}

uint32_t IsAoEnable(void)
{
    const HalAOInfo &s = g_halAOInfo;
    // Mute wins over everything. Without it, a nonzero sleep state disables output unless srEnable
    // is set: sleep 1 with srEnable 0 gives 0, with srEnable 1 gives 1.
    return (s.sysSpeakMute.load() == 0 && (s.srEnable.load() != 0 || s.audSleepState.load() == 0)) ? 1u : 0u;
}

uint32_t AudCanSndDataToMaec(void)
{
    const HalAOInfo &s = g_halAOInfo;
    // With no reset counted the reference may go at once; otherwise the run time must have reached
    // 10. The signed comparison makes a stored 0xFFFFFFFF count as -1, hence as not yet running
    // long enough.
    return (static_cast<int32_t>(s.st[AO_ST_IIS_OUT1_RUN_TIME].load()) >= 10 || s.st[AO_ST_IIS_RESET_CNT].load() == 0)
               ? 1u
               : 0u;
}

}
