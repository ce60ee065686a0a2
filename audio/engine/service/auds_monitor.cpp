// The device monitor task AUDMONIT (auds_monitor.h): the monitor library's callbacks on its own
// threads, and the task's messages on the AUDMONIT thread.
#include "aud_msg_ids.h"
#include "auds_monitor.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "aud_task_parse.h"
#include "audio_device.h"
#include "audm_dev_caps.h"
#include "audm_dev_caps_internal.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"
#include "auds_aitask.h"
#include "auds_ao_proc.h"
#include "auds_ctrltask.h"
#include "auds_monitor_internal.h"
#include "auds_ultrasound.h"
#include "vyra_audio_dev_monitor.h"
#include "vyra_os_thread.h"

namespace {

constexpr const char *kTaskName = "AUDMONIT";

// Direction codes carried by the endpoint records and handed back to the monitor library. Device
// events use a wider set: EventData also takes 4 as output.
constexpr uint32_t kDirectIn = 1u;
constexpr uint32_t kDirectOut = 2u;
constexpr uint32_t kStateActive = 1u;
// Adapt ids that AddEndpoint gives the entries it creates. OutDeviceSwitch selects on the same
// number, so a changed 18 here must be changed in its case label too.
constexpr uint32_t kAdaptSoftMic = 30u;
constexpr uint32_t kAdaptSoftSpk = 18u;
constexpr uint32_t kAdaptByomMic = 59u;
constexpr uint32_t kPortAiUac = 8u;
constexpr uint32_t kPortAoUac = 15u;
constexpr uint32_t kPortUltra = 26u;
// Heartbeats between two temperature reports.
constexpr uint32_t kTempEvery = 60u;
// Looked for as a substring of the endpoint's name, so a name with text before or after it matches
// as well.
constexpr const char *kByomSpkName = "Sonelle(App)";

// Device kind code to the entry's dev word; other codes as the last column.
constexpr uint32_t kInDev[14] = {13, 5, 13, 13, 3, 13, 14, 13, 13, 1, 4, 13, 0, 13};
// Indexed by the same kind code as kInDev. For example kind 8 gives 1 for an output, while the
// same kind gives 13 for an input.
constexpr uint32_t kOutDev[14] = {11, 11, 3, 12, 11, 9, 11, 13, 1, 11, 11, 2, 11, 0};

// The next port id to hand out for each direction. A counter moves on only after the table has
// taken the entry, so a failed add leaves its id for the next endpoint.
std::atomic<uint32_t> g_nextIn{AUDS_MONIT_IN_PORT_BASE};
std::atomic<uint32_t> g_nextOut{AUDS_MONIT_OUT_PORT_BASE};
std::mutex g_addMu;  // one add at a time: the name clash, the slot and the counter go together
// Set once PortListMsg has run the library's init and cleared when the task's message loop ends.
// UacStreamState forwards nothing while it is false.
std::atomic<bool> g_started{false};
// The output task's port list sent before this task was on the bus, and whether the task runs
// (its queue on the bus), under g_earlyMu.
std::mutex g_earlyMu;
std::vector<uint32_t> g_earlyPorts;
bool g_taskRuns = false;
// Set by the first readable UAC state message and kept until AudsMonitorReset. From then on,
// switching the output with adapt id 16 updates its plug state and no longer runs the mixer.
std::atomic<bool> g_uacSeen{false};
// The UAC stream states the device events report (monitor thread) and the task sends on.
std::atomic<uint32_t> g_uacInState{0};
std::atomic<uint32_t> g_uacOutState{0};
// The last open states the task handled (AUDMONIT thread).
std::atomic<uint32_t> g_lastUacIn{0};
std::atomic<uint32_t> g_lastUacOut{0};
// The last loud state passed on to the output task. It starts as quiet, so a first report of quiet
// counts as no change and sends nothing.
std::atomic<uint32_t> g_spkLoud{0};
std::atomic<uint32_t> g_heartbeats{0};
// The ultrasound input's two requesters.
std::atomic<uint32_t> g_ultraByUltra{0};
// One flag per requester, so that one of them letting go does not switch off a microphone the
// other still needs. AudMonitUltraMicActive combines them with OR.
std::atomic<uint32_t> g_ultraByOther{0};

std::mutex g_opsMu;
AudsMonitorOps g_ops = AudsMonitorLibraryOps();

// Returns a copy, so g_opsMu is not held while a library function runs. A caller that took its
// copy before AudsMonitorSetOps goes on with the old set.
AudsMonitorOps Ops()
{
    std::lock_guard<std::mutex> lock(g_opsMu);
    return g_ops;
}

#define MON_LOGE(...) AUDS_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define MON_LOGW(...) AUDS_LOG(AUDM_LOG_LEVEL_WARN, __VA_ARGS__)
#define MON_LOGI(...) AUDS_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)
#define MON_CHECK_PTR(name) MON_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, (name))

const AudmXmlCfg &Cfg()
{
    return *AudmGetXmlCfg();
}

// This process runs the codecs and the voice processing itself: the UAC states stay here.
bool RunsCodecAndApa()
{
    // When the two CPUs differ, the stream states are sent to the master CPU, both on a change and
    // with the heartbeat.
    return Cfg().localCpu == Cfg().codecCpu;
}

// Sends two plain values. The last argument is 0 here, while the senders in this file that pass
// the address and size of a block use 1. The sender is given as TASKIDX_AUDCTRL although the code
// runs in the monitor.
uint32_t Post(uint32_t dst, uint16_t id, intptr_t p1, int32_t p2)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudsTransferMsg(TASKIDX_AUDCTRL, dst, &m, 0u);
}

// The port id is widened from an unsigned value, so 0xAA000000 stays positive in a 64-bit
// parameter. The receiving side of this file casts back to uint32_t in the same way.
uint32_t ToManager(uint16_t id, uint32_t p1)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = static_cast<intptr_t>(p1);
    return AudsSendSimpleMsgToAudmCtrl(&m);
}

// Packs the change into 8 bytes: the code in bytes 0..1, zeros in 2..3, the port id in 4..7.
// Callers pass 257 and 256 for an added input and output, 1 and 0 for a removed input and output,
// so bit 8 means added and bit 0 means input. The block lives on this stack frame, so its address
// is good only until the return.
void ListChange(uint16_t code, uint32_t portId)
{
    uint8_t block[8] = {0};
    std::memcpy(block, &code, sizeof(code));
    std::memcpy(block + 4, &portId, sizeof(portId));
    AudSerMsg m = {};
    m.uwMsgID = AUDS_MSG_SYS_DEV_LITS_CHANGE;
    m.sdwParam1 = reinterpret_cast<intptr_t>(block);
    m.sdwParam2 = static_cast<int32_t>(sizeof(block));
    (void)AudsSendDataMsgToAudmCtrl(&m);
}

// Returns the live table, not a copy. The code here walks its slots under audm_caps::Mutex().
audm_caps::Table &TableOf(bool input)
{
    return input ? audm_caps::In() : audm_caps::Out();
}

