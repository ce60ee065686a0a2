// The inspection items (audm_inspect.h).
#include "aud_msg_ids.h"
#include "audm_inspect.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "audio_device.h"
#include "audm_dev_caps.h"
#include "audm_dev_caps_internal.h"
#include "audm_log.h"
#include "auds_monitor.h"

namespace {

constexpr uint32_t kInAdaptMic = 0u;
constexpr uint32_t kInAdaptLine = 32u;
constexpr uint32_t kInAdaptXlrJack = 36u;
constexpr uint32_t kOutSpeaker = 6u;
constexpr uint32_t kOutLine = 9u;
constexpr uint32_t kOutHdmi = 13u;
constexpr float kSignalDb = -60.0f;
constexpr float kXlrDb = -44.0f;
constexpr uint32_t kUltraRate = 48000u;

std::mutex g_readersMu;
AudmInspectReaders g_readers = {};

AudmInspectReaders Readers()
{
    std::lock_guard<std::mutex> lock(g_readersMu);
    return g_readers;
}

template <typename T, typename F>
T Read(F fn, T none)
{
    return fn != nullptr ? fn() : none;
}

// A copy of the first input entry that matches, taken under the tables' lock.
template <typename Match>
bool CopyIn(Match match, AudmDevCapacity *out)
{
    std::lock_guard<std::mutex> lock(audm_caps::Mutex());
    for (const AudmDevCapacity &e : audm_caps::In().slots) {
        if (e.slotUsed != 0u && match(e)) {
            if (out != nullptr) {
                std::memcpy(out, &e, sizeof(e));
            }
            return true;
        }
    }
    return false;
}

bool Level(int32_t (*fn)(uint32_t, float *), uint32_t equip, float *db)
{
    return fn != nullptr && fn(equip, db) != 0;
}

bool In(uint32_t a)
{
    return AudIsInPortPlugged(a) != 0u;
}

bool Out(uint32_t a)
{
    return AudIsOutPortPlugged(a) != 0u;
}

int32_t MicSignal(const AudmInspectReaders &r)
{
    std::vector<AudmDevCapacity> box(1);
    if (!CopyIn([](const AudmDevCapacity &c) { return c.adaptId == kInAdaptMic; }, box.data())) {
        return 0;
    }
    const AudmDevCapacity &e = box[0];
    if (std::strcmp(e.devName, "XLR") != 0) {
        const uint32_t n = e.subDevNum < AUDM_SUB_DEV_MAX ? e.subDevNum : AUDM_SUB_DEV_MAX;
        for (uint32_t i = 0; i < n; ++i) {
            float db = 0.0f;
            if (Level(r.inputLevel, e.subDevs[i].equipId, &db) && db >= kSignalDb) {
                return 1;
            }
        }
        return 0;
    }
    if (Read<uint32_t>(r.xlrWord, 0u) != 0u) {
        return 0;
    }
    float level = 0.0f;
    float gain = 0.0f;
    if (Level(r.inputLevel, 0u, &level)) {
        (void)Level(r.inputGain, 0u, &gain);
        if (level - gain >= kXlrDb) {
            return 1;
        }
    }
    return (In(kInAdaptXlrJack) && Read<uint8_t>(r.xlrFlag, 0u) != 0u) ? 1 : 0;
}

bool HasInAdapt(uint32_t adaptId)
{
    return CopyIn([adaptId](const AudmDevCapacity &c) { return c.adaptId == adaptId; }, nullptr);
}

int32_t Item10(uint32_t mode)
{
    const bool spk = Out(kOutSpeaker);
    const bool line = Out(kOutLine);
    const bool hdmi = Out(kOutHdmi);
    if (!spk && !line && !hdmi) {
        return 1;
    }
    if (spk && (mode == 0u || mode == 2u || (mode >= 5u && mode <= 8u))) {
        return 1;
    }
    if (line && mode == 3u) {
        return 1;
    }
    if (mode == 0u || mode == 4u) {
        return hdmi ? 1 : 0;
    }
    return 0;
}

int32_t Item11(uint32_t mode)
{
    switch (mode) {
    case 2u:
        return Out(kOutSpeaker) ? 1 : 0;
    case 3u:
        return Out(kOutLine) ? 1 : 0;
    case 4u:
        return Out(kOutHdmi) ? 1 : 0;
    case 5u:
    case 6u:
    case 7u:
    case 8u:
        return Out(kOutSpeaker) ? 1 : 0;
    default:
        return 1;
    }
}

}  // namespace

