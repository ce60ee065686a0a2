// The engine manager's microphone-array control and angle reports (audm_mic.h).
#include "aud_msg_ids.h"
#include "audm_mic.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "audm_log.h"
#include "audm_notify.h"
#include "auds_mic.h"
#include "iae_api.h"
#include "vyra_audio_common.h"
#include "vyra_audio_hal_abi.h"

namespace {

constexpr uint32_t kArrayPortFirst = 36u;
constexpr uint32_t kArrayPortLast = 44u;
constexpr uint32_t kEventTypeControl = 2u;
constexpr uint32_t kApiLocalMicMute = 1505u;
constexpr uint32_t kPromptTone = 8u;
constexpr uint32_t kTextLen = 6072u;
constexpr uint32_t kAiCmdFloatGains = 24u;
constexpr uint32_t kAiCmdOk = 0xF100u;
constexpr uint32_t kAnswerHeadLen = 24u; // mic id, command, 16 bytes

// Mode 1 is the one in which the key also controls the local microphone; AudmMkCtrlLocalMicMute
// does nothing in other modes.
std::atomic<uint32_t> g_mode{0};
// The key status as it was after the last key message; nonzero means on.
std::atomic<uint32_t> g_keyStatus{0};
// The last three words of the latest link report. Its first word, the array count, is logged but
// not kept.
uint16_t g_link[3] = {0, 0, 0};
float g_angles[AUDM_ANGLE_SAMPLES];
// Reports counted since the last angle sample was taken, from 0 to 30.
uint32_t g_angleMsgs = 0;
// The number of valid entries at the start of g_angles; it goes back to 0 after each full set.
uint32_t g_angleCount = 0;
uint8_t g_flash[AUDM_MIC_FLASH_LEN];

uint32_t ToAudCtrl(uint16_t id, intptr_t p1, int32_t p2)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &m, 0u);
}

// Turns a key status into a mute value: on (nonzero) gives 0 and off gives 1.
uint32_t Inverse(uint32_t v)
{
    return v == 0u ? 1u : 0u;
}

// Adds one run of equal samples to the text. 30.5 three times gives "30.5*3,", -1 four times gives
// "-1*4,", and a single 12.7 is rounded to "13,", because only positive runs of two or more keep a
// decimal.
void AppendRun(std::string &out, float value, uint32_t length)
{
    // Large enough for any finite float: up to 39 digits before the point, plus a sign or a
    // decimal, the run length and the separators.
    char cell[64];
    if (length >= 2u) {
        if (value > 0.0f) {
            (void)std::snprintf(cell, sizeof(cell), "%.1f*%d,", static_cast<double>(value), static_cast<int>(length));
        } else {
            (void)std::snprintf(cell, sizeof(cell), "%.f*%d,", static_cast<double>(value), static_cast<int>(length));
        }
    } else {
        (void)std::snprintf(cell, sizeof(cell), "%.f,", static_cast<double>(value));
    }
    out += cell;
}

// Writes the new id into the caller's message, so msg no longer has its original id afterwards. A
// failed broadcast is logged under the name of the calling handler.
uint32_t BroadcastData(AudSerMsg *msg, uint16_t id, const char *func)
{
    msg->uwMsgID = id;
    const uint32_t ret = AudmMscBroadcastDataMsg(msg);
    if (ret != 0u) {
        AUDM_LOGE("[%s]Broadcast Msc Msg Failed! ret[0x%x]", func, ret);
    }
    return ret;
}

}  // namespace

