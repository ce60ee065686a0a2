// The send task's frame packing: how a frame record is cut into NAL units for the packer (prefix
// units by their lengths, start codes of 3 and 4 bytes, the marker on the last unit), the PACSI
// NRI rule, the H.265 temporal layer, the same-timestamp guard, the refusals, and the fragment
// counts of dynamic Reed-Solomon FEC. A recording function table in the packer's place sees
// every call; the frames go through the booted VSPS where the road matters.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "h263_pack.h"
#include "jbxv_secctrl_enc.h"
#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "master_test_support.h"
#include "rfc3984.h"
#include "rfc3984_test_support.h"
#include "stmproc_fixture.h"
#include "vyra_video_enc_frame.h"
#include "vyra_test_bytes.h"

namespace stmproc_test {
namespace {

using rfc3984_test::Bytes;
using video_master_test::Lines;

// Feeds hand-built frame records to the packing functions and checks the units that reach a
// recording function table in place of the RTP packer. Record builds the header and data, Pack
// hands them over on the test's own thread, and RecControl and RecProcess store what arrives in
// globals that SetUp clears. Packing changes the record in place, so some tests also read it back
// through HeadOf. The dispatch test sends its records as messages to VSPS instead and waits for
// that task before it looks at the globals.
struct Call {
    Bytes nal;
    uint32_t ts;
    uint32_t marker;
    uint32_t fuaNum;
};

std::vector<Call> g_calls;
std::vector<uint32_t> g_frameSeqs;
// What RecProcess answers to the packing code; 0 is success.
int32_t g_processRc = 0;

int32_t RecControl(void *, uint32_t cmd, void *record)
{
    // Other commands are accepted without a record, so the tests see the frame sequence alone.
    if (cmd == RFC3984_CMD_SET_FRAME_SEQ) {
        g_frameSeqs.push_back(static_cast<Rfc3984ChnParam *>(record)->frameSeq);
    }
    return 0;
}

int32_t RecProcess(void *, uint8_t *data, int32_t len, uint32_t ts, uint32_t marker, uint32_t fuaNum)
{
    // The bytes are copied during the call because data points into the caller's record, which the
    // tests reuse and which packing may alter.
    g_calls.push_back({Bytes(data, data + len), ts, marker, fuaNum});
    return g_processRc;
}

// The order of the slots is that of Rfc3984IntfcFxns. The tests' packing calls reach just the
// control and process slots; a path that used another one would call a null pointer.
const Rfc3984IntfcFxns kRecording = {nullptr, nullptr, nullptr, nullptr, RecControl, RecProcess, nullptr};

// One unit of a frame: its start code (3 or 4 bytes) and its bytes.
struct Unit {
    uint32_t sc;
    Bytes nal;
};

// A frame record: the header with the given prefix lengths, then the units.
Bytes Record(uint32_t encNo, uint32_t ts, const std::vector<Unit> &units, uint32_t sei = 0u, uint32_t sps = 0u,
             uint32_t pps = 0u, uint32_t vps = 0u, uint32_t layer = 0u)
{
    Bytes data;
    for (const Unit &u : units) {
        // A 4-byte start code is the 3-byte one with a zero in front. An empty nal gives a start
        // code with nothing behind it.
        if (u.sc == 4u) {
            data.push_back(0u);
        }
        data.insert(data.end(), {0u, 0u, 1u});
        data.insert(data.end(), u.nal.begin(), u.nal.end());
    }
    Bytes rec(VYRA_VIDEO_ENC_FRAME_HEAD_LEN, 0u);
    VyraVideoEncFrameHead h{};
    h.encNo = encNo;
    h.timeStamp = ts;
    h.payloadLen = static_cast<uint32_t>(data.size());
    // The sei argument fills pacsiLen. All four prefix lengths count the start code too, so a
    // 10-byte SPS behind a 4-byte code is given as 14.
    h.pacsiLen = sei;
    h.vpsLen = vps;
    h.spsLen = sps;
    h.ppsLen = pps;
    h.temporalLayer = layer;
    // Derived from the timestamp so that a test can predict it: 3000 gives 3040.
    h.frameSeq = 40u + ts;
    std::memcpy(rec.data(), &h, sizeof h);
    vyra::test::Append(rec, data);
    return rec;
}

// A view into the record, not a copy: it shows what packing wrote there, and it is invalid once
// rec is reassigned or grows.
const VyraVideoEncFrameHead &HeadOf(const Bytes &rec)
{
    return *reinterpret_cast<const VyraVideoEncFrameHead *>(rec.data());
}

class StmProcPackTest : public StmProcTest {
protected:
    void SetUp() override
    {
        StmProcTest::SetUp();
        g_calls.clear();
        g_frameSeqs.clear();
        g_processRc = 0;
        // The last timestamp is shared by the channels and survives a test. This start value
        // equals no timestamp used here, so the first frame is not moved.
        JbxvStmProcSetLastType1TimeStamp(0xFFFFFFFFu);
        for (uint32_t i = 0; i < 2u; ++i) {
            chn_[i] = stmproc_test::OpenSendChn(7u + i, STMPROC_PROTO_H264);
            ASSERT_NE(chn_[i], nullptr);
            // The handle is the fixture's own object, not one made by the packer's create
            // function; the channel merely borrows it.
            recHandle_[i].pFxns = &kRecording;
            chn_[i]->pRfc3984Handle = &recHandle_[i];
        }
    }

