// The endpoint back end against a real PulseAudio server started for this program: render into
// a null sink and capture its monitor, capture a sine source, the mix-format rules, invalidation
// and reset, the paced virtual device, stop during a wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_backends.h"
#include "aud_hal_clock.h"
#include "audiodev_fault.h"
#include "audiodev_use_internal.h"
#include "hal_log_recorder.h"
#include "ivoxel.h"
#include "vyra_audiodev.h"
#include "win_audio_internal.h"
#include "vyra_test_exec.h"
#include "vyra_test_files.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tone.h"
#include "vyra_test_wait.h"

namespace {

using vyra::test::Goertzel;
using vyra::test::ToneAmplitude;

std::vector<double> LeftChannel(const std::vector<int16_t> &pcm, uint32_t channels)
{
    std::vector<double> out;
    for (size_t i = 0; i + channels <= pcm.size(); i += channels) {
        out.push_back(pcm[i]);
    }
    return out;
}

std::vector<int16_t> Tone(double freq, uint32_t rate, uint32_t channels, uint32_t frames, uint32_t startFrame,
                          double amplitude)
{
    std::vector<int16_t> out(frames * channels);
    for (uint32_t f = 0; f < frames; ++f) {
        auto v = static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * freq * (startFrame + f) / rate));
        for (uint32_t c = 0; c < channels; ++c) {
            out[f * channels + c] = v;
        }
    }
    return out;
}

PcmBackendConfig Config(const char *device, uint32_t direction, uint32_t rate, uint32_t channels)
{
    PcmBackendConfig c{};
    c.direction = direction;
    c.rate = rate;
    c.channels = channels;
    c.periodSize = rate / 100;
    c.periodCount = 4;
    for (size_t i = 0; device[i] != '\0' && i + 1 < PCM_BACKEND_ADDR_LEN; ++i) {
        c.address[i] = static_cast<AudWChar>(device[i]);
    }
    return c;
}

const PcmBackendConfig *HandleConfig(PcmBackendHandle *instance)
{
    return static_cast<const PcmBackendConfig *>(AudioGetImp(instance));
}

// The waits of the back end (500 ms before the mix format, 5 and 10 ms steps) at a tenth of
// their length: the sound server runs in real time, the back end's own waits need not.
void ShortSleep(uint32_t us)
{
    std::this_thread::sleep_for(std::chrono::microseconds(us / 10));
}

// A program of the server's own tools (parec, pacat) run while the test needs it, ended by its
// pid; its standard output is readable from Output() when asked for.
class ToolProcess {
public:
    bool Start(const std::vector<std::string> &args, bool readOutput = false)
    {
        vyra::test::ExecList argv(args);
        vyra::test::ExecList envp(vyra::test::EnvironmentWith({}));
        int out[2] = {-1, -1};
        if (readOutput && pipe2(out, O_CLOEXEC) != 0) {
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(readOutput ? out[1] : null, STDOUT_FILENO);
            execve(argv.front(), argv.data(), envp.data());
            _exit(127);
        }
        if (readOutput) {
            close(out[1]);
            output_ = fdopen(out[0], "r");
        }
        return pid_ > 0;
    }
    FILE *Output() const { return output_; }
    // Ends the program and keeps its output open: a thread reading it then meets its end and
    // leaves, before Stop closes it.
    void EndProgram(int signal = SIGTERM) { vyra::test::EndChild(&pid_, signal); }
    void Stop(int signal = SIGTERM)
    {
        vyra::test::EndChild(&pid_, signal);
        if (output_ != nullptr) {
            fclose(output_);
            output_ = nullptr;
        }
    }
    ~ToolProcess() { Stop(); }

private:
    pid_t pid_ = -1;
    FILE *output_ = nullptr;
};

vyra::test::PulseServer *g_pulse = nullptr;

// A null sink loaded for one case and unloaded when the case ends, however it ends.
class CaseSink {
public:
    explicit CaseSink(const std::string &args)
        : index_(vyra::test::PulseServer::Output("pactl load-module module-null-sink " + args))
    {
    }
    ~CaseSink()
    {
        if (!index_.empty()) {
            g_pulse->Pactl("unload-module " + index_);
        }
    }
    CaseSink(const CaseSink &) = delete;
    CaseSink &operator=(const CaseSink &) = delete;
    bool loaded() const { return !index_.empty(); }

private:
    const std::string index_;
};

// Another program (pacat) playing 16-bit stereo samples at 48 kHz into a sink, from a file of
// dir; false when the file could not be written or the program not started.
bool PlayFrom(ToolProcess *player, const vyra::test::TempDir &dir, const std::string &sink,
              const std::vector<int16_t> &pcm)
{
    const std::string path = dir.path() + "/" + sink + ".raw";
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written = fwrite(pcm.data(), 2, pcm.size(), f) == pcm.size();
    fclose(f);
    return written && player->Start({"/usr/bin/pacat", "--playback", "--device=" + sink, "--raw", "--rate=48000",
                                     "--channels=2", "--format=s16le", path});
}


// Every cork the sound-server layer is asked to send, seen through its fault hook.
std::atomic<int> g_corkRequests{0};
int32_t CountCorks(AudioDevOp op)
{
    if (op == AUDIODEV_OP_CORK) {
        ++g_corkRequests;
    }
    return 0;
}

class WinAudioPulse : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hal_test::InstallLog();
        // "spk" rewinds nothing: after an underrun a rewind takes back silence its monitor has
        // already delivered and drops as much of the late stream, the server's loss, not the reader's.
        g_pulse = new vyra::test::PulseServer({
            "load-module module-null-sink sink_name=spk rate=48000 channels=2 norewinds=1",
            "load-module module-null-sink sink_name=fspk rate=44100 channels=2 format=float32le",
            "load-module module-null-sink sink_name=s16spk rate=44100 channels=2 format=s16le",
            "load-module module-sine-source source_name=sine frequency=440 rate=48000",
        });
    }
    static void TearDownTestSuite()
    {
        delete g_pulse;
        g_pulse = nullptr;
    }
    void SetUp() override
    {
        // A server gone since the last case fails this one, and each after it, with how it went.
        ASSERT_EQ(g_pulse->unreachable(), "");
        ASSERT_TRUE(g_pulse->ready());
        hal_test::ClearLog();
        AudioDevSetStrictFormat(0);
        AudHalClockSeam seam{nullptr, ShortSleep};
        AudHalSetClockSeam(&seam);
    }
    void TearDown() override
    {
        AudHalSetClockSeam(nullptr);
        AudioDevSetStrictFormat(0);
    }
};

