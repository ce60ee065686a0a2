// The CPU cost of sending the PC's sound, per 10 ms of audio: the real road (a null sink's monitor
// on a private sound server captured by the input HAL, taken by AUDAI, mixed by AUDAM into encoder
// site 1, Opus at 64 kbit/s, the RTP packets handed out by the switch task to the engine's stream
// and sent by the client's pump on a UDP socket) against a plain loop of the same work (libpulse's
// simple capture of the same monitor, libopus at 64 kbit/s, an RTP header, the same UDP socket).
// Both sides hear the same 1 kHz tone, played into the sink by the server itself, and the figure is
// the CPU time of this whole process (every thread) over the same number of packets at the far
// end, divided by the 10 ms frames they carry, with the thread wake-ups a second over the same
// stretch (every thread by name). Ratios are medians over rounds of the same run.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <opus/opus.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ai_share_rig.h"
#include "am_test_rig.h"
#include "ao_road_support.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "auds_aitask.h"
#include "auds_enctask.h"
#include "idle_figures.h"
#include "iae_api.h"
#include "vyra_bench_median.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"

namespace {

// The automixer mixes the shared-content port into the stream of encoder site 1.
constexpr const char *kEngineConfig = amtest::kShareToSite1Config;

constexpr uint32_t kOpusProtocol = 17u, kRate48kIdx = 5u, kPayloadType = 96u, kKbps = 64u;
// Packets of 20 ms: the first ones (the capture settling) are not measured.
constexpr size_t kWarmPackets = 50u, kMeasuredPackets = 500u;
constexpr double kFramesPerPacket = 2.0;

vyra::test::PulseServer *g_pulse = nullptr;

double ProcessCpuSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The far end: a loopback UDP socket whose datagrams are counted.
struct FarEnd {
    audroad::UdpReceiver socket;
    sockaddr_in to = {};
    FarEnd()
    {
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(socket.port);
    }
    size_t bytes = 0;
    // Waits for n datagrams (false when none comes for five seconds); their bytes add to bytes.
    bool Take(size_t n)
    {
        uint8_t buf[4096];
        size_t got = 0;
        while (got < n) {
            pollfd p = {socket.fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) {
                return false;
            }
            ssize_t len = 0;
            while (got < n && (len = recv(socket.fd, buf, sizeof(buf), MSG_DONTWAIT)) > 0) {
                bytes += static_cast<size_t>(len);
                ++got;
            }
        }
        return true;
    }
};

// The tone the sound server plays into the sink "spk" itself, so that no player's work is counted
// on either side; unloaded on every way out.
struct Tone {
    std::string module;
    Tone() { module = vyra::test::PulseServer::Output("pactl load-module module-sine sink=spk frequency=1000"); }
    ~Tone()
    {
        if (!module.empty()) {
            (void)g_pulse->Pactl("unload-module " + module);
        }
    }
};

// Measures the CPU of the process while the far end takes kMeasuredPackets after the warm-up;
// the figure per 10 ms frame is the iteration's time.
void Measure(benchmark::State &state, FarEnd &far, const char *what)
{
    if (!far.Take(kWarmPackets)) {
        state.SkipWithError("no packets reach the far end");
        return;
    }
    const idlebench::Sample threadsBefore = idlebench::Read();
    const auto t0 = std::chrono::steady_clock::now();
    const double before = ProcessCpuSeconds();
    far.bytes = 0;
    if (!far.Take(kMeasuredPackets)) {
        state.SkipWithError("the packets stopped");
        return;
    }
    const double perFrame = (ProcessCpuSeconds() - before) / (kMeasuredPackets * kFramesPerPacket);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const idlebench::Sample threadsAfter = idlebench::Read();
    std::map<std::string, double> byName;
    double wakeups = 0;
    for (const auto &[key, n] : threadsAfter.wakeups) {
        auto it = threadsBefore.wakeups.find(key);
        const double d = static_cast<double>(n - (it == threadsBefore.wakeups.end() ? 0u : it->second)) / seconds;
        byName[key.substr(0, key.rfind('/'))] += d;
        wakeups += d;
    }
    std::printf("%s: %.1f wake-ups/s over %.1f s\n", what, wakeups, seconds);
    for (const auto &[name, w] : byName) {
        if (w >= 1.0) {
            std::printf("  %-20s %7.1f wake-ups/s\n", name.c_str(), w);
        }
    }
    state.counters["wakeups_per_s"] = wakeups;
    state.SetIterationTime(perFrame);
    state.counters["cpu_us_per_10ms"] = perFrame * 1e6;
    state.counters["cpu_percent_of_core"] = perFrame / 0.010 * 100.0;
    // The packets' mean size: the tone (not silence) was encoded on both sides.
    state.counters["packet_bytes"] = static_cast<double>(far.bytes) / kMeasuredPackets;
}

uint32_t ToAm(uint16_t id, intptr_t p1, int32_t p2)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAM, &m, 0u);
}