    void TearDown() override
    {
        // The next case finds the FEC control's planning the stream processing starts with.
        JbxvStmProcSetDynRsFns(JbxvStmSecDynRsFns());
        for (StmProcSendChn *c : chn_) {
            if (c != nullptr) {
                // The borrowed handle is taken off before the channel is released, so that the
                // release finds no packer to free through the recording table's empty slots.
                c->pRfc3984Handle = nullptr;
                ::stmproc_test::ReleaseSendChn(c->stChnPublic.udwChnCdcNo);
            }
        }
        StmProcTest::TearDown();
    }

    // The length passed on is that of the whole record, header included. rec is not const because
    // packing clears lengths and rewrites unit bytes in it.
    uint32_t Pack(uint32_t i, Bytes &rec, bool h265 = false)
    {
        return h265 ? JBXVStmProcPackH265RawStm(chn_[i], rec.data(), static_cast<int32_t>(rec.size()))
                    : JBXVStmProcPackH264RawStm(chn_[i], rec.data(), static_cast<int32_t>(rec.size()));
    }

    StmProcSendChn *chn_[2] = {};
    Rfc3984Handle recHandle_[2] = {};
};

// Expected outcome of one cut. lens counts the units without their start codes, and empty units do
// not appear in it.
struct CutCase {
    const char *name;
    std::vector<Unit> units;
    uint32_t sei, sps, pps;
    std::vector<uint32_t> lens;   // lengths the packer receives, in order
    int32_t markedIdx;            // the unit with the marker, -1: none
    // Neither the start code that opens the data nor those inside the prefix lengths are counted.
    // Four units without prefix lengths give 3, and with SEI, SPS and PPS taken by length the
    // slice is alone and gives 0.
    uint32_t nalCount;            // start codes found by the search
};

TEST_F(StmProcPackTest, FrameIsCutIntoTheUnitsThePackerReceives)
{
    const Bytes sei = rfc3984_test::H264Nal(0x06u, 7u), sps = rfc3984_test::H264Nal(0x67u, 10u),
                pps = rfc3984_test::H264Nal(0x68u, 4u), idr = rfc3984_test::H264Nal(0x65u, 100u),
                s1 = rfc3984_test::H264Nal(0x41u, 300u), s2 = rfc3984_test::H264Nal(0x41u, 5u, 9u);
    // The prefix lengths are unit plus start code: 7 + 4 = 11, 10 + 4 = 14 and 4 + 4 = 8. In the
    // rows that end in a bare start code no unit gets the marker, because data still followed the
    // last real unit when it was handed over.
    const CutCase cases[] = {
        {"prefixes_then_slice", {{4, sei}, {4, sps}, {4, pps}, {4, idr}}, 11u, 14u, 8u, {7u, 10u, 4u, 100u}, 3, 0u},
        {"prefixes_searched", {{4, sei}, {4, sps}, {4, pps}, {4, idr}}, 0u, 0u, 0u, {7u, 10u, 4u, 100u}, 3, 3u},
        {"three_byte_codes", {{4, s1}, {3, s2}, {3, s1}}, 0u, 0u, 0u, {300u, 5u, 300u}, 2, 2u},
        {"back_to_back", {{4, {}}, {4, s1}, {4, s2}}, 0u, 0u, 0u, {300u, 5u}, 1, 2u},
        {"trailing_start_code", {{4, s1}, {4, s2}, {4, {}}}, 0u, 0u, 0u, {300u, 5u}, -1, 2u},
        {"two_trailing_start_codes", {{4, s1}, {4, {}}, {3, {}}}, 0u, 0u, 0u, {300u}, -1, 2u},
        {"sps_prefix_only", {{4, sps}, {4, pps}, {4, idr}}, 0u, 14u, 0u, {10u, 4u, 100u}, 2, 1u},
    };
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        g_frameSeqs.clear();
        Bytes rec = Record(7u, 3000u, c.units, c.sei, c.sps, c.pps);
        // Read before packing, which reduces payloadLen in the same record.
        const uint32_t dataSize = HeadOf(rec).payloadLen;
        EXPECT_EQ(Pack(0u, rec), 0u);
        ASSERT_EQ(g_calls.size(), c.lens.size());
        for (size_t i = 0; i < c.lens.size(); ++i) {
            EXPECT_EQ(g_calls[i].nal.size(), c.lens[i]) << i;
            EXPECT_EQ(g_calls[i].marker, static_cast<int32_t>(i) == c.markedIdx ? 1u : 0u) << i;
            EXPECT_EQ(g_calls[i].fuaNum, 0u);
            EXPECT_EQ(g_calls[i].ts, 3000u);
        }
        EXPECT_EQ(g_frameSeqs, std::vector<uint32_t>{3040u}) << "the frame sequence before the first unit";
        EXPECT_EQ(chn_[0]->frameSeq, 3040u);
        const VyraVideoEncFrameHead &h = HeadOf(rec);
        // Packing sets the upper 16 bits to ones and leaves the count in the lower 16. The record
        // started with 0 here.
        EXPECT_EQ(h.nalCount, 0xFFFF0000u + c.nalCount);
        EXPECT_EQ(h.pacsiLen + h.spsLen + h.ppsLen, 0u) << "prefix lengths cleared as taken";
        // Each prefix unit taken is subtracted with its start code. In the first case 137 bytes
        // less 11, 14 and 8 leave 104, the slice and its code.
        EXPECT_EQ(h.payloadLen, dataSize - c.sei - c.sps - c.pps);
        EXPECT_EQ(h.prefixLeft, 0u);
        size_t k = 0;
        for (const Unit &u : c.units) {
            // k counts the calls and moves past a unit only if it has bytes, since empty units
            // reach no call.
            if (!u.nal.empty() && k < g_calls.size()) {
                EXPECT_EQ(g_calls[k++].nal, u.nal) << "the unit's bytes in place";
            }
        }
    }
}

// The built record holds 44 bytes of data, a 4-byte start code and a 40-byte unit. Each row spoils
// one thing in it.
struct RefuseCase {
    const char *name;
    size_t dataLen;       // bytes after the header (0: as built)
    uint32_t outType;
    uint32_t sps;
    // A frame with nothing behind its start code is logged but still answers 0; the other rows
    // answer 1.
    uint32_t rc;
    const char *line;
};

TEST_F(StmProcPackTest, RefusedFramesPackNothing)
{
    const Bytes s1 = rfc3984_test::H264Nal(0x65u, 40u);
    // With 44 bytes of data, a prefix length of 45 is the smallest that must be refused. The
    // accepted 44 is tried at the end of the test.
    const RefuseCase cases[] = {
        {"only_start_code", 4u, 0u, 0u, 0u, "udwEncNo 7 left data len error: 4. return."},
        {"real_time_output", 0u, 1u, 0u, 1u, "now don't support real time output! Chn"},
        {"bad_output_type", 0u, 3u, 0u, 1u, "udwStmOutType 3 error!"},
        {"prefix_beyond_data", 0u, 0u, 200u, 1u, "udwEncNo 7 prefix length error!"},
        {"prefix_one_beyond", 0u, 0u, 45u, 1u, "udwEncNo 7 prefix length error!"},
    };
    for (const RefuseCase &c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        Lines().Clear();
        Bytes rec = Record(7u, 1u, {{4, s1}}, 0u, c.sps);
        if (c.dataLen != 0u) {
            // Shortens the record but leaves payloadLen at 44, so the size packing goes by is the
            // length it is called with.
            rec.resize(VYRA_VIDEO_ENC_FRAME_HEAD_LEN + c.dataLen);
        }
        // The output type is read from rsv0. It is written after Record, which leaves the field 0.
        reinterpret_cast<VyraVideoEncFrameHead *>(rec.data())->rsv0 = c.outType;
        EXPECT_EQ(Pack(0u, rec), c.rc);
        EXPECT_TRUE(g_calls.empty());
        EXPECT_TRUE(Lines().Contains(c.line));
    }
    // A data size that disagrees with the message's length: logged, the length holds.
    Lines().Clear();
    g_calls.clear();
    Bytes rec = Record(7u, 1u, {{4, s1}});
    reinterpret_cast<VyraVideoEncFrameHead *>(rec.data())->payloadLen = 9999u;
    EXPECT_EQ(Pack(0u, rec), 0u);
    ASSERT_EQ(g_calls.size(), 1u);
    // All 40 bytes arrive: the 44 of the message counted, not the 9999 of the header.
    EXPECT_EQ(g_calls[0].nal, s1);
    EXPECT_TRUE(Lines().Contains("udwEncNo 7, stm data length error! sdwLeftDataLen 44, udwStmDataSize 9999."));
    // The prefix that exactly fills the data behind the leading start code is packed.
    g_calls.clear();
    rec = Record(7u, 1u, {{4, s1}}, 0u, 44u);
    EXPECT_EQ(Pack(0u, rec), 0u);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].nal, s1);
    EXPECT_EQ(g_calls[0].marker, 0u) << "nothing follows the prefix unit";
}

