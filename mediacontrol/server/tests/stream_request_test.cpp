// The stream requests through the bus from a raw requester: exact sizes, the answers of each
// request, creation and free with the creator records and the per-process registry, and the
// projection's main road against the test plug-ins.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "media_absent_interfaces.h"
#include "media_resource_manager.h"
#include "media_server_codec.h"
#include "media_server_internal.h"
#include "media_server_stream_requests.h"
#include "media_server_stream.h"
#include "server_env.h"
#include "stream_server.h"
#include "vyra_test_wait.h"

using namespace server_test;

namespace {
class StreamRequests : public StreamServerTest {
protected:
    StreamRequests() { libraries_ = {"srvtest_streams", "srvtest_channels", "srvtest_devices"}; }
    void SetUp() override
    {
        StreamServerTest::SetUp();
        MediaClearStreamCreatorsForTest();
        MediaResourceManager::GetInstance().ClearForTest();
    }
    void TearDown() override
    {
        MediaResourceManager::GetInstance().ClearForTest();
        StreamServerTest::TearDown();
    }
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, size_t length = 0)
{
    std::vector<uint8_t> out(std::max(length, words.size() * 4), 0);
    size_t i = 0;
    for (uint32_t word : words) {
        std::memcpy(out.data() + 4 * i++, &word, 4);
    }
    return out;
}

std::vector<uint8_t> Bytes(std::initializer_list<int32_t> words)
{
    std::vector<uint8_t> out(words.size() * 4);
    size_t i = 0;
    for (int32_t word : words) {
        std::memcpy(out.data() + 4 * i++, &word, 4);
    }
    return out;
}

uint32_t Word(const std::vector<uint8_t> &data, size_t offset)
{
    uint32_t value = 0;
    if (data.size() >= offset + 4) {
        std::memcpy(&value, data.data() + offset, 4);
    }
    return value;
}

std::vector<uint8_t> TextRequest(std::initializer_list<uint32_t> head, const std::string &text, int lengthDelta = 0)
{
    std::vector<uint8_t> out = Words(head);
    uint32_t length = static_cast<uint32_t>(text.size() + 1) + static_cast<uint32_t>(lengthDelta);
    std::vector<uint8_t> word = Words({length});
    out.insert(out.end(), word.begin(), word.end());
    out.insert(out.end(), text.c_str(), text.c_str() + text.size() + 1);
    return out;
}
} // namespace

