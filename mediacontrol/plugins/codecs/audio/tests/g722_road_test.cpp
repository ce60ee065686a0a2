// G.722 at 64 kbit/s on its road, in a process of its own: the stream as the media layer
// describes it (codec G.722, 64 kbit/s, 16 kHz, mono, payload type 9), read and turned into the
// engine's codec record by this plug-in's own code, set up through the real audio client library
// on the real audio service over the real engine, in both directions. A libavcodec peer's
// 64 kbit/s G.722 RTP stream crosses a loopback UDP socket and each datagram goes into the
// receive stream's packet queue as the RTP channel puts it there; the service reads every one
// and hands it to the engine stream, which opened in its 64 kbit/s mode. The other way, the
// share's microphone (the PC's sound, the monitor of a private sound server's default sink) is
// connected to the send stream as the share does it; a tone played into that sink comes out of
// the send queue, crosses a loopback UDP socket, and the datagrams are what independent peers
// check: tshark reads their RTP headers, libavcodec's G.722 decoder hears the tone.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_codec_impl.h"
#include "audio_metrics.h"
#include "av_audio_peer.h"
#include "stream_support.h"
#include "rtp_pcap.h"
#include "vyra_audio_api.h"
#include "vyra_audio_device_names.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"

namespace audsvc {
namespace {

// The media layer's description of the stream, as the share's and the conference's set-up write it.
const std::string kG722At64k = "{\"codecInfo\":{\"codecType\":" + std::to_string(AUDIO_CODEC_G722) +
                               ",\"payload\":9,\"bitrate\":64,\"sample\":1,\"channels\":1}}";
constexpr uint32_t kPackets = 50;
// How far below libavcodec's own coding of the tone the share's road may leave it.
constexpr double kSnrMarginDb = 6.0;

// The engine record this plug-in makes of the description for one direction (role 1: receive).
VyraAudioCodecParam PluginRecord(int32_t role)
{
    AudioCodecImpl set;
    EXPECT_EQ(set.InitMembers(kG722At64k), 0);
    set.SetCodecRole(role);
    VyraAudioCodecParam record;
    std::memset(&record, 0, sizeof(record));
    EXPECT_EQ(FillAudioCodecSetting(set, record), 0);
    return record;
}

// What the engine stream of a direction was opened with: G.722 in its 64 kbit/s mode (protocol
// 4), 16 kHz, payload type 9.
void ExpectOpenAt64k(const AudioStreamTask *t, const char *direction)
{
    ASSERT_NE(t, nullptr) << direction;
    EXPECT_TRUE(vyra::test::WaitFor([t] { return t->taskRunning.load() != 0u; }, 60000)) << direction;
    EXPECT_NE(t->iaeStream.load(), nullptr) << direction << ": the engine refused the stream";
    EXPECT_EQ(t->iaeAttr.protocol, 4u) << direction;
    EXPECT_EQ(t->iaeAttr.rate, 64000u) << direction;
    EXPECT_EQ(t->iaeAttr.sampleFreq, 16000u) << direction;
    EXPECT_EQ(t->iaeAttr.payloadType, 9u) << direction;
}

// A UDP socket bound on the loopback address; closed with the object.
struct LoopbackSocket {
    LoopbackSocket()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~LoopbackSocket()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int fd = -1;
    sockaddr_in addr{};
};

// The peer's stream: 20 ms payloads of a 1 kHz tone at -10 dBFS coded by libavcodec at
// 64 kbit/s, in RTP with payload type 9 and the 8 kHz clock RFC 3551 gives G.722.
std::vector<std::vector<uint8_t>> PeerRtp()
{
    std::vector<std::vector<uint8_t>> payloads;
    av_peer::Codec enc("g722", true, 16000, 1, 64000);
    EXPECT_TRUE(enc.ok());
    if (!enc.ok()) {
        return {};
    }
    const audio_metrics::Pcm tone = audio_metrics::Tone(1000, 16000, 320u * (kPackets + 2u), 10362.0);
    for (size_t at = 0; payloads.size() < kPackets && at + 320u <= tone.size(); at += 320u) {
        EXPECT_TRUE(enc.Encode(&tone[at], 320, &payloads));
    }
    std::vector<std::vector<uint8_t>> rtp;
    for (size_t n = 0; n < payloads.size(); ++n) {
        std::vector<uint8_t> p(12 + payloads[n].size());
        const uint16_t seq = static_cast<uint16_t>(4000u + n);
        const uint32_t ts = 0x1000u + static_cast<uint32_t>(n) * 160u;
        p[0] = 0x80;
        p[1] = static_cast<uint8_t>(9u | (n == 0 ? 0x80u : 0u));
        p[2] = static_cast<uint8_t>(seq >> 8);
        p[3] = static_cast<uint8_t>(seq);
        for (int b = 0; b < 4; ++b) {
            p[4 + b] = static_cast<uint8_t>(ts >> (24 - 8 * b));
            p[8 + b] = static_cast<uint8_t>(0x13572468u >> (24 - 8 * b));
        }
        std::memcpy(p.data() + 12, payloads[n].data(), payloads[n].size());
        rtp.push_back(std::move(p));
    }
    return rtp;
}

// The real service over the real engine, and the client library ready.
void BootWithClient()
{
    BootService(vyra_test_path(REAL_ENGINE));
    ASSERT_EQ(AudGetServerInitStatus(), 1u);
    ASSERT_EQ(VyraAudioClientInit(), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return VyraAudioCheckReady() == 1u; }, 120000));
}

