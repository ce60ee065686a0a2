// BYOM audio end to end: the room device's microphone becomes the PC's virtual microphone. The
// real Corvalink program as the build installs it (its boot list with the audio service, its
// plug-in list, its default settings) on an X display of its own and a PulseAudio server of its
// own that holds the installer's endpoints as the installer loads them: the speaker meeting
// programs play into "CorvalinkVAudio", the microphone's sink "CorvalinkVAudioMicSink" and the
// virtual microphone "CorvalinkVAudioMic" recorded from that sink's monitor. The device tells of BYOM, switched on; a meeting application (parec) starts
// recording from the virtual microphone; the program asks the device to open its microphone
// (50001) and, on the device's yes (51001), opens the BYOM audio decode stream; the device sends
// a 440 Hz tone encoded with its own libopus encoder as RTP of payload type 116 under the BYOM
// audio multiplex id and the air protection of its own OpenSSL code, which the program's audio
// service receives, decodes and plays on the BYOM output into the microphone's sink. What the
// application records is checked: the tone's frequency within 1 Hz, its level, no gap across
// 10 s; and what the device's speaker gets meanwhile holds none of the tone (no echo). The
// virtual microphone is in use while another program records it (the output HAL's stream state,
// the microphone's sink taking the BYOM output's frames only then, is the use the audio service
// reports): the device is asked to open its microphone only once the application records, and
// to close it once the application stops.
// The other way: a meeting program plays a 1 kHz tone into the PC's BYOM speaker, the virtual
// speakerphone; the program captures its monitor (the microphone-type device "VyraByom"), asks the
// device to open its speaker (50001) only once the meeting program plays and, on its yes (51001),
// sends what it captures as the share audio stream: Opus of payload type 116 at 48 kHz under the
// air protection, which the device opens with its own OpenSSL code and decodes with libopus. What
// the device's speaker gets is checked: the tone's frequency within 1 Hz, its level, no hole in
// the numbering or the samples and no gap in the tone across 10 s; the device is asked to close
// its speaker once the program stops playing.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "byom_road_trace.h"
#include "room_peer_audio_rx.h"
#include "room_peer_audio_tx.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_tone.h"
#include "vyra_vdev.h"
// Last: the fixture ends with Xlib's headers, whose macros would break the headers above.
#include "e2e_fixture.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

constexpr int kRate = 48000;
constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 0.5;  // of full scale, as the device's microphone sends it
constexpr double kCheckedSeconds = 10.0;
// A run of this many samples near silence inside the tone is a gap (5 ms).
constexpr size_t kGapSamples = kRate / 200;
constexpr char kVirtualMic[] = VYRA_VDEV_AUDIO_MIC;
// The virtual speakerphone that meeting programs choose as their speaker, a sink of its own
// beside the microphone's sink the BYOM output writes.
constexpr char kByomSpeaker[] = VYRA_VDEV_AUDIO_SINK;
// The meeting program's far end, played into the BYOM speaker for this long.
constexpr int kPlayedSeconds = 30;
// The program's line saying that no other program records the virtual microphone, as its BYOM
// output writes the microphone's sink: from then on the device's microphone could only open on a
// recording. The BYOM speaker's capture logs nothing of its own (the input side's lines below the
// error level are not kept): the line that its device is there and not used stands for it.
constexpr char kMicrophoneUnused[] = "{" VYRA_VDEV_AUDIO_MIC_SINK "} recorded by another program: 0";
constexpr char kSpeakerUnused[] = "<BYOM++> SPEAKER[VyraByom] isUsed 0 to Disable";
// The microphone-type device of the BYOM speaker, its monitor as the program captures it.
constexpr char kByomCapture[] = "VyraByom";
// The PC's own speaker as the default output; the installer adds its endpoints (the speaker
// meeting programs play into, the microphone's own sink and the virtual microphone on its
// monitor) when it runs.
std::vector<std::string> SoundServerScript()
{
    return {"load-module module-null-sink sink_name=spk rate=48000 channels=2 "
            "sink_properties=device.description=Speaker",
            "set-default-sink spk", "set-default-source spk.monitor"};
}

bool HasEndpoint(const char *what, const std::string &name)
{
    const std::string list = vyra::test::PulseServer::Output(std::string("pactl list short ") + what);
    return list.find(name + "\t") != std::string::npos;
}

// The device's capabilities with BYOM supported and switched on.
std::string ByomCapsJson()
{
    return "{\"rootType\":\"DeviceCap\",\"deviceCap\":{\"hasCamera\":1,\"hasMic\":1,\"MaxVolume\":100,"
           "\"maxBrightness\":100,\"supportRTPPriority\":0},\"controlCap\":{\"BYOM\":{\"status\":1,"
           "\"isSupport\":1}},\"deviceSysInfo\":{\"SNR\":\"SN0001\"}}";
}

