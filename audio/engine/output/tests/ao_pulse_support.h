// What the output tests on a private sound server share: the output HAL configuration of one
// soft speaker (a stereo 48 kHz device whose ports take the main pair through the HAL's hand-off),
// the device event that plugs it in on a named sink, and the engine's scheduling of its tasks.
#ifndef AO_PULSE_SUPPORT_H
#define AO_PULSE_SUPPORT_H

#include <cstddef>

#include "engine_task_sched.h"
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

}  // namespace audtest

#endif
