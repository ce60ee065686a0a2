// Codec descriptions, options, single features and the capture region as the service's codec
// controls receive them: posted STREAM_SET_PARAM bodies parsed back by an independent reader and
// compared member by member with their JSON types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media_client_internal.h"
#include "scripted_service.h"

using namespace mcc_test;

namespace {

constexpr uint32_t kStream = 0x4010005u;  // a video encoder stream

class CodecParam : public ServiceTest {
protected:

    // The n-th STREAM_SET_PARAM the service received: its head words and its JSON.
    static Json::Value Sent(size_t n, uint32_t streamId, uint32_t paramType)
    {
        EXPECT_TRUE(Service::WaitRequests(STREAM_SET_PARAM, n + 1u));
        std::vector<Request> r = Service::RequestsOf(STREAM_SET_PARAM);
        if (r.size() <= n) {
            return Json::Value();
        }
        const Bytes &body = r[n].body;
        EXPECT_EQ(Bytes(body.begin(), body.begin() + 8), Le().U32(streamId).U32(paramType).Get());
        return ParamJson(body);
    }
};

VyraMediaVideoCodecParam VideoParam(uint32_t format, int32_t profile)
{
    VyraMediaVideoCodecParam p;
    std::memset(&p, 0, sizeof(p));
    p.format = format;
    p.bitRate = 2048;
    p.frameRate = 30;
    p.payload = 106;
    p.codecDeviceType = 2;
    p.width = 1920;
    p.height = 1080;
    p.effectPriority = -1;
    p.dtFmtCap = 0x1122334455667788ull;
    p.isSvc = 1u;
    if (format == 1u) {
        p.formatInfo.h264.profile = profile;
        p.formatInfo.h264.maxLevel = 51;
        p.formatInfo.h264.packetMode = 1;
    } else if (format == 2u) {
        p.formatInfo.h265.profile = profile;
        p.formatInfo.h265.maxLevel = 153;
    } else {
        p.formatInfo.compQuality = 0xFFFFFFF0u;
    }
    return p;
}

TEST_F(CodecParam, VideoDescriptionsByFormatAndProfile)
{
    struct Case {
        uint32_t format;
        int32_t profile;
        int codecType;
        std::vector<std::string> formatKeys;
    } cases[] = {
        {1u, 66, 1, {"maxLevel", "profile", "packetMode"}}, {1u, 77, 2, {"maxLevel", "profile", "packetMode"}},
        {1u, 100, 3, {"maxLevel", "profile", "packetMode"}}, {1u, 88, 8, {"maxLevel", "profile", "packetMode"}},
        {2u, 1, 4, {"maxLevel", "profile"}},  {2u, 2, 5, {"maxLevel", "profile"}},
        {2u, 3, 6, {"maxLevel", "profile"}},  {2u, 7, 8, {"maxLevel", "profile"}},
        {0u, 0, 0, {"multiGobMode", "auxFmt"}}, {3u, 0, 8, {"compQuality"}},
        {7u, 0, 8, {}},
    };
    size_t n = 0;
    for (const Case &c : cases) {
        VyraMediaVideoCodecParam p = VideoParam(c.format, c.profile);
        if (c.format == 0u) {
            p.formatInfo.h263.multiGobMode = 1u;
            p.formatInfo.h263.auxFmt = -4;
        }
        ASSERT_EQ(VyraMediaSetVideoEncoderParam(kStream, &p), 0);
        Json::Value v = Sent(n++, kStream, 0x2020000u);
        ASSERT_TRUE(v["capArray"].isArray());
        ASSERT_EQ(v["capArray"].size(), 1u);
        const Json::Value &o = v["capArray"][0];
        const std::string what = std::to_string(c.format) + "/" + std::to_string(c.profile);
        EXPECT_EQ(o["codecType"].asInt(), c.codecType) << what;
        EXPECT_EQ(o.size(), 9u + c.formatKeys.size()) << what;
        for (const std::string &k : c.formatKeys) {
            EXPECT_TRUE(o.isMember(k)) << what << " " << k;
        }
        EXPECT_EQ(o["bitRate"].asInt(), 2048);
        EXPECT_EQ(o["frameRate"].asInt(), 30);
        EXPECT_EQ(o["payload"].asInt(), 106);
        EXPECT_TRUE(o["effectPriority"].isInt());
        EXPECT_EQ(o["effectPriority"].asInt(), -1);
        EXPECT_TRUE(o["dtFmtCap"].isUInt64());
        EXPECT_EQ(o["dtFmtCap"].asUInt64(), 0x1122334455667788ull);
        EXPECT_EQ(o["resolution"]["width"].asInt(), 1920);
        EXPECT_EQ(o["resolution"]["height"].asInt(), 1080);
        EXPECT_TRUE(o["isSvc"].isBool());
        EXPECT_TRUE(o["isSvc"].asBool());
        EXPECT_EQ(o["codecDeviceType"].asInt(), 2);
        if (c.format == 1u) {
            EXPECT_EQ(o["maxLevel"].asInt(), 51);
            EXPECT_EQ(o["packetMode"].asInt(), 1);
        }
        if (c.format == 0u) {
            EXPECT_TRUE(o["multiGobMode"].isBool());
            EXPECT_EQ(o["auxFmt"].asInt(), -4);
        }
        if (c.format == 3u) {
            EXPECT_EQ(o["compQuality"].asUInt(), 0xFFFFFFF0u);
        }
    }
    EXPECT_TRUE(HasLine("size of VyraMediaVideoCodecParam is 192"));
    EXPECT_TRUE(HasLine("format 1, bitrate 2048, fmrate 30, payload 106, imageQuality -1, dtFmtCap 1234605616436508552"));
    EXPECT_TRUE(HasLine("level 51, profile 66"));
}

TEST_F(CodecParam, DecoderListsAndRefusals)
{
    VyraMediaVideoCodecParam list[17];
    for (uint32_t i = 0u; i < 17u; ++i) {
        list[i] = VideoParam(1u, 66);
        list[i].payload = static_cast<int32_t>(96u + i);
    }
    ASSERT_EQ(VyraMediaSetVideoDecoderParam(0x4020001u, list, 16u), 0);
    Json::Value v = Sent(0, 0x4020001u, 0x2030000u);
    ASSERT_EQ(v["capArray"].size(), 16u);
    for (Json::ArrayIndex i = 0; i < 16u; ++i) {
        EXPECT_EQ(v["capArray"][i]["payload"].asInt(), static_cast<int>(96u + i));
    }
    struct Refusal {
        const char *name;
        int (*call)(const VyraMediaVideoCodecParam *);
        const char *line;
    } refusals[] = {
        {"17 records", [](const VyraMediaVideoCodecParam *p) { return VyraMediaSetVideoDecoderParam(1u, p, 17u); },
         "SerializeVideoCodecParam [0x2030000] failed."},
        {"no records", [](const VyraMediaVideoCodecParam *p) { return VyraMediaSetVideoDecoderParam(1u, p, 0u); },
         "SerializeVideoCodecParam [0x2030000] failed."},
        {"null list", [](const VyraMediaVideoCodecParam *) { return VyraMediaSetVideoDecoderParam(1u, nullptr, 1u); },
         "param is null ptr."},
        {"stream -1", [](const VyraMediaVideoCodecParam *p) { return VyraMediaSetVideoEncoderParam(0xFFFFFFFFu, p); },
         nullptr},
        {"null encoder", [](const VyraMediaVideoCodecParam *) { return VyraMediaSetVideoEncoderParam(1u, nullptr); },
         "param is null ptr."},
    };
    for (const Refusal &r : refusals) {
        ClearLines();
        EXPECT_EQ(r.call(list), 16010004) << r.name;
        if (r.line != nullptr) {
            EXPECT_TRUE(HasLine(r.line)) << r.name;
        }
    }
    EXPECT_EQ(Service::RequestsOf(STREAM_SET_PARAM).size(), 1u) << "nothing refused is sent";
}

TEST_F(CodecParam, AudioDescriptions)
{
    VyraMediaAudioCodecParam p[3];
    std::memset(p, 0, sizeof(p));
    p[0].codecType = 4;  // OPUS
    p[0].bitrate = 64000;
    p[0].sampleRate = 44100u;
    p[0].payload = 111;
    p[0].channels = 2;
    p[0].netAteEnable = 1u;
    p[0].options.opus.version = 2;
    p[0].options.opus.minRate = -6;
    p[1].codecType = 1;  // G711A
    p[1].sampleRate = 11025u;
    p[2].codecType = 3;  // AACLD
    p[2].sampleRate = 48000u;
    p[2].options.aacld.packetMode = 1;
    p[2].options.aacld.subFrameNum = 4000000000u;
    p[2].options.aacld.windowType = -2;
    ASSERT_EQ(VyraMediaSetAudioDecoderParam(0x4080001u, p, 3u), 0);
    Json::Value v = Sent(0, 0x4080001u, 0x2010000u)["capArray"];
    ASSERT_EQ(v.size(), 3u);
    const Json::Value &opus = v[0];
    EXPECT_EQ(opus.size(), 2u);
    EXPECT_EQ(opus["codecInfo"]["codecType"].asInt(), 4);
    EXPECT_EQ(opus["codecInfo"]["bitrate"].asInt(), 64000);
    EXPECT_EQ(opus["codecInfo"]["sample"].asInt(), 4);
    EXPECT_EQ(opus["codecInfo"]["payload"].asInt(), 111);
    EXPECT_EQ(opus["codecInfo"]["channels"].asInt(), 2);
    EXPECT_TRUE(opus["codecInfo"]["netAteEnable"].isBool());
    EXPECT_TRUE(opus["codecInfo"]["netAteEnable"].asBool());
    EXPECT_FALSE(opus["codecInfo"]["volumeEnable"].asBool());
    EXPECT_TRUE(opus["codecInfo"]["doaFlag"].isBool());
    EXPECT_EQ(opus["codecInfo"].size(), 8u);
    EXPECT_EQ(opus["opus"]["version"].asInt(), 2);
    EXPECT_EQ(opus["opus"]["minRate"].asInt(), -6);
    EXPECT_EQ(v[1].size(), 1u) << "G711A has only its codecInfo";
    EXPECT_EQ(v[1]["codecInfo"]["sample"].asInt(), 0) << "11025 Hz is not in the table";
    EXPECT_EQ(v[2]["codecInfo"]["sample"].asInt(), 5);
    EXPECT_EQ(v[2]["aacld"]["subFrameNum"].asUInt(), 4000000000u);
    EXPECT_EQ(v[2]["aacld"]["windowType"].asInt(), -2);
    EXPECT_EQ(v[2]["aacld"].size(), 5u);

    p[0].codecType = 5;  // G7221C
    p[0].options.g7221c.seqence = 9;
    ASSERT_EQ(VyraMediaSetAudioEncoderParam(0x4070001u, &p[0]), 0);
    Json::Value g = Sent(1, 0x4070001u, 0x2000000u)["capArray"];
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0]["g7221c"]["seqence"].asInt(), 9);
    VyraMediaAudioCodecParam many[17];
    std::memset(many, 0, sizeof(many));
    EXPECT_EQ(VyraMediaSetAudioDecoderParam(1u, many, 17u), 16010004);
    EXPECT_TRUE(HasLine("SerializeAudioCodecParam [0x2010000] failed."));
    EXPECT_EQ(VyraMediaSetAudioDecoderParam(1u, many, 0u), 16010004);
    EXPECT_EQ(VyraMediaSetAudioEncoderParam(0xFFFFFFFFu, many), 16010004);
    EXPECT_EQ(Service::RequestsOf(STREAM_SET_PARAM).size(), 2u);
}

