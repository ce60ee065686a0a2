// The pieces of the road "the room device's audio plays on the PC" that its tests share: the
// control task's forward of received RTP to the decoder, espeak-ng speech sent by GStreamer as RTP
// over loopback UDP beside the signal it encoded (band-limited before the split and brought to
// 48 kHz on its own branch), the decoder site of a codec, and the measure of a 48 kHz recording
// against that signal: the delay of every speech segment within one period of the others, the
// median aligned segment SNR at the codec's figure, and no period of speech silent.
#ifndef AO_ROAD_SUPPORT_H
#define AO_ROAD_SUPPORT_H

#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audio_swh.h"
#include "audm_dynlib.h"
#include "auds_codec_stream.h"
#include "auds_ctrltask.h"
#include "auds_dectask.h"
#include "iae_stream_impl.h"
#include "vyra_test_signal.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

extern char **environ;

namespace audroad {

constexpr uint32_t kFrame = 384u;

// ---- The control task's part of the road: received RTP from the switch goes on to the decoder.
inline int ForwardToDecoder(TagMsgBlock *osMsg)
{
    AudSerMsg msg = {};
    if (AudSerParseOsMsgBlockSafety(osMsg, &msg) != 0u) {
        return 0;
    }
    if (msg.uwMsgID == AUD_MSG_RTP_DATA && msg.udwTaskID == TASKIDX_AUDMCTRL) {
        (void)AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDDEC, &msg, 1u);
    }
    return 0;
}

struct UdpReceiver {
    int fd = -1;
    uint16_t port = 0;
    UdpReceiver()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        int big = 8 << 20;
        (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        socklen_t l = sizeof(a);
        (void)getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
        port = ntohs(a.sin_port);
    }
    ~UdpReceiver()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    std::vector<std::vector<uint8_t>> Drain()
    {
        std::vector<std::vector<uint8_t>> out;
        uint8_t buf[4096];
        for (;;) {
            const ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
            if (n <= 0) {
                break;
            }
            out.emplace_back(buf, buf + n);
        }
        return out;
    }
};

// Runs a program to its end; true when it exited with 0.
inline bool RunProgram(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &s : args) {
        argv.push_back(&s[0]);
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The arguments of gst-launch-1.0 for a pipeline (words split at spaces); -e when an interrupt is
// to end the stream.
inline std::vector<std::string> GstArgs(const std::string &pipeline, bool eosOnInterrupt = false)
{
    std::vector<std::string> args = {"gst-launch-1.0", "-q"};
    if (eosOnInterrupt) {
        args.emplace_back("-e");
    }
    size_t at = 0;
    while (at < pipeline.size()) {
        const size_t sp = pipeline.find(' ', at);
        const std::string w = pipeline.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
        if (!w.empty()) {
            args.push_back(w);
        }
        if (sp == std::string::npos) {
            break;
        }
        at = sp + 1;
    }
    return args;
}

inline bool RunGst(const std::string &pipeline)
{
    return RunProgram(GstArgs(pipeline));
}

inline std::vector<int16_t> ReadRaw(const std::string &path)
{
    std::vector<int16_t> x;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return x;
    }
    int16_t buf[1024];
    size_t n;
    while ((n = std::fread(buf, sizeof(int16_t), 1024, f)) > 0) {
        x.insert(x.end(), buf, buf + n);
    }
    std::fclose(f);
    return x;
}

inline double Energy(const std::vector<int16_t> &v, size_t at, size_t n)
{
    double e = 0;
    for (size_t i = 0; i < n; ++i) {
        e += static_cast<double>(v[at + i]) * v[at + i];
    }
    return e;
}

// The lag of y behind x with the best normalised correlation over [at, at + n) of x, searched
// in [lo, hi] on every step-th sample.
inline long BestLag(const std::vector<int16_t> &x, const std::vector<int16_t> &y, size_t at, size_t n, long lo, long hi,
             size_t step)
{
    double best = -1;
    long bestLag = lo;
    for (long lag = lo; lag <= hi; ++lag) {
        const long from = static_cast<long>(at) + lag;
        if (from < 0 || static_cast<size_t>(from) + n > y.size()) {
            continue;
        }
        // Every step-th sample of the n from at, added by the optimised support code: this search
        // was most of the road tests' time.
        vyra_test::Sums sums;
        vyra_test::AddProducts(x.data() + at, step, y.data() + from, step, (n + step - 1) / step, sums);
        const double xy = sums.xy, yy = sums.yy;
        if (yy > 0 && xy / std::sqrt(yy) > best) {
            best = xy / std::sqrt(yy);
            bestLag = lag;
        }
    }
    return bestLag;
}