TEST_F(StreamRequests, EverySynchronousRequestChecksItsExactSize)
{
    struct Row {
        uint32_t id;
        const char *function;
        uint32_t length;
        const char *sizeText;  // with %u for the length
        std::vector<uint8_t> failure;
    };
    const std::vector<uint8_t> creation = Bytes({-1, -1});
    const std::vector<uint8_t> minusOne = Bytes({-1});
    const std::vector<uint8_t> zero = Bytes({0});
    const char *plain = "msg data is nullptr or dataLen[%u] error";
    const Row rows[] = {
        {CREATE_STREAM, "MediaSrvCreateStreamHandler", 4, plain, creation},
        {CREATE_STREAM_FROM_SRC, "MediaSrvCreateStreamFromSrcHandler", 8, plain, creation},
        {CREATE_STREAM_FROM_DEVICE_ID, "MediaSrvCreateStreamFromDeviceIdHandler", 8, plain, creation},
        {CREATE_FORK_STREAM, "MediaSrvCreateForkStreamHandler", 8, plain, creation},
        {CREATE_FORK_STREAM_FROM_STREAM_ID, "MediaSrvCreateForkStreamFromStreamIdHandler", 8, plain, creation},
        {UPDATE_SOURCE, "MediaSrvStreamUpdateSourceHandler", 8, "msd data is nullptr or dataLen[%u] error", minusOne},
        {UPDATE_SOURCE_BY_STREAM_ID, "MediaSrvStreamUpdateSourceByStreamIdHandler", 8,
         "msd data is nullptr or dataLen[%u] error", minusOne},
        {STREAM_STOP, "MediaSrvStreamStopHandler", 4, plain, zero},
        {SUSPEND_STREAM, "MediaSuspendStreamHandler", 4, plain, zero},
        {FREE_STREAM, "MediaSrvFreeStreamHandler", 4, plain, minusOne},
        {START_STREAM_PREVIEW, "MediaSrvStartStreamPreviewHandler", 56, "msg data is nullptr or dataLen [%u] error",
         Bytes({0, 0, -1})},
        {STOP_STREAM_PREVIEW, "MediaSrvStopStreamPreviewHandler", 4, plain, zero},
        {STREAM_GET_STATE, "MediaSrvStreamGetStateHandler", 4, plain, zero},
        {STREAM_GET_TYPE, "MediaSrvStreamGetTypeHandler", 4, plain, zero},
        {GET_STREAM_DEVICE_TYPE, "MediaSrvGetStreamDevTypeHandler", 4, plain, zero},
        {STREAM_GET_PARAM, "MediaSrvStreamGetParamHandler", 12, "msg data is nullptr or dataLen[%u] error!", {}},
        {STREAM_GET_PARAMETERS, "MediaSrvStreamGetParametersHandler", 808, "msg data is nullptr or dataLen[%u] error!",
         {}},
    };
    for (const Row &row : rows) {
        for (int delta : {-1, 0, 1}) {
            SCOPED_TRACE(std::string(row.function) + " " + std::to_string(delta));
            const uint32_t length = row.length + static_cast<uint32_t>(delta);
            // No such stream; one entry for the batch read.
            std::vector<uint8_t> data = Words({row.id == STREAM_GET_PARAMETERS ? 1u : 0x7777u}, length);
            ClearLines();
            Answer answer = Request(row.id, data.data(), length);
            ASSERT_EQ(answer.result, 0u);
            char line[128];
            std::snprintf(line, sizeof(line), row.sizeText, length);
            EXPECT_EQ(HasLine(std::string(row.function) + "|" + line), delta != 0);
            if (delta != 0) {
                EXPECT_EQ(answer.data, row.failure);
            }
        }
    }
    // A message that is not the handler's own is refused the same way.
    std::vector<uint8_t> data = Words({0x4010000});
    TagMsgBlock wrong{};
    wrong.msgId = FREE_STREAM;
    wrong.data = data.data();
    wrong.dataLen = 4;
    ClearLines();
    EXPECT_EQ(MediaSrvCreateStreamHandler(&wrong), -1);
    EXPECT_TRUE(HasLine("MediaSrvCreateStreamHandler|msg check failed!"));
    EXPECT_EQ(MediaSrvCreateForkStreamHandler(nullptr), -1);
    EXPECT_TRUE(HasLine("MediaSrvCreateForkStreamHandler|msg data check failed!"));
    EXPECT_TRUE(Script().created.empty());
}

TEST_F(StreamRequests, AsynchronousRequestsCheckTheirSizes)
{
    struct Row {
        uint32_t id;
        const char *function;
        uint32_t length;
        const char *sizeText;
    };
    const Row rows[] = {
        {STREAM_START, "MediaSrvStreamStartHandler", 4, "msg data is nullptr or dataLen[%u] error"},
        {CRYPTO_SET_PARAM, "MediaSrvSetCryptoParamHandler", 2156, "cryptoInfo is nullptr or dataLen[%u] error"},
    };
    for (const Row &row : rows) {
        for (int delta : {-1, 1}) {
            const uint32_t length = row.length + static_cast<uint32_t>(delta);
            std::vector<uint8_t> data = Words({0x7777}, length);
            char line[128];
            std::snprintf(line, sizeof(line), row.sizeText, length);
            ASSERT_EQ(Post(row.id, 0, data.data(), length), 0u);
            EXPECT_TRUE(WaitLine(std::string(row.function) + "|" + line)) << line;
        }
    }
}

