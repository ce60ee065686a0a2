// The sound-server layer against a private PulseAudio server: finding devices, the mix format
// it reports in both modes, playback and record streams, and a stream whose sink goes away.
#include <dirent.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "audiodev_fault.h"
#include "vyra_audiodev.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

TEST(AudioDevNoServer, ConnectFailsWithoutAServer)
{
    setenv("PULSE_SERVER", "unix:/nonexistent/audiodev/native", 1);
    AudioDevFormat mix{};
    int32_t err = 0;
    EXPECT_EQ(AudioDevConnect("spk", AUDIODEV_PLAYBACK, 48000, 2, &mix, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_CONNECT);
    unsetenv("PULSE_SERVER");
    EXPECT_EQ(AudioDevConnect(nullptr, AUDIODEV_PLAYBACK, 48000, 2, &mix, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_PARAM);
}

// The layer's clock for the seam: a second passes at every look.
std::atomic<int64_t> g_clockNs{0};
int64_t FastClock()
{
    return g_clockNs += 1000000000LL;
}

// A server that takes the connection and never says a word: the connect gives up when the
// layer's clock says the wait is over, instead of hanging the caller.
TEST(AudioDevNoServer, ConnectGivesUpOnASilentServer)
{
    vyra::test::TempDir dir;
    std::string path = dir.path() + "/native";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(addr.sun_path));
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(fd, 4), 0);  // never accepted: the kernel completes the connect, nobody answers
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    AudioDevSetClock(FastClock);
    AudioDevFormat mix{};
    int32_t err = 0;
    EXPECT_EQ(AudioDevConnect("spk", AUDIODEV_RECORD, 48000, 2, &mix, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_CONNECT);
    AudioDevSetClock(nullptr);
    unsetenv("PULSE_SERVER");
    close(fd);
}

class AudioDev : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pulse_ = new vyra::test::PulseServer({
            "load-module module-null-sink sink_name=fspk rate=44100 channels=2 format=float32le",
            "load-module module-null-sink sink_name=ispk rate=48000 channels=2 format=s16le",
        });
    }
    static void TearDownTestSuite()
    {
        delete pulse_;
        pulse_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(pulse_->ready()); }
    void TearDown() override { AudioDevSetStrictFormat(0); }
    static vyra::test::PulseServer *pulse_;
};

vyra::test::PulseServer *AudioDev::pulse_ = nullptr;

TEST_F(AudioDev, FindsDevicesByNameAndReportsTheirFormat)
{
    struct Case {
        const char *device;
        AudioDevDirection direction;
        int32_t strict;
        AudioDevFormat expected;
    } cases[] = {
        {"fspk", AUDIODEV_PLAYBACK, 0, {48000, 1, AUDIODEV_KIND_FLOAT}},
        {"fspk", AUDIODEV_PLAYBACK, 1, {44100, 2, AUDIODEV_KIND_FLOAT}},
        {"fspk.monitor", AUDIODEV_RECORD, 1, {44100, 2, AUDIODEV_KIND_FLOAT}},
        {"ispk", AUDIODEV_PLAYBACK, 1, {48000, 2, AUDIODEV_KIND_INT}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.strict ? " strict" : " normal"));
        AudioDevSetStrictFormat(c.strict);
        AudioDevFormat mix{};
        int32_t err = 1;
        AudioDevStream *s = AudioDevConnect(c.device, c.direction, 48000, 1, &mix, &err);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(err, AUDIODEV_OK);
        EXPECT_EQ(mix.rate, c.expected.rate);
        EXPECT_EQ(mix.channels, c.expected.channels);
        EXPECT_EQ(mix.kind, c.expected.kind);
        AudioDevClose(s);
    }
    AudioDevFormat mix{};
    int32_t err = 0;
    EXPECT_EQ(AudioDevConnect("absent", AUDIODEV_PLAYBACK, 48000, 2, &mix, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_NOT_FOUND);
    // A sink is no source: its name finds no record device.
    EXPECT_EQ(AudioDevConnect("ispk", AUDIODEV_RECORD, 48000, 2, &mix, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_NOT_FOUND);
}

TEST_F(AudioDev, PlaybackIsHeardOnTheMonitorAndEndsWithItsSink)
{
    std::string index = vyra::test::PulseServer::Output("pactl load-module module-null-sink sink_name=tmp rate=48000 channels=2");
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *rec = AudioDevConnect("tmp.monitor", AUDIODEV_RECORD, 48000, 2, &mix, &err);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(AudioDevStart(rec, 48000, 2, 192000, 1920), AUDIODEV_OK);
    AudioDevStream *play = AudioDevConnect("tmp", AUDIODEV_PLAYBACK, 48000, 2, &mix, &err);
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(AudioDevStart(play, 48000, 2, 7680, 0), AUDIODEV_OK);
    EXPECT_GT(AudioDevBufferBytes(play), 0u);
    uint32_t writable = 0;
    ASSERT_EQ(AudioDevWritable(play, &writable), AUDIODEV_OK);
    EXPECT_LE(writable, AudioDevBufferBytes(play));
    std::vector<int16_t> block(960, 1000);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(AudioDevWrite(play, block.data(), 1920), AUDIODEV_OK);
    }
    // The monitor delivers what the sink played: the constant comes back.
    std::vector<int16_t> got(19200);
    bool heard = vyra::test::WaitFor([&] {
        uint32_t n = 0;
        if (AudioDevReadFragment(rec, got.data(), 38400, &n) != AUDIODEV_OK || n == 0) {
            return false;
        }
        for (uint32_t i = 0; i < n / 2 && i < got.size(); ++i) {
            if (got[i] == 1000) {
                return true;
            }
        }
        return false;
    });
    EXPECT_TRUE(heard);
    EXPECT_EQ(AudioDevCork(play), AUDIODEV_OK);

    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return AudioDevWritable(play, &writable) == AUDIODEV_E_INVALIDATED; }));
    EXPECT_EQ(AudioDevWrite(play, block.data(), 1920), AUDIODEV_E_INVALIDATED);
    uint32_t n = 0;
    EXPECT_TRUE(vyra::test::WaitFor([&] { return AudioDevReadFragment(rec, got.data(), 38400, &n) == AUDIODEV_E_INVALIDATED; }));
    AudioDevClose(play);
    AudioDevClose(rec);
    AudioDevClose(nullptr);
}

