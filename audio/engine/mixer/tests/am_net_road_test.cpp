// The road "the PC's audio reaches the network", end to end: espeak-ng speech and a 1 kHz tone
// played into a null sink of a private sound server, captured from its monitor by the real input
// HAL, taken by the real AUDAI, mixed by the real AUDAM into encoder site 1, packetised, handed by
// the real switch task to the engine's stream API, read there by a pump as the client reads it and
// sent on a real UDP socket. What the far end's socket receives is decoded by GStreamer into a
// WAV file; its tone SNR and its speech segmental SNR are compared with the same codec applied
// directly (spandsp's G.711, libopus) to the PCM that was played. With the AGC on, the speech
// goes the microphone's way instead (the voice-processing task's frames into the automixer, whose
// AGC levels them) and its level at the far end lies inside the AGC's threshold band.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
#include <opus/opus.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ai_share_rig.h"
#include "am_test_rig.h"
#include "ao_road_support.h"
#include "aud_msg_cpus.h"
#include "aud_msg_ids.h"
#include "audm_codec_blocks.h"
#include "audm_xml_cfg.h"
#include "auds_aitask.h"
#include "auds_enctask.h"
#include "iae_api.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"

namespace {

// The automixer mixes the shared-content port, or its own processed microphone, into the stream
// of encoder site 1.
const char kEngineConfig[] =
    "<audiocfg><device><sclient>1</sclient></device><aimix><aimix_port>"
    "<inport use=\"true\" portid=\"AUDIO_INPORT_SHARE\" queid=\"Q_ESHARE_AI_MIX_F\" port_name=\"share\" "
    "data_type=\"AUD_E_MIC_DATA\"/>"
    "<inport use=\"true\" portid=\"AUDIO_INPORT_AUTO_MIC\" queid=\"Q_MIC_AI_MIX_F\" port_name=\"mic\" "
    "data_type=\"AUD_E_MIC_DATA\"/>"
    "</aimix_port><aimix_map>"
    "<outport id=\"AUDIO_OUTPORT_STREAM2\" port_name=\"site1\" stream=\"true\"/>"
    "</aimix_map></aimix></audiocfg>";

constexpr double kRate48 = 48000.0;
// The silence the program starts with: the sound server's monitor of a sink that was idle takes
// a moment to deliver once playback starts.
constexpr size_t kLeadIn = 4u * 48000u;

uint32_t ToAm(uint16_t id, intptr_t p1, int32_t p2, uint32_t isData)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAM, &m, isData);
}

std::vector<int16_t> ReadPcm(const std::string &path, size_t skip)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(b.size() > skip ? (b.size() - skip) / 2 : 0);
    std::memcpy(s.data(), b.data() + skip, s.size() * 2);
    return s;
}

void WritePcm(const std::string &path, const std::vector<int16_t> &s)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(s.data()), s.size() * 2);
}

// The played signal, mono at 48 kHz: the lead-in of silence, the speech at level dBFS, 0.3 s
// of silence, 1.5 s of the tone (amplitude 8000), 0.3 s of silence. *speechEnd and *toneAt
// mark where the speech ends and the tone starts.
std::vector<int16_t> Program(const std::string &dir, int level, size_t *speechEnd, size_t *toneAt)
{
    const std::string wav = dir + "/speech.wav", raw = dir + "/speech.raw";
    EXPECT_TRUE(audroad::RunProgram({"espeak-ng", "-s", "160", "-w", wav,
                                     "The shared screen plays its sound into the meeting room, and the far end "
                                     "hears every word of it."}));
    EXPECT_TRUE(audroad::RunProgram({"sox", wav, "-r", "48000", "-c", "1", "-b", "16", "-e", "signed-integer", raw,
                                     "norm", std::to_string(level)}));
    const std::vector<int16_t> speech = ReadPcm(raw, 0);
    std::vector<int16_t> x(kLeadIn, 0);
    x.insert(x.end(), speech.begin(), speech.end());
    *speechEnd = x.size();
    x.insert(x.end(), 14400, 0);
    *toneAt = x.size();
    for (size_t i = 0; i < 72000; ++i) {
        x.push_back(static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 1000.0 * i / kRate48))));
    }
    x.insert(x.end(), 14400, 0);
    return x;
}