TEST_F(StreamRequests, CreationAnswersAndRecordsTheCreator)
{
    std::vector<uint8_t> eight = Words({0x4010000, 0});
    Answer refused = Request(CREATE_STREAM, eight.data(), 8);
    EXPECT_EQ(refused.data, Bytes({-1, -1}));
    EXPECT_TRUE(Script().created.empty());

    MediaResourceManager::GetInstance().RegProcess("requester", static_cast<uint32_t>(getpid()));
    std::vector<uint8_t> four = Words({0x4010000});
    Answer made = Request(CREATE_STREAM, four.data(), 4);
    ASSERT_EQ(made.data.size(), 8u);
    EXPECT_EQ(Word(made.data, 0), 0u);
    const uint32_t id = Word(made.data, 4);
    OnServer([] {});  // the creator is recorded after the answer went out
    EXPECT_NE(IMediaStream::QueryStreamById(id), nullptr);
    auto creators = MediaStreamCreators();
    ASSERT_EQ(creators.size(), 1u);
    EXPECT_EQ(creators[0].first, id);
    auto entries = MediaResourceManager::GetInstance().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].streams, std::vector<uint32_t>{id});

    // Type and state through the bus; an unknown stream answers 0.
    std::vector<uint8_t> idWord = Words({id});
    EXPECT_EQ(Word(Request(STREAM_GET_TYPE, idWord.data(), 4).data, 0), 0x4010000u);
    EXPECT_EQ(Word(Request(STREAM_GET_STATE, idWord.data(), 4).data, 0),
              static_cast<uint32_t>(IMediaStream::QueryStreamById(id)->RunStatus()));
    std::vector<uint8_t> unknown = Words({0x7777});
    EXPECT_EQ(Request(STREAM_GET_STATE, unknown.data(), 4).data, Bytes({0}));
    EXPECT_EQ(Request(STREAM_STOP, unknown.data(), 4).data, Bytes({0}));

    Answer freed = Request(FREE_STREAM, idWord.data(), 4);
    EXPECT_EQ(freed.data, Bytes({0}));
    EXPECT_TRUE(MediaStreamCreators().empty());
    EXPECT_TRUE(MediaResourceManager::GetInstance().Entries()[0].streams.empty());
    EXPECT_EQ(Request(FREE_STREAM, idWord.data(), 4).data, Bytes({-1}));
}

TEST_F(StreamRequests, FreeTouchesOnlyTheSendersRegistryEntry)
{
    auto &registry = MediaResourceManager::GetInstance();
    registry.RegProcess("creator", 4242);
    registry.RegProcess("requester", static_cast<uint32_t>(getpid()));
    uint32_t id = kNoStream;
    ASSERT_EQ(MediaCreateStream(0x4010000, id), 0);
    registry.RegisterStream(4242, id);
    std::vector<uint8_t> idWord = Words({id});
    EXPECT_EQ(Request(FREE_STREAM, idWord.data(), 4).data, Bytes({0}));
    EXPECT_EQ(IMediaStream::QueryStreamById(id), nullptr);
    for (const auto &entry : registry.Entries()) {
        EXPECT_EQ(entry.streams, entry.pid == 4242 ? std::vector<uint32_t>{id} : std::vector<uint32_t>{});
    }
}

TEST_F(StreamRequests, AnUndeliverableCreationAnswerFreesTheStream)
{
    MediaResourceManager::GetInstance().RegProcess("requester", static_cast<uint32_t>(getpid()));
    // Hold the server task until the requester has given up.
    std::mutex lock;
    std::condition_variable cond;
    bool release = false;
    bool held = false;
    std::thread holder([&] {
        OnServer([&] {
            std::unique_lock<std::mutex> guard(lock);
            held = true;
            cond.notify_all();
            cond.wait(guard, [&] { return release; });
        });
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(cond.wait_for(guard, std::chrono::seconds(10), [&] { return held; }));
    }
    std::vector<uint8_t> four = Words({0x4010000});
    Answer late = Request(CREATE_STREAM, four.data(), 4, 200);
    EXPECT_NE(late.result, 0u);
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    cond.notify_all();
    holder.join();
    ASSERT_TRUE(WaitLine("MediaSrvCreateStreamHandler|resp create stream error, free stream "));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Script().Calls().size() >= 1; }));
    OnServer([] {});
    EXPECT_EQ(Script().created.size(), 1u);
    EXPECT_EQ(IMediaStream::QueryStreamById(Script().created[0].first), nullptr);
    EXPECT_TRUE(MediaStreamCreators().empty());
    EXPECT_TRUE(MediaResourceManager::GetInstance().Entries()[0].streams.empty());
}