TEST_F(StmProcPackTest, UnitsAfterPacsiTakeItsNri)
{
    // PACSI with NRI 1, then a slice with NRI 3 and one with NRI 0; a unit before the PACSI
    // keeps its own.
    Bytes rec = Record(7u, 1u,
                       {{4, rfc3984_test::H264Nal(0x66u, 20u)},
                        {4, rfc3984_test::H264Nal(0x3Eu, 11u)},
                        {4, rfc3984_test::H264Nal(0x65u, 50u)},
                        {4, rfc3984_test::H264Nal(0x01u, 50u)}});
    EXPECT_EQ(Pack(0u, rec), 0u);
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[0].nal[0], 0x66u);
    EXPECT_EQ(g_calls[1].nal[0], 0x3Eu);
    // NRI is bits 5 and 6 of the first byte. The PACSI byte 0x3E has NRI 1, so 0x65 keeps its type
    // 5 and becomes 0x25, and 0x01 becomes 0x21: the value is replaced, whether it was higher or
    // lower.
    EXPECT_EQ(g_calls[2].nal[0], 0x25u);
    EXPECT_EQ(g_calls[3].nal[0], 0x21u);
}

TEST_F(StmProcPackTest, H265UnitsCarryTheTemporalLayer)
{
    chn_[0]->stEncConfig.udwEncProto = STMPROC_PROTO_H265;
    const std::vector<Unit> units = {{4, rfc3984_test::H265Nal(0x40u, 0x01u, 20u)},
                                     {4, rfc3984_test::H265Nal(0x42u, 0x01u, 30u)},
                                     {4, rfc3984_test::H265Nal(0x44u, 0x01u, 6u)},
                                     {3, rfc3984_test::H265Nal(0x26u, 0x01u, 400u)}};
    // VPS and SPS are given by length, 20 + 4 = 24 and 30 + 4 = 34. The PPS has none and is found
    // by the search, so both ways of cutting have to apply the layer.
    Bytes rec = Record(7u, 1u, units, 0u, 34u, 0u, 24u, 2u);
    EXPECT_EQ(Pack(0u, rec, true), 0u);
    ASSERT_EQ(g_calls.size(), 4u);
    for (const Call &c : g_calls) {
        // The low three bits of the second header byte hold the temporal id plus one, so layer 2
        // is written as 3. The upper five belong to the layer id and must stay 0.
        EXPECT_EQ(c.nal[1] & 0x7u, 3u);
        EXPECT_EQ(c.nal[1] & 0xF8u, 0u);
    }
    EXPECT_EQ(g_calls[0].nal.size(), 20u);
    EXPECT_EQ(g_calls[1].nal.size(), 30u);
    EXPECT_EQ(g_calls[3].marker, 1u);
    // Layer 7 would give temporal id 0, which no decoder accepts.
    g_calls.clear();
    rec = Record(7u, 1u, units, 0u, 0u, 0u, 0u, 7u);
    // The refusal comes before the first unit, so no part of the frame has gone out.
    EXPECT_EQ(Pack(0u, rec, true), 1u);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(Lines().Contains("udwEncNo 7 temporal layer 7 error!"));
}