// A send channel with the plug-in's record for the send direction, its packet queues in the
// client's map, its stream started in the 64 kbit/s mode: the channel's port in *out, the queue
// its RTP packets come out of in *qOut.
void StartSendStream(ClientMap &map, uint32_t *out, uint32_t *qOut)
{
    const VyraAudioCodecParam snd = PluginRecord(0);
    ASSERT_EQ(VyraAudioCreateSendChannel(out), 0u);
    ASSERT_EQ(VyraAudioSetSendCodec(*out, &snd), 0u);
    *qOut = map.Queue(16);
    const uint32_t qOutRtcp = map.Queue(4);
    ASSERT_EQ(VyraAudioSetEncRtpPacktBufId(*out, 0, *qOut), 0u);
    ASSERT_EQ(VyraAudioSetEncRtpPacktBufId(*out, 1, qOutRtcp), 0u);
    ASSERT_EQ(VyraAudioStartSendStream(*out), 0u);
    ExpectOpenAt64k(AudioGetStreamTask(0, 1, *out), "send");
}

// The service deletes a channel's streams on its own task after the client's call returned: the
// client's queue map, which the streams' queues live in, must outlast that. direct: 0 receive,
// 1 send.
void ExpectDeleted(uint32_t direct, uint32_t port)
{
    AudioStreamTask *rtp = AudioGetStreamTask(0, direct, port), *rtcp = AudioGetRtcpStreamTask(0, direct, port);
    ASSERT_NE(rtp, nullptr);
    ASSERT_NE(rtcp, nullptr);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return rtp->used.load() == 0u && rtcp->used.load() == 0u; }, 60000))
        << "the service did not delete the streams of port " << port;
}

// The client's queue map named to the service, which then serves its streams.
void ServeMap(const ClientMap &map)
{
    ASSERT_TRUE(map.ok());
    ASSERT_EQ(VyraAudioSetServerName(map.name().c_str()), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudOsStreamServiceIsInited() != 0u; }));
}

