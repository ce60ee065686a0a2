/*
 * The classic jitter buffer: insert and read scripts with their expected codes and handed-out
 * sequence numbers, node accounting under random reordering, and the packet-size limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "aud_clock.h"
#include "auds_jitterbuffer.h"

namespace {

constexpr uint32_t kPt = 96;

struct Buf {
    explicit Buf(uint32_t jitter, uint32_t maxSort = 20)
    {
        // Fields not set here stay zero, which leaves the arrival-jitter estimate disabled unless
        // a test turns it on by a control command.
        AudioJitBufParams p{};
        p.udwPayloadType = kPt;
        p.udwJitterNum = jitter;
        p.udwMaxCanSortPackets = maxSort;
        uint32_t err = 0;
        jb = AudioJitBufCreat(&p, &err);
        EXPECT_EQ(err, AUDIOJITBUF_SUCCESS);
    }
    ~Buf() { AudioJitBufDelete(jb); }
    // Takes a free node, writes an RTP-style packet into it and passes it to the sorter. If no
    // node is free, the code from the allocation is returned in place of a sort result. After the
    // sort call the node is the buffer's again, even when the packet is refused.
    uint32_t Insert(uint16_t seq, uint32_t len = 60, uint32_t pt = kPt)
    {
        uint32_t err = 0;
        AudioJitBufNode *node = AudioJitBufGetEmptyBuffer(jb, &err);
        if (node == nullptr) {
            return err;
        }
        // The fill must come before the header, which overwrites its first eight bytes. Bytes 8 to
        // 11 keep the pattern, so all packets of ordinary length carry the same source identifier.
        std::memset(node->pucData, 0xA5, len);
        node->pucData[0] = 0x80;
        node->pucData[1] = static_cast<uint8_t>(pt);
        node->pucData[2] = static_cast<uint8_t>(seq >> 8);
        node->pucData[3] = static_cast<uint8_t>(seq);
        const uint32_t ts = seq * 160u;
        for (int i = 0; i < 4; ++i) {
            node->pucData[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        }
        node->udwLen = len;
        return AudioJitBufSortPacket(jb, node);
    }
    uint32_t Read(int *seq, uint32_t capacity = AUDIOJITBUF_MAX_PACKET_BYTES)
    {
        // The scratch area is a full node whatever capacity is claimed, so a test can pretend to
        // have a small reader without the real storage being small.
        std::vector<uint8_t> out(AUDIOJITBUF_NODE_BYTES);
        uint32_t len = 0;
        const uint32_t rc = AudioJitBufGetPacket(jb, out.data(), capacity, &len);
        *seq = rc == 0u ? (out[2] << 8 | out[3]) : -1;
        return rc;
    }
    AudioJitBufStatus Status()
    {
        AudioJitBufStatus st{};
        EXPECT_EQ(AudioJitBufGetStatus(jb, &st), 0u);
        return st;
    }
    AudioJitBuf *jb = nullptr;
};

// One scripted call and its expected result. Besides the values noted below, an out of -2 marks a
// special step in which RunsScript inserts a packet of the wrong payload type instead of reading.
struct Step {
    char op; /* 'i' insert, 'r' read */
    uint16_t seq;
    uint32_t code;
    int out; /* handed-out sequence number of a read, -1 none */
};

struct Scenario {
    const char *name;
    uint32_t jitter;
    uint32_t maxSort;
    std::vector<Step> steps;
};

Step I(uint16_t seq, uint32_t code = 0) { return {'i', seq, code, -1}; }
Step R(int out) { return {'r', 0, 0, out}; }
Step RC(uint32_t code) { return {'r', 0, code, -1}; }

/* The level held at jitter + off by one insert per read: 199 reads keep counting down and the
 * 200th adjusts. */
