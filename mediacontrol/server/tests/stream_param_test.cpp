// Stream parameters by parameter type, the batch read of many streams and the whole-stream
// and crypto setters, against the stream, codec, channel and device plug-ins of the tests.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <set>

#include "audio_codec_interface.h"
#include "media_absent_interfaces.h"
#include "media_server_codec.h"
#include "media_server_stream.h"
#include "mouse_codec_interface.h"
#include "rtp_channel_interface.h"
#include "server_env.h"
#include "stream_server.h"
#include "video_codec_interface.h"

using namespace server_test;

namespace {
// Exercises the setters and getters chosen by parameter type, the batch read over many streams,
// and the whole-stream and crypto setters. StreamWith builds a stream from a list of media and
// devices, and the parameter type decides which of these elements is asked. The stream, channel
// and device plug-ins each note their calls and return results a test can preset. The tests
// compare the return code, the text written, the noted calls and the log lines, which tell apart
// failures that share the code -1.
class StreamParams : public StreamServerTest {
protected:
    // gtest runs SetUp only after construction, so the library list is already in place when the
    // base fixture's SetUp runs.
    StreamParams() { libraries_ = {"srvtest_streams", "srvtest_channels", "srvtest_devices"}; }
    void ClearCalls()
    {
        // All three logs have to be emptied together, because AllCalls joins them and a leftover
        // in one could satisfy a later check.
        Script().calls.clear();
        Channels()->calls.clear();
        Devices()->calls.clear();
    }
    // Every call the plug-ins recorded, in the order stream, channels, devices.
    std::vector<std::string> AllCalls()
    {
        // Calls of one plug-in keep their order, but the joined list does not tell which plug-in
        // was called first.
        std::vector<std::string> all = Script().Calls();
        for (const auto *more : {&Channels()->calls, &Devices()->calls}) {
            all.insert(all.end(), more->begin(), more->end());
        }
        return all;
    }
};

MediaJson ParseJson(const std::string &text)
{
    MediaJson json;
    EXPECT_EQ(GetJsonValue(text, json), 0) << text;
    return json;
}

bool Starts(const std::vector<std::string> &calls, const std::string &prefix)
{
    // Matches only at the start of a call, so a row may give just the stable part of it. An empty
    // prefix would match any call.
    return std::any_of(calls.begin(), calls.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
}
} // namespace

TEST_F(StreamParams, SetterTableHoldsSeventeenTypes)
{
    std::vector<uint32_t> types = MediaStreamSetterTypes();
    // Sorting makes the check independent of table order, while comparing vectors still catches a
    // type that is listed twice.
    std::sort(types.begin(), types.end());
    const std::vector<uint32_t> expected = {0x1010000, 0x1020000, 0x1070000, 0x10C0000, 0x10D0000, 0x1110000,
                                            0x1130000, 0x1140000, 0x1170000, 0x2000000, 0x2010000, 0x2020000,
                                            0x2030000, 0x2040000, 0x2050000, 0x2060000, 0x3000000};
    EXPECT_EQ(types, expected);
}

// Each row sends a text to one parameter type and looks for the call that shows which element got
// it. Types such as 0x2040000 and 0x1110000 have no element call of their own: their text goes to
// the stream as a whole, noted as "params" with the stream id.
TEST_F(StreamParams, EverySetterRowReachesItsElement)
{
    MediaStream &stream = StreamWith(0x4010000, {kMediaVideoEnc, kMediaAudioEnc, kMediaMouseEnc, kMediaChannelRtp,
                                                 kDeviceWhiteboard, kDeviceAiOut, kDeviceCamera, kDevice3rdIn});
    const std::string id = Hex(stream.StreamId());
    struct Case {
        uint32_t type;
        const char *text;
        int result;
        std::string call;  // a call that must have been recorded ("" none)
    };
    // Failing rows are of two kinds. 0x2060000 and 0x1130000 are in the setter table, but this
    // stream lacks the element; 0x1160000 and 0x2070000 are not in the table at all.
    const Case cases[] = {
        {0x2020000, "{\"bitRate\": 64}", 0, "video set "},
        {0x2000000, "{\"a\": 1}", 0, "audio set {\"a\": 1}"},
        {0x2060000, "{\"a\": 1}", -1, ""},  // no codec of that kind
        {0x2050000, "{\"m\": 1}", 0, "mouse set {\"m\": 1}"},
        {0x3000000, "{\"payload\": 96}", 0, "rtp set "},
        {0x1070000, "{\"pen\": 2}", 0, "wbapply {\"pen\": 2}"},
        {0x10D0000, "{\"x\": 1}", 0, "app apply app"},
        {0x1020000, "{\"queueId\": 3}", 0, "aiqueue 3"},
        {0x1010000, "{\"queueId\": 4}", 0, "camqueue 4"},
        {0x1170000, "{\"screenId\": 1}", 0, "screen 1"},
        {0x1130000, "{\"picPath\": \"p\"}", -1, ""},  // the stream has no picture source
        {0x2040000, "{\"bg\": 1}", 0, "params " + id + " {\"bg\": 1}"},
        {0x1110000, "{\"e\": 1}", 0, "params " + id + " {\"e\": 1}"},
        {0x1140000, "{\"o\": 1}", 0, "params " + id + " {\"o\": 1}"},
        {0x10C0000, "{\"p\": 1}", 0, "params " + id + " {\"p\": 1}"},
        {0x1160000, "{}", -1, ""},
        {0x2070000, "{}", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Hex(c.type));
        // Without clearing for each row, a call or line from an earlier row could make this one
        // pass.
        ClearCalls();
        ClearLines();
        EXPECT_EQ(MediaStreamSetParam(stream.StreamId(), c.type, c.text), c.result);
        if (!c.call.empty()) {
            EXPECT_TRUE(Starts(AllCalls(), c.call));
        }
        if (c.result != 0) {
            // The first line belongs to a type without a table row, the second to a setter that
            // ran and returned -1, printed as 0xffffffff.
            EXPECT_TRUE(HasLine("MediaStreamSetParam|cannot find devType:" + Hex(c.type) + "!") ||
                        HasLine("MediaStreamSetParam|set param func run failed:0xffffffff!"));
        }
    }
    ClearLines();
    // Run once more because the loop accepts either outer message; this looks for the line of the
    // inner audio setter.
    EXPECT_EQ(MediaStreamSetParam(stream.StreamId(), 0x2060000, "{}"), -1);
    EXPECT_TRUE(HasLine("MediaStreamSetAudioCodecParam|stream audio set param failed:0xffffffff!"));
    EXPECT_EQ(MediaStreamSetParam(stream.StreamId(), 0x2020000, nullptr), -1);
    EXPECT_TRUE(HasLine("MediaStreamSetParam|check failed, cause paramData is null!"));
    EXPECT_EQ(MediaStreamSetParam(0x7777, 0x2020000, "{}"), -1);
    EXPECT_TRUE(HasLine("MediaStreamSetParam|get inst failed! inst is null, streamId 0x7777 devType 0x2020000"));
}

TEST_F(StreamParams, GettersWriteTheirTexts)
{
    MediaStream &stream = StreamWith(0x4010000, {kDeviceTransfer, kMediaChannelRtp, kDevice3rdIn});
    // Lacks the RTP channel of the first stream, to show which fields depend on it.
    MediaStream &bare = StreamWith(0x4010000, {kDeviceTransfer});
    char out[512];

    // The filler makes an untouched buffer visible. This type returns 0 without writing, so
    // success alone does not mean that the buffer holds a text.
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(MediaStreamGetParam(stream.StreamId(), 0x1070000, out, sizeof(out)), 0);
    EXPECT_EQ(out[0], 'x');  // nothing written

    ASSERT_EQ(MediaStreamGetParam(stream.StreamId(), 0x1140000, out, sizeof(out)), 0);
    MediaJson transfer = ParseJson(out);
    EXPECT_EQ(transfer["queueId"].AsUInt(), 77u);
    EXPECT_TRUE(transfer.IsMember("bufferPoolId"));
    ASSERT_EQ(MediaStreamGetParam(bare.StreamId(), 0x1140000, out, sizeof(out)), 0);
    MediaJson alone = ParseJson(out);
    // Without the channel only queueId is written; bufferPoolId is left out and the call still
    // succeeds.
    EXPECT_EQ(alone.GetMemberNames(), std::vector<std::string>{"queueId"});
    // The device's own code 2 does not reach the caller, who sees -1.
    Devices()->results["transfer"] = 2;
    EXPECT_EQ(MediaStreamGetParam(bare.StreamId(), 0x1140000, out, sizeof(out)), -1);
    EXPECT_TRUE(HasLine("MediaStreamGetTransferParam|GetQueueId failed"));

    ASSERT_EQ(MediaStreamGetParam(stream.StreamId(), 0x10D0000, out, sizeof(out)), 0);
    MediaJson app = ParseJson(out);
    EXPECT_EQ(app["packageName"].AsString(), "com.example.share");
    EXPECT_EQ(app["className"].AsString(), "MainActivity");
    EXPECT_EQ(app["taskId"].AsInt(), 17);
    // Eight bytes cannot hold the JSON text, and the getter refuses instead of cutting it short.
    EXPECT_EQ(MediaStreamGetParam(stream.StreamId(), 0x10D0000, out, 8), -1);
    EXPECT_TRUE(HasLine("MediaStreamGet3rdParam|json string length greater than datalen"));

    // This getter succeeds although the stream was built without kDeviceAiOut, and its text is not
    // JSON, so it is not parsed.
    ASSERT_EQ(MediaStreamGetParam(stream.StreamId(), 0x1020000, out, sizeof(out)), 0);
    EXPECT_GT(std::strlen(out), 0u);  // the queue server's name as plain text

    ClearLines();
    // 0x1170000 has a setter but no getter here: the two sets of types differ, and a type that can
    // be written cannot always be read.
    EXPECT_EQ(MediaStreamGetParam(stream.StreamId(), 0x1170000, out, sizeof(out)), -1);
    EXPECT_TRUE(HasLine("MediaStreamGetParamByStreamIdAndType|stream:" + Hex(stream.StreamId()) +
                        " can not find devType:0x1170000"));
    EXPECT_TRUE(HasLine("MediaStreamGetParam|Call MediaStreamGetParamByStreamIdAndType failed!"));
    EXPECT_EQ(MediaStreamGetParam(0x7777, 0x1140000, out, sizeof(out)), -1);
    EXPECT_TRUE(HasLine("MediaStreamGetParamByStreamIdAndType|get inst failed! streamId:0x7777, devType:0x1140000."));
    EXPECT_EQ(MediaStreamGetParam(stream.StreamId(), 0x1140000, nullptr, 8), -1);
}

TEST_F(StreamParams, BatchReadAsksEachElementKindOnce)
{
    MediaStream &enc = StreamWith(0x4010000, {kMediaVideoEnc, kMediaChannelRtp});
    MediaStream &dec = StreamWith(0x4020000, {kMediaVideoDec, kMediaChannelRtp, kDevice3rdIn});
    // Ten entries give five results. One repeats an earlier pair, one names an unknown stream, one
    // asks the decoder stream for encoder data, one type has no getter, and one getter writes no
    // text.
    const MediaStreamParamEntry entries[] = {
        {enc.StreamId(), 0x3000000}, {dec.StreamId(), 0x3000000}, {enc.StreamId(), 0x3000000},
        {enc.StreamId(), 0x2020000}, {dec.StreamId(), 0x2030000}, {dec.StreamId(), 0x10D0000},
        {0x7777, 0x3000000},         {dec.StreamId(), 0x2020000}, {enc.StreamId(), 0x1170000},
        {dec.StreamId(), 0x1070000},  // writes nothing: its empty text does not parse
    };
    std::vector<char> out(8192);
    // Entries that cannot be read do not fail the batch; they are logged and left out, so a caller
    // has to look at which pairs came back.
    ASSERT_EQ(MediaStreamGetParameters(entries, 10, out.data(), static_cast<uint32_t>(out.size())), 0);
    MediaJson doc = ParseJson(out.data());
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (int i = 0; i < doc["parameters"].Size(); ++i) {
        const MediaJson &entry = doc["parameters"][i];
        uint32_t id = entry["streamId"].AsUInt();
        uint32_t type = entry["mediaType"].AsUInt();
        // insert reports false for a pair already present, so a duplicate entry in the answer
        // fails here.
        EXPECT_TRUE(seen.insert({id, type}).second) << Hex(id) << " " << Hex(type);
        if (type == 0x3000000) {
            EXPECT_EQ(entry["param"]["userContextId"].AsUInt(), id);  // filled by the channel media
        }
        if (type == 0x2030000) {
            // No display media: a decoding stream at 30 frames is not motion-compensated.
            ASSERT_TRUE(entry.IsMember("isMemc"));
            EXPECT_FALSE(entry["isMemc"].AsBool());
        }
        if (type == 0x2020000) {
            EXPECT_FALSE(entry["isMemc"].AsBool());
        }
        if (type == 0x10D0000) {
            EXPECT_EQ(entry["param"]["taskId"].AsInt(), 17);
        }
    }
    const std::set<std::pair<uint32_t, uint32_t>> expected = {{enc.StreamId(), 0x3000000},
                                                              {dec.StreamId(), 0x3000000},
                                                              {enc.StreamId(), 0x2020000},
                                                              {dec.StreamId(), 0x2030000},
                                                              {dec.StreamId(), 0x10D0000}};
    EXPECT_EQ(seen, expected);
    const auto calls = Channels()->Calls();
    // Four RTP entries come down to two streams once the repeat and the unknown id are gone, and
    // both are asked for in a single call.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rtp real 2"), 1);
    // Encoder and decoder are separate kinds, so each gets its own call, with one stream in it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "video real 1"), 2);
    EXPECT_TRUE(HasLine("MediaStreamGetCodecParamsJson|get codec 0x2020000 control failled! streamId:" +
                        Hex(dec.StreamId())));
    EXPECT_TRUE(HasLine("MediaStreamGetRtpParamsJson|get inst failed! streamId:0x7777"));
    EXPECT_TRUE(HasLine("MediaStreamGetParamJson|GetJsonValue failed!"));
    EXPECT_TRUE(HasLine("MediaStreamGetIsMemc|DEVICE_DISPLAY is null"));

    // Below 20 frames the flag is left out.
    Channels()->realFrameRate = 15;
    // entries + 4 is the decoder stream's 0x2030000 entry, read alone.
    ASSERT_EQ(MediaStreamGetParameters(entries + 4, 1, out.data(), static_cast<uint32_t>(out.size())), 0);
    EXPECT_FALSE(ParseJson(out.data())["parameters"][0].IsMember("isMemc"));
}

TEST_F(StreamParams, BatchReadNeedsRoomForTheTerminator)
{
    MediaStream &stream = StreamWith(0x4010000, {kDevice3rdIn});
    const MediaStreamParamEntry entry{stream.StreamId(), 0x10D0000};
    std::vector<char> out(4096, 'x');
    ASSERT_EQ(MediaStreamGetParameters(&entry, 1, out.data(), 4096), 0);
    // strlen leaves out the terminator, so a buffer of this size is one byte short and length + 1
    // is the smallest that works.
    const uint32_t length = static_cast<uint32_t>(std::strlen(out.data()));
    std::fill(out.begin(), out.end(), 'x');
    EXPECT_EQ(MediaStreamGetParameters(&entry, 1, out.data(), length), -1);
    EXPECT_TRUE(HasLine("MediaStreamGetParameters|copyLen:" + std::to_string(length) +
                        " is error! maxDateLen:" + std::to_string(length) + "."));
    // The size is checked before copying, so a refused read leaves the buffer as it was.
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(MediaStreamGetParameters(&entry, 1, out.data(), length + 1), 0);

    // Nothing readable: no "parameters" member at all.
    const MediaStreamParamEntry missing{0x7777, 0x10D0000};
    // A batch with nothing to report still returns 0, so callers must check for the member before
    // using it.
    ASSERT_EQ(MediaStreamGetParameters(&missing, 1, out.data(), 4096), 0);
    EXPECT_EQ(std::string(out.data()).find("parameters"), std::string::npos);
    EXPECT_EQ(MediaStreamGetParameters(nullptr, 1, out.data(), 4096), -1);
}

TEST_F(StreamParams, WholeStreamAndCryptoSetters)
{
    MediaStream &stream = StreamWith(0x4010000, {kMediaChannelRtp});
    // The whole-stream setter hands the plug-in's result through unchanged, here 5. The crypto
    // setter below differs: the channel's 3 becomes -1.
    Script().paramsResult = 5;
    EXPECT_EQ(MediaStreamSetParameters(stream.StreamId(), "{\"all\": 1}"), 5);
    EXPECT_TRUE(Starts(Script().Calls(), "params " + Hex(stream.StreamId()) + " {\"all\": 1}"));
    EXPECT_EQ(MediaStreamSetParameters(0x7777, "{}"), -1);
    EXPECT_TRUE(HasLine("MediaStreamSetParameters|get inst failed! inst is null"));

    // The setter gets only a pointer, so the caller must supply a full kCryptoRecordLen bytes.
    std::vector<uint8_t> record(kCryptoRecordLen, 0x5A);
    EXPECT_EQ(MediaStreamSetCryptoParam(stream.StreamId(), record.data()), 0);
    EXPECT_EQ(Channels()->crypto.size(), 1u);
    // Refilled with a nonzero byte, so the zeros counted below can come only from the next call.
    std::fill(record.begin(), record.end(), 0x5A);
    // The setter clears the caller's record even when the stream is not found, so a caller that
    // wants to retry must fill it again.
    EXPECT_EQ(MediaStreamSetCryptoParam(0x7777, record.data()), -1);
    EXPECT_EQ(std::count(record.begin(), record.end(), 0), static_cast<long>(kCryptoRecordLen));  // wiped anyway
    Channels()->cryptoResult = 3;
    EXPECT_EQ(MediaStreamSetCryptoParam(stream.StreamId(), record.data()), -1);
    EXPECT_TRUE(HasLine("MediaStreamSetCryptoParam|set crypto param func run failed:0xffffffff!"));
}