// A tool of the sound server (parec, pacat) run as the fixture's processes are, a QProcess (one
// child-process watch for the whole test), its output beside its file; ended when it goes.
class SoundTool {
public:
    ~SoundTool() { Stop(); }
    void Stop()
    {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            if (!proc_.waitForFinished(kStepMs)) {
                proc_.kill();
                proc_.waitForFinished(kStepMs);
            }
        }
    }

    bool Running() const { return proc_.state() == QProcess::Running; }
    qint64 Pid() const { return proc_.processId(); }
    // What the tool printed so far.
    std::string Printed() const
    {
        std::ifstream in(out_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

protected:
    bool Run(const QString &tool, const QStringList &args, const std::string &file)
    {
        out_ = file + ".out";
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.setStandardOutputFile(QString::fromStdString(file + ".out"));
        proc_.start(tool, args);
        if (!proc_.waitForStarted(kStepMs)) {
            return false;
        }
        vyra::test::RealTimeSoundClient(static_cast<pid_t>(proc_.processId()));
        return true;
    }

private:
    QProcess proc_;
    std::string out_;
};

// A meeting application recording from a source of the sound server: pacat recording (parec by
// its other name) 48 kHz mono 16-bit samples into a file.
class Recorder : public SoundTool {
public:
    bool Start(const std::string &source, const std::string &file)
    {
        file_ = file;
        return Run(QStringLiteral("pacat"),
                   {QStringLiteral("--record"), QStringLiteral("--device=") + QString::fromStdString(source),
                    QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"),
                    QStringLiteral("--file-format=raw"), QString::fromStdString(file)},
                   file);
    }
    // The samples recorded so far.
    std::vector<int16_t> Samples() const
    {
        // Read whole at once: the recording is read again at every look while it grows to
        // megabytes, and a character at a time that reading was most of the test's time.
        std::ifstream in(file_, std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
        std::vector<int16_t> s(size > 0 ? size_t(size) / 2 : 0);
        if (!s.empty()) {
            in.seekg(0);
            in.read(reinterpret_cast<char *>(s.data()), std::streamsize(s.size() * 2));
            s.resize(size_t(in.gcount()) / 2);
        }
        return s;
    }

private:
    std::string file_;
};

// A tone as it was sent: its frequency and amplitude (of full scale).
struct Tone {
    double hz;
    double amplitude;
};
// The room device's microphone tone; the tone a meeting program plays into the BYOM speaker.
constexpr Tone kDeviceTone = {kToneHz, kToneAmplitude};
constexpr Tone kMeetingTone = {1000.0, 0.25};

// A meeting program playing its far end into a sink of the sound server: pacat playing a file of
// the tone (raw 48 kHz mono 16-bit samples), as long as the file lasts or until it is stopped.
class Player : public SoundTool {
public:
    bool Start(const std::string &sink, const std::string &file, const Tone &tone, int seconds)
    {
        std::vector<int16_t> pcm(size_t(seconds) * kRate);
        for (size_t i = 0; i < pcm.size(); ++i) {
            pcm[i] = int16_t(std::lround(tone.amplitude * 32767.0 * std::sin(2.0 * M_PI * tone.hz * double(i) / kRate)));
        }
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char *>(pcm.data()), std::streamsize(pcm.size() * sizeof(int16_t)));
        out.close();
        if (!out) {
            return false;
        }
        return Run(QStringLiteral("pacat"),
                   {QStringLiteral("--playback"), QStringLiteral("--device=") + QString::fromStdString(sink),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                    QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=40"),
                    QStringLiteral("--client-name=meeting"), QString::fromStdString(file)},
                   file);
    }
};

// The first sample of a stretch where the tone is there: a window of 20 ms whose amplitude at
// the tone's frequency is at least a fifth of what was sent; npos when none.
size_t ToneOnset(const std::vector<int16_t> &s, size_t from, const Tone &tone)
{
    constexpr size_t kWin = kRate / 50;
    for (size_t at = from; at + kWin <= s.size(); at += kWin / 2) {
        std::vector<double> x(kWin);
        for (size_t i = 0; i < kWin; ++i) {
            x[i] = s[at + i] / 32768.0;
        }
        if (vyra::test::ToneAmplitude(x, tone.hz, kRate) >= tone.amplitude / 5.0) {
            return at;
        }
    }
    return std::string::npos;
}

struct ToneFigures {
    double hz = 0;          // from the rising zero crossings, interpolated
    double amplitude = 0;   // at the tone's frequency, of full scale: the mean of its 100 ms blocks'
    double wholeAmplitude = 0;  // the same over the whole stretch at once (phase-coherent)
    double rms = 0;         // of the whole stretch, of full scale
    size_t longestQuiet = 0;  // the longest run of samples near silence
    double worstPeriodMs = 0; // the period between two rising crossings furthest from the tone's
};

ToneFigures Measure(const std::vector<int16_t> &s, size_t from, size_t n, double toneHz)
{
    ToneFigures f;
    std::vector<double> x(n);
    double sq = 0;
    size_t quiet = 0;
    for (size_t i = 0; i < n; ++i) {
        x[i] = s[from + i] / 32768.0;
        sq += x[i] * x[i];
        quiet = std::abs(int(s[from + i])) < 64 ? quiet + 1 : 0;
        f.longestQuiet = std::max(f.longestQuiet, quiet);
    }
    f.rms = std::sqrt(sq / double(n));
    // The level is measured block by block: a tone 0.1 Hz off its nominal pitch (a jitter buffer
    // or clock follower taking out a few hundred parts per million for a while, far inside the
    // pitch check below) turns a whole cycle of phase over 10 s, and one Goertzel sum over the
    // whole stretch then reads it near zero (0.03 of 0.5) at its full level. A 100 ms block holds
    // whole periods of either tone and a bin 10 Hz wide.
    f.wholeAmplitude = vyra::test::ToneAmplitude(x, toneHz, kRate);
    constexpr size_t kBlock = kRate / 10;
    double sum = 0;
    size_t blocks = 0;
    for (size_t at = 0; at + kBlock <= n; at += kBlock, ++blocks) {
        sum += vyra::test::ToneAmplitude(std::vector<double>(x.begin() + long(at), x.begin() + long(at + kBlock)),
                                         toneHz, kRate);
    }
    f.amplitude = blocks != 0 ? sum / double(blocks) : f.wholeAmplitude;
    double first = -1, last = -1, prev = -1;
    size_t crossings = 0;
    const double period = 1000.0 / toneHz;
    // The tone's own period until a measured one strays further from it.
    f.worstPeriodMs = period;
    for (size_t i = 1; i < n; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) {
                first = t;
            } else {
                ++crossings;
                const double ms = (t - prev) * 1000.0 / kRate;
                if (std::abs(ms - period) > std::abs(f.worstPeriodMs - period)) {
                    f.worstPeriodMs = ms;
                }
            }
            prev = last = t;
        }
    }
    if (crossings > 0) {
        f.hz = double(crossings) * kRate / (last - first);
    }
    return f;
}

// Where the tone broke, for a failure to name the place: the tone's phase and level in blocks of
// 10 ms against one steady tone. A step of the phase between two blocks heard at their level is a
// splice: the tone ahead by `stepSamples` (within half its period either way: that many samples of
// the tone missing, or a period less that many inserted). A block well below the tone's level is
// a stretch faded or silent (a concealment, an underrun).
struct ToneBreaks {
    struct Splice {
        double atMs;         // into the stretch, at the block after the step
        double stepSamples;  // the phase step in samples, within half a period
    };
    struct Fade {
        double atMs;     // into the stretch
        double forMs;    // how long, in whole blocks
        double lowest;   // the lowest block's amplitude, of full scale
    };
    std::vector<Splice> splices;
    std::vector<Fade> fades;
};