Scenario HeldOffBand(const char *name, uint32_t jitter, int off)
{
    Scenario s{name, jitter, 20, {}};
    // A negative offset still works in unsigned arithmetic, because the wrap cancels out: 4 + (-2)
    // gives 2.
    const uint32_t level = jitter + off;
    // Reads only succeed once jitter + 1 packets have arrived. Jitter 2 with offset 2 prefills
    // max(4, 3) = 4 packets, while jitter 4 with offset -2 must prefill 5 although the wanted
    // level is 2.
    const uint32_t prefill = std::max(level, jitter + 1u);
    uint16_t next = 0;
    for (; next < prefill; ++next) {
        s.steps.push_back(I(next));
    }
    int expect = 0;
    if (prefill > level) { /* start lower than the prefill needs: read down to the level */
        for (uint32_t k = prefill; k > level; --k) {
            s.steps.push_back(R(expect++));
        }
    }
    // Reading before inserting makes each read find exactly the wanted level. Inserting first
    // would show the buffer one packet more and could move it out of the case under test.
    for (int read = 1; read < 200; ++read) {
        s.steps.push_back(R(expect++));
        s.steps.push_back(I(next++));
    }
    if (off > 0) {
        // With jitter 2 and offset 2 the loop has handed out 0 to 198 and left 199 to 202 stored.
        // The 200th read drops 199 and 200 and returns 201.
        expect += off; /* the two oldest are dropped, the next handed out */
        s.steps.push_back(R(expect++));
    } else {
        // With jitter 4 and offset -2 the drain hands out 0 to 2 and the loop 3 to 201. The next
        // read only reports the wait and consumes nothing, so the one after it still returns 202.
        s.steps.push_back(RC(AUDIOJITBUF_ERR_ADJUST_WAIT));
        s.steps.push_back(R(expect++));
    }
    return s;
}

std::vector<Scenario> Scenarios()
{
    // Each row fixes one edge by its codes. In the gap row, 11 is reported lost once and 12 stays
    // for the next read; with 20 stored instead, three losses are reported before playback jumps
    // there. With a sort maximum of 10, 120 is accepted after 100 but 121 is not, and 90 is
    // refused on the other side. An outdated 5 is accepted at insertion and skipped only when
    // reading.
    std::vector<Scenario> all = {
        {"prefill_jitter_plus_one",
         3,
         20,
         {I(0), RC(AUDIOJITBUF_ERR_PREFILL), I(1), RC(AUDIOJITBUF_ERR_PREFILL), I(2), RC(AUDIOJITBUF_ERR_PREFILL),
          I(3), R(0), R(1), R(2), R(3), RC(AUDIOJITBUF_ERR_EMPTY_SORTLINK)}},
        {"wrap_in_order", 1, 20, {I(65534), I(65535), I(0), R(65534), R(65535), R(0), I(1), R(1)}},
        {"wrap_sorted_before_first_read", 2, 20, {I(0), I(65535), I(65534), R(65534), R(65535), R(0)}},
        {"duplicate", 3, 20, {I(5), I(5, AUDIOJITBUF_ERR_DISCARD), I(6), I(6, AUDIOJITBUF_ERR_DISCARD)}},
        {"gap_keeps_packet", 1, 20, {I(10), I(12), R(10), RC(AUDIOJITBUF_ERR_LOST), R(12)}},
        {"three_failures_resync",
         1,
         20,
         {I(10), I(20), R(10), RC(AUDIOJITBUF_ERR_LOST), RC(AUDIOJITBUF_ERR_LOST), RC(AUDIOJITBUF_ERR_LOST), R(20)}},
        {"outdated_head_dropped", 1, 20, {I(10), I(11), R(10), R(11), I(5), I(12), R(12)}},
        /* A discard while prefill is pending empties the sort list: 100 is no repeat afterwards. */
        {"far_ahead_discarded", 1, 10, {I(100), I(121, AUDIOJITBUF_ERR_DISCARD), I(100), I(120), R(100)}},
        {"far_before_discarded", 1, 10, {I(100), I(90, AUDIOJITBUF_ERR_DISCARD), I(100), I(101), R(100)}},
        /* After three failures the resync read skips a late packet older than the last one out. */
        {"late_packet_not_replayed_on_resync",
         1,
         20,
         {I(10), I(11), R(10), R(11), I(15), RC(AUDIOJITBUF_ERR_LOST), RC(AUDIOJITBUF_ERR_LOST),
          RC(AUDIOJITBUF_ERR_LOST), I(10), R(15)}},
        {"wrong_payload_type", 1, 10, {I(1), R(-2)}},
    };
    all.push_back(HeldOffBand("two_over_band_200_reads_two_drops", 2, 2));
    all.push_back(HeldOffBand("two_under_band_200_reads_one_wait", 4, -2));
    return all;
}

