// The sound-server layer against a private PulseAudio server: finding devices, the mix format
// it reports in both modes, playback and record streams, and a stream whose sink goes away.
#include <dirent.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audiodev_fault.h"
#include "audiodev_record_ring.h"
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

// The record backlog against a plain list of fragments: pushes and pops in a pattern that wraps
// the byte ring, fills the fragment ring, overflows the byte ring and brings holes and fragments
// larger than the ring; each pop gives the oldest fragment the list still holds, byte for byte.
TEST(AudioDevRecordRing, KeepsTheNewestFragmentsInOrderAcrossWraps)
{
    constexpr size_t kBytes = 100;
    constexpr size_t kFragments = 4;
    audiodev::RecordRing ring;
    ring.Reset(kBytes, kFragments);
    std::vector<std::vector<uint8_t>> model;
    size_t modelBytes = 0;
    uint64_t modelDropped = 0;
    uint8_t next = 1;
    auto push = [&](size_t n, bool hole) {
        std::vector<uint8_t> f(n, 0);
        for (uint8_t &b : f) {
            b = hole ? 0 : next++;
        }
        ring.Push(hole ? nullptr : f.data(), n);
        if (n > kBytes) {
            f.erase(f.begin(), f.begin() + static_cast<long>(n - kBytes));
            modelDropped += n - kBytes;
        }
        while (!model.empty() && (modelBytes + f.size() > kBytes || model.size() == kFragments)) {
            modelBytes -= model.front().size();
            modelDropped += model.front().size();
            model.erase(model.begin());
        }
        modelBytes += f.size();
        model.push_back(f);
        EXPECT_EQ(ring.Dropped(), modelDropped) << "every byte the ring let go is counted";
    };
    auto pop = [&](size_t capacity) {
        std::vector<uint8_t> out(capacity, 0xEE);
        const size_t n = ring.Pop(out.data(), capacity);
        ASSERT_FALSE(model.empty());
        const std::vector<uint8_t> want = model.front();
        modelBytes -= want.size();
        model.erase(model.begin());
        ASSERT_EQ(n, want.size());
        const size_t copied = n < capacity ? n : capacity;
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + static_cast<long>(copied), out.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(copied), out.end(), [](uint8_t b) { return b == 0xEE; }));
    };
    const struct {
        char op;  // p push, h push a hole, o pop
        size_t n;  // bytes pushed, or the pop's capacity
    } steps[] = {{'p', 30}, {'p', 30}, {'o', 64}, {'p', 50}, {'o', 10}, {'p', 40}, {'p', 5}, {'p', 5}, {'p', 5},
                 {'o', 64}, {'h', 20}, {'p', 70}, {'o', 64}, {'o', 64}, {'p', 130}, {'o', 200}, {'p', 1},
                 {'p', 99}, {'o', 1}, {'o', 99}};
    for (const auto &st : steps) {
        if (st.op == 'o') {
            pop(st.n);
        } else {
            push(st.n, st.op == 'h');
        }
        ASSERT_EQ(ring.Fragments(), model.size());
        ASSERT_EQ(ring.Bytes(), modelBytes);
    }
    EXPECT_TRUE(ring.Empty());
    uint8_t probe = 0;
    EXPECT_EQ(ring.Pop(&probe, 1), 0u);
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

