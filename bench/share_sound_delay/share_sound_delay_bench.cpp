// The share's sound delay: from the instant a click reaches the PC's speaker to its arrival at the
// room device, for the real Corvalink program as the build installs it (on an X display and a
// PulseAudio server of its own, the room device played by the test peer, as the program's
// end-to-end runs drive it) and, in the same run on the same sink, for a reference path any PC
// has: ffmpeg recording the speaker's monitor (10 ms fragments), encoding with libopus (20 ms
// frames) and sending plain RTP to a loopback port. The instant a click reaches the speaker is
// read off the monitor's clock, as the sound server's own recorder (parec, 10 ms fragments) hands
// the monitor over; both streams are decoded with libopus and every click is found by the same
// analysis. The clicks come 413.6 ms apart, so that each falls 13.6 ms further into a 20 ms coder
// frame than the one before: over a run they fall on every place of both paths' frames alike,
// whose boundaries each path sets on its own. Printed: each path's median and p95 over the clicks
// both paths carried, the spread (p95 - median) and the ratio of the medians beside their goals
// (at most 1.5 and 10 ms), and the machine's load at the start and the end; never enforced.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "room_peer_audio_rx.h"
#include "room_peer_rx.h"

// After the peer's headers: the fixture brings Xlib, whose macros (None, Status) clash with them.
#include "e2e_fixture.h"
#include "share_sound_source.h"
#include "vyra_test_exec.h"
#include "vyra_test_pulse.h"

namespace {

constexpr int kRate = 48000;
constexpr int kMeasureSeconds = 30;
// 19,853 samples: 413.6 ms, 653 samples past a whole number of 20 ms frames (and no common factor
// with a frame's 960), and long enough for the tone's quiet 200 ms blocks between two clicks.
constexpr uint32_t kClickSpacing = 19853;
constexpr double kRatioGoal = 1.5;
constexpr double kSpreadGoalMs = 10.0;
constexpr double kClickRms = 0.3;

// A plain RTP receiver on a loopback port: each packet's payload to an audio receiver with its
// arrival.
class PlainRtpPort {
public:
    ~PlainRtpPort() { Stop(); }
    bool Start(roompeer::AudioReceiver *audio)
    {
        audio_ = audio;
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
            return false;
        }
        port_ = ntohs(a.sin_port);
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
    }
    uint16_t port() const { return port_; }

private:
    void Run()
    {
        std::vector<uint8_t> buf(2048);
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            const ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
            // The sender's RTCP comes to the same port: its packet types 200 to 204 are no RTP.
            const bool rtcp = n >= 2 && buf[1] >= 200 && buf[1] <= 204;
            roompeer::RtpView rtp;
            if (n > 0 && !rtcp && roompeer::ParseRtp(buf.data(), size_t(n), rtp)) {
                audio_->Push(rtp, rtp.payload, rtp.payloadLen, sharesound::NowUs());
            }
        }
    }

    roompeer::AudioReceiver *audio_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    int fd_ = -1;
    uint16_t port_ = 0;
};

// The reference path: ffmpeg from the speaker's monitor to the port, ended by its pid.
class FfmpegPath {
public:
    ~FfmpegPath() { vyra::test::EndChild(&pid_); }
    bool Start(uint16_t port)
    {
        const std::string url = "rtp://127.0.0.1:" + std::to_string(port) + "?rtcpport=" + std::to_string(port);
        int none = -1;
        pid_ = sharesound::SpawnWithPipe({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "pulse",
                                          "-fragment_size", "1920", "-i", "spk.monitor", "-ac", "1", "-ar", "48000",
                                          "-c:a", "libopus", "-application", "lowdelay", "-frame_duration", "20",
                                          "-b:a", "64k", "-payload_type", "116", "-f", "rtp", url.c_str()},
                                         -1, &none);
        return pid_ > 0;
    }

private:
    pid_t pid_ = -1;
};

