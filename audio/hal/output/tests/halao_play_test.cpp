// The output data path as the audio engine meets it: the library loaded by name, started with
// command 3 from a configuration file, its soft speaker writing into a real sound server's null
// sink. The engine stand-in wakes on the driver device, routes a tone through
// AoAdaptProcOutputData and serves the routed blocks back through getDataFunc; what the sink
// plays is recorded from its monitor by the sound server's own client.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "vyra_audio_halao.h"
#include "ao_play.h"
#include "vyra_audio_monitor.h"
#include "vyra_test_exec.h"
#include "vyra_test_files.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tone.h"
#include "vyra_test_wait.h"

namespace halao_play {

// The soft speaker (device 11) opens when the monitor reports its endpoint and drives the
// engine; it keeps playing in every output mode.
const char kConfig[] = R"(<?xml version="1.0" encoding="utf-8"?>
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

constexpr uint32_t kMainL = 0, kMainR = 2, kSoftL = 40, kSoftR = 41;
constexpr uint32_t kSoftSpk = 11;
constexpr uint32_t kBlock = 384;
constexpr double kToneHz = 1000, kRate = 48000, kToneAmp = 8000;

using RouteFunc = uint32_t (*)(const AoOutDataInfo *);

// The engine stand-in: its output blocks, the routing entry point it calls at every wake-up, and
// what the library handed back.
struct Engine {
    int16_t blocks[AUD_OUTPUT_EQUIP_NUM][kBlock] = {};
    AoOutDataInfo out{};
    RouteFunc route = nullptr;
    std::atomic<uint32_t> wakes{0};
    std::atomic<uint32_t> softFrames{0};  // frames of the soft speaker written, all of them
    std::atomic<uint32_t> routeFailures{0};
    uint64_t phase = 0;
    // The blocks are written on the wake-up thread (the tone, then the library's routing in
    // place) and read by the library's device threads through GetData: one lock for both, as
    // an engine's own queues would give. Recursive: the routing may ask for data itself.
    std::recursive_mutex blocksMutex;
    std::mutex mutex;
    std::vector<std::string> log;
    std::vector<std::vector<int16_t>> written;  // frames of the soft speaker, as written
    std::vector<std::vector<int16_t>> byomWritten;  // frames of the BYOM device, as written
    // Every so many wake-ups the BYOM pair's frame is not mixed yet when the device first asks
    // for it (a busy machine's engine running late), only when it asks again.
    std::atomic<uint32_t> byomLateEvery{0};
    std::atomic<bool> byomLate[2] = {false, false};
    std::vector<std::array<uint32_t, 3>> portEvents;  // {port, kind, value}
};
Engine *g_engine = nullptr;

void Log(int32_t, const char *, int32_t, const char *format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_engine->mutex);
    g_engine->log.push_back(text);
}

// The engine's 1 kHz tone: 48 samples a period at 48 kHz, the same integers in every period.
const std::vector<int16_t> &TonePeriod()
{
    static const std::vector<int16_t> period = vyra::test::TonePeriod(kToneAmp, kToneHz, kRate);
    return period;
}

int16_t ToneSample(uint64_t n)
{
    return TonePeriod()[n % TonePeriod().size()];
}

// One engine cycle per wake-up: a 1 kHz tone mixed into the main pair, then routed.
void Drive()
{
    Engine &e = *g_engine;
    std::lock_guard<std::recursive_mutex> lock(e.blocksMutex);
    for (uint32_t n = 0; n < kBlock; ++n, ++e.phase) {
        const auto v = ToneSample(e.phase);
        e.blocks[kMainL][n] = v;
        e.blocks[kMainR][n] = v;
    }
    if (e.route(&e.out) != 0) {
        e.routeFailures++;
    }
    const uint32_t every = e.byomLateEvery.load();
    if (every != 0 && e.wakes.load() % every == 0) {
        e.byomLate[0] = true;
        e.byomLate[1] = true;
    }
    e.wakes++;
}

constexpr uint32_t kByomL = 38, kByomR = 39;  // AUD_OUTPUT_E_BYOM_L, _R

int32_t GetData(uint32_t equipment, AoGetDataRequest *request, uint32_t)
{
    if (equipment >= AUD_OUTPUT_EQUIP_NUM || request->bytes > sizeof(g_engine->blocks[0])) {
        return static_cast<int32_t>(AO_ADAPT_NO_DATA);
    }
    if ((equipment == kByomL || equipment == kByomR) && g_engine->byomLate[equipment - kByomL].exchange(false)) {
        memset(request->buffer, 0, request->bytes);  // as the engine leaves a port it has nothing for
        return static_cast<int32_t>(AO_ADAPT_NO_DATA);
    }
    std::lock_guard<std::recursive_mutex> lock(g_engine->blocksMutex);
    memcpy(request->buffer, g_engine->blocks[equipment], request->bytes);
    return static_cast<int32_t>(AO_ADAPT_OK);
}

