// The main-output model and the engine's events. The model's words are read by the debug shell
// and the inspection thread as well as the control task, so each is an atomic; the capability
// cache is one record under its own mutex. Every event's data block is read only after its
// length is checked: a short or missing block is logged and dropped.
#include "control/audio_engine_events.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "dispatch/audio_config_keys.h"
#include "inspect/audio_inspect.h"
#include "registry/audio_layer_registry.h"
#include "streams/audio_stream.h"
#include "vyra_audio_devext.h"
#include "vyra_audio_service.h"

namespace {

// These words are loaded and stored one at a time with no lock across them, so a reader can see a
// new level beside an old mute.
std::atomic<uint8_t> g_mainLevel{0};
std::atomic<uint8_t> g_mainMute{0};
// One word serves every non-zero port: after port 3 is set to 10, port 7 reads 10 as well. It
// holds -1 until a level is stored.
std::atomic<int32_t> g_btLevel{-1};
std::atomic<uint8_t> g_switching{0};
std::atomic<uint8_t> g_uiSet{0};
std::atomic<int32_t> g_signalPort{35};
std::atomic<int32_t> g_readingInput{0};
std::atomic<uint32_t> g_systemMode{0};

// Guards the record and its flag together, so a reader that finds the flag set also finds a
// complete record.
std::mutex g_capsMu;
uint8_t g_caps[AUD_MAIN_OUT_CAPS_LEN];
uint8_t g_capsOk = 0;

// The input level reported with the input/output volume event on the device path.
std::mutex g_ioVolMu;
float g_inputVol = 0.0f;
// Counts the volume events since start or reset; its parity decides when the input level is
// sampled again.
uint32_t g_ioVolCount = 0;

constexpr uint32_t kEngineMainOutVolume = 1566u;
constexpr uint32_t kEngineSyncMainOut = 1558u;
constexpr uint32_t kEngineProxyTrace = 3502u;
// Goes with the level wherever the main output's gain is sent or saved: as the message's first
// parameter, the engine command's first argument and the index of the stored value.
constexpr uint32_t kMainOutGainPort = 37u;

// Copies instead of casting, so the word may sit at an unaligned offset. It is read in host byte
// order, and the caller must have checked that four bytes are there.
uint32_t Word(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

int32_t EngineCmd(uint32_t cmd, uint32_t arg1, uint32_t arg2)
{
    IAEControlInfo info;
    // Clears the fields not set below, so the engine gets zeros there and not stack contents.
    memset(&info, 0, sizeof(info));
    info.cmd = cmd;
    info.arg1 = arg1;
    info.arg2 = arg2;
    return AudEngineControl(&info);
}

void InvalidType(const char *fn, uint32_t type, uint32_t butt)
{
    AUD_TRACE(0u, "[%s] invalid sub type: %d, IAE_SUB_EVENT_BUTT:%u", fn, static_cast<int>(type), butt);
}

// Builds a message with just an id and two parameters; the other fields go out as zero. The result
// is the transfer's own code.
uint32_t Post(uint32_t srcTask, uint32_t dstTask, uint16_t id, intptr_t p1, int32_t p2)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudioSerTransferMsg(srcTask, dstTask, &m, 0u);
}

// The posts do not depend on one another: each result is logged and a failed one does not stop the
// next.
void OnQuit()
{
    AUD_LOGI("enter");
    AUD_LOGI("send msg to TASKIDX_AUDIOCTRL ret[0x%x]", Post(TASKIDX_AUDIOCTRL, TASKIDX_AUDIOCTRL, AUD_SER_QUIT, 0, 0));
    // No task "ANDRDAPT" runs in this process: that post fails by design.
    AUD_LOGI("send msg to TASKIDX_ANDROID_ADAPT ret[0x%x]", Post(TASKIDX_AUDIOCTRL, TASKIDX_ANDRDAPT, AUD_SER_QUIT, 0, 0));
    AUD_LOGI("send msg to TASKIDX_RECOVERY ret[0x%x]", Post(TASKIDX_AUDIOCTRL, TASKIDX_AUDIORECOVERY, AUD_SER_QUIT, 0, 0));
}

// A configuration change made inside the engine goes back to the control task as if from the
// configuration path, which stores it.
void OnAndroidEvent(const AudIaeEventCopy *e)
{
    AUD_LOGI("enter");
    // The engine's message number is turned into the service's own. Ids other than the two
    // reshaped below carry arg2 as their first parameter and 0 as their second.
    const uint32_t id = AudIAEMsg2SerMsg(e->arg1);
    intptr_t p1 = static_cast<intptr_t>(e->arg2);
    int32_t p2 = 0;
    // The engine sends the bare level, while the service's message wants the port first. An arg2
    // of 12 therefore leaves as p1 = 37, p2 = 12.
    if (id == AUD_SER_MSG_OUTPUT_GAIN) {
        p1 = kMainOutGainPort;
        p2 = static_cast<int32_t>(e->arg2);
    } else if (id == AUD_SER_MSG_EQ_SET) {
        if (e->data == nullptr || e->dataLen < 8u) {
            AUD_LOGE("OnAndroidEvent eq change without its two words, len[%u]", e->dataLen);
            return;
        }
        const auto *d = static_cast<const uint8_t *>(e->data);
        // Going through int32_t keeps the sign when intptr_t is wider: the word 0xFFFFFFFF becomes
        // -1, not 4294967295.
        p1 = static_cast<intptr_t>(static_cast<int32_t>(Word(d)));
        p2 = static_cast<int32_t>(Word(d + 4));
    }
    const uint32_t ret = Post(TASKIDX_AIANDROID, TASKIDX_AUDIOCTRL, static_cast<uint16_t>(id), p1, p2);
    AUD_LOGI("OnAndroidEvent receive Android msg id: %d, p1: %d, p2:%d, AudioSerTransferMsg return: %d",
             static_cast<int>(id), static_cast<int>(p1), static_cast<int>(p2), static_cast<int>(ret));
}

void OnImplEvent(const AudIaeEventCopy *e)
{
    AUD_TRACE(2u, "[%s] enter, sub type: %d", "OnIAEImplEvent", static_cast<int>(e->subType));
    if (e->subType == 1u) {
        OnQuit();
    } else if (e->subType == 2u) {
        OnAndroidEvent(e);
    } else {
        InvalidType("OnIAEImplEvent", e->subType, 3u);
    }
}

void OnMsgReport(const AudIaeEventCopy *e)
{
    // Just the microphone mute uses the event's arg2; the other listed ids are plain triggers for
    // a call without arguments. An id not listed is ignored without a log line.
    switch (AudIAEMsg2SerMsg(e->arg1)) {
        case AUD_SER_MSG_LOCAL_MIC_MUTE:
            (void)VyraOmConfigSetAudioMicMute(82u, e->arg2);
            break;
        case AUD_SER_MSG_SET_INPUT_DEVICES:
            AudioDevmCtrlLedSysState();
            break;
        case AUD_SER_MSG_MA_REPORT_VERSION:
            AudioDevmSetMaVersion();
            break;
        case AUD_SER_MSG_MA_LINK_STATUS:
            AudioMICLinkAlarmProcess();
            break;
        default:
            break;
    }
}

void OnChannelReport(const AudIaeEventCopy *e, bool enc)
{
    // The two directions have records of different sizes, and the test below asks for the exact
    // length, so a longer block is dropped as well as a short one.
    const uint32_t want = enc ? AUD_ENC_REPORT_LEN : AUD_DEC_REPORT_LEN;
    const char *who = enc ? "enc" : "dec";
    if (e->data == nullptr || e->dataLen != want) {
        AUD_TRACE(0u, "[%s] %s channel status report event, invalid event data, dataLen[%u]",
                  enc ? "OnEncParamsReport" : "OnDecParamsReport", who, e->dataLen);
        return;
    }
    const auto *d = static_cast<const uint8_t *>(e->data);
    const uint32_t port = Word(d + 4);
    // The report names a port, but reports are stored by channel. Usable channels start at 1, so a
    // lookup result of 0 or less ends the handling before anything is saved.
    const int32_t channel = AudioFindReportChannel(enc ? 1u : 0u, port);
    if (channel < 1) {
        AUD_LOGE(enc ? "enc report status stash, invalid channel, channel[%d] portId[0x%x]"
                     : "dec report status stash, invalid channel, channel[%d] portId[0x%x]]",
                 static_cast<int>(channel), port);
        return;
    }
    // An encoder report is finished once saved; a decoder report goes on to refresh the stream
    // information of its port.
    if (enc) {
        AudioSaveEncReport(static_cast<uint32_t>(channel), d, e->dataLen);
        return;
    }
    AudioSaveDecReport(static_cast<uint32_t>(channel), d, e->dataLen);
    // The codec part of the report starts where the codec query's slice does.
    AudStreamCodecReport codec;
    // This stays inside the block as long as AUD_DEC_REPORT_LEN is at least 12 +
    // sizeof(AudStreamCodecReport); keep that true when either size changes.
    memcpy(&codec, d + 12, sizeof(codec));
    AudSerResetStreamInfo(port, 0u, 0u, &codec);
}

void OnOutputMode(const AudIaeEventCopy *e)
{
    // Twelve bytes cover the three words at 0, 4 and 8. The name at offset 14 is optional, so a
    // block without it still counts as valid.
    if (e->data == nullptr || e->dataLen < 12u) {
        AUD_LOGE("OnActiv eOutPutMode fail, modeInfo is null");
    } else {
        const auto *d = static_cast<const uint8_t *>(e->data);
        char name[64] = {0};
        if (e->dataLen > 14u) {
            // The copy is limited by the bytes left in the block and by the buffer less its
            // terminator. A 528-byte block leaves 514, cut to 63; a 20-byte block leaves 6.
            const size_t room = e->dataLen - 14u < sizeof(name) - 1u ? e->dataLen - 14u : sizeof(name) - 1u;
            memcpy(name, d + 14, strnlen(reinterpret_cast<const char *>(d + 14), room));
        }
        AudioActiveOutPutMode();
        AUD_LOGI("OnActiv eOutPutMode mode[%s:%d] portid[%d] active[%d]", name, static_cast<int>(Word(d)),
                 static_cast<int>(Word(d + 4)), static_cast<int>(Word(d + 8)));
    }
    // Clients are notified in both cases, also when the block was too short to activate the mode.
    AudioNotifyEvent(e->subType, e->data, static_cast<int32_t>(e->dataLen));
}

void OnIoVolume()
{
    // Static storage keeps more than 8 KB off the stack, but the buffer is shared between calls.
    // The mutex below covers the level and the count, not this record, so calls must not overlap.
    static uint8_t record[AUD_IO_VOL_RECORD_LEN];
    int32_t level = 0;
    {
        std::lock_guard<std::mutex> lock(g_ioVolMu);
        ++g_ioVolCount;
        // The device is asked on every second event and the events between repeat the last value.
        // After a reset the first event reports 0; if the second reads 45, it stores 7.5 and
        // reports 7, and the third reports 7 again.
        if (g_ioVolCount % 2u == 0u) {
            g_inputVol = static_cast<float>(GetAudioInputDeviceVol() / 6.0);
        }
        level = static_cast<int32_t>(g_inputVol);
    }
    // The record outlives the call, so it is cleared before the few fields are written; all other
    // bytes go out as zero.
    memset(record, 0, sizeof(record));
    const uint32_t one = 1u, src = 18u;
    memcpy(record + 12, &one, 4);
    memcpy(record + 20, &one, 4);
    memcpy(record + 24, &src, 4);
    memcpy(record + 152, &level, 4);
    AudioNotifyEvent(0u, record, static_cast<int32_t>(sizeof(record)));
}

void OnClientNotify(const AudIaeEventCopy *e)
{
    // The order of the tests matters: sub type 20 takes its own route on both paths, and sub type
    // 0 is replaced by a locally built record on the device path alone. What remains is passed on
    // unchanged.
    if (e->subType == 20u) {
        OnOutputMode(e);
        return;
    }
    const bool device = AudGetSoftType() == 3;
    if (e->subType == 0u && device) {
        OnIoVolume();
        return;
    }
    AudioNotifyEvent(e->subType, e->data, static_cast<int32_t>(e->dataLen));
    // These hooks run after the clients were notified and need a block of at least one word,
    // though its value is not read here. The four-byte port that AudReportVolumeEvent posts under
    // sub type 16 just meets this.
    if (device && e->data != nullptr && e->dataLen >= 4u) {
        if (e->subType == 16u) {
            AudOdmProVolumeChange();
        } else if (e->subType == 18u) {
            AudOdmDefaultDeviceChange();
        }
    }
}

void OnMainOutCaps(const AudIaeEventCopy *e)
{
    if (e->data == nullptr || e->dataLen == 0u) {
        AUD_LOGE("Onsync main out caps is null");
        return;
    }
    // A longer record is accepted, but just its first AUD_MAIN_OUT_CAPS_LEN bytes are cached.
    if (e->dataLen < AUD_MAIN_OUT_CAPS_LEN) {
        AUD_LOGE("Onsync main out caps, short record, len[%u]", e->dataLen);
        return;
    }
    const auto *d = static_cast<const uint8_t *>(e->data);
    // The cache describes port 0. A record for another port is skipped silently and leaves the
    // cached one as it was.
    if (Word(d + 4) != 0u) {
        return;
    }
    char name[64] = {0};
    memcpy(name, d + 8, strnlen(reinterpret_cast<const char *>(d + 8), sizeof(name) - 1u));
    // Record and flag change under one lock, so AudGetMainOutCapsCache cannot copy a half-written
    // record.
    std::lock_guard<std::mutex> lock(g_capsMu);
    memcpy(g_caps, d, AUD_MAIN_OUT_CAPS_LEN);
    g_capsOk = 1u;
    AUD_LOGI("Init MainOutCaps capOk:%u outCaps:{portId:%#x, name:%s, gainLevel:%u}.", g_capsOk, Word(d + 4), name,
             static_cast<unsigned>(d[AUD_MAIN_OUT_CAPS_LEVEL_AT]));
}

void OnScoPlay(const AudIaeEventCopy *e)
{
    if (e->data == nullptr || e->dataLen < 4u) {
        AUD_LOGE("Scoplay without its state, len[%u]", e->dataLen);
        return;
    }
    const int32_t state = static_cast<int32_t>(Word(static_cast<const uint8_t *>(e->data)));
    AUD_LOGI("Scoplay[%d]", static_cast<int>(state));
    // State 1 cancels both pending Bluetooth timers. State 0 starts the reactivation timer, unless
    // an output switch is under way or there is no positive Bluetooth id.
    if (state == 1) {
        AudioDelReActiveBtTimer();
        AudioDelBtTimer();
    } else if (state == 0 && g_switching.load() == 0u && AudioGetOutPutBtId() > 0) {
        (void)AudioStartReActiveBtTimer();
    }
    // The switching flag holds back the timer for one event. With the flag at 1, a state 0 starts
    // nothing and clears it; the next state 0 may start the timer. Any state with a complete block
    // clears it.
    g_switching.store(0u);
}


void OnVolumeSync(const AudIaeEventCopy *e)
{
    // Starts at 0, so if the read leaves it untouched the engine's level is compared with 0.
    uint8_t stored = 0;
    (void)VyraOmConfigGetAudioOutputMainGain(&stored);
    const int32_t level = static_cast<int32_t>(e->arg2);
    if (level != static_cast<int32_t>(stored)) {
        AUD_LOGI("setting spk vol, old vol:%d, new vol:%d", static_cast<int>(stored), static_cast<int>(level));
        // The level is sent first and saved once the send has succeeded. If either step fails the
        // whole sync ends here, and mute and device level stay untouched.
        if (AudSendConfig(AUD_SER_MSG_OUTPUT_GAIN, static_cast<int32_t>(kMainOutGainPort), level) != 0u ||
            AudioConfigSaveValue("AUDIO.OUTPUT_GAIN", static_cast<int32_t>(kMainOutGainPort), level) != 0u) {
            AUD_LOGE("set spk vol level failed, level:%d", static_cast<int>(level));
            return;
        }
    }
    // Level 0 counts as muted even without the engine's mute flag: arg1 = 0 with level 0 gives 1,
    // arg1 = 0 with level 10 gives 0.
    const int32_t mute = (e->arg1 != 0u || level == 0) ? 1 : 0;
    if (AudioConfigSaveValue("AUDIO.QUIET", -1, mute) != 0u || AudSendConfig(AUD_SER_MSG_LOCAL_SPK_QUIET, mute, 0) != 0u) {
        AUD_LOGE("set spk mute failed, mute:%d", static_cast<int>(mute));
        return;
    }
    // The device path keeps the main level itself: a new unmuted level is set as the client's
    // output gain request would set it, and the layers hear of it.
    const int32_t current = AudGetMainOutVolume(0);
    // Comparing with the model stops repeats: once the gain handler has stored the level, another
    // sync with the same value does nothing here.
    if (AudGetSoftType() == 3 && mute == 0 && level != current) {
        AUD_LOGI("set odm spk-vol level:(%d->%d)", static_cast<int>(current), static_cast<int>(level));
        AudSerMsg m;
        memset(&m, 0, sizeof(m));
        m.udwTaskID = TASKIDX_API;
        m.uwMsgID = AUD_SER_MSG_SET_OUT_DEVICE_GAIN;
        m.sdwParam1 = 0;
        m.sdwParam2 = level;
        TagMsgBlock header;
        memset(&header, 0, sizeof(header));
        AudSerPlaceMsg(&m, &header, OS_MSG_TYPE_ASYN, false);
        // The handler is called directly, not through the queue. First parameter 0 selects the
        // main output, so it updates the main level, sends it to the engine with the mute and sets
        // the set-by-UI flag.
        AudMsgProSetOutDeviceGain(&header);
        AudReportVolumeEvent();
    }
    AUD_LOGI("set spk mute:%d, vol level:%d", static_cast<int>(mute), static_cast<int>(level));
}

}  // namespace

