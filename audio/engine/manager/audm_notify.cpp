// The engine manager's slave-message table (audm_notify.h): start-up and configuration reports,
// heartbeats, log lines, device plug and list reports and voice-analysis results from AUDCTRL
// and MSC, most of them raised as engine events for the audio service.
#include "aud_msg_ids.h"
#include "audm_notify.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "audm_cpures.h"
#include "audm_data_blocks.h"
#include "audm_heartbeat.h"
#include "audm_log.h"
#include "audm_mic.h"
#include "audm_msg_record.h"
#include "iae_api.h"
#include "vyra_os_msg.h"

namespace {

constexpr uint32_t kByomInAdapter = 54u;
constexpr uint32_t kByomOutAdapterA = 9u;
constexpr uint32_t kByomOutAdapterB = 4u;
constexpr uint32_t kAiDevInfoLen = AUDM_DEV_LIST_REQ_LEN;
constexpr uint32_t kAoDevInfoLen = 384u;
// Inputs of this device kind get their event but no operation log line.
constexpr uint32_t kInputDevHdai = 2u;

// Holds the value from the last play notification or from AudmSetRingStatus, whichever came later.
std::atomic<uint32_t> g_ringStatus{0};
// The input and output sides of the wire are kept apart and joined with OR when the state is sent,
// so each plug event needs the other side's last value.
std::atomic<uint8_t> g_inWire{0};
std::atomic<uint8_t> g_outWire{0};

// Returns from the enclosing function, so it can be used only where the return type is void. The
// do-while makes it a single statement.
#define CHECK_MSG(msg)                  \
    do {                                \
        if ((msg) == nullptr) {         \
            AUDM_CHECK_PTR_LOG("msgPtr"); \
            return;                     \
        }                               \
    } while (0)

// The data block of msg when it carries exactly len bytes; else the pointer check is logged with
// the block's name and null is returned.
void *Block(const AudSerMsg *msg, uint32_t len, const char *func, const char *name)
{
    void *data = AudSerMsgGetData(msg, len);
    if (data == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", func, name);
    }
    return data;
}

// Sends the low 32 bits of the first parameter. The event points at this local, so the pointer is
// good only until the call returns.
void NotifyParam1(uint32_t subType, const AudSerMsg *msg)
{
    uint32_t value = static_cast<uint32_t>(msg->sdwParam1);
    AudmNotifyClientEvent(subType, &value, sizeof(value));
}

// For messages that are known but need no action. Their rows make AudmCtrlProSlaveMsg answer 0
// instead of reporting an unknown id.
void Accept(AudSerMsg *msg)
{
    CHECK_MSG(msg);
}

void SlaveHeartbeat(AudSerMsg *msg)
{
    AudmCtrlProSlaveHeartbeat(msg);
}

// Writes a slave's log record to the engine's own log, with the slave's level, file and line.
void AudmCtrlProSlaveLogMsg(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    auto *log = static_cast<AudSlaveLogRecord *>(Block(msg, sizeof(AudSlaveLogRecord), __FUNCTION__, "slaveLogPtr"));
    if (log == nullptr) {
        return;
    }
    char file[AUDS_SLAVE_LOG_FILE_LEN];
    char text[AUDS_SLAVE_LOG_TEXT_LEN];
    // Works on copies and ends each one by force, since a name or text that fills its field may
    // come without a terminator.
    std::memcpy(file, log->file, sizeof(file));
    file[sizeof(file) - 1u] = '\0';
    std::memcpy(text, log->text, sizeof(text));
    text[sizeof(text) - 1u] = '\0';
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it is.
    IAEDebugLog(static_cast<uint32_t>(log->level), file, static_cast<uint32_t>(log->line), "%s", text);
}

void AudmCtrlProAoDevInfo(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    (void)Block(msg, kAoDevInfoLen, __FUNCTION__, "aoDevInfoRcv");
}

// Answers a device list request. The enable word decides whether a list is wanted at all; the
// start of the request is then returned in the head of the list event.
void AudmCtrlProAIDevInfo(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    const auto *req = static_cast<const uint8_t *>(Block(msg, kAiDevInfoLen, __FUNCTION__, "aiDevInfoRcv"));
    if (req == nullptr) {
        return;
    }
    uint32_t enable;
    std::memcpy(&enable, req + AUDM_DEV_LIST_ENABLE_OFFSET, sizeof(enable));
    if (enable == 0u) {
        return;
    }
    // Builds the list from a copy of the device table, held on the heap for up to
    // AUDM_DEV_CAPS_MAX devices.
    std::vector<AudmDevCapacity> devices(AUDM_DEV_CAPS_MAX);
    const uint32_t n = AudmCopyInputDevCaps(devices.data(), AUDM_DEV_CAPS_MAX);
    AudmNotifyInputDevList(devices.data(), n, req);
}

// Posts the BYOM wire state to AUDMCTRL itself, which hands it to the slaves.
void SendWireStatus(uint32_t wired)
{
    AudSerMsg m;
    std::memset(&m, 0, sizeof(m));
    m.uwMsgID = AUD_MSG_BYOM_WIRE_STATUS;
    // Any nonzero state is sent as 1.
    m.sdwParam1 = wired != 0u ? 1 : 0;
    const uint32_t ret = AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, &m, 0u);
    if (ret != 0u) {
        AUDM_LOGE("[%s]Set Byom Wire Status Failed, lRet[0x%x]", "AudmCtrlSendWireByomStatus", ret);
    }
}

