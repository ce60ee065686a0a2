// The road of the PC's audio towards the network inside the engine: a 1 kHz tone played into a
// null sink of a private sound server, captured from its monitor by the real input HAL, taken by
// the real AUDAI, mixed by the real AUDAM's input mixer into encoder site 1 (G.711 u-law, G.722
// at 64 kbit/s, Opus) and packetised: the RTP packets that reach the switch task decode to the
// tone (G.722 by libavcodec's decoder).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
#include <opus/opus.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai_share_rig.h"
#include "aud_engine_msg.h"
#include "aud_msg_cpus.h"
#include "am_test_rig.h"
#include "audio_swh.h"
#include "audm_codec_blocks.h"
#include "audm_dynlib.h"
#include "audm_xml_cfg.h"
#include "av_audio_peer.h"
#include "auds_aimix.h"
#include "auds_aitask.h"
#include "auds_automixer.h"
#include "auds_codec_stream.h"
#include "auds_ctrltask.h"
#include "auds_enctask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "vyra_audio_monitor.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tone.h"
#include "vyra_test_wait.h"

namespace {

// The automixer mixes the shared-content port into the stream of encoder site 1.
constexpr const char *kEngineConfig = amtest::kShareToSite1Config;

using amtest::ToneSnr;

struct RoadCase {
    const char *name;
    uint32_t protocol, rateIdx, kbps;
    const char *lib;
    double rate;     // of the decoded signal
    double minSnr;   // dB
};

class AmRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(AmRoad, ASharedToneReachesEncoderSiteOne)
{
    const RoadCase &c = GetParam();
    vyra::test::PulseServer pulse({});
    ASSERT_TRUE(pulse.ready());
    vyra::test::TempDir dir;
    amtest::ReadEngineDir(dir, aishare::kHalConfig, kEngineConfig);
    ASSERT_FALSE(HasFatalFailure());
    amtest::OneCpuRig(aishare::OneCpu);
    std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    ASSERT_EQ(AudmDynLibLoadCodec((std::string(CODEC_LIB_DIR) + "/").c_str(), c.lib), 0);

    void *lib = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    void *pair[2] = {lib, nullptr};
    ASSERT_EQ(AudSetHalLibHandle(pair), 0);
    audtest::RecordingTask ctrl("AUDCTRL", 4096), mctrl("AUDMCTRL", 4096), swh("AUDSWH", 8192);
    for (audtest::RecordingTask *t : {&ctrl, &mctrl, &swh}) {
        ASSERT_EQ(t->RegResult(), 0u);
        t->Start();
    }
    std::thread am, ai;
    amtest::StartEngineTask("AUDAM", TASKIDX_AUDAM, AudAMMsgHandler, AudAMTaskEntry, &am);
    amtest::StartEngineTask("AUDAI", TASKIDX_AUDAI, AudAIMsgHandler, AudAITaskEntry, &ai);
    ASSERT_FALSE(HasFatalFailure());

    // Encoder site 1 with the case's codec, its stream started; the mixer connects the share port
    // to it.
    const uint32_t site = 1u;
    amtest::OpenEncoderSite(site, c.protocol, c.rateIdx, c.protocol == 0 ? 0u : 96u, c.kbps);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(AudAIMixSetMixMap(AUDIO_INPORT_SHARE, AUDIO_OUTPORT_STREAM1 + site, 1), 0);

    std::string module;
    aishare::StartShareCapture(pulse, &module);
    if (HasFatalFailure()) {
        return;
    }
    const std::string tone = dir.path() + "/tone.raw";
    aishare::WriteStereoTone(tone, 6u);
    AudMonitEventInfo plug = aishare::SinkPlugEvent();
    AudsAiCmdMonitEvent(&plug);
    std::thread player(
        [&] { vyra::test::PulseServer::Run("pacat --raw --format=s16le --rate=48000 --channels=2 --device=spk " + tone); });