uint32_t ProcTimes()
{
    return 1000 + g_engine->wakes.load();
}

void CapData(uint32_t portId, uint32_t, const void *data, uint32_t bytes)
{
    const auto *s = static_cast<const int16_t *>(data);
    if (portId == 151 + 10) {
        std::lock_guard<std::mutex> lock(g_engine->mutex);
        if (g_engine->byomWritten.size() < 2000) {
            g_engine->byomWritten.emplace_back(s, s + bytes / 2);
        }
        return;
    }
    if (portId != 151 + kSoftSpk) {
        return;
    }
    g_engine->softFrames++;
    std::lock_guard<std::mutex> lock(g_engine->mutex);
    if (g_engine->written.size() < 1000) {
        g_engine->written.emplace_back(s, s + bytes / 2);
    }
}

void PortEvent(uint32_t port, uint32_t kind, uint32_t value)
{
    std::lock_guard<std::mutex> lock(g_engine->mutex);
    g_engine->portEvents.push_back({port, kind, value});
}

int32_t Answer(uint32_t, uint32_t)
{
    return static_cast<int32_t>(AO_ADAPT_OK);
}
int32_t MatrixAnswer(uint32_t, uint32_t, AcmStMatrixCfgNode *, AcmStMatrixCfgNode *, AcmStMatrixOutportMap *)
{
    return static_cast<int32_t>(AO_ADAPT_OK);
}
int32_t InfoAnswer(uint32_t, const uint32_t *)
{
    return static_cast<int32_t>(AO_ADAPT_OK);
}

// The monitor's report of a sound-server endpoint: the sink as the PC's speaker (port type 23),
// the virtual audio device as the BYOM speaker (port type 21, played as a source).
AudMonitEventInfo EndpointEvent(uint32_t portType, uint32_t direct, uint8_t insert, const char *sink)
{
    AudMonitEventInfo e{};
    e.eventType = AUD_MONIT_EVENT_CONNECT_CHANGE;
    e.portType = portType;
    e.direct = direct;
    e.insert = insert;
    e.hasRate = 1;
    AudMonitPcmConfig &p = e.pcmConfig;
    p.direct = direct;
    p.channels = 2;
    p.rate = 48000;
    p.period_size = 384;
    p.period_count = 4;
    for (size_t i = 0; sink[i] != '\0'; ++i) {
        p.addr[i] = static_cast<AudWChar>(sink[i]);
        p.name[i] = sink[i];
    }
    return e;
}

AudMonitEventInfo SoftSpeakerEvent(uint8_t insert, const char *sink)
{
    return EndpointEvent(23, AUD_PCM_DIRECT_OUT, insert, sink);
}

using Cmd = uint32_t (*)(uint32_t, void *);
using Reg = uint32_t (*)(const AoAdaptCallbackTable *);
using Sco = uint32_t (*)(uint32_t);