// What a null sink plays, read from its monitor in 40 ms fragments by a reader that waits for
// each one (as the capture thread does): a counting signal played by the server's own player
// arrives whole and in order, every byte once, each wait ending with a fragment to read.
TEST_F(AudioDev, RecordStreamWaitedOnDeliversWholeFragmentsInOrder)
{
    std::string index = vyra::test::PulseServer::Output(
        "pactl load-module module-null-sink sink_name=cnt rate=48000 channels=2 norewinds=1");
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *rec = AudioDevConnect("cnt.monitor", AUDIODEV_RECORD, 48000, 2, &mix, &err);
    ASSERT_NE(rec, nullptr);
    constexpr uint32_t kFragment = 7680;  // 40 ms, four 10 ms frames
    ASSERT_EQ(AudioDevStart(rec, 48000, 2, 192000, kFragment), AUDIODEV_OK);

    constexpr uint32_t kTotal = 48000 * 2;  // two seconds of the count
    constexpr uint32_t kWrap = 20000;
    vyra::test::TempDir dir;
    const std::string file = dir.path() + "/count.raw";
    {
        std::vector<int16_t> pcm((kTotal + 24000) * 2, 0);  // half a second of silence behind it
        for (uint32_t k = 0; k < kTotal; ++k) {
            pcm[2 * k] = pcm[2 * k + 1] = static_cast<int16_t>(1 + k % kWrap);
        }
        FILE *f = fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(pcm.data(), 2, pcm.size(), f), pcm.size());
        fclose(f);
    }
    std::atomic<bool> played{false};
    std::vector<int16_t> left;
    uint32_t waits = 0, emptyWaits = 0, oddFragments = 0;
    std::thread reader([&] {
        std::vector<int16_t> buf(19200);
        uint32_t counted = 0;
        uint32_t quietAfterPlay = 0;
        while (counted < kTotal && quietAfterPlay < 100) {
            uint32_t readable = 0;
            if (AudioDevWaitReadable(rec, 10000, &readable) != AUDIODEV_OK) {
                break;
            }
            ++waits;
            emptyWaits += (readable == 0) ? 1 : 0;
            quietAfterPlay += played.load() ? 1 : 0;
            for (;;) {
                uint32_t n = 0;
                if (AudioDevReadFragment(rec, buf.data(), 38400, &n) != AUDIODEV_OK || n == 0) {
                    break;
                }
                oddFragments += (n % 4 != 0) ? 1 : 0;
                for (uint32_t i = 0; i < n / 4; ++i) {
                    left.push_back(buf[2 * i]);
                    counted += (buf[2 * i] != 0) ? 1 : 0;
                }
            }
        }
    });
    EXPECT_EQ(vyra::test::PulseServer::Run("pacat --raw --format=s16le --rate=48000 --channels=2 --device=cnt " + file),
              0);
    played = true;
    reader.join();
    AudioDevClose(rec);
    EXPECT_EQ(pulse_->Pactl("unload-module " + index), 0);

    EXPECT_GT(waits, 0u);
    EXPECT_EQ(emptyWaits, 0u);  // the monitor delivers all the time: no wait ran out empty
    EXPECT_EQ(oddFragments, 0u);
    // Zeros are the idle sink's silence (before the count, or where a late player left a gap);
    // the order of the counted samples alone tells of a lost or repeated one.
    uint32_t breaks = 0, counted = 0;
    int16_t expect = 1;
    for (size_t i = 0; i < left.size() && counted < kTotal; ++i) {
        if (left[i] == 0) {
            continue;
        }
        if (left[i] != expect) {
            if (breaks < 5) {
                ADD_FAILURE() << "break at counted sample " << counted << ": " << left[i] << " instead of " << expect;
            }
            ++breaks;
            expect = left[i];
        }
        expect = static_cast<int16_t>(expect % kWrap + 1);
        ++counted;
    }
    EXPECT_EQ(breaks, 0u);
    EXPECT_EQ(counted, kTotal);
}