extern "C" {

// Joins the runs into one line, so -1, -1, 30.5, 30.5, 7 becomes "-1*2,30.5*2,7,". The text is
// written even when the result is 0, and is cut to size - 1 characters if it is longer. With count
// 0 the text is empty and the result is 0.
int AudmAngleSummary(const float *samples, uint32_t count, char *text, uint32_t size)
{
    if (samples == nullptr || text == nullptr || size == 0u) {
        return 0;
    }
    bool allNone = true;
    std::string out;
    for (uint32_t i = 0; i < count;) {
        uint32_t j = i + 1u;
        // The comparison is exact, so only identical values form a run. Since j starts one past i,
        // the outer loop moves on by at least one sample each time.
        while (j < count && samples[j] == samples[i]) {
            ++j;
        }
        AppendRun(out, samples[i], j - i);
        allNone = allNone && samples[i] == -1.0f;
        i = j;
    }
    (void)std::snprintf(text, size, "%s", out.c_str());
    return allNone ? 0 : 1;
}

int32_t AudmCtrlSetMicArrayMode(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return 1;
    }
    // Stored first, because the mute step below reads g_mode. The new mode stays in force here
    // even if forwarding it fails.
    g_mode.store(static_cast<uint32_t>(msg->sdwParam1));
    AUDM_LOGW("Set MicArray Mode setMic Array mode[%d]", static_cast<int>(g_mode.load()));
    // Brings the microphone in line with the current key status on entering mode 1: with the key
    // off (0), mute 1 is sent.
    AudmMkCtrlLocalMicMute(Inverse(g_keyStatus.load()));
    const uint32_t ret = AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, msg, 0u);
    if (ret != 0u) {
        AUDM_LOGE("[%s]send MicArray Mode Failed, lRet[0x%x]", __FUNCTION__, ret);
        return -1;
    }
    return 0;
}

uint32_t AudGetMicArrayCtrlMode(void)
{
    return g_mode.load();
}

uint32_t AudmGetMaKeyStatus(void)
{
    return g_keyStatus.load();
}

// In mode 1, sends the mute to AUDCTRL, plays the prompt tone and raises a control event. The
// steps don't depend on each other's results, so the event goes out even if a send failed.
void AudmMkCtrlLocalMicMute(uint32_t mute)
{
    if (g_mode.load() != 1u) {
        return;
    }
    uint32_t ret = ToAudCtrl(AUD_MSG_LOCAL_MIC_MUTE, static_cast<intptr_t>(mute), 0);
    AUDM_LOGI("[%s][MA KEY CTRL] Send LOCAL_MIC_MUTE [%d] Msg, lRet[0x%x]", __FUNCTION__, static_cast<int>(mute), ret);
    ret = ToAudCtrl(AUD_MSG_PLAY_COMPOUND, kPromptTone, 0);
    AUDM_LOGW("[MA KEY CTRL] - play compound[%u], type[%u]", kPromptTone, 0u);
    (void)ret;
    IAEEvent ev;
    // Only three fields are set below; the rest must be zero rather than leftover stack content.
    std::memset(&ev, 0, sizeof(ev));
    ev.type = kEventTypeControl;
    ev.arg1 = kApiLocalMicMute;
    ev.arg2 = mute;
    IAEOnEvent(&ev);
}

// The first parameter is the event and the second the value; AudMicSetMaKeyCtrlStatus takes them
// in the opposite order.
void AudmCtrlProMAKeyMsg(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return;
    }
    const uint32_t event = static_cast<uint32_t>(msg->sdwParam1);
    AudMicSetMaKeyCtrlStatus(static_cast<uint32_t>(msg->sdwParam2), event);
    // Read back rather than taken from the message, so the port switches and the mute below follow
    // the status that resulted from the event.
    g_keyStatus.store(AudMicGetKeyCtrlStatus());
    const uint32_t status = g_keyStatus.load();
    AUDM_LOGI("[%s][MA KEY CTRL] AudmCtrlProMAKeyMsg event msg heandle MACtlType[%d]", __FUNCTION__,
              static_cast<int>(status));
    if (g_mode.load() == 1u) {
        IAEOperLog(2u, __FILE__, __LINE__, status != 0u ? "AUDIO DEVICE All audio in switch on!"
                                                        : "AUDIO DEVICE All audio in switch off!");
    } else {
        IAEOperLog(2u, __FILE__, __LINE__, status != 0u ? "AUDIO DEVICE mic array switch on!"
                                                        : "AUDIO DEVICE mic array switch off!");
    }
    // Ports 36 to 44 get one message each, nine in all. A failed send is logged and the remaining
    // ports are still switched.
    for (uint32_t port = kArrayPortFirst; port <= kArrayPortLast; ++port) {
        const uint32_t ret =
            ToAudCtrl(AUD_MSG_INPUT_KEY_SWITCH, static_cast<intptr_t>(port), static_cast<int32_t>(status));
        AUDM_LOGI("[%s][MA KEY CTRL] set arrayMic[%d] switch [%d],ret[0x%x]", "AudmCtrlProMAKeySwitchEvent",
                  static_cast<int>(port), static_cast<int>(status), ret);
    }
    // Other events switch the array ports but leave the local microphone alone.
    if (event == 1u) {
        AudmMkCtrlLocalMicMute(Inverse(status));
    }
}