ToneBreaks FindBreaks(const std::vector<int16_t> &s, size_t from, size_t n, const Tone &tone)
{
    constexpr size_t kBlock = kRate / 100;
    const double w = 2.0 * M_PI * tone.hz / kRate;
    const double period = kRate / tone.hz;
    ToneBreaks b;
    double prevPhase = 0;
    bool anyHeard = false;
    for (size_t at = 0; at + kBlock <= n; at += kBlock) {
        double i = 0, q = 0;
        for (size_t k = 0; k < kBlock; ++k) {
            // Against the stretch's own sample count: a steady tone gives the same phase in every block.
            const double x = s[from + at + k] / 32768.0;
            i += x * std::cos(w * double(at + k));
            q += x * std::sin(w * double(at + k));
        }
        const double amplitude = 2.0 * std::hypot(i, q) / double(kBlock);
        const double phase = std::atan2(q, i);
        const double ms = double(at) * 1000.0 / kRate;
        const bool heard = amplitude >= tone.amplitude / 2.0;
        if (amplitude < tone.amplitude / 4.0) {
            if (!b.fades.empty() && b.fades.back().atMs + b.fades.back().forMs >= ms - 1e-6) {
                b.fades.back().forMs += 10.0;
                b.fades.back().lowest = std::min(b.fades.back().lowest, amplitude);
            } else {
                b.fades.push_back({ms, 10.0, amplitude});
            }
        }
        if (heard && anyHeard) {
            // The phase of sin(w(t + d)) against cos and sin of wt falls as d grows.
            const double step = -std::remainder(phase - prevPhase, 2.0 * M_PI) / (2.0 * M_PI) * period;
            if (std::abs(step) > period / 8.0) {
                b.splices.push_back({ms, step});
            }
        }
        if (heard) {
            prevPhase = phase;
        }
        anyHeard = heard || anyHeard;
    }
    return b;
}

// The lines of a text that hold what (a literal part of a pattern that matches within a line):
// the pattern is then searched in those lines alone, as the regular expressions of the standard
// library take seconds over megabytes of service logs in a sanitizer build.
std::string LinesHolding(const std::string &text, const std::string &what)
{
    std::string lines;
    for (size_t at = text.find(what); at != std::string::npos;) {
        const size_t begin = text.rfind('\n', at);
        const size_t from = begin == std::string::npos ? 0 : begin + 1;
        const size_t end = text.find('\n', at);
        const size_t to = end == std::string::npos ? text.size() : end;
        lines.append(text, from, to - from).push_back('\n');
        at = to == text.size() ? std::string::npos : text.find(what, to);
    }
    return lines;
}

// The audio service's pace of taking the device's packets, from its line at every 100th packet
// of the BYOM audio stream: the device sends one every 20 ms, so each line comes 2 s after the
// one before. A line later by a multiple of 20 ms that stays so tells of packets the service
// never took (lost before it, in the media process or the queue between); one late once and on
// time again, of the service's task held off for a while.
std::string DescribeTakes(const std::string &allLogs)
{
    const std::string logs = LinesHolding(allLogs, "receive ok: chnl[");
    static const std::regex line("\\[[0-9-]+ ([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{3})\\][^\\n]*receive ok: chnl\\[[0-9]+\\] "
                                 "type\\[rtp\\] usage\\[conf\\] direct\\[in\\] dataProOk\\[([0-9]+)\\]");
    constexpr long kPacketMs = 20;
    long prevMs = -1, prevN = 0;
    size_t lines = 0;
    std::string off;
    for (std::sregex_iterator it(logs.begin(), logs.end(), line), end; it != end; ++it) {
        const long ms = ((std::stol((*it)[1]) * 60 + std::stol((*it)[2])) * 60 + std::stol((*it)[3])) * 1000 +
                        std::stol((*it)[4]);
        const long n = std::stol((*it)[5]);
        ++lines;
        if (prevMs >= 0 && n > prevN) {
            const long late = (ms - prevMs) - (n - prevN) * kPacketMs;
            if (std::abs(late) >= kPacketMs / 2) {
                char one[96];
                std::snprintf(one, sizeof one, "%s packet %ld %+ld ms after packet %ld", off.empty() ? "" : ",", n,
                              late, prevN);
                off += one;
            }
        }
        prevMs = ms;
        prevN = n;
    }
    char head[128];
    std::snprintf(head, sizeof head, "the audio service's takes of the device's packets (%zu lines, each 100 packets "
                  "apart, 2 s expected): ", lines);
    return head + (off.empty() ? std::string("all on time") : "off time:" + off);
}