void G722At64kOnTheRoad()
{
    ASSERT_NO_FATAL_FAILURE(BootWithClient());
    ClientMap map;
    ASSERT_NO_FATAL_FAILURE(ServeMap(map));

    // Receive: the plug-in's record, the channel's packet queues, the stream started.
    const VyraAudioCodecParam rcv = PluginRecord(1);
    uint32_t in = 0;
    ASSERT_EQ(VyraAudioCreateRcvChannel(&in), 0u);
    ASSERT_EQ(VyraAudioSetRcvCodec(in, &rcv), 0u);
    uint32_t qRtp = 0, qRtcp = 0;
    ASSERT_EQ(VyraAudioCreateDecRtpPacktBuf(&qRtp), 0u);
    ASSERT_EQ(VyraAudioCreateDecRtpPacktBuf(&qRtcp), 0u);
    ASSERT_EQ(VyraAudioSetDecRtpPacktBufId(in, 0, qRtp), 0u);
    ASSERT_EQ(VyraAudioSetDecRtpPacktBufId(in, 1, qRtcp), 0u);
    (void)VyraAudioActivateRtpPacktBuf(in, 0, qRtp, 1);
    ASSERT_EQ(VyraAudioStartRcvStream(in), 0u);
    AudioStreamTask *rt = AudioGetStreamTask(0, 0, in);
    ExpectOpenAt64k(rt, "receive");

    // Send: the same description for the other direction.
    uint32_t out = 0, qOut = 0;
    ASSERT_NO_FATAL_FAILURE(StartSendStream(map, &out, &qOut));

    // The peer's datagrams over the loopback, each into the receive queue as it arrives.
    const std::vector<std::vector<uint8_t>> peer = PeerRtp();
    ASSERT_EQ(peer.size(), kPackets);
    LoopbackSocket rx, tx;
    ASSERT_GE(rx.fd, 0);
    ASSERT_GE(tx.fd, 0);
    const uint32_t readBefore = rt->cnt.readOk.load();
    for (const std::vector<uint8_t> &p : peer) {
        ASSERT_EQ(sendto(tx.fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr *>(&rx.addr), sizeof(rx.addr)),
                  static_cast<ssize_t>(p.size()));
        uint8_t buf[2048];
        const ssize_t n = recv(rx.fd, buf, sizeof(buf), 0);
        ASSERT_EQ(n, static_cast<ssize_t>(p.size()));
        // The queue holds a few buffers: the service takes them as they come.
        ASSERT_TRUE(vyra::test::WaitFor([&] { return PutBuffer(qRtp, buf, static_cast<uint32_t>(n)); }));
    }
    EXPECT_TRUE(vyra::test::WaitFor([&] { return rt->cnt.readOk.load() - readBefore >= kPackets; }, 60000))
        << rt->cnt.readOk.load() - readBefore << " of " << kPackets << " packets reached the engine stream";

    EXPECT_EQ(VyraAudioStopSendStream(out), 0u);
    EXPECT_EQ(VyraAudioStopRcvStream(in), 0u);
    EXPECT_EQ(VyraAudioDelSendChannel(out), 0u);
    EXPECT_EQ(VyraAudioDelRcvChannel(in), 0u);
    ExpectDeleted(1, out);
    ExpectDeleted(0, in);
}

// The share microphone's port, found by its name in the service's input list as the microphone
// plug-in finds it; -1 when it is not there.
int64_t ShareMicrophonePort()
{
    uint32_t count = 0;
    if (VyraAudioGetInputDevNums(&count) != 0u || count == 0u) {
        return -1;
    }
    std::vector<VyraAudioInDevCap> caps(count);
    if (VyraAudioGetInputDevCaps(count, reinterpret_cast<uint8_t *>(caps.data())) != 0u) {
        return -1;
    }
    for (const VyraAudioInDevCap &cap : caps) {
        if (std::string(cap.name, strnlen(cap.name, sizeof(cap.name))) == VYRA_AUDIO_DEV_VIRTUAL_MIC_PRODUCT) {
            return cap.portId;
        }
    }
    return -1;
}

// Seconds of a 1 kHz tone of amplitude 8000 on both channels, raw 16-bit stereo at 48 kHz.
void WriteStereoTone(const std::string &path, uint32_t seconds)
{
    const audio_metrics::Pcm mono = audio_metrics::Tone(1000, 48000, 48000u * seconds, 8000.0);
    std::vector<int16_t> pcm(mono.size() * 2u);
    for (size_t i = 0; i < mono.size(); ++i) {
        pcm[2 * i] = pcm[2 * i + 1] = mono[i];
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()),
                                                static_cast<std::streamsize>(pcm.size() * 2u));
}

// The tone's SNR (dB) of a signal at 16 kHz.
double ToneSnr(const std::vector<int16_t> &x)
{
    return -audio_metrics::ThdN(x.data(), x.size(), 1000.0, 16000);
}

