// The use watch against a private PulseAudio server: other processes (the test's own meeting
// client, parec, pacat) play into and record from the installer's kind of virtual devices, and
// the watch follows them; this process's own streams, corked streams, streams on other endpoints
// and streams of the server's modules never count.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audiodev_use_internal.h"
#include "vyra_audiodev.h"
#include "vyra_audiodev_use.h"
#include "vyra_test_exec.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"

namespace audiodev_use_test {

using vyra::test::PulseServer;

// The installer's kind of virtual devices: a speaker programs play into, and a microphone made of
// the monitor of a sink of its own, remapped; beside them the PC's own speaker.
const std::vector<std::string> kScript = {
    "load-module module-null-sink sink_name=spk rate=48000 channels=2",
    "load-module module-null-sink sink_name=vspk rate=48000 channels=2",
    "load-module module-null-sink sink_name=vmicsink rate=48000 channels=2",
    "load-module module-remap-source source_name=vmic master=vmicsink.monitor",
    "set-default-sink spk",
};

// Every answer a watch gave, in order.
struct Answers {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int32_t> seen;

    static void On(int32_t inUse, void *user)
    {
        auto *a = static_cast<Answers *>(user);
        std::lock_guard<std::mutex> lock(a->mu);
        a->seen.push_back(inUse);
        a->cv.notify_all();
    }
    // Waits for an answer of that value after the first `after` answers.
    bool WaitFor(int32_t value, size_t after = 0)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] {
            for (size_t i = after; i < seen.size(); ++i) {
                if (seen[i] == value) {
                    return true;
                }
            }
            return false;
        });
    }
    std::vector<int32_t> Seen()
    {
        std::lock_guard<std::mutex> lock(mu);
        return seen;
    }
};

// Another program on the server: a child process with its standard input and output on pipes,
// ended by its pid on every exit path.
class Peer {
public:
    bool Start(const std::vector<std::string> &args)
    {
        vyra::test::ExecList argv(args);
        vyra::test::ExecList envp(vyra::test::EnvironmentWith({}));
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) {
            return false;
        }
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            execve(argv.front(), argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        return pid_ > 0;
    }
    ~Peer() { Stop(); }
    // The next line the child prints; empty when it printed none in 30 s or ended.
    std::string Line()
    {
        for (;;) {
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd p{fromChild_, POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0) {
                return {};
            }
            char chunk[256];
            const ssize_t n = read(fromChild_, chunk, sizeof(chunk));
            if (n <= 0) {
                return {};
            }
            buffer_.append(chunk, size_t(n));
        }
    }
    bool Say(const std::string &line)
    {
        const std::string text = line + "\n";
        return write(toChild_, text.data(), text.size()) == ssize_t(text.size());
    }
    // Ends the child: its input closed (the meeting client leaves), then SIGTERM (parec, pacat).
    void Stop()
    {
        if (toChild_ >= 0) {
            close(toChild_);
            toChild_ = -1;
        }
        vyra::test::EndChild(&pid_);
        if (fromChild_ >= 0) {
            close(fromChild_);
            fromChild_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffer_;
};

std::string Client()
{
    return USE_CLIENT;
}

// The meeting client with one stream, started and waited for until the server holds it.
bool StartClient(Peer *peer, const char *how, const std::string &device, bool corked)
{
    return peer->Start({Client(), how, device, corked ? "1" : "0"}) && peer->Line() == "ready";
}

class AudioDevUseWatches : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pulse_ = new PulseServer(kScript); }
    static void TearDownTestSuite()
    {
        delete pulse_;
        pulse_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(pulse_->ready()); }
    // A watch whose answers go to `answers`, its first answer given.
    AudioDevUseWatch *Open(const char *sink, AudioDevUse use, Answers *answers)
    {
        int32_t err = 1;
        AudioDevUseWatch *w = AudioDevUseWatchOpen(sink, use, Answers::On, answers, &err);
        EXPECT_NE(w, nullptr) << sink;
        EXPECT_EQ(err, AUDIODEV_OK);
        EXPECT_EQ(answers->Seen(), std::vector<int32_t>{0}) << "the first answer, given before the open returns";
        return w;
    }
    static PulseServer *pulse_;
};

PulseServer *AudioDevUseWatches::pulse_ = nullptr;

struct UseCase {
    const char *name;
    const char *sink;  // the watched sink
    AudioDevUse use;
    const char *how;   // what the other program does: "play" or "record"
    const char *device;
    const char *elsewhere;  // the same on an endpoint the sink does not feed
};

