// The start-up sound: the engine is told of the sound file, a play request made before the
// device layer has finished its start is held back, and a one-shot timer plays it later.
#include <atomic>
#include <cstring>

#include "control/audio_engine_events.h"
#include "vyra_audio_devext.h"
#include "vyra_os_timer.h"

namespace {

constexpr uint32_t kStartUpSound = 10u;      // the sound id of the start-up sound
constexpr uint32_t kEnginePlayCompound = 1508u;
constexpr uint32_t kReplayTicks = 20u;

std::atomic<uint8_t> g_soundLoaded{0};
std::atomic<uint8_t> g_needPlay{0};

int32_t ReplayTimerCallback(OsTmrInfo *)
{
    AudRePlayStartUpCompdFunc();
    return 0;
}

void CreateReplayTimer()
{
    OsTmrInfo timer;
    memset(&timer, 0, sizeof(timer));
    timer.interval10Ms = kReplayTicks;
    timer.tmrType = OS_TMR_TYPE_ONCE;
    timer.callback = ReplayTimerCallback;
    void *handle = nullptr;  // a one-shot timer is deleted by the manager once it fired
    const int32_t ret = OsTmrCreate(&timer, &handle);
    AUD_LOGI("RePlay StartUpCompound Timer OsTmrCreate ret[%d]", static_cast<int>(ret));
}

}  // namespace

void AudMsgProFlashData(TagMsgBlock *msg)
{
    AudTransparentMsgPro(msg);
    if (AudGetSoftType() != 3 || msg == nullptr) {
        return;
    }
    // The block is the sound file's information; its first word names the sound.
    uint32_t sound = 0;
    if (msg->data == nullptr || msg->dataLen < sizeof(sound)) {
        AUD_LOGE("Set LoadSysStartCompound, fileInfoPtr is null");
        return;
    }
    memcpy(&sound, msg->data, sizeof(sound));
    if (sound == kStartUpSound) {
        g_soundLoaded.store(1u);
        AUD_LOGI("load SysStartup Compoun Finish");
    }
}

void AudMsgProPlayCompound(TagMsgBlock *msg)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    if (AudGetSoftType() == 3 && AudSerParseOsMsgBlock(msg, &m) == 0u &&
        static_cast<uint32_t>(m.sdwParam1) == kStartUpSound) {
        if (g_soundLoaded.load() != 0u && AudGetInitOdmDeviceFinish() != 0) {
            g_needPlay.store(0u);
        } else {
            AUD_LOGI("set need play SysStartCompound");
            g_needPlay.store(1u);
            return;
        }
    }
    AudTransparentMsgPro(msg);
}

void AudPlayStartUpCompound(void)
{
    AUD_LOGE("g_needPlaySysStartupCompound[%d]", static_cast<int>(g_needPlay.load()));
    if (g_needPlay.load() == 1u && AudGetInitOdmDeviceFinish() != 0) {
        g_needPlay.store(0u);
        CreateReplayTimer();
    }
}

void AudRePlayStartUpCompoundTimer(void)
{
    CreateReplayTimer();
}

void AudRePlayStartUpCompdFunc(void)
{
    IAEControlInfo info;
    memset(&info, 0, sizeof(info));
    info.cmd = kEnginePlayCompound;
    info.arg1 = kStartUpSound;
    AUD_LOGI("RePlay StartUpCompd, ret[%d]", static_cast<int>(AudEngineControl(&info)));
}

uint8_t AudStartUpSoundLoaded(void)
{
    return g_soundLoaded.load();
}

uint8_t AudStartUpSoundNeedPlay(void)
{
    return g_needPlay.load();
}

void AudResetStartUpSound(void)
{
    g_soundLoaded.store(0u);
    g_needPlay.store(0u);
}