// The threads of this process.
size_t ThreadCount()
{
    size_t n = 0;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return 0;
    }
    while (const dirent *e = readdir(dir)) {
        n += (e->d_name[0] != '.') ? 1 : 0;
    }
    closedir(dir);
    return n;
}

// A playback stream's loop runs in its writer's thread: opening, waiting for room and writing
// start no thread; a record stream keeps a loop thread of its own.
TEST_F(AudioDev, PlaybackStreamRunsItsLoopInTheWritersThread)
{
    const size_t before = ThreadCount();
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *play = AudioDevConnect("ispk", AUDIODEV_PLAYBACK, 48000, 2, &mix, &err);
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(AudioDevStart(play, 48000, 2, 7680, 0), AUDIODEV_OK);
    std::vector<int16_t> block(960, 1000);
    for (int i = 0; i < 50; ++i) {
        uint32_t writable = 0;
        do {
            ASSERT_EQ(AudioDevWaitWritable(play, 1920, 100, &writable), AUDIODEV_OK);
        } while (writable < 1920);
        ASSERT_EQ(AudioDevWrite(play, block.data(), 1920), AUDIODEV_OK);
    }
    EXPECT_EQ(ThreadCount(), before);
    AudioDevStream *rec = AudioDevConnect("ispk.monitor", AUDIODEV_RECORD, 48000, 2, &mix, &err);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(ThreadCount(), before + 1);
    AudioDevClose(rec);
    AudioDevClose(play);
}

AudioDevOp g_failOp = AUDIODEV_OP_CONNECT;
int32_t g_failWith = AUDIODEV_OK;

int32_t FailOne(AudioDevOp op)
{
    return (op == g_failOp) ? g_failWith : AUDIODEV_OK;
}

TEST_F(AudioDev, FaultHookFailsTheChosenOperation)
{
    AudioDevSetFaultHook(FailOne);
    AudioDevFormat mix{};
    int32_t err = 0;
    g_failOp = AUDIODEV_OP_CONNECT;
    g_failWith = AUDIODEV_E_CONNECT;
    EXPECT_EQ(AudioDevConnect("ispk", AUDIODEV_PLAYBACK, 48000, 2, &mix, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_CONNECT);

    g_failOp = AUDIODEV_OP_START;
    g_failWith = AUDIODEV_E_STREAM;
    AudioDevStream *s = AudioDevConnect("ispk", AUDIODEV_PLAYBACK, 48000, 2, &mix, &err);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AudioDevStart(s, 48000, 2, 7680, 0), AUDIODEV_E_STREAM);
    AudioDevClose(s);

    g_failOp = AUDIODEV_OP_WRITE;
    g_failWith = AUDIODEV_E_INVALIDATED;
    s = AudioDevConnect("ispk", AUDIODEV_PLAYBACK, 48000, 2, &mix, &err);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(AudioDevStart(s, 48000, 2, 7680, 0), AUDIODEV_OK);
    std::vector<int16_t> block(960);
    EXPECT_EQ(AudioDevWrite(s, block.data(), 1920), AUDIODEV_E_INVALIDATED);
    AudioDevSetFaultHook(nullptr);
    EXPECT_EQ(AudioDevWrite(s, block.data(), 1920), AUDIODEV_OK);
    AudioDevClose(s);
}

}  // namespace
