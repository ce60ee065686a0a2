// The audio inspection items (see audio_inspect.h). Handlers run on the inspection client's
// thread: they read the configuration, ask the control task synchronously or post it a
// detection message, and never touch the control task's state themselves.
#include "inspect/audio_inspect.h"

#include <cstdio>
#include <cstring>

#include "aud_ser_comm.h"
#include "dispatch/audio_config_keys.h"
#include "streams/audio_stream.h"
#include "vyra_audio_devext.h"
#include "vyra_audio_service.h"
#include "vyra_om_inspect_client.h"
#include "vyra_om_log_client.h"

namespace {

// Answers inspection requests by filling a result record whose item name picks the handler.
// AudioInspectionExecInit registers the handlers, and nearly every answer then passes through a
// status text in the result field and a finding in the detail field. Items that need longer return
// "running", and the AudSet...Result functions later send the final record under the same item
// name. The code keeps no mutable state of its own, but table positions, ids and handler order
// must agree, because names, literal ids and fixed indexes are used side by side.
constexpr char kClient[] = "Audio_inspect";
// One past the last table id, so it can't collide with a real item.
constexpr uint32_t kUnknownId = 20u;
constexpr uint32_t kSyncWaitMs = 10000u;
// The reply to a device check holds a byte at offset 0, a 32-bit field at offset 4 and 80 bytes of
// text from offset 8.
constexpr uint32_t kDeviceReplyLen = 88u;

// Each id equals its index. Handlers test ids such as 6, 7, 8 and 19 as literals, and result
// senders use kItems[14], [16] and [17], so a reordered or inserted row breaks both. Descriptions
// aren't unique: ids 6 and 12 share "line in", so look items up by name.
const AudInspectItem kItems[AUD_INSPECT_ITEM_COUNT] = {
    {0, "aud_MicAll_ft", "mic all switch"},
    {1, "aud_MicHwLink_ft", "mic nums check"},
    {2, "aud_MicSwitch_ft", "part mic switch"},
    {3, "aud_lineLocal_ft", "audio in local"},
    {4, "aud_lineRemote_ft", "audio in remote"},
    {5, "aud_aecCaps_ft", "aec"},
    {6, "aud_lineInLink_ft", "line in"},
    {7, "aud_lineOutLink_ft", "line out"},
    {8, "aud_outNotSpk_ft", "out not speak"},
    {9, "aud_SpkQuiet_ft", "speak quiet"},
    {10, "aud_deviceModeEx_ft", "device mode"},
    {11, "aud_outModeEx_ft", "play mode"},
    {12, "aud_lineIn_ft", "line in"},
    {13, "aud_lineOut_ft", "line out"},
    {14, "aud_echoDetect_ft", "echo detect"},
    {15, "aud_ultraSoundProjectionShow_ft", "projection show"},
    {16, "aud_ultraSoundProjectionSame_ft", "projection same"},
    {17, "aud_ultraSoundHighFreExist_ft", "high fre exist"},
    {18, "aud_input_device_exist_ft", "input device exist"},
    {19, "aud_out_device_exist_ft", "output device exist"},
};

// Text that is too long is cut and still terminated, and null becomes empty text. The text is
// passed as an argument, not as the format, so percent signs in it stay literal.
void Copy(char *out, size_t cap, const char *text)
{
    (void)snprintf(out, cap, "%s", text != nullptr ? text : "");
}

// The format must take exactly two strings, since both a and b are handed on.
void OpLog(uint16_t logType, const char *format, const char *a, const char *b)
{
    VyraOmLogGeneralLogRecord(3u, logType, __FILE__, static_cast<uint8_t>(sizeof(__FILE__) - 1u),
                              static_cast<uint32_t>(__LINE__), format, a, b);
}

// The lookup sets a description for unknown names too ("invalid para"), so the log never gets a
// null there. The data goes straight to the format, so callers replace null first.
void ItemLog(const char *name, const char *data)
{
    const char *description = nullptr;
    (void)AudInspectFindItem(name, &description);
    OpLog(1u, "Inspect audio %s, result = %s.", description, data);
}

// A failed read looks the same as a stored 0. An item that is normal at 0 therefore reports normal
// when its key can't be read, while one that needs 1 reports abnormal.
int32_t Read(const char *key)
{
    int32_t v = 0;
    return ConfigGetInt(key, &v, 0u) == 0u ? v : 0;
}

// A message from the API task to the control task; its failure is logged.
void PostDetect(uint16_t msgId, int32_t param1)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.uwMsgID = msgId;
    m.sdwParam1 = param1;
    const uint32_t ret = AudioSerTransferMsg(TASKIDX_API, TASKIDX_AUDIOCTRL, &m, 0u);
    if (ret != 0u) {
        AUD_LOGE("send detect msg Failed! ret[0x%x]", ret);
    }
}