// The same tone at 16 kHz, coded and decoded by libavcodec's own G.722 at 64 kbit/s: what the
// codec alone leaves of it.
double PeerOwnToneSnr()
{
    av_peer::Codec enc("g722", true, 16000, 1, 64000), dec("g722", false, 16000, 1);
    EXPECT_TRUE(enc.ok() && dec.ok());
    if (!enc.ok() || !dec.ok()) {
        return 0;
    }
    const audio_metrics::Pcm tone = audio_metrics::Tone(1000, 16000, 16000u * 2u, 8000.0);
    std::vector<std::vector<uint8_t>> payloads;
    for (size_t at = 0; at + 320u <= tone.size(); at += 320u) {
        EXPECT_TRUE(enc.Encode(&tone[at], 320, &payloads));
    }
    std::vector<int16_t> pcm;
    for (const std::vector<uint8_t> &p : payloads) {
        EXPECT_TRUE(dec.Decode(p.data(), p.size(), &pcm));
    }
    if (pcm.size() < 3200u) {
        return 0;
    }
    return ToneSnr(std::vector<int16_t>(pcm.begin() + 3200, pcm.end()));
}

// The datagrams of the send stream's packets as they left over the loopback, until 1.2 s of
// the tone came (the packets before it, the share's silence, are kept for the header checks).
struct Wire {
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<int16_t> tone;  // libavcodec's decoding from the tone's onset on
};

// The engine's lines from its load until the service takes its log over (once the engine reports
// ready): the start of the engine's tasks, which the service's own log never holds.
struct EarlyEngineLog {
    std::mutex mu;
    std::vector<std::string> lines;
};
EarlyEngineLog &Early()
{
    static EarlyEngineLog *log = new EarlyEngineLog;
    return *log;
}

int32_t KeepEarlyLine(const char *, uint32_t, const char *text, void *)
{
    std::lock_guard<std::mutex> lock(Early().mu);
    if (text != nullptr && Early().lines.size() < 20000u) {
        Early().lines.emplace_back(text);
    }
    return 0;
}