const UseCase kCases[] = {
    {"the virtual microphone recorded", "vmicsink", AUDIODEV_USE_RECORDED, "record", "vmic", "spk.monitor"},
    {"the monitor of its sink recorded", "vmicsink", AUDIODEV_USE_RECORDED, "record", "vmicsink.monitor", "vspk.monitor"},
    {"the speaker played into", "vspk", AUDIODEV_USE_PLAYED, "play", "vspk", "spk"},
};

// Another program's stream uses the sink from its start to its end; a corked one does not until
// it is uncorked, and no longer once corked again; one on another endpoint never does.
TEST_F(AudioDevUseWatches, FollowOtherProgramsStreams)
{
    for (const UseCase &c : kCases) {
        SCOPED_TRACE(c.name);
        Answers answers;
        AudioDevUseWatch *w = Open(c.sink, c.use, &answers);
        ASSERT_NE(w, nullptr);

        Peer other;
        ASSERT_TRUE(StartClient(&other, c.how, c.elsewhere, false));
        EXPECT_EQ(AudioDevUseWatchReadNow(w), 0) << "a stream on another endpoint";

        Peer meeting;
        ASSERT_TRUE(StartClient(&meeting, c.how, c.device, false));
        EXPECT_TRUE(answers.WaitFor(1)) << "the stream's start";
        EXPECT_EQ(AudioDevUseWatchInUse(w), 1);
        meeting.Stop();
        EXPECT_TRUE(answers.WaitFor(0, 1)) << "the stream's end";
        EXPECT_EQ(AudioDevUseWatchInUse(w), 0);
        EXPECT_EQ(answers.Seen(), (std::vector<int32_t>{0, 1, 0}));

        Peer paused;
        ASSERT_TRUE(StartClient(&paused, c.how, c.device, true));
        EXPECT_EQ(AudioDevUseWatchReadNow(w), 0) << "a corked stream";
        ASSERT_TRUE(paused.Say("uncork"));
        ASSERT_EQ(paused.Line(), "corked 0");
        EXPECT_TRUE(answers.WaitFor(1, 3)) << "uncorked";
        ASSERT_TRUE(paused.Say("cork"));
        ASSERT_EQ(paused.Line(), "corked 1");
        EXPECT_TRUE(answers.WaitFor(0, 4)) << "corked again";
        EXPECT_EQ(AudioDevUseWatchReadNow(w), 0);
        EXPECT_EQ(answers.Seen(), (std::vector<int32_t>{0, 1, 0, 1, 0}));
        AudioDevUseWatchClose(w);
    }
}

// The sound server's own tools as the other program: pacat recording the virtual microphone,
// pacat playing into the speaker, each ended by a signal as a user would.
TEST_F(AudioDevUseWatches, FollowTheServersTools)
{
    struct Tool {
        const char *sink;
        AudioDevUse use;
        std::vector<std::string> args;
    };
    const Tool tools[] = {
        {"vmicsink", AUDIODEV_USE_RECORDED, {"/usr/bin/pacat", "--record", "--device=vmic", "--raw", "--latency-msec=20"}},
        {"vspk", AUDIODEV_USE_PLAYED, {"/usr/bin/pacat", "--playback", "--device=vspk", "--raw", "/dev/zero"}},
    };
    for (const Tool &t : tools) {
        SCOPED_TRACE(t.args[0]);
        Answers answers;
        AudioDevUseWatch *w = Open(t.sink, t.use, &answers);
        ASSERT_NE(w, nullptr);
        Peer tool;
        ASSERT_TRUE(tool.Start(t.args));
        EXPECT_TRUE(answers.WaitFor(1));
        tool.Stop();
        EXPECT_TRUE(answers.WaitFor(0, 1));
        AudioDevUseWatchClose(w);
    }
}

