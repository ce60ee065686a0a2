// The client's output requests the control task answers or shapes itself: the output mode, the
// output gain and the main output's device capabilities.
#include <cstring>

#include "control/audio_engine_events.h"
#include "vyra_audio_devext.h"
#include "vyra_audio_service.h"

namespace {

constexpr int32_t kOutputTypeBt = 5;
constexpr int32_t kOutputTypeMax = 5;
// Equal to the Bluetooth output type by value, but compared with the first parameter of a
// capability query, not with an output type.
constexpr int32_t kCapsQueryMainOut = 5;

// Clears the message before parsing, so no field is left uninitialized. False means the block
// could not be parsed, and the handlers below then pass it on unchanged.
bool Unpack(TagMsgBlock *msg, AudSerMsg *m)
{
    memset(m, 0, sizeof(*m));
    return AudSerParseOsMsgBlock(msg, m) == 0u;
}

}  // namespace

void AudMsgProSetOutputMode(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Unpack(msg, &m)) {
        AudTransparentMsgPro(msg);
        return;
    }
    const int32_t type = static_cast<int32_t>(m.sdwParam1);
    const int32_t port = m.sdwParam2;
    // An out-of-range request ends here: it is not forwarded, and the last output mode is not
    // updated. Types 0 to 5 pass, 5 being Bluetooth.
    if (type < 0 || type > kOutputTypeMax || port < 0) {
        AUD_LOGE("SetOutPutMode fail, outputType out off range, outputType[%d]", static_cast<int>(type));
        return;
    }
    AUD_LOGI("Set Output Device[%s] portId[%d]", AudioGetOutputName(), static_cast<int>(port));
    const bool device = AudGetSoftType() == 3;
    if (type == kOutputTypeBt) {
        // The Bluetooth output is chosen here and never reaches the engine.
        if (device) {
            (void)ActivateAudioOutputDevice();
        }
        // Asking again for the Bluetooth port already in use skips the selection and the status
        // record, but the last mode is still noted at the end.
        if (port != AudioGetOutPutBtId()) {
            (void)AudSetBtOutPut();
            AudAddScoStatusRec();
        }
    } else {
        (void)AudSetBtOutPut();
        if (device) {
            (void)AudSetOutputModeOmd(type);
        } else {
            // The mode request goes out before the volume is applied again, and the engine then
            // gets the main level from the model. The device path takes the other branch, where
            // AudSetEngineVolume would do nothing.
            AudTransparentMsgPro(msg);
            (void)AudSetAndroidVolume();
            (void)AudSetEngineVolume(AudGetMainOutVolume(0));
        }
    }
    AudioSetLastOutPutMode();
}

// Serves client requests and also OnVolumeSync, which builds a block itself and calls this
// directly. A change here therefore affects volume changes that come from the engine.
void AudMsgProSetOutDeviceGain(TagMsgBlock *msg)
{
    AudSerMsg m;
    if (!Unpack(msg, &m)) {
        AudTransparentMsgPro(msg);
        return;
    }
    const int32_t port = static_cast<int32_t>(m.sdwParam1);
    const int32_t level = m.sdwParam2;
    // Port 35 is one of the two values for which AudioIsOpsSignalSource answers true, so setting a
    // gain also moves the signal source there.
    AudioSetSignalSourcePort(35);
    AudSetIsVyraUISetVolume(1u);
    AUD_LOGI("Set Output Gain, Level[%d] portId[0x%x]", static_cast<int>(level), static_cast<unsigned>(port));
    // Port 0 updates the main level, and on the device path sends it to the engine; another port
    // is just remembered. Either way the request is then passed on.
    AudSetMainOutVolume(port, level);
    AudTransparentMsgPro(msg);
}

void AudGetDeviceCaps(TagMsgBlock *msg)
{
    AudSerMsg m;
    // Just query 5 for port 0 is answered here; other queries go on as they came.
    if (!Unpack(msg, &m) || m.sdwParam1 != kCapsQueryMainOut || m.sdwParam2 != 0) {
        AudTransparentMsgPro(msg);
        return;
    }
    static uint8_t caps[AUD_MAIN_OUT_CAPS_LEN];
    if (AudGetSoftType() == 3) {
        // The buffer is static and keeps the last answer, so it is cleared before the mute and
        // level bytes are set. Every other byte of the device path's answer is zero.
        memset(caps, 0, sizeof(caps));
        caps[AUD_MAIN_OUT_CAPS_MUTE_AT] = AudGetMainOutMute();
        caps[AUD_MAIN_OUT_CAPS_LEVEL_AT] = static_cast<uint8_t>(AudGetMainOutVolume(0));
        const uint32_t ret = OsMsgSynSendResp(msg, caps, sizeof(caps));
        AUD_LOGI("odm mainOut volume Info volume[%u] btvolume[%d], ret[%d]",
                 static_cast<unsigned>(caps[AUD_MAIN_OUT_CAPS_LEVEL_AT]), static_cast<int>(AudGetMainOutVolume(1)),
                 static_cast<int>(ret));
        return;
    }
    // The cached record is copied out under the cache's lock, and the response is sent after that
    // lock is released.
    if (AudGetMainOutCapsCache(caps, sizeof(caps)) != 0u) {
        const uint32_t ret = OsMsgSynSendResp(msg, caps, sizeof(caps));
        AUD_TRACE(2u, "[%s] Get main out info SynSendResp, getCapsOk[%d], ret[%d]", "AudGetDeviceCaps", 1,
                  static_cast<int>(ret));
        return;
    }
    // With no cached record the request is passed on, and the engine is asked to sync its output
    // information. Once the resulting record is cached, later queries can be answered here.
    AudTransparentMsgPro(msg);
    AUD_LOGI("Get main out info SynSendResp, getCapsOk[%d]", 0);
    (void)AudSyncMainOutInfo();
}