class ClassicScenario : public ::testing::TestWithParam<Scenario> {};

// Replays one script against a fresh buffer. The assertions are fatal because each expected code
// depends on the state left by the steps before it.
TEST_P(ClassicScenario, RunsScript)
{
    const Scenario &sc = GetParam();
    Buf b(sc.jitter, sc.maxSort);
    size_t idx = 0;
    for (const Step &st : sc.steps) {
        SCOPED_TRACE(::testing::Message() << sc.name << " step " << idx++);
        if (st.op == 'i') {
            ASSERT_EQ(b.Insert(st.seq), st.code);
        } else if (st.out == -2) {
            // The payload type is one above the configured one, so the packet must be refused, and
            // the accounting below shows that its node came back.
            ASSERT_EQ(b.Insert(2, 60, kPt + 1), AUDIOJITBUF_ERR_PAYLOAD_TYPE);
        } else {
            int got = -1;
            ASSERT_EQ(b.Read(&got), st.code);
            ASSERT_EQ(got, st.out);
        }
        const AudioJitBufStatus s = b.Status();
        // Each node is either free or holds a stored packet between calls. Checking after every
        // step ties a leaked or doubly returned node to the step that caused it, including refused
        // inserts and dropped packets.
        ASSERT_EQ(s.udwFreeNodeNum + s.udwCurrDataNumInBuff, AUDIOJITBUF_MAX_DATA_NODES);
    }
}

// The scenario name becomes part of the test name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Edges, ClassicScenario, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) { return info.param.name; });

// The two packets removed to bring the level down count as adjustment drops and not as losses,
// though the reader sees the sequence jump from 198 to 201. Results of the single calls are
// ignored here because the scenario test checks them.
TEST(ClassicJitBuf, AdjustmentCountersAfterTwoOverBand)
{
    const Scenario sc = HeldOffBand("x", 2, 2);
    Buf b(2);
    for (const Step &st : sc.steps) {
        int got = -1;
        if (st.op == 'i') {
            b.Insert(st.seq);
        } else {
            b.Read(&got);
        }
    }
    EXPECT_EQ(b.Status().udwAdjustDrops, 2u);
    EXPECT_EQ(b.Status().udwLostPackets, 0u);
}

// Taking nodes without sorting them drains the free list. Of 85 nodes 84 are given out, then the
// call fails with one still free. Handing the nodes back unsorted must restore the full count.
TEST(ClassicJitBuf, LastFreeNodeIsNeverGivenOut)
{
    Buf b(3, 85);
    std::vector<AudioJitBufNode *> taken;
    uint32_t err = 0;
    for (;;) {
        AudioJitBufNode *node = AudioJitBufGetEmptyBuffer(b.jb, &err);
        if (node == nullptr) {
            break;
        }
        taken.push_back(node);
    }
    EXPECT_EQ(taken.size(), 84u);
    EXPECT_EQ(err, AUDIOJITBUF_ERR_NO_FREE_NODE);
    EXPECT_EQ(b.Status().udwFreeNodeNum, 1u);
    for (AudioJitBufNode *node : taken) {
        EXPECT_EQ(AudioJitBufReturnEmptyBuffer(b.jb, node), 0u);
    }
    EXPECT_EQ(b.Status().udwFreeNodeNum, AUDIOJITBUF_MAX_DATA_NODES);
}