TEST_F(StreamRequests, DisplayCountsCannotWrapTheLength)
{
    // 8 + 48 * 0x0AAAAAAB wraps to 24 in 32 bits.
    std::vector<uint8_t> data = Words({0x0AAAAAAB, 0}, 24);
    ClearLines();
    EXPECT_EQ(Request(START_STREAMS_DISPLAY, data.data(), 24).data, Bytes({-1}));
    EXPECT_TRUE(HasLine("MediaSrvStartStreamsDisplayHandler|msg data is nullptr"));
    std::vector<uint8_t> view = Words({0x20000001}, 12);  // 4 + 8 * 0x20000001 wraps to 12
    EXPECT_EQ(Request(NOTIFY_VIEW_CHANGE, view.data(), 12).data, Bytes({-1}));
    EXPECT_EQ(Script().Calls(), std::vector<std::string>{});
}

TEST_F(StreamRequests, TextRequestsNeedTheirLengthAndTerminator)
{
    MediaStream &stream = StreamWith(0x4010000, {});
    const uint32_t id = stream.StreamId();
    // The command's length must be the rest of the data, with a terminator inside it.
    std::vector<uint8_t> good = TextRequest({id}, "{\"cmd\": \"snapshot\"}");
    EXPECT_EQ(Request(STREAM_CONTROL, good.data(), static_cast<uint32_t>(good.size())).data, Bytes({0}));
    std::vector<uint8_t> longer = TextRequest({id}, "{\"cmd\": \"snapshot\"}", 1);
    EXPECT_EQ(Request(STREAM_CONTROL, longer.data(), static_cast<uint32_t>(longer.size())).data, Bytes({-1}));
    std::vector<uint8_t> unterminated = TextRequest({id}, "{\"cmd\": \"snapshot\"}");
    unterminated.back() = '}';
    EXPECT_EQ(Request(STREAM_CONTROL, unterminated.data(), static_cast<uint32_t>(unterminated.size())).data,
              Bytes({-1}));
    EXPECT_TRUE(HasLine("MediaSrvStreamCtrlHandler|payload ctrData error, dataLen["));
    std::vector<uint8_t> seven(7, 0);
    EXPECT_EQ(Request(STREAM_CONTROL, seven.data(), 7).data, Bytes({-1}));

    Script().calls.clear();
    std::vector<uint8_t> set = TextRequest({id, 0x1140000}, "{\"o\": 2}");
    unterminated = set;
    unterminated.back() = 'x';
    ASSERT_EQ(Post(STREAM_SET_PARAM, 0, unterminated.data(), static_cast<uint32_t>(unterminated.size())), 0u);
    EXPECT_TRUE(WaitLine("MediaSrvStreamSetParamHandler|payload paramData error, dataLen["));
    ASSERT_EQ(Post(STREAM_SET_PARAM, 0, set.data(), static_cast<uint32_t>(set.size())), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !Script().Calls().empty(); }));
    EXPECT_EQ(Script().Calls(), std::vector<std::string>{"params " + Hex(id) + " {\"o\": 2}"});
}

TEST_F(StreamRequests, ParameterReadsAnswerTheWholeBuffer)
{
    MediaStream &stream = StreamWith(0x4010000, {kDevice3rdIn});
    const uint32_t id = stream.StreamId();
    std::vector<uint8_t> request = Words({id, 0x10D0000, 256});
    Answer answer = Request(STREAM_GET_PARAM, request.data(), 12);
    ASSERT_EQ(answer.data.size(), 256u + 8);
    EXPECT_EQ(Word(answer.data, 0), 0u);
    EXPECT_EQ(Word(answer.data, 4), 256u);
    MediaJson app;
    ASSERT_EQ(GetJsonValue(reinterpret_cast<const char *>(answer.data.data() + 8), app), 0);
    EXPECT_EQ(app["taskId"].AsInt(), 17);
    EXPECT_EQ(answer.data.back(), 0);  // zero fill after the text

    for (uint32_t bad : {0u, 0xA00001u}) {
        request = Words({id, 0x10D0000, bad});
        EXPECT_TRUE(Request(STREAM_GET_PARAM, request.data(), 12).data.empty());
    }
    EXPECT_TRUE(HasLine("MediaSrvStreamGetParamHandler|malloc dataLen[0] error!"));
    request = Words({id, 0x10D0000, 8});  // too small for the text
    EXPECT_TRUE(Request(STREAM_GET_PARAM, request.data(), 12).data.empty());

    std::vector<uint8_t> batch = Words({1, id, 0x10D0000}, 808);
    std::memcpy(batch.data() + 804, "\x00\x10\x00\x00", 4);  // 4096
    answer = Request(STREAM_GET_PARAMETERS, batch.data(), 808);
    ASSERT_EQ(answer.data.size(), 4096u + 8);
    EXPECT_NE(std::string(reinterpret_cast<const char *>(answer.data.data() + 8)).find("\"parameters\""),
              std::string::npos);
    std::memcpy(batch.data(), "\x00\x00\x00\x00", 4);  // no entries: an empty document
    answer = Request(STREAM_GET_PARAMETERS, batch.data(), 808);
    ASSERT_EQ(answer.data.size(), 4096u + 8);
    EXPECT_EQ(answer.data[8], 0);
    std::memcpy(batch.data(), "\x65\x00\x00\x00", 4);  // 101 entries
    EXPECT_TRUE(Request(STREAM_GET_PARAMETERS, batch.data(), 808).data.empty());
}