namespace {

constexpr uint32_t kAlgorithmCapsLen = 64u;
constexpr uint32_t kOutputModeRecordLen = 528u;

// The seven algorithm capabilities of the device layer. Its query reports failure on this
// platform and fills nothing, so every value stays 0.
struct AlgorithmCaps {
    int32_t aec, ans, agc, aires, aidns, aidrb, outans;
};

AlgorithmCaps ReadAlgorithmCaps()
{
    AlgorithmCaps c{};
    (void)GetAudioAlgorithmCapIntera();
    return c;
}

void AlgorithmCapsRecord(const AlgorithmCaps &c, uint8_t out[kAlgorithmCapsLen])
{
    // Just two of the seven values have a place in the record: outans at 4 and aidrb at 36. The
    // rest stays zero. The array size in the signature is not enforced, so callers must pass 64
    // bytes.
    memset(out, 0, kAlgorithmCapsLen);
    memcpy(out + 4, &c.outans, sizeof(c.outans));
    memcpy(out + 36, &c.aidrb, sizeof(c.aidrb));
}

// Posts a client notification of this service's own to the control task, as the engine's come.
void ReportToSelf(const char *what, uint32_t subType, const void *data, uint32_t len)
{
    // The event is handled later, when the caller's data may be gone (AudReportVolumeEvent passes
    // a local variable), so the post carries a heap copy.
    void *block = AudioMemMalloc(len, __FILE__, __LINE__);
    if (block == nullptr) {
        AUD_TRACE(0u, "[%s] Report %s AUDIO_MALLOC failed", "AudReport", what);
        return;
    }
    memcpy(block, data, len);
    AudIaeEventCopy copy;
    memset(&copy, 0, sizeof(copy));
    // Type 7 brings the event to OnClientNotify, where the sub type picks the route.
    copy.type = 7u;
    copy.subType = subType;
    copy.data = block;
    copy.dataLen = len;
    const uint32_t ret = AudPostIaeEventCopy(&copy);
    // After a successful post the block belongs to the event and must not be touched here; after a
    // failed one it is still ours and is freed.
    if (ret != 0u) {
        AUD_TRACE(0u, "[%s] Report %s send msg failed: 0x%x", "AudReport", what, ret);
        AudioMemFree(block, __FILE__, __LINE__);
    }
}

}  // namespace

void AudGetAlgorithmCaps(TagMsgBlock *msg)
{
    AudSerMsg m;
    // Off the device path the message is forwarded without being parsed. On it, parsing just
    // checks the block, as none of its fields shape the answer.
    if (AudGetSoftType() != 3 || !Unpack(msg, &m)) {
        AudTransparentMsgPro(msg);
        return;
    }
    const AlgorithmCaps c = ReadAlgorithmCaps();
    uint8_t record[kAlgorithmCapsLen];
    AlgorithmCapsRecord(c, record);
    AUD_LOGI("AudGetAlgorithmCaps OsMsgSynSendResp:%d", static_cast<int>(OsMsgSynSendResp(msg, record, sizeof(record))));
    AUD_LOGI("AudGetAlgorithmCapsOdm aec:%d ans:%d agc:%d aires:%d aidns:%d aidrb:%d outans:%d", c.aec, c.ans, c.agc,
             c.aires, c.aidns, c.aidrb, c.outans);
}

void AudReportVolumeEvent(void)
{
    // The Bluetooth output is never selected on this platform: the port is the main output's.
    const uint32_t port = 0u;
    AUD_LOGI("Report Volume Event: portId[%d]", static_cast<int>(port));
    ReportToSelf("VolumeEvent", 16u, &port, sizeof(port));
}

void AudReportAlgorithCap(void)
{
    const AlgorithmCaps c = ReadAlgorithmCaps();
    AUD_LOGI("AudReportAlgorithCap aec:%d ans:%d agc:%d aires:%d aidns:%d aidrb:%d outans:%d", c.aec, c.ans, c.agc,
             c.aires, c.aidns, c.aidrb, c.outans);
    uint8_t record[kAlgorithmCapsLen];
    AlgorithmCapsRecord(c, record);
    // This 13 is a sub type of event type 7, not the capability event of type 13, so the record
    // goes to the clients and leaves the cache alone.
    ReportToSelf("AlgorithCap", 13u, record, sizeof(record));
    AUD_LOGI("Report AlgorithCap succee");
}

void AudReportBtActive(int32_t id, int32_t type)
{
    // The output-mode record of the output (the list of this platform gives an empty one).
    static uint8_t record[kOutputModeRecordLen];
    memset(record, 0, sizeof(record));
    // On failure nothing is posted. The id and type parameters appear in the log lines alone, not
    // in the record.
    if (AudioGetOutPutMode() != 0) {
        AUD_LOGE("Report BtActive GetOutPutMode fail, btId[%d] type[%d]", static_cast<int>(id), static_cast<int>(type));
        return;
    }
    const uint32_t active = 1u;
    // OnOutputMode reads the word at 8 as the active flag. With the rest of its fields zero, it
    // logs mode 0, port 0, active 1 and an empty name.
    memcpy(record + 8, &active, sizeof(active));
    record[526] = 1u;
    ReportToSelf("BtActive", 20u, record, sizeof(record));
    AUD_LOGI("Report BtActive succee, id[%d] type[%d]", static_cast<int>(id), static_cast<int>(type));
}
