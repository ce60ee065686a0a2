// The input HAL's shared-content device on a private sound server, as the tests that capture a
// sink's monitor use it: the HAL configuration (a pacing device and the share device whose frames
// go to the automixer), the one-processor list of the drive messages, and the device monitor's
// record of the null sink "spk".
#ifndef AI_SHARE_RIG_H
#define AI_SHARE_RIG_H

#include <cstdint>

#include "vyra_audio_monitor.h"

namespace aishare {

inline // A pacing device that drives the engine and the share device on the sound server, whose frames
// go to the automixer.
constexpr char kHalConfig[] = R"(<?xml version="1.0" encoding="utf-8"?>
<audioconfig>
  <inputCapability terminaltype="10">
    <item pcmid="AUDIO_E_PCM_DEV_TYPEC_IN_1" audioType="6" defaultopen="true" mask="255">
      <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
      <device>
        <item inport="AUDIO_INPORT_TYPE_C" enable="true" toAm="false" toAo="false" channel="2" equip="AUD_INPUT_E_TYPEC_L"/>
      </device>
      <driver enable="true" driverType="0"/>
    </item>
    <item pcmid="AUDIO_E_PCM_DEV_SHARE" audioType="8" defaultopen="false">
      <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
      <monitor inport="AUDIO_INPORT_SHARE" type="AUDIO_PORT_SHARE" plug="true" sample="true" openpcm="true"/>
      <device>
        <item inport="AUDIO_INPORT_SHARE" enable="true" toAm="true" toAo="false" channel="2" equip="AUD_INPUT_E_SHARE_L"/>
      </device>
    </item>
  </inputCapability>
</audioconfig>
)";

inline uint32_t OneCpu(uint32_t *ids, uint32_t max)
{
    if (max == 0u) {
        return 0u;
    }
    ids[0] = 0u;
    return 1u;
}

// The device monitor's record of the null sink "spk" for the HAL's share device.
inline AudMonitEventInfo SinkPlugEvent()
{
    AudMonitEventInfo plug{};
    plug.portType = 20;
    plug.direct = 3;
    plug.insert = 1;
    plug.hasRate = 1;
    plug.pcmConfig.direct = 3;
    plug.pcmConfig.channels = 2;
    plug.pcmConfig.rate = 48000;
    plug.pcmConfig.period_size = 384;
    plug.pcmConfig.period_count = 4;
    for (size_t i = 0; i < 3; ++i) {
        plug.pcmConfig.addr[i] = static_cast<AudWChar>("spk"[i]);
        plug.pcmConfig.name[i] = "spk"[i];
    }
    return plug;
}

}  // namespace aishare

#endif
