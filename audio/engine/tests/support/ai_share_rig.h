// The input HAL's shared-content device on a private sound server, as the tests that capture a
// sink's monitor use it: the HAL configuration (a pacing device and the share device whose frames
// go to the automixer), the one-processor list of the drive messages, and the device monitor's
// record of the null sink "spk".
#ifndef AI_SHARE_RIG_H
#define AI_SHARE_RIG_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "auds_aitask.h"
#include "vyra_audio_monitor.h"
#include "vyra_test_pulse.h"
#include "vyra_test_wait.h"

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

// The terminal type starts the HAL (of a running AUDAI) with the configuration folder; then the
// null sink "spk" is loaded as the default sink: its module id in *module.
inline void StartShareCapture(vyra::test::PulseServer &pulse, std::string *module)
{
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_TERMINAL_TYPE;
    m.sdwParam1 = 10;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAI, &m, 0u), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudAiGetInputInfoTable()[58].toAm.load() == 1u; }, 30000));
    *module = vyra::test::PulseServer::Output("pactl load-module module-null-sink sink_name=spk rate=48000 channels=2");
    ASSERT_FALSE(module->empty());
    ASSERT_EQ(pulse.Pactl("set-default-sink spk"), 0);
}

// seconds of a 1 kHz tone of amplitude 8000 on both channels, raw 16-bit at 48 kHz, into path.
inline void WriteStereoTone(const std::string &path, uint32_t seconds)
{
    std::vector<int16_t> pcm(48000u * seconds * 2u);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * i / 48000));
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2);
}

}  // namespace aishare

#endif