// The used entry with that endpoint id; call with the tables' lock held.
AudmDevCapacity *FindLocked(bool input, const AudWChar *id)
{
    // The pointer returned leads into the table, so it may be used only while the caller still
    // holds the lock. Callers copy out what they need before they release it. Free slots are
    // skipped, as they can still hold an old id.
    audm_caps::Table &t = TableOf(input);
    for (AudmDevCapacity &e : t.slots) {
        if (e.slotUsed != 0u && audm_caps::SameDeviceId(e, id)) {
            return &e;
        }
    }
    return nullptr;
}

// Copies the endpoint's id into the entry's inline field, cut to the field.
void CopyId(AudWChar *dst, const AudWChar *src)
{
    uint32_t i = 0;
    // Stops one element short of the field, which leaves room for the terminator even when the id
    // is longer than the field.
    for (; i + 1u < AUDM_DEV_ID_LEN && src[i] != 0; ++i) {
        dst[i] = src[i];
    }
    dst[i] = 0;
}

std::string NameOf(const AudIMMDeviceInfo *info)
{
    // The length is bounded by the field, so a name that fills it with no terminator is still read
    // within the record.
    return std::string(info->name, strnlen(info->name, sizeof(info->name)));
}

void MonitLogV(int32_t level, const char *format, va_list args)
{
    // The text is formatted here first and then passed on as an argument of "%s", so a percent
    // sign in a device name is not taken as a format again. Text beyond 2047 characters is cut.
    char text[2048];
    (void)vsnprintf(text, sizeof(text), format, args);
    (void)AudsSlaveLog(level, __FILE__, __LINE__, "[%s] %s", "MONIT", text);
}

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments against the format string.
void MonitLog(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void MonitLog(int32_t level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    MonitLogV(level, format, args);
    va_end(args);
}

// Takes the library's ordinary log lines. The first three parameters are ignored and the line goes
// out at level 1; the error callback below does the same at level 3.
void AudMonitLogCallback(const char *, int32_t, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    MonitLogV(1, format, args);
    va_end(args);
}

void AudMonitErrLogCallback(const char *, int32_t, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    MonitLogV(3, format, args);
    va_end(args);
}

void PrintEvent(const AudMonitEventInfo *e)
{
    MonitLog(1, "eventType:[%u] %s, portType:%s, cardId = %d, deviceId = %d, direct = %d, insert = %d, hasRate = %d, "
                "streamState = %d",
             e->eventType, MonitEventTypeName(e->eventType), MonitPortTypeName(e->portType), e->cardId, e->deviceId,
             static_cast<int>(e->direct), e->insert, e->hasRate, e->streamState);
    const AudMonitPcmConfig &p = e->pcmConfig;
    MonitLog(1, "pcmConfig : {card : %d, device : %d, direct : %d, channels : %d, rate : %d, period_size : %d, "
                "period_count : %d, format : %d}",
             static_cast<int>(p.card), static_cast<int>(p.device), static_cast<int>(p.direct),
             static_cast<int>(p.channels), static_cast<int>(p.rate), static_cast<int>(p.period_size),
             static_cast<int>(p.period_count), static_cast<int>(p.format));
}

void SendUacStateToMaster()
{
    // The order is fixed: input state first, output state second. UacStreamState on the receiving
    // side reads them at offsets 0 and 4. The message names AUDMONIT as sender and target, a
    // sender that AudMonitorMsgHandler accepts. A send that failed is made up for by the next
    // heartbeat, which sends the current pair again.
    uint32_t pair[2] = {g_uacInState.load(), g_uacOutState.load()};
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_UAC_STREAM_STATE;
    m.sdwParam1 = reinterpret_cast<intptr_t>(pair);
    m.sdwParam2 = static_cast<int32_t>(sizeof(pair));
    const uint32_t ret = AudsTransferMsg2DstCpu(static_cast<uint32_t>(Cfg().masterCpu), TASKIDX_AUDMONIT,
                                                TASKIDX_AUDMONIT, &m, 1u);
    if (ret != 0u) {
        MON_LOGE("audio Monitor send uac stream state failed, ret[%d]", static_cast<int>(ret));
    }
}

// ---- Adding and removing endpoints ----------------------------------------------------------

void AddEndpoint(const AudIMMDeviceInfo *info)
{
    const bool input = info->direct == kDirectIn;
    if (!input && info->direct != kDirectOut) {
        return;
    }
    const std::string name = NameOf(info);
    // Inactive endpoints are normally left out and are added when AudMonitStateChangeCallback
    // reports them active. With isCorvalink set they are entered at once with active = 0, because
    // that callback then updates the flag and adds nothing.
    if (info->state != kStateActive && Cfg().isCorvalink == 0) {
        MON_LOGW("device:%s not active.", name.c_str());
        return;
    }
    // The entry is built on the heap, which keeps the whole capability record off the calling
    // thread's stack.
    std::vector<AudmDevCapacity> box(1);
    AudmDevCapacity &e = box[0];
    // Clears the whole record, so fields not set below are zero when the entry is handed to the
    // table.
    std::memset(&e, 0, sizeof(e));
    e.adaptId = input ? kAdaptSoftMic : kAdaptSoftSpk;
    e.portType = input ? AUDM_PORT_SOFT_MIC : AUDM_PORT_SOFT_SPK;
    e.active = info->state == kStateActive ? 1u : 0u;
    CopyId(e.deviceId, info->id);
    // A kind code of 14 or more is read as 0, which keeps the lookup inside the tables: such an
    // input gets 13 and such an output 11.
    const uint32_t kind = info->kind < 14u ? info->kind : 0u;
    e.dev = input ? kInDev[kind] : kOutDev[kind];
    e.sampleRate = info->rate;
    e.isDefault = info->isDefault;
    e.isMuted = info->isMuted;
    // Turns the level into percent and drops the fraction: 0.556 becomes 55. The step through
    // int32_t matters for a negative level, since converting a negative float straight to an
    // unsigned type is undefined in C++.
    e.volume = static_cast<uint32_t>(static_cast<int32_t>(info->volLevel * 100.0f));

    // Held to the end of the function. The table's lock is taken inside it, so code that needs
    // both must take g_addMu first.
    std::lock_guard<std::mutex> add(g_addMu);
    std::atomic<uint32_t> &counter = input ? g_nextIn : g_nextOut;
    // Only read here; the counter moves at the end, after the entry was accepted. g_addMu keeps a
    // second add from reading the same value in between.
    e.portId = counter.load();
    uint32_t same = 0;
    {
        std::lock_guard<std::mutex> lock(audm_caps::Mutex());
        for (const AudmDevCapacity &c : TableOf(input).slots) {
            // Counts the used entries whose name contains this one. With "Mic" and "Mic - 1" in
            // the table a new "Mic" counts two and becomes "Mic - 2". An empty name is left out
            // because strstr finds an empty string in any text.
            if (c.slotUsed != 0u && !name.empty() && std::strstr(c.devName, name.c_str()) != nullptr) {
                ++same;
            }
        }
    }
    std::string full = name;
    if (same != 0u) {
        full += " - " + std::to_string(same);
    }
    // The name and its terminator must fit the field, so the longest name kept is
    // AUDM_DEV_NAME_LEN - 1 bytes. Without the cut the copy below would run past devName.
    if (full.size() >= AUDM_DEV_NAME_LEN) {
        MON_LOGE("rename friendlyName err!");
        full.resize(AUDM_DEV_NAME_LEN - 1u);
    }
    std::memcpy(e.devName, full.c_str(), full.size() + 1u);
    e.phyJack = 0u;
    // An input is described as one sub-device with jack detection, gain, enable and volume display
    // switched on. An output gets two sub-devices under the same name.
    if (input) {
        e.subDevNum = 1u;
        e.subDevs[0].subDev = 0u;
        e.subDevs[0].equipId = kAdaptSoftMic;
        std::memcpy(e.subDevs[0].subDevName, e.devName, sizeof(e.devName));
        e.phyJack = 1u;
        e.plugDetect = 1u;
        e.gainCtrl = 1u;
        e.enableCtrl = 1u;
        e.volDisplay = 1u;
        // Marked as microphone input only when the configured softType is 3.
        e.micInput = Cfg().softType == 3 ? 1u : 0u;
    } else {
        e.subDevNum = 2u;
        // The two halves of the output get sub-device numbers 0 and 1 with equipment ids 40 and
        // 41.
        for (uint32_t i = 0; i < 2u; ++i) {
            e.subDevs[i].subDev = i;
            e.subDevs[i].equipId = 40u + i;
            std::memcpy(e.subDevs[i].subDevName, e.devName, sizeof(e.devName));
        }
    }
    const uint32_t n = input ? AudmAddInDeviceCapacity(&e) : AudmAddOutDeviceCapacity(&e);
    // Zero means the table did not take the entry. The function returns before any message is sent
    // and before the counter moves, so nobody hears of this port id and the next add uses it.
    if (n == 0u) {
        uint32_t size = 0;
        (void)(input ? AudmGetInputDevCaps(&size) : AudmGetOutputDevCaps(&size));
        MON_LOGE(input ? "AudmAddInDeviceCapacity failed:{protId:%#x, name: %s, listSize:%d}"
                       : "AudmAddOutDeviceCapacity failed:{protId:%#x, name: %s, listSize:%d}",
                 e.portId, e.devName, static_cast<int>(size));
        return;
    }
    // Announced after the entry is in the table, so a receiver that looks the port up can find it.
    ListChange(input ? 257u : 256u, e.portId);
    (void)ToManager(input ? AUDS_MSG_SYS_INPUT_DEV_EVENT : AUDS_MSG_SYS_OUTPUT_DEV_EVENT, e.portId);
    counter.fetch_add(1u);
    MON_LOGI(input ? "addMic:{protId:%#x, name: %s, isdefault:%u, volLevel:%.2f, isMuted:%u}"
                   : "addSPK:{protId:%#x, name: %s, isdefault:%u, volLevel:%.2f, isMuted:%u}",
             e.portId, e.devName, static_cast<unsigned>(info->isDefault), static_cast<double>(info->volLevel),
             static_cast<unsigned>(info->isMuted));
}

void RemoveEndpoint(const AudIMMDeviceInfo *info)
{
    const bool input = info->direct == kDirectIn;
    if (!input && info->direct != kDirectOut) {
        return;
    }
    uint32_t portId = 0;
    std::string name;
    {
        // The port id and the name are copied out under the lock, because the entry pointer is not
        // valid after it. The lock ends with this block, and the deletion then goes by port id.
        std::lock_guard<std::mutex> lock(audm_caps::Mutex());
        const AudmDevCapacity *e = FindLocked(input, info->id);
        if (e == nullptr) {
            MON_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudMonitDelDeviceCallback", "caps");
            return;
        }
        portId = e->portId;
        name = e->devName;
    }
    MON_LOGI(input ? "audio del in device[%s:%#x]." : "audio del out device[%s:%#x].", name.c_str(), portId);
    if (input) {
        AudmDelInDeviceCapacity(portId);
    } else {
        AudmDelOutDeviceCapacity(portId);
    }
    // Both messages use the saved port id, as the entry is already gone. The event message is the
    // same one an add sends; the code in the list change, 1 or 0 here, tells the two apart.
    ListChange(input ? 1u : 0u, portId);
    (void)ToManager(input ? AUDS_MSG_SYS_INPUT_DEV_EVENT : AUDS_MSG_SYS_OUTPUT_DEV_EVENT, portId);
}

// ---- Device operations on the task thread ---------------------------------------------------

struct Found {
    bool ok = false;
    AudmDevCapacity entry;
};

// A copy of the entry of that port id (input or output table).
bool CopyByPort(bool input, uint32_t portId, AudmDevCapacity *out, const char *func)
{
    // Hands back a copy, so callers can go on to slow library calls without holding the table's
    // lock. Changes to the copy do not reach the table. The func argument serves only the log
    // line.
    const uint32_t ok = input ? AudmCopyInDevCapByPortId(portId, out) : AudmCopyOutDevCapByPortId(portId, out);
    if (ok == 0u) {
        MON_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", func, input ? "inPortCap" : "outPortCap");
        return false;
    }
    return true;
}

bool CopyByAdapt(bool input, uint32_t adaptId, AudmDevCapacity *out)
{
    // Returns the first used entry with that adapt id in slot order. Several entries can share
    // one, as the inputs added by AddEndpoint do. A miss is not logged here, which leaves that to
    // the caller.
    std::lock_guard<std::mutex> lock(audm_caps::Mutex());
    for (const AudmDevCapacity &e : TableOf(input).slots) {
        if (e.slotUsed != 0u && e.adaptId == adaptId) {
            std::memcpy(out, &e, sizeof(e));
            return true;
        }
    }
    return false;
}

bool IsInPort(uint32_t id)
{
    // The top byte marks an input port: 0xAA000003 is one, 0xBB000003 is not.
    return (id & 0xFF000000u) == 0xAA000000u;
}

bool IsOutPort(uint32_t id)
{
    // Besides the 0xBB range, the low ids 0 and 1 are outputs as well. PortGain treats port 0 as
    // the main output.
    return (id & 0xFF000000u) == 0xBB000000u || id == 0u || id == 1u;
}

// The input is not opened here: the request goes to the input task with the port id it finds for
// the adapt id. OutDeviceSwitch uses this to make the inputs that belong to an output follow it.
void SwitchInputByAdapt(uint32_t adaptId, uint32_t on)
{
    std::vector<AudmDevCapacity> box(1);
    if (!CopyByAdapt(true, adaptId, box.data())) {
        MON_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudMonitSwitchInDevice", "inPortCap");
        return;
    }
    const uint32_t ret = Post(TASKIDX_AUDAI, AUD_MSG_IN_DEVICE_SWITCH, static_cast<intptr_t>(box[0].portId),
                              static_cast<int32_t>(on));
    MON_LOGI("switch ops in ebable [%u], ret=[%d]", on, static_cast<int>(ret));
}

// The mixer number appears only in the log. Whatever number is passed, the same run or stop
// function of the library is called.
void UacMixer(uint32_t mixer, uint32_t on)
{
    const AudsMonitorOps ops = Ops();
    const int32_t ret = on != 0u ? ops.uacMixerRun() : ops.uacMixerStop();
    MON_LOGI("operate [%u] pc uac mixer ret  [%d]!", mixer, static_cast<int>(ret));
}

void OutDeviceSwitch(const AudSerMsg *msg)
{
    const uint32_t portId = static_cast<uint32_t>(msg->sdwParam1);
    const uint32_t on = static_cast<uint32_t>(msg->sdwParam2);
    std::vector<AudmDevCapacity> box(1);
    if (!CopyByPort(false, portId, box.data(), "AudMonitorProcOutDeviceSwitch")) {
        return;
    }
    const AudmDevCapacity &e = box[0];
    MON_LOGI("operate deivce out[%s] switch [%u]!", e.devName, on);
    const AudsMonitorOps ops = Ops();
    // The adapt id decides what switching means for this output. Ids without a case are logged
    // above and otherwise left alone.
    switch (e.adaptId) {
        case 16u:
            // Once UAC state messages arrive, the stream state governs this output and the switch
            // only updates its plug state. Before that the switch runs or stops the mixer itself.
            // Input 56 follows the output in both cases.
            if (g_uacSeen.load()) {
                AudUpdateOutPortPlug(16u, on);
            } else {
                UacMixer(19u, on);
            }
            SwitchInputByAdapt(56u, on);
            break;
        case 17u:
            ops.openDevice(e.deviceId, e.portType, kDirectOut, on);
            break;
        case 18u:
            ops.openDevice(e.deviceId, AUDM_PORT_SOFT_SPK, kDirectOut, on);
            break;
        case 21u:
            // This output brings two inputs with it, adapt ids 53 and 55; each is looked up
            // separately, so one that is absent does not stop the other.
            UacMixer(18u, on);
            SwitchInputByAdapt(53u, on);
            SwitchInputByAdapt(55u, on);
            break;
        default:
            break;
    }
}

void ActivateDevice(const AudSerMsg *msg)
{
    const uint32_t portId = static_cast<uint32_t>(msg->sdwParam1);
    uint32_t activate = static_cast<uint32_t>(msg->sdwParam2);
    MON_LOGI("activate:[%u] device:[%#x]", activate, portId);
    // The message carries no direction, so it is taken from the port id. Ids that belong to
    // neither range are dropped.
    const bool input = IsInPort(portId);
    if (!input && !IsOutPort(portId)) {
        return;
    }
    std::vector<AudmDevCapacity> box(1);
    if (!CopyByPort(input, portId, box.data(), "AudMonitorActivateDevice")) {
        return;
    }
    const AudmDevCapacity &e = box[0];
    if (input && e.portType == kPortUltra) {
        // Must be read before the requester's flag is stored below, otherwise the comparison with
        // the new state would never show a change.
        const uint32_t was = AudMonitUltraMicActive();
        if (msg->udwTaskID == TASKIDX_AUDULTRASOUND) {
            g_ultraByUltra.store(activate != 0u ? 1u : 0u);
        } else {
            g_ultraByOther.store(activate != 0u ? 1u : 0u);
        }
        // Reports what this requester asked for, so it has to come before the next line replaces
        // activate with the combined state.
        AudsUltraNoteActivation(msg->udwTaskID == TASKIDX_AUDULTRASOUND ? 1u : 0u, activate);
        // Example: both requesters are on and one sends 0. The OR of the flags is still 1, the
        // same as before, so the library is not called. When the second one also sends 0, the
        // state goes from 1 to 0 and the library is told.
        activate = AudMonitUltraMicActive();
        // The monitor library restarts the endpoint's capture on every activation: a second
        // requester of a microphone that already listens would cut its sound for the time of a
        // restart (the high-frequency check, started during a scan, would wait for it beyond its
        // time-out). Only a change of the combined state reaches the library.
        if (activate == was) {
            MON_LOGI("activate:[%u] ultra device:[%#x] unchanged", activate, portId);
            return;
        }
    }
    Ops().activateDevice(e.deviceId, e.portType, input ? kDirectIn : kDirectOut, activate);
    MON_LOGI(input ? "activate:[%u] inport device:[%#x], name:%s" : "activate:[%u] outport device:[%#x], name:%s",
             activate, portId, e.devName);
}

void UacStreamState(const AudSerMsg *msg)
{
    const auto *pair = static_cast<const uint32_t *>(AudSerMsgGetData(msg, 8u));
    if (pair == nullptr) {
        MON_CHECK_PTR("uacState");
        return;
    }
    uint32_t in = 0;
    uint32_t out = 0;
    // The two words are copied bytewise, so the message data need not be aligned for uint32_t.
    std::memcpy(&in, pair, 4u);
    std::memcpy(&out, reinterpret_cast<const uint8_t *>(pair) + 4, 4u);
    // Done before the check for a started monitor, so even an early message hands the output with
    // adapt id 16 over to the stream states and stops the mixer.
    g_uacSeen.store(true);
    UacMixer(19u, 0u);
    // Leaves the last states untouched as well, so a change that came too early is still seen as a
    // change by the first message after the start.
    if (!g_started.load()) {
        return;
    }
    (void)Post(TASKIDX_AUDAI, AUD_MSG_UAC_STREAM_STATE, static_cast<intptr_t>(in), 0);
    (void)Post(TASKIDX_AUDAO, AUD_MSG_UAC_STREAM_STATE, static_cast<intptr_t>(out), 0);
    // A changed input state is only logged and remembered; the input task has already been given
    // the value above.
    if (in != g_lastUacIn.load()) {
        MON_LOGI("equip[%d] stream open status changed to [%d]!", 0, static_cast<int>(in));
        g_lastUacIn.store(in);
    }
    // The states come again with heartbeats, so the follow-up work for the output is tied to a
    // real change. The plug update, the event and the message to TASKIDX_AUDMAEC would otherwise
    // be repeated.
    if (out != g_lastUacOut.load()) {
        MON_LOGI("equip[%d] stream open status changed to [%d]!", 1, static_cast<int>(out));
        g_lastUacOut.store(out);
        // Builds a connect event as if the library had reported one and sends it through the same
        // callback, so it takes the same way through AUDCTRL as a real one. Fields not set here
        // are zero.
        std::vector<AudMonitEventInfo> ev(1);
        std::memset(ev.data(), 0, sizeof(AudMonitEventInfo));
        ev[0].eventType = AUD_MONIT_EVENT_CONNECT_CHANGE;
        ev[0].portType = kPortAoUac;
        ev[0].direct = kDirectOut;
        ev[0].insert = out != 0u ? 1u : 0u;
        AudMonitDevEventCallback(ev.data());
        AudUpdateOutPortPlug(16u, out != 0u ? 1u : 0u);
        const uint32_t ret = Post(TASKIDX_AUDMAEC, AUD_MSG_UAC_STREAM_STATE, static_cast<intptr_t>(out), 0);
        MON_LOGI("send uac stream state to Maec, ret=[%d]", static_cast<int>(ret));
    }
}

void EventData(const AudSerMsg *msg)
{
    auto *ev = static_cast<AudMonitEventInfo *>(AudSerMsgGetData(msg, sizeof(AudMonitEventInfo)));
    if (ev == nullptr) {
        MON_CHECK_PTR("eventInfo");
        return;
    }
    // Codes 2 and 4 both count as output; other values are handled as input.
    const bool output = ev->direct == 2u || ev->direct == 4u;
    if (output) {
        AudsAoCmdMonitEvent(ev);
    } else {
        AudsAiCmdMonitEvent(ev);
    }
    const uint32_t port = output ? AUDM_PORT_SOFT_SPK : AUDM_PORT_SOFT_MIC;
    // The input or output task gets all events, but the in-use state below is kept only for the
    // software microphone and speaker ports.
    if (ev->portType != port) {
        return;
    }
    uint32_t adaptId = 0;
    {
        std::lock_guard<std::mutex> lock(audm_caps::Mutex());
        // For these ports the PCM configuration's addr holds the endpoint id, which leads to the
        // table entry.
        const AudmDevCapacity *e = FindLocked(!output, ev->pcmConfig.addr);
        if (e == nullptr) {
            MON_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudMonitOpenAioDevice", "caps");
            return;
        }
        // Kept in a local so that the update of the port use runs after the table's lock is
        // released.
        adaptId = e->adaptId;
    }
    if (output) {
        AudUpdateOutPortUse(adaptId, ev->insert);
    } else {
        AudUpdateInPortUse(adaptId, ev->insert);
    }
}

void PortListMsg(const AudSerMsg *msg)
{
    const void *block = AudSerMsgBlock(msg, 0u);
    if (block == nullptr) {
        MON_CHECK_PTR("portList");
        return;
    }
    // The second parameter is the length in bytes: 12 bytes are three port ids, and a remainder of
    // less than 4 bytes is dropped.
    const uint32_t count = static_cast<uint32_t>(msg->sdwParam2) / 4u;
    // At least one element, so that data() is a real address even for an empty list. The count
    // passed on to init stays 0 in that case.
    std::vector<uint32_t> list(count == 0u ? 1u : count);
    std::memcpy(list.data(), block, count * 4u);
    (void)AudioDeviceMonitorRegLog(AudMonitLogCallback);
    (void)AudioDeviceMonitorRegErrLog(AudMonitErrLogCallback);
    // Static, so the table remains at its address after this function returns. The entries are
    // matched by position and must keep the order of the fields in AudMonitCallbacks. Both log
    // callbacks are registered before init, so that init can already log through them.
    static const AudMonitCallbacks kCallbacks = {
        AudMonitDevEventCallback,      AudMonitDevCtrlCallback,     AudMonitAddDeviceCallback,
        AudMonitDelDeviceCallback,     AudMonitDefaultChangeCallback, AudMonitVolumeChangeCallback,
        AudMonitStateChangeCallback,   AudMonitSampleRateChangeCallback, AudMonitSpkQuietCallback,
    };
    const int32_t ret = Ops().init("MONITOR_TASK", &kCallbacks, static_cast<uint32_t>(Cfg().softType), list.data(),
                                   count);
    MON_LOGI("init monitor ret=[%d]!", static_cast<int>(ret));
    AudmDelSideTypecCapacity();
    g_started.store(true);
}

void PortMute(const AudSerMsg *msg, bool input)
{
    const uint32_t portId = static_cast<uint32_t>(msg->sdwParam1);
    const uint32_t mute = static_cast<uint32_t>(msg->sdwParam2);
    // The port id must match the direction of the message: an output id in a microphone mute
    // message is dropped.
    if (input ? !IsInPort(portId) : !IsOutPort(portId)) {
        return;
    }
    std::vector<AudmDevCapacity> box(1);
    if (!CopyByPort(input, portId, box.data(), input ? "AudMonitorProcInDeviceMute" : "AudMonitSetOutDeviceMute")) {
        return;
    }
    if (input) {
        MON_LOGI("set in device[%s] mute:[%u]", box[0].devName, mute);
    }
    Ops().setMute(box[0].deviceId, box[0].portType, input ? kDirectIn : kDirectOut, mute);
}

void PortGain(const AudSerMsg *msg, bool input)
{
    const uint32_t portId = static_cast<uint32_t>(msg->sdwParam1);
    const uint32_t gain = static_cast<uint32_t>(msg->sdwParam2);
    std::vector<AudmDevCapacity> box(1);
    if (!CopyByPort(input, portId, box.data(), input ? "AudMonitSetInDeviceGain" : "AudMonitSetOutDeviceGain")) {
        return;
    }
    // The gain of port 0 is only recorded in the table and does not go to the library. The entry
    // is searched again under the lock because box holds a copy, and a write to that would be
    // lost.
    if (!input && portId == 0u) {
        MON_LOGI("set mainout device[%s] gain:[%u]", box[0].devName, gain);
        std::lock_guard<std::mutex> lock(audm_caps::Mutex());
        for (AudmDevCapacity &e : audm_caps::Out().slots) {
            if (e.slotUsed != 0u && e.portId == 0u) {
                e.volume = gain;
                break;
            }
        }
        return;
    }
    MON_LOGI(input ? "set in device[%s] gain:[%u]" : "set out device[%s] gain:[%u]", box[0].devName, gain);
    // For the other ports the library is asked to set the gain; the volume in the table is not
    // changed here.
    Ops().setGain(box[0].deviceId, box[0].portType, input ? kDirectIn : kDirectOut, gain);
}

void Heartbeat()
{
    // Sends the states again even when they have not changed, so a receiver that missed one
    // catches up with the next heartbeat.
    if (!RunsCodecAndApa()) {
        SendUacStateToMaster();
    }
    const uint32_t n = g_heartbeats.fetch_add(1u) + 1u;
    // The count starts at 1, so the temperature goes out on heartbeats 60, 120 and so on, not on
    // the first. It also needs micCheck.temperature to be set in the configuration.
    if (n % kTempEvery != 0u || Cfg().micCheck.temperature == 0) {
        return;
    }
    const float t = Ops().chipTemp();
    // -1 stands for no reading. It is an exact float value, so the direct comparison works.
    if (t == -1.0f) {
        return;
    }
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_BSP_TEMP;
    // Sent as whole degrees with the fraction dropped: 47.8 is sent as 47. The step through
    // int32_t keeps the sign of a negative reading.
    m.sdwParam1 = static_cast<intptr_t>(static_cast<int32_t>(t));
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDMONIT, TASKIDX_AUDSL, &m, 0u);
    if (ret != 0u) {
        MON_LOGE("[%s]Send Sdlocn Temp Msg Failed! rtn[0x%x]", "AudMonitorProTimer", ret);
    }
}