void AudmCtrlMicMuteKey(uint32_t mute)
{
    // A mute of 1 and a key status of 0 already agree, as both mean silence, so unequal values
    // need no action. Equal values mean that the key has to follow the mute.
    if (mute != AudMicGetKeyCtrlStatus()) {
        return;
    }
    AudSerMsg key = {};
    // The mute takes the event's place and the second parameter stays 0. A mute of 1 is therefore
    // handled as event 1 and can reach the local microphone, while 0 cannot.
    key.sdwParam1 = static_cast<intptr_t>(mute);
    AudmCtrlProMAKeyMsg(&key);
}

// Each valid report is passed to the client as an event, but only one in 31 is sampled for the
// log. 90 samples make a summary, so one is due every 31 * 90 = 2790 reports.
void AudmCtrlProAngleResultMsg(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return;
    }
    auto *info = static_cast<uint8_t *>(AudSerMsgGetData(msg, AUDM_ANGLE_REPORT_LEN));
    if (info == nullptr) {
        AUDM_CHECK_PTR_LOG("sdlocnInfoPtr");
        return;
    }
    // The counter climbs from 0 to 30 over thirty reports, and the 31st is sampled and sets it
    // back to 0.
    if (g_angleMsgs >= AUDM_ANGLE_EVERY - 1u) {
        float angle = 0.0f;
        // The angle is the first float of the report; memcpy reads it without assuming that the
        // block is aligned.
        std::memcpy(&angle, info, sizeof(angle));
        if (g_angleCount < AUDM_ANGLE_SAMPLES) {
            g_angles[g_angleCount++] = angle;
        }
        g_angleMsgs = 0u;
    } else {
        ++g_angleMsgs;
    }
    AudmNotifyClientEvent(6u, info, AUDM_ANGLE_REPORT_LEN);
    if (g_angleCount < AUDM_ANGLE_SAMPLES) {
        return;
    }
    AudStrBuff *buf = AudStrBuffCreate(kTextLen);
    if (buf == nullptr) {
        AUDM_LOGW("AudmCtrlProAngleResultMsg AudStrBuffCreate infoPtr failed.");
        // Gives up this set of samples. Without the reset the count would stay at 90, and each
        // later report would try to build the summary again.
        g_angleCount = 0u;
        return;
    }
    std::string text(kTextLen, '\0');
    // A result of 0 means that all 90 samples are -1, and then no line is logged.
    if (AudmAngleSummary(g_angles, AUDM_ANGLE_SAMPLES, &text[0], kTextLen) != 0) {
        AudStrBuffAppend(buf, "%s", text.c_str());
        AUDM_LOGW("SDLOCN NotifyEvent, %s", AudStrBufStr(buf));
    }
    AudStrBuffDestroy(buf);
    g_angleCount = 0u;
}

