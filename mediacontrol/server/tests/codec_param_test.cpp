// Codec parameters of a stream's codec controls and the codec capability requests, against
// the codec plug-in of the tests.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "audio_codec_interface.h"
#include "media_server_codec.h"
#include "mouse_codec_interface.h"
#include "video_codec_interface.h"
#include "media_server_internal.h"
#include "media_server_stream.h"
#include "server_env.h"
#include "stream_server.h"

using namespace server_test;

namespace {
class CodecParams : public StreamServerTest {
protected:
    MediaStream &Stream(uint32_t type, const std::vector<uint32_t> &controls) { return StreamWith(type, controls); }
    std::string Ctl(MediaStream &stream, uint32_t media)
    {
        return Hex(stream.GetController(static_cast<int>(media))->GetControlId());
    }
};

class CodecInfo : public CodecParams {};

class CodecInfoWithoutCodecs : public StreamServerTest {
protected:
    CodecInfoWithoutCodecs() { libraries_ = {"srvtest_streams"}; }
};

std::string Text(const Answer &answer)
{
    return std::string(answer.data.begin(), answer.data.end());
}
} // namespace

TEST(CodecTypes, SixCodecMediaMapToThemselves)
{
    for (uint32_t type : {0x2000000u, 0x2010000u, 0x2020000u, 0x2030000u, 0x2040000u, 0x2050000u}) {
        EXPECT_EQ(MediaGetCodecType(type), type);
    }
    ClearLines();
    for (uint32_t other : {0x2020001u, 0x2060000u, 0u, 0x3000000u}) {
        EXPECT_EQ(MediaGetCodecType(other), 0x2060001u);
        EXPECT_TRUE(HasLine("MediaGetCodecType|get codec type failed, dev:" + Hex(other) + "!"));
    }
}

TEST_F(CodecParams, VideoTextsAndTheBitRateRule)
{
    MediaStream &stream = Stream(0x4010000, {kMediaVideoEnc});
    const std::string ctl = Ctl(stream, kMediaVideoEnc);
    struct Case {
        const char *json;
        int result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"{\"bitRate\": 2048}", 0, {"video set " + ctl + " bitRate=2048 origin=2048 given6=0"}},
        {"{\"bitRate\": 0, \"originBitRate\": 77}", 0, {"video set " + ctl + " bitRate=0 origin=77 given6=1"}},
        {"{\"capArray\": []}", 0, {}},
        {"{\"capArray\": [{\"bitRate\": 1}, {\"bitRate\": 2, \"originBitRate\": 9}]}", 0,
         {"video set " + ctl + " bitRate=1 origin=1 given6=0", "video set " + ctl + " bitRate=2 origin=2 given6=1"}},
        {"not json", -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        Channels()->calls.clear();
        EXPECT_EQ(MediaCodecSetVideoParam(stream, kMediaVideoEnc, c.json), c.result);
        EXPECT_EQ(Channels()->Calls(), c.calls);
    }
    EXPECT_TRUE(HasLine("MediaCodecSetVideoParam|GetJsonValue failed!"));
    EXPECT_EQ(MediaCodecSetVideoParam(stream, kMediaVideoDec, "{}"), -1);
    EXPECT_TRUE(HasLine("MediaCodecSetVideoParam|Get controller from stream failed, codecType 0x2030000, streamId " +
                        Hex(stream.StreamId()) + "."));
}

TEST_F(CodecParams, VideoRefusalStopsAtTheFirstRefusedElement)
{
    MediaStream &stream = Stream(0x4010000, {kMediaVideoEnc});
    const std::string ctl = Ctl(stream, kMediaVideoEnc);
    Channels()->refuseSetFrom = 1;
    EXPECT_EQ(MediaCodecSetVideoParam(stream, kMediaVideoEnc,
                                      "{\"capArray\": [{\"bitRate\": 1}, {\"bitRate\": 2}, {\"bitRate\": 3}]}"),
              -1);
    EXPECT_EQ(Channels()->Calls(), (std::vector<std::string>{"video set " + ctl + " bitRate=1 origin=1 given6=0",
                                                             "video set " + ctl + " bitRate=2 origin=2 given6=0"}));
    EXPECT_TRUE(HasLine("MediaCodecSetVideoParam|upd video codec:33685504 failed!"));
    EXPECT_EQ(MediaCodecSetVideoParam(stream, kMediaVideoEnc, "{\"bitRate\": 5}"), -1);
    EXPECT_TRUE(HasLine("MediaCodecSetVideoParam|Set video param failed, codecType 0x2020000, streamId " +
                        Hex(stream.StreamId()) + "."));
}