TEST_F(CodecParam, ExtendedOptions)
{
    VyraMediaVideoEncoderParamEx e = {0u, -1, 2, 1u, 0u, 200u, 2u};
    ASSERT_EQ(VyraMediaSetVideoEncoderParamEx(kStream, &e), 0);
    e.lineBdw = 4000000000u;
    ASSERT_EQ(VyraMediaSetVideoEncoderParamEx(kStream, &e), 0);
    Json::Value without = Sent(0, kStream, 0x2020000u);
    Json::Value with = Sent(1, kStream, 0x2020000u);
    EXPECT_FALSE(without.isMember("lineBdw"));
    EXPECT_EQ(without.size(), 6u);
    EXPECT_EQ(with["lineBdw"].asUInt(), 4000000000u);
    EXPECT_EQ(with["flowCtrlMode"].asInt(), -1);
    EXPECT_EQ(with["rcMode"].asInt(), 2);
    EXPECT_EQ(with["skipFrame"].asUInt(), 1u);
    EXPECT_EQ(with["surperFr"].asUInt(), 0u);
    EXPECT_EQ(with["auxDelay"].asUInt(), 200u);
    EXPECT_EQ(with["scaleMode"].asUInt(), 2u);

    VyraMediaVideoDecoderParamEx d = {0xFFFFFFFFu, 1u};
    ASSERT_EQ(VyraMediaSetVideoDecoderParamEx(0x4020001u, &d), 0);
    Json::Value dec = Sent(2, 0x4020001u, 0x2030000u);
    EXPECT_TRUE(dec["winHandle"].isUInt64());
    EXPECT_EQ(dec["winHandle"].asUInt64(), 0xFFFFFFFFull);
    EXPECT_TRUE(dec["isSupportWindowOutput"].isBool());
    EXPECT_EQ(dec.size(), 2u);
    EXPECT_EQ(VyraMediaSetVideoDecoderParamEx(1u, nullptr), 16010004);
    EXPECT_EQ(VyraMediaSetVideoEncoderParamEx(0xFFFFFFFFu, &e), 16010004);
}

