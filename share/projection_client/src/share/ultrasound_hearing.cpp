/*
 * The ultrasonic scan's microphone (see ultrasound_hearing.h). The device monitor knows the
 * default recording device and whether it is a microphone; it lives in this process beside the
 * audio engine, so the question is put to it directly.
 */
#include "ultrasound_hearing.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "corvalink_projection_records.h"
#include "projection_client_internal.h"
#include "vyra_audio_dev_monitor.h"

namespace {

/* What the application was last told: nothing yet, no microphone, or that the scan hears. */
enum class Told { kNothing, kDeaf, kHearing };

struct HearingState {
    std::mutex lock;
    bool scanOn = false;
    Told told = Told::kNothing;
};

HearingState &State()
{
    static HearingState *state = new HearingState;
    return *state;
}

std::atomic<ProjectionUltraMicProbe> g_probe{nullptr};

bool MonitorHasMicrophone()
{
    return AudioGetUltraDeviceId() != nullptr;
}

bool HasMicrophone()
{
    const ProjectionUltraMicProbe probe = g_probe.load();
    return probe != nullptr ? probe() : MonitorHasMicrophone();
}

void Tell(uint32_t status)
{
    CorvalinkUltrasoundResult result;
    std::memset(&result, 0, sizeof(result));
    result.status = status;
    (void)ProjectionClientNotifyUltrasoundScanResult(&result);
}

/* Under the state's lock, so that two checks tell in the order they looked. */
void CheckLocked(HearingState &s, bool evenIfTold)
{
    if (!HasMicrophone()) {
        if (evenIfTold || s.told != Told::kDeaf) {
            PC_LOGI("ultrasound scan hears nothing: the default recording device is no microphone");
            Tell(CORVALINK_ULTRASOUND_NO_MICROPHONE);
        }
        s.told = Told::kDeaf;
        return;
    }
    if (s.told == Told::kDeaf) {
        PC_LOGI("ultrasound scan hears the default recording device again");
        Tell(CORVALINK_ULTRASOUND_NO_CODE);
    }
    s.told = Told::kHearing;
}

}  // namespace

void ProjectionClientUltraScanSwitched(uint32_t on)
{
    HearingState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.scanOn = on != 0u;
    if (s.scanOn) {
        CheckLocked(s, true);
    }
}

void ProjectionClientUltraScanRecheck(void)
{
    HearingState &s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.scanOn) {
        CheckLocked(s, false);
    }
}

void ProjectionClientSetUltraMicProbe(ProjectionUltraMicProbe probe)
{
    g_probe.store(probe);
}
