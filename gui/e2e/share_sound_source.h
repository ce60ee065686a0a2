// The share's test sound, as the share's sound road tests and benchmarks play it: a 1 kHz tone
// with a click about every second (or at a spacing of the caller's) into the PC's speaker (the
// default sink of a private sound server), each click's instant of play noted, a full-screen
// flasher that shows white while a click sounds, and a tap on the speaker's monitor that tells
// when each sample truly reached the speaker.
#ifndef CORVALINK_SHARE_SOUND_SOURCE_H
#define CORVALINK_SHARE_SOUND_SOURCE_H

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vyra_test_exec.h"
#include "vyra_test_pulse.h"

namespace sharesound {

constexpr int kToneRate = 48000;
constexpr double kTonePi = 3.14159265358979323846;
// A click lasts 10 ms. The clicks come 1003.6 ms apart by default: a spacing that is no whole
// number of 10 ms blocks, so that each click falls 3.6 ms later into the sender's 20 ms coder
// frame than the one before, and a run's clicks cover every place in the frame alike. A click
// that always fell on the same place would measure that place's wait, a frame's worth more or
// less from run to run as the sender's frames happen to start.
constexpr uint32_t kClickSamples = kToneRate / 100;
constexpr uint32_t kClickSpacingSamples = kToneRate + 173;

// The PC's speaker on the share's sound roads: a null sink at 48 kHz, the default output (lines of a
// private sound server's start script).
inline std::vector<std::string> SpeakerScript()
{
    return {"load-module module-null-sink sink_name=spk rate=48000 channels=2 "
            "sink_properties=device.description=Speaker",
            "set-default-sink spk"};
}

// A program (a sound-server client: pacat, parec, ffmpeg) started with one end of a new pipe as its
// standard input (childFd 0) or output (childFd 1), or with no pipe (childFd -1); it ends with the
// calling process. Its pid (-1 when it could not start) and the pipe's other end in *fd. With
// errFd, its standard error comes through a pipe of its own too, whose reading end is put there
// (closed on exec: no later child of the test holds it open past the program's end).
inline pid_t SpawnWithPipe(const std::vector<const char *> &argv, int childFd, int *fd, int *errFd = nullptr)
{
    int fds[2] = {-1, -1};
    int errs[2] = {-1, -1};
    *fd = -1;
    if (childFd >= 0 && pipe(fds) != 0) {
        return -1;
    }
    if (errFd != nullptr) {
        *errFd = -1;
        if (pipe2(errs, O_CLOEXEC) != 0) {
            if (childFd >= 0) {
                close(fds[0]);
                close(fds[1]);
            }
            return -1;
        }
    }
    const int theirs = childFd == 0 ? fds[0] : fds[1];
    const int ours = childFd == 0 ? fds[1] : fds[0];
    std::vector<char *> args;
    for (const char *a : argv) {
        args.push_back(const_cast<char *>(a));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (childFd >= 0) {
            dup2(theirs, childFd);
            close(fds[0]);
            close(fds[1]);
        }
        if (errFd != nullptr) {
            dup2(errs[1], 2);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    if (childFd >= 0) {
        close(theirs);
        if (pid < 0) {
            close(ours);
        } else {
            *fd = ours;
        }
    }
    if (errFd != nullptr) {
        close(errs[1]);
        if (pid < 0) {
            close(errs[0]);
        } else {
            *errFd = errs[0];
        }
    }
    return pid;
}

inline uint64_t NowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// A full-screen window of its own over everything (no window manager): black, white while a click
// sounds.
class Flasher {
public:
    bool Open(const std::string &display)
    {
        dpy_ = XOpenDisplay(display.c_str());
        if (dpy_ == nullptr) {
            return false;
        }
        const int s = DefaultScreen(dpy_);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(dpy_, s);
        win_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, unsigned(DisplayWidth(dpy_, s)),
                             unsigned(DisplayHeight(dpy_, s)), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel, &a);
        gc_ = XCreateGC(dpy_, win_, 0, nullptr);
        return true;
    }
    void Show(bool on)
    {
        std::lock_guard<std::mutex> l(mu_);
        if (on) {
            XMapRaised(dpy_, win_);
        } else {
            XUnmapWindow(dpy_, win_);
        }
        XSync(dpy_, False);
    }
    void Paint(bool white)
    {
        std::lock_guard<std::mutex> l(mu_);
        const int s = DefaultScreen(dpy_);
        XSetForeground(dpy_, gc_, white ? WhitePixel(dpy_, s) : BlackPixel(dpy_, s));
        XFillRectangle(dpy_, win_, gc_, 0, 0, unsigned(DisplayWidth(dpy_, s)), unsigned(DisplayHeight(dpy_, s)));
        XSync(dpy_, False);
    }
    ~Flasher()
    {
        if (dpy_ != nullptr) {
            XFreeGC(dpy_, gc_);
            XDestroyWindow(dpy_, win_);
            XCloseDisplay(dpy_);
        }
    }

private:
    std::mutex mu_;
    Display *dpy_ = nullptr;
    Window win_ = 0;
    GC gc_ = nullptr;
};

// The test source: the sound server's own player (pacat) on the default sink, fed 10 ms blocks of
// a 1 kHz tone at a quarter of full scale, with a 10 ms click of noise at 0.8 of full scale every
// `spacing` samples (the first one spacing on), wherever it falls in the blocks. The player's
// blocking write paces the feed at the sink's clock. A click written now plays only after what
// the pipe to the player still holds, the samples before it in its block and the player's and the
// sink's own latency (the server's figures): each click's instant of play is noted (Played), and
// a flasher, when there is one, shows white then, not when the click is written, and black again
// 100 ms on.
// The player tells of each time its stream ran dry (the sink then plays silence for it, which is
// the machine starving the test's own feed or the player, not the program that records the
// sink): the instants it did so are noted (Underruns).
class ToneSource {
public:
    explicit ToneSource(Flasher *flasher = nullptr, uint32_t spacing = kClickSpacingSamples)
        : flasher_(flasher), spacing_(spacing > kClickSamples ? spacing : kClickSamples + 1)
    {
    }
    ~ToneSource() { Stop(); }
    bool Start()
    {
        pid_ = SpawnWithPipe({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                              "--latency-msec=40", "--client-name=tone", "--verbose"},
                             0, &fd_, &errFd_);
        if (pid_ < 0) {
            return false;
        }
        vyra::test::RealTimeSoundClient(pid_);
        (void)fcntl(fd_, F_SETPIPE_SZ, 4096);  // a page: the pipe holds some 40 ms, not 680
        errThread_ = std::thread([this] { ReadReports(); });
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        vyra::test::EndChild(&pid_);
        ended_ = true;
        if (errThread_.joinable()) {
            errThread_.join();
        }
        if (errFd_ >= 0) {
            close(errFd_);
            errFd_ = -1;
        }
    }
    // The instants (NowUs) the player reported its stream ran dry, in order.
    std::vector<uint64_t> Underruns()
    {
        std::lock_guard<std::mutex> l(mu_);
        return underruns_;
    }
    // With on, the player's latency as the sound server reports it is read first.
    void Flashing(bool on)
    {
        if (on) {
            playerLatencyUs_ = PlayerLatencyUs();
        }
        flashing_ = on;
    }
    uint64_t playerLatencyUs() const { return playerLatencyUs_; }
    // Whether the speaker plays what the player gives it: a null sink that was idle has rendered
    // up to two seconds of silence ahead and plays (and its monitor records) a new stream only
    // after that, where a speaker plays it at once; its latency then falls to what was asked.
    static bool SpeakerPlays()
    {
        FILE *p = popen("pactl list sinks", "r");
        if (p == nullptr) {
            return false;
        }
        bool plays = false;
        char line[256];
        while (fgets(line, sizeof(line), p) != nullptr) {
            unsigned long long us = 0;
            if (std::sscanf(line, " Latency: %llu usec", &us) == 1) {
                plays = us <= kSpeakerPlaysUs;
            }
        }
        (void)pclose(p);
        return plays;
    }
    std::vector<uint64_t> Played()
    {
        std::lock_guard<std::mutex> l(mu_);
        return flashes_;
    }

private:
    static constexpr unsigned long long kSpeakerPlaysUs = 100000;

    // The buffer and sink latency of the one playback stream (the player's), in microseconds.
    static uint64_t PlayerLatencyUs()
    {
        FILE *p = popen("pactl list sink-inputs", "r");
        if (p == nullptr) {
            return 0;
        }
        uint64_t us = 0;
        char line[256];
        while (fgets(line, sizeof(line), p) != nullptr) {
            unsigned long long v = 0;
            if (std::sscanf(line, " Buffer Latency: %llu usec", &v) == 1 ||
                std::sscanf(line, " Sink Latency: %llu usec", &v) == 1) {
                us += v;
            }
        }
        (void)pclose(p);
        return us;
    }

    // The player's reports, a line each, until it ends: each "Stream underrun." noted with the
    // instant it was read (the reader runs at the player's priority, so that instant is the
    // report's, not a starved reader's).
    void ReadReports()
    {
        vyra::test::RealTimeSoundClient(0);
        std::string line;
        char buffer[512];
        for (;;) {
            pollfd p{errFd_, POLLIN, 0};
            const int ready = poll(&p, 1, 200);
            if (ready == 0) {
                if (ended_) {
                    return;  // the player ended and left nothing more
                }
                continue;
            }
            const ssize_t n = ready > 0 ? read(errFd_, buffer, sizeof(buffer)) : -1;
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                    continue;
                }
                return;
            }
            const uint64_t at = NowUs();
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    line.push_back(buffer[i]);
                    continue;
                }
                if (line.find("Stream underrun.") != std::string::npos) {
                    std::lock_guard<std::mutex> l(mu_);
                    underruns_.push_back(at);
                }
                line.clear();
            }
        }
    }

    void Run()
    {
        vyra::test::RealTimeSoundClient(0);  // the player's feed, as the player itself
        constexpr int kBlock = kToneRate / 100;
        std::vector<int16_t> block(kBlock);
        uint32_t lcg = 99;
        uint64_t n = 0;
        uint64_t clickAt = spacing_;  // the next click's first sample
        uint64_t whiteUntil = 0;
        std::vector<uint64_t> due;  // when the clicks written play
        while (!stop_) {
            const uint64_t now = NowUs();
            if (!due.empty() && now >= due.front()) {
                if (flasher_ != nullptr) {
                    flasher_->Paint(true);
                    whiteUntil = now + 100000u;
                }
                std::lock_guard<std::mutex> l(mu_);
                flashes_.push_back(NowUs());
                due.erase(due.begin());
            } else if (whiteUntil != 0 && now >= whiteUntil && flasher_ != nullptr) {
                flasher_->Paint(false);
                whiteUntil = 0;
            }
            int startsAt = -1;  // where a click starts in this block
            for (int i = 0; i < kBlock; ++i, ++n) {
                double v = 0.25 * std::sin(2 * kTonePi * 1000.0 * double(n) / kToneRate);
                if (n >= clickAt) {
                    if (n == clickAt) {
                        startsAt = i;
                    }
                    lcg = lcg * 1664525u + 1013904223u;
                    v = 0.8 * (double(lcg >> 8) / double(1u << 24) * 2 - 1);
                    if (n + 1 == clickAt + kClickSamples) {
                        clickAt += spacing_;
                    }
                }
                block[size_t(i)] = int16_t(std::lround(v * 32767));
            }
            if (startsAt >= 0 && flashing_) {
                int queued = 0;
                (void)ioctl(fd_, FIONREAD, &queued);
                due.push_back(NowUs() +
                              (uint64_t(queued) / sizeof(int16_t) + uint64_t(startsAt)) * 1000000u / kToneRate +
                              playerLatencyUs_);
            }
            const char *p = reinterpret_cast<const char *>(block.data());
            size_t left = block.size() * sizeof(int16_t);
            while (left > 0 && !stop_) {
                const ssize_t w = write(fd_, p, left);
                if (w <= 0) {
                    return;
                }
                p += w;
                left -= size_t(w);
            }
        }
    }

    Flasher *flasher_;
    const uint32_t spacing_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};  // the player was ended: its reports stop
    std::atomic<bool> flashing_{false};
    std::atomic<uint64_t> playerLatencyUs_{0};
    std::thread thread_;
    std::thread errThread_;
    pid_t pid_ = -1;
    int fd_ = -1;
    int errFd_ = -1;
    std::mutex mu_;
    std::vector<uint64_t> flashes_;
    std::vector<uint64_t> underruns_;
};