// The library loaded by name and started in the engine's order from a configuration folder.
// However a test ends, the device threads leave before the engine stand-in goes away.
struct Library {
    void *lib = nullptr;
    Cmd cmd = nullptr;
    Reg reg = nullptr;
    Sco sco = nullptr;
    ~Library()
    {
        if (lib != nullptr) {
            if (cmd != nullptr) {
                (void)cmd(AOADAPT_E_CMD_UNINIT, nullptr);
            }
            dlclose(lib);  // waits for device threads still leaving
        }
    }
    void Start(const std::string &configDir)
    {
        lib = dlopen(AUDIO_HALAO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        cmd = reinterpret_cast<Cmd>(dlsym(lib, "AoAdaptCmdControl"));
        reg = reinterpret_cast<Reg>(dlsym(lib, "AoAdaptRegCallbackFunc"));
        sco = reinterpret_cast<Sco>(dlsym(lib, "AoAdaptSetScoSample"));
        g_engine->route = reinterpret_cast<RouteFunc>(dlsym(lib, "AoAdaptProcOutputData"));
        ASSERT_TRUE(cmd != nullptr && reg != nullptr && sco != nullptr && g_engine->route != nullptr);
        AoAdaptCallbackTable t{};
        t.getDataFunc = GetData;
        t.setMatrixMapFunc = MatrixAnswer;
        t.setAOInfoFunc = InfoAnswer;
        t.setOutputMapUsedFunc = Answer;
        t.setOutputMapEnableFunc = Answer;
        t.getProcTimesFunc = ProcTimes;
        t.driveFunc = Drive;
        t.logFunc = Log;
        t.capDataFunc = CapData;
        t.portEventFunc = PortEvent;
        // The engine's order, then its frame settings and the start-up.
        uint32_t zero = 0, frameMs = 8, rateIdx = 5;
        ASSERT_EQ(cmd(AOADAPT_E_CMD_INIT, nullptr), AO_ADAPT_OK);
        ASSERT_EQ(reg(&t), AO_ADAPT_OK);
        ASSERT_EQ(cmd(AOADAPT_E_CMD_SET_MAIN_PLAY_DEV_MODE, &zero), AO_ADAPT_OK);
        ASSERT_EQ(cmd(AOADAPT_E_CMD_SET_OUTPUT_TYPE, &zero), AO_ADAPT_OK);
        ASSERT_EQ(cmd(AOADAPT_E_CMD_SET_LINE_OUT_MODE, &zero), AO_ADAPT_OK);
        ASSERT_EQ(sco(1), AO_ADAPT_OK);
        ASSERT_EQ(cmd(24, &frameMs), AO_ADAPT_OK);
        ASSERT_EQ(cmd(25, &rateIdx), AO_ADAPT_OK);
        uint32_t roles[4] = {1, 1, 1, 0};
        ASSERT_EQ(cmd(AOADAPT_E_CMD_SET_CPU_INFO, roles), AO_ADAPT_OK);
        std::string dir = configDir;
        ASSERT_EQ(cmd(AOADAPT_E_CMD_SET_TERM_TYPE, &dir[0]), AO_ADAPT_OK);
    }
};

// Amplitudes of the pure tone in each 10 ms piece of a stereo 16-bit recording (ten periods of
// the tone): a busy machine may let a sink run dry now and then, which leaves gaps of silence
// but must not change the tone.
std::vector<double> ToneAmplitudes(const std::string &bytes)
{
    const size_t piece = 480;
    std::vector<double> amplitudes;
    for (size_t at = 0; at + piece * 4 <= bytes.size(); at += piece * 4) {
        for (size_t c = 0; c < 2; ++c) {
            std::vector<double> x;
            for (size_t n = 0; n < piece; ++n) {
                int16_t v = 0;
                memcpy(&v, &bytes[at + n * 4 + c * 2], 2);
                x.push_back(v);
            }
            const double p = vyra::test::Goertzel(x, kToneHz, kRate);
            if (p > 100 * vyra::test::Goertzel(x, 1500, kRate) && p > 100 * vyra::test::Goertzel(x, 2000, kRate)) {
                amplitudes.push_back(vyra::test::ToneAmplitude(x, kToneHz, kRate));
            }
        }
    }
    return amplitudes;
}

// Two seconds of what a source carries, recorded by the sound server's own client. On a loaded
// machine that client has been seen to end early; a short recording is taken once more.
std::string Record(const std::string &dir, const std::string &source)
{
    const std::string rec = dir + "/" + source + ".raw";
    const size_t want = 48000 * 2 * 2 * 2;
    std::string bytes;
    for (int attempt = 0; attempt < 2 && bytes.size() != want; ++attempt) {
        if (vyra::test::PulseServer::Run("timeout 60 parec --raw --format=s16le --rate=48000 --channels=2 --device=" +
                                         source + " 2>" + rec + ".err | head -c " + std::to_string(want) + " > " +
                                         rec) != 0) {
            return {};
        }
        bytes = vyra::test::ReadFile(rec);
        if (bytes.size() != want) {
            std::printf("recording of %s ended after %zu bytes: %s\n", source.c_str(), bytes.size(),
                        vyra::test::ReadFile(rec + ".err").c_str());
        }
    }
    return bytes;
}

class HalAoPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_engine = new Engine();
        for (uint32_t i = 0; i < AUD_OUTPUT_EQUIP_NUM; ++i) {
            g_engine->out.outDataPtr[i] = g_engine->blocks[i];
        }
        g_engine->out.frameLen = kBlock * 2;
    }
    void TearDown() override
    {
        delete g_engine;
        g_engine = nullptr;
    }
    bool Logged(const std::string &line)
    {
        std::lock_guard<std::mutex> lock(g_engine->mutex);
        for (const auto &l : g_engine->log) {
            if (l.find(line) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

// A configuration folder holding the soft speaker's configuration, and the library started on it.
void StartSoftSpeakerLibrary(const vyra::test::TempDir &dir, Library *lib)
{
    mkdir((dir.path() + "/audio").c_str(), 0755);
    std::ofstream(dir.path() + "/audio/vyra_audio_hal_ao.xml") << kConfig;
    ASSERT_NO_FATAL_FAILURE(lib->Start(dir.path() + "/"));
}

TEST_F(HalAoPlayback, SoftSpeakerPlaysTheEnginesToneIntoTheSink)
{
    vyra::test::PulseServer pulse(
        {"load-module module-null-sink sink_name=spk rate=48000 channels=2", "set-default-sink spk"});
    ASSERT_TRUE(pulse.ready());
    vyra::test::TempDir dir;
    Library lib;
    ASSERT_NO_FATAL_FAILURE(StartSoftSpeakerLibrary(dir, &lib));
    auto cmd = lib.cmd;
    std::string configDir = dir.path() + "/";
    // A second start-up finds the configuration read already.
    EXPECT_EQ(cmd(AOADAPT_E_CMD_SET_TERM_TYPE, &configDir[0]), AO_ADAPT_FAILED);

    AudMonitEventInfo plug = SoftSpeakerEvent(1, "spk");
    ASSERT_EQ(cmd(AOADAPT_E_CMD_DEVICE_EVENT, &plug), AO_ADAPT_OK);

    // The sink's pace drives the engine: a second of frames written.
    if (!vyra::test::WaitFor([] { return g_engine->wakes.load() >= 125; }, 30000)) {
        std::lock_guard<std::mutex> lock(g_engine->mutex);
        for (const auto &l : g_engine->log) {
            ADD_FAILURE() << l;
        }
        FAIL() << "no drive";
    }
    EXPECT_TRUE(Logged("AudOutPlay start device id: 11"));
    EXPECT_EQ(g_engine->routeFailures.load(), 0u);
    // The sink takes every frame: the stream came up once after 51 writes.
    EXPECT_TRUE(vyra::test::WaitFor([this] { return Logged("audio write stream status change(0 -> 1) "); }, 30000));

    // Two seconds of what the sink plays, from its monitor.
    const std::string bytes = Record(dir.path(), "spk.monitor");
    ASSERT_EQ(bytes.size(), 48000u * 2 * 2 * 2);
    std::vector<double> amplitudes = ToneAmplitudes(bytes);
    // Most of the two seconds on both channels carry the pure tone at the engine's level.
    ASSERT_GT(amplitudes.size(), 200u);
    std::nth_element(amplitudes.begin(), amplitudes.begin() + amplitudes.size() / 2, amplitudes.end());
    EXPECT_NEAR(amplitudes[amplitudes.size() / 2], kToneAmp, 400);

    // The first 60 frames after the open were silence; the tone follows at once.
    {
        std::lock_guard<std::mutex> lock(g_engine->mutex);
        ASSERT_GT(g_engine->written.size(), 61u);
        for (size_t f = 0; f < 60; ++f) {
            ASSERT_EQ(g_engine->written[f].size(), 2u * kBlock);
            for (int16_t v : g_engine->written[f]) {
                ASSERT_EQ(v, 0) << "frame " << f;
            }
        }
        int peak = 0;
        for (int16_t v : g_engine->written[60]) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        EXPECT_GT(peak, kToneAmp * 0.9);
    }

    // The engine stops the output; the device thread leaves and reports it.
    ASSERT_EQ(cmd(AOADAPT_E_CMD_UNINIT, nullptr), AO_ADAPT_OK);
    EXPECT_TRUE(vyra::test::WaitFor([this] { return Logged("stop device id: 11"); }, 30000));
}

// The left channel of a stereo 16-bit recording.
std::vector<int16_t> LeftChannel(const std::string &bytes)
{
    std::vector<int16_t> left;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        int16_t v = 0;
        memcpy(&v, &bytes[at], 2);
        left.push_back(v);
    }
    return left;
}

// Two seconds of a source carry sound most of the time and the engine's tone sample for sample
// wherever they do.
void ExpectToneSampleForSample(const std::string &dir, const std::string &source)
{
    const std::string bytes = Record(dir, source);
    ASSERT_EQ(bytes.size(), 48000u * 2 * 2 * 2);
    const std::vector<int16_t> left = LeftChannel(bytes);
    size_t sound = 0;
    for (int16_t v : left) {
        sound += (v != 0) ? 1 : 0;
    }
    EXPECT_GT(sound, left.size() / 2);
    EXPECT_EQ(vyra::test::ToneOrderBreaks(left, TonePeriod()), 0u);
}

// The sound server goes away mid-render (killed, as a crash would) and a new one comes up on the
// same socket after a gap, or the sink is unloaded and loaded again under its name. Meanwhile the
// soft speaker, the driver device, keeps the engine's cycle going on a timer; once the sink is
// back the device opens again by itself and the sink plays the engine's tone sample for sample.
struct OutageCase {
    const char *name;
    bool wholeServer;  // the server killed; otherwise the sink's module unloaded
    uint32_t gapMs;
    // The monitor's session events come too: the end of the server's session (rate 0) closes the
    // device, the endpoint's return (its rate) opens it again.
    bool monitorEvents;
};

void PrintTo(const OutageCase &c, std::ostream *os)
{
    *os << c.name;
}

// The monitor's sample event for the soft speaker's endpoint at a rate (0: the session ended).
AudMonitEventInfo SoftSpeakerRateEvent(uint32_t rate)
{
    AudMonitEventInfo e = SoftSpeakerEvent(rate != 0 ? 1 : 0, "spk");
    e.eventType = AUD_MONIT_EVENT_SAMPLE_CHANGE;
    e.pcmConfig.rate = rate;
    return e;
}

class HalAoOutage : public HalAoPlayback, public ::testing::WithParamInterface<OutageCase> {};

// The index of the module that made a sink, from pactl's short list.
std::string ModuleOf(const std::string &sink)
{
    const std::string modules = vyra::test::PulseServer::Output("pactl list short modules");
    for (size_t at = 0; at < modules.size();) {
        const size_t end = modules.find('\n', at);
        const std::string line = modules.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("sink_name=" + sink) != std::string::npos) {
            return line.substr(0, line.find('\t'));
        }
        at = end == std::string::npos ? modules.size() : end + 1;
    }
    return {};
}

TEST_P(HalAoOutage, SoftSpeakerComesBackAndTheEngineNeverStops)
{
    const OutageCase c = GetParam();
    const std::string sink = "module-null-sink sink_name=spk rate=48000 channels=2";
    vyra::test::PulseServer pulse({"load-module " + sink, "set-default-sink spk"});
    ASSERT_TRUE(pulse.ready());
    vyra::test::TempDir dir;
    Library lib;
    ASSERT_NO_FATAL_FAILURE(StartSoftSpeakerLibrary(dir, &lib));
    AudMonitEventInfo plug = SoftSpeakerEvent(1, "spk");
    ASSERT_EQ(lib.cmd(AOADAPT_E_CMD_DEVICE_EVENT, &plug), AO_ADAPT_OK);
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_engine->softFrames.load() >= 125; }, 30000));

    if (c.wholeServer) {
        pulse.Kill();
    } else {
        const std::string module = ModuleOf("spk");
        ASSERT_FALSE(module.empty());
        ASSERT_EQ(pulse.Pactl("unload-module " + module), 0);
    }
    if (c.monitorEvents) {
        AudMonitEventInfo ended = SoftSpeakerRateEvent(0);
        ASSERT_EQ(lib.cmd(AOADAPT_E_CMD_DEVICE_EVENT, &ended), AO_ADAPT_OK);
    }
    // The gap, in steps of a second: the engine's cycle count grows in every one of them.
    const auto gapStart = std::chrono::steady_clock::now();
    uint32_t before = g_engine->wakes.load();
    for (uint32_t ms = 0; ms < c.gapMs; ms += 1000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1000u, c.gapMs - ms)));
        const uint32_t now = g_engine->wakes.load();
        EXPECT_GT(now, before) << "the engine stopped " << ms << " ms into the gap";
        before = now;
    }
    const double gapSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - gapStart).count();
    if (c.wholeServer) {
        pulse.Start();
        ASSERT_TRUE(pulse.ready());
    } else {
        ASSERT_EQ(pulse.Pactl("load-module " + sink), 0);
    }
    const auto back = std::chrono::steady_clock::now();
    const uint32_t framesAtReturn = g_engine->softFrames.load();
    if (c.monitorEvents) {
        AudMonitEventInfo returned = SoftSpeakerRateEvent(48000);
        ASSERT_EQ(lib.cmd(AOADAPT_E_CMD_DEVICE_EVENT, &returned), AO_ADAPT_OK);
    }
    auto reopened = [this, c] {
        return Logged(c.monitorEvents ? "[AudAdaptPcmTaskEntry] SOFT_SPK: need Reopen..." : "pcm device SOFT_SPK back after");
    };
    // Until the device writes again, in steps of half a second: the engine's cycle count grows in
    // every whole one (a sink may take a while to consume a new stream; the timer drives meanwhile).
    auto writing = [&] { return reopened() && g_engine->softFrames.load() > framesAtReturn; };
    bool wrote = false;
    for (int step = 0; step < 60 && !wrote; ++step) {
        const uint32_t at = g_engine->wakes.load();
        wrote = vyra::test::WaitFor(writing, 500);
        if (!wrote) {
            EXPECT_GT(g_engine->wakes.load(), at) << "the engine stopped " << step * 500 << " ms after the return";
        }
    }
    if (!wrote) {
        std::lock_guard<std::mutex> lock(g_engine->mutex);
        for (const auto &l : g_engine->log) {
            ADD_FAILURE() << l;
        }
        FAIL() << "the soft speaker did not come back";
    }
    const double reopenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - back).count();
    // Past the silence a fresh open plays, then the sink's monitor is recorded.
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] { return g_engine->softFrames.load() >= framesAtReturn + AO_OPEN_SILENT_FRAMES + 10; }, 30000));
    std::printf("gap %.1f s, engine cycles %u, device writing %.0f ms and playing past its silence %.0f ms after "
                "the sink's return\n",
                gapSeconds, g_engine->wakes.load(), reopenMs,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - back).count());
    EXPECT_TRUE(Logged(c.monitorEvents ? "pcm device SOFT_SPK closed, a timer keeps the engine's frames until it opens again"
                                        : "pcm device SOFT_SPK down, opening it again every 200 ms at most, a timer keeps its frames"));
    ASSERT_NO_FATAL_FAILURE(ExpectToneSampleForSample(dir.path(), "spk.monitor"));
    EXPECT_EQ(g_engine->routeFailures.load(), 0u);
    ASSERT_EQ(lib.cmd(AOADAPT_E_CMD_UNINIT, nullptr), AO_ADAPT_OK);
    EXPECT_TRUE(vyra::test::WaitFor([this] { return Logged("stop device id: 11"); }, 30000));
}