// A reader that asked for 40 ms fragments is woken once 40 ms are recorded, also while another
// reader of the same monitor asks for 5 ms and the server hands the source's sound to both in
// 5 ms pieces: a second of sound takes about 25 waits (one more where a piece came between the
// reader's last read and its next wait, which then returns at once), not 200 (the engine's
// cycles behind the share's capture ran once for each piece). What it reads is every piece.
TEST_F(AudioDev, RecordReaderIsWokenForItsWholeFragmentWhenTheServerSendsSmallerPieces)
{
    std::string index = vyra::test::PulseServer::Output(
        "pactl load-module module-null-sink sink_name=pieces rate=48000 channels=2 norewinds=1");
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *fine = AudioDevConnect("pieces.monitor", AUDIODEV_RECORD, 48000, 2, &mix, &err);
    ASSERT_NE(fine, nullptr);
    ASSERT_EQ(AudioDevStart(fine, 48000, 2, 192000, 960), AUDIODEV_OK);  // 5 ms
    AudioDevStream *rec = AudioDevConnect("pieces.monitor", AUDIODEV_RECORD, 48000, 2, &mix, &err);
    ASSERT_NE(rec, nullptr);
    constexpr uint32_t kFragment = 7680;  // 40 ms
    ASSERT_EQ(AudioDevStart(rec, 48000, 2, 192000, kFragment), AUDIODEV_OK);

    std::vector<uint8_t> buf(38400);
    auto drain = [&](AudioDevStream *s, uint32_t *pieces) {
        uint32_t total = 0, n = 0;
        while (AudioDevReadFragment(s, buf.data(), static_cast<uint32_t>(buf.size()), &n) == AUDIODEV_OK && n != 0) {
            total += n;
            *pieces += 1;
        }
        return total;
    };
    // What the start left in the backlog is read away first.
    uint32_t pieces = 0, ignored = 0;
    uint32_t readable = 0;
    ASSERT_EQ(AudioDevWaitReadable(rec, 10000, &readable), AUDIODEV_OK);
    (void)drain(rec, &ignored);
    constexpr uint32_t kSecond = 192000;
    uint32_t waits = 0, bytes = 0;
    while (bytes < kSecond) {
        (void)drain(fine, &ignored);
        ASSERT_EQ(AudioDevWaitReadable(rec, 10000, &readable), AUDIODEV_OK);
        ASSERT_GT(readable, 0u) << "nothing recorded within ten seconds";
        ++waits;
        bytes += drain(rec, &pieces);
    }
    EXPECT_LE(waits, 2u * (kSecond / kFragment) + 4u) << "the reader was woken for pieces of its fragment";
    // The server did send smaller pieces: without them the test shows nothing.
    ASSERT_GT(pieces, 0u);
    EXPECT_LT(bytes / pieces, kFragment) << "the server sent whole fragments";
    AudioDevClose(rec);
    AudioDevClose(fine);
    EXPECT_EQ(pulse_->Pactl("unload-module " + index), 0);
}