// Decimation by 8 (mean of each 8), for the coarse search.
inline std::vector<int16_t> Coarse(const std::vector<int16_t> &v)
{
    std::vector<int16_t> out(v.size() / 8u);
    for (size_t i = 0; i < out.size(); ++i) {
        int32_t s = 0;
        for (size_t k = 0; k < 8; ++k) {
            s += v[i * 8 + k];
        }
        out[i] = static_cast<int16_t>(s / 8);
    }
    return out;
}

struct RoadCase {
    const char *name;
    uint32_t rate;        // the rate GStreamer encodes at
    const char *limit;    // band limit before the split (both branches see it)
    const char *encoder;  // encoder and payloader
    uint32_t protocol, rateEnum, pt, decRate;
    double minSnrDb;
};

// The three codecs of the road and their figures.
inline std::vector<RoadCase> RoadCases()
{
    return {RoadCase{"pcmu", 8000u, "audiocheblimit mode=low-pass cutoff=3400 poles=8",
                               "mulawenc ! rtppcmupay pt=0 min-ptime=20000000 max-ptime=20000000", 0u, 0u, 0u, 64u,
                               25.0},
                      // G.722's RTP clock runs at 8 kHz for 16 kHz audio.
                      RoadCase{"g722", 16000u, "audiocheblimit mode=low-pass cutoff=7000 poles=8",
                               "avenc_g722 ! rtpg722pay pt=9 min-ptime=20000000 max-ptime=20000000", 4u, 1u, 9u, 64u,
                               15.0},
                      RoadCase{"opus32k", 48000u, "audiocheblimit mode=low-pass cutoff=12000 poles=8",
                               "opusenc bitrate=32000 frame-size=20 ! rtpopuspay pt=111", 17u, 5u, 111u, 32u, 15.0}};
}

// espeak-ng speech sent by GStreamer as c's RTP: the packets, and the signal the encoder got at
// 48 kHz.
inline void MakeRoadSpeech(const RoadCase &c, std::vector<std::vector<uint8_t>> *packets, std::vector<int16_t> *x)
{
    const vyra::test::TempDir scratch("aoroad");
    ASSERT_FALSE(scratch.path().empty());
    const char *dirTemplate = scratch.path().c_str();
    const std::string dir = dirTemplate;
    const std::string wav = dir + "/speech.wav";
    const std::string ref = dir + "/ref.raw";
    ASSERT_TRUE(RunProgram({"espeak-ng", "-w", wav,
                     "The quick brown fox jumps over the lazy dog. The room device plays on the computer."}));
    UdpReceiver rx;
    ASSERT_GT(rx.port, 0);
    const std::string pipe = "filesrc location=" + wav + " ! wavparse ! audioconvert ! audioresample ! "
                             "audio/x-raw,format=S16LE,rate=" + std::to_string(c.rate) + ",channels=1 ! audioconvert ! " + c.limit +
                             " ! audioconvert ! audio/x-raw,format=S16LE,rate=" + std::to_string(c.rate) +
                             ",channels=1 ! tee name=t t. ! queue ! audioresample ! "
                             "audio/x-raw,format=S16LE,rate=48000 ! filesink location=" +
                             ref + " t. ! queue ! " + c.encoder + " ! udpsink host=127.0.0.1 port=" +
                             std::to_string(rx.port);
    ASSERT_TRUE(RunGst(pipe)) << pipe;
    *packets = rx.Drain();
    *x = ReadRaw(ref);
    (void)unlink(wav.c_str());
    (void)unlink(ref.c_str());
    (void)rmdir(dir.c_str());
    ASSERT_GT(packets->size(), 100u);
    ASSERT_GT(x->size(), 48000u);

}