TEST_F(StreamRequests, PreviewAnswersTheRequestedSize)
{
    MediaStream &stream = StreamWith(0x4020000, {});
    std::vector<uint8_t> request(56, 0);
    const uint32_t id = stream.StreamId();
    const int32_t rect[] = {0, 0, 3841, 720};  // too wide for a shared service, fine here
    std::memcpy(request.data(), &id, 4);
    std::memcpy(request.data() + 8 + 24, rect, sizeof(rect));
    EXPECT_EQ(Request(START_STREAM_PREVIEW, request.data(), 56).data, Bytes({3841, 720, 0}));
    Script().previewResult = 2;
    EXPECT_EQ(Request(START_STREAM_PREVIEW, request.data(), 56).data, Bytes({0, 0, -1}));
}

TEST_F(StreamRequests, MainRoadFromCreationToARunningStream)
{
    EventSubscriber subscriber;
    Script().chainChannel = true;
    std::vector<uint8_t> create = Words({0x1170000, 0x4010000});
    Answer made = Request(CREATE_STREAM_FROM_SRC, create.data(), 8);
    ASSERT_EQ(Word(made.data, 0), 0u);
    const uint32_t id = Word(made.data, 4);
    ASSERT_NE(IMediaStream::QueryStreamById(id), nullptr);

    std::vector<uint8_t> rtp = TextRequest({id, 0x3000000}, "{\"payload\": 96, \"remoteRtp\": {\"ip\": \"127.0.0.1\", \"port\": 5004}}");
    ASSERT_EQ(Post(STREAM_SET_PARAM, 0, rtp.data(), static_cast<uint32_t>(rtp.size())), 0u);
    std::vector<uint8_t> crypto = Words({id}, 2156);
    ASSERT_EQ(Post(CRYPTO_SET_PARAM, 0, crypto.data(), 2156), 0u);
    std::vector<uint8_t> start = Words({id});
    ASSERT_EQ(Post(STREAM_START, 0, start.data(), 4), 0u);

    ASSERT_TRUE(vyra::test::WaitFor([&] {
        for (const std::string &text : subscriber.Texts(VYRA_MEDIA_EVT_STREAM_RUN_STATUS)) {
            MediaJson event;
            if (GetJsonValue(text, event) == 0 && event["streamId"].AsUInt() == id && event["status"].AsInt() == 5) {
                return true;
            }
        }
        return false;
    }));
    auto calls = Channels()->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "rtp set " + Hex(IMediaStream::QueryStreamById(id)
                                                                          ->GetController(0x3000000)
                                                                          ->GetControlId())),
              calls.end());
    EXPECT_EQ(Channels()->crypto.size(), 1u);
}