// A reader waiting on a source that records nothing (its sink suspended) is woken by
// AudioDevWake, also when the wake comes before the wait, and by the end of the stream, which
// the next read then reports.
TEST_F(AudioDev, WaitForRecordedDataEndsOnWakeAndOnTheStreamsEnd)
{
    std::string index =
        vyra::test::PulseServer::Output("pactl load-module module-null-sink sink_name=quiet rate=48000 channels=2");
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *rec = AudioDevConnect("quiet.monitor", AUDIODEV_RECORD, 48000, 2, &mix, &err);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(AudioDevStart(rec, 48000, 2, 192000, 1920), AUDIODEV_OK);
    uint32_t readable = 0;
    ASSERT_EQ(pulse_->Pactl("suspend-sink quiet 1"), 0);
    // What came before the suspension is read away: then nothing more comes.
    std::vector<int16_t> buf(19200);
    ASSERT_TRUE(vyra::test::WaitFor([&] {
        uint32_t n = 0;
        while (AudioDevReadFragment(rec, buf.data(), 38400, &n) == AUDIODEV_OK && n != 0) {
        }
        return AudioDevWaitReadable(rec, 200, &readable) == AUDIODEV_OK && readable == 0;
    }, 30000));

    constexpr uint32_t kForEver = 24u * 3600u * 1000u;
    AudioDevWake(rec);
    EXPECT_EQ(AudioDevWaitReadable(rec, kForEver, &readable), AUDIODEV_OK);
    EXPECT_EQ(readable, 0u);

    std::atomic<int> woken{0};
    std::thread waiter([&] {
        uint32_t n = 0;
        (void)AudioDevWaitReadable(rec, kForEver, &n);
        woken = 1;
    });
    AudioDevWake(rec);
    waiter.join();
    EXPECT_EQ(woken.load(), 1);

    std::thread ended([&] {
        uint32_t n = 0;
        (void)AudioDevWaitReadable(rec, kForEver, &n);
        woken = 2;
    });
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    ended.join();
    EXPECT_EQ(woken.load(), 2);
    uint32_t n = 0;
    EXPECT_TRUE(vyra::test::WaitFor([&] { return AudioDevReadFragment(rec, buf.data(), 38400, &n) == AUDIODEV_E_INVALIDATED; }));
    EXPECT_EQ(AudioDevWaitReadable(rec, kForEver, &readable), AUDIODEV_E_INVALIDATED);
    AudioDevClose(rec);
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
// start no thread; a record stream, whose reader runs its loop too, keeps a thread of its own
// for a reader held up.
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
    ASSERT_EQ(AudioDevStart(rec, 48000, 2, 192000, 1920), AUDIODEV_OK);
    std::vector<uint8_t> got(38400);
    for (int i = 0; i < 20; ++i) {
        uint32_t readable = 0, n = 0;
        ASSERT_EQ(AudioDevWaitReadable(rec, 10000, &readable), AUDIODEV_OK);
        while (AudioDevReadFragment(rec, got.data(), static_cast<uint32_t>(got.size()), &n) == AUDIODEV_OK && n != 0) {
        }
    }
    EXPECT_EQ(ThreadCount(), before + 1);
    AudioDevClose(rec);
    EXPECT_EQ(ThreadCount(), before);
    AudioDevClose(play);
}

// The voluntary context switches of each thread of this process so far, by thread id.
std::vector<std::pair<long, uint64_t>> ThreadSwitches()
{
    std::vector<std::pair<long, uint64_t>> out;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return out;
    }
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        FILE *f = fopen((std::string("/proc/self/task/") + e->d_name + "/status").c_str(), "r");
        if (f == nullptr) {
            continue;
        }
        char line[256];
        while (fgets(line, sizeof(line), f) != nullptr) {
            unsigned long long n = 0;
            if (sscanf(line, "voluntary_ctxt_switches: %llu", &n) == 1) {
                out.emplace_back(std::atol(e->d_name), n);
            }
        }
        fclose(f);
    }
    closedir(dir);
    return out;
}