const char *PlugText(uint8_t plugged)
{
    return plugged != 0u ? "plug in" : "pull out";
}

// The device of a plug event, copied from its table; none: the event with {port id, 0, 0}.
bool DeviceOfEvent(uint32_t (*copy)(uint32_t, AudmDevCapacity *), uint32_t subType, AudmDevStatus &st,
                   AudmDevCapacity &cap)
{
    // The copy function returns 0 when the port has no entry. A false result of this function
    // tells the handler that the event has already gone out, so it must stop and not send a second
    // one.
    if (copy(st.portId, &cap) != 0u) {
        return true;
    }
    IAEDebugLog(1u, __FILE__, __LINE__, "InCap is not found. The device has been deleted.");
    AudmNotifyClientEvent(subType, &st, sizeof(st));
    return false;
}

// Looks the port up, updates the wire state if it is the BYOM input, then logs and reports the
// device. State and use come from the table, since the message names only the port.
void AudmCtrlProInputDeviceEvent(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    AudmDevStatus st = {static_cast<uint32_t>(msg->sdwParam1), 0u, 0u};
    AudmDevCapacity cap;
    if (!DeviceOfEvent(AudmCopyInDevCapByPortId, AUDM_NOTIFY_IN_DEV_EVENT, st, cap)) {
        return;
    }
    if (cap.adaptId == kByomInAdapter) {
        g_inWire.store(cap.plugged);
        // The wire counts as connected while either side is plugged: input 0 with output 1 still
        // sends 1. The store above must come first, or the old input state would be sent.
        SendWireStatus(static_cast<uint32_t>(g_inWire.load() | g_outWire.load()));
    }
    if (cap.dev != kInputDevHdai) {
        IAEOperLog(1u, __FILE__, __LINE__, "AUDIO DEVICE Input [%s] %s, use[%u]", cap.devName, PlugText(cap.plugged),
                   static_cast<uint32_t>(cap.used));
    }
    st.state = cap.plugged;
    st.used = cap.used;
    AudmNotifyClientEvent(AUDM_NOTIFY_IN_DEV_EVENT, &st, sizeof(st));
}

// The output type the service knows a device kind by: USB 2, HDMI 4, TRS 3; none for others.
bool OutputType(uint32_t dev, uint32_t *type)
{
    switch (dev) {
    case 2u:
        *type = 2u;
        return true;
    case 1u:
        *type = 4u;
        return true;
    case 0u:
        *type = 3u;
        return true;
    default:
        return false;
    }
}

// Works like the input handler but accepts two BYOM adapters, and adds a second event with the
// output type for the device kinds that OutputType knows.
void AudmCtrlProOutputDeviceEvent(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    AudmDevStatus st = {static_cast<uint32_t>(msg->sdwParam1), 0u, 0u};
    AudmDevCapacity cap;
    if (!DeviceOfEvent(AudmCopyOutDevCapByPortId, AUDM_NOTIFY_OUT_DEV_EVENT, st, cap)) {
        return;
    }
    if (cap.adaptId == kByomOutAdapterA || cap.adaptId == kByomOutAdapterB) {
        g_outWire.store(cap.plugged);
        SendWireStatus(static_cast<uint32_t>(g_outWire.load() | g_inWire.load()));
    }
    IAEOperLog(1u, __FILE__, __LINE__, "AUDIO DEVICE Output [%s] %s, use[%u]", cap.devName, PlugText(cap.plugged),
               static_cast<uint32_t>(cap.used));
    st.state = cap.plugged;
    st.used = cap.used;
    AudmNotifyClientEvent(AUDM_NOTIFY_OUT_DEV_EVENT, &st, sizeof(st));
    // The second word is the plug state, so the same event reports both connecting and
    // disconnecting.
    uint32_t type[2] = {0u, cap.plugged};
    // For other device kinds the work ends here; their device event has already been sent.
    if (!OutputType(cap.dev, &type[0])) {
        return;
    }
    AudmSendIAEEvent(AUDM_EVENT_TYPE_OUTPUT_TYPE, type, sizeof(type));
    IAEDebugLog(1u, __FILE__, __LINE__, "report outputtype status type[%d] connect[%d].", static_cast<int>(type[0]),
                static_cast<int>(type[1]));
}

