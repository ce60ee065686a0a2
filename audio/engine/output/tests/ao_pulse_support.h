// What the output tests on a private sound server share: the output HAL configuration of one
// soft speaker (a stereo 48 kHz device whose ports take the main pair through the HAL's hand-off),
// the device event that plugs it in on a named sink, and the engine's scheduling of its tasks.
#ifndef AO_PULSE_SUPPORT_H
#define AO_PULSE_SUPPORT_H

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "audio_entry.h"
#include "vyra_audio_monitor.h"

namespace audtest {

inline constexpr char kSoftSpeakerHalConfig[] = R"(<?xml version="1.0" encoding="utf-8"?>
<audioconfig>
  <device_capacity>
    <device type="SOFT_SPK" holdOut="true"/>
  </device_capacity>
  <alg_capacity split="0" hdmiFarrow="0" farrowFilter="0" ve="0" spkAns="0" agc="0" spkFreqSplit="0"/>
  <outputCapability driverType="0" driverId="AUDIO_E_PCM_DEV_SOFT_SPK_OUT" terminaltype="10">
    <item pcmid="AUDIO_E_PCM_DEV_SOFT_SPK_OUT" audioType="8" defaultopen="false" mask="255" activeAoThread="true">
      <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
      <monitor type="AUDIO_PORT_SOFT_SPK" outPort="AUDIO_OUTPORT_SOFT_SPK" plug="true" sample="true" openpcm="true"/>
      <device>
        <item outPort="AUDIO_OUTPORT_SOFT_SPK" equip="AUD_OUTPUT_E_SOFT_SPK_L" channel="2"
              mapUsed="true" mapEnable="true" defaultMap="true" delayQueNum="0"/>
      </device>
      <driver enable="true" driverType="0"/>
    </item>
  </outputCapability>
</audioconfig>
)";

inline AudMonitEventInfo SoftSpeakerEvent(const char *sink)
{
    AudMonitEventInfo e{};
    e.eventType = AUD_MONIT_EVENT_CONNECT_CHANGE;
    e.portType = 23;
    e.direct = AUD_PCM_DIRECT_OUT;
    e.insert = 1;
    e.hasRate = 1;
    e.pcmConfig.direct = AUD_PCM_DIRECT_OUT;
    e.pcmConfig.channels = 2;
    e.pcmConfig.rate = 48000;
    e.pcmConfig.period_size = 384;
    e.pcmConfig.period_count = 4;
    for (size_t i = 0; sink[i] != '\0'; ++i) {
        e.pcmConfig.addr[i] = static_cast<AudWChar>(sink[i]);
        e.pcmConfig.name[i] = sink[i];
    }
    return e;
}

// The engine runs its output and decode tasks at the real-time priority of its task table (the
// thread that drives the periods inherits the output task's). A test thread that runs one of them
// on the sound server's clock takes the same where it may, or keeps normal scheduling, said once:
// at normal priority a loaded machine held the task off for periods on end, which the device
// played on without, as silence the product does not have.
inline void RunAsEngineTask(const char *name)
{
    const OsTaskInfo *table = AudGetEngineTaskTable();
    for (uint32_t i = 0; table != nullptr && i < AUD_ENGINE_TASK_NUM; ++i) {
        if (std::strncmp(table[i].name, name, sizeof(table[i].name)) != 0 || table[i].priority == 0) {
            continue;
        }
        sched_param param{};
        param.sched_priority = static_cast<int>(table[i].priority);
        static std::atomic<bool> refusedSaid{false};
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0 && !refusedSaid.exchange(true)) {
            std::printf("real-time priority refused: the engine's tasks keep normal scheduling\n");
        }
    }
}

}  // namespace audtest

#endif