TEST_F(CodecParams, DecoderStreamsFollowTheirChannelsPayloadType)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> controls;
        uint32_t codec;
        const char *log;  // null: the decoder switches
    };
    const Case cases[] = {
        {"no channel", {kMediaVideoDec}, kMediaVideoDec, "UpdateDecoderParam|get rtpInterface failed!"},
        {"no decoder", {kMediaVideoEnc, kMediaChannelRtp}, kMediaVideoEnc,
         "UpdateDecoderParam|Get decoder from stream failed, streamId "},
        {"both", {kMediaChannelRtp, kMediaVideoDec}, kMediaVideoDec, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MediaStream &stream = Stream(0x4020000, c.controls);
        Channels()->calls.clear();
        Channels()->payloadType = 97;
        ClearLines();
        EXPECT_EQ(MediaCodecSetVideoParam(stream, c.codec, "{\"bitRate\": 100}"), 0);
        auto calls = Channels()->Calls();
        if (c.log != nullptr) {
            EXPECT_TRUE(HasLine(c.log));
            EXPECT_EQ(calls.size(), 1u);
        } else {
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[1], "switch payload 97");
        }
    }
    // An encoding stream's decoder is left alone.
    MediaStream &encoder = Stream(0x4010000, {kMediaChannelRtp, kMediaVideoDec});
    Channels()->calls.clear();
    EXPECT_EQ(MediaCodecSetVideoParam(encoder, kMediaVideoDec, "{}"), 0);
    EXPECT_EQ(Channels()->Calls().size(), 1u);
}

TEST_F(CodecParams, GettersCopyTheCurrentValuesIntoTheBufferOnlyWhenTheyFit)
{
    MediaStream &stream = Stream(0x4010000, {kMediaVideoEnc, kMediaAudioEnc});
    char out[512];
    ASSERT_EQ(MediaCodecGetVideoParam(stream, kMediaVideoEnc, out, sizeof(out)), 0);
    const std::string video = "{\n\t\"bitRate\" : 2048,\n\t\"frameRate\" : 30\n}\n";
    EXPECT_EQ(std::string(out), video);
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(MediaCodecGetVideoParam(stream, kMediaVideoEnc, out, static_cast<uint32_t>(video.size())), -1);
    EXPECT_EQ(out[0], 'x');  // nothing written
    EXPECT_EQ(MediaCodecGetVideoParam(stream, kMediaVideoEnc, out, static_cast<uint32_t>(video.size() + 1)), 0);
    ASSERT_EQ(MediaCodecGetAudioParam(stream, kMediaAudioEnc, out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), "{\"delay\":40}");
    Channels()->realResult = -1;
    EXPECT_EQ(MediaCodecGetVideoParam(stream, kMediaVideoEnc, out, sizeof(out)), -1);
    EXPECT_EQ(MediaCodecGetAudioParam(stream, kMediaAudioEnc, out, sizeof(out)), -1);
    const std::string id = Hex(stream.StreamId());
    EXPECT_TRUE(HasLine("MediaCodecGetVideoParam|Get video param failed, codecType 0x2020000, streamId " + id + "."));
    EXPECT_TRUE(HasLine("MediaCodecGetAudioParam|Get audio param failed, codecType 0x2000000, streamId " + id + "."));
    EXPECT_EQ(MediaCodecGetAudioParam(stream, kMediaAudioDec, out, sizeof(out)), -1);
    EXPECT_TRUE(HasLine("MediaCodecGetAudioParam|get controller failed, codecType:0x2010000"));
}

TEST_F(CodecParams, AudioAndMouseTexts)
{
    MediaStream &stream = Stream(0x4070000, {kMediaAudioEnc, kMediaMouseEnc});
    EXPECT_EQ(MediaCodecSetAudioParam(stream, kMediaAudioEnc, "{\"capArray\": [{\"a\": 1}, {\"b\": 2}]}"), 0);
    EXPECT_EQ(MediaCodecSetAudioParam(stream, kMediaAudioEnc, "{\"bitRate\": 64}"), 0);
    // The mouse codec knows no element list: the whole text is applied.
    EXPECT_EQ(MediaCodecSetMouseParam(stream, kMediaMouseEnc, "{\"capArray\": [1]}"), 0);
    EXPECT_EQ(Channels()->Calls(),
              (std::vector<std::string>{"audio set {\n\t\"a\" : 1\n}\n", "audio set {\n\t\"b\" : 2\n}\n",
                                        "audio set {\"bitRate\": 64}", "mouse set {\"capArray\": [1]}"}));
    Channels()->refuseSetFrom = 0;
    EXPECT_EQ(MediaCodecSetAudioParam(stream, kMediaAudioEnc, "{\"capArray\": [{\"a\": 1}]}"), -1);
    EXPECT_EQ(MediaCodecSetAudioParam(stream, kMediaAudioEnc, "{}"), -1);
    EXPECT_EQ(MediaCodecSetMouseParam(stream, kMediaMouseEnc, "{}"), -1);
    EXPECT_TRUE(HasLine("MediaCodecSetAudioParam|upd audio codec:0x2000000 failed!"));
    EXPECT_TRUE(HasLine("MediaCodecSetMouseParam|Set mouse param failed, codecType 0x2050000, streamId " +
                        Hex(stream.StreamId()) + "."));
    EXPECT_EQ(MediaCodecSetAudioParam(stream, kMediaAudioEnc, "{"), -1);
    EXPECT_EQ(MediaCodecSetMouseParam(stream, kMediaAudioDec, "{}"), -1);
    EXPECT_TRUE(HasLine("MediaCodecSetAudioParam|GetJsonValue failed!"));
    EXPECT_TRUE(HasLine("MediaCodecSetMouseParam|get controller failed, codecType:0x2010000"));
}