INSTANTIATE_TEST_SUITE_P(Outages, HalAoOutage,
                         ::testing::Values(OutageCase{"ServerGone2s", true, 2000, false},
                                           OutageCase{"ServerGone10s", true, 10000, false},
                                           OutageCase{"SinkUnloaded4s", false, 4000, false},
                                           OutageCase{"ServerGoneAndTheMonitorSaysSo2s", true, 2000, true}),
                         [](const ::testing::TestParamInfo<OutageCase> &info) { return info.param.name; });

// The sound server of the BYOM tests: the PC's sink, the virtual audio device and the
// installer's virtual microphone that carries it.
const std::vector<std::string> kByomServer = {
    "load-module module-null-sink sink_name=spk rate=48000 channels=2", "set-default-sink spk",
    "load-module module-null-sink sink_name=CorvalinkVAudioMicSink rate=48000 channels=2",
    "load-module module-remap-source source_name=corvalink_byom_mic master=CorvalinkVAudioMicSink.monitor"};

// The engine's BYOM pair holds the 1 kHz tone, eight whole periods per block, so a fixed block
// is a tone; the library starts on the shipped configuration and the monitor reports the virtual
// audio device (port type 21, played as a source).
void StartByomSpeaker(Library *lib)
{
    for (uint32_t n = 0; n < kBlock; ++n) {
        g_engine->blocks[kByomL][n] = ToneSample(n);
        g_engine->blocks[kByomR][n] = ToneSample(n);
    }
    ASSERT_NO_FATAL_FAILURE(lib->Start(std::string(SHIPPED_CONFIG_DIR) + "/"));
    AudMonitEventInfo plug = EndpointEvent(21, AUD_PCM_DIRECT_SOURCE_PLAY, 1, "CorvalinkVAudioMicSink");
    ASSERT_EQ(lib->cmd(AOADAPT_E_CMD_DEVICE_EVENT, &plug), AO_ADAPT_OK);
}