// Gives a typed view of the data in the message and logs when there is none. The pointer leads
// into the message, so it must not be kept after the handler returns.
template <typename T>
const T *Record(const AudSerMsg *msg, const char *name)
{
    const auto *p = static_cast<const T *>(AudSerMsgGetData(msg, sizeof(T)));
    if (p == nullptr) {
        MON_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudMonitorMsgHandler", name);
    }
    return p;
}

// Returns false only for a message id without a case, which the handler then logs as unsupported.
// A known message whose data is absent or whose port is unknown still returns true, since it
// logged its own error.
bool ControlMsg(const AudSerMsg *msg)
{
    const AudsMonitorOps ops = Ops();
    const uint32_t p1 = static_cast<uint32_t>(msg->sdwParam1);
    switch (msg->uwMsgID) {
        case AUD_MSG_TERMINAL_TYPE:
            MON_LOGI("[%s]Monitor Task Rcv Pro Terminal Type Msg!", "AudMonitorProTerminalType");
            return true;
        case AUD_MSG_INIT_MONITOR_DEVICE_CAPS:
            PortListMsg(msg);
            return true;
        case AUD_MSG_MONIT_EVENT_DATA:
            EventData(msg);
            return true;
        case AUD_MSG_MONIT_EVENT_CTRL:
            if (const auto *c = Record<AudMonitCtrlInfo>(msg, "ctrlInfo")) {
                // AudioMonDevControl is given a copy, so whatever it writes does not change the
                // record in the message.
                std::vector<AudMonitCtrlInfo> box(1, *c);
                AudioMonDevControl(box.data());
            }
            return true;
        case AUD_MSG_IN_DEVICE_SWITCH: {
            std::vector<AudmDevCapacity> box(1);
            if (CopyByPort(true, p1, box.data(), "AudMonitorProcInDeviceSwitch")) {
                MON_LOGI("operate deivce in[%s] switch [%u]!", box[0].devName, static_cast<uint32_t>(msg->sdwParam2));
                ops.openDevice(box[0].deviceId, box[0].portType, kDirectIn, static_cast<uint32_t>(msg->sdwParam2));
            }
            return true;
        }
        case AUD_MSG_OUT_DEVICE_SWITCH:
            OutDeviceSwitch(msg);
            return true;
        case AUD_MSG_UAC_STREAM_STATE:
            UacStreamState(msg);
            return true;
        case AUD_MSG_CANON_POWER: {
            // Any nonzero parameter is passed on as 1, as in the other switch messages that go
            // straight to the library below.
            const int32_t ret = AudioSetCanonPower(p1 != 0u ? 1u : 0u);
            MON_LOGI("audio set cannon power enable [%d]! ret = 0x%x", p1 != 0u ? 1 : 0, static_cast<unsigned>(ret));
            return true;
        }
        case AUD_MSG_ACTIVATE_DEVICE:
            ActivateDevice(msg);
            return true;
        case AUD_MSG_IN_DEVICE_MUTE:
            PortMute(msg, true);
            return true;
        case AUD_MSG_SET_OUT_DEVICE_MUTE:
            PortMute(msg, false);
            return true;
        case AUD_MSG_SET_IN_DEVICE_GAIN:
            PortGain(msg, true);
            return true;
        case AUD_MSG_SET_OUT_DEVICE_GAIN:
            PortGain(msg, false);
            return true;
        case AUD_MSG_SET_AUX_RESULT: {
            AudMonitAuxResult r = {};
            // The message carries the result in its first parameter, not in a block. Its 4 bytes
            // go to the start of the zeroed record, so bytes after them are zero. The context
            // message below is unpacked in the same way.
            std::memcpy(r.bytes, &p1, sizeof(p1));
            AudioMonSetAuxResult(&r);
            return true;
        }
        case AUD_MSG_SET_CONTEXT: {
            AudMonitContext r = {};
            std::memcpy(r.bytes, &p1, sizeof(p1));
            AudioMonSetContext(&r);
            return true;
        }
        case AUD_MSG_SET_AIO_CALLBACK:
            if (const auto *r = Record<AudMonitIoCallback>(msg, "aioCallback")) {
                AudioMonSetAioCallback(r);
            }
            return true;
        case AUD_MSG_SET_HDMI_FORCE_OUT: {
            const int32_t ret = AudioBspSetHdmiForceOutput(p1 != 0u ? 1u : 0u);
            MON_LOGI("Monitor Task set hdmi force output[%u], ret=%#x", p1, static_cast<unsigned>(ret));
            return true;
        }
        case AUD_MSG_SCO_SAMPLE_SWITCH: {
            const int32_t ret = AudioBspSetScoSample(p1 != 0u ? 1u : 0u);
            MON_LOGI("Monitor Task set bsp sco sample[%d], ret=%#x", static_cast<int>(p1), static_cast<unsigned>(ret));
            return true;
        }
        case AUD_MSG_BRISA_RESETALL: {
            const int32_t ret = AudioBspResetChipBrisa();
            MON_LOGI("Monitor Task Rcv Reset Brisa ret = 0x%x!", static_cast<unsigned>(ret));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

AudsMonitorOps AudsMonitorLibraryOps()
{
    // Filled by position: the order must follow the fields of AudsMonitorOps, or a call would land
    // in the wrong library function.
    return AudsMonitorOps{AudioDeviceMonitorInit, AudioDeviceMonitorDeInit, AudioMonOpenDevice,
                          AudioMonActivateDevice, AudioMonSetDeviceMute,    AudioMonSetDeviceGain,
                          AudioGetChipTemp,       AudioUacMixerRun,         AudioUacMixerStop,
                          AudioGetUltraDeviceId,  AudioGetDeviceSampleRate, AudioGetDeviceMute};
}

void AudsMonitorSetOps(const AudsMonitorOps *ops)
{
    std::lock_guard<std::mutex> lock(g_opsMu);
    // A null argument puts the library's own functions back.
    g_ops = ops != nullptr ? *ops : AudsMonitorLibraryOps();
}

// Returns the task's state to that of a fresh start, with port ids counting from their base again.
// The operations in g_ops and the entries in the capability tables stay as they are.
void AudsMonitorReset()
{
    g_nextIn.store(AUDS_MONIT_IN_PORT_BASE);
    g_nextOut.store(AUDS_MONIT_OUT_PORT_BASE);
    g_started.store(false);
    {
        std::lock_guard<std::mutex> lock(g_earlyMu);
        g_earlyPorts.clear();
        g_taskRuns = false;
    }
    g_uacSeen.store(false);
    g_uacInState.store(0u);
    g_uacOutState.store(0u);
    g_lastUacIn.store(0u);
    g_lastUacOut.store(0u);
    g_spkLoud.store(0u);
    g_heartbeats.store(0u);
    g_ultraByUltra.store(0u);
    g_ultraByOther.store(0u);
}

bool AudsMonitorStarted()
{
    return g_started.load();
}

// True means the list is kept and the task will take it up itself. False means the caller must
// send it as a message, because the queue is there, or that there was no list. A second early list
// replaces the first.
bool AudsMonitorKeepEarlyPortList(const uint32_t *ports, uint32_t count)
{
    std::lock_guard<std::mutex> lock(g_earlyMu);
    if (g_taskRuns || ports == nullptr) {
        return false;
    }
    g_earlyPorts.assign(ports, ports + count);
    return true;
}

extern "C" {

// Sorts the events: a mute request goes to the control task as a message of its own, a UAC stream
// state is stored and sent to the master CPU if needed, and the rest travels as a whole record.
// UacStreamState calls it as well, so it must not assume that it runs on a library thread.
void AudMonitDevEventCallback(AudMonitEventInfo *info)
{
    if (info == nullptr) {
        MON_CHECK_PTR("eventInfo");
        return;
    }
    PrintEvent(info);
    if (info->eventType == AUD_MONIT_EVENT_SET_MUTE) {
        MON_LOGI("audio Monitor portId[%s] set system speak mute status[%u]", MonitPortTypeName(info->portType),
                 static_cast<unsigned>(info->insert));
        (void)Post(TASKIDX_AUDCTRL, AUD_MSG_SYS_SET_SPEAKER_MUTE, static_cast<intptr_t>(info->insert), 0);
        return;
    }
    if (info->eventType == AUD_MONIT_EVENT_UAC_STREAM_STATE) {
        // States of other port types are not stored, yet the pair is still sent below with its
        // present values.
        if (info->portType == kPortAoUac) {
            g_uacOutState.store(info->streamState);
        } else if (info->portType == kPortAiUac) {
            g_uacInState.store(info->streamState);
        }
        if (!RunsCodecAndApa()) {
            SendUacStateToMaster();
        }
        return;
    }
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_MONIT_EVENT_DATA;
    m.sdwParam1 = reinterpret_cast<intptr_t>(info);
    m.sdwParam2 = static_cast<int32_t>(sizeof(AudMonitEventInfo));
    // Goes to AUDCTRL and not to this task's own queue. EventData does its work when the record
    // comes in as a message from one of the accepted senders.
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, &m, 1u);
    if (ret != 0u) {
        MON_LOGE("[%s]Send AudDeviceInfo Msg Failed! rtn[0x%x]", __FUNCTION__, ret);
    }
}

void AudMonitDevCtrlCallback(AudMonitCtrlInfo *info)
{
    if (info == nullptr) {
        MON_CHECK_PTR("ctrlInfo");
        return;
    }
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_MONIT_EVENT_CTRL;
    m.sdwParam1 = reinterpret_cast<intptr_t>(info);
    m.sdwParam2 = static_cast<int32_t>(sizeof(AudMonitCtrlInfo));
    // The request is queued to this task itself, so that AudioMonDevControl runs on the AUDMONIT
    // thread and not inside the library's callback.
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDMONIT, TASKIDX_AUDMONIT, &m, 1u);
    if (ret != 0u) {
        MON_LOGE("[%s]Send AudDevicCtrl Msg Failed! rtn[0x%x]", __FUNCTION__, ret);
    }
}

void AudMonitAddDeviceCallback(AudIMMDeviceInfo *info)
{
    if (info == nullptr) {
        MON_CHECK_PTR("deviceInfo");
        return;
    }
    // The work is done here on the calling thread, without a message. AddEndpoint may therefore
    // run at the same time as the task, which is why it relies on its locks.
    AddEndpoint(info);
}

void AudMonitDelDeviceCallback(AudIMMDeviceInfo *info)
{
    if (info == nullptr) {
        MON_CHECK_PTR("deviceInfo");
        return;
    }
    RemoveEndpoint(info);
}

void AudMonitDefaultChangeCallback(AudIMMDeviceInfo *info)
{
    if (info == nullptr) {
        MON_CHECK_PTR("deviceInfo");
        return;
    }
    const bool input = info->direct == kDirectIn;
    MON_LOGI(input ? "Aud In DefaultChange.Current Default Device:%s, volLevel:%.2f, isMuted:%u"
                   : "Aud Out DefaultChange.Current Default Device:%s, volLevel:%.2f, isMuted:%u",
             NameOf(info).c_str(), static_cast<double>(info->volLevel), static_cast<unsigned>(info->isMuted));
    bool found = false;
    uint32_t portId = 0;
    {
        std::lock_guard<std::mutex> lock(audm_caps::Mutex());
        // Goes through the whole table instead of stopping at the match, since the old default
        // must lose its flag. At most one entry per direction keeps it.
        for (AudmDevCapacity &e : TableOf(input).slots) {
            if (e.slotUsed == 0u) {
                continue;
            }
            // A record without an id names no endpoint, not the soft devices that have none.
            const bool match = !found && info->id[0] != 0 && audm_caps::SameDeviceId(e, info->id);
            e.isDefault = match ? 1u : 0u;
            if (match) {
                found = true;
                portId = e.portId;
            }
        }
    }
    // Three outcomes: a known endpoint is announced with its port id, an input record without an
    // id is announced as port 0, and an endpoint that is not in the table clears the flags without
    // a message.
    if (found) {
        (void)ToManager(
            input ? AUDS_MSG_SYS_EVENT_IN_DEVICE_DEFAULT_CHANGE : AUDS_MSG_SYS_EVENT_OUT_DEVICE_DEFAULT_CHANGE, portId);
    } else if (input && info->id[0] == 0) {
        // A record without an id: no recording device is the default now (a sink's monitor
        // was made the default source). Port 0 is no port: the microphones all lost the flag.
        (void)ToManager(AUDS_MSG_SYS_EVENT_IN_DEVICE_DEFAULT_CHANGE, 0u);
    }
}

void AudMonitVolumeChangeCallback(AudIMMDeviceInfo *info)
{
    if (info == nullptr) {
        MON_CHECK_PTR("deviceInfo");
        return;
    }
    const bool input = info->direct == kDirectIn;
    const std::string name = NameOf(info);
    MON_LOGI("AudDeviceVolumeChange:%s, isActive:%s, direct:%s, volLevel:%.2f, isMuted:%u", name.c_str(),
             info->state == kStateActive ? "STATE_ACTIVE" : "STATE_DISABLED", input ? "mic" : "spk",
             static_cast<double>(info->volLevel), static_cast<unsigned>(info->isMuted));
    uint32_t portId = 0;
    uint8_t oldMute = 0;
    {
        std::lock_guard<std::mutex> lock(audm_caps::Mutex());
        AudmDevCapacity *e = FindLocked(input, info->id);
        if (e == nullptr) {
            MON_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "caps");
            return;
        }
        portId = e->portId;
        // The old mute has to be taken before the next line overwrites it; the check after the
        // lock needs both values.
        oldMute = e->isMuted;
        e->isMuted = info->isMuted;
        // Adding 0.5 rounds to the nearest percent: 0.556 gives 56, where the cut in AddEndpoint
        // gives 55.
        e->volume = static_cast<uint32_t>(static_cast<int32_t>(info->volLevel * 100.0f + 0.5f));
    }
    // Mute changes of this speaker are carried over to the microphone with adapt id 59. The old
    // and the new mute are both looked at, so muting (0 to 1) and unmuting (1 to 0) pass, while a
    // pure volume change with mute off does not.
    if (!input && name.find(kByomSpkName) != std::string::npos && (oldMute != 0u || info->isMuted != 0u)) {
        std::vector<AudmDevCapacity> box(1);
        if (CopyByAdapt(true, kAdaptByomMic, box.data())) {
            (void)Post(TASKIDX_AUDAI, AUD_MSG_IN_DEVICE_MUTE, static_cast<intptr_t>(box[0].portId),
                       static_cast<int32_t>(info->isMuted));
            MON_LOGI("byom spk mute change. set byom mute:%u", static_cast<unsigned>(info->isMuted));
        }
    }
    (void)ToManager(input ? AUDS_MSG_SYS_IN_DEV_GAIN_CHANGE : AUDS_MSG_SYS_OUT_DEV_GAIN_CHANGE, portId);
}

void AudMonitStateChangeCallback(AudIMMDeviceInfo *info)
{
    if (info == nullptr) {
        MON_CHECK_PTR("deviceInfo");
        return;
    }
    const bool input = info->direct == kDirectIn;
    const bool active = info->state == kStateActive;
    bool known = false;
    {
        // The lock must end before the calls below: AddEndpoint and RemoveEndpoint lock the same
        // std::mutex, and a thread that locks it twice would hang.
        std::lock_guard<std::mutex> lock(audm_caps::Mutex());
        AudmDevCapacity *e = FindLocked(input, info->id);
        if (e != nullptr) {
            e->active = active ? 1u : 0u;
            known = true;
        }
    }
    // In this mode entries stay in the table whatever their state, and the active flag just set is
    // the whole update.
    if (Cfg().isCorvalink != 0) {
        return;
    }
    // Adds an endpoint that became active and is not listed, removes a listed one that became
    // inactive. A repeated report of the same state does neither, so it makes no duplicate entry.
    if (active && !known) {
        AddEndpoint(info);
    } else if (!active && known) {
        RemoveEndpoint(info);
    }
}

void AudMonitSampleRateChangeCallback(AudIMMDeviceInfo *info)
{
    if (info == nullptr) {
        MON_CHECK_PTR("deviceInfo");
        return;
    }
    MON_LOGI("AudSampleRateChange:%s,rate:%d, volLevel:%.2f, isMuted:%u, isdefault:%u", NameOf(info).c_str(),
             static_cast<int>(info->rate), static_cast<double>(info->volLevel), static_cast<unsigned>(info->isMuted),
             static_cast<unsigned>(info->isDefault));
    std::lock_guard<std::mutex> lock(audm_caps::Mutex());
    AudmDevCapacity *e = FindLocked(info->direct == kDirectIn, info->id);
    // An endpoint that is not in the table is passed over silently, and no message is sent for a
    // new rate.
    if (e != nullptr) {
        e->sampleRate = info->rate;
    }
}

// info: the loud state as one word (1 loud, 0 quiet).
void AudMonitSpkQuietCallback(void *info)
{
    if (info == nullptr) {
        MON_CHECK_PTR("quietInfo");
        return;
    }
    uint32_t loud = 0;
    std::memcpy(&loud, info, sizeof(loud));
    // Brought to 0 or 1 first, so that two different nonzero values do not look like a change.
    loud = loud != 0u ? 1u : 0u;
    // Swaps and fetches the old value in one atomic step, so of two simultaneous calls with the
    // same new state only one sees a change and sends the message.
    const uint32_t old = g_spkLoud.exchange(loud);
    if (old == loud) {
        return;
    }
    const uint32_t ret = Post(TASKIDX_AUDAO, AUD_MSG_LOCAL_SPK_QUIET, static_cast<intptr_t>(loud), 0);
    MON_LOGI("System Speaker Quiet Change[%u->%u]. send ao msg ret=[%d]!", old, loud, static_cast<int>(ret));
}

// Returns 1 for a null message or the parser's code when parsing fails. Otherwise it returns 0,
// including for an unsupported message, which is only logged.
int AudMonitorMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        MON_CHECK_PTR("osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    const uint32_t check = AudParseTaskMsg(osMsg, &msg, __FUNCTION__, AUD_TASK_LOG_SERVICE);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    if (osMsg->msgType == OS_MSG_TYPE_SYN) {
        return 0;
    }
    // The sender decides what is accepted: the listed tasks may send control messages, the timer
    // only the heartbeat. A new sender of control messages has to be added here, or its messages
    // end in the default branch.
    switch (msg.udwTaskID) {
        case TASKIDX_AUDCTRL:
        case TASKIDX_AUDAO:
        case TASKIDX_MSC:
        case TASKIDX_AUDMONIT:
        case TASKIDX_AUDULTRASOUND:
            if (!ControlMsg(&msg)) {
                MON_LOGE("[%s]UnSupport Msg, Monitor Pro Failed! MsgID[0x%x]", __FUNCTION__,
                         static_cast<unsigned>(msg.uwMsgID));
            }
            break;
        case TASKIDX_AUDTIMER:
            if (msg.uwMsgID == AUD_MSG_SLAVE_HEART_BEAT_TIMER) {
                Heartbeat();
            } else {
                MON_LOGE("[%s]UnSupport Msg, MsgID[0x%x] ", __FUNCTION__, static_cast<unsigned>(msg.uwMsgID));
            }
            break;
        default:
            MON_LOGI("[%s]error msg. udwTaskID[%u] uwMsgID[%u].", __FUNCTION__, msg.udwTaskID,
                     static_cast<unsigned>(msg.uwMsgID));
            break;
    }
    return 0;
}