// Loads the engine the service is about to load (the same library, so the same logger) and gives
// it a logger of the test's until the service sets its own.
void HearTheEngineFromItsStart()
{
    void *engine = dlopen(vyra_test_path(REAL_ENGINE), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine, nullptr) << dlerror();
    using SetLogger = int32_t (*)(int32_t (*)(const char *, uint32_t, const char *, void *), void *);
    const auto set = reinterpret_cast<SetLogger>(dlsym(engine, "IAESetLogger"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set(KeepEarlyLine, nullptr), 0);
}

// Where the share microphone's capture stopped on its way to the sound server: the program's log
// (the engine's start, the device monitor's start and the activation, the capture device's thread
// and open, the back end's stream), each line cut to its head, and what the server itself holds.
void PrintCaptureRoad(const vyra::test::PulseServer &pulse)
{
    std::string log;
    {
        std::lock_guard<std::mutex> lock(Early().mu);
        for (const std::string &line : Early().lines) {
            log += "  " + line.substr(0, std::min<size_t>(line.find('\n'), 200)) + "\n";
        }
    }
    std::fprintf(stderr, "the engine's log before the service took it:\n%s", log.c_str());
    log.clear();
    for (const std::string &line : TraceLines()) {
        log += "  " + line.substr(0, std::min<size_t>(line.find('\n'), 200)) + "\n";
    }
    std::fprintf(stderr, "the program's log:\n%s", log.c_str());
    for (const char *what : {"pactl list short clients", "pactl list source-outputs", "pactl list short sources"}) {
        std::fprintf(stderr, "%s:\n%s", what, vyra::test::PulseServer::Output(std::string(what) + " 2>&1").c_str());
    }
    std::fprintf(stderr, "the sound server's log (end):\n%s",
                 vyra::test::PulseServer::Output("tail -n 40 '" + pulse.dir() + "/pulse.log'").c_str());
}

// A stopped process goes on at every way out of the case that stopped it: a stopped sound server
// would never end.
struct Resume {
    pid_t pid = -1;
    void Now()
    {
        if (pid > 0) {
            (void)kill(pid, SIGCONT);
        }
        pid = -1;
    }
    ~Resume() { Now(); }
};

// heldAtStart: the sound server stopped from before the program's start until the device
// monitor's start is over (its wait for the server given up), the share microphone selected and
// connected meanwhile, and only then let go, as a desktop's sound server slow to answer on a busy
// machine.
void TheShareMicrophoneOnTheWire(bool heldAtStart)
{
    // The sound server first: the engine's device monitor finds its default sink at start-up.
    vyra::test::PulseServer pulse({"load-module module-null-sink sink_name=spk rate=48000 channels=2",
                                   "set-default-sink spk"});
    ASSERT_TRUE(pulse.ready());
    Resume resume;
    if (heldAtStart) {
        resume.pid = pulse.pid();
        ASSERT_EQ(kill(resume.pid, SIGSTOP), 0);
    }
    ASSERT_NO_FATAL_FAILURE(HearTheEngineFromItsStart());
    ASSERT_NO_FATAL_FAILURE(BootWithClient());
    if (heldAtStart) {
        // The device monitor's start ends with the board's client, whatever became of its server.
        ASSERT_TRUE(vyra::test::WaitFor([] { return TraceHas("AudInitBspClient"); }, 120000))
            << "the device monitor's start never ended";
    }
    ClientMap map;
    ASSERT_NO_FATAL_FAILURE(ServeMap(map));

    uint32_t out = 0, qOut = 0;
    ASSERT_NO_FATAL_FAILURE(StartSendStream(map, &out, &qOut));

    // As the share does it: the microphone selected (activated), then connected to the stream.
    const int64_t share = ShareMicrophonePort();
    ASSERT_NE(share, -1) << "no \"" << VYRA_AUDIO_DEV_VIRTUAL_MIC_PRODUCT << "\" in the service's input list";
    const uint32_t port = static_cast<uint32_t>(share);
    ASSERT_EQ(VyraAudioActivateInDevice(port, 1), 0u);
    ASSERT_EQ(VyraAudioStreamConnect(port, out), 0u);
    resume.Now();

    // The tone plays once the share records the sink's monitor: a busy machine may take its time
    // to open the capture, and what plays before is heard by no one.
    const bool recording = vyra::test::WaitFor(
        [] { return !vyra::test::PulseServer::Output("pactl list short source-outputs").empty(); }, 60000);
    EXPECT_TRUE(recording) << "the share microphone never recorded the sound server's default sink";
    if (!recording) {
        PrintCaptureRoad(pulse);
    }
    vyra::test::TempDir tmp("g722road");
    const std::string tonePath = tmp.path() + "/tone.raw";
    WriteStereoTone(tonePath, 4u);
    int played = -1;  // the player's exit status
    std::thread player([&] {
        played = vyra::test::PulseServer::Run("pacat --raw --format=s16le --rate=48000 --channels=2 --device=spk " +
                                              tonePath);
    });

    LoopbackSocket rx, tx;
    Wire wire;
    int peak = 0;  // the loudest sample of all the packets decoded
    av_peer::Codec dec("g722", false, 16000, 1);
    bool ok = rx.fd >= 0 && tx.fd >= 0 && dec.ok();
    EXPECT_TRUE(ok);
    // Every packet the send queue holds, over the loopback and decoded as it arrives; false when
    // one could not cross or be decoded.
    const auto pump = [&] {
        for (std::vector<uint8_t> b = TakeBuffer(qOut); !b.empty(); b = TakeBuffer(qOut)) {
            if (sendto(tx.fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&rx.addr), sizeof(rx.addr)) !=
                static_cast<ssize_t>(b.size())) {
                return false;
            }
            uint8_t buf[2048];
            const ssize_t n = recv(rx.fd, buf, sizeof(buf), 0);
            if (n <= 12) {
                return false;
            }
            wire.datagrams.emplace_back(buf, buf + n);
            std::vector<int16_t> pcm;
            if (!dec.Decode(buf + 12, static_cast<size_t>(n) - 12u, &pcm)) {
                return false;
            }
            for (int16_t v : pcm) {
                peak = std::max(peak, std::abs(static_cast<int>(v)));
            }
            const bool loud = std::any_of(pcm.begin(), pcm.end(), [](int16_t v) { return v > 4000 || v < -4000; });
            if (loud || !wire.tone.empty()) {
                wire.tone.insert(wire.tone.end(), pcm.begin(), pcm.end());
            }
        }
        return true;
    };
    // Nothing recorded, nothing to hear: the case has failed already.
    const bool heard = ok && recording && vyra::test::WaitFor(
                                 [&] {
                                     ok = pump();
                                     return !ok || wire.tone.size() >= 16000u * 12u / 10u;
                                 },
                                 60000) && ok;
    player.join();
    EXPECT_TRUE(ok) << "a datagram could not cross the loopback or be decoded";
    EXPECT_TRUE(heard) << wire.datagrams.size() << " packets left, " << wire.tone.size()
                       << " samples of them hold the tone (the loudest sample " << peak
                       << "); the player ended with status " << played;
    if (recording && !heard) {
        PrintCaptureRoad(pulse);
    }
    EXPECT_EQ(VyraAudioStreamDisconnect(port, out), 0u);
    EXPECT_EQ(VyraAudioActivateInDevice(port, 0), 0u);
    EXPECT_EQ(VyraAudioStopSendStream(out), 0u);
    EXPECT_EQ(VyraAudioDelSendChannel(out), 0u);
    ExpectDeleted(1, out);
    if (!heard) {
        return;
    }

    // libavcodec hears the tone, past its first fifth of a second, about as clean as its own
    // G.722 leaves the same tone: the share's capture, resampling and coding add little.
    const double snr = ToneSnr(std::vector<int16_t>(wire.tone.begin() + 3200, wire.tone.end()));
    const double own = PeerOwnToneSnr();
    std::printf("share microphone -> 64 kbit/s G.722 send stream -> loopback: %zu packets; libavcodec decodes the "
                "tone at %.1f dB SNR (its own coder and decoder: %.1f dB)\n",
                wire.datagrams.size(), snr, own);
    EXPECT_GE(snr, own - kSnrMarginDb);

    // tshark's reading of the headers: payload type 9, one SSRC, the sequence numbers one by one
    // and the 8 kHz clock RFC 3551 gives G.722, 160 per 20 ms packet.
    const std::string pcap = tmp.path() + "/send.pcap", txt = tmp.path() + "/send.txt";
    rtp_pcap::WritePcap(pcap, wire.datagrams);
    const std::vector<std::string> lines =
        rtp_pcap::Tshark(pcap, txt, "-e rtp.p_type -e rtp.seq -e rtp.timestamp -e rtp.marker -e rtp.ssrc");
    ASSERT_EQ(lines.size(), wire.datagrams.size());
    size_t wrongType = 0, wrongSeq = 0, wrongStep = 0, otherSsrc = 0, marked = 0;
    unsigned long prevSeq = 0, prevTs = 0;
    std::string ssrc;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> f;
        for (size_t at = 0;;) {
            const size_t tab = lines[i].find('\t', at);
            f.push_back(lines[i].substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) {
                break;
            }
            at = tab + 1;
        }
        ASSERT_EQ(f.size(), 5u) << lines[i];
        const unsigned long seq = std::stoul(f[1]), ts = std::stoul(f[2]);
        wrongType += f[0] != "9";
        if (i == 0) {
            ssrc = f[4];
        } else {
            wrongSeq += ((prevSeq + 1u) & 0xFFFFu) != seq;
            wrongStep += ((ts - prevTs) & 0xFFFFFFFFu) != 160u;
        }
        otherSsrc += f[4] != ssrc;
        marked += f[3] == "1" || f[3] == "True";
        prevSeq = seq;
        prevTs = ts;
    }
    std::printf("tshark: %zu packets, payload type 9 on all but %zu, SSRC %s on all but %zu, %zu sequence gaps, "
                "%zu timestamp steps other than 160, %zu marked\n",
                lines.size(), wrongType, ssrc.c_str(), otherSsrc, wrongSeq, wrongStep, marked);
    EXPECT_EQ(wrongType, 0u);
    EXPECT_EQ(otherSsrc, 0u);
    EXPECT_EQ(wrongSeq, 0u);
    EXPECT_EQ(wrongStep, 0u);
    EXPECT_LE(marked, 1u) << "one talk spurt: no more than its first packet marked";
}

TEST(G722Road, TheShareMicrophonesToneLeavesAsPacketsIndependentPeersRead)
{
    AUDSVC_FRESH(TheShareMicrophoneOnTheWire(false));
}

// The program does not give up a sound server that does not answer at its start: the share
// microphone asked for meanwhile records the default sink once the server answers.
TEST(G722Road, TheShareMicrophoneComesUpOnceASoundServerSlowAtTheStartAnswers)
{
    AUDSVC_FRESH(TheShareMicrophoneOnTheWire(true));
}

TEST(G722Road, TheMediaLayersStreamAt64kbitOpensBothWaysAndTakesAPeersPackets)
{
    AUDSVC_FRESH(G722At64kOnTheRoad());
}

}  // namespace
}  // namespace audsvc