// The decoder site of c's codec, mono, 20 ms frames.
inline AudDecSiteParam RoadSiteParam(const RoadCase &c, uint32_t site)
{
    AudDecSiteParam p;
    std::memset(&p, 0, sizeof(p));
    p.siteIndex = site;
    p.PTVal = c.pt;
    p.FecDecRtpPt = 99u;
    p.FecVer = 1u;
    p.RedPT = 127u;
    p.protocol = c.protocol;
    p.sampleRate = c.rateEnum;
    p.chnNum = 1u;
    p.decRate = c.decRate;
    p.enablePLC = 1u;
    p.frameMs = 20.0f;
    p.SubFrameNum = 1u;
    p.enWinType = 1u;
    return p;
}

// The codec libraries of the road, from the folder the test was built with (CODEC_LIB_DIR).
inline void LoadRoadCodecs(const char *dir)
{
    std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    const std::string d = std::string(dir) + "/";
    for (const char *lib : {"libvyra_codec_g711.so", "libvyra_codec_g722.so", "libvyra_codec_opus.so"}) {
        ASSERT_EQ(AudmDynLibLoadCodec(d.c_str(), lib), 0) << lib;
    }
}

inline void UnloadRoadCodecs()
{
    AudmDynLibUnloadAll();
    std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
}

// A control message to the decode task in the control task's name (data: a data message).
inline void RoadToDec(uint16_t id, intptr_t p1, int32_t p2, const void *data = nullptr, uint32_t length = 0u)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = data != nullptr ? reinterpret_cast<intptr_t>(data) : p1;
    m.sdwParam2 = data != nullptr ? static_cast<int32_t>(length) : p2;
    (void)AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDDEC, &m, data != nullptr ? 1u : 0u);
}

// The decoder site of c, released, its codec stream started and played locally (the codec
// stream maps the site's pair onto the main output through the output task's map control), and
// the engine's receive stream of the site with its switch status: *stream for IAEStreamWrite.
inline void PlayRoadSite(const RoadCase &c, uint32_t site, IAEStream **stream)
{
    const AudDecSiteParam p = RoadSiteParam(c, site);
    RoadToDec(AUD_MSG_ADD_DECODER, 0, 0, &p, sizeof(p));
    RoadToDec(AUD_MSG_DEC_HOLD, site, 0);
    ASSERT_TRUE(vyra::test::WaitFor(
        [site] {
            AudDecSiteView v = {};
            return AudDecCopySiteView(site, &v) == 0u && v.inUse != 0u && v.hold == 0u;
        },
        60000));
    const uint32_t decPort = AUDS_CODEC_DEC_PORT_BASE + site;
    const AudsCodecStreamInfo info = {decPort, site};
    ASSERT_EQ(AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_DEC, 1u), 0u);
    ASSERT_EQ(AudsSetDecodeStreamStart(decPort, 1u), 0u);
    ASSERT_EQ(AudsDecodeStreamConnectOutput(decPort, 0u, 1u), 0u);
    IAEStream *s = IAEStreamRecord(IAE_STREAM_RCV, IAE_STREAM_RTP, site);
    ASSERT_NE(s, nullptr);
    s->attr.type = IAE_STREAM_RTP;
    s->attr.direct = IAE_STREAM_RCV;
    s->attr.protocol = c.protocol;
    s->streamIndex = site;
    s->channel = site;
    s->closed.store(0u);
    s->inUse.store(1u);
    ASSERT_EQ(AudSwhInitStreamStatus(AUD_SWH_DIRECT_RCV, AUD_SWH_TYPE_RTP, site), 0u);
    *stream = s;
}

// What PlayRoadSite set up, taken down (the decode task's part only while decodeRuns).
inline void EndRoadSite(uint32_t site, bool decodeRuns)
{
    const AudsCodecStreamInfo info = {AUDS_CODEC_DEC_PORT_BASE + site, site};
    (void)AudsDecStreamOnEncStreamRelease(&info, AUDS_CODEC_DIRECT_DEC, 0u);
    if (decodeRuns) {
        RoadToDec(AUD_MSG_DEL_DECODER, site, 0);
        // The decode task frees the site before it is stopped, or what the site holds is lost.
        EXPECT_TRUE(vyra::test::WaitFor(
            [site] {
                AudDecSiteView v = {};
                return AudDecCopySiteView(site, &v) != 0u || v.inUse == 0u;
            },
            60000));
    }
    IAEStream *s = IAEStreamRecord(IAE_STREAM_RCV, IAE_STREAM_RTP, site);
    if (s != nullptr) {
        s->inUse.store(0u);
    }
}