// This handler and the next three pass on only the first parameter and differ just in the event's
// subtype.
void AudmCtrlProInGainChange(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    NotifyParam1(AUDM_NOTIFY_IN_GAIN_CHANGE, msg);
}

void AudmCtrlProOutGainChange(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    NotifyParam1(AUDM_NOTIFY_OUT_GAIN_CHANGE, msg);
}

void AudmCtrlProInDefaultChange(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    NotifyParam1(AUDM_NOTIFY_IN_DEFAULT_CHANGE, msg);
}

void AudmCtrlProOutDefaultChange(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    NotifyParam1(AUDM_NOTIFY_OUT_DEFAULT_CHANGE, msg);
}

// In the block, byte 0 is the direction (nonzero for input), byte 1 the change (nonzero for added)
// and bytes 4 to 7 the id. These are read only for the log line; the client gets the block
// unchanged.
void AudmCtrlProSysDeviceListChange(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    void *data = AudSerMsgGetData(msg, AUDM_DEV_LIST_CHANGE_LEN);
    if (data == nullptr) {
        IAEDebugLog(3u, __FILE__, __LINE__, "The audio device list change information is empty.");
        return;
    }
    const auto *b = static_cast<const uint8_t *>(data);
    uint32_t id;
    std::memcpy(&id, b + 4, sizeof(id));
    IAEDebugLog(1u, __FILE__, __LINE__, "Audio device[%s, %#x] lists change[%s].", b[0] != 0u ? "in" : "out", id,
                b[1] != 0u ? "add" : "delete");
    AudmNotifyClientEvent(AUDM_NOTIFY_DEV_LIST_CHANGE, data, AUDM_DEV_LIST_CHANGE_LEN);
}

void AudmCtrlProProjectionCodeFind(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    void *data = AudSerMsgGetData(msg, AUDM_PROJECTION_CODE_LEN);
    if (data == nullptr) {
        IAEDebugLog(3u, __FILE__, __LINE__, "The audio ultra sound decode info is empty.");
        return;
    }
    AudmNotifyClientEvent(AUDM_NOTIFY_PROJECTION_CODE, data, AUDM_PROJECTION_CODE_LEN);
}

void AudmCtrlProEncodeBandwidth(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    // With a minimum length of 0 and no return on null, a message without a block still raises the
    // event, with null data and length 0.
    void *block = AudSerMsgBlock(msg, 0u);
    const bool hasData = block != nullptr;
    AudmNotifyClientEvent(AUDM_NOTIFY_ENCODE_BANDWIDTH, block,
                          hasData ? static_cast<uint32_t>(msg->sdwParam2) : 0u);
}

// Sends a zero-filled block of the requested length to the codec CPU, so that the transfer has a
// payload of that size.
void AudmCtrlProMSCDelayTestMsg(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    const int32_t len = msg->sdwParam2;
    // The length comes from the message: refused when it is no length or more than a message
    // can carry.
    if (len <= 0 || static_cast<uint32_t>(len) > AudmMscDelayTestMaxLen()) {
        AUDM_LOGE("[%s]MSC delay test length[%d] refused", __FUNCTION__, len);
        return;
    }
    void *payload = AudmMallocEx(static_cast<uint32_t>(len), __FILE__, __LINE__);
    if (payload == nullptr) {
        AUDM_LOGE("[%s]Malloc MSC Mem For Air Data Failed!", __FUNCTION__);
        return;
    }
    // The new block's content is undefined, and it is about to leave this process's hands, so it
    // is cleared first.
    std::memset(payload, 0, static_cast<size_t>(len));
    AudSerMsg m;
    std::memset(&m, 0, sizeof(m));
    m.uwMsgID = AUD_MSG_MSC_DELAY_TEST;
    m.sdwParam1 = reinterpret_cast<intptr_t>(payload);
    m.sdwParam2 = len;
    (void)AudmMscTransferDataMsg2CodecCpu(&m);
    // The payload belongs to this function throughout and is released whatever the transfer
    // returned.
    AudmFreeEx(payload, __FILE__, __LINE__);
}

