// The microphone-array link's state, post path and logs (auds_mic.h).
#include "aud_msg_ids.h"
#include "auds_mic.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "acm_queue.h"
#include "aud_engine_msg.h"
#include "audm_log.h"
#include "auds_mic_frame.h"
#include "auds_queue.h"
#include "vyra_audio_hal_abi.h"

namespace {

// The kCmd values that go to Hal as its first argument, such as 17, 19 and 21 here, select an
// operation of the abstraction. The kCmdId values and kLedCmd name a command to or from an array
// and travel in enCmdId. The two number ranges overlap, so one must not stand in for the other.
constexpr uint32_t kCmdMicIsInit = 17u;
constexpr uint32_t kCmdMicInit = 19u;
constexpr uint32_t kCmdMicCtrl = 21u;
constexpr uint32_t kLedCmd = 3u;
// Indexed by command id and counted in received blocks, not milliseconds. ParseAck raises the
// count before comparing, so the LED command (id 3, limit 50) has 49 blocks searched for its
// answer and gives up on the 50th.
constexpr uint32_t kAckTimeouts[AUD_MIC_CMD_ID_NUM] = {100, 125, 700, 50, 100, 100, 20, 700};
constexpr uint32_t kSaveLen = AUD_MIC_SAVE_ENTRIES * AUD_MIC_CMD_LEN; // 153600
// Indexed by array number. AudMicPostCmd fills these queues, and ResetArray and the link handling
// empty them, so the order has to match g_arrays.
constexpr uint32_t kCmdQueues[AUD_MIC_ARRAY_NUM] = {Q_MIC_ARRAY1_CMD_F, Q_MIC_ARRAY2_CMD_F, Q_MIC_ARRAY3_CMD_F};

constexpr uint32_t kCmdAdapt = 10u;
constexpr uint32_t kCmdProCount = 25u;
constexpr uint32_t kResetEvery = 500u;
constexpr uint32_t kKeyTicks = 40u;
constexpr uint32_t kCmdRefresh = 11u;
constexpr uint32_t kCmdAckCallback = 13u;
constexpr uint32_t kCmdDataLen = 18u;
constexpr uint32_t kCmdIdKey = 4u;
constexpr uint32_t kCmdIdLink = 5u;
constexpr uint32_t kCmdIdSleep = 6u;
constexpr uint32_t kAckHeadLen = 24u;
constexpr uint32_t kErrRoute = 0xDD00000Eu;
constexpr uint32_t kErrAckCmd = 0xDD000019u;

// Per-array link state. An array climbs from linked (its id is seen in the block) to rcvSynced
// (enough good frames in a row) to sendSynced (enough awaited acknowledgements), and ResetArray
// drops it back to the start. Only the wait fields are guarded by ackLock.
struct ArrayInfo {
    std::mutex ackLock; // the acknowledgement wait state
    bool linked = false;
    bool rcvSynced = false;
    bool sendSynced = false;
    bool keyInit = false;
    uint8_t lastKey = 0;
    uint32_t goodFrames = 0;
    // Counts blocks in which either direction is not synchronised. It goes back to zero in
    // ResetArray only, not on reaching synchronisation.
    uint32_t notSynced = 0;
    bool waiting = false; // under ackLock
    uint32_t awaited = 0;
    uint32_t waitCount = 0;
    uint32_t waitLimit = 0;
    uint32_t sendAcks = 0;
    // The state UpdateLinkStatus last acted on, kept so that only a change is logged and reported.
    bool usable = false;
    // Running totals for AudMicCopyDebugInfo. ResetArray leaves them alone, so they survive a lost
    // link.
    uint32_t posts = 0, postFails = 0, gets = 0;
};

// A ring of fixed-size records: pos is the next entry to write and wraps to 0, while count stops
// at the capacity. Once count is full, the oldest entry is the one at pos.
struct TrsLog {
    uint8_t entries[AUD_MIC_LOG_ENTRIES][AUD_MIC_CMD_LEN];
    uint32_t pos;
    uint32_t count;
};

std::atomic<AudMicAiCmdControl> g_ai{nullptr};
std::atomic<uint32_t> g_keyCtrl{1};
std::atomic<uint32_t> g_up{100};
std::atomic<uint32_t> g_down{30};
std::atomic<uint32_t> g_enable[AUD_MIC_ARRAY_NUM] = {{1}, {1}, {1}};
std::atomic<uint32_t> g_status{AUD_MIC_STATUS_NORMAL};
// Received blocks left until a waking link becomes normal; 0 means no wake-up is running.
std::atomic<uint32_t> g_wakeDelay{0};
std::atomic<uint32_t> g_ledSent{0};
std::atomic<uint32_t> g_ledFailed{0};
ArrayInfo g_arrays[AUD_MIC_ARRAY_NUM];
AudMicFrameStream *g_rcv[AUD_MIC_ARRAY_NUM] = {nullptr, nullptr, nullptr};
// Guards g_trs, g_chn, g_save and the two save counters, both their contents and the pointers,
// since FreeAll may clear them.
std::mutex g_logMu;
std::mutex g_adaptMu;
TrsLog *g_chn[2] = {nullptr, nullptr};
uint32_t g_usableCount = 0;
// A zero adapted field makes AudMicRcvCmd ignore every block, so nothing is received until
// AudMic_AdaptTermInit has stored a record.
AudioMicAdaptRecord g_adapt = {};
bool g_keyAccepted = false; // a key event was accepted since start
uint32_t g_lastKeyTick = 0;
// Index 0 holds commands posted by AudMicPostCmd, index 1 the acknowledgements that ParseAck
// routes.
TrsLog *g_trs[2] = {nullptr, nullptr};
uint8_t *g_save = nullptr;
uint32_t g_savePos = 0;
uint32_t g_saveCount = 0;
// The debug switches of the receive path.
std::atomic<uint32_t> g_saveMid{0};
std::atomic<uint32_t> g_saveOn{0};
uint32_t g_saveFrames = 0;  // receive thread only
std::atomic<uint32_t> g_ledTestOn{0};
std::atomic<int32_t> g_ledTestInterval{-1};
uint32_t g_ledTestBlocks = 0;  // receive thread only
std::atomic<uint32_t> g_counterCheck{0};
bool g_haveCounter = false;  // receive thread only
uint16_t g_lastCounter = 0;
uint32_t g_counterFrames = 0;
std::atomic<uint32_t> g_equipTest{0};
// The slot capture: the debug caller stores the selection and raises the request (release); the
// receive path sees it (acquire), fills the record under its lock and drops the request.
std::atomic<uint32_t> g_capReq{0};
std::atomic<uint32_t> g_capByte{0};
std::atomic<uint32_t> g_capInt{0};
std::mutex g_capMu;
AudMicRcvRecord g_cap = {};
static_assert(sizeof(AudMicRcvRecord) == AUD_MIC_RCV_INFO_LEN, "the capture record");
constexpr uint32_t kSaveLogEvery = 1024u;

// The pointer is loaded once, so a rebind between the test and the call cannot make it call null.
// With nothing bound the result is 0 and data is untouched, which is why ModuleInit, HandleAck and
// AudMicInit test g_ai themselves.
uint32_t Hal(uint32_t cmd, void *data)
{
    const AudMicAiCmdControl fn = g_ai.load();
    return fn != nullptr ? fn(cmd, data) : 0u;
}

// Only the return code decides; the value written to the argument is ignored.
bool ModuleInit()
{
    uint32_t unused = 0;
    return g_ai.load() != nullptr && Hal(kCmdMicIsInit, &unused) == AUD_MIC_HAL_OK;
}

void LogTo(TrsLog *const *logs, uint32_t direct, const uint8_t *cmd)
{
    // The pointer is tested under the lock because FreeAll clears it under the same lock. Without
    // a log the entry is dropped. The caller must supply AUD_MIC_CMD_LEN readable bytes.
    std::lock_guard<std::mutex> lock(g_logMu);
    TrsLog *log = logs[direct];
    if (log == nullptr) {
        return;
    }
    std::memcpy(log->entries[log->pos], cmd, AUD_MIC_CMD_LEN);
    log->pos = log->pos + 1u >= AUD_MIC_LOG_ENTRIES ? 0u : log->pos + 1u;
    if (log->count < AUD_MIC_LOG_ENTRIES) {
        ++log->count;
    }
}

void LogTrs(uint32_t direct, const uint8_t *cmd)
{
    LogTo(g_trs, direct, cmd);
}

// The enable switch wins over key control: a disabled array shows the same code as one that is
// waking up, whatever g_keyCtrl holds. The index is not checked here, so callers pass a valid one.
uint16_t EnableLed(uint32_t micId)
{
    if (g_enable[micId].load() == 0u) {
        return AUD_MIC_LED_WAKING;
    }
    return g_keyCtrl.load() != 0u ? AUD_MIC_LED_KEY_ON : AUD_MIC_LED_KEY_OFF;
}

// With byEnable set, each linked array gets the code for its own switches and fixed is ignored,
// hence the 0 that such callers pass.
void LedToLinked(uint16_t fixed, bool byEnable)
{
    for (uint32_t i = 0; i < AUD_MIC_ARRAY_NUM; ++i) {
        if (g_arrays[i].linked) {
            (void)AudMicSetLed(i, byEnable ? EnableLed(i) : fixed);
        }
    }
}

// Each buffer is released before the stream that holds it. Every pointer is set to null
// afterwards, so a second call finds nothing to free. The streams are not covered by g_logMu; that
// lock is taken only for the logs and the save area.
void FreeAll()
{
    for (AudMicFrameStream *&s : g_rcv) {
        if (s != nullptr) {
            (void)AcmBuf_DeInit(&s->buf);
            delete s;
            s = nullptr;
        }
    }
    std::lock_guard<std::mutex> lock(g_logMu);
    for (TrsLog *&l : g_trs) {
        delete l;
        l = nullptr;
    }
    for (TrsLog *&l : g_chn) {
        delete l;
        l = nullptr;
    }
    std::free(g_save);
    g_save = nullptr;
    g_savePos = 0;
    g_saveCount = 0;
}

uint32_t Post(uint32_t dst, uint16_t id, intptr_t p1, int32_t p2)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudsTransferMsg(TASKIDX_AUDCTRL, dst, &m, 0u);
}