    // The site's packets at the switch task, decoded, until 1.2 s of the tone came.
    int err = 0;
    OpusDecoder *dec = c.protocol == 17 ? opus_decoder_create(48000, 1, &err) : nullptr;
    // G.722 is read by libavcodec's decoder, the engine's own coder being spandsp.
    std::unique_ptr<av_peer::Codec> g722;
    if (c.protocol == 4) {
        g722.reset(new av_peer::Codec("g722", false, 16000, 1));
        ASSERT_TRUE(g722->ok());
    }
    std::vector<double> heard;
    size_t toneFrames = 0;
    const bool got = vyra::test::WaitFor(
        [&] {
            for (audtest::Received &r : swh.Take()) {
                const uint8_t *pkt = nullptr;
                uint32_t len = 0;
                size_t off = 0;
                if (!amtest::SwhEncPacket(r, &pkt, &len, &off)) {
                    continue;
                }
                std::vector<double> pcm;
                if (dec != nullptr) {
                    opus_int16 out[960 * 6];
                    const int n = opus_decode(dec, pkt + off, static_cast<opus_int32>(len - off), out, 960 * 6, 0);
                    pcm.assign(out, out + (n > 0 ? n : 0));
                } else if (g722) {
                    std::vector<int16_t> out;
                    EXPECT_TRUE(g722->Decode(pkt + off, len - off, &out));
                    pcm.assign(out.begin(), out.end());
                } else {
                    for (size_t k = off; k < len; ++k) {
                        pcm.push_back(ulaw_to_linear(pkt[k]));
                    }
                }
                double peak = 0;
                for (double v : pcm) {
                    peak = std::max(peak, std::abs(v));
                }
                if (peak > 4000 || toneFrames > 0) {
                    toneFrames += pcm.size();
                    heard.insert(heard.end(), pcm.begin(), pcm.end());
                }
            }
            return toneFrames >= static_cast<size_t>(1.2 * c.rate);
        },
        30000);
    if (dec != nullptr) {
        opus_decoder_destroy(dec);
    }
    player.join();
    if (!got) {
        AudAiMixInPort *ports = nullptr;
        uint32_t n = 0;
        (void)AudAiMixGetInPortInfo(&ports, &n);
        std::fprintf(stderr, "frames %u, site seq %u, in-ports %u ok %u failed %u, tone samples %zu\n",
                     AudAMGetCtx()->ulAMProCnt.load(), AudEncGetSiteInfo(site)->RtpSeq, n, n ? ports[0].getOk : 0,
                     n ? ports[0].getFailed : 0, toneFrames);
    }
    EXPECT_TRUE(got);
    if (got) {
        // A fifth of a second after the onset, the steady tone.
        const std::vector<double> steady(heard.begin() + static_cast<size_t>(0.2 * c.rate), heard.end());
        const double snr = ToneSnr(steady, c.rate);
        std::printf("%s: %zu tone samples from the switch task's packets; decoded 1 kHz SNR %.1f dB\n", c.name,
                    heard.size(), snr);
        // A frame the mixer found missing goes to the encoder as silence: the share port's misses
        // tell a task held off from a fault of the codec.
        AudAiMixInPort *ports = nullptr;
        uint32_t n = 0;
        (void)AudAiMixGetInPortInfo(&ports, &n);
        EXPECT_GE(snr, c.minSnr) << "the mixer's share port took " << (n ? ports[0].getOk : 0u) << " frames and missed "
                                 << (n ? ports[0].getFailed : 0u);
    }
    (void)pulse.Pactl("unload-module " + module);
    (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
    ai.join();
    amtest::CloseEncoderSite(site);
    (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
    am.join();
    void *none[2] = {nullptr, nullptr};
    (void)AudSetHalLibHandle(none);
    dlclose(lib);
    AudmDynLibUnloadAll();
    AudAiResetForTest();
}

INSTANTIATE_TEST_SUITE_P(Codecs, AmRoad,
                         ::testing::Values(RoadCase{"G711u", 0, 0, 64, "libvyra_codec_g711.so", 8000.0, 30.0},
                                           RoadCase{"G722_64k", 4, 1, 64, "libvyra_codec_g722.so", 16000.0, 25.0},
                                           RoadCase{"Opus64k", 17, 5, 64, "libvyra_codec_opus.so", 48000.0, 20.0}),
                         [](const ::testing::TestParamInfo<RoadCase> &i) { return std::string(i.param.name); });

}  // namespace