// The stream states the library reported to the engine through the port-event slot.
std::vector<uint32_t> StatusEvents()
{
    std::vector<uint32_t> values;
    std::lock_guard<std::mutex> lock(g_engine->mutex);
    for (const auto &e : g_engine->portEvents) {
        if (e[1] == 1) {
            values.push_back(e[2]);
        }
    }
    return values;
}

// Waits until the reported states pass the check; on failure every event and log line is shown.
template <typename Check>
void ExpectStatusEvents(Check check, const char *what)
{
    if (vyra::test::WaitFor([&] { return check(StatusEvents()); }, 30000)) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_engine->mutex);
    for (const auto &e : g_engine->portEvents) {
        ADD_FAILURE() << "port event " << e[0] << " " << e[1] << " " << e[2];
    }
    for (const auto &l : g_engine->log) {
        ADD_FAILURE() << l;
    }
    FAIL() << what;
}

void ExpectStatusEvents(const std::vector<uint32_t> &want, const char *what)
{
    ExpectStatusEvents([&](const std::vector<uint32_t> &v) { return v == want; }, what);
}

// The stream reported up, then down.
bool WentDown(const std::vector<uint32_t> &v)
{
    return v.size() >= 2 && v[0] == 1 && v[1] == 0;
}

// A meeting program recording the virtual microphone: pacat recording, its samples thrown away, ended by
// its pid (or by the end of its server).
class Meeting {
public:
    ~Meeting() { Stop(); }
    bool Start()
    {
        Stop();
        vyra::test::ExecList argv({"/usr/bin/pacat", "--record", "--device=corvalink_byom_mic", "--raw", "--latency-msec=20"});
        vyra::test::ExecList envp(vyra::test::EnvironmentWith({}));
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            execve(argv.front(), argv.data(), envp.data());
            _exit(127);
        }
        return pid_ > 0;
    }
    void Stop()
    {
        vyra::test::EndChild(&pid_);
    }