// Reads a bit field from a channel's 4-byte slot in the first sample time of the block. For
// channel 5, byteOffset 2, bitOffset 3 and mask 1 it takes byte 5 * 4 + 2 = 22 and returns its bit
// 3. The & 3 and & 7 keep the access inside the slot and the byte.
uint8_t Field(const uint8_t *block, uint32_t channel, const AudioMicLocator &at)
{
    const uint8_t byte = block[static_cast<size_t>(channel) * 4u + (at.byteOffset & 3u)];
    return static_cast<uint8_t>((byte >> (at.bitOffset & 7u)) & at.mask);
}

// Returns the array to unlinked and unsynchronised. The enable switch and the usable flag stay as
// they are: UpdateLinkStatus must still see the old usable value to notice the loss and report it.
void ResetArray(uint32_t i)
{
    ArrayInfo &a = g_arrays[i];
    a.linked = false;
    a.rcvSynced = false;
    a.sendSynced = false;
    // lastKey is kept but no longer counts: the first key value after the next synchronisation
    // becomes the new reference without raising an event.
    a.keyInit = false;
    a.goodFrames = 0;
    a.notSynced = 0;
    a.sendAcks = 0;
    {
        std::lock_guard<std::mutex> lock(a.ackLock);
        a.waiting = false;
    }
    if (g_rcv[i] != nullptr) {
        (void)AcmBuf_Clear(&g_rcv[i]->buf);
        g_rcv[i]->synced = false;
    }
    // Commands still queued for the array are dropped, so they do not go out when it is linked
    // again. The queue manager may be absent, in which case there is nothing to clear.
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (mgr != nullptr) {
        (void)AcmQueClear(mgr, kCmdQueues[i], __FILE__, __LINE__);
    }
}

// An array's usable state (enabled and linked); a change of the number of usable arrays goes to
// the engine manager as the link status record.
void UpdateLinkStatus(uint32_t i)
{
    ArrayInfo &a = g_arrays[i];
    // Being linked is not enough: sendSynced is needed as well, so an array counts as usable only
    // once enough acknowledgements have come back.
    const bool usable = g_enable[i].load() != 0u && a.linked && a.sendSynced;
    if (usable == a.usable) {
        return;
    }
    a.usable = usable;
    IAEOperLog(2u, __FILE__, __LINE__, "AUDIO DEVICE [HD-AI] %s, device id: %u.", usable ? "plug in" : "pull out", i);
    // Entry 0 is the number of usable arrays and entries 1 to 3 are their flags. With arrays 0 and
    // 2 usable the record is {2, 1, 0, 1}.
    uint16_t record[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < AUD_MIC_ARRAY_NUM; ++k) {
        record[k + 1u] = g_arrays[k].usable ? 1u : 0u;
        record[0] = static_cast<uint16_t>(record[0] + record[k + 1u]);
    }
    if (record[0] == g_usableCount) {
        return;
    }
    g_usableCount = record[0];
    AudSerMsg m = {};
    m.uwMsgID = AUDS_MSG_MA_LINK_STATUS;
    // The record is on the stack; this works because the bus copies the block while sending, so
    // the message keeps no pointer into this frame.
    m.sdwParam1 = reinterpret_cast<intptr_t>(record);
    m.sdwParam2 = static_cast<int32_t>(sizeof(record));
    if (AudsSendDataMsgToAudmCtrl(&m) != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Send Msg [AUD_E_MSG_MA_LINK_STATUS] failed");
    }
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "UpdateLinkStatus MicArrNum[%u], micId = %u, switch = %u, auwLink = %u",
             static_cast<unsigned>(record[0]), i, g_enable[i].load(), static_cast<unsigned>(record[i + 1u]));
}

void SendKeySwitch(uint32_t i);

