// Quality statistics: the stream and device records byte by byte, the loss alarm thresholds of
// the RTP record, and the request size and record count rules.
#include <cstring>
#include <gtest/gtest.h>

#include "media_server_chr.h"
#include "media_server_internal.h"
#include "media_server_stream.h"
#include "server_env.h"
#include "stream_server.h"

using namespace server_test;

namespace {

struct Reply {
    int32_t result = 0;
    uint32_t count = 0;
    uint32_t bytes = 0;
    std::vector<uint8_t> records;
};

Reply Parse(const Answer &answer)
{
    Reply reply;
    EXPECT_GE(answer.data.size(), 12u);
    if (answer.data.size() < 12) {
        return reply;
    }
    std::memcpy(&reply.result, answer.data.data(), 4);
    std::memcpy(&reply.count, answer.data.data() + 4, 4);
    std::memcpy(&reply.bytes, answer.data.data() + 8, 4);
    reply.records.assign(answer.data.begin() + 12, answer.data.end());
    EXPECT_EQ(reply.records.size(), reply.bytes);
    return reply;
}

std::vector<uint8_t> StreamRequest(const std::vector<uint32_t> &ids, uint32_t count)
{
    std::vector<uint8_t> data(404, 0);
    std::memcpy(data.data(), &count, 4);
    std::memcpy(data.data() + 4, ids.data(), std::min<size_t>(ids.size(), 100) * 4);
    return data;
}

uint32_t U32At(const std::vector<uint8_t> &bytes, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

uint64_t U64At(const std::vector<uint8_t> &bytes, size_t at)
{
    uint64_t v = 0;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

// The kinds of the records, in order.
std::vector<uint32_t> Kinds(const Reply &reply)
{
    std::vector<uint32_t> kinds;
    for (size_t at = 0; at + 272 <= reply.records.size(); at += 272) {
        kinds.push_back(U32At(reply.records, at + 8));
    }
    return kinds;
}

const std::vector<uint8_t> kFailure = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};

class Chr : public StreamServerTest {
protected:
    void SetUp() override
    {
        StreamServerTest::SetUp();
        SrvTestChannelScript &script = *Channels();
        const int defaults[5] = {0, 0, 0, 0, 0};
        std::memcpy(script.chrResults, defaults, sizeof(defaults));
        script.chrSecType = 0;
        script.chrLostRate = 0;
        script.chrLossAlarm = 0;
        MediaChrSetLastSecTypeForTest(0);
    }
    Reply Ask(const std::vector<uint32_t> &ids)
    {
        auto data = StreamRequest(ids, static_cast<uint32_t>(ids.size()));
        return Parse(Request(CHR_STREAM_GET_PARAM, data.data(), 404));
    }
};

} // namespace

TEST_F(Chr, MissingStreamIsSkippedAndAudioGivesEncoderAndRtpRecords)
{
    MediaStream &audio = StreamWith(0x4070000, {0x2000000, 0x3000000});
    const uint32_t missing = 0x4070077;
    ClearLines();
    Reply reply = Ask({missing, audio.StreamId()});
    EXPECT_TRUE(HasLine("stream[" + Hex(missing) + "] not exist"));
    ASSERT_EQ(reply.result, 0);
    ASSERT_EQ(reply.count, 2u);
    ASSERT_EQ(reply.bytes, 544u);
    EXPECT_EQ(Kinds(reply), (std::vector<uint32_t>{5, 8}));
    // Record layout: id, zero, kind, zero, the structure, zeros to the end.
    std::vector<uint8_t> expected(272, 0);
    const uint32_t id = audio.StreamId();
    const uint32_t kind = 5;
    const uint32_t rate = 48000;
    std::memcpy(expected.data(), &id, 4);
    std::memcpy(expected.data() + 8, &kind, 4);
    std::memcpy(expected.data() + 16 + 48, &rate, 4);
    EXPECT_EQ(std::vector<uint8_t>(reply.records.begin(), reply.records.begin() + 272), expected);
    EXPECT_EQ(U64At(reply.records, 272 + 16 + 144), 7u);
}

TEST_F(Chr, CodecRecordsCarryTheirStructuresAtTheirOffsets)
{
    Channels()->chrSecType = 2;
    MediaStream &video = StreamWith(0x4020000, {0x2020000, 0x2030000, 0x2010000});
    Reply reply = Ask({video.StreamId()});
    ASSERT_EQ(reply.result, 0);
    EXPECT_EQ(Kinds(reply), (std::vector<uint32_t>{3, 4, 6}));
    // Video encoder: width at 0, security type at 84, the last counter at 152.
    EXPECT_EQ(U32At(reply.records, 16), 1280u);
    EXPECT_EQ(U32At(reply.records, 16 + 84), 2u);
    EXPECT_EQ(U64At(reply.records, 16 + 152), 0x0102030405060708ull);
    // Video decoder: width and security type.
    EXPECT_EQ(U32At(reply.records, 272 + 16), 1920u);
    EXPECT_EQ(U32At(reply.records, 272 + 16 + 52), 2u);
    // Audio decoder: the two -1 words and the three texts exactly.
    const size_t dec = 2 * 272 + 16;
    EXPECT_EQ(U32At(reply.records, dec + 100), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(reply.records, dec + 112), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(reply.records.begin() + dec + 116, reply.records.begin() + dec + 126), "0123456789");
    EXPECT_EQ(std::string(reply.records.begin() + dec + 156, reply.records.begin() + dec + 166), "abcdefghij");
    EXPECT_EQ(std::string(reply.records.begin() + dec + 208, reply.records.begin() + dec + 217), "ABCDEFGHI");
    EXPECT_EQ(reply.records[dec + 217], 0u);
    EXPECT_EQ(U32At(reply.records, dec + 252), 100u);
    EXPECT_EQ(MediaChrLastSecType(), 2);
    // A failing statistics call drops only its record.
    Channels()->chrResults[1] = -1;
    EXPECT_EQ(Kinds(Ask({video.StreamId()})), (std::vector<uint32_t>{3, 6}));
}

TEST_F(Chr, LossAlarmFollowsTheLastVideoSecurityType)
{
    MediaStream &audio = StreamWith(0x4070000, {0x3000000});
    // The security type comes from the last video record of an earlier request.
    Channels()->chrSecType = 2;
    MediaStream &video = StreamWith(0x4010000, {0x2020000});
    ASSERT_EQ(Kinds(Ask({video.StreamId()})), (std::vector<uint32_t>{3}));
    struct Case {
        int32_t secType;
        uint32_t lostRate;
        uint8_t moduleAlarm;
        uint8_t alarm;
    };
    const Case cases[] = {
        {2, 31, 0, 1}, {2, 30, 1, 0}, {1, 21, 0, 1}, {1, 20, 1, 0}, {0, 100, 1, 0}, {3, 100, 0, 0},
    };
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.secType) + " " + std::to_string(c.lostRate));
        if (!first) {
            MediaChrSetLastSecTypeForTest(c.secType);
        }
        first = false;
        Channels()->chrLostRate = c.lostRate;
        Channels()->chrLossAlarm = c.moduleAlarm;
        Reply reply = Ask({audio.StreamId()});
        ASSERT_EQ(Kinds(reply), (std::vector<uint32_t>{8}));
        EXPECT_EQ(reply.records[16 + 2], c.alarm);
        EXPECT_EQ(U32At(reply.records, 16 + 96), c.lostRate);
    }
}