private:
    pid_t pid_ = -1;
};

// The BYOM speaker on its sound server while a meeting records the virtual microphone, its stream
// reported up. The library leaves before the engine stand-in, the server after it.
class HalAoByomSpeaker : public HalAoPlayback {
protected:
    void SetUp() override
    {
        HalAoPlayback::SetUp();
        pulse_ = std::make_unique<vyra::test::PulseServer>(kByomServer);
        ASSERT_TRUE(pulse_->ready());
        ASSERT_TRUE(meeting_.Start());
        lib_ = std::make_unique<Library>();
        ASSERT_NO_FATAL_FAILURE(StartByomSpeaker(lib_.get()));
        EXPECT_TRUE(vyra::test::WaitFor([this] { return Logged("AudOutPlay start device id: 10"); }, 30000));
        ASSERT_NO_FATAL_FAILURE(ExpectStatusEvents(std::vector<uint32_t>{1}, "the stream coming up"));
    }
    void TearDown() override
    {
        lib_.reset();
        meeting_.Stop();
        pulse_.reset();
        HalAoPlayback::TearDown();
    }
    Meeting meeting_;
    std::unique_ptr<vyra::test::PulseServer> pulse_;
    std::unique_ptr<Library> lib_;
    vyra::test::TempDir dir_;
};