// The acknowledgement's local handling: link state and key state.
uint32_t AckDriver(const AudioMicCmdBuf &ack)
{
    // HandleAck has already checked the range, so the index can be used directly.
    const uint32_t i = ack.cmd.enMicId;
    uint32_t value = 0;
    // The first four data bytes form the value in the machine's byte order. memcpy avoids any
    // demand on the alignment of data.
    std::memcpy(&value, ack.data, sizeof(value));
    if (ack.cmd.enCmdId == kCmdIdLink) {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "MicId[%u] rcv ack . link state[%d].", i, static_cast<int>(value));
        // A newly linked array has to show the state the whole link is in, so a sleeping or waking
        // link takes precedence over the array's own enable and key colours.
        if (value != 0u) {
            const uint32_t st = g_status.load();
            if (st == AUD_MIC_STATUS_SLEEP) {
                AUDS_LOG(AUDM_LOG_LEVEL_INFO, "HandleMaLink: be at sleep. Set MicLed close. ");
                (void)AudMicSetLed(i, AUD_MIC_LED_OFF);
            } else if (st == AUD_MIC_STATUS_WAKING) {
                AUDS_LOG(AUDM_LOG_LEVEL_INFO, "HandleMaLink: be waking up. Set micled blue-walking-running. ");
                (void)AudMicSetLed(i, AUD_MIC_LED_WAKING);
            } else {
                (void)AudMicSetLed(i, EnableLed(i));
            }
        } else if (AudGetSysQueMgr() != nullptr) {
            (void)AcmQueClear(AudGetSysQueMgr(), kCmdQueues[i], __FILE__, __LINE__);
        }
        // This reads the flags in g_arrays, not the value in the acknowledgement. RcvOne therefore
        // resets the array before it routes a link state of 0; otherwise the loss would not show
        // here.
        UpdateLinkStatus(i);
        return 0u;
    }
    if (ack.cmd.enCmdId == kCmdIdKey) {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "MicId[%u] rcv ack . key state[%d].", i, static_cast<int>(value));
        // The key value itself is only logged; the manager is told that a key changed and on which
        // array.
        SendKeySwitch(i);
        return 0u;
    }
    AUDS_LOG(AUDM_LOG_LEVEL_WARN, "AudsHandleMicAck MicId[%u] rcv invalid CmdId[%d]. ", i,
             static_cast<int>(ack.cmd.enCmdId));
    return kErrAckCmd;
}

// Routes an acknowledgement: the abstraction's status refresh, the local handling, its callback,
// then the manager.
uint32_t HandleAck(AudioMicCmdBuf *ack)
{
    // Checked first because Hal would answer 0 without doing anything, and that could not be told
    // from a real result.
    if (g_ai.load() == nullptr) {
        return 1u;
    }
    if (ack->cmd.enMicId >= AUD_MIC_ARRAY_NUM) {
        return AUD_MIC_ERR_ARRAY;
    }
    if (ack->cmd.enCmdId >= AUD_MIC_CMD_ID_NUM) {
        return AUD_MIC_ERR_CMD;
    }
    // The abstraction refreshes its status before the local handling runs. If it refuses, neither
    // the link state, the callback nor the manager sees the acknowledgement.
    uint32_t ret = Hal(kCmdRefresh, ack);
    if (ret != AUD_MIC_HAL_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]RefreshStatus failed. ret[%x]", "AudMicHandleAck", ret);
        return kErrRoute;
    }
    ret = AckDriver(*ack);
    // A local failure is logged but does not stop the routing: ids that AckDriver does not know
    // still reach the callback and the manager.
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AudMicAckDriver failed. errCode[0x%x]", "AudMicHandleAck", ret);
    }
    ret = Hal(kCmdAckCallback, ack);
    if (ret != AUD_MIC_HAL_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]CallbackAckHandler failed. ret[%x]", "AudMicHandleAck", ret);
        return kErrRoute;
    }
    AudSerMsg m = {};
    m.uwMsgID = AUDS_MSG_MIC_ARRAY_ACK;
    m.sdwParam1 = reinterpret_cast<intptr_t>(ack);
    // Sends the head plus the data in use: a dataLen of 4 gives 28 bytes. A dataLen that does not
    // fit below the size of data sends the 24-byte head alone.
    m.sdwParam2 = static_cast<int32_t>(kAckHeadLen + (ack->dataLen < sizeof(ack->data) ? ack->dataLen : 0u));
    if (AudsSendDataMsgToAudmCtrl(&m) != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "MicRcvCmd: Send cmd to ctrltask failed.");
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AudMicRouteAck failed. errCode[0x%x]", "AudMicHandleAck", kErrRoute);
        return kErrRoute;
    }
    return 0u;
}

// While an acknowledgement is awaited: counts the block, reads a frame and checks it is the
// awaited command's.
uint32_t ParseAck(uint32_t i, const AudMicSlot &slot, const uint8_t *block, uint32_t length, uint32_t samples)
{
    ArrayInfo &a = g_arrays[i];
    uint32_t awaited = 0;
    {
        // The lock covers only the wait fields and is released before the frame is parsed and
        // HandleAck is called, so AudMicArmAck is not held up by the calls into the abstraction.
        std::lock_guard<std::mutex> lock(a.ackLock);
        if (!a.waiting) {
            return 0u;
        }
        // Every block counts, whether or not it carries a frame. On reaching the limit the wait
        // ends without an error, and this block's bytes are not read.
        if (++a.waitCount >= a.waitLimit) {
            a.waiting = false;
            AUDS_LOG(AUDM_LOG_LEVEL_WARN, "ParseChnnlCmd timeout. MicId[%d], CmdId[%d]", static_cast<int>(i),
                     static_cast<int>(a.awaited));
            return 0u;
        }
        awaited = a.awaited;
    }
    // Command bytes are collected only while an answer is awaited, and at most one frame is taken
    // per block.
    uint32_t ret = AudMicTakeCmdBytes(g_rcv[i], slot, block, length, samples);
    uint8_t frame[AUD_MIC_FRAME_LEN];
    if (ret == 0u) {
        ret = AudMicGetCmd(g_rcv[i], frame);
    }
    // An incomplete frame is normal: its bytes stay in the stream and the following blocks
    // complete it.
    if (ret == AUD_MIC_ERR_NO_FRAME) {
        return 0u;
    }
    if (ret != 0u) {
        return ret;
    }
    uint32_t cmdId = 0, offset = 0, sleep = 0;
    ret = AudMicParseCmdType(frame, &cmdId, &offset, &sleep);
    if (ret != 0u) {
        return ret;
    }
    // Logged before the id is compared, so the channel log also shows frames that answer a
    // different command.
    LogTo(g_chn, 1u, frame);
    // A one-element vector keeps the record on the heap instead of the stack of the receive
    // thread.
    std::vector<AudioMicCmdBuf> box(1);
    AudioMicCmdBuf &ack = box[0];
    std::memset(&ack, 0, sizeof(ack));
    ack.cmd.enMicId = i;
    ack.cmd.enCmdId = cmdId;
    (void)Hal(kCmdDataLen, &ack);
    // The abstraction fills in the length that belongs to this command id. The record was zeroed,
    // so if it sets nothing the length is 0.
    uint32_t len = ack.dataLen;
    // The sleep command's data is the flag that AudMicParseCmdType extracted, not bytes copied
    // from the frame.
    if (cmdId == kCmdIdSleep) {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "ParseChnnlCmd: rcv cmd_sleep. cmdId[%d], bSleep[%d].", static_cast<int>(cmdId),
                 static_cast<int>(sleep));
        len = sizeof(sleep);
        std::memcpy(ack.data, &sleep, sizeof(sleep));
    } else {
        // Keeps the copy inside the frame and leaves out its last byte: data starting at offset 3
        // may take at most AUD_MIC_FRAME_LEN - 4 bytes.
        if (len > AUD_MIC_FRAME_LEN - 1u - offset) {
            len = AUD_MIC_FRAME_LEN - 1u - offset;
        }
        std::memcpy(ack.data, frame + offset, len);
    }
    ack.dataLen = len;
    // A frame for another command does not end the wait: waiting stays set, and later blocks are
    // searched until the right id arrives or the limit is reached.
    if (cmdId != awaited) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "ParseChnnlCmd err cmd. MicId[%d], RcvCmdId[%d], DstAckCmdId[%d]",
                 static_cast<int>(i), static_cast<int>(cmdId), static_cast<int>(awaited));
        return kErrAckCmd;
    }
    {
        // The wait is closed before the acknowledgement is handled, so the next block does not go
        // on counting towards a timeout.
        std::lock_guard<std::mutex> lock(a.ackLock);
        a.waiting = false;
    }
    // Until the sending direction is synchronised, matching acknowledgements are only counted and
    // go no further. With the default of 30, the 30th sets sendSynced and updates the link status,
    // and the 31st is the first one handed to HandleAck.
    if (!a.sendSynced) {
        if (++a.sendAcks >= g_down.load()) {
            a.sendSynced = true;
            UpdateLinkStatus(i);
        }
        return 0u;
    }
    LogTrs(1u, reinterpret_cast<const uint8_t *>(&ack));
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "MicRcvCmd: Rcv a cmd from mic[%d] ok. ", static_cast<int>(i));
    return HandleAck(&ack);
}

