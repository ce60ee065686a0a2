/*
 * A stream that jumps under one SSRC: gateways that switch media keep the SSRC and start the
 * new source at its own sequence number and timestamp. The adaptive buffer, set up as the decode
 * task sets it up, with the engine's codec rows behind it and packets encoded by spandsp (G.711)
 * and libopus, must play the new source within one packet time + 100 ms of where the old one
 * ended. Pauses and outages (sequence, timestamp and arrival moving together) are no jump.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

#include "audio_metrics.h"
#include "jitter_replay.h"
#include "vyra_test_paths.h"

namespace {

using namespace jitter;

constexpr uint32_t kJumpSsrc = 0x5EED5EEDu;
constexpr uint32_t kPacketMs = 20;
constexpr uint32_t kBeforeJump = 500; /* packets of the first source */
constexpr uint32_t kPackets = 750;

struct JumpCase {
    const char *name;
    int32_t seqStep;    /* added to the sequence numbers from the jump on */
    int64_t tsStepMs;   /* added to the timestamps, in ms of media */
    uint32_t pauseMs;   /* the sender pauses this long at the jump (timestamp moves with it) */
    bool straggler;     /* the first source's last packet arrives after the new source's first */
    bool lossGap;       /* 150 packets lost at the jump: sequence and timestamp move together */
    double strayMs = 0.0; /* one packet of the first source, 200 before the jump, this much late */
    uint32_t packets = kPackets;
};

struct Run {
    CodecRow *row = nullptr;
    JbxJb *jb = nullptr;
    std::map<uint16_t, uint32_t> indexOfSeq; /* sequence number on the wire -> packet index */
    std::map<uint32_t, double> playedAt;     /* packet index -> playout time of its first sample */
    int16_t pcm[5760];
};

int32_t Decode(void *user, JbxDecodeRecord *rec)
{
    Run *run = static_cast<Run *>(user);
    uint32_t n = 0;
    if (rec->ulLost == 0u && rec->pucPacket != nullptr) {
        const uint16_t seq = static_cast<uint16_t>((rec->pucPacket[2] << 8) | rec->pucPacket[3]);
        const auto it = run->indexOfSeq.find(seq);
        if (it != run->indexOfSeq.end()) {
            const double level = JbxPcmPlayoutLevel(run->jb->pcm) * 1000.0 / run->row->Rate();
            run->playedAt.emplace(it->second, g_replayNowMs + level);
        }
        if (run->row->Decode(rec->pucPacket + 12, rec->ulPacketLen - 12u, run->pcm, &n) != 0) {
            return -1;
        }
    } else if (run->row->Decode(nullptr, 0, run->pcm, &n) != 0) {
        return -1;
    }
    std::memcpy(rec->psOutput, run->pcm, sizeof(int16_t) * n);
    rec->ulOutputLen = n;
    rec->ucDecoded = 1;
    return 0;
}

struct Outcome {
    double gapMs = -1.0;   /* from the end of the old source's last packet to the new one's first */
    size_t newPlayed = 0;  /* packets of the new source played */
    size_t newSent = 0;
    size_t reinits = 0;
    size_t held = 0;       /* packets not freed after the buffer is destroyed */
};