// The arrivals of the clicks in a recording (from sample `from` on), in order, and the tone's SNR
// there (what the speaker played, as each path heard it).
template <typename Stream>
std::vector<uint64_t> ClickArrivals(Stream &stream, const std::vector<int16_t> &all, int rate, size_t from,
                                    double *snrDb)
{
    const std::vector<int16_t> pcm(all.begin() + std::min(from, all.size()), all.end());
    const roompeer::ToneReport r = roompeer::AnalyseTone(pcm, rate, 1000.0, kClickRms);
    *snrDb = r.snrDb;
    std::vector<uint64_t> at;
    for (size_t onset : r.clickOnsets) {
        at.push_back(stream.ArrivalOf(from + onset));
    }
    std::sort(at.begin(), at.end());
    return at;
}

struct Delays {
    double median = 0;
    double p95 = 0;
    size_t clicks = 0;
    double snrDb = 0;  // of the tone in the stream
};

// From a click at the speaker to its first arrival within half the click spacing after it; a
// negative figure when the stream carried no such click.
double DelayOf(const std::vector<uint64_t> &arrivals, uint64_t t)
{
    const uint64_t window = uint64_t(kClickSpacing) * 1000000u / kRate / 2u;
    const auto it = std::lower_bound(arrivals.begin(), arrivals.end(), t);
    return it != arrivals.end() && *it < t + window ? (double(*it) - double(t)) / 1000.0 : -1.0;
}

Delays Summary(std::vector<double> d)
{
    Delays out;
    if (d.empty()) {
        return out;
    }
    std::sort(d.begin(), d.end());
    out.median = d[d.size() / 2];
    out.p95 = d[std::min(d.size() - 1, d.size() * 95 / 100)];
    out.clicks = d.size();
    return out;
}

// Both paths over the clicks at the speaker that each of them carried.
void DelaysOf(const std::vector<uint64_t> &ours, const std::vector<uint64_t> &reference,
              const std::vector<uint64_t> &atSpeaker, Delays *oursOut, Delays *referenceOut)
{
    std::vector<double> a, b;
    for (uint64_t t : atSpeaker) {
        const double x = DelayOf(ours, t), y = DelayOf(reference, t);
        if (x >= 0 && y >= 0) {
            a.push_back(x);
            b.push_back(y);
        }
    }
    *oursOut = Summary(a);
    *referenceOut = Summary(b);
}

class ShareSoundDelay : public e2e::ProgramE2E {
public:
    void TestBody() override {}
    ~ShareSoundDelay() override
    {
        ffmpeg_.reset();
        tap_.Stop();
        rtp_.Stop();
        if (tone_) {
            tone_->Stop();
        }
        if (rx_) {
            rx_->Stop();
        }
        ProgramE2E::TearDown();
    }