TEST(ClassicJitBuf, PacketLargerThanReaderRefusedAtInsertion)
{
    Buf b(1);
    EXPECT_EQ(b.Insert(1, AUDIOJITBUF_MAX_PACKET_BYTES + 1u), AUDIOJITBUF_ERR_PARAM_RANGE);
    // Both refusals sit one byte outside the accepted range, and neither may leave a packet stored
    // or a node missing.
    EXPECT_EQ(b.Insert(2, AUDIOJITBUF_MIN_PACKET_BYTES - 1u), AUDIOJITBUF_ERR_PARAM_RANGE);
    EXPECT_EQ(b.Status().udwCurrDataNumInBuff, 0u);
    EXPECT_EQ(b.Status().udwFreeNodeNum, AUDIOJITBUF_MAX_DATA_NODES);
    EXPECT_EQ(b.Insert(3, AUDIOJITBUF_MAX_PACKET_BYTES), 0u);
    // With jitter 1, playback needs two packets. Without this insert the reads below would report
    // prefill and never reach the capacity check.
    EXPECT_EQ(b.Insert(4), 0u);
    int got = -1;
    /* A reader smaller than the head packet is refused and the packet stays. */
    EXPECT_EQ(b.Read(&got, 100), AUDIOJITBUF_ERR_PARAM_RANGE);
    // The same packet comes out once the capacity suffices, which shows that the refused read did
    // not consume it.
    EXPECT_EQ(b.Read(&got), 0u);
    EXPECT_EQ(got, 3);
}

TEST(ClassicJitBuf, CreateAndControlArguments)
{
    // Jitter must be at least 1 and no more than the sort maximum, which itself may not exceed 85.
    // Hence 5/4 fails while 5/5 passes.
    struct Case {
        uint32_t jitter, maxSort, code;
    } cases[] = {{0, 10, AUDIOJITBUF_ERR_PARAM_RANGE}, {3, 86, AUDIOJITBUF_ERR_PARAM_RANGE},
                 {5, 4, AUDIOJITBUF_ERR_PARAM_RANGE}, {5, 5, AUDIOJITBUF_SUCCESS}, {1, 85, AUDIOJITBUF_SUCCESS}};
    for (const Case &c : cases) {
        AudioJitBufParams p{};
        p.udwJitterNum = c.jitter;
        p.udwMaxCanSortPackets = c.maxSort;
        uint32_t err = 0;
        AudioJitBuf *jb = AudioJitBufCreat(&p, &err);
        EXPECT_EQ(err, c.code) << c.jitter << "/" << c.maxSort;
        EXPECT_EQ(jb != nullptr, c.code == AUDIOJITBUF_SUCCESS);
        if (jb != nullptr) {
            AudioJitBufDelete(jb);
        }
    }
    uint32_t err = 0;
    EXPECT_EQ(AudioJitBufCreat(nullptr, &err), nullptr);
    EXPECT_EQ(err, AUDIOJITBUF_ERR_NULL_PTR);

    Buf b(3, 10);
    AudioJitBufParams p{};
    // Each new limit is checked against the other value in force: a sort maximum of 2 is below the
    // jitter of 3, and below, a jitter of 11 is above the sort maximum of 10.
    p.udwMaxCanSortPackets = 2;
    EXPECT_EQ(AudioJitBufControl(b.jb, AUDIOJITBUF_CMD_MAX_SORT, &p), AUDIOJITBUF_ERR_PARAM_RANGE);
    p.udwJitterNum = 11;
    EXPECT_EQ(AudioJitBufControl(b.jb, AUDIOJITBUF_CMD_JITTER, &p), AUDIOJITBUF_ERR_PARAM_RANGE);
    EXPECT_EQ(AudioJitBufControl(b.jb, 4, &p), AUDIOJITBUF_ERR_CMD);
    EXPECT_EQ(AudioJitBufGetStatus(b.jb, nullptr), AUDIOJITBUF_ERR_NULL_STATUS);
    EXPECT_EQ(AudioJitBufReset(nullptr), AUDIOJITBUF_ERR_NULL_HANDLE);
    /* A copy of a handle is not the handle. */
    std::vector<uint8_t> fake(4096, 0);
    EXPECT_EQ(AudioJitBufReset(reinterpret_cast<AudioJitBuf *>(fake.data())), AUDIOJITBUF_ERR_INVALID_HANDLE);

    /* A control command re-enters prefill: playback waits for jitter + 1 again. */
    for (uint16_t s = 0; s < 4; ++s) {
        ASSERT_EQ(b.Insert(s), 0u);
    }
    int got = -1;
    ASSERT_EQ(b.Read(&got), 0u);
    p.udwPayloadType = kPt;
    // The parameter block still holds the refused 11 and 2, but this command does not apply them.
    // Packets 1 to 3 remain stored, one short of the four needed, so the next read reports
    // prefill. Inserting 4 completes the four, and playback resumes at 1 with nothing lost.
    ASSERT_EQ(AudioJitBufControl(b.jb, AUDIOJITBUF_CMD_PAYLOAD_TYPE, &p), 0u);
    EXPECT_EQ(b.Read(&got), AUDIOJITBUF_ERR_PREFILL);
    ASSERT_EQ(b.Insert(4), 0u);
    EXPECT_EQ(b.Read(&got), 0u);
    EXPECT_EQ(got, 1);
}