Outcome Replay(Codec codec, const JumpCase &c)
{
    CodecRow encoder(codec);
    CodecRow decoder(codec);
    const uint32_t rate = encoder.Rate();
    const auto tone = audio_metrics::Tone(440.0, static_cast<int>(rate), rate * 2u, 8000.0);
    const uint32_t packets = c.packets;
    const auto payloads = encoder.Encode(tone);
    Run run;
    run.row = &decoder;
    std::unique_ptr<uint8_t[]> memory(new uint8_t[JBX_JB_GetMemorySize()]);
    JbxCreateParam cp{3, 0, ReplayNow, ReplayPrint, ReplayFree, ReplayNothing, ReplayNothing, memory.get()};
    Outcome out;
    if (JBX_JB_Create(&run.jb, &cp) != 0) {
        return out;
    }
    (void)JBX_JB_SetDecodeCallback(run.jb, &run, Decode);
    const JbxInitParam init{1, 100, 4000, 0, {0, 0}};
    JbxInitParam ip = init;
    (void)JBX_JB_Init(run.jb, &ip, rate, 0, 1);

    struct Wire {
        uint32_t index;
        double arrivalMs;
        std::vector<uint8_t> rtp;
    };
    std::vector<Wire> wire;
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> jitter(0.0, 20.0);
    const uint8_t pt = codec == Codec::Opus ? 111u : 0u;
    for (uint32_t i = 0; i < packets; ++i) {
        const bool after = i >= kBeforeJump;
        if (c.lossGap && after && i < kBeforeJump + 150u) {
            continue;
        }
        const double sendMs = static_cast<double>(i * kPacketMs) + (after ? c.pauseMs : 0u);
        const uint16_t seq = static_cast<uint16_t>(1000u + i + (after ? static_cast<uint32_t>(c.seqStep) : 0u));
        const int64_t tsMs = static_cast<int64_t>(i) * kPacketMs + (after ? c.tsStepMs + c.pauseMs : 0);
        const uint32_t ts = 5000u + static_cast<uint32_t>(tsMs * static_cast<int64_t>(rate / 1000u));
        std::vector<uint8_t> p = Rtp(seq, ts, kJumpSsrc, pt, payloads[i % payloads.size()]);
        run.indexOfSeq[seq] = i; /* the newest packet of a sequence number wins */
        double arrival = 1000.0 + sendMs + 40.0 + jitter(rng);
        if (c.straggler && i == kBeforeJump - 1u) {
            arrival += 45.0;
        }
        if (i == kBeforeJump - 200u) {
            arrival += c.strayMs;
        }
        wire.push_back({i, arrival, std::move(p)});
        out.newSent += after ? 1u : 0u;
    }
    std::stable_sort(wire.begin(), wire.end(), [](const Wire &a, const Wire &b) { return a.arrivalMs < b.arrivalMs; });

    size_t next = 0;
    const double endMs = wire.back().arrivalMs + 1000.0;
    for (g_replayNowMs = 0; g_replayNowMs < endMs; g_replayNowMs += 10u) {
        const uint32_t tick = g_replayNowMs;
        while (next < wire.size() && wire[next].arrivalMs <= tick) {
            const Wire &w = wire[next++];
            auto *packet = static_cast<JbxPacket *>(std::malloc(sizeof(JbxPacket) + w.rtp.size()));
            ++g_replayLive;
            std::memcpy(packet + 1, w.rtp.data(), w.rtp.size());
            g_replayNowMs = static_cast<uint32_t>(w.arrivalMs);
            (void)JbxJbFillPacket(packet, static_cast<uint32_t>(w.rtp.size()), g_replayNowMs);
            if (JBX_JB_AddPacket(run.jb, packet) == JBX_JB_REINIT) {
                ++out.reinits;
                ip = init;
                (void)JBX_JB_Init(run.jb, &ip, rate, 1, 1);
            }
        }
        g_replayNowMs = tick;
        if (JBX_JB_CheckBufStatus(run.jb) == JBX_JB_REINIT) {
            ++out.reinits;
            ip = init;
            (void)JBX_JB_Init(run.jb, &ip, rate, 1, 1);
        }
        int16_t *pcm = nullptr;
        uint32_t n = 0;
        (void)JBX_JB_GetPcmData(run.jb, &pcm, &n);
    }
    (void)JBX_JB_Destroy(run.jb);
    out.held = g_replayLive;

    double lastOld = -1.0;
    double firstNew = -1.0;
    for (const auto &[index, at] : run.playedAt) {
        if (index < kBeforeJump) {
            lastOld = std::max(lastOld, at);
        } else {
            firstNew = firstNew < 0.0 ? at : std::min(firstNew, at);
            ++out.newPlayed;
        }
    }
    if (lastOld >= 0.0 && firstNew >= 0.0) {
        out.gapMs = firstNew - (lastOld + kPacketMs) - static_cast<double>(c.pauseMs) -
                    (c.lossGap ? 150.0 * kPacketMs : 0.0);
    }
    return out;
}

class JitterJump : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadCodecs(CODEC_LIB_DIR)); }
    static void TearDownTestSuite() { AudmDynLibUnloadAll(); }
};

TEST_F(JitterJump, NewSourceUnderTheSameSsrcPlaysAtOnce)
{
    const JumpCase cases[] = {
        {"gateway switch (sequence and timestamp anywhere)", 20000, 3600000, 0, false, false},
        {"both stepped back", -3000, -600000, 0, false, false},
        {"both stepped back together (timestamps rebuilt)", -3000, -60000, 0, false, false},
        {"sequence only", 30000, 0, 0, false, false},
        {"timestamp only, forward", 0, 3600000, 0, false, false},
        {"timestamp only, back 5 s", 0, -5000, 0, false, false},
        {"gateway switch, the old source's last packet late", 20000, 3600000, 0, true, false},
        {"no jump: a 2 s pause", 0, 0, 2000, false, false},
        {"no jump: 150 packets lost", 0, 0, 0, false, true},
        {"no jump: one packet 3 s late", 0, 0, 0, false, false, 3000.0},
        /* and the stream going on for longer than half the sequence-number space after it */
        {"no jump: one packet 3 s late, 15 minutes", 0, 0, 0, false, false, 3000.0, 45000u},
    };
    for (Codec codec : {Codec::G711, Codec::Opus}) {
        for (const JumpCase &c : cases) {
            const Outcome o = Replay(codec, c);
            std::printf("%-6s %-52s gap %7.1f ms, new source played %zu of %zu, re-inits %zu\n",
                        codec == Codec::Opus ? "Opus" : "G.711", c.name, o.gapMs, o.newPlayed, o.newSent, o.reinits);
            EXPECT_GE(o.gapMs, -static_cast<double>(kPacketMs)) << c.name;
            EXPECT_LE(o.gapMs, kPacketMs + 100.0) << c.name;
            /* Every packet of the new source but the first few is played. */
            EXPECT_GE(o.newPlayed + 2u, o.newSent) << c.name;
            EXPECT_EQ(o.held, 0u) << c.name;
        }
    }
}

}  // namespace
