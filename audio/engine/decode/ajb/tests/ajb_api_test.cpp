/*
 * The adaptive buffer's interface: the init-argument table, packet ownership on every path,
 * the start-up silence, concealment of a missing packet, two channels in step, re-initialisation
 * requests and the statistics. The decoder is a plain 16-bit PCM payload, so every sample that
 * comes out can be traced to the packet it came from.
 */
#include "ajb_test_rig.h"

namespace {

using namespace ajb_rig;

// The version text needs a buffer of at least JBX_JB_VERSION_SIZE bytes; one byte less is refused
// with -1, as is a null buffer whatever size is claimed.
TEST(AjbApi, VersionAndMemoryBlock)
{
    char text[JBX_JB_VERSION_SIZE];
    EXPECT_EQ(JBX_JB_GetVersion(text, sizeof(text)), 0);
    EXPECT_STREQ(text, "JBX AJB version 1.2.1\r\n");
    EXPECT_EQ(JBX_JB_GetVersion(text, JBX_JB_VERSION_SIZE - 1), -1);
    EXPECT_EQ(JBX_JB_GetVersion(nullptr, 200), -1);
    /* The concealment library is absent: every block keeps the area for its instance. */
    EXPECT_EQ(JBX_JB_GetMemorySize(), sizeof(JbxJbBlock) + JBX_JB_AIPLC_INSTANCE_SIZE);
    Rig a;
    // Creating a buffer does not lower the size here. It would drop by the instance's area only
    // once a block held a live instance.
    EXPECT_EQ(JBX_JB_GetMemorySize(), sizeof(JbxJbBlock) + JBX_JB_AIPLC_INSTANCE_SIZE);
    // Preset to a non-null address, so the null read back proves that the call wrote the result.
    void *instance = &a;
    EXPECT_EQ(JBX_JB_GetAiPlcInstance(&instance), 0);
    EXPECT_EQ(instance, nullptr);
}

TEST(AjbApi, CreateRefusesMissingCallbacksAndMemory)
{
    std::unique_ptr<uint8_t[]> memory(new uint8_t[JBX_JB_GetMemorySize()]);
    JbxCreateParam good{7, 1, NowMs, Print, FreePacket, Nothing, Nothing, memory.get()};
    JbxJb *jb = nullptr;
    // Each round starts from the complete parameters and clears one pointer, so a -2 can only come
    // from that field. Round 5, the block itself, is the default case.
    for (int field = 0; field < 6; ++field) {
        JbxCreateParam cp = good;
        switch (field) {
        case 0: cp.pfGetTimeMs = nullptr; break;
        case 1: cp.pfPrint = nullptr; break;
        case 2: cp.pfFreePacket = nullptr; break;
        case 3: cp.pfReserved1 = nullptr; break;
        case 4: cp.pfReserved2 = nullptr; break;
        default: cp.pMemory = nullptr; break;
        }
        EXPECT_EQ(JBX_JB_Create(&jb, &cp), -2) << field;
        // A refused creation leaves the caller's handle null.
        EXPECT_EQ(jb, nullptr);
    }
    EXPECT_EQ(JBX_JB_Create(nullptr, &good), -2);
    EXPECT_EQ(JBX_JB_Create(&jb, nullptr), -2);
}

TEST(AjbApi, InitArgumentTable)
{
    struct Row {
        const char *what;
        uint32_t channels, mode, startup, max, plc, rate;
        int32_t code;
    };
    // The delay rows sit on the limits: start-up may equal the maximum (1000 and 1000), 12000 is
    // the largest maximum, and start-up 2000 is refused although it is below its maximum of 4000.
    // Rows with several bad values fix the order of the checks, since the first failure gives the
    // code: mode -3, delays -4, concealment -7, rate -5.
    const Row rows[] = {
        {"adaptive 8 kHz", 1, 1, 100, 4000, 0, 8000, 0},
        {"fixed 48 kHz five channels", 5, 0, 0, 12000, 0, 48000, 0},
        {"16 and 32 kHz", 2, 1, 1000, 1000, 0, 16000, 0},
        {"32 kHz", 2, 1, 100, 4000, 0, 32000, 0},
        {"six channels", 6, 1, 100, 4000, 0, 8000, -2},
        {"no channel", 0, 1, 100, 4000, 0, 8000, -2},
        {"mode 2", 1, 2, 100, 4000, 0, 8000, -3},
        {"start-up 2000", 1, 1, 2000, 4000, 0, 8000, -4},
        {"start-up above max", 1, 1, 500, 400, 0, 8000, -4},
        {"max 12001", 1, 1, 100, 12001, 0, 8000, -4},
        {"concealment 1", 1, 1, 100, 4000, 1, 8000, -7},
        {"concealment 3", 1, 1, 100, 4000, 3, 8000, -7},
        {"44.1 kHz", 1, 1, 100, 4000, 0, 44100, -5},
        {"mode before delays", 1, 7, 5000, 4000, 1, 44100, -3},
        {"delays before concealment", 1, 1, 5000, 4000, 1, 44100, -4},
        {"concealment before rate", 1, 1, 100, 4000, 1, 44100, -7},
        /* The library is absent: type 2 runs as type 0 and says so in the record. */
        {"AI concealment falls back", 2, 1, 100, 4000, 2, 48000, 0},
    };
    // One buffer serves all rows, so accepted rows also re-initialise a running buffer, and a
    // refused row must not spoil the next one.
    Rig rig;
    for (const Row &r : rows) {
        // Built anew for each row because Init writes the concealment type it really uses back
        // into the record.
        JbxInitParam ip{r.mode, r.startup, r.max, r.plc, {0, 0}};
        EXPECT_EQ(JBX_JB_Init(rig.jb, &ip, r.rate, 0, r.channels), r.code) << r.what;
        if (r.code == 0) {
            // 9 is no valid type, so a getter that returned 0 without writing would be noticed.
            uint32_t type = 9;
            EXPECT_EQ(JBX_JB_GetPlcType(rig.jb, &type), 0);
            EXPECT_EQ(type, 0u) << r.what;
            EXPECT_EQ(ip.ulPlcType, 0u) << r.what;
            uint32_t rate = 0;
            EXPECT_EQ(JBX_JB_GetFrequency(rig.jb, &rate), 0);
            EXPECT_EQ(rate, r.rate);
        }
    }
    EXPECT_EQ(JBX_JB_Init(rig.jb, nullptr, 8000, 0, 1), -2);
    EXPECT_EQ(JBX_JB_Init(nullptr, &rig.init, 8000, 0, 1), -2);
}

TEST(AjbApi, EveryPacketIsFreedExactlyOnceOnEveryPath)
{
    g_badFrees = 0;
    {
        // Set up by hand, without Init: a created but uninitialised buffer answers -10, yet still
        // takes ownership of the packet and frees it.
        std::unique_ptr<uint8_t[]> memory(new uint8_t[JBX_JB_GetMemorySize()]);
        JbxCreateParam cp{7, 1, NowMs, Print, FreePacket, Nothing, Nothing, memory.get()};
        JbxJb *jb = nullptr;
        ASSERT_EQ(JBX_JB_Create(&jb, &cp), 0);
        EXPECT_EQ(JBX_JB_AddPacket(jb, MakePacket(1, 160)), -10);
        EXPECT_EQ(Live(), 0u);
        uint32_t n = 0;
        EXPECT_EQ(JBX_JB_GetPktNumInJitter(jb, &n), -10);
        EXPECT_EQ(JBX_JB_CheckBufStatus(jb), -10);
        EXPECT_EQ(JBX_JB_Destroy(jb), 0);
    }
    {
        Rig rig(1, 0);
        ASSERT_EQ(rig.Add(10), 0);
        // Packets 10 and 11 hold 20 ms each and a read plays 10 ms, so the four reads below use up
        // both.
        ASSERT_EQ(rig.Add(11), 0);
        /* Played: the playout timestamp moves past 10. */
        for (int i = 0; i < 4; ++i) {
            rig.Read();
        }
        // Timestamp 160 * 9 = 1440 is behind the playout point: too late, -12.
        EXPECT_EQ(JBX_JB_AddPacket(rig.jb, MakePacket(9, 160u * 9u)), -12);
        // A changed second argument returns -8 and the packet is not kept; the same value is
        // accepted from the next packet on.
        EXPECT_EQ(rig.Add(12, 0x9999), -8);
        uint32_t ts = 0;
        EXPECT_EQ(JBX_JB_GetTimestamp(rig.jb, &ts), 0);
        /* Refused repeats are freed too. */
        ASSERT_EQ(rig.Add(13, 0x9999), 0);
        // A repeat reports success, so only the live count below shows that it was freed.
        EXPECT_EQ(rig.Add(13, 0x9999), 0);
        ASSERT_EQ(rig.Add(14, 0x9999), 0);
        ASSERT_EQ(rig.Add(15, 0x9999), 0);
        // The three are 13, 14 and 15. Packets 10 to 12 and the second 13 are already gone.
        EXPECT_EQ(Live(), 3u);
        /* Init again with packets held: they go. */
        EXPECT_EQ(JBX_JB_Init(rig.jb, &rig.init, 8000, 0, 1), 0);
        EXPECT_EQ(Live(), 0u);
        ASSERT_EQ(rig.Add(20), 0);
        ASSERT_EQ(rig.Add(21), 0);
        EXPECT_EQ(Live(), 2u);
    }
    /* Destroyed with packets held. */
    EXPECT_EQ(Live(), 0u);
    // The packet is consumed even when there is no buffer to put it in, so a caller must not free
    // it after any refusal.
    EXPECT_EQ(JBX_JB_AddPacket(nullptr, MakePacket(1, 160)), -2);
    EXPECT_EQ(Live(), 0u);
    EXPECT_EQ(JBX_JB_AddPacket(nullptr, nullptr), -2);
    EXPECT_EQ(g_badFrees, 0);
}

TEST(AjbApi, StartUpPlaysSilenceAndDecodesNothing)
{
    // 100 ms of start-up is ten reads of 10 ms, during which five 20 ms packets arrive and must
    // all still be held.
    Rig rig(1, 100);
    std::vector<std::vector<int16_t>> out;
    uint16_t seq = 1;
    for (int read = 0; read < 10; ++read) {
        if (read % 2 == 0) {
            ASSERT_EQ(rig.Add(seq++), 0);
        }
        EXPECT_EQ(rig.Read(&out), 0);
    }
    for (int16_t s : out[0]) {
        ASSERT_EQ(s, 0);
    }
    uint32_t held = 0;
    EXPECT_EQ(JBX_JB_GetPktNumInJitter(rig.jb, &held), 0);
    EXPECT_EQ(held, 5u);
    /* The start-up delay has been played: the first packet comes out next, whole. */
    out.clear();
    rig.Read(&out);
    rig.Read(&out);
    // Two reads of 80 samples make up packet 1, whose samples all carry its sequence number.
    EXPECT_EQ(out[0], std::vector<int16_t>(160, 1));
}

TEST(AjbApi, AMissingPacketIsConcealedAndCountedAndChannelsStayInStep)
{
    Rig rig(2, 40);
    std::vector<std::vector<int16_t>> out;
    uint16_t seq = 1;
    for (int read = 0; read < 400; ++read) {
        if (read % 2 == 0) {
            // The sequence number advances even when 50 is not added, which leaves a real gap in
            // the stream.
            if (seq != 50) {
                ASSERT_EQ(rig.Add(seq), 0);
            }
            ++seq;
        }
        EXPECT_EQ(rig.Read(&out), 0);
        ASSERT_EQ(out[0].size(), out[1].size());
    }
    for (size_t i = 0; i < out[0].size(); ++i) {
        if (out[0][i] != 0 && out[0][i] != kConcealed) {
            // The second channel carries the first one's value plus 1, so a slip of one channel
            // against the other shows at the packet borders.
            ASSERT_EQ(out[1][i], out[0][i] + 1) << i;
        }
    }
    /* Packet 50 is replaced by one concealed frame, between 49 and 51, nothing else lost. */
    size_t concealed = 0;
    size_t at49 = 0;
    size_t at51 = 0;
    for (size_t i = 0; i < out[0].size(); ++i) {
        concealed += out[0][i] == kConcealed;
        // Keeps the last sample of 49 and the first of 51. Index 0 can mean "not found" because
        // the output opens with start-up silence. The distance between them, less one, is the 160
        // samples of one 20 ms frame.
        at49 = out[0][i] == 49 ? i : at49;
        at51 = (out[0][i] == 51 && at51 == 0u) ? i : at51;
    }
    EXPECT_EQ(concealed, 160u);
    EXPECT_EQ(at51 - at49 - 1, 160u);
    EXPECT_EQ(out[0][at49 + 1], kConcealed);
    // The statistics are computed first and then fetched.
    ASSERT_EQ(JBX_JB_ComputeStatInfo(rig.jb), 0);
    JbxStatisticsInfo info{};
    ASSERT_EQ(JBX_JB_GetStatisticsInfo(rig.jb, &info), 0);
    EXPECT_GT(info.fOutLossRate, 0.0f);
    EXPECT_LT(info.fOutLossRate, 1.0f);
    JbxRunParams run{};
    ASSERT_EQ(JBX_JB_GetRunParams(rig.jb, &run), 0);
    // The concealed frame spans two reads but counts once in each channel.
    EXPECT_EQ(run.astChannel[0].ulPlcCount, 1u);
    EXPECT_EQ(run.astChannel[1].ulPlcCount, 1u);
    EXPECT_EQ(run.ulSampleRate, 8000u);
}

/* The network holds four packets back and then lets them go with the next one (a short
 * freeze): the frames are concealed meanwhile, and the packets are still played after the
 * concealment instead of being dropped. The buffer grows by what was concealed and every
 * packet is heard in order. */
TEST(AjbApi, PacketsLateAfterTheirConcealmentArePlayedAndTheBufferGrows)
{
    Rig rig(1, 40);
    std::vector<std::vector<int16_t>> out;
    uint16_t seq = 1;
    for (int read = 0; read < 200; ++read) {
        if (read % 2 == 0) {
            if (seq == 34) {
                // Packets 30 to 33 go in just ahead of 34, which the next condition adds in the
                // same round.
                for (uint16_t held = 30; held < 34; ++held) {
                    ASSERT_EQ(rig.Add(held), 0);
                }
            }
            if (seq < 30 || seq > 33) {
                ASSERT_EQ(rig.Add(seq), 0);
            }
            ++seq;
        }
        EXPECT_EQ(rig.Read(&out), 0);
    }
    std::vector<int16_t> order;
    size_t concealed = 0;
    for (int16_t s : out[0]) {
        concealed += s == kConcealed;
        // Collapses each run of equal samples into one entry, skipping silence and concealment, so
        // a dropped, repeated or reordered packet breaks the 1, 2, 3 sequence.
        if (s != 0 && s != kConcealed && (order.empty() || order.back() != s)) {
            order.push_back(s);
        }
    }
    // With 40 ms of start-up, packet 30 is due at read 62, but nothing arrives until read 66: four
    // reads of 80 samples, 320, have to be concealed.
    EXPECT_GE(concealed, 320u);
    ASSERT_GE(order.size(), 60u);
    for (size_t i = 0; i < 60; ++i) {
        EXPECT_EQ(order[i], static_cast<int16_t>(i + 1)) << i;
    }
    uint32_t n = 0;
    EXPECT_EQ(JBX_JB_GetPktNumInJitter(rig.jb, &n), 0);
}

// The first added packet is enough to produce an estimate; until then the call returns -8, the
// same code that requests a new Init.
TEST(AjbApi, RunParamsBeforeTheFirstEstimateAskForInit)
{
    Rig rig;
    JbxRunParams run{};
    EXPECT_EQ(JBX_JB_GetRunParams(rig.jb, &run), -8);
    ASSERT_EQ(rig.Add(1), 0);
    EXPECT_EQ(JBX_JB_GetRunParams(rig.jb, &run), 0);
}

TEST(AjbApi, FifteenFailedInsertsInARowAskForInitAtTheNextCheckRound)
{
    Rig rig(1, 0);
    ASSERT_EQ(rig.Add(100), 0);
    for (int i = 0; i < 10; ++i) {
        rig.Read();
    }
    for (uint16_t s = 0; s < 15; ++s) {
        // Sequence numbers 0 to 14 all lie far behind packet 100, so each insert fails as too late
        // and none succeeds in between to break the row.
        EXPECT_EQ(JBX_JB_AddPacket(rig.jb, MakePacket(s, 160u * s)), -12);
    }
    int32_t rc = 0;
    // The request surfaces only at a periodic check, so reading goes on until the first non-zero
    // code, for at most 80 reads.
    for (int i = 0; i < 80 && rc == 0; ++i) {
        rc = rig.Read();
    }
    EXPECT_EQ(rc, -8);
    EXPECT_EQ(JBX_JB_Init(rig.jb, &rig.init, 8000, 0, 1), 0);
    // Init clears the request; otherwise this read could return -8 again.
    EXPECT_EQ(rig.Read(), 0);
}

TEST(AjbApi, NullArgumentsAndTheProcessWideState)
{
    Rig rig;
    int16_t *pcm = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(JBX_JB_GetPcmData(rig.jb, nullptr, &n), -2);
    EXPECT_EQ(JBX_JB_GetPcmData(nullptr, &pcm, &n), -2);
    EXPECT_EQ(JBX_JB_CheckBufStatus(nullptr), -2);
    EXPECT_EQ(JBX_JB_SetDecodeCallback(rig.jb, nullptr, nullptr), -2);
    EXPECT_EQ(JBX_JB_SetOutOfOrderThreshold(rig.jb, 3), 0);
    JbxRunParams run{};
    // A packet has to go in first, or GetRunParams would return -8 instead of the threshold.
    ASSERT_EQ(rig.Add(1), 0);
    ASSERT_EQ(JBX_JB_GetRunParams(rig.jb, &run), 0);
    EXPECT_EQ(run.lOutOfOrderThreshold, 3);
    uint32_t level = 0;
    EXPECT_EQ(JBX_JB_GetLogLevel(&level), 0);
    EXPECT_EQ(level, 4u); /* the first creation's */
    uint32_t active = 9;
    EXPECT_EQ(JBX_JB_GetAiPlcActive(&active), 0);
    EXPECT_EQ(active, 0u);
    /* A destroyed handle is refused. */
    Rig other;
    ASSERT_EQ(JBX_JB_Destroy(other.jb), 0);
    EXPECT_EQ(JBX_JB_CheckBufStatus(other.jb), -2);
    ASSERT_EQ(JBX_JB_Create(&other.jb, nullptr), -2);
    JbxCreateParam cp{7, 1, NowMs, Print, FreePacket, Nothing, Nothing, other.memory.get()};
    // Created again in the same memory, so that the rig's destructor finds a live handle to
    // destroy.
    ASSERT_EQ(JBX_JB_Create(&other.jb, &cp), 0);
}

}  // namespace