// Asks the control task; the reply's data into out when it has exactly len bytes.
bool Ask(uint16_t msgId, int32_t param1, void *out, uint32_t len)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    // The synchronous call takes only the destination task, so the sender is put into the message
    // itself.
    m.udwTaskID = TASKIDX_API;
    m.uwMsgID = msgId;
    m.sdwParam1 = param1;
    TagMsgBlock *reply = nullptr;
    // A call that succeeds without delivering a reply also counts as failure, so the code below
    // can use the reply without a check.
    if (AudSerTransferSynMsg(AUD_SVC_PROC_NAME, TASKIDX_AUDIOCTRL, &m, &reply, 0u) != 0u || reply == nullptr) {
        return false;
    }
    // The length must match exactly because the copy fills the caller's buffer of len bytes. On a
    // mismatch the buffer stays unwritten and the caller must not read it. The verdict is taken
    // before the reply is freed.
    const bool ok = reply->data != nullptr && reply->dataLen == len;
    if (ok) {
        memcpy(out, reply->data, len);
    }
    (void)OsMsgSynRespFree(reply);
    return ok;
}

// Gives the first byte of the four-byte reply, 0 to 255, or -1 when the control task gave no
// usable answer. AudInspectSetResult turns -1 into "fail".
int32_t EngineStatus(uint32_t id)
{
    uint8_t word[4];
    if (!Ask(AUD_SER_MSG_INSPECT_GET_DEV_STATUS, static_cast<int32_t>(id), word, sizeof(word))) {
        AUD_LOGE("VyraOmInspectGetInfoFromAudio failed");
        return -1;
    }
    return word[0];
}

void Running(InspectItemResult *r) { Copy(r->result, sizeof(r->result), "running"); }

// Builds a fresh zeroed record, because the one the handler was given belongs to a call that has
// already returned. The item name is what ties this result to the earlier "running" answer.
void SendFinal(const char *name, const char *result, const char *text)
{
    InspectItemResult r;
    memset(&r, 0, sizeof(r));
    Copy(r.itemName, sizeof(r.itemName), name);
    Copy(r.result, sizeof(r.result), result);
    Copy(r.detail, sizeof(r.detail), text);
    (void)VyraOmInspectSendResult(&r);
}

// The return leaves the calling handler, so this fits only functions returning void. It expands to
// a bare if block, so it can't stand directly before an else.
#define AUD_INSPECT_NULL_CHECK(r, fn)                             \
    if ((r) == nullptr) {                                         \
        AUD_TRACE(0u, "[%s] Inspect param is null", (fn));        \
        return;                                                   \
    }

// A mute value of 0 gives 1, reported as "normal"; any other value gives 0, reported as "abnormal"
// with the result still "success".
void AudMicAllFt(const char *, uint32_t, InspectItemResult *r)
{
    AUD_INSPECT_NULL_CHECK(r, "AudMicAllFt");
    AudInspectSetResult(r, Read("AUDIO.MUTE") == 0 ? 1 : 0);
}

void AudMicSwitchFt(const char *, uint32_t, InspectItemResult *r)
{
    AUD_INSPECT_NULL_CHECK(r, "AudMicSwitchFt");
    const char *keys[] = {"AUDIO.MUTE", "AUDIO.INPUT_ENABLE.0", "AUDIO.INPUT_ENABLE.1", "AUDIO.INPUT_ENABLE.2",
                          "AUDIO.INPUT_ENABLE.3"};
    int32_t any = 0;
    for (const char *k : keys) {
        any |= Read(k) != 0 ? 1 : 0;
    }
    AudInspectSetResult(r, any);
}

// Normal at 0, the reverse of the remote item below, which is normal only at exactly 1.
void AudLineLocalFt(const char *, uint32_t, InspectItemResult *r)
{
    AUD_INSPECT_NULL_CHECK(r, "AudLineLocalFt");
    AudInspectSetResult(r, Read("AUDIO.LINEIN_LOCALOUT") == 0 ? 1 : 0);
}