TEST_F(WinAudioPulse, RenderedToneIsCapturedFromTheMonitor)
{
    PcmBackendConfig capCfg = Config("spk", AUD_PCM_DIRECT_STREAM_CAPTURE, 48000, 2);
    PcmBackendHandle *cap = AudioOpen(&capCfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(cap, nullptr);
    PcmBackendConfig outCfg = Config("spk", AUD_PCM_DIRECT_OUT, 48000, 2);
    PcmBackendHandle *out = AudioOpen(&outCfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(out, nullptr);

    std::atomic<bool> writing{true};
    std::vector<int16_t> captured;
    bool readsExact = true;
    std::thread reader([&] {
        std::vector<int16_t> block(960);
        while (writing.load() || captured.size() < 48000 * 2) {
            int32_t r = AudioRead(cap, block.data(), 1920);
            if (r == 1920) {
                captured.insert(captured.end(), block.begin(), block.end());
            } else if (r != AUD_BACKEND_READ_SHORT) {
                readsExact = false;
            }
            if (!writing.load() && captured.size() >= 48000 * 2 * 3) {
                break;
            }
        }
    });
    for (uint32_t block = 0; block < 100; ++block) {  // 1 s of 10 ms blocks
        std::vector<int16_t> tone = Tone(1000, 48000, 2, 480, block * 480, 8000);
        int32_t w = AudioWrite(out, tone.data(), 1920);
        ASSERT_EQ(w, 1920) << block;
    }
    writing = false;
    reader.join();
    EXPECT_TRUE(readsExact);
    std::vector<double> left = LeftChannel(captured, 2);
    ASSERT_GT(left.size(), 48000u / 2);
    double p1k = Goertzel(left, 1000, 48000);
    EXPECT_GT(p1k, 100 * Goertzel(left, 1500, 48000));
    EXPECT_GT(p1k, 100 * Goertzel(left, 440, 48000));
    // The tone is in the capture at the level written. A busy machine may starve the writer for
    // a moment (the sink then plays silence in between), so the level is read from the loudest
    // 100 ms window of the tone, which such a gap does not reach into.
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 100) {
        ++first;
    }
    ASSERT_LT(first + 24000, left.size());
    double best = 0;
    for (size_t at = first; at + 4800 <= left.size() && at < first + 48000; at += 480) {
        std::vector<double> window(left.begin() + static_cast<std::ptrdiff_t>(at),
                                   left.begin() + static_cast<std::ptrdiff_t>(at + 4800));
        best = std::max(best, ToneAmplitude(window, 1000, 48000));
    }
    EXPECT_NEAR(best, 8000, 800);
    AudioClose(out);
    AudioClose(cap);
}

// The longest single wait the back end asked for since the last reset.
std::atomic<uint32_t> g_longestSleepUs{0};
void RecordLongestSleep(uint32_t us)
{
    uint32_t seen = g_longestSleepUs.load();
    while (us > seen && !g_longestSleepUs.compare_exchange_weak(seen, us)) {
    }
    ShortSleep(us);
}

// The share's sound starts with its picture: opening the capture of what the speaker plays waits
// for nothing (the mix format comes with the connection), and the capture delivers what plays.
TEST_F(WinAudioPulse, PlayedOutputCaptureOpensWithoutAWait)
{
    g_longestSleepUs = 0;
    AudHalClockSeam seam{nullptr, RecordLongestSleep};
    AudHalSetClockSeam(&seam);
    PcmBackendConfig capCfg = Config("spk", AUD_PCM_DIRECT_STREAM_CAPTURE, 48000, 2);
    PcmBackendHandle *cap = AudioOpen(&capCfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(cap, nullptr);
    EXPECT_LT(g_longestSleepUs.load(), 20000u) << "the open waited";
    PcmBackendConfig outCfg = Config("spk", AUD_PCM_DIRECT_OUT, 48000, 2);
    PcmBackendHandle *out = AudioOpen(&outCfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(out, nullptr);
    EXPECT_LT(g_longestSleepUs.load(), 20000u) << "the open waited";

    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (uint32_t block = 0; block < 100 && writing.load(); ++block) {  // 1 s of 10 ms blocks
            std::vector<int16_t> tone = Tone(1000, 48000, 2, 480, block * 480, 8000);
            (void)AudioWrite(out, tone.data(), 1920);
        }
    });
    size_t frames = 0;
    std::vector<int16_t> block(960);
    const bool got = vyra::test::WaitFor([&] {
        if (AudioRead(cap, block.data(), 1920) == 1920) {
            ++frames;
        }
        return frames >= 20;
    }, 20000);
    writing = false;
    writer.join();
    EXPECT_TRUE(got) << frames << " frames captured";
    AudioClose(out);
    AudioClose(cap);
}

// Every block handed to a playback stream, in order, seen through the layer's write tap.
std::mutex g_tapMutex;
std::vector<std::vector<uint8_t>> g_tapped;
void TapWrite(const void *data, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(g_tapMutex);
    const auto *p = static_cast<const uint8_t *>(data);
    g_tapped.emplace_back(p, p + bytes);
}

// Before the first frame the engine writes, the render stream has been given one whole buffer
// of silence: never the contents of uninitialised memory.
TEST_F(WinAudioPulse, RenderStreamStartsWithOneBufferOfSilence)
{
    g_tapped.clear();
    AudioDevSetWriteTap(TapWrite);
    PcmBackendConfig cfg = Config("spk", AUD_PCM_DIRECT_OUT, 48000, 2);
    PcmBackendHandle *out = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(out, nullptr);
    std::vector<int16_t> tone = Tone(1000, 48000, 2, 480, 0, 8000);
    EXPECT_EQ(AudioWrite(out, tone.data(), 1920), 1920);
    AudioDevSetWriteTap(nullptr);
    AudioClose(out);

    std::lock_guard<std::mutex> lock(g_tapMutex);
    ASSERT_GE(g_tapped.size(), 2u);
    size_t silent = 0;
    for (size_t i = 0; i + 1 < g_tapped.size(); ++i) {
        for (uint8_t b : g_tapped[i]) {
            ASSERT_EQ(b, 0u) << "block " << i;
        }
        silent += g_tapped[i].size();
    }
    // The buffer asked for is 40 ms: 1920 frames of 4 bytes (the server may round it).
    EXPECT_EQ(silent % 4, 0u);
    EXPECT_GE(silent, 1920u * 4 / 2);
    EXPECT_LE(silent, 1920u * 4 * 2);
    const std::vector<uint8_t> &first = g_tapped.back();
    ASSERT_EQ(first.size(), 1920u);
    EXPECT_EQ(memcmp(first.data(), tone.data(), 1920), 0);
}

TEST_F(WinAudioPulse, CapturesASineSource)
{
    PcmBackendConfig cfg = Config("sine", AUD_PCM_DIRECT_IN, 48000, 1);
    PcmBackendHandle *cap = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(cap, nullptr);
    std::vector<int16_t> captured;
    std::vector<int16_t> block(480);
    while (captured.size() < 24000) {
        int32_t r = AudioRead(cap, block.data(), 960);
        ASSERT_TRUE(r == 960 || r == AUD_BACKEND_READ_SHORT) << r;
        if (r == 960) {
            captured.insert(captured.end(), block.begin(), block.end());
        }
    }
    std::vector<double> x(captured.begin(), captured.end());
    EXPECT_GT(Goertzel(x, 440, 48000), 100 * Goertzel(x, 1000, 48000));
    AudioClose(cap);
}

// A capture whose reader a busy machine holds up loses nothing it can keep, and never loses
// audio quietly: after a stall of a second and a half every sample recorded meanwhile is there to
// read, in one run of reads; after one of three seconds the stream's backlog has dropped its
// oldest, and the capture says how much, once.
TEST_F(WinAudioPulse, AReaderHeldUpFindsWhatWasRecordedAndALossIsTold)
{
    // A sink's monitor while a player plays into it delivers in steady fragments (the sine
    // source in blocks of its latency).
    ToolProcess player;
    ASSERT_TRUE(player.Start({"/usr/bin/pacat", "-d", "spk", "--raw", "--latency-msec=20", "/dev/zero"}));
    PcmBackendConfig cfg = Config("spk.monitor", AUD_PCM_DIRECT_IN, 48000, 1);
    PcmBackendHandle *cap = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(cap, nullptr);
    std::vector<int16_t> block(480);
    // Read until the stream runs.
    int reads = 0;
    ASSERT_TRUE(vyra::test::WaitFor([&] {
        reads += AudioRead(cap, block.data(), 960) == 960 ? 1 : 0;
        return reads > 20;
    }));
    // What a stall left to read, read at once until nothing waits (a read takes one fragment,
    // which may not fill a frame: several reads find nothing in a row); in ms.
    auto stallAndRead = [&](int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        size_t frames = 0;
        for (int empty = 0; empty < 8;) {
            if (AudioRead(cap, block.data(), 960) == 960) {
                frames += 480;
                empty = 0;
            } else {
                ++empty;
            }
        }
        return double(frames) / 48.0;
    };
    const std::string told = "3 audio_win: ReadBuffer: ";
    auto countTold = [&] {
        size_t n = 0;
        std::lock_guard<std::mutex> lock(hal_test::LogMutex());
        for (const std::string &line : hal_test::LogLines()) {
            n += line.compare(0, told.size(), told) == 0 ? 1 : 0;
        }
        return n;
    };
    const double afterShort = stallAndRead(1500);
    EXPECT_GE(afterShort, 1450.0) << "recorded while the reader was held up";
    EXPECT_EQ(countTold(), 0u) << "nothing was lost";
    const double afterLong = stallAndRead(3000);
    std::printf("[ capture ] read after a 1.5 s stall: %.0f ms; after a 3 s stall: %.0f ms\n", afterShort, afterLong);
    EXPECT_GE(afterLong, 1900.0);
    EXPECT_LT(afterLong, 2900.0) << "the backlog is bounded";
    (void)AudioRead(cap, block.data(), 960);
    EXPECT_EQ(countTold(), 1u) << "the loss is told once";
    AudioClose(cap);
}

TEST_F(WinAudioPulse, MixFormatStrictAndNormal)
{
    AudioDevSetStrictFormat(1);
    PcmBackendConfig cfg = Config("fspk", AUD_PCM_DIRECT_OUT, 48000, 2);
    PcmBackendHandle *strict = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(strict, nullptr);
    EXPECT_EQ(HandleConfig(strict)->rate, 44100u);
    EXPECT_EQ(HandleConfig(strict)->channels, 2u);
    EXPECT_EQ(hal_test::CountLine("3 audio_win: AdjustFormatTo16Bits change:{rate:44100, chl:2}"), 1u);
    AudioClose(strict);

    AudioDevSetStrictFormat(0);
    for (const char *sink : {"fspk", "s16spk"}) {
        PcmBackendConfig c = Config(sink, AUD_PCM_DIRECT_OUT, 48000, 2);
        PcmBackendHandle *normal = AudioOpen(&c, AUD_BACKEND_WINAUDIO);
        ASSERT_NE(normal, nullptr) << sink;
        EXPECT_EQ(HandleConfig(normal)->rate, 48000u);
        std::vector<int16_t> tone = Tone(1000, 48000, 2, 480, 0, 8000);
        EXPECT_EQ(AudioWrite(normal, tone.data(), 1920), 1920);
        AudioClose(normal);
    }
    EXPECT_EQ(hal_test::CountLine("3 audio_win: AdjustFormatTo16Bits change:{rate:44100, chl:2}"), 1u);
}

TEST_F(WinAudioPulse, OverLargeWriteIsRefusedAndStopReleasesAWait)
{
    PcmBackendConfig cfg = Config("spk", AUD_PCM_DIRECT_OUT, 48000, 2);
    PcmBackendHandle *out = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(out, nullptr);
    std::vector<int16_t> big(48000 * 2);  // 1 s, far beyond the 40 ms buffer
    EXPECT_EQ(AudioWrite(out, big.data(), static_cast<uint32_t>(big.size() * 2)), AUD_BACKEND_WRITE_NOT_DONE);
    // A render stream has nothing to read, however often it is asked: never counted as invalidated.
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(AudioRead(out, big.data(), 1920), AUD_BACKEND_READ_SHORT);
    }
    EXPECT_EQ(hal_test::CountLine("3 audio_win: ReadBuffer Consecutive failures. hr == AUDCLNT_E_DEVICE_INVALIDATED"), 0u);

    // The buffer starts full of silence, so a write waits for room; a stop releases it.
    std::atomic<int32_t> last{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<int16_t> tone = Tone(1000, 48000, 2, 480, 0, 8000);
        int32_t r;
        while ((r = AudioWrite(out, tone.data(), 1920)) == 1920) {
        }
        last = r;
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_corkRequests = 0;
    AudioDevSetFaultHook(CountCorks);
    AudioStop(out);
    // Later stops, also racing from another thread, find the stream stopped and leave it alone.
    std::thread again([&] { AudioStop(out); });
    AudioStop(out);
    again.join();
    AudioDevSetFaultHook(nullptr);
    EXPECT_EQ(g_corkRequests.load(), 1);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return done.load(); }, 5000));
    writer.join();
    EXPECT_EQ(last.load(), -1);
    EXPECT_EQ(AudioWrite(out, big.data(), 1920), -1);
    AudioClose(out);
}

