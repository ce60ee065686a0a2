// The idle cost of sharing with sound: the real Corvalink program as the build installs it (its
// boot list with the audio service, its plug-in list, its default settings) on an X display of its
// own and a PulseAudio server of its own, the room device played by the test peer, as the program's
// end-to-end runs drive it. The user shares a screen that does not change, once with "Cast audio"
// on and nothing playing, once with it off (the share's video alone). Over twenty seconds of each
// share: the wake-ups per second of the program's threads (voluntary context switches from /proc),
// by thread name, its share of a core and its resident memory; the share with sound is measured
// twice, a few seconds into the share and again once the silence has lasted over a minute (the
// coder settles on a long silence). The goal is printed beside the ratio (sound / video alone at
// most 1.5), never enforced.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "idle_figures.h"
#include "room_peer_audio_rx.h"
#include "room_peer_rx.h"
#include "vyra_bench_ratio.h"

// After the peer's headers: the fixture brings Xlib, whose macros (None, Status) clash with them.
#include "e2e_fixture.h"
#include "share_sound_source.h"
#include "vyra_test_pulse.h"

namespace {

constexpr int kSettleMs = 3000;
constexpr int kLongSilenceSettleMs = 65000;
constexpr int kMeasureSeconds = 20;
constexpr double kRatioGoal = 1.5;
constexpr double kCoreGoalPct = 3.0;   // the still share with sound, all threads, per cent of a core

enum class Row { kVideoAlone, kWithSound, kWithSoundAfterAMinute };
std::map<Row, idlebench::Figures> g_figures;

// One run: the program started, connected, sharing with or without sound; the figures of the
// share's rest.
class ShareSoundIdle : public e2e::ProgramE2E {
public:
    void TestBody() override {}
    ~ShareSoundIdle() override
    {
        if (rx_) {
            rx_->Stop();
        }
        ProgramE2E::TearDown();
    }

    // Empty when the share's rest was measured, else why not.
    std::string Run(bool castAudio, int settleMs, idlebench::Figures *out)
    {
        using namespace e2e;
        if (!OnPath("Xvfb") || !OnPath("pulseaudio")) {
            return "Xvfb and pulseaudio are needed";
        }
        pulse_ = std::make_unique<vyra::test::PulseServer>(sharesound::SpeakerScript());
        if (!pulse_->ready()) {
            return "the private sound server did not start";
        }
        const std::string started = StartShippedAndConnect();
        if (!started.empty()) {
            return started;
        }
        if (!StartReceiver()) {
            return "no media port at the device";
        }
        if (!castAudio) {
            const MapEntry b = WaitForButton("MainWindow", "checkBoxMusic");
            user_.ClickAt(b.x + 8, b.y + b.h / 2);
            if (!WaitLogged(QStringLiteral("on_checkBoxMusic_clicked on =  false"))) {
                return "Cast audio did not untick";
            }
        }
        ClickButton("MainWindow", "pushButtonShare");
        if (!peer_.WaitClientMsgs(20005, 1, kStepMs) ||
            !rx_->WaitFor([](const roompeer::RxCounters &c) { return c.decoded >= 10; }, kStepMs)) {
            return "no share video at the device";
        }
        if (castAudio && !audio_.WaitFor([](const roompeer::AudioRxCounters &c) { return c.samples >= 48000u; },
                                         kStepMs)) {
            return "no share audio at the device";
        }
        Until([] { return false; }, settleMs);
        const uint64_t packets = audio_.Counters().packets;
        const uint64_t decoded = rx_->Counters().decoded;
        *out = idlebench::Measure(std::to_string(pid_), kMeasureSeconds, 0);
        std::printf("%s: %llu audio packets and %llu pictures at the device while measured\n",
                    castAudio ? "share with sound" : "share, video alone",
                    (unsigned long long)(audio_.Counters().packets - packets),
                    (unsigned long long)(rx_->Counters().decoded - decoded));
        if (castAudio == (audio_.Counters().packets == packets)) {
            return castAudio ? "the share's audio stopped while measured" : "audio left with Cast audio off";
        }
        return "";
    }

    std::string ShotName() const override { return "share_sound_idle"; }

private:
    bool StartReceiver()
    {
        rx_ = std::make_unique<roompeer::MediaReceiver>(e2e::DeviceMediaOptions(peer_));
        audio_.Attach(*rx_);
        return rx_->Start();
    }