// Device 10 of the shipped configuration writes the engine's BYOM equipments into the virtual
// audio device at its own pace, the installer's virtual microphone carries them, and the
// stream's state reaches the engine through the port-event slot: up after the first fifty-one
// taken writes, down when the device goes away, down again when the device thread stops.
TEST_F(HalAoByomSpeaker, FeedsTheVirtualAudioDevice)
{
    vyra::test::PulseServer &pulse = *pulse_;
    Library &lib = *lib_;
    vyra::test::TempDir &dir = dir_;
    EXPECT_TRUE(Logged("audio write stream status change(0 -> 1) "));

    const std::string bytes = Record(dir.path(), "corvalink_byom_mic");
    ASSERT_EQ(bytes.size(), 48000u * 2 * 2 * 2);
    std::vector<double> amplitudes = ToneAmplitudes(bytes);
    ASSERT_GT(amplitudes.size(), 200u);
    std::nth_element(amplitudes.begin(), amplitudes.begin() + amplitudes.size() / 2, amplitudes.end());
    EXPECT_NEAR(amplitudes[amplitudes.size() / 2], kToneAmp, 400);

    // The virtual audio device goes away: the writes are refused and the stream goes down, then
    // the device leaves its writing for the device thread to open it again.
    const std::string index = ModuleOf("CorvalinkVAudioMicSink");
    ASSERT_FALSE(index.empty());
    ASSERT_EQ(pulse.Pactl("unload-module " + index), 0);
    EXPECT_TRUE(vyra::test::WaitFor([] { return WentDown(StatusEvents()); }, 30000));
    EXPECT_TRUE(Logged("audio write stream status change(1 -> 0) "));

    // The engine stops the output; the device thread leaves and reports the stream down.
    ASSERT_EQ(lib.cmd(AOADAPT_E_CMD_UNINIT, nullptr), AO_ADAPT_OK);
    EXPECT_TRUE(vyra::test::WaitFor([this] { return Logged("stop device id: 10"); }, 30000));
    EXPECT_EQ(StatusEvents(), (std::vector<uint32_t>{1, 0, 0}));
}

// The stream is up only while a program records the virtual microphone: the meeting stops
// recording and the device's writes are no longer taken, so the stream goes down, while the
// device keeps driving the engine; a meeting records again and the stream comes up again.
TEST_F(HalAoByomSpeaker, StreamIsUpWhileAMeetingRecords)
{
    meeting_.Stop();
    ASSERT_NO_FATAL_FAILURE(ExpectStatusEvents(std::vector<uint32_t>{1, 0}, "the stream going down"));
    EXPECT_TRUE(Logged("audio write stream status change(1 -> 0) "));
    const uint32_t at = g_engine->wakes.load();
    EXPECT_TRUE(vyra::test::WaitFor([at] { return g_engine->wakes.load() >= at + 125; }, 30000))
        << "the engine's periods while nobody records";
    EXPECT_EQ(StatusEvents(), (std::vector<uint32_t>{1, 0}));
    ASSERT_TRUE(meeting_.Start());
    ASSERT_NO_FATAL_FAILURE(ExpectStatusEvents(std::vector<uint32_t>{1, 0, 1}, "the stream coming up again"));
    ASSERT_EQ(lib_->cmd(AOADAPT_E_CMD_UNINIT, nullptr), AO_ADAPT_OK);
    EXPECT_TRUE(vyra::test::WaitFor([this] { return Logged("stop device id: 10"); }, 30000));
}