// This process's own streams feed and drain the virtual devices (the device code's playback into
// the microphone's sink, its recording of the speaker's monitor) and may record the virtual
// microphone or play into the speaker too: none of them counts, and the remapped source's own
// reading of its master neither; another program's stream still does beside them.
TEST_F(AudioDevUseWatches, OwnStreamsDoNotCount)
{
    Answers micAnswers, spkAnswers;
    AudioDevUseWatch *mic = Open("vmicsink", AUDIODEV_USE_RECORDED, &micAnswers);
    AudioDevUseWatch *spk = Open("vspk", AUDIODEV_USE_PLAYED, &spkAnswers);
    ASSERT_NE(mic, nullptr);
    ASSERT_NE(spk, nullptr);
    struct Own {
        const char *device;
        AudioDevDirection direction;
    };
    const Own own[] = {{"vmicsink", AUDIODEV_PLAYBACK},
                       {"vmic", AUDIODEV_RECORD},
                       {"vmicsink.monitor", AUDIODEV_RECORD},
                       {"vspk", AUDIODEV_PLAYBACK},
                       {"vspk.monitor", AUDIODEV_RECORD}};
    std::vector<AudioDevStream *> streams;
    for (const Own &o : own) {
        AudioDevFormat mix{};
        int32_t err = 0;
        AudioDevStream *s = AudioDevConnect(o.device, o.direction, 48000, 2, &mix, &err);
        ASSERT_NE(s, nullptr) << o.device << " " << err;
        streams.push_back(s);
        ASSERT_EQ(AudioDevStart(s, 48000, 2, 19200, 1920), AUDIODEV_OK) << o.device;
        if (o.direction == AUDIODEV_PLAYBACK) {
            std::vector<int16_t> quiet(9600);
            ASSERT_EQ(AudioDevWrite(s, quiet.data(), uint32_t(quiet.size() * 2)), AUDIODEV_OK);
        }
    }
    EXPECT_EQ(AudioDevUseWatchReadNow(mic), 0);
    EXPECT_EQ(AudioDevUseWatchReadNow(spk), 0);

    Peer meeting;
    ASSERT_TRUE(StartClient(&meeting, "record", "vmic", false));
    EXPECT_TRUE(micAnswers.WaitFor(1)) << "another program beside this one's streams";
    EXPECT_EQ(AudioDevUseWatchReadNow(spk), 0);
    meeting.Stop();
    EXPECT_TRUE(micAnswers.WaitFor(0, 1));
    EXPECT_EQ(spkAnswers.Seen(), std::vector<int32_t>{0});
    for (AudioDevStream *s : streams) {
        AudioDevClose(s);
    }
    AudioDevUseWatchClose(mic);
    AudioDevUseWatchClose(spk);
}

// A sink that is not there is used by nobody; loaded later (the virtual device shown again) the
// watch finds it and its players; unloaded under them (hidden), they are moved away and it is
// used by nobody again.
TEST_F(AudioDevUseWatches, FollowTheSinkComingAndGoing)
{
    Answers answers;
    AudioDevUseWatch *w = Open("late", AUDIODEV_USE_PLAYED, &answers);
    ASSERT_NE(w, nullptr);
    const std::string module = PulseServer::Output("pactl load-module module-null-sink sink_name=late");
    ASSERT_FALSE(module.empty());
    Peer meeting;
    ASSERT_TRUE(StartClient(&meeting, "play", "late", false));
    EXPECT_TRUE(answers.WaitFor(1));
    ASSERT_EQ(pulse_->Pactl("unload-module " + module), 0);
    EXPECT_TRUE(answers.WaitFor(0, 1));
    EXPECT_EQ(AudioDevUseWatchReadNow(w), 0);
    AudioDevUseWatchClose(w);
}

TEST_F(AudioDevUseWatches, RefuseWhatCannotBeWatched)
{
    int32_t err = 0;
    EXPECT_EQ(AudioDevUseWatchOpen(nullptr, AUDIODEV_USE_PLAYED, nullptr, nullptr, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_PARAM);
    EXPECT_EQ(AudioDevUseWatchOpen("", AUDIODEV_USE_PLAYED, nullptr, nullptr, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_PARAM);
    EXPECT_EQ(AudioDevUseWatchOpen("vspk", static_cast<AudioDevUse>(3), nullptr, nullptr, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_PARAM);
    EXPECT_EQ(AudioDevUseWatchInUse(nullptr), 0);
    AudioDevUseWatchClose(nullptr);
}

// The server goes while a program plays: nobody uses the sink any more, and a watch cannot open
// until a server answers again.
TEST_F(AudioDevUseWatches, ServerGoneUsesNothing)
{
    Answers answers;
    AudioDevUseWatch *w = Open("vspk", AUDIODEV_USE_PLAYED, &answers);
    ASSERT_NE(w, nullptr);
    Peer meeting;
    ASSERT_TRUE(StartClient(&meeting, "play", "vspk", false));
    ASSERT_TRUE(answers.WaitFor(1));
    pulse_->Kill();
    EXPECT_TRUE(answers.WaitFor(0, 1));
    EXPECT_EQ(AudioDevUseWatchInUse(w), 0);
    meeting.Stop();
    int32_t err = 0;
    EXPECT_EQ(AudioDevUseWatchOpen("vspk", AUDIODEV_USE_PLAYED, nullptr, nullptr, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_CONNECT);
    AudioDevUseWatchClose(w);
    pulse_->Start();
    ASSERT_TRUE(pulse_->ready());
}

}  // namespace audiodev_use_test
