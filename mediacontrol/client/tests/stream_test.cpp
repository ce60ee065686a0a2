// Stream requests: the body each call sends, and how it reads each reply, against the scripted
// service's own table.
#include <gtest/gtest.h>

#include <functional>

#include "media_client_internal.h"
#include "scripted_service.h"

using namespace mcc_test;

namespace {

class Streams : public ServiceTest {
protected:
    // The one request of id the call sent.
    static Bytes SentBody(uint32_t id)
    {
        std::vector<Request> r = Service::RequestsOf(id);
        EXPECT_EQ(r.size(), 1u) << std::hex << id;
        return r.empty() ? Bytes() : r.back().body;
    }
};

struct CreateCase {
    const char *name;
    uint32_t id;
    std::function<int(uint32_t *)> call;
    Bytes body;
    bool checked;
};

TEST_F(Streams, CreationBodiesAndReplies)
{
    const CreateCase cases[] = {
        {"create", CREATE_STREAM, [](uint32_t *o) { return VyraMediaCreateStream(0x4010000u, o); },
         Le().U32(0x4010000u), false},
        {"from source", CREATE_STREAM_FROM_SRC,
         [](uint32_t *o) { return VyraMediaCreateStreamFromSource(0x1170000u, 0x4010000u, o); },
         Le().U32(0x1170000u).U32(0x4010000u), true},
        {"from device id", CREATE_STREAM_FROM_DEVICE_ID,
         [](uint32_t *o) { return VyraMediaCreateStreamFromDeviceId(7u, 0x4010000u, o); },
         Le().U32(0x4010000u).U32(7u), true},
        {"fork", CREATE_FORK_STREAM, [](uint32_t *o) { return VyraMediaCreateForkStream(2u, 0x4020000u, o); },
         Le().U32(2u).U32(0x4020000u), false},
        {"fork from id", CREATE_FORK_STREAM_FROM_STREAM_ID,
         [](uint32_t *o) { return VyraMediaCreateForkStreamFromStreamId(9u, 0x4020000u, o); },
         Le().U32(9u).U32(0x4020000u), false},
    };
    struct Reply {
        Bytes bytes;
        int raw;      // result of an unchecked call
        int checked;  // result of a checked call
        bool writesId;
    } replies[] = {
        {Le().U32(0u).U32(0x55u), 0, 0, true},
        {Le().U32(16010044u).U32(0x56u), 16010044, 16010006, true},
        {Le().U32(16010043u).U32(0x57u), 16010043, 16010043, true},
        {Le().U32(0u).U32(0x58u).U8(0), -1, 16010006, false},
        {Le().U32(0u).U8(0).U8(0).U8(0), -1, 16010006, false},
    };
    for (const CreateCase &c : cases) {
        for (const Reply &r : replies) {
            Service::Reset();
            Service::Answer(c.id, r.bytes);
            uint32_t id = 0xAAAAu;
            int ret = c.call(&id);
            EXPECT_EQ(ret, c.checked ? r.checked : r.raw) << c.name << " " << r.bytes.size();
            EXPECT_EQ(SentBody(c.id), c.body) << c.name;
            if (r.writesId) {
                EXPECT_EQ(id, static_cast<uint32_t>(r.bytes[4])) << c.name;
            } else {
                EXPECT_EQ(id, 0xAAAAu) << c.name;
            }
        }
        // A null output sends nothing.
        Service::Reset();
        EXPECT_EQ(c.call(nullptr), c.checked ? 16010004 : -1) << c.name;
        EXPECT_TRUE(Service::RequestsOf(c.id).empty());
    }
}

TEST_F(Streams, CreationSendFailures)
{
    Service::Stop();
    uint32_t id = 0u;
    EXPECT_EQ(VyraMediaCreateStream(0x4010000u, &id), -1);
    EXPECT_EQ(VyraMediaCreateStreamFromSource(1u, 2u, &id), 16010005);
    EXPECT_EQ(VyraMediaCreateStreamFromDeviceId(1u, 2u, &id), 16010005);
    EXPECT_EQ(VyraMediaCreateForkStream(1u, 2u, &id), -1);
    EXPECT_TRUE(HasLine("send msgId:0x700019 failed:"));
}

struct WordCase {
    const char *name;
    uint32_t id;
    std::function<int()> call;
    Bytes body;
    // Results for replies {0, 5, -1, 3 bytes} and a send failure.
    int r0, r5, rMinus, rShort, rSendFail;
};

TEST_F(Streams, WordRepliesFollowEachCallsConvention)
{
    const WordCase cases[] = {
        {"update source", UPDATE_SOURCE, [] { return VyraMediaStreamUpdateSource(4u, 0x1170000u); },
         Le().U32(4u).U32(0x1170000u), 0, 5, -1, -1, -1},
        {"update by id", UPDATE_SOURCE_BY_STREAM_ID, [] { return VyraMediaStreamUpdateSourceByStreamId(4u, 6u); },
         Le().U32(4u).U32(6u), 0, 5, -1, -1, -1},
        {"type", STREAM_GET_TYPE, [] { return VyraMediaGetStreamType(4u); }, Le().U32(4u), 0, 5, -1, -1, 0},
        {"state", STREAM_GET_STATE, [] { return VyraMediaGetStreamState(4u); }, Le().U32(4u), 0, 5, 0, 0, 0},
        {"source device", GET_STREAM_DEVICE_TYPE,
         [] { return static_cast<int>(VyraMediaGetStreamSourceDeviceType(4u)); }, Le().U32(4u), 0, 5, 0, 0, 0},
        {"free", FREE_STREAM, [] { return VyraMediaFreeStream(4u); }, Le().U32(4u), 0, 5, -1, -1, -1},
        {"stop", STREAM_STOP, [] { return VyraMediaStopStream(4u); }, Le().U32(4u), 0, 0, 0, 16010006, 16010005},
        {"control", STREAM_CONTROL, [] { return VyraMediaStreamControl(4u, "ab"); },
         Le().U32(4u).U32(3u).Text("ab"), 0, 5, -1, -1, -1},
    };
    for (const WordCase &c : cases) {
        const std::pair<Bytes, int> replies[] = {
            {Word(0), c.r0}, {Word(5), c.r5}, {Word(-1), c.rMinus}, {Le().U8(1).U8(2).U8(3), c.rShort}};
        for (const auto &r : replies) {
            Service::Reset();
            Service::Answer(c.id, r.first);
            EXPECT_EQ(c.call(), r.second) << c.name << " reply of " << r.first.size();
            EXPECT_EQ(SentBody(c.id), c.body) << c.name;
        }
    }
    Service::Stop();
    for (const WordCase &c : cases) {
        EXPECT_EQ(c.call(), c.rSendFail) << c.name << " send failure";
    }
}

TEST_F(Streams, PostedStreamRequests)
{
    EXPECT_EQ(VyraMediaStartStream(12u), 0);
    EXPECT_EQ(VyraMediaStreamSetParam(12u, 0x3000000u, "{\"a\":1}"), 0);
    EXPECT_EQ(VyraMediaStreamSetParam(VYRA_MEDIA_INVALID_STREAM, 0x3000000u, "x"), 16010004);
    EXPECT_EQ(VyraMediaStreamSetParam(12u, 0x3000000u, nullptr), 16010004);
    ASSERT_TRUE(Service::WaitRequests(STREAM_SET_PARAM, 1u));
    ASSERT_TRUE(Service::WaitRequests(STREAM_START, 1u));
    EXPECT_EQ(SentBody(STREAM_START), Le().U32(12u).Get());
    Bytes setParam = Le().U32(12u).U32(0x3000000u).U32(8u).Text("{\"a\":1}");
    EXPECT_EQ(SentBody(STREAM_SET_PARAM), setParam);
    EXPECT_EQ(setParam.size(), std::strlen("{\"a\":1}") + 13u);
    // The client marks posted requests as requests too; the bus stamps what it queues with an
    // asynchronous send as one-way.
    for (const Request &r : Service::Requests()) {
        EXPECT_EQ(r.msgType, OS_MSG_TYPE_ASYN);
    }
}

TEST_F(Streams, ParameterReads)
{
    char buf[16];
    std::memset(buf, 'x', sizeof(buf));
    Service::Answer(STREAM_GET_PARAM, Le().U32(0u).U32(3u).Text("ok"));
    EXPECT_EQ(VyraMediaStreamGetParam(4u, 0x3000000u, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "ok");
    EXPECT_EQ(SentBody(STREAM_GET_PARAM), Le().U32(4u).U32(0x3000000u).U32(16u).Get());
    // The result word is passed on; a text longer than the buffer or the reply fails.
    const std::pair<Bytes, int> cases[] = {
        {Le().U32(9u).U32(3u).Text("ok"), 9},
        {Le().U32(0u).U32(17u).Zero(17), -1},
        {Le().U32(0u).U32(4u).Text("ok"), -1},
        {Le().U32(0u).U8(0), -1},
    };
    for (const auto &c : cases) {
        Service::Answer(STREAM_GET_PARAM, c.first);
        EXPECT_EQ(VyraMediaStreamGetParam(4u, 1u, buf, sizeof(buf)), c.second);
    }
    // A null buffer is noticed after the answer.
    Service::Reset();
    Service::Answer(STREAM_GET_PARAM, Le().U32(0u).U32(3u).Text("ok"));
    EXPECT_EQ(VyraMediaStreamGetParam(4u, 1u, nullptr, 16u), -1);
    EXPECT_EQ(Service::RequestsOf(STREAM_GET_PARAM).size(), 1u);
    EXPECT_EQ(VyraMediaStreamGetParam(VYRA_MEDIA_INVALID_STREAM, 1u, buf, 16u), 16010004);
    Service::Stop();
    EXPECT_EQ(VyraMediaStreamGetParam(4u, 1u, buf, 16u), static_cast<int>(OS_MSG_ERR_TRANS_TIMEOUT));
}

TEST_F(Streams, PluralParameterRead)
{
    uint64_t types[101];
    for (uint32_t i = 0; i < 101u; ++i) {
        types[i] = 0x1000000ull + i;
    }
    char buf[8];
    Service::Answer(STREAM_GET_PARAMETERS, Le().U32(0u).U32(2u).Text("z"));
    EXPECT_EQ(VyraMediaStreamGetParameters(100u, types, buf, sizeof(buf)), 0);
    Le expected;
    expected.U32(100u);
    for (uint32_t i = 0; i < 100u; ++i) {
        expected.U64(0x1000000ull + i);
    }
    expected.U32(8u);
    EXPECT_EQ(SentBody(STREAM_GET_PARAMETERS), expected.Get());
    EXPECT_EQ(expected.Get().size(), 808u);
    Service::Reset();
    EXPECT_EQ(VyraMediaStreamGetParameters(101u, types, buf, sizeof(buf)), 16010004);
    EXPECT_EQ(VyraMediaStreamGetParameters(2u, nullptr, buf, sizeof(buf)), 16010004);
    Service::Answer(STREAM_GET_PARAMETERS, Le().U32(0u).U32(9u).Zero(9));
    EXPECT_EQ(VyraMediaStreamGetParameters(2u, types, buf, sizeof(buf)), 16010006);
    Bytes two = SentBody(STREAM_GET_PARAMETERS);
    EXPECT_EQ(two, Le().U32(2u).U64(types[0]).U64(types[1]).Zero(98u * 8u).U32(8u).Get());
}

TEST_F(Streams, PreviewWritesTheSizeBeforeSending)
{
    VyraMediaPreviewInfo info;
    std::memset(&info, 0, sizeof(info));
    info.streamId = 3u;
    info.renderTarget = 0x1122334455667788ull;
    info.x = 1u;
    info.y = 2u;
    info.width = 1920u;
    info.height = 1080u;
    uint64_t size = 0u;
    Service::Answer(START_STREAM_PREVIEW, Le().U32(1u).U32(1u).U32(5u));  // status 5: refused
    EXPECT_EQ(VyraMediaStartStreamPreview(3u, &info, &size), 16010006);
    EXPECT_EQ(size, (1080ull << 32) | 1920u);
    EXPECT_EQ(SentBody(START_STREAM_PREVIEW),
              Le().U32(3u).Zero(4).U32(3u).Zero(4).U64(0x1122334455667788ull).Zero(8).U32(1u).U32(2u).U32(1920u)
                  .U32(1080u).Zero(8).Get());
    Service::Answer(START_STREAM_PREVIEW, Le().U32(1u).U32(1u).U32(0u));
    EXPECT_EQ(VyraMediaStartStreamPreview(3u, &info, &size), 0);
    Service::Answer(START_STREAM_PREVIEW, Le().U32(1u).U32(1u).U32(0u).U8(0));
    EXPECT_EQ(VyraMediaStartStreamPreview(3u, &info, &size), 16010006);
    EXPECT_EQ(VyraMediaStartStreamPreview(3u, nullptr, &size), 16010004);
}

TEST_F(Streams, DisplayAndViewChangeBodies)
{
    uint8_t entries[3 * 48];
    for (size_t i = 0; i < sizeof(entries); ++i) {
        entries[i] = static_cast<uint8_t>(i);
    }
    Service::Answer(START_STREAMS_DISPLAY, Word(0));
    EXPECT_EQ(VyraMediaStartStreamsDisplay(3u, entries), 0);
    EXPECT_EQ(SentBody(START_STREAMS_DISPLAY), Le().U32(3u).Zero(4).Raw(entries, 144).Get());
    EXPECT_EQ(VyraMediaStartStreamsDisplay(0u, entries), 16010004);
    VyraMediaStopStreamsDisplay(2u, entries);
    ASSERT_TRUE(Service::WaitRequests(STOP_STREAMS_DISPLAY, 1u));
    EXPECT_EQ(SentBody(STOP_STREAMS_DISPLAY), Le().U32(2u).Zero(4).Raw(entries, 32).Get());
    uint32_t wide = 256u;  // only the low 8 bits count
    EXPECT_EQ(VyraMediaNotifyViewChange(static_cast<uint8_t>(wide), entries), 0);
    EXPECT_EQ(VyraMediaNotifyViewChange(2u, entries), 0);
    ASSERT_TRUE(Service::WaitRequests(NOTIFY_VIEW_CHANGE, 2u));
    std::vector<Request> views = Service::RequestsOf(NOTIFY_VIEW_CHANGE);
    EXPECT_EQ(views[0].body, Le().U32(0u).Get());
    EXPECT_EQ(views[1].body, Le().U32(2u).Raw(entries, 16).Get());
}

TEST_F(Streams, CryptoKeysReachTheServiceIntact)
{
    VyraMediaCryptoInfo info;
    std::memset(&info, 0, sizeof(info));
    info.type = 7u;
    info.keyNum = 2u;
    for (int k = 0; k < 2; ++k) {
        info.keys[k].cipherAlgorith = 10u + k;
        info.keys[k].keylen = 32u;
        info.keys[k].pt = 96u;
        for (int i = 0; i < 32; ++i) {
            info.keys[k].key[i] = static_cast<uint8_t>(0xA0 + i + k);
        }
    }
    info.ivlen = 12u;
    std::memset(info.iv, 0x5A, 12);
    EXPECT_EQ(VyraMediaSetCryptoInfo(8u, &info), 0);
    ASSERT_TRUE(Service::WaitRequests(CRYPTO_SET_PARAM, 1u));
    EXPECT_EQ(SentBody(CRYPTO_SET_PARAM), Le().U32(8u).Raw(&info, sizeof(info)).Get());
    EXPECT_EQ(VyraMediaSetCryptoInfo(8u, nullptr), -1);
    EXPECT_EQ(VyraMediaSetCryptoInfo(VYRA_MEDIA_INVALID_STREAM, &info), 16010004);
}

TEST(Cleanse, WipesEveryByte)
{
    uint8_t key[2156];
    std::memset(key, 0xC3, sizeof(key));
    MediaCliCleanse(key, sizeof(key));
    for (uint8_t b : key) {
        ASSERT_EQ(b, 0u);
    }
}

TEST_F(Streams, SuspendAndStopPreviewOnlyLog)
{
    Service::Answer(SUSPEND_STREAM, Le().U8(1));
    VyraMediaSuspendStream(5u);
    EXPECT_EQ(SentBody(SUSPEND_STREAM), Le().U32(5u).Get());
    Service::Answer(STOP_STREAM_PREVIEW, Le().U8(1));
    VyraMediaStopStreamPreview(5u);
    EXPECT_TRUE(HasLine("dataLen err, len:1, need:4, failed!"));
}

}  // namespace