TEST_F(StmProcPackTest, SameTimestampOnStreamTypeOneMovesByFiveHundred)
{
    chn_[0]->stEncConfig.udwStmType = 1u;
    chn_[1]->stEncConfig.udwStmType = 1u;
    const Bytes s = rfc3984_test::H264Nal(0x41u, 30u);
    struct Step {
        uint32_t chn, ts, sent;
    };
    // The value is shared by both channels; a third frame is compared with the moved value.
    const Step steps[] = {{0u, 9000u, 9000u}, {1u, 9000u, 9500u}, {0u, 9000u, 9000u}, {0u, 9000u, 9500u}};
    // Traced through the stored value: 9000 is new and is stored; the second channel's 9000 equals
    // it and goes as 9500, which is stored; the next 9000 differs from 9500 and passes unchanged;
    // the last equals the stored 9000 and moves again.
    for (const Step &st : steps) {
        g_calls.clear();
        Bytes rec = Record(7u + st.chn, st.ts, {{4, s}});
        EXPECT_EQ(Pack(st.chn, rec), 0u);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].ts, st.sent);
        EXPECT_EQ(JbxvStmProcLastType1TimeStamp(), st.sent);
    }
    // A channel of another stream type neither moves nor records.
    chn_[1]->stEncConfig.udwStmType = 0u;
    g_calls.clear();
    // The timestamp equals the stored 9500, so on stream type 1 it would have moved to 10000.
    Bytes rec = Record(8u, 9500u, {{4, s}});
    EXPECT_EQ(Pack(1u, rec), 0u);
    EXPECT_EQ(g_calls[0].ts, 9500u);
    EXPECT_EQ(JbxvStmProcLastType1TimeStamp(), 9500u);
}