TEST_F(StreamRequests, HistoryTextsNameTheStreams)
{
    const uint32_t id = StreamWith(0x4010000, {}).StreamId();
    auto message = [](uint32_t msgId, std::vector<uint8_t> &data) {
        TagMsgBlock msg{};
        msg.msgId = msgId;
        msg.data = data.empty() ? nullptr : data.data();
        msg.dataLen = static_cast<uint32_t>(data.size());
        return msg;
    };
    struct Case {
        uint32_t msgId;
        std::vector<uint8_t> data;
        std::string text;
    };
    const Case cases[] = {
        {CREATE_STREAM, Words({0x4020000}), "Type:VIDEO_DEC"},
        {CREATE_STREAM, {}, "msgData is nullptr!"},
        {CREATE_STREAM_FROM_DEVICE_ID, Words({0x4010000, 0x1010001}), "Type:VIDEO_ENC, sourceDeviceId:0x1010001"},
        {CREATE_FORK_STREAM, Words({0x4010000, 0x4070000}), "forkType:VIDEO_ENC, Type:AUD_ENC"},
        {CREATE_FORK_STREAM_FROM_STREAM_ID, Words({id, 0x4020000}), "forkType:VIDEO_ENC, Type:VIDEO_DEC"},
        {CREATE_STREAM_FROM_SRC, Words({0x1170000, 0x4010000}), "srcDevType:0x1170000, streamType:VIDEO_ENC"},
        {UPDATE_SOURCE, Words({0x7777, 0x1170001}), "streamType:UNKNOWN, deviceId:0x1170001"},
        {STREAM_START, Words({id}), "Id:" + Hex(id) + ", Type:VIDEO_ENC"},
        {STREAM_STOP, {}, "get stream param failed!"},
        {FREE_STREAM, {}, "data is null"},
        {STREAM_GET_PARAM, Words({id, 0x3000000, 64}), "Id:" + Hex(id) + ", Type:VIDEO_ENC, devType:0x3000000"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> data = c.data;
        TagMsgBlock msg = message(c.msgId, data);
        EXPECT_EQ(MediaSrvStreamParamsText(&msg), c.text);
    }

    std::vector<uint8_t> set = TextRequest({id, 0x1140000}, "{\"o\": 1}");
    TagMsgBlock setMsg = message(STREAM_SET_PARAM, set);
    EXPECT_EQ(MediaSrvSetParamDetail(&setMsg), "Id:" + Hex(id) + "\nType:VIDEO_ENC\ndevType:0x1140000\n{\"o\": 1}");
    EXPECT_TRUE(MediaSrvStreamRecorded(&setMsg));
    std::vector<uint8_t> mouse = TextRequest({id, 0x2040000}, "{}");
    TagMsgBlock mouseMsg = message(STREAM_SET_PARAM, mouse);
    EXPECT_FALSE(MediaSrvStreamRecorded(&mouseMsg));
    // A text that does not fit the detail is not cut short.
    std::vector<uint8_t> big = TextRequest({id, 0x1140000}, std::string(7000, 'a'));
    TagMsgBlock bigMsg = message(STREAM_SET_PARAM, big);
    EXPECT_EQ(MediaSrvSetParamDetail(&bigMsg), "get device Type param failed!");

    std::vector<uint8_t> control = TextRequest({id}, "{\"cmd\": \"x\"}");
    control.erase(control.begin() + 4, control.begin() + 8);  // {id; L; text}
    std::vector<uint8_t> length = Words({12});
    control.insert(control.begin() + 4, length.begin(), length.end());
    TagMsgBlock controlMsg = message(STREAM_CONTROL, control);
    EXPECT_EQ(MediaSrvStreamCtrlDetail(&controlMsg), "Stream:" + Hex(id) + "\nStreamType:VIDEO_ENC\n{\"cmd\": \"x\"}");

    std::vector<uint8_t> preview(56, 0);
    const uint32_t words[] = {id, 0, id, 0, 0x89ABCDEF, 0x12, 3, 0};
    std::memcpy(preview.data(), words, sizeof(words));
    const int32_t rect[] = {-1, 2, 640, 360, 1};
    std::memcpy(preview.data() + 32, rect, sizeof(rect));
    TagMsgBlock previewMsg = message(START_STREAM_PREVIEW, preview);
    EXPECT_EQ(MediaSrvStartPreviewDetail(&previewMsg),
              "StreamId:" + Hex(id) +
                  "\nStreamType:VIDEO_ENC\ndisplayId:0x1289abcdef\nscale mode:1\nx:-1\ny:2\nheight:360\nwidth:640"
                  "\nscreenId:0x3");
}