TEST_F(CodecInfo, AnswersAreTheStyledArrayOfTheCodecsThatAnswered)
{
    const char request[] = "{}";
    Channels()->capEntries[0] = 2;  // video encoder
    Channels()->capEntries[1] = 0;  // video decoder: no entries, no key
    Answer video = Request(VIDEO_CODEC_INFO, request, sizeof(request));
    ASSERT_EQ(video.result, 0u);
    EXPECT_EQ(Text(video), std::string("[\n\t{\n\t\t\"capabilityInfo\" : \n\t\t[\n"
                                       "\t\t\t{\n\t\t\t\t\"codecType\" : 1,\n\t\t\t\t\"frameRate\" : 30\n\t\t\t},\n"
                                       "\t\t\t{\n\t\t\t\t\"codecType\" : 2,\n\t\t\t\t\"frameRate\" : 30\n\t\t\t}\n"
                                       "\t\t],\n\t\t\"codecType\" : 33685504,\n\t\t\"maxChannel\" : 4\n\t},\n"
                                       "\t{\n\t\t\"codecType\" : 33751040,\n\t\t\"maxChannel\" : 5\n\t}\n]\n") +
                                std::string(1, '\0'));
    Channels()->capEntries[2] = 0;  // audio decoder: the empty text
    Channels()->capEntries[3] = 1;  // audio encoder
    Answer audio = Request(AUDIO_CODEC_INFO, request, sizeof(request));
    EXPECT_EQ(Text(audio), std::string("[\n\t{\n\t\t\"capabilityInfo\" : \"\",\n\t\t\"codecType\" : 33619968,\n"
                                       "\t\t\"maxChannel\" : 18\n\t},\n"
                                       "\t{\n\t\t\"capabilityInfo\" : \n\t\t[\n\t\t\t{\n\t\t\t\t\"codec\" : 0\n\t\t\t}\n"
                                       "\t\t],\n\t\t\"codecType\" : 33554432,\n\t\t\"maxChannel\" : 19\n\t}\n]\n") +
                               std::string(1, '\0'));
}

TEST_F(CodecInfo, FailingCodecsAreLeftOut)
{
    const char request[] = "{}";
    Channels()->capEntries[0] = -1;
    Channels()->capEntries[1] = -2;
    ClearLines();
    Answer none = Request(VIDEO_CODEC_INFO, request, sizeof(request));
    EXPECT_EQ(none.data, std::vector<uint8_t>(1, 0));
    EXPECT_TRUE(HasLine("MediaVideoCodecInfo|Get capability failed."));
    EXPECT_TRUE(HasLine("MediaVideoCodecInfo|GetJsonValue err."));
    EXPECT_TRUE(WaitLine("MediaSrvVideoCodecInfoHandler|video codec info resp failed:0xffffffff!"));
    Channels()->capEntries[1] = 1;
    Answer one = Request(VIDEO_CODEC_INFO, request, sizeof(request));
    EXPECT_NE(Text(one).find("\"codecType\" : 33751040"), std::string::npos);
    EXPECT_EQ(Text(one).find("33685504"), std::string::npos);
    // A request text without its terminator is answered with one NUL.
    const char unterminated[2] = {'{', '}'};
    ClearLines();
    Answer bad = Request(AUDIO_CODEC_INFO, unterminated, sizeof(unterminated));
    EXPECT_EQ(bad.data, std::vector<uint8_t>(1, 0));
    EXPECT_TRUE(HasLine("MediaSrvAudioCodecInfoHandler|msg json data error."));
}

TEST_F(CodecInfoWithoutCodecs, OneNulByteWhenNoCodecIsRegistered)
{
    const char request[] = "x";
    Answer video = Request(VIDEO_CODEC_INFO, request, sizeof(request));
    EXPECT_EQ(video.result, 0u);
    EXPECT_EQ(video.data, std::vector<uint8_t>(1, 0));
    EXPECT_TRUE(HasLine("MediaVideoCodecInfo|get codec failed!"));
    Answer audio = Request(AUDIO_CODEC_INFO, request, sizeof(request));
    EXPECT_EQ(audio.data, std::vector<uint8_t>(1, 0));
    EXPECT_TRUE(WaitLine("MediaSrvAudioCodecInfoHandler|audio codec info resp failed:0xffffffff!"));
    MediaListenVideoCodec();
    EXPECT_TRUE(HasLine("MediaListenVideoCodec|media is null, mediaType:0x2020000"));
}