// Runs one engine event to its end. The block behind data is borrowed for the call, so whatever
// must outlast it has to be copied by the handler.
void AudOnIAEEvent(const AudIaeEventCopy *e)
{
    if (e == nullptr) {
        AUD_TRACE(0u, "[%s] AudIAEEventPro event is null", "AudIAEEventPro");
        return;
    }
    const auto *d = static_cast<const uint8_t *>(e->data);
    switch (e->type) {
        // Known types with nothing to do; listing them keeps them out of the invalid-type log.
        case 0u:
        case 3u:
        case 4u:
            break;
        case 1u:
            OnImplEvent(e);
            break;
        case 2u:
            OnMsgReport(e);
            break;
        case 5u:
            OnChannelReport(e, true);
            break;
        case 6u:
            OnChannelReport(e, false);
            break;
        case 7u:
            OnClientNotify(e);
            break;
        case 8u: {
            // The key text is bounded by its block.
            char key[128] = {0};
            if (d != nullptr && e->dataLen != 0u) {
                // At most 127 bytes are taken, so the zero-filled buffer always ends the key. A
                // longer key is cut, and an empty block saves nothing.
                const size_t room = e->dataLen < sizeof(key) - 1u ? e->dataLen : sizeof(key) - 1u;
                memcpy(key, d, strnlen(reinterpret_cast<const char *>(d), room));
                (void)AudioConfigSaveValue(key, -1, static_cast<int32_t>(e->arg1));
            }
            AUD_LOGI("OnSetConfigEvent %s %d", d != nullptr ? key : "null", static_cast<int>(e->arg1));
            break;
        }
        case 9u:
        case 10u:
        case 11u: {
            // The result text is bounded by its block.
            char text[INSPECT_DETAIL_LEN] = {0};
            // Stays null when the event has no text, so the setters can tell that from an empty
            // string.
            const char *t = nullptr;
            if (d != nullptr && e->dataLen != 0u) {
                const size_t room = e->dataLen < sizeof(text) - 1u ? e->dataLen : sizeof(text) - 1u;
                memcpy(text, d, strnlen(reinterpret_cast<const char *>(d), room));
                t = text;
            }
            if (e->type == 9u) {
                // Of the three results, this one alone also carries a verdict; any non-zero arg1
                // becomes 1.
                AudSetEchoDetectResult(e->arg1 != 0u ? 1u : 0u, t);
            } else if (e->type == 10u) {
                AudSetUltraCodeDetectResult(t);
            } else {
                AudSetUltraHFreResult(t);
            }
            break;
        }
        case 12u:
            if (d == nullptr || e->dataLen < 4u) {
                AUD_LOGE("SyncS2OutPutMode without its mode, len[%u]", e->dataLen);
                break;
            }
            // The mode in the block serves the log line alone; this call takes no argument from
            // it.
            AudioSetLastOutPutMode();
            AUD_LOGI("SyncS2OutPutMode[%d]", static_cast<int>(Word(d)));
            break;
        case 13u:
            OnMainOutCaps(e);
            break;
        case 14u:
            OnScoPlay(e);
            break;
        case 15u:
            if (d == nullptr || e->dataLen < 8u) {
                AUD_LOGE("OutputType Status without its record, len[%u]", e->dataLen);
                break;
            }
            AUD_LOGI("OutputType Status, type[%d] connect[%d]", static_cast<int>(Word(d)), static_cast<int>(Word(d + 4)));
            AudioOutputTypeInsertChange();
            break;
        case 16u:
            if (d == nullptr || e->dataLen != AUD_STATISTICS_LEN) {
                AUD_TRACE(0u, "[%s] statistics report event, invalid event data, dataLen[%u]",
                          "OnStatisticsParamsReport", e->dataLen);
                break;
            }
            AudioSaveStatistics(d, e->dataLen);
            break;
        case 17u:
            OnVolumeSync(e);
            break;
        default:
            // Reached by values of AUD_EVENT_TYPE_BUTT (18) and above, since 0 to 17 all have a
            // case.
            InvalidType("OnIAEEventProcess", e->type, AUD_EVENT_TYPE_BUTT);
            break;
    }
}