TEST_F(CodecParam, FeatureTable)
{
    struct Case {
        uint32_t streamId;
        uint32_t type;
        uint32_t v0, v1, v2;
        uint32_t paramType;
        const char *json;  // the expected object; "" for the empty text
    } video[] = {
        {kStream, 1u, 2u, 0u, 0u, 0x2020000u, R"({"fec": 1})"},
        {kStream, 1u, 0u, 0u, 0u, 0x2020000u, R"({"fec": 3})"},
        {kStream, 1u, 4u, 0u, 0u, 0x2020000u, R"({"fec": 2})"},
        {kStream, 1u, 8u, 0u, 0u, 0x2020000u, ""},
        {0x4020003u, 2u, 0xFFFFFFFFu, 0u, 0u, 0x2030000u, R"({"sliceMode": -1})"},
        {kStream, 3u, 5u, 0u, 0u, 0x2020000u, R"({"effectPriority": 5})"},
        {kStream, 4u, 5u, 0u, 0u, 0x2020000u, ""},
        {kStream, 5u, 4000000000u, 0u, 0u, 0x2020000u, R"({"maxFrameRate": 4000000000})"},
        {0x40b0001u, 6u, 15u, 3u, 1u, 0x2050000u, R"({"frameRate": 15, "mouseShape": 3, "outputEngNo": 1})"},
        {0x40b0001u, 7u, 0x100u, 0u, 0u, 0x2050000u, R"({"isMouseIndependent": false})"},
        {0x40b0001u, 7u, 0x101u, 0u, 0u, 0x2050000u, R"({"isMouseIndependent": true})"},
        {0x40a0002u, 0u, 1u, 0u, 0u, 0x2000000u, ""},  // an AUD_PLAY stream goes to the audio encoder
        {0x44160000u, 8u, 1u, 0u, 0u, 0x2030000u, ""},  // the bits above the stream type are not looked at
    };
    size_t n = 0;
    for (const Case &c : video) {
        VyraMediaVideoFeature f = {c.type, {c.v0, c.v1, c.v2}};
        ASSERT_EQ(VyraMediaSetVideoFeature(c.streamId, &f), 0) << c.type;
        Json::Value sent = Sent(n++, c.streamId, c.paramType);
        Json::Value want;
        if (*c.json != '\0') {
            ASSERT_TRUE(Json::Reader().parse(c.json, want));
        }
        EXPECT_EQ(sent, want) << c.type << " " << c.json;
        if (*c.json == '\0') {
            // The empty text still travels: its length word is 1 (the NUL alone).
            const Bytes body = Service::RequestsOf(STREAM_SET_PARAM)[n - 1u].body;
            EXPECT_EQ(body.size(), 13u);
        }
        EXPECT_TRUE(sent.isNull() || sent.isObject());
    }
    // Booleans and signed numbers keep their JSON types.
    EXPECT_TRUE(Sent(9, 0x40b0001u, 0x2050000u)["isMouseIndependent"].isBool());
    EXPECT_TRUE(Sent(4, 0x4020003u, 0x2030000u)["sliceMode"].isInt());

    VyraMediaVideoFeature f = {1u, {1u, 0u, 0u}};
    EXPECT_EQ(VyraMediaSetVideoFeature(0xFFFFFFFFu, &f), 16010004);
    EXPECT_TRUE(HasLine("invalid streamType 0xfff0000"));
    EXPECT_EQ(VyraMediaSetVideoFeature(0x4230000u, &f), 16010004);  // a transfer stream has no codec
    EXPECT_EQ(VyraMediaSetVideoFeature(kStream, nullptr), 16010004);
    EXPECT_TRUE(HasLine("features is null ptr."));
    EXPECT_EQ(Service::RequestsOf(STREAM_SET_PARAM).size(), n);
}