    // Empty when both paths were measured, else why not.
    std::string Run(Delays *ours, Delays *reference, double *speakerSnrDb)
    {
        using namespace e2e;
        if (!OnPath("Xvfb") || !OnPath("pulseaudio") || !OnPath("pacat") || !OnPath("pactl") || !OnPath("ffmpeg")) {
            return "Xvfb, pulseaudio (pacat, pactl) and ffmpeg are needed";
        }
        pulse_ = std::make_unique<vyra::test::PulseServer>(sharesound::SpeakerScript());
        if (!pulse_->ready()) {
            return "the private sound server did not start";
        }
        const std::string started = StartShippedAndConnect();
        if (!started.empty()) {
            return started;
        }
        rx_ = std::make_unique<roompeer::MediaReceiver>(DeviceMediaOptions());
        audio_.Attach(*rx_);
        if (!rx_->Start()) {
            return "no media port at the device";
        }
        tone_ = std::make_unique<sharesound::ToneSource>(nullptr, kClickSpacing);
        if (!tone_->Start() || !Until([] { return sharesound::ToneSource::SpeakerPlays(); }, kStepMs)) {
            return "the speaker does not play the tone";
        }
        if (!tap_.Start() || !Until([&] { return tap_.Samples() >= size_t(kRate); }, kStepMs)) {
            return "the sound server's recorder hears nothing of the speaker";
        }
        ffmpeg_ = std::make_unique<FfmpegPath>();
        if (!rtp_.Start(&reference_) || !ffmpeg_->Start(rtp_.port()) ||
            !reference_.WaitFor([](const roompeer::AudioRxCounters &c) { return c.samples >= uint64_t(kRate); },
                                kStepMs)) {
            return "no sound from the ffmpeg path";
        }
        ClickButton("MainWindow", "pushButtonShare");
        if (!peer_.WaitClientMsgs(20005, 1, kStepMs) ||
            !audio_.WaitFor([](const roompeer::AudioRxCounters &c) { return c.samples >= uint64_t(kRate); },
                            kStepMs)) {
            return "no share audio at the device";
        }
        const size_t ourFrom = size_t(audio_.Counters().samples);
        const size_t refFrom = size_t(reference_.Counters().samples);
        const size_t tapFrom = tap_.Samples();
        const bool both = audio_.WaitFor([&](const roompeer::AudioRxCounters &c) {
            return c.samples >= ourFrom + uint64_t(kMeasureSeconds) * kRate;
        }, kMeasureSeconds * 1000 + kStepMs);
        if (!both) {
            return "the share's audio stopped while measured";
        }
        double oursSnr = 0, referenceSnr = 0;
        const std::vector<uint64_t> atSpeaker = ClickArrivals(tap_, tap_.Pcm(), kRate, tapFrom, speakerSnrDb);
        DelaysOf(ClickArrivals(audio_, audio_.Pcm(), audio_.rate(), ourFrom, &oursSnr),
                 ClickArrivals(reference_, reference_.Pcm(), reference_.rate(), refFrom, &referenceSnr), atSpeaker,
                 ours, reference);
        ours->snrDb = oursSnr;
        reference->snrDb = referenceSnr;
        if (ours->clicks == 0) {
            return "no click found in both streams";
        }
        return "";
    }

    std::string ShotName() const override { return "share_sound_delay"; }

private:
    // Ended after the program (the base's members outlive its TearDown).
    std::unique_ptr<vyra::test::PulseServer> pulse_;
    std::unique_ptr<roompeer::MediaReceiver> rx_;
    roompeer::AudioReceiver audio_;
    roompeer::AudioReceiver reference_;
    PlainRtpPort rtp_;
    sharesound::MonitorTap tap_;
    std::unique_ptr<FfmpegPath> ffmpeg_;
    std::unique_ptr<sharesound::ToneSource> tone_;
};

void BM_ClickToDevice(benchmark::State &state)
{
    for (auto _ : state) {
        double startLoad[3] = {0, 0, 0};
        (void)getloadavg(startLoad, 3);
        Delays ours, reference;
        double speakerSnr = 0;
        std::string why;
        {
            ShareSoundDelay run;
            why = run.Run(&ours, &reference, &speakerSnr);
        }
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        std::printf("speaker -> arrival over the %zu clicks both paths carried: Corvalink median %.1f ms, p95 %.1f ms "
                    "(spread %.1f ms, goal at most %.0f); ffmpeg pulse -> libopus -> RTP: median %.1f ms, p95 %.1f ms "
                    "(spread %.1f ms); ratio of the medians %.2f (goal at most %.1f)\n",
                    ours.clicks, ours.median, ours.p95, ours.p95 - ours.median, kSpreadGoalMs, reference.median,
                    reference.p95, reference.p95 - reference.median,
                    reference.median > 0 ? ours.median / reference.median : 0.0, kRatioGoal);
        double load[3] = {0, 0, 0};
        (void)getloadavg(load, 3);
        std::printf("tone SNR: at the speaker's monitor %.1f dB, at the room device %.1f dB, through ffmpeg %.1f dB; "
                    "load %.2f at the start, %.2f at the end\n",
                    speakerSnr, ours.snrDb, reference.snrDb, startLoad[0], load[0]);
        state.counters["ours_median_ms"] = ours.median;
        state.counters["ours_p95_ms"] = ours.p95;
        state.counters["ffmpeg_median_ms"] = reference.median;
        state.counters["ffmpeg_p95_ms"] = reference.p95;
        state.counters["ratio"] = reference.median > 0 ? ours.median / reference.median : 0.0;
        state.counters["clicks"] = double(ours.clicks);
        state.counters["load"] = load[0];
    }
}

BENCHMARK(BM_ClickToDevice)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