    // Ended after the program (the base's members outlive its TearDown).
    std::unique_ptr<vyra::test::PulseServer> pulse_;
    std::unique_ptr<roompeer::MediaReceiver> rx_;
    roompeer::AudioReceiver audio_;
};

const char *RowName(Row row)
{
    switch (row) {
        case Row::kVideoAlone:
            return "share, video alone";
        case Row::kWithSound:
            return "share with sound (Cast audio on, nothing playing)";
        default:
            return "share with sound, a minute into the silence";
    }
}

void BM_ShareStillScreen(benchmark::State &state, Row row)
{
    const bool castAudio = row != Row::kVideoAlone;
    for (auto _ : state) {
        idlebench::Figures f;
        std::string why;
        {
            ShareSoundIdle run;
            why = run.Run(castAudio, row == Row::kWithSoundAfterAMinute ? kLongSilenceSettleMs : kSettleMs, &f);
        }
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        idlebench::Print(RowName(row), f);
        g_figures[row] = f;
        state.counters["wakeups_per_s"] = f.wakeups;
        state.counters["cpu_pct_of_core"] = f.cpuPct;
        state.counters["run_pct_of_core"] = f.runPct;
        state.counters["rss_mib"] = f.rssMiB;
    }
}

BENCHMARK_CAPTURE(BM_ShareStillScreen, VideoAlone, Row::kVideoAlone)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ShareStillScreen, WithSound, Row::kWithSound)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ShareStillScreen, WithSoundAfterAMinute, Row::kWithSoundAfterAMinute)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Per thread name: what sharing the sound adds.
void PrintDifference(const idlebench::Figures &video, const idlebench::Figures &sound)
{
    std::map<std::string, std::pair<double, double>> rows;
    for (const auto &[name, e] : video.byName) {
        rows[name].first = e.first;
    }
    for (const auto &[name, e] : sound.byName) {
        rows[name].second = e.first;
    }
    std::printf("wake-ups/s by thread, video alone -> with sound (rows that differ by 1/s or more):\n");
    for (const auto &[name, r] : rows) {
        if (r.second - r.first >= 1.0 || r.first - r.second >= 1.0) {
            std::printf("  %-20s %7.1f -> %7.1f\n", name.c_str(), r.first, r.second);
        }
    }
    std::map<std::string, std::pair<double, double>> run;
    for (const auto &[name, pct] : video.runPctByName) {
        run[name].first = pct;
    }
    for (const auto &[name, pct] : sound.runPctByName) {
        run[name].second = pct;
    }
    std::printf("%% of a core by thread (run time), video alone -> with sound (rows that differ by 0.02 or more):\n");
    for (const auto &[name, r] : run) {
        if (r.second - r.first >= 0.02 || r.first - r.second >= 0.02) {
            std::printf("  %-20s %7.3f -> %7.3f\n", name.c_str(), r.first, r.second);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    idlebench::RunBenchmarks(&argc, argv);
    if (g_figures.count(Row::kVideoAlone) != 0 && g_figures[Row::kVideoAlone].wakeups > 0) {
        const idlebench::Figures &video = g_figures[Row::kVideoAlone];
        for (Row row : {Row::kWithSound, Row::kWithSoundAfterAMinute}) {
            if (g_figures.count(row) == 0) {
                continue;
            }
            const idlebench::Figures &sound = g_figures[row];
            std::printf("%s:\n", RowName(row));
            PrintDifference(video, sound);
            std::printf("ratio share with sound / video alone: wake-ups %.2f (%.1f / %.1f per s, goal at most %.1f), "
                        "share of a core %.2f (%.2f / %.2f %%), by run time %.2f (%.3f / %.3f %%; goal with sound at "
                        "most %.1f %%)\n",
                        sound.wakeups / video.wakeups, sound.wakeups, video.wakeups, kRatioGoal,
                        video.cpuPct > 0 ? sound.cpuPct / video.cpuPct : 0.0, sound.cpuPct, video.cpuPct,
                        video.runPct > 0 ? sound.runPct / video.runPct : 0.0, sound.runPct, video.runPct,
                        kCoreGoalPct);
        }
    }
    benchmark::Shutdown();
    return 0;
}