TEST_F(CodecParam, AudioFeatureTable)
{
    VyraMediaAudioFeature f;
    std::memset(&f, 0, sizeof(f));
    f.featureType = 0u;
    f.u.fec.enable = 1u;
    f.u.fec.version = -2;
    f.u.fec.payload = 127u;
    ASSERT_EQ(VyraMediaSetAudioFeature(0x4070001u, &f), 0);
    Json::Value fec = Sent(0, 0x4070001u, 0x2000000u)["fec"];
    EXPECT_TRUE(fec["enable"].isBool());
    EXPECT_EQ(fec["version"].asInt(), -2);
    EXPECT_EQ(fec["payload"].asInt(), 127);
    struct Case {
        uint32_t type;
        uint32_t word;
        const char *json;
    } cases[] = {
        {1u, 4000000000u, R"({"jitNum": 4000000000})"},
        {2u, 1u, R"({"delayEnable": true})"},
        {3u, 0xFFFFFFF6u, R"({"gain": -10})"},
        {5u, 1u, ""},
    };
    size_t n = 1;
    for (const Case &c : cases) {
        std::memset(&f, 0, sizeof(f));
        f.featureType = c.type;
        std::memcpy(&f.u, &c.word, sizeof(c.word));
        ASSERT_EQ(VyraMediaSetAudioFeature(0x4090001u, &f), 0);
        Json::Value want;
        if (*c.json != '\0') {
            ASSERT_TRUE(Json::Reader().parse(c.json, want));
        }
        EXPECT_EQ(Sent(n++, 0x4090001u, 0x2010000u), want) << c.type;
    }
    // The whole watermark text arrives: 511 characters and the NUL fill its field.
    std::memset(&f, 0, sizeof(f));
    f.featureType = 4u;
    std::string mark(511, 'w');
    mark[0] = 'A';
    mark[510] = 'Z';
    std::memcpy(f.u.waterMark, mark.c_str(), mark.size() + 1u);
    ASSERT_EQ(VyraMediaSetAudioFeature(0x4070001u, &f), 0);
    EXPECT_EQ(Sent(n++, 0x4070001u, 0x2000000u)["waterMark"].asString(), mark);

    ClearLines();
    EXPECT_EQ(VyraMediaSetAudioFeature(0xFFFFFFFFu, &f), 16010004);
    EXPECT_FALSE(HasLine("invalid streamType")) << "stream id -1 is refused without a line";
    EXPECT_EQ(VyraMediaSetAudioFeature(0x4230000u, &f), 16010004);
    EXPECT_TRUE(HasLine("invalid streamType 0x4230000"));
    EXPECT_EQ(VyraMediaSetAudioFeature(1u, nullptr), 16010004);
    EXPECT_TRUE(HasLine("codecFeature is null ptr."));
    EXPECT_EQ(Service::RequestsOf(STREAM_SET_PARAM).size(), n);
}

TEST_F(CodecParam, CaptureRegion)
{
    VyraMediaCaptureRegion region = {-5, 10, 1920, 1080};
    EXPECT_EQ(VyraMediaSetCaptureRegion(0x12345u, &region), 0);
    Json::Value v = Sent(0, 0x12345u, 0x2040000u);
    EXPECT_EQ(v["paramName"].asString(), "CaptureRegion");
    EXPECT_EQ(v["x"].asInt(), -5);
    EXPECT_EQ(v["y"].asInt(), 10);
    EXPECT_EQ(v["width"].asInt(), 1920);
    EXPECT_EQ(v["height"].asInt(), 1080);
    EXPECT_EQ(v.size(), 5u);
    // Whether the region could be sent is not looked at.
    EXPECT_EQ(VyraMediaSetCaptureRegion(0xFFFFFFFFu, &region), 0);
    Service::Stop();
    EXPECT_EQ(VyraMediaSetCaptureRegion(1u, &region), 0);
    EXPECT_EQ(VyraMediaSetCaptureRegion(1u, nullptr), 16010004);
    EXPECT_TRUE(HasLine("param is null ptr."));
}

}  // namespace