// Covers the two counting functions without a channel or the booted tasks.
TEST(StmProcDynRsCount, LastUnitEndsTheFrameOnAMultipleOfItsTarget)
{
    // n is the number of fragments the last unit needs, f the frame's target, s the fragments
    // already counted, and last the number the unit is cut into.
    struct Case {
        int32_t n;
        uint32_t f, s, last;
    };
    // The result is the smallest count of at least n that brings s to a multiple of f. With n 2, f
    // 4 and s 3, one more would reach 4 but is less than n, so 5 are taken and the sum is 8. A
    // target of 0 leaves n as it is.
    const Case cases[] = {{2, 4u, 3u, 5u}, {1, 4u, 3u, 1u}, {1, 4u, 0u, 4u}, {3, 4u, 1u, 3u},
                          {5, 4u, 0u, 8u}, {2, 0u, 7u, 2u}, {1, 1u, 5u, 1u}, {6, 8u, 4u, 12u}};
    for (const Case &c : cases) {
        const int32_t last = JBXVStmProcGetLastSliceFuANum(c.n, c.f, c.s);
        EXPECT_EQ(static_cast<uint32_t>(last), c.last) << c.n << " " << c.f << " " << c.s;
        if (c.f != 0u && last >= 2) {
            EXPECT_EQ((c.s + static_cast<uint32_t>(last)) % c.f, 0u);
        }
    }
    // Length divided by slice size, rounded up: 2400 / 1200 is 2 and one byte more makes 3. A
    // slice size of 0 gives 0 rather than a division by zero.
    EXPECT_EQ(JBXVStmProcGetSliceFuANum(2400, 1200u), 2);
    EXPECT_EQ(JBXVStmProcGetSliceFuANum(2401, 1200u), 3);
    EXPECT_EQ(JBXVStmProcGetSliceFuANum(10, 1200u), 1);
    EXPECT_EQ(JBXVStmProcGetSliceFuANum(10, 0u), 0);
}

// The FEC control's side: the mode on, and every group planned with 8 data packets over two
// frames at a slice length of 1000.
uint32_t g_plans = 0u;
// Answers yes for every channel, so each frame packed while it is set takes the planned path.
bool DynOn(const StmProcSendChn *)
{
    return true;
}
uint32_t Plan(StmProcSendChn *c, uint32_t, uint32_t mode, uint32_t)
{
    EXPECT_EQ(mode, 1u);
    g_plans += 1u;
    // The plan is delivered by writing into the channel. 8 data packets over 2 frames make 4 per
    // frame, and a unit of 1500 bytes needs 2 fragments at a slice length of 1000.
    c->SecCtrlEncMng.DynRsDataNum = 8u;
    c->SecCtrlEncMng.MultiFrm = 2u;
    c->EncRealMaxSliceSize = 1000u;
    return 0u;
}