int AudMonitorTaskEntry(OsTaskInfo *self)
{
    (void)self;
    // Holds the task back until the control task is ready, since the messages sent from here on
    // need it.
    AudWaitForCtrlTskInitOk(kTaskName);
    (void)OsPthreadSetName(kTaskName);
    // This task's queue is on the bus before its thread starts: from here on the output task's
    // list reaches the queue, and one that came too early is taken up first.
    std::vector<uint32_t> early;
    {
        // Setting the flag and taking the list happen under one lock. A list published at this
        // moment is therefore either already stored and taken here, or refused by
        // AudsMonitorKeepEarlyPortList so that its sender uses the queue; it cannot fall between
        // the two.
        std::lock_guard<std::mutex> lock(g_earlyMu);
        g_taskRuns = true;
        early.swap(g_earlyPorts);
    }
    if (!early.empty()) {
        MON_LOGI("[%s]the port list published before this task was on the bus starts the monitor", kTaskName);
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_INIT_MONITOR_DEVICE_CAPS;
        m.sdwParam1 = reinterpret_cast<intptr_t>(early.data());
        m.sdwParam2 = static_cast<int32_t>(early.size() * sizeof(uint32_t));
        // Queued rather than handled directly, so that it goes through the same parsing and
        // PortListMsg as a list that came in time. The message loop below picks it up.
        if (AudsTransferMsg(TASKIDX_AUDMONIT, TASKIDX_AUDMONIT, &m, 1u) != 0u) {
            MON_LOGE("[%s]the port list published early could not be queued: the monitor does not start", kTaskName);
        }
    }
    MON_LOGI("Monitor ENTER MSG HANDEL LOOP.");
    // Stays in the message loop for the life of the task. What follows is the shutdown.
    const int ret = OsMsgTaskRoutineByName(kTaskName);
    if (ret != 0) {
        MON_LOGE("[%s]MsgTaskRoutineByName Failed !! ret = 0x%x", kTaskName, static_cast<unsigned>(ret));
    }
    {
        std::lock_guard<std::mutex> lock(g_earlyMu);
        // Cleared before the library is shut down, so that a list published from now on is kept
        // for a later start of the task.
        g_taskRuns = false;
    }
    (void)Ops().deInit();
    g_started.store(false);
    MON_LOGI("Monitor SysNotifyTask finished!");
    return 0;
}

uint32_t AudMonitCountJackInputs(void)
{
    return AudmCountJackInputs();
}

uint32_t AudMonitCountJackOutputs(void)
{
    return AudmCountJackOutputs();
}

const AudWChar *AudMonitGetUltraDeviceId(void)
{
    // This and the two queries below go through Ops(), so a set of functions installed by
    // AudsMonitorSetOps answers them too.
    return Ops().ultraDeviceId();
}

uint32_t AudMonitGetDeviceSampleRate(const AudWChar *id)
{
    return Ops().deviceSampleRate(id);
}

uint32_t AudMonitGetDeviceMute(const AudWChar *id)
{
    return Ops().deviceMute(id);
}

uint32_t AudMonitUltraMicActive(void)
{
    // Gives 1 as long as at least one requester wants the microphone. ActivateDevice calls it
    // before and after storing a flag to detect a change.
    return (g_ultraByUltra.load() | g_ultraByOther.load()) != 0u ? 1u : 0u;
}

}  // extern "C"