// A pcap file of UDP datagrams on loopback, 20 ms apart: GStreamer's pcap parser reads it.
void WritePcap(const std::string &path, const std::vector<std::vector<uint8_t>> &dgrams, uint16_t dstPort)
{
    std::ofstream f(path, std::ios::binary);
    auto put = [&](const void *p, size_t n) { f.write(static_cast<const char *>(p), static_cast<std::streamsize>(n)); };
    const uint32_t global[6] = {0xa1b2c3d4u, 0x00040002u, 0, 0, 65535u, 1u};
    put(global, sizeof(global));
    uint32_t usec = 0;
    for (const std::vector<uint8_t> &d : dgrams) {
        std::vector<uint8_t> fr(14 + 20 + 8 + d.size(), 0);
        fr[12] = 0x08;
        uint8_t *ip = &fr[14];
        const uint16_t total = static_cast<uint16_t>(20 + 8 + d.size());
        ip[0] = 0x45;
        ip[2] = static_cast<uint8_t>(total >> 8);
        ip[3] = static_cast<uint8_t>(total);
        ip[8] = 64;
        ip[9] = 17;
        ip[12] = ip[16] = 127;
        ip[15] = ip[19] = 1;
        uint32_t sum = 0;
        for (int k = 0; k < 20; k += 2) {
            sum += (ip[k] << 8) | ip[k + 1];
        }
        sum = (sum & 0xffffu) + (sum >> 16);
        sum = ~((sum & 0xffffu) + (sum >> 16)) & 0xffffu;
        ip[10] = static_cast<uint8_t>(sum >> 8);
        ip[11] = static_cast<uint8_t>(sum);
        uint8_t *udp = ip + 20;
        const uint16_t ulen = static_cast<uint16_t>(8 + d.size());
        udp[0] = 0x13;
        udp[1] = 0x88;
        udp[2] = static_cast<uint8_t>(dstPort >> 8);
        udp[3] = static_cast<uint8_t>(dstPort);
        udp[4] = static_cast<uint8_t>(ulen >> 8);
        udp[5] = static_cast<uint8_t>(ulen);
        std::memcpy(udp + 8, d.data(), d.size());
        const uint32_t rec[4] = {usec / 1000000u, usec % 1000000u, static_cast<uint32_t>(fr.size()),
                                 static_cast<uint32_t>(fr.size())};
        put(rec, sizeof(rec));
        put(fr.data(), fr.size());
        usec += 20000u;
    }
}

// The lag of y behind the reference r over [from, to) of r: found on 1 kHz copies (means of d
// samples), up to four seconds either way (the far end may have missed part of the lead-in),
// then refined at the full rate.
long GlobalLag(const std::vector<int16_t> &r, const std::vector<int16_t> &y, size_t from, size_t to, double rate)
{
    const size_t d = static_cast<size_t>(rate / 1000.0);
    auto decimate = [d](const std::vector<int16_t> &v) {
        std::vector<int16_t> out(v.size() / d);
        for (size_t i = 0; i < out.size(); ++i) {
            int32_t sum = 0;
            for (size_t k = 0; k < d; ++k) {
                sum += v[i * d + k];
            }
            out[i] = static_cast<int16_t>(sum / static_cast<int32_t>(d));
        }
        return out;
    };
    const std::vector<int16_t> rc = decimate(r), yc = decimate(y);
    const long coarse = audroad::BestLag(rc, yc, from / d, (to - from) / d, -4000, 4000, 1) * static_cast<long>(d);
    const long span = 2 * static_cast<long>(d);
    return audroad::BestLag(r, y, from, to - from, coarse - span, coarse + span, 1);
}

