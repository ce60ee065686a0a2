// The audio loops as AUDMCTRL receives their messages (a recording AUDMCTRL on the real bus): the
// message sequence of each loop type, the local loop's codec words per protocol and the refused
// loops that keep the previous loop status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "aud_engine_msg.h"
#include "audio_swh.h"
#include "audm_codec_blocks.h"
#include "audm_conf.h"
#include "audm_loop.h"
#include "engine_bus.h"
#include "engine_log_capture.h"

namespace audtest {
namespace {

// Holds a copy of one delivered message with its own payload vector, so a test can still read the
// block after the batch from Take is gone.
struct Msg {
    uint16_t id;
    uint16_t sub;
    int64_t p1;
    int32_t p2;
    std::vector<uint8_t> data;
};

class AudioLoop : public ::testing::Test {
protected:
    // The task must be registered before it starts. ClearLog comes last, so LogHas in a test
    // doesn't match lines logged during setup.
    void SetUp() override
    {
        ASSERT_EQ(audmctrl_.RegResult(), 0u);
        audmctrl_.Start();
        AudmLoopReset();
        ClearLog();
    }
    // Every message up to a marker posted after the call.
    std::vector<Msg> Sent()
    {
        // The marker goes through the same queue as the messages of the call, so meeting it means
        // that what was sent earlier has been collected. Its id, 4000, is none of the ids the
        // tests expect.
        AudSerMsg mark = {};
        mark.uwMsgID = 4000;
        EXPECT_EQ(AudmTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, &mark, 0u), 0u);
        std::vector<Msg> all;
        // One Take may hold just part of the sequence, so batches are appended until the marker
        // turns up. A failed wait is reported as a test failure and returns what was gathered
        // instead of looping on.
        for (;;) {
            if (!audmctrl_.WaitCount(1)) {
                ADD_FAILURE() << "no marker";
                return all;
            }
            for (const Received &r : audmctrl_.Take()) {
                if (r.msg.uwMsgID == 4000) {
                    return all;
                }
                all.push_back({r.msg.uwMsgID, r.msg.uwSubMsgID, static_cast<int64_t>(r.msg.sdwParam1),
                               r.msg.sdwParam2, r.data});
            }
        }
    }
    static std::vector<uint16_t> Ids(const std::vector<Msg> &m)
    {
        std::vector<uint16_t> ids;
        for (const Msg &x : m) {
            ids.push_back(x.id);
        }
        return ids;
    }
    // Copies with memcpy because a payload offset need not be aligned. A read past the end gives
    // 0, so an expected 0 says nothing about the block's length.
    static uint32_t Word(const std::vector<uint8_t> &d, size_t off)
    {
        uint32_t w = 0;
        if (off + 4 <= d.size()) {
            std::memcpy(&w, d.data() + off, 4);
        }
        return w;
    }