void AudLineRemoteFt(const char *, uint32_t, InspectItemResult *r)
{
    AUD_INSPECT_NULL_CHECK(r, "AudLineRemoteFt");
    AudInspectSetResult(r, Read("AUDIO.LINEIN_REMOTEOUT") == 1 ? 1 : 0);
}

void AudSpkQuietFt(const char *, uint32_t, InspectItemResult *r)
{
    AUD_INSPECT_NULL_CHECK(r, "AudSpkQuietFt");
    AudInspectSetResult(r, Read("AUDIO.QUIET") == 0 ? 1 : 0);
}

// Shared by nine items, so the id must come from the record's item name. The value starts at -1,
// which an item without an answer keeps and which ends as "fail".
void AudProcInspectEventHandler(const char *, uint32_t, InspectItemResult *r)
{
    AUD_INSPECT_NULL_CHECK(r, "AudProcInspectEventHandler");
    const uint32_t id = AudInspectFindItem(r->itemName, nullptr);
    int32_t value = -1;
    // Every soft type but 3 asks the control task, with the table id as the parameter. Type 3
    // answers ids 6, 7 and 8 here and supports no others.
    if (AudGetSoftType() != 3) {
        value = EngineStatus(id);
    } else if (id == 8u) {
        value = AudInspectOutNotSpkFt();
    } else if (id == 6u || id == 7u) {
        // With AUDIO.QUIET at 0 the value is 1 whatever the port call returns. Otherwise it is
        // inverted: a port value of 0 gives 1 (normal), 1 gives 0 (abnormal), and 2 would give -1
        // (fail).
        value = Read("AUDIO.QUIET") == 0 ? 1 : 1 - (id == 7u ? AudGetOutPortIdInteraPlug() : AudGetInPortIdInteraPlug());
    } else {
        AUD_LOGE("UnSupport inspectType(%u)", id);
    }
    AudInspectSetResult(r, value);
}

// Starts or stops echo detection from words found in the request text. A start is answered with
// "running", and AudSetEchoDetectResult sends progress and the end.
void AudEchoDetectFt(const char *param, uint32_t paramLen, InspectItemResult *r)
{
    if (param == nullptr || r == nullptr) {
        return;
    }
    // The request text is bounded by its length, whatever it holds.
    char text[INSPECT_DETAIL_LEN];
    const size_t n = strnlen(param, paramLen < sizeof(text) - 1u ? paramLen : sizeof(text) - 1u);
    memcpy(text, param, n);
    text[n] = '\0';
    // Tested before "stop", so a text holding both words changes nothing and leaves the record as
    // it came.
    if (strstr(text, "done") != nullptr) {
        return;
    }
    // Everything without "stop" counts as a start, even empty text.
    const bool start = strstr(text, "stop") == nullptr;
    if (start) {
        Running(r);
    }
    AUD_LOGI("AudEchoDetectFt %s %u", text, start ? 1u : 0u);
    AudDealEchoDetect(start ? 1u : 0u);
}

void AudUltraProjectionShowFt(const char *, uint32_t, InspectItemResult *r)
{
    AUD_INSPECT_NULL_CHECK(r, "AudUltraProjectionShowFt");
    Copy(r->result, sizeof(r->result), "success");
    Copy(r->detail, sizeof(r->detail), AudioGetProjectionCode());
    ItemLog(r->itemName, r->detail);
}

// The final answer comes through AudSetUltraCodeDetectResult, which sends it under the name of
// item 16.
void AudUltraProjectionSameFt(const char *, uint32_t, InspectItemResult *r)
{
    AUD_INSPECT_NULL_CHECK(r, "AudUltraProjectionSameFt");
    PostDetect(135u, 0);
    Running(r);
}

void AudUltraHighFreExistFt(const char *, uint32_t, InspectItemResult *r)
{
    if (r == nullptr) {
        AUD_LOGE("Inspect param is null");
        return;
    }
    // The literal 17 is this item's own table id.
    const int32_t status = EngineStatus(17u);
    // These two states end the check at once, with the cause in the detail and the result still
    // "success". Other values, including -1 from a failed question, go on to detection.
    if (status == 1 || status == 2) {
        Copy(r->result, sizeof(r->result), "success");
        Copy(r->detail, sizeof(r->detail), status == 1 ? "UseErr" : "RateErr");
        ItemLog(r->itemName, r->detail);
        return;
    }
    PostDetect(136u, 1);
    Running(r);
    // Paired with the call with 0 in AudSetUltraHFreResult. The early return above never starts
    // it, so nothing needs stopping there.
    AudSetUltraInspect(1u);
}