uint32_t AudGetMainOutCapsCache(uint8_t *out, uint32_t len)
{
    std::lock_guard<std::mutex> lock(g_capsMu);
    // The answer is the whole record or nothing: out is not written when the cache is empty or the
    // buffer is too small.
    if (g_capsOk == 0u || out == nullptr || len < AUD_MAIN_OUT_CAPS_LEN) {
        return 0u;
    }
    memcpy(out, g_caps, AUD_MAIN_OUT_CAPS_LEN);
    return 1u;
}

void AudResetMainOutModel(void)
{
    g_mainLevel.store(0u);
    g_mainMute.store(0u);
    g_btLevel.store(-1);
    g_switching.store(0u);
    g_uiSet.store(0u);
    g_signalPort.store(35);
    g_readingInput.store(0);
    g_systemMode.store(0u);
    {
        // The inner block releases this lock before the volume lock is taken, so the two are not
        // held together and no lock order arises.
        std::lock_guard<std::mutex> lock(g_capsMu);
        g_capsOk = 0u;
        memset(g_caps, 0, sizeof(g_caps));
    }
    std::lock_guard<std::mutex> lock(g_ioVolMu);
    g_inputVol = 0.0f;
    g_ioVolCount = 0u;
}

extern "C" {

void AudSetMainOutMute(uint8_t mute)
{
    // Changes the model alone. On the device path the engine gets this value as the second
    // argument of the next main volume command, so set the mute before the level.
    g_mainMute.store(mute);
}

uint8_t AudGetMainOutMute(void)
{
    return g_mainMute.load();
}

void AudSetMainOutVolume(int32_t port, int32_t level)
{
    // A level for a non-zero port is just remembered; no engine command follows.
    if (port != 0) {
        g_btLevel.store(level);
        return;
    }
    // Held in one byte, so the level must lie in 0 to 255 to read back as it was given.
    g_mainLevel.store(static_cast<uint8_t>(level));
    if (AudGetSoftType() == 3) {
        const int32_t ret = EngineCmd(kEngineMainOutVolume, static_cast<uint32_t>(level), g_mainMute.load());
        AUD_LOGI("Set Engine main_out volume[%d], mute[%u], ret[%d]", static_cast<int>(level),
                 static_cast<unsigned>(g_mainMute.load()), static_cast<int>(ret));
    }
}

int32_t AudGetMainOutVolume(int32_t port)
{
    return port == 0 ? static_cast<int32_t>(g_mainLevel.load()) : g_btLevel.load();
}

void AudSetQuillonVolume(int32_t level)
{
    // The device path sets its level through AudSetMainOutVolume, so no gain message is posted
    // there.
    if (AudGetSoftType() == 3) {
        return;
    }
    const uint32_t ret = AudPostApiMsgToCtrl(AUD_SER_MSG_OUTPUT_GAIN, static_cast<int32_t>(kMainOutGainPort), level);
    AUD_LOGI("Set QuillonVolume value: %d  err[%d]", static_cast<int>(level), static_cast<int>(ret));
}

void AudSetQuillonMute(int32_t mute)
{
    const uint32_t ret = AudPostApiMsgToCtrl(AUD_SER_MSG_LOCAL_SPK_QUIET, mute, 0);
    AUD_LOGI("Set QuillonMute:[%d]  err[%d]", static_cast<int>(mute), static_cast<int>(ret));
}

int32_t AudEnableAudioProxyTrace(uint32_t a, uint32_t b)
{
    // Just the low byte of b is passed on: 0x1FF arrives as 0xFF.
    const int32_t ret = EngineCmd(kEngineProxyTrace, a, b & 0xFFu);
    AUD_LOGI("Enable AudioProxy Trace, ret[%d]", static_cast<int>(ret));
    return ret;
}

int32_t AudSetEngineVolume(int32_t level)
{
    // Reports success on the device path without sending anything, so callers need not check the
    // path first.
    if (AudGetSoftType() == 3) {
        return 0;
    }
    const int32_t ret = EngineCmd(AudSerMsg2IAEMsg(AUD_SER_MSG_OUTPUT_GAIN), kMainOutGainPort, static_cast<uint32_t>(level));
    if (ret != 0) {
        AUD_LOGE("Set Engine Volume IAEControl fail, ret[%d]", static_cast<int>(ret));
        AUD_TRACE_EX(15701u, "[%s] IAEControl Failed!! ret = 0x%x\r\n", "AudSetEngineVolume", static_cast<unsigned>(ret));
        return ret;
    }
    AUD_LOGI("Set Engine volume[%d], ret[%d]", static_cast<int>(level), 0);
    return 0;
}

int32_t AudSyncMainOutInfo(void)
{
    // The result tells how the command went. The capability cache is not filled here but by
    // OnMainOutCaps, when an event of type 13 arrives.
    const int32_t ret = EngineCmd(kEngineSyncMainOut, 0u, 0u);
    AUD_LOGI("IAE send cmd SYNC_MAIN_OUTPUT_INFO end, ret[%d]", static_cast<int>(ret));
    return ret;
}

uint8_t AudIsSwitchOutputMode(void)
{
    return g_switching.load();
}

void AudSetSwitchOutputMode(uint8_t flag)
{
    g_switching.store(flag);
}

uint8_t AudGetIsVyraUISetVolume(void)
{
    return g_uiSet.load();
}

void AudSetIsVyraUISetVolume(uint8_t flag)
{
    g_uiSet.store(flag);
}

void AudioSetSignalSourcePort(int32_t port)
{
    g_signalPort.store(port);
}

bool AudioIsOpsSignalSource(void)
{
    // Loaded once, so both comparisons see the same port even if another thread stores a new one
    // between them. The start value 35 makes this true after a reset.
    const int32_t p = g_signalPort.load();
    return p == 35 || p == 36;
}

int32_t AudReadingInputVolume(void)
{
    return g_readingInput.load();
}

void AudSetReadingInputVolume(int32_t value)
{
    g_readingInput.store(value);
    AUD_LOGI("AudSetReadingInputVolume[%d]", static_cast<int>(value));
}

void AudSetAudioSystemMode(uint32_t mode)
{
    // Stored for readers; the change itself triggers no command or message.
    g_systemMode.store(mode);
}

uint32_t AudGetAudioSystemMode(void)
{
    return g_systemMode.load();
}

}  // extern "C"