void AudmCtrlProcPlayCompoundNotify(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    IAEDebugLog(2u, __FILE__, __LINE__, "[%s][PlayCompoundNotify MSG] param1 = [%d]", __FUNCTION__,
                static_cast<int>(msg->sdwParam1));
    g_ringStatus.store(static_cast<uint32_t>(msg->sdwParam1));
}

void AudmCtrlProcCloudConfAuxSwitch(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    void *data = Block(msg, AUDM_CLOUD_AUX_SWITCH_LEN, __FUNCTION__, "streamLinkInfoPtr");
    if (data == nullptr) {
        return;
    }
    uint32_t words[3];
    // Reads 12 bytes, so AUDM_CLOUD_AUX_SWITCH_LEN must not be smaller than that. The words serve
    // only the log line after the event.
    std::memcpy(words, data, sizeof(words));
    AudmNotifyClientEvent(AUDM_NOTIFY_CLOUD_AUX_SWITCH, data, AUDM_CLOUD_AUX_SWITCH_LEN);
    IAEDebugLog(1u, __FILE__, __LINE__, "engine report event, inputDev:%u outputDev:%d [%u for disconnect]", words[0],
                static_cast<int>(words[2]), 15u);
}

void AudmCtrlProLocalVad(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    NotifyParam1(AUDM_NOTIFY_LOCAL_VAD, msg);
}

void AudmCtrlProFenceVad(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    NotifyParam1(AUDM_NOTIFY_FENCE_VAD, msg);
}

void AudmCtrlProcAudioCapResult(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    void *data = Block(msg, AUDM_AUDIO_CAP_LEN, __FUNCTION__, "capAtyPtr");
    if (data == nullptr) {
        return;
    }
    uint8_t copy[AUDM_AUDIO_CAP_LEN];
    // The event gets a local copy, so a receiver that writes to it leaves the message's block
    // untouched. The copy is gone once this handler returns.
    std::memcpy(copy, data, sizeof(copy));
    AudmNotifyClientEvent(AUDM_NOTIFY_AUDIO_CAP, copy, sizeof(copy));
}

void AudmCtrlProIsHowl(AudSerMsg *msg)
{
    CHECK_MSG(msg);
    NotifyParam1(AUDM_NOTIFY_IS_HOWL, msg);
}

using Handler = void (*)(AudSerMsg *);

// Ties one message id to its handler; a null handler is allowed and means that the message is
// accepted without action.
struct SlaveRow {
    uint16_t id;
    Handler handler;
};

// The 30 slave messages in id order.
const SlaveRow kSlaveTable[] = {
    {2u, SlaveHeartbeat},
    {3u, AudmCtrlProSlaveInitOk},
    {4u, AudmCtrlProSlaveCfgOk},
    {5u, AudmCtrlProSlaveLogMsg},
    {6u, Accept},
    {8u, AudmCtrlProMAKeyMsg},
    {9u, AudmCtrlProAoDevInfo},
    {10u, AudmCtrlProAIDevInfo},
    {11u, AudmCtrlProInputDeviceEvent},
    {12u, AudmCtrlProOutputDeviceEvent},
    {13u, AudmCtrlProInGainChange},
    {14u, AudmCtrlProOutGainChange},
    {15u, AudmCtrlProInDefaultChange},
    {16u, AudmCtrlProOutDefaultChange},
    {17u, AudmCtrlProSysDeviceListChange},
    {18u, AudmCtrlProProjectionCodeFind},
    {22u, AudmCtrlProcMicHandleSlaveMsg},
    {23u, AudmCtrlProMaLinkMsg},
    {24u, AudmCtrlProMaEnableMsg},
    {27u, Accept},
    {32u, AudmCtrlProEncodeBandwidth},
    {34u, AudmCtrlProAngleResultMsg},
    {36u, AudmCtrlProMSCDelayTestMsg},
    {770u, Accept},
    {771u, AudmCtrlProcPlayCompoundNotify},
    {773u, AudmCtrlProcCloudConfAuxSwitch},
    {774u, AudmCtrlProLocalVad},
    {775u, AudmCtrlProFenceVad},
    {776u, AudmCtrlProcAudioCapResult},
    {777u, AudmCtrlProIsHowl},
};
// Catches a row that was added or lost without updating the count. It doesn't catch a repeated id,
// of which only the first row would run.
static_assert(sizeof(kSlaveTable) / sizeof(kSlaveTable[0]) == 30u, "thirty slave messages");

}  // namespace

