// IAEControl: the audio service's control commands mapped to engine messages and sent to the
// engine manager, with the synchronous reply list, the 0xFF96 query and the 0xFF97 parameter
// string.
#include <atomic>
#include <cinttypes>
#include <cstring>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_log.h"
#include "audm_msg_record.h"
#include "audm_xml_cfg.h"
#include "iae_impl_utils.h"
#include "vyra_audio_common.h"
#include "vyra_os_msg.h"

#define IAE_LOGI(...) IAEDebugLog(1u, __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)
#define IAE_LOGE(...) IAEDebugLog(3u, __FILE__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

namespace {

const uint32_t kSynTimeoutMs = 3000u;
// Keys of the parameter table share this prefix; the record keeps what follows it.
const size_t kKeyRecordSkip = 25u;

// One settable parameter: its key, the message that carries it and the accepted range, both ends
// included. SetByString compares only as many characters as the given key has, so a shortened key
// selects every row that begins with it.
struct StrParamRow {
    const char *key;
    uint32_t msgId;
    int32_t low;
    int32_t high;
};

// Rows may share a message. The three gain rows all send AUD_MSG_EQ_SET and differ by the band
// number SetByString adds; the aec-enable and up-recordplay-enable rows both send
// AUD_MSG_SWITCH_ROW and differ by the switch stored and the notice sent.
const StrParamRow kStrParams[] = {
    {"vendor.example-audio-ext-leak-level", AUD_MSG_SET_LEAK_LEVEL, 0, 3},
    {"vendor.example-audio-ext-leak-thrd", AUD_MSG_LEAK_THD, 0, 100},
    {"vendor.example-audio-ext-mdf-update-thrd", AUD_MSG_SET_MAEC_MDF_UPDATE_THRD, 1, 20},
    {"vendor.example-audio-ext-res-makerate", AUD_MSG_SET_MAEC_RES_MAKERATE, 4, 64},
    {"vendor.example-audio-ext-res1-upfact", AUD_MSG_SET_MAEC_RES1_UPFACT, 10, 30},
    {"vendor.example-audio-ext-res2-upfact", AUD_MSG_SET_MAEC_RES2_UPFACT, 5, 20},
    {"vendor.example-audio-ext-res-factor", AUD_MSG_SET_MAEC_RES_FACTOR, 4, 25},
    {"vendor.example-audio-ext-age-enable", AUD_MSG_AGC_SET, 0, 1},
    {"vendor.example-audio-ext-ans-dyn-enable", AUD_MSG_SWITCH_MAEC_ANS_DYN, 0, 1},
    {"vendor.example-audio-ext-linein-mode", AUD_MSG_LINEIN_LOCAL_OUT, 0, 1},
    {"vendor.example-audio-dereverb-level", AUD_MSG_SET_DEREVERB_PARAM, 0, 3},
    {"vendor.example-audio-ext-music-mode", AUD_MSG_MUSIC_MODE, 0, 1},
    {"vendor.example-audio-ext-eq-low-gain", AUD_MSG_EQ_SET, -6, 6},
    {"vendor.example-audio-ext-eq-medium-gain", AUD_MSG_EQ_SET, -6, 6},
    {"vendor.example-audio-ext-eq-high-gain", AUD_MSG_EQ_SET, -6, 6},
    {"vendor.example-audio-ext-linein-snd-remote", AUD_MSG_LINEIN_TO_REMOTE, 0, 1},
    {"vendor.example-audio-ext-av-sync-delay", AUD_MSG_SYNC_VID_TCP_DELAY, 0, 300},
    {"vendor.example-audio-ext-voice-screen-scope", AUD_MSG_SET_FENCE_GRADE, 1, 2},
    {"vendor.example-audio-ext-voice-screen-enable", AUD_MSG_SWITCH_FENCE, 0, 1},
    {"vendor.example-audio-ext-up-gain", AUD_MSG_ANDROID_UP_AGC_SET, -12, 12},
    {"vendor.example-audio-ext-ans-level", AUD_MSG_BURST_DENOISE_LEVEL, 0, 3},
    {"vendor.example-audio-ext-ao-enhance", AUD_MSG_AO_ENHANCE, 0, 1},
    {"vendor.example-audio-ext-auxstream-port", AUD_MSG_ANDROD_UPSTREAM_PORT, 0, 8},
    {"vendor.example-audio-ext-aec-enable", AUD_MSG_SWITCH_ROW, 0, 1},
    {"vendor.example-audio-ext-up-recordplay-enable", AUD_MSG_SWITCH_ROW, 0, 1},
    {"bt_wbs", AUD_MSG_SCO_SAMPLE_SWITCH, 0, 1},
    {"A2dpSuspended", AUD_MSG_SCO_PAUSE, 0, 1},
};
// These names must equal the table's keys character for character. If a gain row were renamed
// without its constant, band would stay -1 and the gain would go out in sdwParam1, in the place of
// the band number.
const char kEqLow[] = "vendor.example-audio-ext-eq-low-gain";
const char kEqMedium[] = "vendor.example-audio-ext-eq-medium-gain";
const char kEqHigh[] = "vendor.example-audio-ext-eq-high-gain";
const char kAecEnable[] = "vendor.example-audio-ext-aec-enable";
const char kRecordPlay[] = "vendor.example-audio-ext-up-recordplay-enable";

// A readable key and the message that asks for its value. FetchByKey takes the value only from a
// reply of exactly four bytes.
struct QueryRow {
    const char *key;
    uint32_t msgId;
};
const QueryRow kQueries[] = {
    {"vendor.example-audio-ext-voice-screen-vad", 2619u},
    {"vendor.example-audio-ext-voice-screen-cap", 2620u},
};

// Last accepted values of the two switches. SetByString alone writes them, after the 0..1 range
// check; the exported getters may read them from other threads, hence the atomics.
std::atomic<int32_t> g_aecEnable{0};
std::atomic<int32_t> g_upRecordPlay{0};

uint32_t AudmCpu()
{
    return static_cast<uint32_t>(AudmGetXmlCfg()->masterCpu);
}

// Ends a request. The outcome is written into the caller's info before the callback runs, so a
// callback that looks there finds the same id and result as in its arguments. It runs on the
// calling thread, and data is lent to it only for the length of that call.
void Finish(IAEControlInfo *info, uint32_t replyMsgId, uint32_t result, const void *data, uint32_t len)
{
    info->replyMsgId = replyMsgId & 0xFFFFu;
    info->replyResult = result;
    if (info->resultCallback != nullptr) {
        info->resultCallback(info->context, info->replyMsgId, result, data, len);
    }
}

// The reply list: a synchronous request to the engine manager whose answer goes to the callback.
uint32_t SendWithReply(IAEControlInfo *info, AudSerMsg *msg)
{
    TagMsgBlock *reply = nullptr;
    const uint32_t isData = AudIsApiDataMsg(msg->uwMsgID) ? 1u : 0u;
    uint32_t ret = AudSerTransferSynMsg(AUD_SER_PROC_NAME, TASKIDX_AUDMCTRL, msg, &reply, isData);
    if (ret != 0u) {
        IAE_LOGE("[%s]trans iae msg[0x%x] failed, ret:0x%x", "IAESendResponseMsgToAudmCtrl",
                 static_cast<unsigned>(msg->uwMsgID), static_cast<unsigned>(ret));
    }
    const void *data = reply != nullptr ? reply->data : nullptr;
    uint32_t len = reply != nullptr && reply->data != nullptr ? reply->dataLen : 0u;
    // Has to stay ahead of OsMsgSynRespFree, because data belongs to the reply block. The callback
    // runs for a failed transfer too, with ret as its result.
    Finish(info, msg->uwMsgID, ret, data, len);
    if (reply != nullptr) {
        (void)OsMsgSynRespFree(reply);
    }
    return ret;
}

// 0xFF96: reads one value by key from the automixer.
uint32_t FetchByKey(IAEControlInfo *info, AudSerMsg *msg)
{
    const char *text = reinterpret_cast<const char *>(msg->sdwParam1);
    if (text == nullptr) {
        return static_cast<uint32_t>(-1);
    }
    uint32_t len = static_cast<uint32_t>(msg->sdwParam2);
    uint32_t result = 0u;
    // Starts from the number the caller left in replyResult, so a query that brings no usable
    // reply hands that number back.
    uint32_t value = info->replyResult;
    if (len >= 1u && len <= IAE_STR_TEXT_MAX) {
        char key[IAE_STR_TEXT_MAX + 1u] = {0};
        std::memcpy(key, text, len);
        IAE_LOGI("receive len[%d] keyvalue: [%s]", static_cast<int>(len), key);
        result = 1u;
        for (const QueryRow &row : kQueries) {
            // Compares just the len characters given. A key cut short after voice-screen-
            // therefore selects both rows: both are asked, and the result of the later one is
            // returned.
            if (std::strncmp(row.key, key, len) != 0) {
                continue;
            }
            AudSerMsg query = {};
            query.uwMsgID = static_cast<uint16_t>(row.msgId);
            query.uwSubMsgID = msg->uwSubMsgID;
            query.udwTaskID = TASKIDX_AIANDROID;
            TagMsgBlock *reply = nullptr;
            result = AudSerTransferSynMsg(AUD_SER_PROC_NAME, TASKIDX_AUDAM, &query, &reply, 0u);
            if (result != 0u) {
                IAE_LOGE("[%s]trans msg[%d] failed, ret:%d", __FUNCTION__, static_cast<int>(row.msgId),
                         static_cast<int>(result));
            } else if (reply != nullptr && reply->data != nullptr && reply->dataLen == sizeof(int32_t)) {
                int32_t got = 0;
                std::memcpy(&got, reply->data, sizeof(got));
                value = static_cast<uint32_t>(got);
                IAE_LOGI("[%s]=[%d]]", row.key, static_cast<int>(got));
            }
            if (reply != nullptr) {
                (void)OsMsgSynRespFree(reply);
            }
        }
    }
    IAE_LOGI("IAEFetch And Key And GetValue value: [%d], ret[%d]", static_cast<int>(value), static_cast<int>(result));
    // Finish does not fit here, since the fields carry something else: the transfer result takes
    // the place of the message id, and the value read takes the place of the result. A reply
    // holding 7 reaches the callback as id 0, result 7, with no data.
    info->replyMsgId = result & 0xFFFFu;
    info->replyResult = value;
    if (info->resultCallback != nullptr) {
        info->resultCallback(info->context, result, value, nullptr, 0u);
    }
    return result;
}

// Shortens a key for the message record: vendor.example-audio-ext-leak-level loses its first 25
// characters and becomes leak-level. bt_wbs has 6 characters and A2dpSuspended 13, so the length
// test keeps them whole.
const char *RecordKey(const char *key)
{
    return std::strlen(key) > kKeyRecordSkip ? key + kKeyRecordSkip : key;
}

// 0xFF97: "key=value;key=value..." to the engine manager, one message per matching table row.
uint32_t SetByString(IAEControlInfo *info, AudSerMsg *msg)
{
    const char *text = reinterpret_cast<const char *>(msg->sdwParam1);
    uint32_t len = static_cast<uint32_t>(msg->sdwParam2);
    // If no message is sent, the callback gets the incoming id with result 1. Each message sent
    // replaces both, while a value out of range sets only result back to 1, so result tells the
    // outcome of the last matching row.
    uint32_t lastId = msg->uwMsgID;
    uint32_t result = 1u;
    IAEStrPair pairs[IAE_STR_PAIR_MAX];
    uint32_t count = 0u;
    if (text == nullptr) {
        IAE_LOGE("strncpy_s failed, len:%d, keyvalue:%s", static_cast<int>(len), "(null)");
    } else if (len >= 1u && len <= IAE_STR_TEXT_MAX) {
        count = IAESplitStrParams(text, len, pairs);
    }
    for (uint32_t p = 0; p < count; ++p) {
        const size_t keyLen = std::strlen(pairs[p].key);
        if (keyLen == 0u) {
            // A key that did not fit would match every row.
            IAE_LOGE("[%s]empty key skipped, value[%s]", __FUNCTION__, pairs[p].value);
            continue;
        }
        const int32_t value = AudioStrToInt(pairs[p].value, 0);
        for (const StrParamRow &row : kStrParams) {
            if (std::strncmp(row.key, pairs[p].key, keyLen) != 0) {
                continue;
            }
            // Both limits are accepted: leak-level takes 0 to 3, and 4 is logged and passed over.
            // Later rows and pairs are still handled, so a string can take effect in part.
            if (value < row.low || value > row.high) {
                IAE_LOGE("value overflow Out-of-range[%d, %d], uwMsgID[%d] value[%d]", static_cast<int>(row.low),
                         static_cast<int>(row.high), static_cast<int>(row.msgId), static_cast<int>(value));
                result = 1u;
                continue;
            }
            AudSerMsg out = *msg;
            out.uwMsgID = static_cast<uint16_t>(row.msgId);
            out.sdwParam1 = value;
            out.sdwParam2 = msg->sdwParam2;
            int32_t band = std::strcmp(row.key, kEqLow) == 0      ? 0
                           : std::strcmp(row.key, kEqMedium) == 0 ? 1
                           : std::strcmp(row.key, kEqHigh) == 0   ? 2
                                                                  : -1;
            if (band >= 0) {
                // A gain needs two numbers, so the band goes into the first parameter and the
                // value into the second: a medium gain of -3 leaves as sdwParam1 1 and sdwParam2
                // -3.
                out.sdwParam1 = band;
                out.sdwParam2 = value;
            }
            const bool aec = std::strcmp(row.key, kAecEnable) == 0;
            // These two rows do more than send. The value is stored for the getters, then a notice
            // goes to TASKIDX_AUDAO, then the common send below follows. The notice's result is
            // dropped; the reported one comes from the send to TASKIDX_AUDMCTRL.
            if (aec || std::strcmp(row.key, kRecordPlay) == 0) {
                (aec ? g_aecEnable : g_upRecordPlay).store(value, std::memory_order_release);
                AudSerMsg notice = out;
                notice.uwMsgID = static_cast<uint16_t>(aec ? AUD_MSG_AEC_ENABLE_NOTICE : AUD_MSG_RECORDPLAY_NOTICE);
                notice.sdwParam1 = value;
                (void)AudsTransferMsg2DstCpu(AudmCpu(), TASKIDX_AIANDROID, TASKIDX_AUDAO, &notice, 0u);
                IAE_LOGI("key[%s], msgPtr->sdwParam1[%d]", row.key, static_cast<int>(value));
            }
            result = AudsTransferMsg2DstCpu(AudmCpu(), TASKIDX_API, TASKIDX_AUDMCTRL, &out, 0u);
            IAE_LOGI("Auds Transfer Msg2DstCpu uwMsgID[%d] sdwParam1[%d] ret[%d]", static_cast<int>(out.uwMsgID),
                     static_cast<int>(out.sdwParam1), static_cast<int>(result));
            AudmCtrlRecAndroidMsg(TASKIDX_AUDMCTRL, &out, RecordKey(row.key));
            lastId = out.uwMsgID;
        }
    }
    Finish(info, lastId, result, nullptr, 0u);
    return result;
}

void PrintfControlInfo(const IAEControlInfo *info)
{
    IAE_LOGI("[%s]IAEControl info cmd: %d, subCmd: %d, arg1: %d, arg2: %d, extargs: 0x%" PRIxPTR ", extLen: %d ",
             "PrintfControlInfo", static_cast<int>(info->cmd), static_cast<int>(info->subCmd),
             static_cast<int>(info->arg1), static_cast<int>(info->arg2), reinterpret_cast<uintptr_t>(info->extargs),
             static_cast<int>(info->extLen));
}

}  // namespace