// The stream opens in the sample format the configuration's code asks for, as the server sees
// it, and takes frames of that width; a code no stream carries is refused.
TEST_F(WinAudioPulse, StreamsOpenInTheConfiguredSampleFormat)
{
    struct Case {
        uint32_t direction;
        uint32_t format;
        const char *server;  // the server's name for the stream's format; null: refused
        uint32_t bytes;      // bytes a sample
    };
    const Case cases[] = {
        {AUD_PCM_DIRECT_OUT, 0, "s16le", 2}, {AUD_PCM_DIRECT_OUT, 1, "s32le", 4}, {AUD_PCM_DIRECT_OUT, 3, "s32le", 4},
        {AUD_PCM_DIRECT_OUT, 4, "s24le", 3}, {AUD_PCM_DIRECT_OUT, 2, nullptr, 1}, {AUD_PCM_DIRECT_OUT, 5, nullptr, 2},
        {AUD_PCM_DIRECT_IN, 9, "float32le", 4}, {AUD_PCM_DIRECT_IN, 7, nullptr, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        hal_test::ClearLog();
        PcmBackendConfig cfg = Config(c.direction == AUD_PCM_DIRECT_OUT ? "spk" : "sine", c.direction, 48000,
                                      c.direction == AUD_PCM_DIRECT_OUT ? 2 : 1);
        cfg.format = c.format;
        PcmBackendHandle *h = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
        if (c.server == nullptr) {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(hal_test::CountLine("3 audio_win: open refused: sample format " + std::to_string(c.format) +
                                          " has no stream format"),
                      1u);
            AudioClose(h);
            continue;
        }
        ASSERT_NE(h, nullptr);
        const std::string streams = vyra::test::PulseServer::Output(
            c.direction == AUD_PCM_DIRECT_OUT ? "pactl list short sink-inputs" : "pactl list short source-outputs");
        EXPECT_NE(streams.find(std::string(c.server) + " "), std::string::npos) << streams;
        if (c.direction == AUD_PCM_DIRECT_OUT) {
            std::vector<uint8_t> frame(384 * 2 * c.bytes);
            EXPECT_EQ(AudioWrite(h, frame.data(), static_cast<uint32_t>(frame.size())), static_cast<int32_t>(frame.size()));
        }
        AudioClose(h);
    }
}

// A clock for the seam: sleeping moves it forward at once.
std::atomic<int64_t> g_fakeNs{1000000000LL};
int64_t FakeNow()
{
    return g_fakeNs.load();
}
void FakeSleep(uint32_t us)
{
    g_fakeNs += static_cast<int64_t>(us) * 1000;
}

TEST_F(WinAudioPulse, InvalidatedSinkResetsAfterFiftyOneAndRecovers)
{
    std::string index = vyra::test::PulseServer::Output("pactl load-module module-null-sink sink_name=gone rate=48000 channels=2");
    ASSERT_FALSE(index.empty());
    PcmBackendConfig cfg = Config("gone", AUD_PCM_DIRECT_OUT, 48000, 2);
    PcmBackendHandle *out = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(out, nullptr);
    std::vector<int16_t> tone = Tone(1000, 48000, 2, 480, 0, 8000);
    ASSERT_EQ(g_pulse->Pactl("unload-module " + index), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return AudioWrite(out, tone.data(), 1920) == AUD_BACKEND_WRITE_NOT_DONE; }));
    // That was the first invalidated answer; fifty more leave the client, the fifty-first resets.
    for (int i = 2; i <= 50; ++i) {
        ASSERT_EQ(AudioWrite(out, tone.data(), 1920), AUD_BACKEND_WRITE_NOT_DONE);
    }
    EXPECT_EQ(hal_test::CountLine("3 audio_win: RenderAudio Consecutive failures. hr == AUDCLNT_E_DEVICE_INVALIDATED"), 0u);
    EXPECT_EQ(AudioWrite(out, tone.data(), 1920), AUD_BACKEND_WRITE_NOT_DONE);
    EXPECT_EQ(hal_test::CountLine("3 audio_win: RenderAudio Consecutive failures. hr == AUDCLNT_E_DEVICE_INVALIDATED"), 1u);
    EXPECT_EQ(hal_test::CountLine("3 audio_win: ResetClient failed, direct:2"), 1u);
    // Without a client every write says the device is lost, for the device layer to reopen it.
    EXPECT_EQ(AudioWrite(out, tone.data(), 1920), AUD_BACKEND_DEVICE_LOST);
    EXPECT_EQ(AudioWrite(out, tone.data(), 1920), AUD_BACKEND_DEVICE_LOST);
    AudioClose(out);

    // Back again: a reset finds the sink by its name.
    PcmBackendHandle *again = nullptr;
    index = vyra::test::PulseServer::Output("pactl load-module module-null-sink sink_name=gone rate=48000 channels=2");
    again = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(g_pulse->Pactl("unload-module " + index), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return AudioWrite(again, tone.data(), 1920) == AUD_BACKEND_WRITE_NOT_DONE; }));
    for (int i = 2; i <= 50; ++i) {
        AudioWrite(again, tone.data(), 1920);
    }
    index = vyra::test::PulseServer::Output("pactl load-module module-null-sink sink_name=gone rate=48000 channels=2");
    EXPECT_EQ(AudioWrite(again, tone.data(), 1920), AUD_BACKEND_WRITE_NOT_DONE);
    EXPECT_EQ(hal_test::CountLine("1 audio_win: ResetClient success, direct:2"), 1u);
    EXPECT_EQ(AudioWrite(again, tone.data(), 1920), 1920);
    AudioClose(again);
    g_pulse->Pactl("unload-module " + index);
}