TEST_F(Chr, RequestsOutsideTheRulesGetTheFailureAnswer)
{
    MediaStream &audio = StreamWith(0x4070000, {0x2000000});
    std::vector<uint8_t> data = StreamRequest({audio.StreamId()}, 1);
    data.push_back(0);
    struct Case {
        std::vector<uint8_t> data;
        uint32_t len;
    };
    const Case cases[] = {
        {data, 403},
        {data, 405},
        {StreamRequest({audio.StreamId()}, 0), 404},
        // A count past the 100 ids of the request is refused, not read beyond them.
        {StreamRequest(std::vector<uint32_t>(100, audio.StreamId()), 101), 404},
        // 100 records are more than one answer carries.
        {StreamRequest(std::vector<uint32_t>(100, audio.StreamId()), 100), 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.len);
        EXPECT_EQ(Request(CHR_STREAM_GET_PARAM, c.data.data(), c.len).data, kFailure);
    }
    EXPECT_TRUE(HasLine("msg data is nullptr or dataLen[403] error!"));
    // 64 records still go out.
    Reply full = Parse(Request(CHR_STREAM_GET_PARAM,
                               StreamRequest(std::vector<uint32_t>(64, audio.StreamId()), 64).data(), 404));
    EXPECT_EQ(full.count, 64u);
    EXPECT_EQ(full.bytes, 64u * 272u);
}

TEST_F(Chr, EncoderStreamWithoutCaptureSourceHasNoCaptureRecord)
{
    // The stream's first control, its source, is the encoder: no capture device.
    MediaStream &video = StreamWith(0x4010000, {0x2020000});
    ClearLines();
    EXPECT_EQ(Kinds(Ask({video.StreamId()})), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(HasLine("Invalid MediaType: " + std::to_string(0x2020000) + ". MediaName: VideoEncoder"));
    EXPECT_TRUE(HasLine("get vi param from capture failed[" + Hex(video.StreamId()) + "]"));
}

TEST_F(Chr, DeviceAnswerHoldsTheVideoInputSettings)
{
    StartConfigService();
    ASSERT_EQ(SetConfig("MEDIACTRL.VI.VIPORT0.ADAPTMODE", "1"), 0);
    Reply reply = Parse(Request(CHR_DEVICE_GET_PARAM, nullptr, 0));
    ASSERT_EQ(reply.result, 0);
    ASSERT_EQ(reply.count, 1u);
    ASSERT_EQ(reply.bytes, 264u);
    std::vector<uint8_t> expected(264, 0);
    const int32_t words[6] = {2, 0, 1, -1, -1, -1};
    std::memcpy(expected.data(), words, sizeof(words));
    EXPECT_EQ(reply.records, expected);
}

TEST_F(Chr, ScreenInputSourceIsFollowedToItsCapture)
{
    uint32_t id = kNoStream;
    ASSERT_EQ(MediaCreateStreamFromSource(kSrvTestDeviceType, 0x4010000, id), 0);
    struct Case {
        bool noCapture;
        const char *line;
    };
    // The test capture keeps no statistics: the capture is reached and refuses.
    const Case cases[] = {{true, "get video source error"}, {false, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.noCapture);
        Script().noCapture = c.noCapture;
        ClearLines();
        auto data = StreamRequest({id}, 1);
        EXPECT_EQ(Request(CHR_STREAM_GET_PARAM, data.data(), 404).data, kFailure);
        EXPECT_TRUE(HasLine("get vi param from capture failed[" + Hex(id) + "]"));
        EXPECT_FALSE(HasLine("Invalid MediaType"));
        EXPECT_EQ(HasLine("get video source error"), c.noCapture);
    }
}
