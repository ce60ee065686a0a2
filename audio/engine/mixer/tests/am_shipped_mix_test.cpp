// The shipped engine configuration's input mixer: the automixer's processed microphone reaches
// encoder site 1 once the device stream is connected to it, and nothing reaches the encoder
// before. The real AUDAM reads the shipped file, takes the microphone frames the voice-processing
// task posts and feeds the real encoder, whose G.711 packets arrive at the switch task.
#include <gtest/gtest.h>

#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ai_share_rig.h"
#include "am_test_rig.h"
#include "aud_msg_cpus.h"
#include "audio_swh.h"
#include "audm_codec_blocks.h"
#include "audm_dynlib.h"
#include "audm_xml_cfg.h"
#include "auds_agc.h"
#include "auds_codec_stream.h"
#include "auds_enctask.h"
#include "vyra_test_paths.h"

namespace {

using amtest::WaitFor;

constexpr uint32_t kN = 384;
constexpr uint32_t kSite = 1;

// One processed microphone frame of the 1 kHz tone, the index-th.
void ToneFrame(uint32_t index)
{
    std::vector<int16_t> pcm(kN);
    for (uint32_t i = 0; i < kN; ++i) {
        pcm[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 1000.0 * (index * kN + i) / 48000.0)));
    }
    amtest::MicFrame(pcm.data(), kN);
}

// The u-law payload of the switch task's encoder-stream messages, decoded.
std::vector<double> Decoded(audtest::RecordingTask &swh, size_t *packets)
{
    std::vector<double> pcm;
    for (audtest::Received &r : swh.Take()) {
        const uint8_t *pkt = nullptr;
        uint32_t len = 0;
        size_t off = 0;
        if (!amtest::SwhEncPacket(r, &pkt, &len, &off)) {
            continue;
        }
        ++*packets;
        for (size_t k = off; k < len; ++k) {
            pcm.push_back(ulaw_to_linear(pkt[k]));
        }
    }
    return pcm;
}

TEST(ShippedMixer, AMicrophoneFrameReachesEncoderSiteOneOnceConnected)
{
    ASSERT_EQ(AudmReadXml((std::string(SHIPPED_CONFIG_DIR) + "/").c_str()), 0);
    amtest::OneCpuRig(aishare::OneCpu);
    amtest::ClearAll();
    std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    ASSERT_EQ(AudmDynLibLoadCodec((std::string(CODEC_LIB_DIR) + "/").c_str(), "libvyra_codec_g711.so"), 0);

    audtest::RecordingTask ctrl("AUDCTRL", 4096), mctrl("AUDMCTRL", 4096), swh("AUDSWH", 8192),
        maec("AUDMAEC", 4096);
    for (audtest::RecordingTask *t : {&ctrl, &mctrl, &swh, &maec}) {
        ASSERT_EQ(t->RegResult(), 0u);
        t->Start();
    }
    std::thread am;
    amtest::StartEngineTask("AUDAM", TASKIDX_AUDAM, AudAMMsgHandler, AudAMTaskEntry, &am);
    ASSERT_FALSE(HasFatalFailure());

    // The shipped fast gain control is accepted and levels the microphone.
    EXPECT_EQ(AudAMGetFagcInfo()->fagcActive, 1u);
    // The processed microphone is an in-port; the stream of encoder site 1 an out-port.
    AudAiMixInPort *ins = nullptr;
    AudAiMixOutPort *outs = nullptr;
    uint32_t nIn = 0, nOut = 0;
    ASSERT_EQ(AudAiMixGetInPortInfo(&ins, &nIn), 0);
    ASSERT_EQ(AudAiMixGetOutPortInfo(&outs, &nOut), 0);
    bool mic = false, stream = false;
    for (uint32_t i = 0; i < nIn; ++i) {
        mic = mic || (ins[i].portId == AUDIO_INPORT_AUTO_MIC && ins[i].queId == Q_MIC_AI_MIX_F && ins[i].use != 0u);
    }
    for (uint32_t j = 0; j < nOut; ++j) {
        stream = stream || (outs[j].outPortId == AUDIO_OUTPORT_STREAM1 + kSite && outs[j].isStream != 0u);
    }
    EXPECT_TRUE(mic);
    EXPECT_TRUE(stream);

    amtest::OpenEncoderSite(kSite, 0u, 0u, 0u, 64u);
    ASSERT_FALSE(HasFatalFailure());

    // Not connected: the site's stream carries silence (once the encoder's first packets, which
    // it drops, are out of the way).
    uint32_t frame = 0;
    for (; frame < 150; ++frame) {
        ToneFrame(frame);
    }
    std::vector<double> before;
    size_t packets = 0;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<double> got = Decoded(swh, &packets);
        before.insert(before.end(), got.begin(), got.end());
        return before.size() >= 20u * 160u;
    }));
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](double v) { return v == 0.0; }));

    // The device stream connected, as the input task connects it: the tone goes out.
    ASSERT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_AUTO_MIC, AUDIO_OUTPORT_STREAM1 + kSite, 1), 0);
    std::vector<double> heard;
    packets = 0;
    for (; frame < 150 + 250; ++frame) {
        ToneFrame(frame);
    }
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<double> got = Decoded(swh, &packets);
        heard.insert(heard.end(), got.begin(), got.end());
        return heard.size() >= 250u * kN / 6u - 160u; // 48 kHz frames at 8 kHz, a packet in flight
    }));
    // The last half second, after the gain control settled.
    const std::vector<double> steady(heard.end() - 4000, heard.end());
    const double snr = amtest::ToneSnr(steady, 8000.0);
    std::printf("%zu packets, %zu samples at 8 kHz; decoded 1 kHz SNR %.1f dB\n", packets, heard.size(), snr);
    EXPECT_GE(snr, 20.0);

    amtest::CloseEncoderSite(kSite);
    (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
    am.join();
    AudmDynLibUnloadAll();
    amtest::ClearAll();
}

}  // namespace