extern "C" {

// Raises a notify event that points at the caller's data without copying it here, so data must
// stay valid for the whole call.
void AudmNotifyClientEvent(uint32_t subType, void *data, uint32_t length)
{
    IAEEvent ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = AUDM_EVENT_TYPE_NOTIFY;
    ev.subType = subType;
    ev.data = data;
    ev.dataLen = length;
    IAEOnEvent(&ev);
}

// For events whose type alone tells them apart; the subtype stays 0.
void AudmSendIAEEvent(uint32_t type, void *data, uint32_t length)
{
    IAEEvent ev;
    std::memset(&ev, 0, sizeof(ev));
    ev.type = type;
    ev.data = data;
    ev.dataLen = length;
    IAEOnEvent(&ev);
}

// Returns 0 once the id has a row, however the handler fared, and 1 for null or an id without a
// row. Id 6 gives 0, while id 7 is not in the table and gives 1.
uint32_t AudmCtrlProSlaveMsg(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return 1u;
    }
    for (const SlaveRow &row : kSlaveTable) {
        if (row.id == msg->uwMsgID) {
            if (row.handler != nullptr) {
                row.handler(msg);
            }
            return 0u;
        }
    }
    return 1u;
}

// Splits the devices over as many events as needed, each with at most AUDM_DEV_LIST_ENTRIES
// entries. One device more than that gives a full event and a second one with a single entry.
// Without devices, one event with entryCount 0 still goes out, so a request always gets an answer.
void AudmNotifyInputDevList(const AudmDevCapacity *devices, uint32_t count, const uint8_t *request)
{
    AudmDevListEvent block;
    std::memset(&block, 0, sizeof(block));
    if (request != nullptr) {
        std::memcpy(block.head, request, sizeof(block.head));
    }
    for (uint32_t i = 0; devices != nullptr && i < count; ++i) {
        // Sent only when another device is waiting, so a list that exactly fills the block isn't
        // followed by an empty event.
        if (block.entryCount == AUDM_DEV_LIST_ENTRIES) {
            AudmNotifyClientEvent(AUDM_NOTIFY_IN_DEV_LIST, &block, sizeof(block));
            // Only the entries and their count are cleared. The head stays, so follow-up events
            // carry the same request data.
            std::memset(block.entries, 0, sizeof(block.entries));
            block.entryCount = 0u;
        }
        const AudmDevCapacity &d = devices[i];
        AudmDevListEntry &e = block.entries[block.entryCount++];
        e.portId = d.portId;
        // Limits the count to the entry's array size, as the loop below writes that many elements;
        // further sub-devices are left out.
        e.subDevNum = d.subDevNum < AUDM_DEV_LIST_SUBDEVS ? d.subDevNum : AUDM_DEV_LIST_SUBDEVS;
        for (uint32_t k = 0; k < e.subDevNum; ++k) {
            e.subDev[k] = d.subDevs[k].subDev;
            e.subDevWord[k] = d.subDevs[k].word;
        }
    }
    // Sends the last block, which may be full, partly filled or empty.
    AudmNotifyClientEvent(AUDM_NOTIFY_IN_DEV_LIST, &block, sizeof(block));
}

uint32_t AudmGetRingStatus(void)
{
    return g_ringStatus.load();
}

void AudmSetRingStatus(uint32_t status)
{
    g_ringStatus.store(status);
}

// The input side's plug state from the last event of the BYOM adapter, 0 before the first one.
uint8_t AudmGetByomInWire(void)
{
    return g_inWire.load();
}

uint8_t AudmGetByomOutWire(void)
{
    return g_outWire.load();
}

// The largest length that AudmCtrlProMSCDelayTestMsg accepts, taken from the message layer's own
// limit so that the two can't drift apart.
uint32_t AudmMscDelayTestMaxLen(void)
{
    return OS_MSG_MAX_DATA_LEN;
}

}  // extern "C"