// The virtual audio device's microphone sink and a virtual microphone on its monitor ("byom_mic"),
// as the installer loads them, for one test; unloaded when it ends.
class VirtualMicrophoneModules {
public:
    VirtualMicrophoneModules()
        : sink_(vyra::test::PulseServer::Output(
              "pactl load-module module-null-sink sink_name=CorvalinkVAudioMicSink rate=48000 channels=2")),
          remap_(vyra::test::PulseServer::Output(
              "pactl load-module module-remap-source master=CorvalinkVAudioMicSink.monitor source_name=byom_mic"))
    {
    }
    ~VirtualMicrophoneModules()
    {
        for (const std::string *index : {&remap_, &sink_}) {
            if (!index->empty()) {
                g_pulse->Pactl("unload-module " + *index);
            }
        }
    }
    VirtualMicrophoneModules(const VirtualMicrophoneModules &) = delete;
    VirtualMicrophoneModules &operator=(const VirtualMicrophoneModules &) = delete;
    bool Loaded() const { return !sink_.empty() && !remap_.empty(); }

private:
    std::string sink_;
    std::string remap_;
};

TEST_F(WinAudioPulse, VirtualDeviceIsPacedAndHeardOnTheRemappedMicrophone)
{
    PcmBackendConfig cfg = Config("", AUD_PCM_DIRECT_SOURCE_PLAY, 48000, 2);
    EXPECT_EQ(AudioOpen(&cfg, AUD_BACKEND_WINAUDIO), nullptr);
    EXPECT_EQ(hal_test::CountLine("3 audio_win: Open file : {CorvalinkVAudioMicSink} failed"), 1u);

    const VirtualMicrophoneModules modules;
    ASSERT_TRUE(modules.Loaded());
    // The microphone side, recorded by the server's own client while the device is written.
    ToolProcess recorder;
    ASSERT_TRUE(recorder.Start({"/usr/bin/parec", "-d", "byom_mic", "--rate=48000", "--channels=2", "--format=s16le",
                                "--latency-msec=20", "--raw"},
                               true));
    FILE *rec = recorder.Output();
    std::string bytes;
    std::atomic<size_t> recordedBytes{0};
    std::atomic<bool> recorded{false};
    std::thread reader([&] {
        char chunk[4096];
        ssize_t n;
        while (bytes.size() < 48000u * 4u * 3u / 2u && (n = read(fileno(rec), chunk, sizeof(chunk))) > 0) {
            bytes.append(chunk, size_t(n));
            recordedBytes = bytes.size();
        }
        recorded = true;
    });
    PcmBackendHandle *dev = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(dev, nullptr);
    // Taken once the device sees the recorder, and the tone written once the recorder delivers:
    // a meeting program hears what plays from when it records, which a recorder started on a
    // busy machine may be slow to begin.
    std::vector<int16_t> hush(960);
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] { return AudioWrite(dev, hush.data(), 1920) == 1920 && recordedBytes.load() > 0; }, 30000));
    for (uint32_t block = 0; block < 100; ++block) {
        std::vector<int16_t> tone = Tone(1000, 48000, 2, 480, block * 480, 8000);
        ASSERT_EQ(AudioWrite(dev, tone.data(), 1920), 1920);
    }
    // Silence keeps the sink running until the recorder has its second and a half.
    std::vector<int16_t> quiet(960);
    for (uint32_t block = 0; !recorded.load() && block < 3000; ++block) {
        ASSERT_EQ(AudioWrite(dev, quiet.data(), 1920), 1920);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader.join();
    recorder.Stop(SIGINT);
    ASSERT_GT(bytes.size(), 96000u);
    std::vector<int16_t> pcm(bytes.size() / 2);
    memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    std::vector<double> left = LeftChannel(pcm, 2);
    ASSERT_GT(left.size(), 24000u);
    EXPECT_GT(Goertzel(left, 1000, 48000), 100 * Goertzel(left, 1500, 48000));
    AudioClose(dev);

    // Pacing on the seam's clock: 1920-byte blocks at 48 kHz stereo are 10 ms apart. Nobody
    // records now: the writes are not taken, and paced all the same (the device's periods drive
    // the engine whether or not a program records).
    AudHalClockSeam seam{FakeNow, FakeSleep};
    AudHalSetClockSeam(&seam);
    dev = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(dev, nullptr);
    ASSERT_EQ(AudioDevUseWatchReadNow(static_cast<WinAudioHandle *>(AudioGetImp(dev))->useWatch), 0);
    std::vector<int16_t> silence(960);
    auto write = [&] {
        EXPECT_EQ(AudioWrite(dev, silence.data(), 1920), AUD_BACKEND_WRITE_NOT_DONE);
        return FakeNow();
    };
    int64_t last = write();
    EXPECT_EQ(write() - last, 10000000);
    // A stall within the sink's buffer (45 ms, the writer 35 ms behind) is caught up: the late
    // write and the three after it go out at once, then the schedule goes on where it was.
    last = write();
    g_fakeNs += 45000000;
    std::vector<int64_t> gaps;
    for (int i = 0; i < 6; ++i) {
        const int64_t now = write();
        gaps.push_back(now - last);
        last = now;
    }
    EXPECT_EQ(gaps, (std::vector<int64_t>{45000000, 0, 0, 0, 5000000, 10000000}));
    // A stall past the buffer (490 ms between two writes) ran the sink dry: only the buffer's
    // worth is caught up (the buffer less the interval the late write itself stands for), and
    // the stall is logged once.
    g_fakeNs += 490000000;
    int64_t burst = 0;
    for (last = write(); write() == last;) {
        ++burst;
    }
    EXPECT_EQ(burst, int64_t(WIN_AUDIO_VIRTUAL_TARGET_MS / 10 - 1));
    EXPECT_EQ(hal_test::CountLine("2 audio_win: VirtualDeviceWrite: the writer stalled 490 ms, " +
                                  std::to_string(490 - WIN_AUDIO_VIRTUAL_TARGET_MS) + " ms of it not caught up"),
              1u);
    AudioClose(dev);
}

}  // namespace

#include "aud_pcm_dev.h"