// The SNR of one segment [s, s + n) of r in y at lag: y against r through a 9-tap least-squares
// filter, which takes up what two resamplers and a codec's own filtering do to the band and
// any gain.
double SegmentSnr(const std::vector<int16_t> &r, const std::vector<int16_t> &y, size_t s, size_t n, long lag)
{
    constexpr int kTaps = 9;
    double a[kTaps][kTaps + 1] = {};
    auto yAt = [&](size_t i) {
        const long k = static_cast<long>(i) + lag;
        return k >= 0 && static_cast<size_t>(k) < y.size() ? static_cast<double>(y[static_cast<size_t>(k)]) : 0.0;
    };
    for (size_t i = s; i < s + n; ++i) {
        for (int p = 0; p < kTaps; ++p) {
            const double rp = r[i + p - 4];
            for (int q = 0; q < kTaps; ++q) {
                a[p][q] += rp * r[i + q - 4];
            }
            a[p][kTaps] += rp * yAt(i);
        }
    }
    for (int c = 0; c < kTaps; ++c) {
        int piv = c;
        for (int k = c + 1; k < kTaps; ++k) {
            piv = std::abs(a[k][c]) > std::abs(a[piv][c]) ? k : piv;
        }
        std::swap(a[c], a[piv]);
        for (int k = 0; k < kTaps; ++k) {
            if (k != c && a[c][c] != 0.0) {
                const double f = a[k][c] / a[c][c];
                for (int m = c; m <= kTaps; ++m) {
                    a[k][m] -= f * a[c][m];
                }
            }
        }
    }
    double sig = 0, err = 0;
    for (size_t i = s; i < s + n; ++i) {
        double ref = 0;
        for (int k = 0; k < kTaps; ++k) {
            ref += (a[k][k] != 0.0 ? a[k][kTaps] / a[k][k] : 0.0) * r[i + k - 4];
        }
        sig += ref * ref;
        err += (yAt(i) - ref) * (yAt(i) - ref);
    }
    return std::clamp(10.0 * std::log10((sig + 1e-9) / (err + 1e-9)), -10.0, 40.0);
}

// The aligned segmental SNR of y against r over the active 20 ms segments of [from, to) of r:
// each segment's lag is looked for within 12 ms of the previous one's (a road on the real clock
// may lose a few milliseconds of capture now and then), starting from lag; the median (a segment
// that holds such a gap does not count for more than one), and in
// *lastLag the lag at the end, in *lagSteps how often the lag moved by more than 1 ms.
double SegmentalSnr(const std::vector<int16_t> &r, const std::vector<int16_t> &y, size_t from, size_t to, double rate,
                    long lag, long *lastLag, int *lagSteps)
{
    const size_t seg = static_cast<size_t>(rate * 0.02);
    const long reach = static_cast<long>(rate * 0.012);
    double loudest = 0;
    for (size_t s = from; s + seg <= to; s += seg) {
        loudest = std::max(loudest, audroad::Energy(r, s, seg));
    }
    std::vector<double> snrs;
    *lagSteps = 0;
    for (size_t s = from + 4; s + seg + 4 <= to; s += seg) {
        if (audroad::Energy(r, s, seg) < loudest * 1e-3) {
            continue;
        }
        const long found = audroad::BestLag(r, y, s, seg, lag - reach, lag + reach, 1);
        *lagSteps += std::abs(found - lag) > static_cast<long>(rate / 1000.0) ? 1 : 0;
        lag = found;
        snrs.push_back(SegmentSnr(r, y, s, seg, lag));
    }
    *lastLag = lag;
    if (snrs.empty()) {
        return -10.0;
    }
    std::sort(snrs.begin(), snrs.end());
    return snrs[snrs.size() / 2];
}

// The codec applied directly: G.711 u-law at 8 kHz (spandsp), Opus at 64 kbit/s (libopus, in the
// low-delay mode the codec library encodes in).
std::vector<int16_t> DirectCodec(uint32_t protocol, const std::vector<int16_t> &x)
{
    std::vector<int16_t> y;
    if (protocol == 0u) {
        for (int16_t v : x) {
            y.push_back(ulaw_to_linear(linear_to_ulaw(v)));
        }
        return y;
    }
    int err = 0;
    OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
    OpusDecoder *dec = opus_decoder_create(48000, 1, &err);
    (void)opus_encoder_ctl(enc, OPUS_SET_BITRATE(64000));
    std::vector<uint8_t> pkt(1500);
    std::vector<int16_t> out(960);
    for (size_t at = 0; at + 960 <= x.size(); at += 960) {
        const int n = opus_encode(enc, &x[at], 960, pkt.data(), static_cast<opus_int32>(pkt.size()));
        const int m = opus_decode(dec, pkt.data(), n, out.data(), 960, 0);
        y.insert(y.end(), out.begin(), out.begin() + std::max(m, 0));
    }
    opus_encoder_destroy(enc);
    opus_decoder_destroy(dec);
    return y;
}