void AudPhyDeviceExistFt(const char *, uint32_t, InspectItemResult *r)
{
    if (r == nullptr) {
        AUD_LOGE("Inspect param is null");
        return;
    }
    const uint32_t id = AudInspectFindItem(r->itemName, nullptr);
    if (id != 18u && id != 19u) {
        AUD_LOGE("inspectType invalid");
    }
    uint8_t reply[kDeviceReplyLen];
    // Only id 19 selects the output message; every other id asks about the input device.
    const uint16_t msgId = id == 19u ? AUD_SER_MSG_INSPECT_OUTPUT_DEV_EXIST : AUD_SER_MSG_INSPECT_INPUT_DEV_EXIST;
    if (!Ask(msgId, 0, reply, sizeof(reply))) {
        AUD_LOGE("AudPhyDeviceExistFt failed");
        Copy(r->result, sizeof(r->result), "fail");
        Copy(r->detail, sizeof(r->detail), "");
    } else {
        uint32_t field = 0;
        // Copied rather than read through a cast pointer, since a byte array has no guaranteed
        // alignment for a 32-bit value.
        memcpy(&field, reply + 4, sizeof(field));
        // Fails only when byte 0 is 0 and the field is nonzero. Byte 0 = 0 with field 5 gives
        // "fail"; byte 0 = 1 with field 5, or both 0, gives "success".
        Copy(r->result, sizeof(r->result), reply[0] == 0u && field != 0u ? "fail" : "success");
        // 88 - 8 = 80 text bytes plus one for the terminator, because the reply's text may fill
        // its space without one.
        char text[kDeviceReplyLen - 8u + 1u];
        memcpy(text, reply + 8, kDeviceReplyLen - 8u);
        text[kDeviceReplyLen - 8u] = '\0';
        Copy(r->detail, sizeof(r->detail), text);
    }
    ItemLog(r->itemName, r->detail);
}

InspectItemInfo Reg(const char *name, InspectItemHandler handler, uint32_t wait)
{
    InspectItemInfo info;
    memset(&info, 0, sizeof(info));
    Copy(info.itemName, sizeof(info.itemName), name);
    info.handler = handler;
    info.timeout = wait;
    return info;
}

}  // namespace

const AudInspectItem *AudInspectItemTable(void) { return kItems; }

// A null name matches no row and falls through to the unknown id. The description pointer is
// optional, and at most INSPECT_NAME_LEN characters are compared.
uint32_t AudInspectFindItem(const char *name, const char **description)
{
    for (const AudInspectItem &it : kItems) {
        if (name != nullptr && strncmp(it.name, name, INSPECT_NAME_LEN) == 0) {
            if (description != nullptr) {
                *description = it.description;
            }
            return it.id;
        }
    }
    if (description != nullptr) {
        *description = "invalid para";
    }
    return kUnknownId;
}

// The result tells whether the check worked, the detail what it found: 1 gives "success" and
// "normal", 0 gives "success" and "abnormal", and others such as -1 give "fail" and "abnormal".
// The record must not be null and must already carry its item name, which the log line looks up.
void AudInspectSetResult(InspectItemResult *r, int32_t value)
{
    Copy(r->result, sizeof(r->result), value == 0 || value == 1 ? "success" : "fail");
    Copy(r->detail, sizeof(r->detail), value == 1 ? "normal" : "abnormal");
    ItemLog(r->itemName, r->detail);
}