/* Random permutations of a sequence, each packet displaced by less than the sortable maximum,
 * inserted and read in random interleaving: the handed-out order only rises and no node is lost. */
TEST(ClassicJitBuf, RandomReorderKeepsOrderAndNodes)
{
    constexpr uint32_t kMax = 20;
    // The fixed seed repeats the same random numbers in each execution, so a failing run number
    // can be reproduced.
    std::mt19937 rng(177);
    for (int run = 0; run < 20; ++run) {
        Buf b(1u + rng() % 6u, kMax);
        // Starting anywhere in the 16-bit range lets a run of 2000 numbers cross from 65535 to 0.
        const uint16_t start = static_cast<uint16_t>(rng());
        std::vector<uint16_t> seqs;
        for (uint32_t i = 0; i < 2000; ++i) {
            seqs.push_back(static_cast<uint16_t>(start + i));
        }
        /* Shuffle inside consecutive windows shorter than the maximum. */
        for (size_t i = 0; i < seqs.size(); i += kMax / 2) {
            // Shuffling within blocks of 10 moves a packet by at most nine places, well inside the
            // sort maximum of 20.
            std::shuffle(seqs.begin() + i, seqs.begin() + std::min(seqs.size(), i + kMax / 2), rng);
        }
        int last = -1;
        size_t next = 0;
        while (next < seqs.size()) {
            // Zero to two inserts per read average about one, so the level wanders and the reader
            // meets both shortages and surpluses.
            const uint32_t inserts = rng() % 3u;
            for (uint32_t k = 0; k < inserts && next < seqs.size(); ++k) {
                uint32_t err = 0;
                AudioJitBufNode *node = AudioJitBufGetEmptyBuffer(b.jb, &err);
                ASSERT_NE(node, nullptr);
                AudioJitBufStatus st = b.Status();
                // The node just taken is neither free nor stored until it is sorted, hence the
                // extra one. After the sort call the plain sum must hold again.
                ASSERT_EQ(st.udwFreeNodeNum + st.udwCurrDataNumInBuff + 1u, AUDIOJITBUF_MAX_DATA_NODES);
                std::memset(node->pucData, 0, 12);
                node->pucData[1] = kPt;
                node->pucData[2] = static_cast<uint8_t>(seqs[next] >> 8);
                node->pucData[3] = static_cast<uint8_t>(seqs[next]);
                node->udwLen = 12;
                ++next;
                // The code is ignored on purpose: a packet may come too late and be refused. What
                // matters is that its node is accounted for either way.
                AudioJitBufSortPacket(b.jb, node);
                st = b.Status();
                ASSERT_EQ(st.udwFreeNodeNum + st.udwCurrDataNumInBuff, AUDIOJITBUF_MAX_DATA_NODES);
            }
            int got = -1;
            if (b.Read(&got) == 0u) {
                if (last >= 0) {
                    // The difference is taken as a signed 16-bit number so that order survives the
                    // wrap: 2 after 65535 gives 3. A repeat gives 0 and fails, while skipped
                    // numbers are allowed.
                    ASSERT_GT(static_cast<int16_t>(static_cast<uint16_t>(got) - static_cast<uint16_t>(last)), 0)
                        << "run " << run << " after " << last << " got " << got;
                }
                last = got;
            }
            const AudioJitBufStatus st = b.Status();
            ASSERT_EQ(st.udwFreeNodeNum + st.udwCurrDataNumInBuff, AUDIOJITBUF_MAX_DATA_NODES);
        }
        // Without this floor the test would also pass if nearly every read failed, since the order
        // check only runs on packets handed out.
        EXPECT_GT(b.Status().udwOutPackets, 1000u);
    }
}

}  // namespace