void AudmCtrlProMaLinkMsg(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return;
    }
    const auto *link = static_cast<const uint16_t *>(AudSerMsgGetData(msg, 4u * sizeof(uint16_t)));
    if (link == nullptr) {
        AUDM_CHECK_PTR_LOG("maLinkStatus");
        return;
    }
    uint16_t words[4];
    std::memcpy(words, link, sizeof(words));
    // Starts at the second word, which skips the array count.
    std::memcpy(g_link, words + 1, sizeof(g_link));
    (void)AudsSlaveLog(1, __FILE__, __LINE__, "ArrNum = %u, MicArrLink Arr01 = %u, Arr02 = %u, Arr03 = %u", words[0],
                       words[1], words[2], words[3]);
    (void)BroadcastData(msg, AUD_MSG_MA_LINK_STATUS, "AudmCtrlProMaLinkMsg");
}

void AudmCtrlProMaEnableMsg(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return;
    }
    const auto *en = static_cast<const uint32_t *>(AudSerMsgGetData(msg, 2u * sizeof(uint32_t)));
    if (en == nullptr) {
        AUDM_CHECK_PTR_LOG("micEnable");
        return;
    }
    uint32_t w[2];
    std::memcpy(w, en, sizeof(w));
    // The enable word may be any nonzero value; it is reduced to 1 here.
    AudMicSetMicEnable(w[0], w[1] != 0u ? 1u : 0u);
}

// Handles an answer by its command word. The block must hold at least the 24-byte head, which
// starts with the microphone id and the command.
void AudmCtrlProcMicHandleSlaveMsg(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return;
    }
    const auto *cmd = static_cast<const uint8_t *>(AudSerMsgBlock(msg, kAnswerHeadLen));
    if (cmd == nullptr) {
        AUDM_CHECK_PTR_LOG("pstSrcTrsCmd");
        return;
    }
    const uint32_t len = static_cast<uint32_t>(msg->sdwParam2);
    uint32_t micId = 0;
    uint32_t command = 0;
    std::memcpy(&micId, cmd, 4u);
    std::memcpy(&command, cmd + 4, 4u);
    switch (command) {
    case 0u:
        (void)BroadcastData(msg, AUD_MSG_MA_REPORT_VERSION, "AudmCtrlProMaVersionMsg");
        break;
    case 1u:
        if (micId != 0u) {
            AUDM_LOGI("[%s]AUDIO_E_MIC_CMD_FPGA_REG return. enMicId[%u]", __FUNCTION__, micId);
        }
        break;
    case 2u: {
        // The gain data is taken from microphone 0 only; an answer from another one is just
        // logged.
        if (micId != 0u) {
            AUDM_LOGI("[%s]AUDIO_E_MIC_CMD_FLASH return. enMicId[%u]", __FUNCTION__, micId);
            break;
        }
        // The copy below needs 24 + 52 = 76 bytes, but the check at the top vouched only for the
        // 24-byte head.
        if (len < kAnswerHeadLen + AUDM_MIC_FLASH_LEN) {
            AUDM_CHECK_PTR_LOG("pstSrcTrsCmd");
            break;
        }
        std::memcpy(g_flash, cmd + kAnswerHeadLen, sizeof(g_flash));
        float gains[6] = {0};
        AudioMicGainCmd req = {g_flash, gains, 6u};
        const uint32_t ret = AudMicCallAiCmd(kAiCmdFloatGains, &req);
        // This interface reports success as 0xF100, so a test against 0 would take each success
        // for a failure.
        if (ret != kAiCmdOk) {
            AUDM_LOGE("[%s]Get float mic gain fail.", "AudmCtrlProcMirraEquipFlashAction");
            AUDM_LOGE("[%s]Get float mic gain fail.", __FUNCTION__);
        }
        break;
    }
    // Known commands that need no action; listing them keeps them out of the error line below.
    case 4u:
    case 5u:
        break;
    default:
        AUDM_LOGE("[%s]Current mic cmd is not support \n", __FUNCTION__);
        break;
    }
}

void AudmMicReset(void)
{
    g_mode.store(0u);
    g_keyStatus.store(0u);
    // g_angles needs no clearing, since a count of 0 leaves none of its samples valid.
    g_angleMsgs = 0u;
    g_angleCount = 0u;
    std::memset(g_link, 0, sizeof(g_link));
}

}  // extern "C"