void BM_SendPath_Engine(benchmark::State &state)
{
    for (auto _ : state) {
        vyra::test::TempDir dir;
        amtest::ReadEngineDir(dir, aishare::kHalConfig, kEngineConfig);
        amtest::OneCpuRig(aishare::OneCpu);
        audroad::LoadRoadCodecs(CODEC_LIB_DIR);
        void *lib = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            state.SkipWithError(dlerror());
            return;
        }
        void *pair[2] = {lib, nullptr};
        (void)AudSetHalLibHandle(pair);
        {
            audtest::RecordingTask ctrl("AUDCTRL", 4096), mctrl("AUDMCTRL", 4096), maec("AUDMAEC", 4096);
            for (audtest::RecordingTask *t : {&ctrl, &mctrl, &maec}) {
                t->Start();
            }
            (void)OsMsgRegTask("AUDSWH", 8192, AudSwhMsgHandler);
            std::thread swh([] { (void)AudSwhTaskEntry(nullptr); });
            std::thread am, ai;
            amtest::StartEngineTask("AUDAM", TASKIDX_AUDAM, AudAMMsgHandler, AudAMTaskEntry, &am);
            amtest::StartEngineTask("AUDAI", TASKIDX_AUDAI, AudAIMsgHandler, AudAITaskEntry, &ai);
            (void)ToAm(AUD_MSG_AGC_SET, 0, 0);
            (void)ToAm(AUD_MSG_AM_VE_SET, 0, 0);

            IAEStream *stream = IAEStreamCreate(IAE_STREAM_RTP, IAE_STREAM_SND);
            const uint32_t site = stream != nullptr ? stream->channel : 0u;
            IAEStreamAttr attr = {};
            attr.type = IAE_STREAM_RTP;
            attr.direct = IAE_STREAM_SND;
            attr.protocol = kOpusProtocol;
            attr.payloadType = kPayloadType;
            attr.channel = site;
            if (stream != nullptr) {
                IAEStreamInit(stream, &attr);
                amtest::OpenEncoderSite(site, kOpusProtocol, kRate48kIdx, kPayloadType, kKbps);
                (void)AudAIMixSetMixMap(AUDIO_INPORT_SHARE, AUDIO_OUTPORT_STREAM1 + site, 1);
            }

            // The client's pump: what the stream gives goes out on a UDP socket; an empty read
            // naps 5 ms, as the audio service's send loop does.
            FarEnd far;
            const int tx = socket(AF_INET, SOCK_DGRAM, 0);
            std::atomic<bool> stop{false};
            std::thread pump([&] {
                (void)pthread_setname_np(pthread_self(), "send_pump");
                uint8_t buf[2048];
                while (!stop.load() && stream != nullptr) {
                    const int32_t n = IAEStreamRead(stream, buf, sizeof(buf));
                    if (n > 0) {
                        (void)sendto(tx, buf, static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr *>(&far.to),
                                     sizeof(far.to));
                    } else {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
            });
            std::string sink;
            aishare::StartShareCapture(*g_pulse, &sink);
            AudMonitEventInfo plug = aishare::SinkPlugEvent();
            AudsAiCmdMonitEvent(&plug);
            {
                Tone tone;
                if (stream == nullptr || sink.empty() || tone.module.empty()) {
                    state.SkipWithError("the road could not be set up");
                } else {
                    Measure(state, far, "engine send path");
                }
            }
            stop = true;
            pump.join();
            close(tx);
            if (!sink.empty()) {
                (void)g_pulse->Pactl("unload-module " + sink);
            }
            (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
            if (ai.joinable()) {
                ai.join();
            }
            if (stream != nullptr) {
                amtest::CloseEncoderSite(site);
            }
            (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
            if (am.joinable()) {
                am.join();
            }
            (void)OsMsgUnregTask(nullptr, 0, "AUDSWH");
            swh.join();
            if (stream != nullptr) {
                (void)IAEStreamDoClose(stream);
            }
        }
        void *none[2] = {nullptr, nullptr};
        (void)AudSetHalLibHandle(none);
        dlclose(lib);
        audroad::UnloadRoadCodecs();
        AudAiResetForTest();
    }
}

// The same work without the engine: 10 ms reads of the monitor, two of them downmixed to one
// 20 ms mono frame for libopus, an RTP header, the UDP socket.
void BM_SendPath_PulseOpus(benchmark::State &state)
{
    for (auto _ : state) {
        const std::string sink =
            vyra::test::PulseServer::Output("pactl load-module module-null-sink sink_name=spk rate=48000 channels=2");
        FarEnd far;
        const int tx = socket(AF_INET, SOCK_DGRAM, 0);
        std::atomic<bool> stop{false};
        std::atomic<bool> failed{false};
        std::thread loop([&] {
            (void)pthread_setname_np(pthread_self(), "send_loop");
            const pa_sample_spec format = {PA_SAMPLE_S16LE, 48000, 2};
            pa_buffer_attr ba = {};
            ba.maxlength = static_cast<uint32_t>(-1);
            ba.fragsize = 480u * 4u;
            int err = 0;
            pa_simple *pa = pa_simple_new(nullptr, "send-loop", PA_STREAM_RECORD, "spk.monitor", "capture", &format,
                                          nullptr, &ba, &err);
            OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err);
            if (pa == nullptr || enc == nullptr) {
                failed = true;
                if (pa != nullptr) {
                    pa_simple_free(pa);
                }
                return;
            }
            (void)opus_encoder_ctl(enc, OPUS_SET_BITRATE(static_cast<opus_int32>(kKbps * 1000u)));
            std::vector<int16_t> in(480u * 2u), mono(960u);
            uint8_t pkt[1500];
            uint16_t seq = 0;
            uint32_t ts = 0;
            size_t have = 0;
            while (!stop.load()) {
                if (pa_simple_read(pa, in.data(), in.size() * 2u, &err) < 0) {
                    failed = true;
                    break;
                }
                for (size_t i = 0; i < 480u; ++i) {
                    mono[have + i] = static_cast<int16_t>((in[2 * i] + in[2 * i + 1]) / 2);
                }
                have += 480u;
                if (have < mono.size()) {
                    continue;
                }
                have = 0;
                const int n = opus_encode(enc, mono.data(), 960, pkt + 12, static_cast<opus_int32>(sizeof(pkt) - 12));
                if (n <= 0) {
                    continue;
                }
                pkt[0] = 0x80;
                pkt[1] = static_cast<uint8_t>(kPayloadType);
                const uint16_t s = htons(seq++);
                const uint32_t t = htonl(ts), ssrc = htonl(0x5eedu);
                ts += 960u;
                std::memcpy(pkt + 2, &s, 2);
                std::memcpy(pkt + 4, &t, 4);
                std::memcpy(pkt + 8, &ssrc, 4);
                (void)sendto(tx, pkt, static_cast<size_t>(n) + 12u, 0, reinterpret_cast<const sockaddr *>(&far.to),
                             sizeof(far.to));
            }
            opus_encoder_destroy(enc);
            pa_simple_free(pa);
        });
        {
            Tone tone;
            if (sink.empty() || tone.module.empty()) {
                state.SkipWithError("the sink or the tone could not be loaded");
            } else {
                Measure(state, far, "PulseAudio capture + libopus loop");
            }
        }
        // The capture read returns within 10 ms while the monitor runs: the sink goes after the loop.
        stop = true;
        loop.join();
        close(tx);
        if (!sink.empty()) {
            (void)g_pulse->Pactl("unload-module " + sink);
        }
        if (failed.load()) {
            state.SkipWithError("the capture loop failed");
        }
    }
}

BENCHMARK(BM_SendPath_PulseOpus)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendPath_Engine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::test::PulseServer pulse({});
    if (!pulse.ready()) {
        std::printf("the private sound server did not start: nothing measured\n");
        return 0;
    }
    g_pulse = &pulse;
    if (OsMsgInit(AUD_SER_PROC_NAME) != OS_MSG_OK) {
        std::printf("the engine's bus did not start: nothing measured\n");
        return 1;
    }
    AudSerSetSenderCheckMode(AUD_SER_CHECK_ENGINE);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios(
        {
            {"BM_SendPath_Engine/iterations:1/manual_time", "BM_SendPath_PulseOpus/iterations:1/manual_time",
             "CPU per 10 ms frame, engine send path / PulseAudio capture + libopus loop"},
        },
        3)
        .Run();
    vyra::bench::PrintLoadAverage("after");
    (void)OsMsgUninit();
    g_pulse = nullptr;
    return 0;
}