namespace {

AudPcmDevInfo *g_evDev = nullptr;
std::atomic<bool> g_evWrite{false};
std::atomic<uint32_t> g_evWrites{0};

void EventProc(uint32_t)
{
    std::vector<int16_t> block(960);
    while (AudCheckPcmDevStatus(g_evDev) == 0) {
        if (!g_evWrite.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        (void)AudioWrite(g_evDev->handle, block.data(), 1920);
        g_evWrites++;
    }
}

TEST_F(WinAudioPulse, FormatChangeFoundByAResetReachesTheDevice)
{
    SetAudAdaptLogFuncPtr(hal_test::RecordLog);
    AudioDevSetStrictFormat(1);
    std::string index = vyra::test::PulseServer::Output(
        "pactl load-module module-null-sink sink_name=ev rate=44100 channels=2 format=float32le");
    auto d = std::make_unique<AudPcmDevInfo>();
    g_evDev = d.get();
    AudPcmDevCapability cap{};
    cap.audioType = AUD_BACKEND_WINAUDIO;
    cap.taskAffinity = AUD_PCM_NO_AFFINITY;
    cap.pcmCfg.channels = 2;
    cap.pcmCfg.rate = 48000;
    cap.pcmCfg.period_size = 480;
    cap.pcmCfg.period_count = 4;
    const char16_t name[] = u"ev";
    memcpy(cap.pcmCfg.addr, name, sizeof(name));
    AudInitPcmDevCfg(d.get(), &cap, EventProc, AUD_PCM_DIRECT_OUT);
    snprintf(d->pcmName, sizeof(d->pcmName), "EV_SPK");
    ASSERT_EQ(AudHalOpenPcmDev(d.get()), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return d->pcmOpenFlag.load() == 1; }, 10000));
    // The first open adapts its own copy only: no callback is installed yet.
    EXPECT_EQ(hal_test::CountLine("3 audio_win: AdjustFormatTo16Bits change:{rate:44100, chl:2}"), 1u);
    EXPECT_EQ(hal_test::CountLine("1 aud_pcm_dev.cpp: Receive ivoxel event data. from pcm:EV_SPK change."), 0u);

    ASSERT_EQ(g_pulse->Pactl("unload-module " + index), 0);
    index = vyra::test::PulseServer::Output(
        "pactl load-module module-null-sink sink_name=ev rate=32000 channels=2 format=float32le");
    g_evWrite = true;
    ASSERT_TRUE(vyra::test::WaitFor([] { return hal_test::CountLine("1 audio_win: ResetClient success, direct:2") == 1; },
                                    20000));
    EXPECT_EQ(hal_test::CountLine("3 audio_win: AdjustFormatTo16Bits change:{rate:32000, chl:2}"), 1u);
    EXPECT_EQ(hal_test::CountLine("1 aud_pcm_dev.cpp: Receive ivoxel event data. from pcm:EV_SPK change."), 1u);
    g_evWrite = false;
    EXPECT_EQ(AudHalClosePcmDev(d.get()), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return d->threadCreated.load() == 0; }, 10000));
    EXPECT_EQ(d->pcmCfg.rate, 32000u);
    EXPECT_EQ(d->pcmCfg.channels, 2u);
    g_pulse->Pactl("unload-module " + index);
}

}  // namespace

namespace {

// A counting signal: sample k of the stream is 1 + k mod 20000 on both channels, so that a
// capture shows each lost or repeated sample as a break in the count.
std::vector<int16_t> Count(uint32_t frames, uint32_t startFrame)
{
    std::vector<int16_t> out(frames * 2);
    for (uint32_t f = 0; f < frames; ++f) {
        auto v = static_cast<int16_t>(1 + (startFrame + f) % 20000);
        out[2 * f] = v;
        out[2 * f + 1] = v;
    }
    return out;
}

}  // namespace

// How a reader of the monitor passes the time while a frame is not there.
enum class Idle { kPoll8Ms, kWaitForData };

class WinAudioMonitorRead : public WinAudioPulse, public ::testing::WithParamInterface<Idle> {};

// The monitor read in 8 ms frames, as the input devices read it: polled every 8 ms when nothing
// is there, or waiting for the server's next fragment as the capture thread does. Every sample
// played reaches the reader once and in order, from the first one on, after the sink has been
// idle for a while with the capture open (its fragment grown to five such frames in the
// silence, and short again at the first sound); a waiting reader takes several frames out of
// each fragment it waited for while the sink plays nothing.
TEST_P(WinAudioMonitorRead, InEightMsFramesLosesNoSample)
{
    const bool waits = GetParam() == Idle::kWaitForData;
    PcmBackendConfig capCfg = Config("spk", AUD_PCM_DIRECT_STREAM_CAPTURE, 48000, 2);
    PcmBackendHandle *cap = AudioOpen(&capCfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(cap, nullptr);
    std::atomic<uint32_t> dataWaits{0};
    constexpr uint32_t kBlocks = 300;  // 3 s of 10 ms blocks
    constexpr uint32_t kTotal = kBlocks * 480;
    std::atomic<bool> done{false};
    std::vector<int16_t> captured;  // the left channel of every frame read
    std::atomic<uint32_t> reads{0};
    std::thread reader([&] {
        std::vector<int16_t> frame(768);
        uint32_t seen = 0;
        uint32_t idleAfterDone = 0;
        while (seen < kTotal) {
            int32_t r = AudioRead(cap, frame.data(), 1536);
            if (r == 1536) {
                reads.fetch_add(1);
                for (uint32_t i = 0; i < 384; ++i) {
                    captured.push_back(frame[2 * i]);
                    if (frame[2 * i] != 0) {
                        ++seen;
                    }
                }
                continue;
            }
            if (done.load() && ++idleAfterDone > 2000) {
                break;  // what never came is reported below as lost
            }
            if (!waits) {
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
            } else if (WinAudioWaitReadable(AudioGetImp(cap), 1000) == 1) {
                dataWaits.fetch_add(1);
            }
        }
    });
    // The sink idles with the capture open until the reader has taken a second and a half of
    // silence; over the next second (the silence's long fragments), the waits are counted.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return reads.load() >= 190; }, 30000));
    const uint32_t quietReads = reads.load();
    const uint32_t quietWaits = dataWaits.load();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return reads.load() >= quietReads + 125; }, 30000));
    const uint32_t idleReads = reads.load() - quietReads;
    const uint32_t idleWaits = dataWaits.load() - quietWaits;
    PcmBackendConfig outCfg = Config("spk", AUD_PCM_DIRECT_OUT, 48000, 2);
    PcmBackendHandle *out = AudioOpen(&outCfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(out, nullptr);
    for (uint32_t block = 0; block < kBlocks; ++block) {
        std::vector<int16_t> pcm = Count(480, block * 480);
        ASSERT_EQ(AudioWrite(out, pcm.data(), 1920), 1920) << block;
    }
    // The tail of the stream leaves the sink only with what follows it.
    std::vector<int16_t> silence(960 * 2, 0);
    for (int i = 0; i < 20; ++i) {
        (void)AudioWrite(out, silence.data(), 1920);
    }
    done = true;
    reader.join();
    AudioClose(out);
    AudioClose(cap);

    // The counting signal never holds a zero: zeros are silence, either before the stream or
    // inserted by the sink when a busy machine let the writer fall behind (the stream then
    // resumes where it stopped). Only the order of the counted samples tells of a lost or
    // repeated one.
    uint32_t breaks = 0, counted = 0;
    int16_t expect = 1;
    for (size_t i = 0; i < captured.size() && counted < kTotal; ++i) {
        if (captured[i] == 0) {
            continue;
        }
        if (captured[i] != expect) {
            if (breaks < 5) {
                ADD_FAILURE() << "break at counted sample " << counted << ": " << captured[i] << " instead of "
                              << expect;
            }
            ++breaks;
            expect = captured[i];
        }
        expect = static_cast<int16_t>(expect % 20000 + 1);
        ++counted;
    }
    EXPECT_EQ(breaks, 0u);
    EXPECT_EQ(counted, kTotal);
    if (waits) {
        // While only the capture listened, each fragment waited for held several frames: most
        // frames were read without a wait of their own.
        EXPECT_GT(idleWaits, 0u);
        EXPECT_GE(idleReads, 2u * idleWaits);
    }
}

namespace {

// The fragment the server grants the capture's stream now, in milliseconds of its format.
uint32_t GrantedFragmentMs(PcmBackendHandle *cap)
{
    auto *h = static_cast<WinAudioHandle *>(AudioGetImp(cap));
    const uint32_t frameBytes = h->mixChannels * h->sampleBytes;
    return AudioDevRecordFragment(h->client) * 1000u / (h->mixRate * frameBytes);
}

}  // namespace