// The engine keeps one clock. The BYOM device, playing alone, drives it (a meeting records from
// the virtual microphone while the PC's speaker is closed); the speaker opened meanwhile plays at
// that pace without driving; once the BYOM device goes, the speaker takes the clock.
TEST_F(HalAoByomSpeaker, DrivesTheEngineAloneAndHandsTheClockOn)
{
    Library &lib = *lib_;
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_engine->wakes.load() >= 125; }, 30000)) << "no drive";
    EXPECT_TRUE(Logged("pcm device 10 drives the output engine"));

    AudMonitEventInfo speaker = SoftSpeakerEvent(1, "spk");
    ASSERT_EQ(lib.cmd(AOADAPT_E_CMD_DEVICE_EVENT, &speaker), AO_ADAPT_OK);
    ASSERT_TRUE(vyra::test::WaitFor([this] { return Logged("AudOutPlay start device id: 11"); }, 30000));
    const uint32_t at = g_engine->wakes.load();
    ASSERT_TRUE(vyra::test::WaitFor([at] { return g_engine->wakes.load() >= at + 125; }, 30000));
    EXPECT_FALSE(Logged("pcm device 11 drives the output engine"));

    AudMonitEventInfo gone = EndpointEvent(21, AUD_PCM_DIRECT_SOURCE_PLAY, 0, "CorvalinkVAudioMicSink");
    ASSERT_EQ(lib.cmd(AOADAPT_E_CMD_DEVICE_EVENT, &gone), AO_ADAPT_OK);
    EXPECT_TRUE(vyra::test::WaitFor([this] { return Logged("pcm device 10 stops driving the output engine"); }, 30000));
    EXPECT_TRUE(vyra::test::WaitFor([this] { return Logged("pcm device 11 drives the output engine"); }, 30000));
    const uint32_t later = g_engine->wakes.load();
    EXPECT_TRUE(vyra::test::WaitFor([later] { return g_engine->wakes.load() >= later + 125; }, 30000));
    ASSERT_EQ(lib.cmd(AOADAPT_E_CMD_UNINIT, nullptr), AO_ADAPT_OK);
}

// A busy machine's engine now and then has the BYOM pair's frame mixed only a little after the
// device asks for it. The device waits for that frame instead of writing a frame of silence into
// the virtual microphone, which a meeting would hear as a hole.
TEST_F(HalAoByomSpeaker, AFrameTheEngineMixesLateIsWaitedForNotASilentHole)
{
    g_engine->byomLateEvery = 10;
    size_t from = 0;
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(g_engine->mutex);
            const auto &w = g_engine->byomWritten;
            const auto sounding = std::find_if(w.begin(), w.end(), [](const std::vector<int16_t> &f) {
                return std::any_of(f.begin(), f.end(), [](int16_t v) { return v != 0; });
            });
            from = size_t(sounding - w.begin());
            return sounding != w.end() && w.size() >= from + 300;
        },
        30000))
        << "the tone's first 300 frames";
    size_t silent = 0;
    {
        std::lock_guard<std::mutex> lock(g_engine->mutex);
        for (size_t i = from; i < from + 300; ++i) {
            const std::vector<int16_t> &f = g_engine->byomWritten[i];
            silent += std::all_of(f.begin(), f.end(), [](int16_t v) { return v == 0; }) ? 1u : 0u;
        }
    }
    EXPECT_EQ(silent, 0u) << "silent frames among 300 of the tone, the engine late on every tenth";
    ASSERT_EQ(lib_->cmd(AOADAPT_E_CMD_UNINIT, nullptr), AO_ADAPT_OK);
}

// The sound server is killed under the BYOM speaker and a new one comes up on the same socket
// 2 s later: the device is opened again while it is wanted, the stream comes up again, and the
// virtual microphone carries the engine's tone sample for sample.
TEST_F(HalAoByomSpeaker, ComesBackAfterTheSoundServerRestarts)
{
    vyra::test::PulseServer &pulse = *pulse_;
    Library &lib = *lib_;
    vyra::test::TempDir &dir = dir_;

    pulse.Kill();
    ASSERT_NO_FATAL_FAILURE(ExpectStatusEvents(WentDown, "the stream going down"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    pulse.Start();
    ASSERT_TRUE(pulse.ready());
    ASSERT_TRUE(meeting_.Start());  // the meeting's recorder ended with the old server
    const auto back = std::chrono::steady_clock::now();
    (void)vyra::test::WaitFor([this] { return Logged("pcm device BYOM back after"); }, 30000);
    const double reopenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - back).count();
    // Down when the writes failed and when the device left its writing; up again on the new server.
    ASSERT_NO_FATAL_FAILURE(ExpectStatusEvents(std::vector<uint32_t>{1, 0, 0, 1}, "the stream coming up again"));
    std::printf("BYOM speaker open again %.0f ms and its stream up %.0f ms after the server's return\n", reopenMs,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - back).count());
    // The outage's steps, each logged once.
    {
        std::lock_guard<std::mutex> lock(g_engine->mutex);
        for (const char *step : {"VirtualDeviceWrite: the stream into {CorvalinkVAudioMicSink} ended",
                                 "pcm device BYOM down, opening it again every 200 ms at most",
                                 "pcm device BYOM back after"}) {
            EXPECT_EQ(std::count_if(g_engine->log.begin(), g_engine->log.end(),
                                    [step](const std::string &l) { return l.find(step) != std::string::npos; }),
                      1)
                << step;
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectToneSampleForSample(dir.path(), "corvalink_byom_mic"));
    ASSERT_EQ(lib.cmd(AOADAPT_E_CMD_UNINIT, nullptr), AO_ADAPT_OK);
    EXPECT_TRUE(vyra::test::WaitFor([this] { return Logged("stop device id: 10"); }, 30000));
}

}  // namespace halao_play