TEST_F(StmProcPackTest, DynamicRsGroupsHoldThePlannedDataPackets)
{
    const StmProcDynRsFns fns{DynOn, Plan};
    JbxvStmProcSetDynRsFns(&fns);
    g_plans = 0u;
    chn_[0]->stEncConfig.udwRtpHeadCC = 2u;
    chn_[0]->EncRealMaxSliceSize = 1002u; // the slice length before the first plan
    const Bytes big = rfc3984_test::H264Nal(0x41u, 1500u), small = rfc3984_test::H264Nal(0x41u, 300u);
    // groupSoFar and plans are totals after the frame, not amounts it added: plans grows just when
    // a frame opens a group.
    struct FrameCase {
        std::vector<Unit> units;
        std::vector<uint32_t> fua; // per unit
        uint32_t groupSoFar;
        uint32_t plans;
    };
    // Frame 1 (target 4): 2 + 2 fragments. Frame 2, the group's last (target 8): 1 + 3 -> 8.
    // Frame 3 opens the next group: 1 + last 3 -> 4.
    const FrameCase frames[] = {{{{4, big}, {4, big}}, {2u, 2u}, 4u, 1u},
                                {{{4, small}, {4, small}}, {1u, 3u}, 8u, 1u},
                                {{{4, small}, {4, small}}, {1u, 3u}, 4u, 2u}};
    for (const FrameCase &f : frames) {
        // g_plans is not cleared along with the calls because the expected values run on over all
        // frames.
        g_calls.clear();
        Bytes rec = Record(7u, 1u, f.units);
        EXPECT_EQ(Pack(0u, rec), 0u);
        ASSERT_EQ(g_calls.size(), f.fua.size());
        for (size_t i = 0; i < f.fua.size(); ++i) {
            EXPECT_EQ(g_calls[i].fuaNum, f.fua[i]) << i;
        }
        EXPECT_EQ(chn_[0]->SecCtrlEncMng.GroupDataCnt, f.groupSoFar);
        EXPECT_EQ(g_plans, f.plans);
    }
    // An I-frame always opens a new group.
    g_calls.clear();
    // The open group has had one of its two frames, yet a third plan is made. The SPS takes 1
    // fragment; the 1500-byte unit needs 2 and gets 3, so the frame ends on its target of 4.
    Bytes rec = Record(7u, 1u, {{4, rfc3984_test::H264Nal(0x67u, 10u)}, {4, big}}, 0u, 14u);
    EXPECT_EQ(Pack(0u, rec), 0u);
    EXPECT_EQ(g_plans, 3u);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].fuaNum, 1u);
    EXPECT_EQ(g_calls[1].fuaNum, 3u);
    EXPECT_EQ(chn_[0]->SecCtrlEncMng.GroupDataCnt, 4u);
    EXPECT_EQ(chn_[0]->SecCtrlEncMng.GroupFrmCnt, 1u);
}