// How often a text stands in another.
size_t Occurrences(const std::string &text, const char *what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The breaks as one line of the report: the first splices and fades, their times offsetMs later
// than the stretch's own.
std::string DescribeBreaks(const ToneBreaks &b, const Tone &tone, double offsetMs)
{
    char line[160];
    std::string out;
    std::snprintf(line, sizeof line, "%zu splices", b.splices.size());
    out += line;
    for (size_t k = 0; k < b.splices.size() && k < 8; ++k) {
        std::snprintf(line, sizeof line, "%s at %.2f s (tone %+.1f samples of its %.1f-sample period)",
                      k == 0 ? ":" : ",", (b.splices[k].atMs + offsetMs) / 1000.0, b.splices[k].stepSamples, kRate / tone.hz);
        out += line;
    }
    std::snprintf(line, sizeof line, "; %zu faded or silent stretches", b.fades.size());
    out += line;
    for (size_t k = 0; k < b.fades.size() && k < 8; ++k) {
        std::snprintf(line, sizeof line, "%s at %.2f s for %.0f ms (lowest %.3f)", k == 0 ? ":" : ",",
                      (b.fades[k].atMs + offsetMs) / 1000.0, b.fades[k].forMs, b.fades[k].lowest);
        out += line;
    }
    return out;
}

// How the road's threads ran while the tone ran, from the kernel's counts of each thread (its
// schedstat: the time it ran and the time it spent runnable but not running), read every 10 ms by
// a watcher at the sound tools' real-time priority, so a busy machine does not hold the watcher
// off with them. Each of these threads runs every 10 or 20 ms while sound flows: the longest
// stretch in which one did not run at all is how long it was held off, and the growth of its wait
// over that stretch says whether the machine's load held it (runnable, no CPU) or something it
// waited for (a lock, a file). A receive thread held off longer than the jitter buffer holds lets
// it run dry, and the late packets after it are spliced in.
class ThreadRunWatch {
public:
    struct Held {
        double longestMs = 0;  // the longest stretch without running
        double waitMs = 0;     // of it, runnable without a CPU
        double atS = 0;        // when it ended, from the watch's start
    };
    using Stretch = ThreadStretch;
    // Every stretch of 15 ms or more seen (after Stop).
    std::vector<Stretch> Stretches() const
    {
        std::lock_guard<std::mutex> g(mu_);
        return stretches_;
    }
    // The threads of each process whose names are given.
    void Start(const std::vector<std::pair<pid_t, std::vector<std::string>>> &watched)
    {
        watched_ = watched;
        stop_.store(false);
        thread_ = std::thread([this] { Run(); });
    }
    void Stop()
    {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    ~ThreadRunWatch() { Stop(); }
    // Each watched thread seen, the longest held first.
    std::string Describe() const
    {
        std::lock_guard<std::mutex> g(mu_);
        std::vector<std::pair<std::string, Held>> all(held_.begin(), held_.end());
        std::sort(all.begin(), all.end(),
                  [](const auto &a, const auto &b) { return a.second.longestMs > b.second.longestMs; });
        std::string out = "the road's threads' longest stretch without running while the tone ran (from the "
                          "sender's start; of it waiting for a CPU):";
        char one[112];
        for (const auto &h : all) {
            std::snprintf(one, sizeof one, " %s %.0f ms at %.2f s (%.0f ms),", h.first.c_str(), h.second.longestMs,
                          h.second.atS, h.second.waitMs);
            out += one;
        }
        if (all.empty()) {
            out += " none of them seen";
        } else {
            out.pop_back();
        }
        return out;
    }

private:
    struct Seen {
        unsigned long long runNs = 0;
        unsigned long long waitNs = 0;
        double lastRanS = 0;  // when its run time last grew
        unsigned long long waitAtLastRun = 0;
    };
    static bool ReadLine(const std::string &path, std::string *line)
    {
        std::ifstream in(path);
        return static_cast<bool>(std::getline(in, *line));
    }
    void Run()
    {
        sched_param param{};
        param.sched_priority = 5;
        (void)pthread_setschedparam(pthread_self(), SCHED_RR, &param);
        const auto start = std::chrono::steady_clock::now();
        std::map<std::string, Seen> seen;          // per task path
        std::map<std::string, std::string> names;  // the watched tasks' paths and names
        for (unsigned reading = 0; !stop_.load(); ++reading) {
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The processes' threads are looked up now and then (a stream's task starts late), not
            // at every reading: the program runs a hundred and more.
            if (reading % 50 == 0) {
                for (const auto &process : watched_) {
                    const std::string tasks = "/proc/" + std::to_string(process.first) + "/task";
                    std::error_code ec;
                    for (const auto &task : std::filesystem::directory_iterator(tasks, ec)) {
                        std::string name;
                        if (names.count(task.path()) == 0 && ReadLine(task.path() / "comm", &name) &&
                            std::find(process.second.begin(), process.second.end(), name) != process.second.end()) {
                            names[task.path()] = name;
                        }
                    }
                }
            }
            for (const auto &task : names) {
                const std::string &name = task.second;
                std::string stat;
                if (!ReadLine(task.first + "/schedstat", &stat)) {
                    continue;
                }
                unsigned long long runNs = 0, waitNs = 0;
                if (std::sscanf(stat.c_str(), "%llu %llu", &runNs, &waitNs) != 2) {
                    continue;
                }
                const auto it = seen.find(task.first);
                if (it == seen.end()) {
                    seen[task.first] = Seen{runNs, waitNs, now, waitNs};
                    continue;
                }
                Seen &s = it->second;
                if (runNs != s.runNs) {
                    // It ran since the last reading: the stretch before ends here.
                    const double stretchMs = (now - s.lastRanS) * 1000.0;
                    std::lock_guard<std::mutex> g(mu_);
                    if (stretchMs >= 15.0 && stretches_.size() < 20000) {
                        const int64_t startUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                                    start.time_since_epoch()).count();
                        stretches_.push_back({name, startUs + int64_t(s.lastRanS * 1e6), startUs + int64_t(now * 1e6),
                                              double(waitNs - s.waitAtLastRun) / 1e6});
                    }
                    Held &h = held_[name];
                    if (stretchMs > h.longestMs) {
                        h.longestMs = stretchMs;
                        h.waitMs = double(waitNs - s.waitAtLastRun) / 1e6;
                        h.atS = now;
                    }
                    s.lastRanS = now;
                    s.waitAtLastRun = waitNs;
                }
                s.runNs = runNs;
                s.waitNs = waitNs;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::vector<std::pair<pid_t, std::vector<std::string>>> watched_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mu_;
    std::map<std::string, Held> held_;
    std::vector<Stretch> stretches_;
};

class ByomAudioE2E : public ProgramE2E {
protected:
    std::string ShotName() const override { return "byom_audio"; }

    // The session index of the BYOM audio stream's multiplex id, as the program set it (its
    // "Set mul" line of an id with the flag bit); -1 before.
    int ByomAudioIndex() const
    {
        static const std::regex line("Set mul: Index=([0-9]+) Type=0 Resv=0 Flag=([0-9]+)");
        const std::string log = Log().toStdString() + ServiceLogs();
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
            const unsigned id = unsigned(std::stoul((*it)[2]));
            if ((id & 0x400u) != 0u && (id & 1u) == 0u) {
                return std::stoi((*it)[1]);
            }
        }
        return -1;
    }

    // What the device sends: the tone, to the port its 50001 named, under the session's keys.
    std::unique_ptr<roompeer::AudioToneStreamer> DeviceMicrophone(uint16_t port, int index)
    {
        roompeer::AudioToneStreamer::Options o;
        o.sender.address = "127.0.0.1";
        o.sender.port = port;
        o.sender.localAddress = peer_.Address();
        o.sender.keys = SessionAirKeys();
        o.sender.index = uint8_t(index);
        o.hz = kToneHz;
        o.amplitude = kToneAmplitude;
        return std::make_unique<roompeer::AudioToneStreamer>(o);
    }

    void StartWithByom(const std::vector<std::string> &script, const char *tool);
    void RunTheInstaller();
    void Road();
    void HearTheToneOnTheVirtualMicrophone(const Recorder &app, const roompeer::AudioToneStreamer &mic);
    void SpeakerRoad();
    void HearTheMeetingAtTheDevice();
    void ExpectNoEchoAtTheDevice();

    // The room device's media port with the keys it issued: its audio slot decoded by the
    // device's own libopus decoder.
    void StartReceiver()
    {
        rx_ = std::make_unique<roompeer::MediaReceiver>(DeviceMediaOptions());
        speaker_.Attach(*rx_);
        ASSERT_TRUE(rx_->Start()) << "the device's media port " << kRoadProjectPort;
    }
    // Ended after the program: the fixture's members outlive its tear-down.
    std::unique_ptr<vyra::test::PulseServer> pulse_;
    std::unique_ptr<roompeer::MediaReceiver> rx_;
    roompeer::AudioReceiver speaker_;

    // The device's answer to a 50001: yes, to every open and close; the request kept. Runs on the
    // peer's thread, as long as the peer runs (the fixture's, ended in its tear-down).
    std::vector<roompeer::DeviceMsg> AnswerByomRequest(const roompeer::ClientMsg &m)
    {
        const std::optional<roompeer::ByomRequest> r = roompeer::DecodeByomRequest(m.body);
        if (!r) {
            return {};
        }
        std::lock_guard<std::mutex> g(requestsMu_);
        requests_.push_back(*r);
        return {roompeer::DeviceMsg::Json(51001, roompeer::ByomResultJson(r->cmdId, 0u, r->requestCmd))};
    }
    // The first request of that command (1 open, 0 close) for that device (2 microphone, 4
    // speaker) from the request numbered `from` on, with its number; false before.
    bool DeviceRequest(uint32_t device, uint32_t cmd, roompeer::ByomRequest *out, size_t from = 0, size_t *at = nullptr)
    {
        std::lock_guard<std::mutex> g(requestsMu_);
        for (size_t i = from; i < requests_.size(); ++i) {
            const roompeer::ByomRequest &r = requests_[i];
            if (r.cmdId == device && r.requestCmd == cmd) {
                *out = r;
                if (at != nullptr) {
                    *at = i;
                }
                return true;
            }
        }
        return false;
    }
    // The device is asked to open that device (2 microphone, 4 speaker) only once its virtual
    // counterpart is used: none came by the time the program logs it unused.
    void ExpectNoOpenWhileUnused(uint32_t device, const char *unusedLine)
    {
        ASSERT_TRUE(Until([&] { return ServiceLogged(unusedLine); }, kStepMs)) << unusedLine;
        roompeer::ByomRequest early;
        EXPECT_FALSE(DeviceRequest(device, 1u, &early)) << "the device was asked to open " << device
                                                        << " while nothing on the PC used it";
    }
    // How often so far the program's capture of the BYOM speaker got no sound at all for a while
    // (the audio engine takes its port as unused after about 0.4 s without any, and logs the
    // change once): what the device missed then, the sound server never delivered.
    size_t CaptureWentUnused() const
    {
        static const std::regex line(std::string("audio update in port\\[") + kByomCapture + ":[0-9]+\\] use\\[0\\]\\.");
        const std::string logs = LinesHolding(ServiceLogs(), "audio update in port[");
        return size_t(std::distance(std::sregex_iterator(logs.begin(), logs.end(), line), std::sregex_iterator()));
    }
    std::mutex requestsMu_;
    std::vector<roompeer::ByomRequest> requests_;
    ThreadRunWatch runs_;
    std::string TraceFile() const { return std::string(tmp_ / "road.trace"); }
    std::vector<OsTraceEntry> ProgramTrace() const
    {
        std::vector<OsTraceEntry> notes(OS_TRACE_CAPACITY);
        notes.resize(OsTraceReadFile(TraceFile().c_str(), notes.data(), uint32_t(notes.size())));
        return notes;
    }
    // The road's own lines of the program and its services (the BYOM devices, the streams, the
    // audio service), for a run that failed.
    void PrintRoadLines() const
    {
        static const std::regex road("BYOM|Byom|byom|VyraByom|Microphone|MIC |dec channel|Set mul|AudioDec|"
                                     "SpeakerManager|AudioDecoder|audio|Audio");
        const std::string logs = Log().toStdString() + ServiceLogs();
        std::string lines;
        size_t at = 0;
        while (at < logs.size()) {
            size_t end = logs.find('\n', at);
            end = end == std::string::npos ? logs.size() : end;
            const std::string line = logs.substr(at, end - at);
            if (std::regex_search(line, road)) {
                lines += line.substr(0, 400) + "\n";
            }
            at = end + 1;
        }
        std::fprintf(stderr, "---- the road's lines ----\n%s\n", lines.substr(lines.size() > 60000 ? lines.size() - 60000 : 0).c_str());
    }
};

TEST_F(ByomAudioE2E, TheDevicesMicrophoneIsThePcsVirtualMicrophone)
{
    Road();
    if (HasFailure()) {
        PrintRoadLines();
    }
}

TEST_F(ByomAudioE2E, ThePcsByomSpeakerIsTheDevicesSpeaker)
{
    SpeakerRoad();
    if (HasFailure()) {
        PrintRoadLines();
    }
}

// What the device's speaker gets: the meeting's tone at its frequency and level, without a gap,
// across 10 s.
void ByomAudioE2E::HearTheMeetingAtTheDevice()
{
    const size_t unusedBefore = CaptureWentUnused();
    // Each look goes on from where the last one stopped.
    size_t onset = std::string::npos;
    size_t looked = 0;
    const bool heard = Until(
        [&] {
            const std::vector<int16_t> pcm = speaker_.Pcm();
            onset = ToneOnset(pcm, looked, kMeetingTone);
            looked = pcm.size() > size_t(kRate / 50) ? pcm.size() - size_t(kRate / 50) : 0;
            return onset != std::string::npos;
        },
        kStepMs);
    const size_t wanted = size_t(kCheckedSeconds * kRate);
    const bool longEnough =
        heard && speaker_.WaitFor([&](const roompeer::AudioRxCounters &c) { return c.samples >= onset + kRate / 2 + wanted; },
                                  kStepMs + 20000);
    const roompeer::AudioRxCounters c = speaker_.Counters();
    const std::vector<int16_t> got = speaker_.Pcm();
    std::printf("[ byom speaker ] %llu packets (pt %u) over %.1f s, %zu samples at %d Hz, %llu numbering holes, "
                "%llu sample holes (%lld samples skipped), %llu decode errors, tone from sample %lld\n",
                (unsigned long long)c.packets, unsigned(c.lastPt), double(c.lastUs - c.firstUs) / 1e6, got.size(),
                speaker_.rate(), (unsigned long long)c.seqGaps, (unsigned long long)c.tsGaps,
                static_cast<long long>(c.tsGapSamples), (unsigned long long)c.decodeErrors,
                heard ? static_cast<long long>(onset) : -1LL);
    const size_t unused = CaptureWentUnused() - unusedBefore;
    std::printf("[ byom speaker ] the program's capture went without any sound %zu times while the meeting played\n",
                unused);
    ASSERT_TRUE(heard) << "the meeting's tone did not reach the device";
    ASSERT_TRUE(longEnough) << "the BYOM speaker's audio stopped";
    EXPECT_EQ(c.lastPt, roompeer::kPtShareOpus) << "the BYOM audio's payload type";
    EXPECT_EQ(speaker_.rate(), kRate) << "the negotiated format: Opus at 48 kHz";
    EXPECT_EQ(c.seqGaps, 0u) << "holes in the audio numbering";
    EXPECT_EQ(c.tsGaps, 0u) << "holes in the audio samples";
    EXPECT_EQ(c.decodeErrors, 0u);
    // Past the first half second: the stream's start.
    const ToneFigures f = Measure(got, onset + kRate / 2, wanted, kMeetingTone.hz);
    const std::vector<int16_t> checked(got.begin() + long(onset + kRate / 2),
                                       got.begin() + long(onset + kRate / 2 + wanted));
    const roompeer::ToneReport tone = roompeer::AnalyseTone(checked, kRate, kMeetingTone.hz, 0.9);
    std::printf("[ byom speaker ] %.4f Hz, amplitude %.3f (played %.3f; %.3f over the whole stretch), rms %.3f, "
                "SNR %.1f dB (worst block %.1f), longest quiet %zu samples, worst period %.3f ms (tone %.3f ms)\n",
                f.hz, f.amplitude, kMeetingTone.amplitude, f.wholeAmplitude, f.rms, tone.snrDb, tone.worstBlockSnrDb,
                f.longestQuiet, f.worstPeriodMs, 1000.0 / kMeetingTone.hz);
    EXPECT_NEAR(f.hz, kMeetingTone.hz, 1.0) << "the tone's frequency";
    EXPECT_NEAR(tone.hz, kMeetingTone.hz, 1.0) << "the tone's frequency (block fit)";
    EXPECT_GT(f.amplitude, kMeetingTone.amplitude / 4.0) << "the tone's level";
    EXPECT_LT(f.amplitude, kMeetingTone.amplitude * 2.0) << "the tone's level";
    EXPECT_LT(f.longestQuiet, kGapSamples) << "a gap in the tone";
    EXPECT_NEAR(f.worstPeriodMs, 1000.0 / kMeetingTone.hz, 1000.0 / kMeetingTone.hz / 4.0) << "a break in the tone";
}

// The road's start: the program as installed on a sound server of its own (script) and an X
// display of its own, the device answering every 50001 with its yes (51001) and listening on its
// media port, the user connected; the device tells of BYOM, switched on, and the program enables
// its virtual devices. Skips when the X server, the sound server or its tool cannot run.
void ByomAudioE2E::StartWithByom(const std::vector<std::string> &script, const char *tool)
{
    if (!OnPath("Xvfb") || !OnPath("pulseaudio") || !OnPath("pactl") || !OnPath(tool)) {
        GTEST_SKIP() << "Xvfb and PulseAudio (pulseaudio, pactl, " << tool
                     << ") are needed: the road runs on an X server and a sound server of its own";
    }
    pulse_ = std::make_unique<vyra::test::PulseServer>(script);
    if (!pulse_->ready()) {
        GTEST_SKIP() << "the private PulseAudio server did not start";
    }
    ASSERT_NO_FATAL_FAILURE(RunTheInstaller());
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
    peer_.SetAutoAnswerFn(50001, [this](const roompeer::ClientMsg &m) { return AnswerByomRequest(m); });
    ASSERT_NO_FATAL_FAILURE(StartReceiver());
    ProgramSetup setup;
    setup.asShipped = true;
    ASSERT_TRUE(MakeProgramFolder(setup));
    // The program traces each received packet's way into a file this test reads as it runs.
    ASSERT_TRUE(StartProgram(x_.Display(), screen.substr(0, screen.rfind('x')),
                             {{QStringLiteral(OS_TRACE_FILE_ENV), QString::fromStdString(TraceFile())}}));
    ASSERT_NO_FATAL_FAILURE(ConnectAsAUser());
    ASSERT_TRUE(peer_.SendJson(40004, ByomCapsJson()));
    // The installer's speakerphone is the BYOM driver the program looks for among its speakers.
    EXPECT_TRUE(Until([&] { return Logged(QStringLiteral("byom driver devId")) || ServiceLogged("byom driver devId"); },
                      kStepMs))
        << "the BYOM driver check did not find the installer's speakerphone";
    ASSERT_TRUE(Until([&] { return ServiceLogged("Air device [manager]: Camera["); }, kStepMs))
        << "BYOM was not enabled";
    // BYOM on: the speakerphone and the virtual microphone are there for a meeting program.
    EXPECT_TRUE(Until([] { return HasEndpoint("sinks", kByomSpeaker) && HasEndpoint("sources", kVirtualMic); },
                      kStepMs))
        << "the installer's hidden endpoints were not shown for BYOM";
}

// The installer as a user runs it, in the user's session ("Kitwarden install", its state file
// under the user's configuration folder, where the program reads it): it loads the three modules
// and hides the speakerphone and the virtual microphone again, as it leaves them for the program.
// No module loader exists here, so the camera's step is the one counted (exit status 255, -1).
void ByomAudioE2E::RunTheInstaller()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString root = QString::fromStdString(tmp_.path());
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.remove(QStringLiteral("VYRA_AUDIO_MODULE_STATE"));
    QProcess installer;
    installer.setProcessEnvironment(env);
    installer.setProcessChannelMode(QProcess::MergedChannels);
    char kitwarden[4096];
    ASSERT_NE(realpath(vyra_test_path(KITWARDEN), kitwarden), nullptr) << "the installer program";
    installer.start(QString::fromLocal8Bit(kitwarden), {QStringLiteral("install")});
    ASSERT_TRUE(installer.waitForStarted(kStepMs));
    // Its own pauses (6 s before hiding) and the sound server's answers: a busy machine's margin.
    if (!installer.waitForFinished(kStepMs + 60000)) {
        installer.kill();
        installer.waitForFinished(kStepMs);
        FAIL() << "the installer did not end";
    }
    const std::string out = installer.readAll().toStdString();
    EXPECT_EQ(installer.exitCode(), 255) << out;
    EXPECT_NE(out.find("Corvalink Speaker found."), std::string::npos) << out;
    EXPECT_NE(out.find("Corvalink Microphone found."), std::string::npos) << out;
    EXPECT_FALSE(HasEndpoint("sinks", kByomSpeaker)) << "the installer leaves the speakerphone hidden";
    EXPECT_FALSE(HasEndpoint("sources", kVirtualMic)) << "the installer leaves the virtual microphone hidden";
}

// The other way: a meeting program plays its far end into the PC's BYOM speaker; the program
// asks the device to open its speaker (50001) and, on its yes (51001), captures the speaker's
// monitor ("VyraByom", the microphone-type device of the BYOM speaker) and sends it as the share
// audio stream: Opus of payload type 116 under the air protection, which the device opens with
// its own OpenSSL code and decodes with libopus.
void ByomAudioE2E::SpeakerRoad()
{
    ASSERT_NO_FATAL_FAILURE(StartWithByom(SoundServerScript(), "pacat"));
    if (IsSkipped()) {
        return;
    }

    // The program captures the speakerphone, which no program plays into: its speaker stays shut.
    ASSERT_NO_FATAL_FAILURE(ExpectNoOpenWhileUnused(4u, kSpeakerUnused));
    // A meeting program plays its far end into the BYOM speaker, for as long as the check needs
    // and a margin for a busy machine; the speakerphone in use, the device is asked to open its
    // speaker, says yes, and the program starts the share audio stream from "VyraByom".
    Player meeting;
    ASSERT_TRUE(meeting.Start(kByomSpeaker, tmp_ / "meeting.raw", kMeetingTone, kPlayedSeconds))
        << "pacat did not start";
    roompeer::ByomRequest open;
    size_t opened = 0;
    ASSERT_TRUE(Until([&] { return DeviceRequest(4u, 1u, &open, 0, &opened); }, kStepMs))
        << "the device was not asked to open its speaker";
    ASSERT_TRUE(Until([&] { return ServiceLogged("start type 5 stream succ"); }, kStepMs))
        << "the BYOM speaker's audio stream did not start";
    HearTheMeetingAtTheDevice();
    // The meeting program stops playing: the device is asked to close its speaker.
    meeting.Stop();
    roompeer::ByomRequest close;
    EXPECT_TRUE(Until([&] { return DeviceRequest(4u, 0u, &close, opened + 1); }, kStepMs))
        << "the device was not asked to close its speaker";
}

// The echo: while the device's microphone sends its tone, what its speaker gets (the BYOM
// speaker's capture, what a meeting program plays into it) holds none of it.
void ByomAudioE2E::ExpectNoEchoAtTheDevice()
{
    Player meeting;
    ASSERT_TRUE(meeting.Start(kByomSpeaker, tmp_ / "meeting.raw", kMeetingTone, kPlayedSeconds))
        << "pacat did not start";
    roompeer::ByomRequest open;
    size_t opened = 0;
    ASSERT_TRUE(Until([&] { return DeviceRequest(4u, 1u, &open, 0, &opened); }, kStepMs))
        << "the device was not asked to open its speaker";
    const size_t from = speaker_.Pcm().size();
    const size_t wanted = size_t(2 * kRate);
    ASSERT_TRUE(speaker_.WaitFor([&](const roompeer::AudioRxCounters &c) { return c.samples >= from + wanted; },
                                 kStepMs + 20000))
        << "the device's speaker got nothing while its microphone sent";
    const std::vector<int16_t> got = speaker_.Pcm();
    ASSERT_GE(got.size(), from + wanted);
    std::vector<double> x(wanted);
    for (size_t i = 0; i < wanted; ++i) {
        x[i] = got[from + i] / 32768.0;
    }
    const double echo = vyra::test::ToneAmplitude(x, kToneHz, kRate);
    std::printf("[ byom echo ] the device's microphone tone in what its speaker gets: amplitude %.5f (sent %.3f)\n",
                echo, kToneAmplitude);
    EXPECT_LT(echo, kToneAmplitude / 100.0) << "the room hears its own microphone back";
    meeting.Stop();
    roompeer::ByomRequest close;
    EXPECT_TRUE(Until([&] { return DeviceRequest(4u, 0u, &close, opened + 1); }, kStepMs))
        << "the device was not asked to close its speaker";
}

// What the application records: the tone at its frequency and level, without a gap, across 10 s.
void ByomAudioE2E::HearTheToneOnTheVirtualMicrophone(const Recorder &app, const roompeer::AudioToneStreamer &mic)
{
    size_t onset = std::string::npos;
    const bool heard =
        Until([&] { return (onset = ToneOnset(app.Samples(), 0, kDeviceTone)) != std::string::npos; }, kStepMs);
    const size_t wanted = size_t(kCheckedSeconds * kRate);
    const bool longEnough =
        heard && Until([&] { return app.Samples().size() >= onset + kRate / 2 + wanted; }, kStepMs + 20000);
    const std::vector<int16_t> recorded = app.Samples();
    std::printf("[ byom audio ] %zu samples recorded, tone from sample %lld\n", recorded.size(),
                heard ? static_cast<long long>(onset) : -1LL);
    ASSERT_TRUE(heard) << "the tone did not reach the virtual microphone";
    ASSERT_TRUE(longEnough) << "the virtual microphone stopped recording (the recorder "
                            << (app.Running() ? "still runs" : "ended") << ", printed: " << app.Printed() << ")";
    // Past the first half second: the stream's start and the jitter buffer's fill.
    const ToneFigures f = Measure(recorded, onset + kRate / 2, wanted, kToneHz);
    std::printf("[ byom audio ] %.4f Hz, amplitude %.3f (sent %.3f; %.3f over the whole stretch), rms %.3f, "
                "longest quiet %zu samples, worst period %.3f ms (tone %.3f ms)\n",
                f.hz, f.amplitude, kToneAmplitude, f.wholeAmplitude, f.rms, f.longestQuiet, f.worstPeriodMs,
                1000.0 / kToneHz);
    // Where a break was and what the road's ends did meanwhile, the times from the tone's onset
    // (the sender's from its first frame, about the same moment): a sender held off sends its late
    // frames in a burst after the receiver ran dry, which no jitter buffer plays without a seam; a
    // writer into the microphone's sink held off logs its stall.
    const ToneBreaks tone = FindBreaks(recorded, onset + kRate / 2, wanted, kDeviceTone);
    const std::string breaks = DescribeBreaks(tone, kDeviceTone, 500.0);
    const roompeer::AudioToneStreamer::Lateness late = mic.SendLateness();
    char sender[256];
    std::snprintf(sender, sizeof sender,
                  "the device's microphone sent %llu frames (%s), %llu of them more than a frame late, the latest "
                  "%.1f ms late (frame %llu, %.2f s after its first)",
                  (unsigned long long)late.frames, late.realTime ? "at real-time priority" : "at normal priority",
                  (unsigned long long)late.lateFrames, double(late.worstUs) / 1000.0,
                  (unsigned long long)late.worstFrame, double(late.worstFrame) * 0.02);
    const std::string logs = ServiceLogs();
    const std::string taken = DescribeTakes(logs);
    char writer[192];
    std::snprintf(writer, sizeof writer,
                  "the program's writer into the microphone's sink: %zu stalls not caught up, %zu trims of frames "
                  "left out, %zu ends of its stream",
                  Occurrences(logs, "VirtualDeviceWrite: the writer stalled"), Occurrences(logs, "frames left out"),
                  Occurrences(logs, "VirtualDeviceWrite: the stream into"));
    std::printf("[ byom audio ] %s\n[ byom audio ] %s\n[ byom audio ] %s\n[ byom audio ] %s\n", breaks.c_str(), sender,
                taken.c_str(), writer);
    runs_.Stop();
    const std::string ran = runs_.Describe();
    const RoadTrace road = ReadRoad(ProgramTrace(), mic.FirstFrameDueUs(), mic.FrameSamples());
    const std::string way = DescribeWay(road);
    std::printf("[ byom audio ] %s\n[ byom audio ] %s\n", ran.c_str(), way.c_str());
    const std::string where =
        "\n  " + breaks + "\n  " + sender + "\n  " + taken + "\n  " + writer + "\n  " + ran + "\n  " + way;
    EXPECT_NEAR(f.hz, kToneHz, 1.0) << "the tone's frequency";
    EXPECT_GT(f.amplitude, kToneAmplitude / 4.0) << "the tone's level";
    EXPECT_LT(f.amplitude, kToneAmplitude * 2.0) << "the tone's level";
    EXPECT_LT(f.longestQuiet, kGapSamples) << "a gap in the tone" << where;
    // Whatever the tone sounds like: every packet the program read reached the decoder once.
    if (!road.way.empty()) {
        const Losses losses = LostOrTwice(road);
        EXPECT_EQ(losses.lost + losses.twice, 0u)
            << "the program lost or doubled packets of the device's microphone:" << losses.text << where;
    }
    // A break the machine's load made (a thread of the packets' way waiting for a CPU longer than
    // the jitter buffer held, the made-up frame and the seam after it) is said and accepted; any
    // other is the program's.
    if (std::abs(f.worstPeriodMs - 1000.0 / kToneHz) > 1000.0 / kToneHz / 4.0) {
        std::vector<double> breaksS;
        for (const auto &b : tone.splices) {
            breaksS.push_back((b.atMs + 500.0) / 1000.0);
        }
        for (const auto &b : tone.fades) {
            breaksS.push_back((b.atMs + 500.0) / 1000.0);
        }
        const BreakCause cause = ExplainBreaks(road, breaksS, runs_.Stretches());
        std::printf("[ byom audio ] a break in the tone: %s%s\n", cause.byLoad ? "the machine's load, accepted: " : "",
                    cause.text.c_str());
        if (!cause.byLoad) {
            EXPECT_NEAR(f.worstPeriodMs, 1000.0 / kToneHz, 1000.0 / kToneHz / 4.0)
                << "a break in the tone" << where << "\n  " << cause.text;
        }
    }
}

void ByomAudioE2E::Road()
{
    ASSERT_NO_FATAL_FAILURE(StartWithByom(SoundServerScript(), "pacat"));
    if (IsSkipped()) {
        return;
    }

    // The program's BYOM output writes into the microphone's sink, and no application records
    // the virtual microphone: the device's microphone stays shut.
    ASSERT_NO_FATAL_FAILURE(ExpectNoOpenWhileUnused(2u, kMicrophoneUnused));
    // A meeting application records from the virtual microphone; the virtual microphone in use,
    // the device is asked to open its microphone, says yes, and the program opens the BYOM audio
    // stream.
    Recorder app;
    ASSERT_TRUE(app.Start(kVirtualMic, tmp_ / "recorded.raw"));
    roompeer::ByomRequest open;
    size_t opened = 0;
    ASSERT_TRUE(Until([&] { return DeviceRequest(2u, 1u, &open, 0, &opened); }, kStepMs))
        << "the device was not asked to open its microphone";
    ASSERT_NE(open.port, 0u) << "the open names no port";
    ASSERT_TRUE(Until([&] { return ServiceLogged("open dec channel done"); }, kStepMs))
        << "the BYOM audio stream did not open";
    int index = -1;
    ASSERT_TRUE(Until([&] { return (index = ByomAudioIndex()) >= 0; }, kStepMs)) << "no BYOM audio multiplex id";

    // The device's microphone: the tone, in real time. The program's media-process service takes
    // it off the air (the BYOM audio multiplex id, the session's keys) and the audio service takes
    // its packets into the BYOM audio decode stream.
    std::unique_ptr<roompeer::AudioToneStreamer> mic = DeviceMicrophone(uint16_t(open.port), index);
    ASSERT_TRUE(mic->Start()) << "the device's sender (libopus through libavcodec)";
    // The program's receive thread, its BYOM audio stream task, decoder and writer into the
    // microphone's sink; the sound server's main thread and the application's recorder.
    runs_.Start({{pid_, {"RTP_RECV", "RTP_SENDRECV", "MediaProcess", "conf_in_rtp", "AUDMCTRL", "AUDCTRL", "AUDDEC",
                          "AudPlay_BYOM"}},
                  {pulse_->pid(), {"pulseaudio"}},
                  {static_cast<pid_t>(app.Pid()), {"pacat"}}});
    mic->RunInRealTime();
    EXPECT_TRUE(Until([&] { return ServiceLogged("type[rtp] usage[conf] direct[in] dataProOk[100]"); }, kStepMs))
        << "the audio service took no packets of the device's microphone";
    HearTheToneOnTheVirtualMicrophone(app, *mic);
    ExpectNoEchoAtTheDevice();
    // The application stops recording: the device is asked to close its microphone.
    app.Stop();
    roompeer::ByomRequest close;
    EXPECT_TRUE(Until([&] { return DeviceRequest(2u, 0u, &close, opened + 1); }, kStepMs))
        << "the device was not asked to close its microphone";
    mic->Stop();
}

}  // namespace