// The key change of a synchronised array: reported to the manager unless within 40 input
// process ticks of the last one.
void KeyChange(uint32_t i, uint8_t key)
{
    ArrayInfo &a = g_arrays[i];
    // The first value seen after a reset is only the reference, so a key already held when the
    // array synchronises raises no event.
    if (!a.keyInit) {
        a.keyInit = true;
        a.lastKey = key;
        return;
    }
    if (key == a.lastKey) {
        return;
    }
    AUDS_LOG(AUDM_LOG_LEVEL_INFO,
             "ucKeySwitch[0x%x], aucCurKeyStatus[0x%x %x %x %x ], aucLastKeyStatus[0x%x %x %x %x] ",
             key, key, 0u, 0u, 0u, a.lastKey, 0u, 0u, 0u);
    // Stored before the jitter test, so a change that is dropped is not reported later. With
    // accepted ticks at 100, a change back at 120 is swallowed, and the next change at 145 is 45
    // ticks on and is reported.
    a.lastKey = key;
    uint32_t tick = 0;
    (void)Hal(kCmdProCount, &tick);
    // The last tick is shared by all arrays, so a key on one array also holds off the others for
    // 40 ticks. The unsigned difference survives a wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks,
    // still inside the window. g_keyAccepted lets the very first event through, when no tick has
    // been recorded.
    if (g_keyAccepted && tick - g_lastKeyTick < kKeyTicks) {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "Rcv Key down, while jitter-enable, don't process this event.");
        return;
    }
    g_keyAccepted = true;
    g_lastKeyTick = tick;
    std::vector<AudioMicCmdBuf> box(1);
    std::memset(box.data(), 0, sizeof(AudioMicCmdBuf));
    box[0].cmd.enMicId = i;
    box[0].cmd.enCmdId = kCmdIdKey;
    box[0].dataLen = 4u;
    // The other three data bytes stay zero from the memset, so AckDriver can read a full 32-bit
    // value.
    box[0].data[0] = key;
    const uint32_t ret = HandleAck(box.data());
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]AudMicRouteAck failed. errCode[0x%x]", "AudMicKeyChange", ret);
    }
}

void SendKeySwitch(uint32_t i)
{
    // Key messages are held back during the equipment test and while the link sleeps or wakes.
    // Only this message is dropped; the acknowledgement itself still runs its course in HandleAck.
    if (g_equipTest.load() != 0u || g_status.load() != AUD_MIC_STATUS_NORMAL) {
        return;
    }
    AudSerMsg m = {};
    m.uwMsgID = AUDS_MSG_MA_KEY_SWITCH;
    m.sdwParam1 = 1;
    m.sdwParam2 = static_cast<int32_t>(i);
    if (AudsSendSimpleMsgToAudmCtrl(&m) != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Send MA Key Msg Failed!", "AudMicAckDriver");
    }
}

// Receive step 1: the chosen array's command bytes of this block into the save area.
void SaveCtrlStream(const AudioMicCtrlLayout &lay, const uint8_t *block, uint32_t samples)
{
    const uint32_t mid = g_saveMid.load();
    if (g_saveOn.load() == 0u || mid >= AUD_MIC_ARRAY_NUM || lay.ctrl[mid].ctrlFir >= lay.aiSlotNum) {
        return;
    }
    // Zeroed, so a block with fewer than AUD_MIC_CMD_LEN sample times leaves the rest of the saved
    // record at 0.
    uint8_t frame[AUD_MIC_CMD_LEN] = {};
    const uint32_t n = samples < AUD_MIC_CMD_LEN ? samples : AUD_MIC_CMD_LEN;
    const uint32_t pos = lay.ctrlSlotOffset & 3u;
    for (uint32_t k = 0; k < n; ++k) {
        // One command byte per sample time. With 16 slots, command slot 5 and byte 2, sample time
        // 3 is read from (3 * 16 + 5) * 4 + 2 = 214.
        frame[k] = block[(static_cast<size_t>(k) * lay.aiSlotNum + lay.ctrl[mid].ctrlFir) * 4u + pos];
    }
    AudMicSaveCtrlStrm(frame);
    if (++g_saveFrames % kSaveLogEvery == 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "AudMic: save pure cmd stream .");
    }
}

// Receive step 3: every interval blocks the key bit of array 0's command slot is flipped in the
// block (a key press the test makes). True when the block was changed.
bool LedTest(const AudioMicCtrlLayout &lay, uint8_t *block)
{
    const int32_t every = g_ledTestInterval.load();
    if (g_ledTestOn.load() == 0u || every <= 0 || lay.ctrl[0].ctrlFir >= lay.aiSlotNum) {
        return false;
    }
    // With an interval of 10, blocks 1 to 9 pass unchanged and the 10th is flipped, after which
    // the count starts again.
    if (++g_ledTestBlocks < static_cast<uint32_t>(every)) {
        return false;
    }
    g_ledTestBlocks = 0;
    // The same bits that RcvOne reads as array 0's key, in the first sample time, so the flip goes
    // through the normal key handling. Only this block is changed; the next one shows the real key
    // again.
    uint8_t &b = block[static_cast<size_t>(lay.ctrl[0].ctrlFir) * 4u + (lay.keyBit.byteOffset & 3u)];
    b = static_cast<uint8_t>(b ^ static_cast<uint8_t>(lay.keyBit.mask << (lay.keyBit.bitOffset & 7u)));
    return true;
}

// Receive step 4: each sample time's 16-bit frame counter (the low half of channel 0's slot) is
// the one before plus one.
void CheckFrameCounter(const AudioMicCtrlLayout &lay, const uint8_t *block, uint32_t samples)
{
    // Switching the check off forgets the last counter, so switching it on again does not compare
    // against an old value and report a gap.
    if (g_counterCheck.load() == 0u) {
        g_haveCounter = false;
        return;
    }
    for (uint32_t k = 0; k < samples; ++k) {
        const uint8_t *slot = block + static_cast<size_t>(k) * lay.aiSlotNum * 4u;
        const uint16_t counter = static_cast<uint16_t>(slot[0] | (slot[1] << 8));
        ++g_counterFrames;
        // The cast makes the expected value wrap with the 16-bit counter: after 65535 comes 0,
        // without a warning.
        if (g_haveCounter && counter != static_cast<uint16_t>(g_lastCounter + 1u)) {
            AUDS_LOG(AUDM_LOG_LEVEL_WARN, "*************[%d Frame],should be: %u, In fact: %u********** ",
                     static_cast<int>(g_counterFrames), static_cast<unsigned>(static_cast<uint16_t>(g_lastCounter + 1u)),
                     static_cast<unsigned>(counter));
        }
        // The counter is taken from the block even after a mismatch, so one gap gives one warning
        // instead of one for each later sample time.
        g_lastCounter = counter;
        g_haveCounter = true;
    }
}