struct NetCase {
    const char *name;
    uint32_t protocol, rateIdx, pt;
    double rate;      // of the decoded signal
    const char *depay; // caps and depayloader, decoder
    double minToneSnr;
    bool agc;
};

class AmNetRoad : public ::testing::TestWithParam<NetCase> {};

TEST_P(AmNetRoad, PlayedAudioReachesTheFarEndSocket)
{
    const NetCase &c = GetParam();
    vyra::test::PulseServer pulse({});
    ASSERT_TRUE(pulse.ready());
    vyra::test::TempDir dir;
    amtest::ReadEngineDir(dir, aishare::kHalConfig, kEngineConfig);
    ASSERT_FALSE(HasFatalFailure());
    amtest::OneCpuRig(aishare::OneCpu);
    audroad::LoadRoadCodecs(CODEC_LIB_DIR);

    void *lib = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    void *pair[2] = {lib, nullptr};
    ASSERT_EQ(AudSetHalLibHandle(pair), 0);
    audtest::RecordingTask ctrl("AUDCTRL", 4096), mctrl("AUDMCTRL", 4096), maec("AUDMAEC", 4096);
    for (audtest::RecordingTask *t : {&ctrl, &mctrl, &maec}) {
        ASSERT_EQ(t->RegResult(), 0u);
        t->Start();
    }
    // The real switch task.
    ASSERT_EQ(OsMsgRegTask("AUDSWH", 8192, AudSwhMsgHandler), 0u);
    std::thread swh([] { (void)AudSwhTaskEntry(nullptr); });
    std::thread am, ai;
    amtest::StartEngineTask("AUDAM", TASKIDX_AUDAM, AudAMMsgHandler, AudAMTaskEntry, &am);
    amtest::StartEngineTask("AUDAI", TASKIDX_AUDAI, AudAIMsgHandler, AudAITaskEntry, &ai);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(ToAm(AUD_MSG_AGC_SET, c.agc ? 1 : 0, 0, 0u), 0u);
    ASSERT_EQ(ToAm(AUD_MSG_AM_VE_SET, 0, 0, 0u), 0u);

    // The engine's send stream of channel 1 as the stream API opens it: the switch hands the
    // site's packets to it.
    IAEStream *stream = IAEStreamCreate(IAE_STREAM_RTP, IAE_STREAM_SND);
    ASSERT_NE(stream, nullptr);
    const uint32_t site = stream->channel;
    ASSERT_GE(site, 1u);
    IAEStreamAttr attr = {};
    attr.type = IAE_STREAM_RTP;
    attr.direct = IAE_STREAM_SND;
    attr.protocol = c.protocol;
    attr.payloadType = c.pt;
    attr.channel = site;
    IAEStreamInit(stream, &attr);

    amtest::OpenEncoderSite(site, c.protocol, c.rateIdx, c.pt, 64u);
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t inPort = c.agc ? static_cast<uint32_t>(AUDIO_INPORT_AUTO_MIC) : static_cast<uint32_t>(AUDIO_INPORT_SHARE);
    ASSERT_EQ(AudAIMixSetMixMap(inPort, AUDIO_OUTPORT_STREAM1 + site, 1),
              0);
    // The channel's cache may still hold the last packets of an earlier stream on it (an earlier
    // case's, made while it measured and closed after the switch task had ended, so no stop
    // emptied it); the switch empties it when it takes this stream's start, which the automixer
    // passes on ahead of any packet of the new stream. The pump reads only after that: a pump that
    // ran first sent the old stream's tail to the far end, and counted it as sent.
    const uint32_t cache = static_cast<uint32_t>(Q_IAE_ENCODE_0) + site;
    ASSERT_TRUE(vyra::test::WaitFor([cache] { return amtest::Waiting(cache) == 0u; }, 20000))
        << amtest::Waiting(cache) << " packets of an earlier stream left in the cache";

    // The client's pump: what the stream gives goes out on a UDP socket to the far end.
    audroad::UdpReceiver far;
    ASSERT_GT(far.port, 0);
    const int tx = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(tx, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(far.port);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> sent{0};
    std::thread pump([&] {
        uint8_t buf[2048];
        while (!stop.load()) {
            const int32_t n = IAEStreamRead(stream, buf, sizeof(buf));
            if (n > 0) {
                (void)sendto(tx, buf, static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
                sent.fetch_add(1u);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });

    std::string module;
    size_t speechEnd = 0, toneAt = 0;
    const std::vector<int16_t> x = Program(dir.path(), c.agc ? -12 : -20, &speechEnd, &toneAt);
    std::vector<std::vector<uint8_t>> dgrams;
    std::thread player;
    size_t want = 0;
    // The pump and the player end on every way out of this test.
    struct Join {
        std::atomic<bool> &stop;
        std::thread &pump, &player;
        ~Join()
        {
            stop = true;
            for (std::thread *t : {&pump, &player}) {
                if (t->joinable()) {
                    t->join();
                }
            }
        }
    } join{stop, pump, player};
    if (!c.agc) {
        aishare::StartShareCapture(pulse, &module);
        ASSERT_FALSE(HasFatalFailure());
        AudMonitEventInfo plug = aishare::SinkPlugEvent();
        AudsAiCmdMonitEvent(&plug);
        std::vector<int16_t> stereo;
        for (int16_t v : x) {
            stereo.push_back(v);
            stereo.push_back(v);
        }
        const std::string played = dir.path() + "/played.raw";
        WritePcm(played, stereo);
        // Packets already flow (silence); the far end takes what comes from here on, until the
        // program's length and three seconds more for the player to start arrived.
        (void)far.Drain();
        player = std::thread([played] {
            vyra::test::PulseServer::Run("pacat --raw --format=s16le --rate=48000 --channels=2 --device=spk " + played);
        });
        want = x.size() / 960u + 150u;
    } else {
        // The voice-processing task's frames, one per frame timer, as fast as the automixer takes
        // them; the encoder's first packets (which it drops) fall into the lead-in. The task makes
        // a frame every 8 ms, never a backlog, and the stream's cache drops its oldest packet when
        // full: the frames run at most half the cache ahead of what the pump has sent (the dropped
        // packets aside), so a pump put off by a busy machine loses nothing.
        const uint32_t ahead = AudsGetQueTable()[cache].capacity / 2u;
        player = std::thread([&x, &sent, ahead] {
            for (size_t at = 0; at + 384u <= x.size(); at += 384u) {
                const uint32_t made = static_cast<uint32_t>(at / 960u);
                (void)vyra::test::WaitFor([&] { return made <= AUD_ENC_DROP_PKTS + sent.load() + ahead; }, 10000);
                amtest::MicFrame(&x[at], 384u);
            }
        });
        want = x.size() / 960u - 30u;
    }
    const bool got = vyra::test::WaitFor(
        [&] {
            for (std::vector<uint8_t> &d : far.Drain()) {
                dgrams.push_back(std::move(d));
            }
            return dgrams.size() >= want;
        },
        60000);
    player.join();
    stop = true;
    pump.join();
    close(tx);
    EXPECT_TRUE(got) << dgrams.size() << " datagrams, " << sent.load() << " sent";
    // Every datagram follows the one before in sequence: a packet lost, repeated or left from
    // another stream would be a piece of the sound lost, repeated or foreign, which the measures
    // below see only as a lag they may not follow.
    std::string breaks;
    size_t breakCount = 0;
    auto seqOf = [&dgrams](size_t i) {
        return dgrams[i].size() >= 12u ? static_cast<long>((dgrams[i][2] << 8) | dgrams[i][3]) : -1L;
    };
    for (size_t i = 1; i < dgrams.size(); ++i) {
        const long prev = seqOf(i - 1), seq = seqOf(i);
        if (prev < 0 || seq != ((prev + 1) & 0xffff)) {
            breakCount += 1;
            if (breakCount <= 8) {
                breaks += " " + std::to_string(prev) + "->" + std::to_string(seq) + " (datagram " + std::to_string(i) + ")";
            }
        }
    }
    EXPECT_EQ(breakCount, 0u) << "the sequence breaks at the far end:" << breaks;

    if (got) {
        // The far end decodes what its socket received.
        const std::string pcap = dir.path() + "/far.pcap", wav = dir.path() + "/far.wav";
        WritePcap(pcap, dgrams, far.port);
        const std::string pipe = "filesrc location=" + pcap + " ! pcapparse ! " + c.depay +
                                 " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=" +
                                 std::to_string(static_cast<int>(c.rate)) + ",channels=1 ! wavenc ! filesink location=" +
                                 wav;
        ASSERT_TRUE(audroad::RunGst(pipe)) << pipe;
        const std::vector<int16_t> y = ReadPcm(wav, 44);
        ASSERT_GT(y.size(), static_cast<size_t>(c.rate));

        // The reference at the decoded rate and the codec applied directly to it.
        std::vector<int16_t> r = x;
        double scale = 1.0;
        if (c.rate != kRate48) {
            const std::string r48 = dir.path() + "/r48.raw", r8 = dir.path() + "/r8.raw";
            WritePcm(r48, x);
            ASSERT_TRUE(audroad::RunProgram({"sox", "-t", "raw", "-r", "48000", "-e", "signed-integer", "-b", "16",
                                             "-c", "1", r48, "-t", "raw", "-r", "8000", r8}));
            r = ReadPcm(r8, 0);
            scale = c.rate / kRate48;
        }
        const size_t sFrom = static_cast<size_t>(kLeadIn * scale), sTo = static_cast<size_t>(speechEnd * scale);
        const size_t tFrom = static_cast<size_t>((toneAt + 9600) * scale), tTo = static_cast<size_t>((toneAt + 62400) * scale);
        const long speechLag = GlobalLag(r, y, sFrom, std::min(sTo, sFrom + static_cast<size_t>(c.rate)), c.rate);
        long lastLag = 0;
        int steps = 0;
        const double roadFull = SegmentalSnr(r, y, sFrom, sTo, c.rate, speechLag, &lastLag, &steps);
        std::vector<double> toneOut;
        for (size_t i = tFrom; i < tTo; ++i) {
            const long yi = static_cast<long>(i) + lastLag;
            toneOut.push_back(yi >= 0 && static_cast<size_t>(yi) < y.size() ? y[static_cast<size_t>(yi)] : 0.0);
        }
        // The median over tenths of a second: a capture gap inside the tone spoils one of them.
        std::vector<double> tenths;
        const size_t tenth = static_cast<size_t>(c.rate / 10.0);
        for (size_t at = 0; at + tenth <= toneOut.size(); at += tenth) {
            tenths.push_back(amtest::ToneSnr(std::vector<double>(toneOut.begin() + static_cast<long>(at),
                                                                 toneOut.begin() + static_cast<long>(at + tenth)),
                                             c.rate));
        }
        std::sort(tenths.begin(), tenths.end());
        const double toneSnr = tenths.empty() ? 0.0 : tenths[tenths.size() / 2];
        std::printf("%s: %zu datagrams at the far end, %zu samples decoded, speech %ld samples behind at its start, "
                    "%ld at its end (%d steps of the lag); tone SNR %.1f dB\n",
                    c.name, dgrams.size(), y.size(), speechLag, lastLag, steps, toneSnr);
        EXPECT_GE(toneSnr, c.minToneSnr);
        if (!c.agc) {
            std::vector<int16_t> direct = DirectCodec(c.protocol, r);
            std::vector<int16_t> yb = y;
            if (c.rate != kRate48) {
                // Two resamplers to 8 kHz differ near the band's top: both results and the
                // reference are measured in the telephone band.
                for (std::vector<int16_t> *v : {&r, &yb, &direct}) {
                    const std::string in = dir.path() + "/band_in.raw", out = dir.path() + "/band_out.raw";
                    WritePcm(in, *v);
                    ASSERT_TRUE(audroad::RunProgram({"sox", "-t", "raw", "-r", "8000", "-e", "signed-integer", "-b",
                                                     "16", "-c", "1", in, "-t", "raw", out, "sinc", "200-3200"}));
                    *v = ReadPcm(out, 0);
                }
            }
            long directLast = 0;
            int directSteps = 0;
            const double road = c.rate != kRate48
                                    ? SegmentalSnr(r, yb, sFrom, sTo, c.rate, speechLag, &lastLag, &steps)
                                    : roadFull;
            const double alone = SegmentalSnr(r, direct, sFrom, sTo, c.rate,
                                              GlobalLag(r, direct, sFrom, sFrom + static_cast<size_t>(c.rate), c.rate),
                                              &directLast, &directSteps);
            // A sound server starved by a loaded machine drops pieces of the capture, each a step of
            // the lag: the segments around many steps are spoiled, and the road is then held to
            // 3 dB of the codec alone instead of 1 (on a quiet machine the steps stay under 30).
            const bool starved = steps > 40;
            std::printf("%s: speech segmental SNR %.2f dB through the engine, %.2f dB with the codec alone%s\n",
                        c.name, road, alone, starved ? " (capture starved: many lag steps)" : "");
            EXPECT_NEAR(road, alone, starved ? 3.0 : 1.0);
        } else {
            // The conference AGC's band, 12000..16000 of its own level measure (1 dB slack, and
            // half a decibel for the codec), reached where its largest gain allows.
            const long lag = speechLag;
            std::vector<int16_t> in(x.begin() + static_cast<long>(kLeadIn), x.begin() + static_cast<long>(speechEnd));
            std::vector<int16_t> out;
            for (size_t i = kLeadIn; i < speechEnd; ++i) {
                const long k = static_cast<long>(i) + lag;
                out.push_back(k >= 0 && static_cast<size_t>(k) < y.size() ? y[static_cast<size_t>(k)] : 0);
            }
            const double lin = amtest::TrackedPeak(in, in), lout = amtest::TrackedPeak(out, in);
            std::printf("%s: speech level %.1f played, %.1f at the far end (band 12000..16000)\n", c.name, lin, lout);
            ASSERT_GE(lin * 2.512, 12000.0) << "the played speech is too quiet for the band";
            EXPECT_GE(20 * std::log10(lout), 20 * std::log10(12000.0) - 1.5);
            EXPECT_LE(20 * std::log10(lout), 20 * std::log10(16000.0) + 1.5);
        }
    }
    if (!module.empty()) {
        (void)pulse.Pactl("unload-module " + module);
    }
    (void)OsMsgUnregTask(nullptr, 0, "AUDAI");
    ai.join();
    amtest::CloseEncoderSite(site);
    (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
    am.join();
    (void)OsMsgUnregTask(nullptr, 0, "AUDSWH");
    swh.join();
    (void)IAEStreamDoClose(stream);
    void *none[2] = {nullptr, nullptr};
    (void)AudSetHalLibHandle(none);
    dlclose(lib);
    audroad::UnloadRoadCodecs();
    AudAiResetForTest();
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, AmNetRoad,
    ::testing::Values(
        NetCase{"G711u", 0, 0, 0, 8000.0,
                "application/x-rtp,media=audio,clock-rate=8000,encoding-name=PCMU,payload=0 ! rtppcmudepay ! mulawdec",
                30.0, false},
        NetCase{"Opus64k", 17, 5, 96, 48000.0,
                "application/x-rtp,media=audio,clock-rate=48000,encoding-name=OPUS,payload=96 ! rtpopusdepay ! opusdec",
                20.0, false},
        NetCase{"Opus64kAgc", 17, 5, 96, 48000.0,
                "application/x-rtp,media=audio,clock-rate=48000,encoding-name=OPUS,payload=96 ! rtpopusdepay ! opusdec",
                20.0, true}),
    [](const ::testing::TestParamInfo<NetCase> &i) { return std::string(i.param.name); });

}  // namespace