extern "C" {

void AudmInspectBindReaders(const AudmInspectReaders *readers)
{
    std::lock_guard<std::mutex> lock(g_readersMu);
    if (readers != nullptr) {
        g_readers = *readers;
    } else {
        g_readers = AudmInspectReaders{};
    }
}

int32_t AudUltraMicCheck(void)
{
    const AudWChar *id = AudMonitGetUltraDeviceId();
    std::vector<AudmDevCapacity> box(1);
    const auto same = [id](const AudmDevCapacity &c) { return audm_caps::SameDeviceId(c, id); };
    if (id == nullptr || !CopyIn(same, box.data())) {
        IAEDebugLog(3u, __FILE__, __LINE__, "ultra cap null");
        return 1;
    }
    // The scan's listening opens the default capture endpoint for the ultrasound microphone
    // without marking the endpoint's own entry in use (that byte follows its soft-microphone
    // streams), so an activated ultrasound microphone counts as in use as well.
    if (box[0].used == 0u && AudMonitUltraMicActive() == 0u) {
        IAEDebugLog(3u, __FILE__, __LINE__, "ultra mic not use");
        return 1;
    }
    if (AudMonitGetDeviceMute(id) != 0u) {
        IAEDebugLog(3u, __FILE__, __LINE__, "ultra mic mute");
        return 1;
    }
    const uint32_t rate = AudMonitGetDeviceSampleRate(id);
    if (rate == kUltraRate) {
        IAEDebugLog(1u, __FILE__, __LINE__, "ultra rate normal");
        return 0;
    }
    IAEDebugLog(3u, __FILE__, __LINE__, "ultra mic rate err, rate is:%d", static_cast<int>(rate));
    return 2;
}

int32_t AudmInspectItem(uint32_t item)
{
    const AudmInspectReaders r = Readers();
    const uint32_t mode = Read<uint32_t>(r.outputMode, 0u);
    const bool quiet = Read<uint8_t>(r.spkQuiet, 0u) != 0u;
    switch (item) {
    case 1u:
        return MicSignal(r);
    case 5u:
        if (!HasInAdapt(kInAdaptLine) || In(kInAdaptLine)) {
            return Read<uint8_t>(r.lineIn3A, 0u) != 0u ? 1 : 0;
        }
        return 1;
    case 6u:
        return quiet ? (In(kInAdaptLine) ? 0 : 1) : 1;
    case 7u:
        return quiet ? (Out(kOutSpeaker) ? 0 : 1) : 1;
    case 8u:
        if (mode == 0u) {
            return Read<uint32_t>(r.needPlayDevice, 0u) == 3u ? 1 : 0;
        }
        return (mode == 2u || mode == 3u || mode == 4u || mode == 8u) ? 0 : 1;
    case 10u:
        return Item10(mode);
    case 11u:
        return Item11(mode);
    case 12u:
        return In(kInAdaptLine) ? 0 : 1;
    case 13u:
        return Out(kOutSpeaker) ? 0 : 1;
    case 17u:
        return AudUltraMicCheck();
    default:
        IAEDebugLog(3u, __FILE__, __LINE__, "VyraOmInspectGetInfoFromAudio failed");
        return -1;
    }
}

void AudmPhyDeviceAnswer(uint32_t msgId, AudmPhyDevRsp *rsp)
{
    std::memset(rsp, 0, sizeof(*rsp));
    char name[AUDM_DEV_NAME_LEN] = {0};
    uint32_t copied = 0;
    if (msgId == AUD_MSG_INPUT_DEV_EXIST) {
        rsp->jackCount = AudMonitCountJackInputs();
        copied = AudmGetPluggedJackInputName(name, sizeof(name));
    } else if (msgId == AUD_MSG_OUTPUT_DEV_EXIST) {
        rsp->jackCount = AudMonitCountJackOutputs();
        copied = AudmGetPluggedJackOutputName(name, sizeof(name));
    } else {
        IAEDebugLog(3u, __FILE__, __LINE__, "AudPhyDeviceExit failed");
        return;
    }
    if (copied != 0u) {
        std::memcpy(rsp->name, name, strnlen(name, sizeof(rsp->name) - 1u));  // the rest stays zero
        rsp->found = 1u;
    }
}

int32_t AudHandleInspectStatusMsg(TagMsgBlock *osMsg, const AudSerMsg *msg)
{
    if (osMsg == nullptr || msg == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudHandleInspectStatusMsg", "msgPtr");
        return -1;
    }
    const int32_t value = AudmInspectItem(static_cast<uint32_t>(msg->sdwParam1));
    return static_cast<int32_t>(OsMsgSynSendResp(osMsg, &value, sizeof(value)));
}

int32_t AudPhyDeviceExit(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", "AudPhyDeviceExit", "msgPtr");
        return -1;
    }
    AudmPhyDevRsp rsp;
    AudmPhyDeviceAnswer(osMsg->msgId, &rsp);
    return static_cast<int32_t>(OsMsgSynSendResp(osMsg, &rsp, sizeof(rsp)));
}

}  // extern "C"