// Cuts the text with strcspn and gives the pieces the roles of key and value in turn. Both
// separators work alike; the role depends only on the non-empty pieces before it.
// "bt_wbs=on;;A2dpSuspended=true" gives two pairs, each with the value 1, and the empty piece
// between the semicolons changes nothing. A pair counts once its value is stored, so a last key
// without one is left out.
extern "C" uint32_t IAESplitStrParams(const char *text, uint32_t len, IAEStrPair pairs[IAE_STR_PAIR_MAX])
{
    if (text == nullptr || pairs == nullptr || len == 0u || len > IAE_STR_TEXT_MAX) {
        return 0u;
    }
    char buf[IAE_STR_TEXT_MAX + 1u] = {0};
    std::memcpy(buf, text, len);
    IAE_LOGI("receive len[%d] keyvalue: [%s]", static_cast<int>(len), buf);
    uint32_t count = 0u;
    bool wantKey = true;
    const char *p = buf;
    // The count limit keeps pairs[count] inside the caller's array; text after the tenth pair is
    // ignored.
    while (*p != '\0' && count < IAE_STR_PAIR_MAX) {
        size_t n = std::strcspn(p, ";=");
        if (n > 0u) {
            char *field = wantKey ? pairs[count].key : pairs[count].value;
            // A piece of 64 characters or more leaves no room for the terminator. It is stored as
            // empty instead of being dropped, so the pieces after it keep their roles; SetByString
            // skips a pair whose key became empty.
            if (n >= IAE_STR_PIECE_LEN) {
                IAE_LOGE("strncpy_s failed, len:%d, pStr:%s", static_cast<int>(n), p);
                field[0] = '\0';
            } else {
                std::memcpy(field, p, n);
                field[n] = '\0';
            }
            if (wantKey) {
                pairs[count].value[0] = '\0';
            } else {
                ++count;
            }
            wantKey = !wantKey;
        }
        p += n;
        if (*p != '\0') {
            ++p;
        }
    }
    // The parameter table wants 0 or 1 for these two keys, so the words are rewritten as digits
    // here. Only the beginning of a value is compared, and one that matches neither word stays as
    // it came.
    for (uint32_t i = 0; i < count; ++i) {
        char *value = pairs[i].value;
        if (std::strncmp(pairs[i].key, "bt_wbs", 6) == 0) {
            if (std::strncmp(value, "off", 3) == 0) {
                std::strcpy(value, "0");
            } else if (std::strncmp(value, "on", 2) == 0) {
                std::strcpy(value, "1");
            }
        } else if (std::strncmp(pairs[i].key, "A2dpSuspended", 13) == 0) {
            if (std::strncmp(value, "false", 5) == 0) {
                std::strcpy(value, "0");
            } else if (std::strncmp(value, "true", 4) == 0) {
                std::strcpy(value, "1");
            }
        }
    }
    return count;
}