// y (48 kHz, the road's output) against x; the first search for the delay looks up to
// maxCoarseLag samples of 6 kHz behind x, and the segments are measured from startUp samples of x
// on.
// A road on the real clock (the sound server's periods, packets on the wall clock) may see the
// delay step when the machine stalls the playback (the sound comes out later by the stall) until
// the adaptive buffer takes the step back at its next checks, and a period may come out late:
// realClock allows two such steps, each taken back within six segments (1.5 s), and one silent
// speech period in fifty; a road on the virtual clock allows neither.
// The buffer takes a step back by shortening its steps a pitch period at a time over the next
// second or so: the segments it shortens hold several delays each, and no single alignment
// measures them (a few dB however clean the sound). On the real clock the codec's SNR is
// therefore the median over the segments at the steady delay (the one most segments share within
// kSteadySamples), which at least a third of the segments must hold; a play-out that keeps losing
// or repeating pieces moves its delay off the median in most segments, which the rules above
// refuse.
constexpr long kSteadySamples = 24;  // half a millisecond
inline void MeasureRoad(const RoadCase &c, const std::vector<int16_t> &x, const std::vector<int16_t> &y,
                        long maxCoarseLag = 6000, size_t startUp = 48000u, bool realClock = false)
{
    // The delay: a coarse search at 6 kHz over the utterance past its start-up (where the jitter
    // buffer may still be settling its delay), then each 250 ms speech segment on its own within
    // two periods of it.
    const std::vector<int16_t> cx = Coarse(x), cy = Coarse(y);
    const size_t whole = std::min(cx.size(), cy.size() > static_cast<size_t>(maxCoarseLag) ? cy.size() - static_cast<size_t>(maxCoarseLag) : 0u);
    const size_t coarseFrom = std::min(startUp / 8u, whole);
    ASSERT_GT(whole - coarseFrom, 6000u);
    const long coarse = BestLag(cx, cy, coarseFrom, whole - coarseFrom, 0, maxCoarseLag, 2) * 8;
    const size_t seg = 12000;
    std::vector<long> lags;
    std::vector<double> snrs;
    uint32_t gaps = 0, speechPeriods = 0;
    // Start-up (the jitter buffer settles its delay, the codec stream's first blocks are silence):
    // the first startUp samples of the utterance.
    for (size_t at = startUp; at + seg <= x.size(); at += seg) {
        const double ex = Energy(x, at, seg);
        if (ex / seg < 2e5) {
            continue; // a pause
        }
        const long lag = BestLag(x, y, at, seg, coarse - 2 * static_cast<long>(kFrame),
                                 coarse + 2 * static_cast<long>(kFrame), 2);
        const long from = static_cast<long>(at) + lag;
        if (from < 0 || static_cast<size_t>(from) + seg > y.size()) {
            continue;
        }
        lags.push_back(lag);
        double xy = 0, yy = 0;
        for (size_t i = 0; i < seg; ++i) {
            xy += static_cast<double>(x[at + i]) * y[static_cast<size_t>(from) + i];
            yy += static_cast<double>(y[static_cast<size_t>(from) + i]) * y[static_cast<size_t>(from) + i];
        }
        const double g = yy > 0 ? xy / yy : 0.0;
        double err = 0;
        for (size_t i = 0; i < seg; ++i) {
            const double d = x[at + i] - g * y[static_cast<size_t>(from) + i];
            err += d * d;
        }
        snrs.push_back(10.0 * std::log10(ex / (err > 1e-9 ? err : 1e-9)));
        // Gaps: a period's worth of silence where the source speaks.
        for (size_t k = 0; k + kFrame <= seg; k += kFrame) {
            if (Energy(x, at + k, kFrame) / kFrame < 2e5) {
                continue;
            }
            ++speechPeriods;
            bool silent = true;
            for (size_t i = 0; i < kFrame && silent; ++i) {
                silent = y[static_cast<size_t>(from) + k + i] == 0;
            }
            gaps += silent ? 1u : 0u;
        }
    }
    ASSERT_GE(lags.size(), 6u);
    const std::vector<double> segmentSnrs = snrs;
    std::string perSegment;
    for (size_t i = 0; i < lags.size(); ++i) {
        char one[48];
        std::snprintf(one, sizeof(one), "%s%ld:%.1f", i == 0 ? "" : " ", lags[i], snrs[i]);
        perSegment += one;
    }
    std::vector<long> sorted = lags;
    std::sort(sorted.begin(), sorted.end());
    const long median = sorted[sorted.size() / 2];
    std::sort(snrs.begin(), snrs.end());
    const double medianSnr = snrs[snrs.size() / 2];
    std::printf("%s: delay %ld samples (%.1f ms), segment lags %ld..%ld, median segment SNR %.1f dB (lowest %.1f) "
                "over %zu segments, %u silent of %u speech periods\n",
                c.name, median, median / 48.0, sorted.front(), sorted.back(), medianSnr, snrs.front(), snrs.size(),
                gaps, speechPeriods);
    std::printf("%s: segments (lag:SNR dB) %s\n", c.name, perSegment.c_str());
    size_t moved = 0, steps = 0, run = 0, longestRun = 0;
    std::string trail;
    for (long lag : lags) {
        const bool off = std::labs(lag - median) > static_cast<long>(kFrame);
        moved += off ? 1u : 0u;
        steps += off && run == 0 ? 1u : 0u;
        run = off ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
        trail += (trail.empty() ? "" : " ") + std::to_string(lag);
    }
    if (realClock) {
        // The steady delay and the segments that hold it.
        std::vector<double> steadySnrs;
        long steady = lags.front();
        for (long candidate : lags) {
            std::vector<double> at;
            for (size_t i = 0; i < lags.size(); ++i) {
                if (std::labs(lags[i] - candidate) <= kSteadySamples) {
                    at.push_back(segmentSnrs[i]);
                }
            }
            if (at.size() > steadySnrs.size()) {
                steadySnrs = at;
                steady = candidate;
            }
        }
        std::sort(steadySnrs.begin(), steadySnrs.end());
        const double steadySnr = steadySnrs[steadySnrs.size() / 2];
        std::printf("%s: steady delay %ld samples in %zu of %zu segments, their median SNR %.1f dB\n", c.name, steady,
                    steadySnrs.size(), lags.size(), steadySnr);
        EXPECT_GE(steadySnrs.size() * 3u, lags.size())
            << "no delay held by a third of the segments (segment lags " << trail << ")";
        EXPECT_GE(steadySnr, c.minSnrDb) << "at the steady delay of " << steady << " samples";
        EXPECT_LE(steps, 2u) << steps << " steps of the delay (segment lags " << trail << ")";
        EXPECT_LE(longestRun, 6u) << "a step of the delay kept for " << longestRun
                                  << " segments, not taken back (segment lags " << trail << ")";
        EXPECT_LE(moved * 2u, lags.size()) << moved << " segments off the median delay (segment lags " << trail << ")";
        EXPECT_LE(gaps * 50u, speechPeriods) << gaps << " silent speech periods";
    } else {
        EXPECT_EQ(moved, 0u) << "the delay moved by more than a period";
        EXPECT_EQ(gaps, 0u);
        EXPECT_GE(medianSnr, c.minSnrDb);
    }
}