uint32_t RcvOne(uint32_t i, const AudioMicCtrlLayout &lay, const uint8_t *block, uint32_t length, uint32_t samples)
{
    ArrayInfo &a = g_arrays[i];
    const uint32_t channel = lay.ctrl[i].ctrlFir;
    const uint8_t id = Field(block, channel, lay.ctrlItem[i]);
    // An attached array sends its number plus one in the id field: array 0 is present when the
    // field reads 1. Any other value while linked means that the array has gone.
    if (id == i + 1u && !a.linked) {
        a.linked = true;
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "PhyLinked is set to [%d].", 1);
    } else if (id != i + 1u && a.linked) {
        AUDS_LOG(AUDM_LOG_LEVEL_WARN, "MicId[%d] has just been off line. ", static_cast<int>(i));
        // The state is reset before the link loss is routed, because UpdateLinkStatus works from
        // these flags. The zeroed record below then carries link state 0.
        ResetArray(i);
        std::vector<AudioMicCmdBuf> box(1);
        std::memset(box.data(), 0, sizeof(AudioMicCmdBuf));
        box[0].cmd.enMicId = i;
        box[0].cmd.enCmdId = kCmdIdLink;
        box[0].dataLen = 4u;
        (void)HandleAck(box.data());
        (void)Post(TASKIDX_AUDCTRL, AUD_MSG_BRISA_INSERT, 0, static_cast<int32_t>(i));
        return 0u;
    }
    // The stream is null before AudMicInit and after AudMicDeInit; the link state is still tracked
    // then, but no commands are read.
    if (!a.linked || g_rcv[i] == nullptr) {
        return 0u;
    }
    if (!a.rcvSynced) {
        const AudMicSlot slot = {lay.aiSlotNum, channel, lay.ctrlSlotOffset};
        uint32_t ret = AudMicTakeCmdBytes(g_rcv[i], slot, block, length, samples);
        uint8_t frame[AUD_MIC_FRAME_LEN];
        // Takes every complete frame in the buffer. The loop ends with AUD_MIC_ERR_NO_FRAME when
        // the bytes run out, which keeps the count for the next block.
        while (ret == 0u && (ret = AudMicGetCmd(g_rcv[i], frame)) == 0u) {
            // With the default of 100, the 100th good frame completes the receive direction. The
            // buffer is then cleared, because this same block goes on to ParseAck, which may take
            // its bytes again.
            if (++a.goodFrames >= g_up.load()) {
                a.rcvSynced = true;
                (void)AcmBuf_Clear(&g_rcv[i]->buf);
                const uint32_t sent = Post(TASKIDX_AUDCTRL, AUD_MSG_BRISA_INSERT, 1, static_cast<int32_t>(i));
                if (sent != 0u) {
                    AUDS_LOG(AUDM_LOG_LEVEL_ERR, "AudMicNtfBrisaInsert failed. lRet[%#x].", sent);
                }
                break;
            }
        }
        // A bad frame sets the count back to zero, so the good frames needed for synchronisation
        // have to follow one another without an error.
        if (ret != 0u && ret != AUD_MIC_ERR_NO_FRAME) {
            AUDS_LOG(AUDM_LOG_LEVEL_WARN, "AudMicGetCmd failed. ErrCode[%#x]. Sync [%d]  frames", ret,
                     static_cast<int>(a.goodFrames));
            a.goodFrames = 0;
        }
    }
    if (!a.rcvSynced || !a.sendSynced) {
        // Asks for a reset at the 500th unsynchronised block, again at the 1000th and so on, for
        // as long as either direction is missing.
        if (++a.notSynced % kResetEvery == 0u) {
            AUDS_LOG(AUDM_LOG_LEVEL_WARN,
                     "Sync failed, Reset Brisa[%d] bFirstRcvCmdSyncOk[%d] bFirstSendCmdSyncOk[%d] ulNotSyncOkCnt[%d]",
                     static_cast<int>(i), a.rcvSynced ? 1 : 0, a.sendSynced ? 1 : 0, static_cast<int>(a.notSynced));
            const uint32_t ret = Post(TASKIDX_AUDMONIT, AUD_MSG_BRISA_RESETALL, 0, 0);
            if (ret != 0u) {
                AUDS_LOG(AUDM_LOG_LEVEL_ERR, "AUD_E_MSG_BRISA_RESETALL Failed! lRet[0x%x]", ret);
            }
        }
    }
    // Keys and acknowledgements need only the receive direction. They have to run before
    // sendSynced is set, since it is ParseAck that counts the acknowledgements leading to it.
    if (!a.rcvSynced) {
        return 0u;
    }
    KeyChange(i, Field(block, channel, lay.keyBit));
    const AudMicSlot slot = {lay.aiSlotNum, channel, lay.ctrlSlotOffset};
    return ParseAck(i, slot, block, length, samples);
}

}  // namespace

extern "C" {

uint32_t AudMic_AdaptTermInit(void)
{
    // The abstraction fills a local record, which is copied under the lock only if it is complete.
    // On failure the layout stored before stays in force.
    AudioMicAdaptRecord rec = {};
    const uint32_t ret = Hal(kCmdAdapt, &rec);
    if (ret != AUD_MIC_HAL_OK || rec.adapted == 0u) {
        return ret != AUD_MIC_HAL_OK ? ret : AUD_MIC_ERR_NOT_INIT;
    }
    std::lock_guard<std::mutex> lock(g_adaptMu);
    g_adapt = rec;
    return 0u;
}

namespace {
void CaptureRcv(const AudioMicCtrlLayout &lay, const uint8_t *block, uint32_t samples)
{
    // The acquire load pairs with the release store in AudMicRequestRcvCapture, so once the
    // request is seen, the two relaxed loads below return the selection made for it.
    if (g_capReq.load(std::memory_order_acquire) == 0u) {
        return;
    }
    const uint32_t byteSlot = g_capByte.load(std::memory_order_relaxed);
    const uint32_t intSlot = g_capInt.load(std::memory_order_relaxed);
    const uint32_t frameBytes = lay.aiSlotNum * 4u;
    const uint32_t n = samples < AUD_MIC_CAP_SAMPLES ? samples : AUD_MIC_CAP_SAMPLES;
    {
        std::lock_guard<std::mutex> lock(g_capMu);
        // Clears the previous capture, so a short block or a byteSlot outside the sample frame
        // leaves zeros and not old data.
        std::memset(&g_cap, 0, sizeof(g_cap));
        g_cap.captured = 1u;
        g_cap.byteSlot = byteSlot;
        g_cap.intSlot = intSlot;
        auto *bytes = reinterpret_cast<uint8_t *>(g_cap.byteData);
        for (uint32_t i = 0; i < n && byteSlot < frameBytes; ++i) {
            bytes[i] = block[static_cast<size_t>(i) * frameBytes + byteSlot];
        }
        for (uint32_t s = 0; s < AUD_MIC_CAP_INT_SLOTS && s < lay.aiSlotNum; ++s) {
            for (uint32_t i = 0; i < n; ++i) {
                std::memcpy(&g_cap.intData[s][i], block + (static_cast<size_t>(i) * lay.aiSlotNum + s) * 4u, 4u);
            }
        }
    }
    // Dropped last, after the record is filled: a caller that sees no pending request finds a
    // finished capture in AudMicCopyRcvInfo.
    g_capReq.store(0u, std::memory_order_release);
}
}  // namespace

uint32_t AudMicRcvCmd(const uint8_t *block, uint32_t length, uint32_t samples)
{
    AudioMicAdaptRecord rec;
    {
        // A copy is taken so that the whole block is read with one layout, even if
        // AudMic_AdaptTermInit stores a new one meanwhile, and so that the lock is not held during
        // parsing.
        std::lock_guard<std::mutex> lock(g_adaptMu);
        rec = g_adapt;
    }
    if (rec.adapted == 0u) {
        return 0u;
    }
    if (block == nullptr) {
        return AUD_MIC_ERR_NULL;
    }
    const AudioMicCtrlLayout &lay = rec.layout;
    // The block must hold every slot of every sample time: 480 samples of 16 slots need 480 * 16 *
    // 4 = 30720 bytes. The 64-bit product keeps large counts from wrapping to a small value that
    // would pass.
    if (lay.aiSlotNum == 0u || static_cast<uint64_t>(samples) * lay.aiSlotNum * 4u > length) {
        return AUD_MIC_ERR_LEN;
    }
    // Saving and capturing come before the LED test, so they record the block as it was received.
    // The wake-up countdown moves by one for each block that passed the checks above.
    SaveCtrlStream(lay, block, samples);
    CaptureRcv(lay, block, samples);
    AudMicWakeTick();
    // The LED test flips a bit in the block the arrays are read from: a copy of the block then.
    static thread_local std::vector<uint8_t> flipped;
    if (g_ledTestOn.load() != 0u) {
        // The caller's block is const and stays unchanged. The vector belongs to the thread and
        // keeps its capacity, so blocks of the same size do not allocate again.
        flipped.assign(block, block + length);
        if (LedTest(lay, flipped.data())) {
            block = flipped.data();
        }
    }
    CheckFrameCounter(lay, block, samples);
    const uint32_t n = lay.usedMicNum < AUD_MIC_ARRAY_NUM ? lay.usedMicNum : AUD_MIC_ARRAY_NUM;
    for (uint32_t i = 0; i < n; ++i) {
        // An array whose command slot lies outside the frame is skipped, since reading it would
        // run into another sample time or past the block.
        if (lay.ctrl[i].ctrlFir >= lay.aiSlotNum) {
            continue;
        }
        const uint32_t ret = RcvOne(i, lay, block, length, samples);
        if (ret != 0u) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "AudMicRcvCmdFromOneMic failed ret = %d", static_cast<int>(ret));
            // The first error ends the block: arrays with higher numbers are not looked at until
            // the next call.
            return ret;
        }
    }
    return 0u;
}