TEST_F(StmProcPackTest, DispatchByProtocolOnTheSendTask)
{
    // A null line marks the row in which the frame is packed; in the others the log line is the
    // sign of refusal.
    struct Disp {
        uint32_t proto, packetMode;
        const char *line;
    };
    const Disp cases[] = {{STMPROC_PROTO_RTV, 0u, "fail to pack RTV raw stm! udwEncNo 7."},
                          {STMPROC_PROTO_UC264, 0u, "fail to pack Lync UC264 raw stm! udwEncNo 7."},
                          {STMPROC_PROTO_H263, 0u, "fail to pack H263 raw stm! udwEncNo 7."},
                          {STMPROC_PROTO_H263, 1u, "fail to pack H263+ raw stm! udwEncNo 7."},
                          {STMPROC_PROTO_H263, 2u, "udwEncNo[7] udwRTPPacketMode[2] is invalid."},
                          {STMPROC_PROTO_H264, 0u, nullptr}};
    const Bytes s = rfc3984_test::H264Nal(0x41u, 30u);
    // The refusals of protocols whose packer is unset (the service sets them all).
    struct Unset {
        // The packers are global, so they are put back by a destructor. It runs even when an
        // ASSERT leaves the test early.
        Unset()
        {
            JbxvStmProcSetOtherPacker(StmProcOtherPack::kRtv, nullptr);
            JbxvStmProcSetOtherPacker(StmProcOtherPack::kUc264, nullptr);
            JbxvStmProcSetOtherPacker(StmProcOtherPack::kH263, nullptr);
            JbxvStmProcSetOtherPacker(StmProcOtherPack::kH263Plus, nullptr);
        }
        ~Unset()
        {
            JbxvStmProcSetOtherPacker(StmProcOtherPack::kRtv, JBXVStmProcPackRTVRawStm);
            JbxvStmProcSetOtherPacker(StmProcOtherPack::kUc264, JBXVStmProcPackUC264RawStm);
            // This packer goes back through its own registration function, unlike the other three.
            JbxvStmProcRegisterH263Packer();
            JbxvStmProcSetOtherPacker(StmProcOtherPack::kH263Plus, JBXVStmProcPackH263PlusRawStm);
        }
    } unset;
    for (const Disp &d : cases) {
        // Protocol and packet mode in one number, so that the three H.263 rows can be told apart
        // in a failure.
        SCOPED_TRACE(d.proto * 10u + d.packetMode);
        Lines().Clear();
        g_calls.clear();
        chn_[0]->stEncConfig.udwEncProto = d.proto;
        chn_[0]->stEncConfig.udwRTPPacketMode = d.packetMode;
        const Bytes rec = Record(7u, 1u, {{4, s}});
        void *frame = TakeBuffer(JBXV_BUFFER_QIEE, rec);
        ASSERT_NE(frame, nullptr);
        // The message carries the pool buffer to the send task, and the test does not touch it
        // afterwards. The fixture's count shows whether it came back, after refusals too.
        Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6020u, 0u, reinterpret_cast<uintptr_t>(frame),
             static_cast<uint32_t>(rec.size()), JBXV_BUFFER_QIEE);
        // Packing runs on VSPS here. Without the wait the checks could run before the frame was
        // handled, or while g_calls is being written.
        VspsBarrier();
        if (d.line != nullptr) {
            EXPECT_TRUE(Lines().Contains(d.line));
            EXPECT_TRUE(g_calls.empty());
        } else {
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_EQ(g_calls[0].nal, s);
        }
    }
    Lines().Clear();
    // No channel was opened for encoder 99; SetUp opens 7 and 8.
    Bytes rec = Record(99u, 1u, {{4, s}});
    void *frame = TakeBuffer(JBXV_BUFFER_QIEE, rec);
    Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6020u, 0u, reinterpret_cast<uintptr_t>(frame),
         static_cast<uint32_t>(rec.size()), JBXV_BUFFER_QIEE);
    VspsBarrier();
    EXPECT_TRUE(Lines().Contains("fail to get send channel mgnt! udwEncNo 99."));
}

TEST(StmProcStartCode, FirstStartCodeAndItsLength)
{
    struct Case {
        Bytes data;
        int32_t at;
        uint32_t len;
    };
    // A start code is taken with one zero in front at most: in AA 00 00 00 00 01 the code begins
    // at index 2 with length 4, and the zero at index 1 is left to the data before it. In 00 01 00
    // 00 01 the byte before the code is 01, so its length is 3.
    const Case cases[] = {{{0, 0, 1, 9}, 0, 3u},          {{0, 0, 0, 1, 9}, 0, 4u},
                          {{0xAA, 0, 0, 0, 0, 1}, 2, 4u}, {{0, 1, 0, 0, 1, 7}, 2, 3u},
                          {{5, 1, 1, 0, 0, 1}, 3, 3u},    {{0, 0}, -1, 0u},
                          {{1, 1, 1, 1}, -1, 0u},         {{0, 0, 2, 0, 0}, -1, 0u},
                          {{9, 0, 0, 0, 1}, 1, 4u}};
    for (const Case &c : cases) {
        uint32_t len = 0u;
        EXPECT_EQ(JBXVStmProcFindNaluLength(c.data.data(), static_cast<int32_t>(c.data.size()), &len), c.at)
            << c.data.size();
        // The length is compared only for a code that was found; for -1 the test expects nothing
        // of it.
        if (c.at >= 0) {
            EXPECT_EQ(len, c.len);
        }
    }
}

}  // namespace
}  // namespace stmproc_test