// How many failures MeasureRoad reports for y, kept from the test's own result: a check of the
// measure itself on a recording damaged on purpose. A fatal failure (too few segments) counts.
inline size_t MeasureFailures(const RoadCase &c, const std::vector<int16_t> &x, const std::vector<int16_t> &y,
                              long maxCoarseLag, size_t startUp, bool realClock)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter keep(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        MeasureRoad(c, x, y, maxCoarseLag, startUp, realClock);
    }
    return static_cast<size_t>(results.size());
}

// y with a piece of n samples left out (n > 0) or played twice (n < 0) every `every` samples
// from `from` on: what a play-out that loses or repeats pieces makes of a clean recording.
inline std::vector<int16_t> EveryPieceDamaged(const std::vector<int16_t> &y, size_t from, size_t every, long n)
{
    std::vector<int16_t> out;
    out.reserve(y.size() + y.size() / every * static_cast<size_t>(std::labs(n)));
    const size_t piece = static_cast<size_t>(std::labs(n));
    size_t next = from;
    for (size_t i = 0; i < y.size();) {
        if (i == next && i + piece <= y.size()) {
            if (n > 0) {
                i += piece;  // left out
            } else {
                out.insert(out.end(), y.begin() + static_cast<long>(i), y.begin() + static_cast<long>(i + piece));
            }
            next += every;
            continue;
        }
        out.push_back(y[i++]);
    }
    return out;
}

}  // namespace audroad

#endif