// The speaker's monitor as the sound server's recorder (parec, 10 ms fragments) hands it over:
// mono samples at 48 kHz and the arrival of each read, so that the instant any sample reached the
// speaker is known on the monitor's own clock. Ended by its pid.
class MonitorTap {
public:
    ~MonitorTap() { Stop(); }
    bool Start()
    {
        pid_ = SpawnWithPipe({"parec", "--device=spk.monitor", "--raw", "--format=s16le", "--rate=48000",
                              "--channels=1", "--latency-msec=10", "--client-name=tap"},
                             1, &fd_);
        if (pid_ < 0) {
            return false;
        }
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        vyra::test::EndChild(&pid_);  // its pipe ends: the reader returns
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    size_t Samples()
    {
        std::lock_guard<std::mutex> l(mu_);
        return pcm_.size();
    }
    std::vector<int16_t> Pcm()
    {
        std::lock_guard<std::mutex> l(mu_);
        return pcm_;
    }
    // When sample `sample` reached the monitor, on the monitor's own clock: a read hands over its
    // last sample at the earliest when it arrives, so the clock's start is the least of each read's
    // arrival less its samples' time; the reader's own waits and fragments drop out.
    uint64_t ArrivalOf(size_t sample)
    {
        std::lock_guard<std::mutex> l(mu_);
        double start = 1e300;
        for (size_t k = 0; k < reads_.size(); ++k) {
            const size_t end = k + 1 < reads_.size() ? reads_[k + 1].first : pcm_.size();
            start = std::min(start, double(reads_[k].second) - double(end) * 1e6 / kToneRate);
        }
        return reads_.empty() ? 0 : uint64_t(start + double(sample) * 1e6 / kToneRate);
    }

private:
    void Run()
    {
        std::vector<uint8_t> buf(4096);
        size_t odd = 0;  // a byte of a sample split between reads
        uint8_t low = 0;
        for (;;) {
            const ssize_t n = read(fd_, buf.data() + odd, buf.size() - odd);
            if (n <= 0) {
                return;
            }
            const uint64_t at = NowUs();
            if (odd != 0) {
                buf[0] = low;
            }
            const size_t bytes = size_t(n) + odd;
            std::lock_guard<std::mutex> l(mu_);
            reads_.emplace_back(pcm_.size(), at);
            for (size_t i = 0; i + 1 < bytes; i += 2) {
                pcm_.push_back(int16_t(uint16_t(buf[i]) | uint16_t(buf[i + 1]) << 8));
            }
            odd = bytes % 2;
            low = buf[bytes - 1];
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread thread_;
    std::mutex mu_;
    std::vector<int16_t> pcm_;
    std::vector<std::pair<size_t, uint64_t>> reads_;  // (first sample, arrival) of each read
};

}  // namespace sharesound

#endif  // CORVALINK_SHARE_SOUND_SOURCE_H