// Starts the wait that ParseAck serves, with the limit taken from the command's id. Only one
// command per array can be awaited: arming again replaces the earlier wait and restarts its count.
uint32_t AudMicArmAck(uint32_t micId, uint32_t cmdId)
{
    if (micId >= AUD_MIC_ARRAY_NUM) {
        return AUD_MIC_ERR_ARRAY;
    }
    if (cmdId >= AUD_MIC_CMD_ID_NUM) {
        return AUD_MIC_ERR_CMD;
    }
    ArrayInfo &a = g_arrays[micId];
    std::lock_guard<std::mutex> lock(a.ackLock);
    a.waiting = true;
    a.awaited = cmdId;
    a.waitCount = 0;
    a.waitLimit = kAckTimeouts[cmdId];
    return 0u;
}

uint32_t AudMicIsSendSynced(uint32_t micId)
{
    return micId < AUD_MIC_ARRAY_NUM && g_arrays[micId].sendSynced ? 1u : 0u;
}

uint32_t AudMicIsLinked(uint32_t micId)
{
    return micId < AUD_MIC_ARRAY_NUM && g_arrays[micId].linked ? 1u : 0u;
}

uint32_t AudMicIsRcvSynced(uint32_t micId)
{
    return micId < AUD_MIC_ARRAY_NUM && g_arrays[micId].rcvSynced ? 1u : 0u;
}


void AudMicBindAiCmdControl(AudMicAiCmdControl fn)
{
    g_ai.store(fn);
}

uint32_t AudMicCallAiCmd(uint32_t cmd, void *data)
{
    return Hal(cmd, data);
}

// Puts switches, thresholds and link state back to their defaults. The bound function, the
// allocated buffers and the log contents stay, and blocks are ignored afterwards until
// AudMic_AdaptTermInit supplies a layout again.
void AudMicResetState(void)
{
    g_capReq.store(0u);
    {
        std::lock_guard<std::mutex> lock(g_capMu);
        std::memset(&g_cap, 0, sizeof(g_cap));
    }
    g_keyCtrl.store(1u);
    g_up.store(100u);
    g_down.store(30u);
    for (auto &e : g_enable) {
        e.store(1u);
    }
    g_status.store(AUD_MIC_STATUS_NORMAL);
    g_wakeDelay.store(0u);
    g_ledSent.store(0u);
    g_ledFailed.store(0u);
    for (uint32_t i = 0; i < AUD_MIC_ARRAY_NUM; ++i) {
        ResetArray(i);
    }
    g_keyAccepted = false;
    g_lastKeyTick = 0;
    g_saveOn.store(0u);
    g_saveMid.store(0u);
    g_saveFrames = 0;
    g_ledTestOn.store(0u);
    g_ledTestInterval.store(-1);
    g_ledTestBlocks = 0;
    g_counterCheck.store(0u);
    g_haveCounter = false;
    g_counterFrames = 0;
    g_equipTest.store(0u);
    std::lock_guard<std::mutex> lock(g_adaptMu);
    g_adapt = AudioMicAdaptRecord{};
}

uint32_t AudMicInit(void)
{
    if (g_ai.load() == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", "AudMicInit",
                 "pstAIProInfo->aiAdaptCMDControlFunc");
        return 1u;
    }
    // Releases what an earlier initialisation left, so repeated calls do not leak.
    FreeAll();
    for (uint32_t i = 0; i < AUD_MIC_ARRAY_NUM; ++i) {
        g_rcv[i] = new AudMicFrameStream;
        if (AudMicFrameInit(g_rcv[i]) != 0u) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "AcmBuf_Init cmd buffer failed. MicId[%d] ", static_cast<int>(i));
            // Also releases the streams already created for the lower array numbers.
            FreeAll();
            return AUD_MIC_ERR_RCV_BUF;
        }
        g_arrays[i].linked = false;
    }
    {
        std::lock_guard<std::mutex> lock(g_logMu);
        g_trs[0] = new TrsLog();
        g_trs[1] = new TrsLog();
        g_chn[0] = new TrsLog();
        g_chn[1] = new TrsLog();
        g_save = static_cast<uint8_t *>(std::calloc(1, kSaveLen));
        if (g_save == nullptr) {
            return AUD_MIC_ERR_NO_MEM;
        }
    }
    uint32_t timeouts[AUD_MIC_CMD_ID_NUM];
    // Hal takes a non-const pointer, so the abstraction gets a copy and cannot write to the
    // constant table.
    std::memcpy(timeouts, kAckTimeouts, sizeof(timeouts));
    const uint32_t ret = Hal(kCmdMicInit, timeouts);
    if (ret == AUD_MIC_HAL_OK) {
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "AudMic All Init successfully !");
        return 0u;
    }
    AUDS_LOG(AUDM_LOG_LEVEL_ERR, "AudMic Common Init failed !");
    std::lock_guard<std::mutex> lock(g_logMu);
    std::free(g_save);
    g_save = nullptr;
    return ret;
}

void AudMicDeInit(void)
{
    FreeAll();
}