extern "C" int32_t IAEGetAecEnableSwitch(void)
{
    return g_aecEnable.load(std::memory_order_acquire);
}

extern "C" int32_t IAEGetUpRecordPlaySwitch(void)
{
    return g_upRecordPlay.load(std::memory_order_acquire);
}

// Turns one command into a message and picks its route. The order of the tests is their priority:
// readiness, then the rule that a data message needs its block, then the reply list, and only then
// the two sub-commands, so an id on the reply list goes out there whatever its sub-command. What
// is left is sent as a plain message. A null info returns -1 with no callback.
extern "C" int32_t IAEControl(IAEControlInfo *info)
{
    if (info == nullptr) {
        IAE_LOGE("[%s]IAEControl info is null", __FUNCTION__);
        return -1;
    }
    PrintfControlInfo(info);
    AudSerMsg msg = {};
    msg.udwTaskID = TASKIDX_API;
    msg.uwMsgID = static_cast<uint16_t>(AudIAEMsg2AudsMsg(info->cmd));
    // Cut to 16 bits before the comparisons below, so a subCmd of 0x1FF97 takes the same route as
    // 0xFF97.
    msg.uwSubMsgID = static_cast<uint16_t>(info->subCmd & 0xFFFFu);
    if (info->extargs != nullptr && info->extLen > 0u) {
        msg.sdwParam1 = reinterpret_cast<intptr_t>(info->extargs);
        msg.sdwParam2 = static_cast<int32_t>(info->extLen);
    } else {
        msg.sdwParam1 = static_cast<int32_t>(info->arg1);
        msg.sdwParam2 = static_cast<int32_t>(info->arg2);
    }
    // Waits only after the message is built, because Finish reports the translated id even for a
    // refusal. The wait can hold the caller for about 1050 ms.
    if (IAEWaitForReady() == 0u) {
        IAE_LOGE("[%s]IAEControl wait for ready failed", __FUNCTION__);
        Finish(info, msg.uwMsgID, IAE_NOT_READY, nullptr, 0u);
        return static_cast<int32_t>(IAE_NOT_READY);
    }
    if (AudIsApiDataMsg(msg.uwMsgID) && (info->extargs == nullptr || info->extLen == 0u) &&
        AudIsIAEDataMsg(msg.uwMsgID)) {
        // A query answered with a block may ask with none of its own (the codec capability): it
        // goes as a data message without data, its plain arguments never taken for an address.
        msg.sdwParam1 = 0;
        msg.sdwParam2 = 0;
    } else if (AudIsApiDataMsg(msg.uwMsgID) && (info->extargs == nullptr || info->extLen == 0u)) {
        // Its data block travels only through extargs: a plain argument is no address here.
        IAE_LOGE("[%s]IAEControl msg[%d] without its data, extLen: %d", __FUNCTION__, static_cast<int>(msg.uwMsgID),
                 static_cast<int>(info->extLen));
        Finish(info, msg.uwMsgID, AUD_MSG_ERR_DATA_LEN, nullptr, 0u);
        return static_cast<int32_t>(AUD_MSG_ERR_DATA_LEN);
    }
    if (AudIsIAEDataMsg(msg.uwMsgID)) {
        return static_cast<int32_t>(SendWithReply(info, &msg));
    }
    if (msg.uwSubMsgID == IAE_SUBCMD_QUERY) {
        return static_cast<int32_t>(FetchByKey(info, &msg));
    }
    if (msg.uwSubMsgID == IAE_SUBCMD_STR_PARAM) {
        return static_cast<int32_t>(SetByString(info, &msg));
    }
    uint32_t ret = IAESendSimpMsgToAudmCtrl(&msg);
    Finish(info, msg.uwMsgID, ret, nullptr, 0u);
    return static_cast<int32_t>(ret);
}