// What a render endpoint plays is captured in 10 ms fragments while it carries sound, as the
// share's sound delay asks, and in 40 ms ones after a second of digital silence, which a still
// share with nothing playing wakes for a quarter as often; at the next sound the fragment is
// short again, and no sample of that sound is lost across the changes. Read as the capture thread
// reads, waiting for the server's fragments.
TEST_F(WinAudioPulse, PlayedOutputComesInShortFragmentsWhileItSoundsAndLongOnesAfterSilence)
{
    PcmBackendConfig capCfg = Config("spk", AUD_PCM_DIRECT_STREAM_CAPTURE, 48000, 2);
    PcmBackendHandle *cap = AudioOpen(&capCfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(cap, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sounding{0};  // frames read that carry sound
    std::atomic<int64_t> firstSoundNs{0};  // when the reader met the first since it was cleared
    std::thread reader([&] {
        std::vector<int16_t> frame(768);
        while (!stop.load()) {
            if (AudioRead(cap, frame.data(), 1536) == 1536) {
                if (std::any_of(frame.begin(), frame.end(), [](int16_t v) { return v != 0; })) {
                    sounding.fetch_add(1);
                    int64_t none = 0;
                    (void)firstSoundNs.compare_exchange_strong(none, AudHalMonotonicNs());
                }
            } else {
                (void)WinAudioWaitReadable(AudioGetImp(cap), 100);
            }
        }
    });
    // A player plays a tone into the sink, a round at a time, until the capture has heard it and
    // the server grants the short fragment (at its own pace, so it is waited for); false when it
    // never did. The time from the player's first write to the first sound read is printed.
    PcmBackendConfig outCfg = Config("spk", AUD_PCM_DIRECT_OUT, 48000, 2);
    auto play = [&](const char *when) {
        PcmBackendHandle *out = AudioOpen(&outCfg, AUD_BACKEND_WINAUDIO);
        EXPECT_NE(out, nullptr);
        if (out == nullptr) {
            return false;
        }
        const uint64_t before = sounding.load();
        const uint32_t fragmentBefore = GrantedFragmentMs(cap);
        firstSoundNs = 0;
        const int64_t startNs = AudHalMonotonicNs();
        bool heardShort = false;
        for (uint32_t block = 0; block < 3000u && !heardShort; ++block) {  // at most 30 s
            std::vector<int16_t> tone = Tone(1000, 48000, 2, 480, block * 480, 8000);
            EXPECT_EQ(AudioWrite(out, tone.data(), 1920), 1920) << block;
            heardShort = sounding.load() > before && GrantedFragmentMs(cap) <= 10u;
        }
        AudioClose(out);
        if (firstSoundNs.load() != 0) {
            std::printf("%s (a %u ms fragment): the first sound read %.1f ms after the player's first write\n", when,
                        fragmentBefore, double(firstSoundNs.load() - startNs) / 1e6);
        }
        return heardShort;
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(play(round == 0 ? "a sound at the open" : "a sound after a second of silence"))
            << "round " << round << ": the sound " << (sounding.load() == 0 ? "was not captured" : "came in long fragments");
        // The player is gone: the sink plays digital silence, which its monitor delivers.
        EXPECT_TRUE(vyra::test::WaitFor([&] { return GrantedFragmentMs(cap) == 40u; }, 30000))
            << "round " << round << ": the fragment stayed at " << GrantedFragmentMs(cap) << " ms in the silence";
    }
    stop = true;
    reader.join();
    AudioClose(cap);
    // Each change is told once: a sound after each silence but the last (a busy machine may have
    // let the sink play a second of silence before the first player came).
    const size_t quiet =
        hal_test::CountLine("1 audio_win: ReadBuffer: digital silence, the played output comes in 40 ms fragments");
    const size_t sound = hal_test::CountLine("1 audio_win: ReadBuffer: sound, the played output comes in 10 ms fragments");
    EXPECT_GE(quiet, 2u);
    EXPECT_EQ(sound + 1u, quiet);
}

// A still share with nothing playing: while no other program plays into the sink, its output
// comes in 80 ms fragments once three seconds of it were digital silence, and the capture waits
// for a fragment once in eight frames (once in four with the quiet fragment). A program that starts
// to play is heard as it starts: the fragment is short again before its first sound comes, which
// thus never waits behind a long fragment. Read as the capture thread reads; the size of the
// fragment each read took from the server is seen as what it added to the staging area.
TEST_F(WinAudioPulse, ASinkNobodyPlaysIntoComesInLongFragmentsUntilAProgramPlays)
{
    const CaseSink sink("sink_name=idlespk rate=48000 channels=2 norewinds=1");
    ASSERT_TRUE(sink.loaded());
    PcmBackendConfig capCfg = Config("idlespk", AUD_PCM_DIRECT_STREAM_CAPTURE, 48000, 2);
    PcmBackendHandle *cap = AudioOpen(&capCfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(cap, nullptr);
    auto *h = static_cast<WinAudioHandle *>(AudioGetImp(cap));
    ASSERT_NE(h->playWatch, nullptr) << "the sink's players are not watched";
    constexpr uint32_t kFrameBytes = 1920;  // 10 ms of 16-bit stereo
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> reads{0}, waits{0};
    std::atomic<uint32_t> soundFragmentBytes{0};  // the fragment that brought the first sound
    std::thread reader([&] {
        std::vector<int16_t> frame(kFrameBytes / 2);
        uint32_t lastFetched = 0;
        while (!stop.load()) {
            const uint32_t before = h->stagingFill;
            const int32_t got = AudioRead(cap, frame.data(), kFrameBytes);
            const uint32_t fetched = h->stagingFill + (got == static_cast<int32_t>(kFrameBytes) ? kFrameBytes : 0u) - before;
            if (fetched > 0u) {
                lastFetched = fetched;
            }
            if (got != static_cast<int32_t>(kFrameBytes)) {
                waits.fetch_add(1);
                (void)WinAudioWaitReadable(AudioGetImp(cap), 200);
                continue;
            }
            reads.fetch_add(1);
            if (soundFragmentBytes.load() == 0u &&
                std::any_of(frame.begin(), frame.end(), [](int16_t v) { return v != 0; })) {
                soundFragmentBytes = lastFetched;
            }
        }
    });
    ASSERT_TRUE(vyra::test::WaitFor([&] { return h->fragmentMs.load() == WIN_AUDIO_PLAYED_IDLE_FRAGMENT_MS; }, 30000))
        << "the fragment stayed at " << h->fragmentMs.load() << " ms with nobody playing";
    // Two seconds of the stream's own frames, however late a busy machine runs the reader.
    const uint32_t reads0 = reads.load(), waits0 = waits.load();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return reads.load() >= reads0 + 200u; }, 30000));
    const uint32_t idleReads = reads.load() - reads0, idleWaits = waits.load() - waits0;
    std::printf("nobody playing: %u frames read over %u waits\n", idleReads, idleWaits);
    EXPECT_GE(idleReads, 6u * idleWaits) << "the capture woke for fragments shorter than eight frames";

    // A meeting program plays into the sink: 300 ms of digital silence, then a tone of a second.
    vyra::test::TempDir dir("idlespk");
    std::vector<int16_t> played(48000u * 3u / 10u * 2u, 0);
    const std::vector<int16_t> tone = Tone(1000, 48000, 2, 48000, 0, 8000);
    played.insert(played.end(), tone.begin(), tone.end());
    ToolProcess player;
    ASSERT_TRUE(PlayFrom(&player, dir, "idlespk", played));
    EXPECT_TRUE(vyra::test::WaitFor([&] { return soundFragmentBytes.load() != 0u; }, 30000)) << "no sound heard";
    EXPECT_LE(soundFragmentBytes.load(), kFrameBytes) << "the first sound came in a long fragment";
    player.Stop();
    // The program is gone: the silence is long again after a while.
    EXPECT_TRUE(vyra::test::WaitFor([&] { return h->fragmentMs.load() == WIN_AUDIO_PLAYED_IDLE_FRAGMENT_MS; }, 30000));
    stop = true;
    reader.join();
    AudioClose(cap);
    EXPECT_EQ(hal_test::CountLine("1 audio_win: ReadBuffer: a program plays into the sink, the played output comes in "
                                  "10 ms fragments"),
              1u);
    EXPECT_EQ(hal_test::CountLine("1 audio_win: ReadBuffer: nobody plays into the sink, the played output comes in "
                                  "80 ms fragments"),
              2u);
}