    RecordingTask audmctrl_{"AUDMCTRL", 1024};
};

TEST_F(AudioLoop, EachTypeSendsItsSequenceAndKeepsItsStatus)
{
    // The switch's rtp and rtcp records of slot 0 in both directions are reset by the start.
    for (uint32_t d = 0; d < AUD_SWH_DIRECT_NUM; ++d) {
        for (uint32_t t : {AUD_SWH_TYPE_RTP, AUD_SWH_TYPE_RTCP}) {
            // Capacity 0 and fill 7 both differ from what the start must leave, so the checks
            // after it can't pass on untouched records.
            AudSwhGetStreamStatus(d, t, 0)->capacity = 0u;
            AudSwhGetStreamStatus(d, t, 0)->fill = 7u;
        }
    }
    AudmAudioLoop local = {7, AUDM_LOOP_LOCAL_CODEC, AUD_PROTOCOL_G722_64K, 1};
    ASSERT_EQ(AudmSetAudioLoop(&local), 0);
    for (uint32_t d = 0; d < AUD_SWH_DIRECT_NUM; ++d) {
        for (uint32_t t : {AUD_SWH_TYPE_RTP, AUD_SWH_TYPE_RTCP}) {
            EXPECT_EQ(AudSwhGetStreamStatus(d, t, 0)->capacity, AUD_SWH_AGG_BUF_SIZE) << d << " " << t;
            EXPECT_EQ(AudSwhGetStreamStatus(d, t, 0)->fill, 0u) << d << " " << t;
        }
    }
    EXPECT_FALSE(LogHas("Audm", "stream swh status failed"));
    std::vector<Msg> got = Sent();
    // The whole id sequence is compared first, so a mismatch prints both lists; the size assertion
    // then protects the indexing below.
    const std::vector<uint16_t> start = {1502, 1504, 1509, 1529, 1530, 1816, 1817, 1255};
    EXPECT_EQ(Ids(got), start);
    ASSERT_EQ(got.size(), start.size());
    EXPECT_EQ(got[0].data.size(), sizeof(AudmAddEncoderMsg));
    EXPECT_EQ(Word(got[0].data, 40), AUD_PROTOCOL_G722_64K);
    EXPECT_EQ(Word(got[0].data, 44), 1u);  // rate index
    EXPECT_EQ(Word(got[0].data, 52), 64u); // kbit/s
    // Entries 8 and 9 of the words that begin at byte 88, so bytes 120 and 124 of the encoder
    // block.
    EXPECT_EQ(Word(got[0].data, 88 + 8 * 4), 950u);
    EXPECT_EQ(Word(got[0].data, 88 + 9 * 4), 50u);
    EXPECT_EQ(got[1].data.size(), sizeof(AudmAddDecoderMsg));
    float frame = 0;
    std::memcpy(&frame, got[1].data.data() + 60, 4);
    EXPECT_EQ(frame, 20.0f);
    EXPECT_EQ(got[2].p1, 2);
    EXPECT_EQ(got[5].sub, 1u);
    // The ids travel as payload in 1816 and 1817, and the closing 1255 repeats the one from 1816
    // in its first parameter.
    EXPECT_EQ(Word(got[5].data, 0), 0xaa000000u);
    EXPECT_EQ(Word(got[6].data, 0), 0xbb000000u);
    EXPECT_EQ(static_cast<uint32_t>(got[7].p1), 0xaa000000u);
    EXPECT_EQ(AudmGetLoopType(), AUDM_LOOP_LOCAL_CODEC);

    // Protocol 5 has no loop: refused, the status stays.
    AudmAudioLoop bad = {7, AUDM_LOOP_LOCAL_CODEC, AUD_PROTOCOL_G7231, 1};
    EXPECT_EQ(AudmSetAudioLoop(&bad), -1);
    EXPECT_TRUE(LogHas("Audm", "[AudmSetAudioLoop]Start Local Loop Fail!"));
    // The refusal comes before anything is posted, so the running loop is not disturbed by a
    // partial start.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(AudmGetLoopType(), AUDM_LOOP_LOCAL_CODEC);

    // The stop carries 9 where the start carried 7; the 9 found in the second parameter of 1509
    // therefore comes from this request and not from the stored loop.
    AudmAudioLoop stop = {9, AUDM_LOOP_NONE, 0, 0};
    ASSERT_EQ(AudmSetAudioLoop(&stop), 0);
    got = Sent();
    const std::vector<uint16_t> stopIds = {1509, 1816, 1817, 1256};
    EXPECT_EQ(Ids(got), stopIds);
    ASSERT_EQ(got.size(), stopIds.size());
    EXPECT_EQ(got[0].p1, 0);
    EXPECT_EQ(got[0].p2, 9);
    EXPECT_EQ(got[1].sub, 0u);
    EXPECT_EQ(AudmGetLoopType(), AUDM_LOOP_NONE);

    AudmAudioLoop remote = {5, AUDM_LOOP_REMOTE, 0, 0};
    ASSERT_EQ(AudmSetAudioLoop(&remote), 0);
    got = Sent();
    // A remote loop is a single 1509 whose first parameter is 3, against 2 for the local loop and
    // 0 for the stop.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 1509u);
    EXPECT_EQ(got[0].p1, 3);
    EXPECT_EQ(got[0].p2, 5);
    EXPECT_EQ(AudmGetLoopType(), AUDM_LOOP_REMOTE);

    AudmAudioLoop reserved = {1, AUDM_LOOP_RESERVED, 0, 0};
    ASSERT_EQ(AudmSetAudioLoop(&reserved), 0);
    // This type is accepted and becomes the status without a message being sent.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(AudmGetLoopType(), AUDM_LOOP_RESERVED);

    AudmAudioLoop other = {1, 4, 0, 0};
    EXPECT_EQ(AudmSetAudioLoop(&other), -1);
    EXPECT_EQ(AudmGetLoopType(), AUDM_LOOP_RESERVED);
    // A null request has its own result, -3, apart from the -1 of a refused type or protocol.
    EXPECT_EQ(AudmSetAudioLoop(nullptr), -3);
}

TEST_F(AudioLoop, LocalLoopCodecWordsPerProtocol)
{
    // One protocol's input and the words expected at bytes 44, 48 and 52 of the encoder block; the
    // decoder block repeats the rate index at byte 44.
    struct Row {
        uint32_t protocol;
        uint32_t channels;
        uint32_t rateIdx;
        uint32_t kbps;
        uint32_t outChannels;
    };
    // Two rows ask for 2 channels: G711U comes out with 1 and AAC_LD keeps 2, so the request alone
    // does not decide the output.
    const std::vector<Row> rows = {
        {AUD_PROTOCOL_G711U, 2, 0, 64, 1}, {AUD_PROTOCOL_G711A, 1, 0, 64, 1}, {AUD_PROTOCOL_G722_48K, 1, 1, 48, 1},
        {AUD_PROTOCOL_G722_56K, 1, 1, 64, 1}, {AUD_PROTOCOL_G728, 1, 0, 16, 1}, {AUD_PROTOCOL_G729A, 1, 0, 8, 1},
        {AUD_PROTOCOL_AAC_LD, 2, 5, 64, 2}, {AUD_PROTOCOL_G7221_C, 1, 1, 32, 1},
        {AUD_PROTOCOL_G7221_B24, 1, 1, 24, 1}, {AUD_PROTOCOL_OPUS, 1, 5, 0, 1},
    };
    for (const Row &r : rows) {
        ASSERT_EQ(AudConfSetLocalLoop(r.protocol, r.channels), 0) << r.protocol;
        std::vector<Msg> got = Sent();
        // Called directly, the local loop posts five messages, not the eight seen through
        // AudmSetAudioLoop.
        ASSERT_EQ(got.size(), 5u) << r.protocol;
        EXPECT_EQ(Word(got[0].data, 44), r.rateIdx) << r.protocol;
        EXPECT_EQ(Word(got[0].data, 48), r.outChannels) << r.protocol;
        EXPECT_EQ(Word(got[0].data, 52), r.kbps) << r.protocol;
        EXPECT_EQ(Word(got[1].data, 44), r.rateIdx) << r.protocol;
    }
    for (uint32_t p : {5u, 7u, 10u, 11u, 12u, 16u, 18u, 19u}) {
        // Refusal is 1 at this level, while AudmSetAudioLoop answers -1. The single Sent after the
        // loop covers the eight calls together, since it gathers everything since the last marker.
        EXPECT_EQ(AudConfSetLocalLoop(p, 1), 1) << p;
    }
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace audtest