uint32_t AudMicPostCmd(const uint8_t *cmd, uint32_t length)
{
    if (cmd == nullptr || length != AUD_MIC_CMD_LEN) {
        return AUD_MIC_ERR_LEN;
    }
    if (!ModuleInit()) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Aud PostCmd: mic array module is not inited yet. ");
        return AUD_MIC_ERR_NOT_INIT;
    }
    // Logged before the array number is checked, so a command refused for its number still appears
    // in the log.
    LogTrs(0u, cmd);
    uint32_t micId = 0;
    // The record starts with the array number, in the machine's byte order.
    std::memcpy(&micId, cmd, sizeof(micId));
    if (micId >= AUD_MIC_ARRAY_NUM) {
        return AUD_MIC_ERR_ARRAY;
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t err = 0;
    // A missing queue manager is treated like an empty pool; the logged error code is then 0.
    AcmQueNode *node = mgr != nullptr ? AcmQueGet(mgr, Q_DATA_1K_E, &err, __FILE__, __LINE__) : nullptr;
    if (node == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "Get cmd buf-node failed.  ErrCode[%#x]", err);
        return AUD_MIC_ERR_NO_BUF;
    }
    ++g_arrays[micId].gets;
    std::memcpy(AcmQueNodePayload(node), cmd, AUD_MIC_CMD_LEN);
    const uint32_t ret = AcmQuePost(mgr, node, kCmdQueues[micId]);
    // A successful post hands the node to the array's queue. After a failure it still belongs to
    // this function and has to be returned, or the pool would lose a buffer.
    if (ret != 0u) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        ++g_arrays[micId].postFails;
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "AudMic: Post cmd to QID_E_MIC_ARRAY_CMD_F Failed, lRet[%#x]", ret);
        return AUD_MIC_ERR_POST;
    }
    ++g_arrays[micId].posts;
    return 0u;
}

uint32_t AudMicWriteAoStream(int32_t *buffer)
{
    if (buffer == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, "plAoBuf");
        return AUD_MIC_ERR_NULL;
    }
    if (!ModuleInit()) {
        return AUD_MIC_ERR_NOT_INIT;
    }
    // No array is linked without the abstraction's array layout: nothing to send.
    return 0u;
}

uint32_t AudMicSetLed(uint32_t micId, uint16_t code)
{
    if (micId >= AUD_MIC_ARRAY_NUM) {
        return AUD_MIC_ERR_ARRAY;
    }
    AudioMicCallCtrlCmd call;
    std::memset(&call, 0, sizeof(call));
    uint8_t data[2];
    // The code goes out as two bytes in the machine's byte order. The call record only points at
    // this local array, so it is valid no longer than this call.
    std::memcpy(data, &code, sizeof(data));
    call.data = data;
    call.dataLen = sizeof(data);
    call.cmd.enMicId = micId;
    call.cmd.enCmdId = kLedCmd;
    const uint32_t ret = Hal(kCmdMicCtrl, &call);
    // Two results count: whether the abstraction accepted the call and what the command itself
    // returned. The first takes precedence in the log and in the return value.
    if (ret != AUD_MIC_HAL_OK || call.result != 0u) {
        g_ledFailed.fetch_add(1u);
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "AUDIO_MicCtrl: set led failed. MicId[%u], Cmd[%#x], errCode[%#x] .", micId,
                 static_cast<unsigned>(code), ret != AUD_MIC_HAL_OK ? ret : call.result);
        return ret != AUD_MIC_HAL_OK ? ret : call.result;
    }
    g_ledSent.fetch_add(1u);
    return 0u;
}

void AudMicSetMicEnable(uint32_t micId, uint32_t enable)
{
    if (micId >= AUD_MIC_ARRAY_NUM) {
        return;
    }
    // Stored before the LED is set, because EnableLed reads the switch. An array that is not
    // linked gets its colour when its link acknowledgement arrives.
    g_enable[micId].store(enable != 0u ? 1u : 0u);
    if (g_arrays[micId].linked) {
        (void)AudMicSetLed(micId, EnableLed(micId));
    }
}

void AudMicSetMaKeyCtrlStatus(uint32_t position, uint32_t event)
{
    // Event 0 toggles whatever the position is; any other event toggles only if it comes from an
    // enabled array. The LEDs are refreshed in both cases, after the toggle, so that they show the
    // new state.
    const bool toggle = event == 0u || (position < AUD_MIC_ARRAY_NUM && g_enable[position].load() != 0u);
    if (toggle) {
        g_keyCtrl.store(g_keyCtrl.load() != 0u ? 0u : 1u);
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Mic_SetMaKeyCtrlStatus: bSwitch[%d]. ", __FUNCTION__,
                 static_cast<int>(g_keyCtrl.load()));
    }
    LedToLinked(0u, true);
}

uint32_t AudMicGetKeyCtrlStatus(void)
{
    return g_keyCtrl.load();
}

uint32_t AudMicGetStatus(void)
{
    return g_status.load();
}

void AudMicSetSleep(uint32_t sleep)
{
    if (sleep != 0u) {
        if (g_status.load() == AUD_MIC_STATUS_SLEEP) {
            return;
        }
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "g_enAudMicStatus[%d], so goto sleep. ", static_cast<int>(g_status.load()));
        g_status.store(AUD_MIC_STATUS_SLEEP);
        // Cancels a wake-up in progress; otherwise AudMicWakeTick would later set the link back to
        // normal while it should sleep.
        g_wakeDelay.store(0u);
        LedToLinked(AUD_MIC_LED_OFF, false);
        return;
    }
    // Waking starts only from sleep, so a repeated request does not restart the countdown.
    if (g_status.load() != AUD_MIC_STATUS_SLEEP) {
        return;
    }
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "g_enAudMicStatus[%d], so start waking up. ", static_cast<int>(g_status.load()));
    g_status.store(AUD_MIC_STATUS_WAKING);
    g_wakeDelay.store(AUD_MIC_WAKE_BLOCKS);
    LedToLinked(AUD_MIC_LED_WAKING, false);
}

// Called once per accepted block. The call that brings the count to 0 makes the link normal and
// replaces the waking colour, so the wake-up lasts AUD_MIC_WAKE_BLOCKS blocks.
void AudMicWakeTick(void)
{
    uint32_t d = g_wakeDelay.load();
    if (d == 0u) {
        return;
    }
    g_wakeDelay.store(--d);
    if (d == 0u) {
        g_status.store(AUD_MIC_STATUS_NORMAL);
        LedToLinked(0u, true);
    }
}

void AudMicSetLinked(uint32_t micId, uint32_t linked)
{
    if (micId < AUD_MIC_ARRAY_NUM) {
        // Changes the flag alone, without an LED or a status report. The next block handled by
        // RcvOne compares it with the id field again.
        g_arrays[micId].linked = linked != 0u;
    }
}

uint32_t AudMicGetTermAdaptType(void)
{
    return 3u;
}

void AudMicSetUpNeedSyncFrame(uint32_t frames)
{
    // RcvOne raises its count before comparing, so 0 has the same effect as 1.
    g_up.store(frames);
}

uint32_t AudMicGetUpNeedSyncFrame(void)
{
    return g_up.load();
}

void AudMicSetDownNeedSyncFrame(uint32_t frames)
{
    // The number of matching acknowledgements before sendSynced is set. As with the receive
    // threshold, 0 works like 1.
    g_down.store(frames);
}

uint32_t AudMicGetDownNeedSyncFrame(void)
{
    return g_down.load();
}

void AudMicSaveCtrlStrm(const uint8_t *frame)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    if (frame == nullptr || g_save == nullptr) {
        return;
    }
    std::memcpy(g_save + static_cast<size_t>(g_savePos) * AUD_MIC_CMD_LEN, frame, AUD_MIC_CMD_LEN);
    // Not a ring: the position stops at the last entry, which each further frame overwrites. The
    // earlier entries stay until AudMicResetCtrlStrm.
    if (g_savePos + 1u < AUD_MIC_SAVE_ENTRIES) {
        ++g_savePos;
    }
    if (g_saveCount < AUD_MIC_SAVE_ENTRIES) {
        ++g_saveCount;
    }
}