// The log lines that hold a text.
size_t CountLinesWith(const std::string &text)
{
    std::lock_guard<std::mutex> lock(hal_test::LogMutex());
    return static_cast<size_t>(std::count_if(hal_test::LogLines().begin(), hal_test::LogLines().end(),
                                              [&](const std::string &l) { return l.find(text) != std::string::npos; }));
}

// A sink of six channels read as 32-bit floats: a 40 ms fragment of its output (46,080 bytes)
// would not fit the staging area, and a fragment that does not fit is lost whole. Its silence
// stays in fragments that fit, so that every frame of it is read and nothing is told dropped.
TEST_F(WinAudioPulse, ASinkOfSixChannelsKeepsItsSilenceInFragmentsThatFit)
{
    const CaseSink sink("sink_name=sixspk rate=48000 channels=6 format=float32le");
    ASSERT_TRUE(sink.loaded());
    PcmBackendConfig capCfg = Config("sixspk", AUD_PCM_DIRECT_STREAM_CAPTURE, 48000, 6);
    capCfg.format = 9;
    PcmBackendHandle *cap = AudioOpen(&capCfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(cap, nullptr);
    auto *h = static_cast<WinAudioHandle *>(AudioGetImp(cap));
    ASSERT_EQ(h->mixChannels, 6u);
    constexpr uint32_t kFrameBytes = 480u * 6u * 4u;
    std::vector<uint8_t> frame(kFrameBytes);
    uint32_t reads = 0;
    uint32_t longest = 0;
    // Six seconds of the stream: past the quiet and the idle stretches.
    const bool all = vyra::test::WaitFor(
        [&] {
            if (AudioRead(cap, frame.data(), kFrameBytes) == static_cast<int32_t>(kFrameBytes)) {
                ++reads;
            } else {
                (void)WinAudioWaitReadable(AudioGetImp(cap), 200);
            }
            longest = std::max(longest, h->fragmentMs.load());
            return reads >= 600u;
        },
        60000);
    EXPECT_TRUE(all) << reads << " frames read";
    EXPECT_EQ(longest, WIN_AUDIO_FRAGMENT_MS) << "a fragment longer than the staging area takes";
    EXPECT_EQ(CountLinesWith("of the capture dropped so far"), 0u);
    AudioClose(cap);
}

INSTANTIATE_TEST_SUITE_P(Readers, WinAudioMonitorRead, ::testing::Values(Idle::kPoll8Ms, Idle::kWaitForData),
                         [](const ::testing::TestParamInfo<Idle> &info) {
                             return info.param == Idle::kPoll8Ms ? std::string("Polled") : std::string("WaitingForData");
                         });

namespace {

// The watch of a virtual device's stream, for a reading that sees what the server holds now.
AudioDevUseWatch *UseWatchOf(PcmBackendHandle *dev)
{
    return static_cast<WinAudioHandle *>(AudioGetImp(dev))->useWatch;
}


// The microphone's sink of the virtual audio device takes the device's frames only while another
// program records the virtual microphone: before, with this process's own recording of it, the
// writes are not taken; a recorder (pacat) records and they are; it ends and they are not again. Each
// change is logged once.
TEST_F(WinAudioPulse, VirtualMicrophoneSinkTakesFramesOnlyWhileAnotherProgramRecords)
{
    const VirtualMicrophoneModules modules;
    ASSERT_TRUE(modules.Loaded());
    PcmBackendConfig cfg = Config("", AUD_PCM_DIRECT_SOURCE_PLAY, 48000, 2);
    PcmBackendHandle *dev = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(dev, nullptr);
    std::vector<int16_t> quiet(960);
    EXPECT_EQ(AudioWrite(dev, quiet.data(), 1920), AUD_BACKEND_WRITE_NOT_DONE);

    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *own = AudioDevConnect("byom_mic", AUDIODEV_RECORD, 48000, 2, &mix, &err);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(AudioDevStart(own, 48000, 2, 19200, 1920), AUDIODEV_OK);
    EXPECT_EQ(AudioDevUseWatchReadNow(UseWatchOf(dev)), 0);
    EXPECT_EQ(AudioWrite(dev, quiet.data(), 1920), AUD_BACKEND_WRITE_NOT_DONE) << "this process's own recording";

    ToolProcess meeting;
    ASSERT_TRUE(meeting.Start({"/usr/bin/pacat", "--record", "--device=byom_mic", "--raw", "--latency-msec=20"}));
    EXPECT_TRUE(vyra::test::WaitFor([&] { return AudioWrite(dev, quiet.data(), 1920) == 1920; }, 30000));
    meeting.Stop();
    EXPECT_TRUE(
        vyra::test::WaitFor([&] { return AudioWrite(dev, quiet.data(), 1920) == AUD_BACKEND_WRITE_NOT_DONE; }, 30000));
    EXPECT_EQ(hal_test::CountLine("1 audio_win: {CorvalinkVAudioMicSink} recorded by another program: 0"), 2u);
    EXPECT_EQ(hal_test::CountLine("1 audio_win: {CorvalinkVAudioMicSink} recorded by another program: 1"), 1u);
    AudioDevClose(own);
    AudioClose(dev);
}

// The virtual device opened while a meeting program (pacat) records the virtual microphone, and
// its first write taken; null when either did not come.
PcmBackendHandle *OpenWhileAMeetingRecords(ToolProcess *meeting)
{
    if (!meeting->Start({"/usr/bin/pacat", "--record", "--device=byom_mic", "--raw", "--latency-msec=20"})) {
        return nullptr;
    }
    PcmBackendConfig cfg = Config("", AUD_PCM_DIRECT_SOURCE_PLAY, 48000, 2);
    PcmBackendHandle *dev = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    const std::vector<int16_t> quiet(960);
    if (dev == nullptr ||
        !vyra::test::WaitFor([&] { return AudioWrite(dev, quiet.data(), 1920) == 1920; }, 30000)) {
        AudioClose(dev);
        return nullptr;
    }
    return dev;
}

// The virtual microphone's feed follows its sink by the server's own timing: a writer that got
// 30 ms ahead of the sink, past the buffer's target where the server asks for nothing more, is
// seen, and the follower drops samples to take that back; a fill read from what the server asks
// for would see nothing there.
TEST_F(WinAudioPulse, VirtualMicrophoneFeedSeesAWriterAheadOfItsSink)
{
    const VirtualMicrophoneModules modules;
    ASSERT_TRUE(modules.Loaded());
    ToolProcess meeting;
    PcmBackendHandle *dev = OpenWhileAMeetingRecords(&meeting);
    ASSERT_NE(dev, nullptr) << "the virtual device, its writes taken while pacat records";
    auto *h = static_cast<WinAudioHandle *>(AudioGetImp(dev));
    std::vector<int16_t> quiet(960);
    // In real time, as the sink plays, until the follower has settled where the fill stands
    // (on a busy machine that may take longer than its two seconds of frames).
    AudHalSetClockSeam(nullptr);
    for (int frame = 0; frame < 6000 && h->follow.seen < kClockFollowSettleFrames; ++frame) {
        ASSERT_EQ(AudioWrite(dev, quiet.data(), 1920), 1920);
    }
    ASSERT_GE(h->follow.seen, kClockFollowSettleFrames) << "the follower did not settle in a minute";
    const int64_t settled = h->follow.slips;
    const std::vector<int16_t> ahead(960 * 3);
    ASSERT_EQ(AudioDevWrite(h->client, ahead.data(), uint32_t(ahead.size() * 2)), AUDIODEV_OK);
    // The follower's smoothing takes a couple of seconds to see the step, then it drops samples
    // at its bound: ten of them within half a minute of frames whatever the machine's load.
    int frames = 0;
    for (; frames < 3000 && h->follow.slips - settled > -10; ++frames) {
        ASSERT_EQ(AudioWrite(dev, quiet.data(), 1920), 1920);
    }
    const int64_t slips = h->follow.slips - settled;
    std::printf("[ virtual microphone ] 30 ms ahead of the sink: %lld slips in the %.2f s after\n",
                static_cast<long long>(slips), frames / 100.0);
    EXPECT_LE(slips, -10) << "sample frames dropped to take the 30 ms back";
    AudioClose(dev);
    meeting.Stop();
}

// What a meeting program recording the virtual microphone hears, as the device writes a tone in
// real time: the delay from a write to the recording (what is written but not yet recorded, a
// second's mean at a time) stays near the sink's target, not the server's default two seconds;
// and stalls of the writer as a busy machine makes them (100 ms, a second apart) leave no hole:
// the sink plays on from its buffer and the writes after each stall catch it up. Left lower
// after each, the buffer would be dry by the second.
TEST_F(WinAudioPulse, TheMeetingHearsTheVirtualMicrophoneSoonAndWithoutHolesAcrossStalls)
{
    const VirtualMicrophoneModules modules;
    ASSERT_TRUE(modules.Loaded());
    AudHalSetClockSeam(nullptr);  // the writer paced in real time, as the sink plays
    ToolProcess meeting;
    ASSERT_TRUE(meeting.Start({"/usr/bin/parec", "-d", "byom_mic", "--rate=48000", "--channels=2", "--format=s16le",
                               "--latency-msec=20", "--raw"},
                              true));
    std::mutex mutex;
    std::vector<int16_t> heard;  // left channel
    std::atomic<int64_t> heardFrames{0};
    const int heardFd = fileno(meeting.Output());
    std::thread reader([&] {
        char chunk[4096];
        std::string carry;
        ssize_t n;
        while ((n = read(heardFd, chunk, sizeof(chunk))) > 0) {
            carry.append(chunk, size_t(n));
            const size_t frames = carry.size() / 4;
            std::lock_guard<std::mutex> lock(mutex);
            for (size_t i = 0; i < frames; ++i) {
                int16_t v;
                memcpy(&v, carry.data() + i * 4, 2);
                heard.push_back(v);
            }
            carry.erase(0, frames * 4);
            heardFrames = int64_t(heard.size());
        }
    });
    PcmBackendConfig cfg = Config("", AUD_PCM_DIRECT_SOURCE_PLAY, 48000, 2);
    PcmBackendHandle *dev = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(dev, nullptr);
    std::vector<int16_t> hush(960);
    const bool taken = vyra::test::WaitFor(
        [&] { return AudioWrite(dev, hush.data(), 1920) == 1920 && heardFrames.load() > 0; }, 30000);
    // The delay a meeting hears: how far into its recording the tone begins after the first of
    // it was written, and ends after the last (the recording runs on in real time, silence
    // where nothing plays).
    const int64_t firstWritten = heardFrames.load();
    int64_t lastWritten = firstWritten;
    for (int block = 0; taken && block < 600; ++block) {
        if (block == 300 || block == 400) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the writer stalls
        }
        const std::vector<int16_t> tone = Tone(1000, 48000, 2, 480, uint32_t(block) * 480u, 8000);
        ASSERT_EQ(AudioWrite(dev, tone.data(), 1920), 1920);
        lastWritten = heardFrames.load();
    }
    // Silence until the recording has the tone's end and a second more.
    for (int block = 0; taken && block < 3000 && heardFrames.load() < lastWritten + 48000; ++block) {
        ASSERT_EQ(AudioWrite(dev, hush.data(), 1920), 1920);
    }
    AudioClose(dev);
    meeting.EndProgram();
    reader.join();
    meeting.Stop();
    ASSERT_TRUE(taken) << "the writes were not taken, or the meeting's recorder delivered nothing";
    std::lock_guard<std::mutex> lock(mutex);
    size_t onset = size_t(firstWritten);
    while (onset < heard.size() && std::abs(heard[onset]) < 1000) {
        ++onset;
    }
    size_t last = heard.size();
    while (last > onset && std::abs(heard[last - 1]) < 1000) {
        --last;
    }
    ASSERT_LT(onset + 48000 * 5, last) << "the tone was not heard for long enough";
    // From half a second on (the sink's start), no hole.
    size_t quiet = 0, longestQuiet = 0;
    for (size_t i = onset + 24000; i < last; ++i) {
        quiet = std::abs(heard[i]) < 64 ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    const double startMs = double(int64_t(onset) - firstWritten) / 48.0;
    const double endMs = double(int64_t(last) - lastWritten) / 48.0;
    std::printf("[ virtual microphone ] the meeting hears the tone %.1f ms after its first write and %.1f ms after its "
                "last; longest quiet %zu samples across two 100 ms stalls\n",
                startMs, endMs, longestQuiet);
    EXPECT_LE(startMs, WIN_AUDIO_VIRTUAL_TARGET_MS + 100.0) << "the meeting's delay";
    EXPECT_LE(endMs, WIN_AUDIO_VIRTUAL_TARGET_MS + 100.0) << "the meeting's delay after the stalls";
    EXPECT_GE(endMs, WIN_AUDIO_VIRTUAL_TARGET_MS / 2.0) << "the buffer after the stalls, caught up";
    EXPECT_LT(longestQuiet, 240u) << "a hole in what the meeting hears";
}

// The monitor of the virtual audio device's speaker gives sound only while another program plays
// into the speaker: what this process plays there is not captured; pacat's tone is, from its
// start; once pacat ends, nothing is again.
TEST_F(WinAudioPulse, VirtualSpeakerGivesSoundOnlyWhileAnotherProgramPlays)
{
    const CaseSink sink("sink_name=CorvalinkVAudio rate=48000 channels=2");
    ASSERT_TRUE(sink.loaded());
    PcmBackendConfig cfg = Config("CorvalinkVAudio", AUD_PCM_DIRECT_STREAM_CAPTURE, 48000, 2);
    PcmBackendHandle *cap = AudioOpen(&cfg, AUD_BACKEND_WINAUDIO);
    ASSERT_NE(cap, nullptr);
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *own = AudioDevConnect("CorvalinkVAudio", AUDIODEV_PLAYBACK, 48000, 2, &mix, &err);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(AudioDevStart(own, 48000, 2, 7680, 0), AUDIODEV_OK);
    EXPECT_EQ(AudioDevUseWatchReadNow(UseWatchOf(cap)), 0);
    // This process's own tone, period by period as the server asks for it: the monitor carries
    // it, the capture gives none of it.
    std::vector<int16_t> block(960);
    uint32_t played = 0;
    for (int period = 0; period < 50; ++period) {
        uint32_t room = 0;
        ASSERT_EQ(AudioDevWaitWritable(own, 1920, 1000, &room), AUDIODEV_OK);
        if (room >= 1920) {
            const std::vector<int16_t> tone = Tone(500, 48000, 2, 480, played, 8000);
            ASSERT_EQ(AudioDevWrite(own, tone.data(), 1920), AUDIODEV_OK);
            played += 480;
        }
        EXPECT_EQ(AudioRead(cap, block.data(), 1920), AUD_BACKEND_READ_SHORT) << period;
    }

    // A meeting program's 1 kHz tone, from a file of 3 s.
    vyra::test::TempDir dir("vspk");
    ToolProcess meeting;
    ASSERT_TRUE(PlayFrom(&meeting, dir, "CorvalinkVAudio", Tone(1000, 48000, 2, 48000 * 3, 0, 8000)));
    std::vector<int16_t> heard;
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            if (AudioRead(cap, block.data(), 1920) == 1920) {
                heard.insert(heard.end(), block.begin(), block.end());
            }
            return heard.size() >= 48000u;  // half a second
        },
        30000));
    const std::vector<double> left = LeftChannel(heard, 2);
    EXPECT_GT(Goertzel(left, 1000, 48000), 100 * Goertzel(left, 1500, 48000)) << "the meeting's tone";
    meeting.Stop();
    EXPECT_EQ(AudioDevUseWatchReadNow(UseWatchOf(cap)), 0);
    EXPECT_EQ(AudioRead(cap, block.data(), 1920), AUD_BACKEND_READ_SHORT);
    EXPECT_EQ(hal_test::CountLine("1 audio_win: {CorvalinkVAudio} played into by another program: 0"), 2u);
    EXPECT_EQ(hal_test::CountLine("1 audio_win: {CorvalinkVAudio} played into by another program: 1"), 1u);
    AudioDevClose(own);
    AudioClose(cap);
}

}  // namespace