// A still share's capture wakes once for each long fragment of its sink's silence, and nothing
// else of the process wakes for it: the reader waiting for sound takes the server's fragment
// itself. Over two seconds of 80 ms fragments (25 of them) the reader wakes about 25 times and
// every other thread of the process (the main one waits for the reader) next to never; with a
// loop thread between the server and the reader, that thread woke once a fragment too.
TEST_F(AudioDev, ARecordStreamsFragmentWakesItsReaderAndNoOtherThread)
{
    const std::string index = vyra::test::PulseServer::Output(
        "pactl load-module module-null-sink sink_name=still rate=48000 channels=2 norewinds=1");
    ASSERT_FALSE(index.empty());
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *rec = AudioDevConnect("still.monitor", AUDIODEV_RECORD, 48000, 2, &mix, &err);
    ASSERT_NE(rec, nullptr);
    constexpr uint32_t kFragment = 15360;  // 80 ms
    ASSERT_EQ(AudioDevStart(rec, 48000, 2, 192000, kFragment), AUDIODEV_OK);
    constexpr uint32_t kFragments = 25;
    uint64_t readerWakes = 0, otherWakes = 0, bytes = 0;
    bool ended = false;
    std::thread reader([&] {
        const long self = static_cast<long>(gettid());
        std::vector<uint8_t> got(38400);
        auto read = [&](uint32_t fragments) {
            uint64_t taken = 0;
            while (taken < uint64_t(fragments) * kFragment) {
                uint32_t readable = 0, n = 0;
                if (AudioDevWaitReadable(rec, 10000, &readable) != AUDIODEV_OK) {
                    ended = true;
                    return taken;
                }
                while (AudioDevReadFragment(rec, got.data(), static_cast<uint32_t>(got.size()), &n) == AUDIODEV_OK &&
                       n != 0) {
                    taken += n;
                }
            }
            return taken;
        };
        (void)read(4);  // the stream's start, and what the server held before it ran
        const auto before = ThreadSwitches();
        bytes = read(kFragments);
        for (const auto &[tid, n] : ThreadSwitches()) {
            const auto was = std::find_if(before.begin(), before.end(), [&](const auto &b) { return b.first == tid; });
            const uint64_t woke = n - (was != before.end() ? was->second : 0u);
            (tid == self ? readerWakes : otherWakes) += woke;
        }
    });
    reader.join();
    AudioDevClose(rec);
    EXPECT_EQ(pulse_->Pactl("unload-module " + index), 0);
    ASSERT_FALSE(ended);
    std::printf("%llu bytes in %u fragments: the reader woke %llu times, the process's other threads %llu\n",
                (unsigned long long)bytes, kFragments, (unsigned long long)readerWakes,
                (unsigned long long)otherWakes);
    EXPECT_LE(readerWakes, 2u * kFragments + 4u) << "the reader woke for pieces of its fragments";
    EXPECT_LE(otherWakes, kFragments / 5u) << "another thread woke for the reader's fragments";
}

// A reader held up away from its wait (a busy machine, a long step) loses only what its backlog
// cannot hold, and that from the oldest, counted: what the server sends meanwhile goes into the
// backlog without the reader, which runs the stream's loop itself otherwise. Held up past the
// backlog's two seconds, its reader finds the loss counted before it reads again, and then reads
// the backlog's newest two seconds.
TEST_F(AudioDev, ARecordStreamsReaderHeldUpFindsTheBacklogAndItsLossCounted)
{
    const std::string index = vyra::test::PulseServer::Output(
        "pactl load-module module-null-sink sink_name=held rate=48000 channels=2 norewinds=1");
    ASSERT_FALSE(index.empty());
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *rec = AudioDevConnect("held.monitor", AUDIODEV_RECORD, 48000, 2, &mix, &err);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(AudioDevStart(rec, 48000, 2, 192000, 1920), AUDIODEV_OK);
    std::vector<uint8_t> got(38400);
    uint32_t readable = 0, n = 0;
    ASSERT_EQ(AudioDevWaitReadable(rec, 10000, &readable), AUDIODEV_OK);
    while (AudioDevReadFragment(rec, got.data(), static_cast<uint32_t>(got.size()), &n) == AUDIODEV_OK && n != 0) {
    }
    // The reader stays away: nothing here runs the stream's loop (the count is read beside it).
    uint64_t dropped = 0;
    EXPECT_TRUE(vyra::test::WaitFor(
        [&] { return AudioDevRecordDropped(rec, &dropped) == AUDIODEV_OK && dropped > 0u; }, 30000))
        << "what came while the reader was away did not reach the backlog";
    uint64_t bytes = 0;
    while (AudioDevReadFragment(rec, got.data(), static_cast<uint32_t>(got.size()), &n) == AUDIODEV_OK && n != 0) {
        bytes += n;
    }
    std::printf("held up: %llu bytes dropped, %llu read after\n", (unsigned long long)dropped,
                (unsigned long long)bytes);
    EXPECT_GE(bytes, 192000u * 19u / 10u) << "the backlog's newest two seconds";
    AudioDevClose(rec);
    EXPECT_EQ(pulse_->Pactl("unload-module " + index), 0);
}