void AudMicRequestRcvCapture(uint32_t byteSlot, uint32_t intSlot)
{
    g_capByte.store(byteSlot, std::memory_order_relaxed);
    g_capInt.store(intSlot, std::memory_order_relaxed);
    // The release store comes last and publishes the selection above. Raised the other way round,
    // the receive path could capture with the old slots.
    g_capReq.store(1u, std::memory_order_release);
}

uint32_t AudMicRcvCapturePending(void)
{
    return g_capReq.load(std::memory_order_acquire);
}

uint32_t AudMicHasAiCmd(void)
{
    return g_ai.load() != nullptr ? 1u : 0u;
}

void AudMicResetCtrlStrm(void)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    // Only the counters go back to zero; the saved bytes remain until new frames overwrite them.
    g_savePos = 0;
    g_saveCount = 0;
}

uint32_t AudMicGetCtrlStrmWritePos(void)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    return g_savePos;
}

uint32_t AudMicGetCtrlStrmCount(void)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    return g_saveCount;
}

int32_t AudMicCopyCtrlStrmEntry(uint32_t index, uint8_t *dst, uint32_t room)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    // The index is checked against the capacity, not the saved count, so an entry never written
    // returns the zeros from the allocation, or old data after a reset.
    if (index >= AUD_MIC_SAVE_ENTRIES || dst == nullptr || room < AUD_MIC_CMD_LEN || g_save == nullptr) {
        return -1;
    }
    std::memcpy(dst, g_save + static_cast<size_t>(index) * AUD_MIC_CMD_LEN, AUD_MIC_CMD_LEN);
    return 0;
}

uint32_t AudMicGetTrsCmdLogPos(uint32_t direct)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    // Returns the number of entries held, capped at the capacity, and not the ring's write
    // position. Without a log it is 0.
    return direct < 2u && g_trs[direct] != nullptr ? g_trs[direct]->count : 0u;
}

int32_t AudMicCopyTrsCmdLogEntry(uint32_t direct, uint32_t index, uint8_t *dst, uint32_t room)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    if (direct > 1u || index >= AUD_MIC_LOG_ENTRIES || dst == nullptr || room < AUD_MIC_CMD_LEN ||
        g_trs[direct] == nullptr) {
        return -1;
    }
    // The index is the storage place, not the age: once the ring has wrapped, entry 0 is no longer
    // necessarily the oldest.
    std::memcpy(dst, g_trs[direct]->entries[index], AUD_MIC_CMD_LEN);
    return 0;
}

void AudMicGetLedRec(uint32_t *sent, uint32_t *failed)
{
    if (sent != nullptr) {
        *sent = g_ledSent.load();
    }
    if (failed != nullptr) {
        *failed = g_ledFailed.load();
    }
}

int32_t AudMicGetTermAdaptInfo(void *out, uint32_t room)
{
    if (out == nullptr || room < sizeof(AudioMicAdaptRecord)) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_adaptMu);
    std::memcpy(out, &g_adapt, sizeof(g_adapt));
    return 0;
}

void AudMicSetUpChannelCheck(uint32_t on)
{
    g_counterCheck.store(on != 0u ? 1u : 0u);
}

int32_t AudMicCopyAckCtrlInfo(uint32_t micId, AudMicCtrlInfo *out, uint32_t room)
{
    if (micId >= AUD_MIC_ARRAY_NUM || out == nullptr || room < sizeof(AudMicCtrlInfo)) {
        return -1;
    }
    ArrayInfo &a = g_arrays[micId];
    AudMicCtrlInfo c = {};
    {
        // The wait fields are copied together under the lock, so the count and the limit belong to
        // the same awaited command.
        std::lock_guard<std::mutex> lock(a.ackLock);
        c.waiting = a.waiting ? 1u : 0u;
        c.awaitedCmd = a.awaited;
        c.waitCount = a.waitCount;
        c.waitLimit = a.waitLimit;
    }
    c.linked = a.linked ? 1u : 0u;
    c.rcvSynced = a.rcvSynced ? 1u : 0u;
    c.sendSynced = a.sendSynced ? 1u : 0u;
    c.keyInit = a.keyInit ? 1u : 0u;
    c.goodFrames = a.goodFrames;
    c.notSynced = a.notSynced;
    c.sendAcks = a.sendAcks;
    c.lastKey = a.lastKey;
    c.usable = a.usable ? 1u : 0u;
    *out = c;
    return 0;
}

int32_t AudMicCopyDebugInfo(uint32_t micId, AudMicRcvStat *out, uint32_t room)
{
    if (micId >= AUD_MIC_ARRAY_NUM || out == nullptr || room < sizeof(AudMicRcvStat)) {
        return -1;
    }
    const ArrayInfo &a = g_arrays[micId];
    // The last four values come from the frame stream and stay 0 when no stream exists.
    AudMicRcvStat st = {a.gets, a.posts, a.postFails, 0u, 0u, 0u, 0u};
    const AudMicFrameStream *rcv = g_rcv[micId];
    if (rcv != nullptr) {
        st.frames = rcv->frames;
        st.xorErrors = rcv->xorErrors;
        st.headerErrors = rcv->headerErrors;
        st.overflows = rcv->overflows;
    }
    *out = st;
    return 0;
}

int32_t AudMicCopySyncCmdBufInfo(uint32_t micId, void *out, uint32_t room)
{
    // The room must match the structure's size exactly; unlike the other copy functions, a larger
    // buffer is refused.
    if (micId >= AUD_MIC_ARRAY_NUM || out == nullptr || room != sizeof(AcmBuf) || g_rcv[micId] == nullptr) {
        return -1;
    }
    std::memcpy(out, &g_rcv[micId]->buf, sizeof(AcmBuf));
    return 0;
}

int32_t AudMicCopyChnnlCmdLog(uint32_t direct, uint8_t *out, uint32_t room)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    if (direct > 1u || out == nullptr || room < AUD_MIC_CHN_LOG_LEN || g_chn[direct] == nullptr) {
        return -1;
    }
    // Copies the entries in storage order without the position or the count, so the reader cannot
    // tell from the data where the ring starts.
    std::memcpy(out, g_chn[direct]->entries, AUD_MIC_CHN_LOG_LEN);
    return 0;
}

void AudMicSetTestSendLed(uint32_t on)
{
    g_ledTestOn.store(on != 0u ? 1u : 0u);
}

void AudMicSetTestSendLedInterval(int32_t blocks)
{
    // Zero or a negative value stops the test even while its switch is on; the default is -1.
    g_ledTestInterval.store(blocks);
}

int32_t AudMicCopyRcvInfo(uint8_t *out, uint32_t room)
{
    if (out == nullptr || room < AUD_MIC_RCV_INFO_LEN) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_capMu);
    std::memcpy(out, &g_cap, sizeof(g_cap));
    return 0;
}

void AudMicSetSaveCtrlStrm(uint32_t micId, uint32_t on)
{
    // The array is stored before the switch, so saving does not start with the number chosen
    // earlier. A number out of range is accepted here, and SaveCtrlStream then saves nothing.
    g_saveMid.store(micId);
    g_saveOn.store(on != 0u ? 1u : 0u);
}

uint32_t AudMicGetSaveCtrlStrmMidId(void)
{
    return g_saveMid.load();
}

uint32_t AudMicGetSaveCtrlStrmSwitch(void)
{
    return g_saveOn.load();
}

void AudMicSetEquipTestSwitch(uint32_t on)
{
    g_equipTest.store(on != 0u ? 1u : 0u);
}

uint32_t AudMicGetEquipTestSwitch(void)
{
    return g_equipTest.load();
}

}  // extern "C"