namespace {

uint64_t g_nowMs = 0;
uint64_t VirtualNow(void *) { return g_nowMs; }
// Sleeping advances the virtual time instead of blocking, so the test takes no real time.
void VirtualSleep(void *, uint32_t ms) { g_nowMs += ms; }

/* The arrival-jitter estimate runs only when command 2 enables it: an exponential average of
 * |arrival gap - timestamp gap| with weight 1/16, in 1/1024 ms, on the engine's clock. */
TEST(ClassicJitBuf, ArrivalJitterEstimate)
{
    // Static storage keeps the table alive for as long as the clock seam points to it.
    static const AudClockOps ops = {VirtualNow, VirtualSleep, nullptr};
    AudClockSetSeam(&ops);
    struct Case {
        uint32_t interval, samplesPerMs;
    } cases[] = {{0, 8}, {1, 8}}; /* disabled; enabled at 8 per ms */
    for (const Case &c : cases) {
        Buf b(1);
        AudioJitBufParams p{};
        p.udwJitterNum = 1;
        p.udwJitterEstInterval = c.interval;
        p.udwSamplesPerMs = c.samplesPerMs;
        ASSERT_EQ(AudioJitBufControl(b.jb, AUDIOJITBUF_CMD_JITTER, &p), 0u);
        g_nowMs = 1000;
        // Packets are stamped 20 ms apart, so only the fourth, 16 ms late, and the fifth, arriving
        // 4 ms after it, deviate. The first has no predecessor and gives no gap.
        const uint64_t arrivals[] = {0, 20, 40, 76, 80};
        for (uint16_t s = 0; s < 5; ++s) {
            g_nowMs = 1000 + arrivals[s];
            ASSERT_EQ(b.Insert(s), 0u); /* timestamps step by 160 = 20 ms at 8 per ms */
        }
        const AudioJitBufStatus st = b.Status();
        /* Gaps 20, 20, 36, 4: deviations 0, 0, 16 ms, 16 ms. */
        const uint32_t after36 = 16384 / 16;
        // 16 ms is 16384 in 1/1024 ms. The first deviation lifts the average from 0 to 16384 / 16
        // = 1024, the second to (16384 + 15 * 1024) / 16 = 1984.
        const uint32_t after4 = (16384 + 15 * after36) / 16;
        if (c.interval == 0) {
            EXPECT_EQ(st.udwJitterQ10, 0u);
            // With the estimate disabled the minimum keeps its large starting value, because no
            // sample ever lowers it.
            EXPECT_EQ(st.udwJitterMinQ10, 0x7FFFFFFFu);
        } else {
            EXPECT_EQ(st.udwJitterQ10, after4);
            EXPECT_EQ(st.udwJitterMinQ10, 0u);
            // The average is still rising at the last packet, so the maximum equals the final
            // value, while the minimum stays at the 0 of the first even gaps.
            EXPECT_EQ(st.udwJitterMaxQ10, after4);
        }
        EXPECT_EQ(st.udwJitterReport1, 3000u);
    }
    /* Without a samples-per-ms word a timestamp step counts 64 per ms: 160 -> 2.5 ms. */
    Buf b(1);
    AudioJitBufParams p{};
    p.udwJitterNum = 1;
    p.udwJitterEstInterval = 1;
    ASSERT_EQ(AudioJitBufControl(b.jb, AUDIOJITBUF_CMD_JITTER, &p), 0u);
    g_nowMs = 5000;
    ASSERT_EQ(b.Insert(0), 0u);
    g_nowMs = 5020;
    ASSERT_EQ(b.Insert(1), 0u);
    // The arrival gap is 20 * 1024 = 20480 and the timestamp step 160 * 64 = 10240. The difference
    // of 10240, weighted by 1/16, gives 640.
    EXPECT_EQ(b.Status().udwJitterQ10, static_cast<uint32_t>((20 * 1024 - 160 * 64) / 16));
    // The seam is global, so it is cleared to keep later tests off this virtual clock.
    AudClockSetSeam(nullptr);
}

}  // namespace