// The microseconds of "Buffer Latency" plus "Sink Latency" pactl reports for the one stream
// playing into sink ispk; -1 when it reports none.
int64_t PactlDelayUs()
{
    const std::string list = vyra::test::PulseServer::Output("pactl list sink-inputs");
    auto field = [&](const char *name) -> int64_t {
        const size_t at = list.find(name);
        return at == std::string::npos ? -1 : std::atoll(list.c_str() + at + std::strlen(name));
    };
    const int64_t buffer = field("Buffer Latency: "), sink = field("Sink Latency: ");
    return buffer < 0 || sink < 0 ? -1 : buffer + sink;
}

// What a playback stream holds ahead of its sink, from the server's timing: three seconds written
// at once, past the two the server asks for, are all seen, as pactl sees them, and the delay falls
// as the sink plays, at the pace of this machine's clock.
TEST_F(AudioDev, PlaybackDelayIsTheServersOwnAlsoPastTheBuffersTarget)
{
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *play = AudioDevConnect("ispk", AUDIODEV_PLAYBACK, 48000, 2, &mix, &err);
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(AudioDevStart(play, 48000, 2, 0, 0), AUDIODEV_OK);
    const std::vector<int16_t> second(48000 * 2, 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(AudioDevWrite(play, second.data(), uint32_t(second.size() * 2)), AUDIODEV_OK);
    }
    int64_t usec = 0;
    ASSERT_TRUE(vyra::test::WaitFor([&] { return AudioDevPlaybackDelay(play, &usec) == AUDIODEV_OK; }));
    // Reports come while the stream is read, as the writer reads it with every frame: those from
    // before the sink started playing what was written are left behind first.
    const auto warm = std::chrono::steady_clock::now();
    ASSERT_TRUE(vyra::test::WaitFor([&] {
        return AudioDevPlaybackDelay(play, &usec) == AUDIODEV_OK &&
               std::chrono::steady_clock::now() - warm >= std::chrono::milliseconds(300);
    }));
    const int64_t target = int64_t(AudioDevBufferBytes(play)) * 1000000 / (48000 * 4);
    EXPECT_GT(usec, target) << "three seconds written, past the " << target << " us the server asks for";
    EXPECT_LE(usec, 3200000);
    // The server's own client: its reading lies between ours just before and just after it.
    int64_t before = 0, after = 0;
    ASSERT_EQ(AudioDevPlaybackDelay(play, &before), AUDIODEV_OK);
    const int64_t pactl = PactlDelayUs();
    ASSERT_EQ(AudioDevPlaybackDelay(play, &after), AUDIODEV_OK);
    EXPECT_LE(pactl, before + 30000);
    EXPECT_GE(pactl, after - 30000);
    // Half a second later on this machine's clock the delay is read live: it went down, by no more
    // than the time that passed (a sound server the machine starves plays less than that, so the
    // lower side is the server's own reading again, taken between two of ours).
    const auto t0 = std::chrono::steady_clock::now();
    int64_t d0 = 0, d1 = 0;
    ASSERT_EQ(AudioDevPlaybackDelay(play, &d0), AUDIODEV_OK);
    ASSERT_TRUE(vyra::test::WaitFor([&] {
        return AudioDevPlaybackDelay(play, &d1) == AUDIODEV_OK &&
               std::chrono::steady_clock::now() - t0 >= std::chrono::milliseconds(500);
    }));
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GT(d0 - d1, 0) << "the delay half a second later is a new reading";
    EXPECT_LE(d0 - d1, elapsed + 30000);
    const int64_t pactlLater = PactlDelayUs();
    ASSERT_EQ(AudioDevPlaybackDelay(play, &after), AUDIODEV_OK);
    EXPECT_LE(pactlLater, d1 + 30000);
    EXPECT_GE(pactlLater, after - 30000);
    AudioDevStream *rec = AudioDevConnect("ispk.monitor", AUDIODEV_RECORD, 48000, 2, &mix, &err);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(AudioDevPlaybackDelay(rec, &usec), AUDIODEV_E_PARAM) << "a record stream has no playback delay";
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