const InspectItemInfo *AudInspectRegistration(void)
{
    // Built once on the first call and kept for the life of the program, so the returned pointer
    // stays valid. Row i must use kItems[i]. The last argument is the item's timeout, largest for
    // echo detection, whose result arrives through a later call.
    static const InspectItemInfo regs[AUD_INSPECT_ITEM_COUNT] = {
        Reg(kItems[0].name, AudMicAllFt, 1),
        Reg(kItems[1].name, AudProcInspectEventHandler, 1),
        Reg(kItems[2].name, AudMicSwitchFt, 1),
        Reg(kItems[3].name, AudLineLocalFt, 1),
        Reg(kItems[4].name, AudLineRemoteFt, 1),
        Reg(kItems[5].name, AudProcInspectEventHandler, 1),
        Reg(kItems[6].name, AudProcInspectEventHandler, 1),
        Reg(kItems[7].name, AudProcInspectEventHandler, 1),
        Reg(kItems[8].name, AudProcInspectEventHandler, 1),
        Reg(kItems[9].name, AudSpkQuietFt, 1),
        Reg(kItems[10].name, AudProcInspectEventHandler, 1),
        Reg(kItems[11].name, AudProcInspectEventHandler, 1),
        Reg(kItems[12].name, AudProcInspectEventHandler, 1),
        Reg(kItems[13].name, AudProcInspectEventHandler, 1),
        Reg(kItems[14].name, AudEchoDetectFt, 120000),
        Reg(kItems[15].name, AudUltraProjectionShowFt, 2000),
        Reg(kItems[16].name, AudUltraProjectionSameFt, 7000),
        Reg(kItems[17].name, AudUltraHighFreExistFt, 6000),
        Reg(kItems[18].name, AudPhyDeviceExistFt, 2000),
        Reg(kItems[19].name, AudPhyDeviceExistFt, 2000),
    };
    return regs;
}

void AudioInspectionExecInit(void)
{
    // The length leaves out the terminator; AudInspectExitUninit must pass the same name and
    // length. Handlers are registered only after this succeeds.
    const int ret = VyraOmInspectClientInit(kClient, static_cast<uint32_t>(sizeof(kClient) - 1u));
    if (ret != 0) {
        AUD_LOGE("VyraOmInspectClientInit failed, ret[%u] \n", static_cast<unsigned>(ret));
        return;
    }
    const int reg = VyraOmInspectRegHandler(AudInspectRegistration(), AUD_INSPECT_ITEM_COUNT);
    if (reg != 0) {
        AUD_LOGE("InspectErrCode: %u \n", static_cast<unsigned>(reg));
        return;
    }
    AUD_LOGI("AudioInspectionExecInit success.");
}

void AudInspectExitUninit(void)
{
    const int ret = VyraOmInspectClientUnInit(kClient, static_cast<uint32_t>(sizeof(kClient) - 1u));
    if (ret != 0) {
        AUD_LOGE("VyraOmInspectClientUnInit failed, ret[%u] \n", static_cast<unsigned>(ret));
    } else {
        AUD_LOGI("VyraOmInspectClientUnInit success.");
    }
}

// Can be called repeatedly: done = 0 sends an interim "running" with the text, and nonzero sends
// "success" and logs the end. Null text sends nothing at all, unlike the two functions below,
// which send an empty detail.
void AudSetEchoDetectResult(uint32_t done, const char *text)
{
    if (text == nullptr) {
        return;
    }
    SendFinal(kItems[14].name, done != 0u ? "success" : "running", text);
    if (done != 0u) {
        OpLog(0u, "END ECHO DETECT %s %s", "success", text);
    }
}

void AudSetUltraCodeDetectResult(const char *text)
{
    SendFinal(kItems[16].name, "success", text);
    // The send above turns null into empty text itself, but the log path doesn't, so it is
    // replaced here.
    ItemLog(kItems[16].name, text != nullptr ? text : "");
}

void AudSetUltraHFreResult(const char *text)
{
    // Ends the inspection begun by AudUltraHighFreExistFt before its result goes out.
    AudSetUltraInspect(0u);
    SendFinal(kItems[17].name, "success", text);
    ItemLog(kItems[17].name, text != nullptr ? text : "");
}

void AudSetUltraInspect(uint8_t flag)
{
    if (flag != 0u) {
        AudSvcStartUltraHFInspection();
    } else {
        AudSvcStopUltraHFInspection();
    }
}

void AudDealEchoDetect(uint32_t start)
{
    // Logged directly instead of through OpLog, because this format takes one string and not two.
    VyraOmLogGeneralLogRecord(3u, 0u, __FILE__, static_cast<uint8_t>(sizeof(__FILE__) - 1u),
                              static_cast<uint32_t>(__LINE__), "%s ECHO DETECT", start != 0u ? "START" : "STOP");
    PostDetect(start != 0u ? AUD_SER_MSG_START_SF : AUD_SER_MSG_STOP_SF, 0);
}

// Output types 2 to 5 give 0 (abnormal), others 1 (normal). Type 0, for instance, lies outside the
// range and gives 1.
int32_t AudInspectOutNotSpkFt(void)
{
    const int32_t type = AudioGetCurrOutPutType();
    if (type >= 2 && type <= 5) {
        return 0;
    }
    return 1;
}
