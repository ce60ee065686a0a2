// The device requests from a raw requester on the bus: exact sizes and one byte off, the
// answers' byte layouts, the requests that stay unanswered, and the device services behind
// them (capabilities, speaker modes, camera record and PTZ value, callbacks).
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "device_service_server.h"
#include "media_absent_interfaces.h"
#include "media_json.h"
#include "media_server_device_ops.h"
#include "media_server_internal.h"
#include "media_server_device_requests.h"
#include "server_env.h"
#include "vyra_mediacontrol_msg.h"

namespace server_test {
namespace {

// Bounds the wait for requests that are expected to stay unanswered. Such a check runs the full
// wait before it can pass, so it uses 300 ms instead of the 3000 ms default of Send.
constexpr uint32_t kNoAnswerWaitMs = 300;

// Copies the words in host byte order, so on a little-endian machine Bytes({300}) is 2C 01 00 00.
// Used both to build payloads and to state expected answers; an empty list gives an empty vector.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    size_t at = 0;
    for (uint32_t word : words) {
        std::memcpy(bytes.data() + at, &word, 4);
        at += 4;
    }
    return bytes;
}

// Goes through memcpy, so the offset needs no alignment. There is no range check: offset + 4 must
// lie inside the vector, which is why tests that read at fixed offsets assert the size first.
uint32_t WordAt(const std::vector<uint8_t> &bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// A request with the header's two request words set, synchronous (type 1) or posted (type 0).
Answer RequestWithWords(uint32_t id, uint32_t w0, uint32_t w1, uint32_t type)
{
    TagMsgBlock msg;
    // Zeroing leaves the data pointer null and the length 0, so the two header words are all that
    // the request carries.
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = type;
    msg.msgId = id;
    std::strcpy(msg.recvProcName, MEDIA_CTL_SRV_PROC_NAME);
    std::strcpy(msg.recvTaskName, MEDIA_CTL_SRV_TASK_NAME);
    msg.params[0] = w0;
    msg.params[1] = w1;
    // A posted request has no answer to wait for: the result is only that of the send, and the
    // data stays empty. The effect has to be checked after a Flush.
    if (type == 0) {
        Answer answer;
        answer.result = OsMsgAsynSend(&msg);
        return answer;
    }
    return Exchange(msg);
}

class DeviceRequestTest : public DeviceServiceTest {
protected:
    // Runs the change while holding the script's lock, so the lambda must not lock it again. A
    // change stays in force for the rest of the test until another one replaces that field.
    void Script(const std::function<void(SrvTestDevSvcScript &)> &change)
    {
        std::lock_guard<std::mutex> guard(Svc().lock);
        change(Svc());
    }
    Answer Send(uint32_t id, const std::vector<uint8_t> &payload, uint32_t timeoutMs = 3000)
    {
        // An empty payload is sent as a null pointer, because data() of an empty vector may or may
        // not be null.
        return Request(id, payload.empty() ? nullptr : payload.data(), static_cast<uint32_t>(payload.size()),
                       timeoutMs);
    }
    // Posts an asynchronous request and waits until the server task has handled it.
    void Posted(uint32_t id, const std::vector<uint8_t> &payload)
    {
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // a failed post.
        ASSERT_EQ(Post(id, 0, payload.empty() ? nullptr : payload.data(), static_cast<uint32_t>(payload.size())), 0u);
        Flush();
    }
    // A synchronous request queued behind the posted ones: once its answer is back, the earlier
    // messages have been handled and their calls and log lines can be checked. This relies on the
    // server task taking messages in order.
    static void Flush()
    {
        ASSERT_EQ(Request(DEVICE_AVAILABLE_NUM, nullptr, 0).result, 0u);
    }
    // The failure is itself an answer of two words, -1 and length 0, with no text. The bus result
    // is therefore 0, which tells it apart from a request that timed out.
    static bool IsInfoFailure(const Answer &answer)
    {
        return answer.result == 0 && answer.data == Bytes({0xFFFFFFFFu, 0});
    }
};

// ---- sizes: exact answers, one byte off refused ----

struct SizeCase {
    // The table in the test below fills this struct by position, so a change in field order must
    // be made there too.
    uint32_t id;
    std::vector<uint8_t> payload;
    // What the exact payload is answered: the answer's length (0: empty answer).
    size_t answerLength;
    // What a payload one byte shorter and one longer get.
    enum Refusal { INFO_FAILURE, MINUS_ONE, ZERO, NONE } refusal;
};

TEST_F(DeviceRequestTest, FixedSizeRequestsAnswerOnlyTheirExactSize)
{
    // One microphone gives the information requests something to report; without it the exact
    // sizes could not be told from refusals.
    Script([](SrvTestDevSvcScript &s) { s.micIds = {0x10e0001}; });
    std::vector<uint8_t> infoType = Bytes({1, 0x10E0000});
    // The count and its 32 type slots take 4 + 32 * 4 = 132 bytes, with unused slots zero. The
    // asked length follows at offset 132, which makes the request 136 bytes whatever the count
    // says.
    infoType.resize(132, 0);
    const std::vector<uint8_t> outLen = Bytes({300});
    infoType.insert(infoType.end(), outLen.begin(), outLen.end());
    // Two leading words followed by a 24-byte value, 32 bytes in all; reading and setting share
    // this layout.
    std::vector<uint8_t> ptz = Bytes({0, 0, 1, 2, 3, 4, 5, 6});
    // Information answers are an 8-byte head plus the asked buffer, 8 + 300 = 308. The available
    // types are a count plus one word per asked slot, 4 + 9 * 4 = 40.
    const SizeCase cases[] = {
        {DEVICES_INFO, Bytes({0x10E0000, 300}), 308, SizeCase::INFO_FAILURE},
        {DEVICES_INFO_ID, Bytes({0x10e0001, 300}), 308, SizeCase::INFO_FAILURE},
        {DEVICE_INFO_TYPE, infoType, 308, SizeCase::INFO_FAILURE},
        {DEVICE_TYPE_ID, Bytes({0x10e0001}), 4, SizeCase::MINUS_ONE},
        {DEVICE_GET_AVAILABLE_TYPE, Bytes({9}), 40, SizeCase::ZERO},
        {AUDIO_BUSINESS_CAP, Bytes({1}), 4, SizeCase::ZERO},
        {DEVICE_GET_CAMPTZ_VALUE, ptz, 24, SizeCase::NONE},
        {DEVICE_SET_CAMPTZ_VALUE, ptz, 4, SizeCase::MINUS_ONE},
    };
    for (const SizeCase &c : cases) {
        // The loop shares its expectations between all requests, so the id has to be in the
        // failure text.
        SCOPED_TRACE(Hex(c.id));
        Answer exact = Send(c.id, c.payload);
        EXPECT_EQ(exact.result, 0u);
        EXPECT_EQ(exact.data.size(), c.answerLength);
        for (int off : {-1, 1}) {
            std::vector<uint8_t> payload = c.payload;
            // The signed offset is converted to size_t and wraps, so 8 + (-1) gives 7. The longer
            // variant gets one zero byte at its end.
            payload.resize(payload.size() + off, 0);
            // Only the request that is refused by silence gets the short wait; the others must
            // answer, and cutting their wait could turn a slow answer into a failure.
            Answer refused = Send(c.id, payload, c.refusal == SizeCase::NONE ? kNoAnswerWaitMs : 3000);
            switch (c.refusal) {
            case SizeCase::INFO_FAILURE:
                EXPECT_TRUE(IsInfoFailure(refused)) << off;
                break;
            case SizeCase::MINUS_ONE:
                EXPECT_EQ(refused.data, Bytes({0xFFFFFFFFu})) << off;
                break;
            case SizeCase::ZERO:
                EXPECT_EQ(refused.data, Bytes({0})) << off;
                break;
            case SizeCase::NONE:
                // Here the refusal is the missing answer itself, seen as a nonzero result of the
                // exchange.
                EXPECT_NE(refused.result, 0u) << off;
                break;
            }
        }
    }
}

TEST_F(DeviceRequestTest, InformationAnswersCarryTheWholeAskedBuffer)
{
    Script([](SrvTestDevSvcScript &s) { s.micIds = {0x10e0001}; });
    Answer answer = Send(DEVICES_INFO, Bytes({0x10E0000, 300}));
    ASSERT_EQ(answer.data.size(), 308u);
    EXPECT_EQ(WordAt(answer.data, 0), 0u);
    // The length word repeats the asked buffer size, not the length of the text inside it.
    EXPECT_EQ(WordAt(answer.data, 4), 300u);
    // Building the string from a pointer stops at the first NUL, so text.size() is the real text
    // length and the padding check below can start right behind it.
    const std::string text(reinterpret_cast<const char *>(answer.data.data()) + 8);
    MediaJson json;
    ASSERT_EQ(GetJsonValue(text, json), 0);
    EXPECT_EQ(json["deviceInfo"][0]["deviceId"].AsUInt(), 0x10e0001u);
    // Zero bytes after the text up to L.
    for (size_t i = 8 + text.size(); i < answer.data.size(); ++i) {
        ASSERT_EQ(answer.data[i], 0u) << i;
    }
    // outLen bounds: 1 to 8192 for the type and id requests; the text must fit.
    EXPECT_TRUE(IsInfoFailure(Send(DEVICES_INFO, Bytes({0x10E0000, 8193}))));
    EXPECT_TRUE(HasLine("MediaSrvDevInfoHandler|payload dataLen[8193] error"));
    EXPECT_TRUE(IsInfoFailure(Send(DEVICES_INFO, Bytes({0x10E0000, 0}))));
    // A length of 1 is inside the bounds, so the request passes the length check and fails later,
    // when the text does not fit. That is why a different log line is expected than for 8193.
    EXPECT_TRUE(IsInfoFailure(Send(DEVICES_INFO, Bytes({0x10E0000, 1}))));
    EXPECT_TRUE(HasLine("MediaSrvDevInfoHandler|get info failed!!!"));
    // The upper bound itself is accepted: 8 + 8192 = 8200 bytes.
    EXPECT_EQ(Send(DEVICES_INFO, Bytes({0x10E0000, 8192})).data.size(), 8200u);
    EXPECT_TRUE(IsInfoFailure(Send(DEVICES_INFO_ID, Bytes({0x10e0001, 8193}))));
    // The size and length are valid here, but no microphone with this id was scripted; an unknown
    // device gets the same failure answer as a malformed request.
    EXPECT_TRUE(IsInfoFailure(Send(DEVICES_INFO_ID, Bytes({0x10e0009, 300}))));
    EXPECT_TRUE(IsInfoFailure(Send(DEVICES_INFO, Bytes({0x10E0000}))));
    EXPECT_TRUE(HasLine("MediaSrvDevInfoHandler|payload is nullptr or dataLen[4] do not match"));
}

TEST_F(DeviceRequestTest, InformationOfTypesIsBoundByOneAnswerAndAtMost32Types)
{
    Script([](SrvTestDevSvcScript &s) { s.micIds = {0x10e0001}; });
    // Writes all 32 slots whatever the count says, so the payload always has the exact size and a
    // refusal can only come from the count or the asked length.
    auto request = [](uint32_t count, int32_t outLen) {
        std::vector<uint8_t> payload = Bytes({count});
        for (int i = 0; i < 32; ++i) {
            const std::vector<uint8_t> type = Bytes({0x10E0000});
            payload.insert(payload.end(), type.begin(), type.end());
        }
        // The length travels as a signed word: -5 is sent as 0xFFFFFFFB and must be read back as
        // negative, as the log line below confirms.
        const std::vector<uint8_t> length = Bytes({static_cast<uint32_t>(outLen)});
        payload.insert(payload.end(), length.begin(), length.end());
        return payload;
    };
    // 20000 is above the 8192 limit of the other two information requests; this one is bound only
    // by what a bus message can hold.
    Answer big = Send(DEVICE_INFO_TYPE, request(32, 20000));
    ASSERT_EQ(big.data.size(), 20008u);
    EXPECT_EQ(WordAt(big.data, 0), 0u);
    MediaJson json;
    ASSERT_EQ(GetJsonValue(reinterpret_cast<const char *>(big.data.data()) + 8, json), 0);
    // The same type asked 32 times gives 32 entries, so repeated types are not merged.
    EXPECT_EQ(json.Size(), 32);
    // 33 types would be read past the 32 the request holds.
    EXPECT_TRUE(IsInfoFailure(Send(DEVICE_INFO_TYPE, request(33, 300))));
    EXPECT_TRUE(IsInfoFailure(Send(DEVICE_INFO_TYPE, request(1, 0))));
    EXPECT_TRUE(IsInfoFailure(Send(DEVICE_INFO_TYPE, request(1, -5))));
    EXPECT_TRUE(HasLine("MediaSrvDevInfoByTypeHandler|payload dataLen[-5] error"));
    // The answer {result, length, text} fills one bus message at most; a larger size could never
    // be delivered and is refused before anything is made for it.
    const int32_t largest = static_cast<int32_t>(OS_MSG_MAX_DATA_LEN - 8);
    Answer full = Send(DEVICE_INFO_TYPE, request(1, largest));
    EXPECT_EQ(full.data.size(), OS_MSG_MAX_DATA_LEN);
    EXPECT_EQ(WordAt(full.data, 0), 0u);
    // One past the limit, and the largest signed value, where adding the 8-byte head in 32-bit
    // signed arithmetic would overflow. Both must be caught by comparing the length before
    // anything is added to it.
    for (int32_t outLen : {largest + 1, 0x7FFFFFFF}) {
        ClearLines();
        EXPECT_TRUE(IsInfoFailure(Send(DEVICE_INFO_TYPE, request(1, outLen)))) << outLen;
        EXPECT_TRUE(HasLine("MediaSrvDevInfoByTypeHandler|payload dataLen[" + std::to_string(outLen) + "] error"));
    }
}

TEST_F(DeviceRequestTest, AvailableTypesAnswerTheCountAndEveryAskedSlot)
{
    Answer nine = Send(DEVICE_GET_AVAILABLE_TYPE, Bytes({9}));
    // Five types exist, so the count is 5 and the other four of the nine asked slots are zero. The
    // answer's size follows the asked slots, not the count.
    EXPECT_EQ(nine.data, Bytes({5, 0x1010000, 0x1180000, 0x10E0000, 0x10F0000, 0x1050000, 0, 0, 0, 0}));
    // With fewer slots than types the count is cut to the slots, so it never points past the list
    // that follows it.
    EXPECT_EQ(Send(DEVICE_GET_AVAILABLE_TYPE, Bytes({2})).data, Bytes({2, 0x1010000, 0x1180000}));
    // The largest slot count that is still answered, 4 + 2048 * 4 = 8196 bytes.
    EXPECT_EQ(Send(DEVICE_GET_AVAILABLE_TYPE, Bytes({2048})).data.size(), 4u + 4 * 2048);
    // More slots than 2048: no answer.
    EXPECT_NE(Send(DEVICE_GET_AVAILABLE_TYPE, Bytes({2049}), kNoAnswerWaitMs).result, 0u);
    // Waits for the line instead of only looking for it: with no answer there is nothing to show
    // that the handler has finished.
    EXPECT_TRUE(WaitLine("MediaSrvDevAvailableDevTypeResp|Device is too more!"));
    // No slots, or more than the bound: count 0 alone.
    EXPECT_EQ(Send(DEVICE_GET_AVAILABLE_TYPE, Bytes({0})).data, Bytes({0}));
    // 2621441 slots of 4 bytes are 10485764 bytes, one slot over 10 MiB. This is refused at the
    // buffer size with a count of 0, unlike 2049 slots, which pass that step and then get no
    // answer.
    EXPECT_EQ(Send(DEVICE_GET_AVAILABLE_TYPE, Bytes({2621441})).data, Bytes({0}));
    EXPECT_TRUE(HasLine("malloc bufLen[10485764] error, deviceTypeNum[2621441]"));
    EXPECT_EQ(Send(DEVICE_AVAILABLE_NUM, {}).data, Bytes({5}));
}

// Whatever the control request holds, its answer is a single result word, so one number per
// payload is enough.
struct ControlCase {
    std::vector<uint8_t> payload;
    uint32_t answer;
};

// The stated length is independent of the text, so a case can claim more than it sends. A truthful
// length counts the closing NUL.
std::vector<uint8_t> ControlPayload(uint32_t deviceId, const std::string &text, uint32_t textLength, bool nul = true)
{
    std::vector<uint8_t> payload = Bytes({deviceId, textLength});
    payload.insert(payload.end(), text.begin(), text.end());
    if (nul) {
        payload.push_back(0);
    }
    return payload;
}

TEST_F(DeviceRequestTest, DeviceControlAlwaysAnswersOneResult)
{
    const std::string mute = R"({"cmd":"setSpeakerMute","isMute":true})";
    const uint32_t length = static_cast<uint32_t>(mute.size()) + 1;
    // An arbitrary result from the speaker service, chosen to differ from the handler's own error
    // codes, must come back to the requester unchanged.
    Script([](SrvTestDevSvcScript &s) { s.results["spkmute"] = 16010099; });
    // The fourth and fifth payloads have a correct length and NUL (20 + 1 and 8 + 1), so they are
    // refused for their content: a command that is not accepted here gives 16010004, text that is
    // not JSON gives 16010006. The last one ends before its length word.
    const ControlCase cases[] = {
        {ControlPayload(0x10f0001, mute, length), 16010099},
        {ControlPayload(0x10f0001, mute, length + 1), 16010004},       // T past the payload
        {ControlPayload(0x10f0001, mute, length, false), 16010004},    // no NUL
        {ControlPayload(0x10f0001, R"({"cmd":"CameraCtrl"})", 21), 16010004},
        {ControlPayload(0x10f0001, "not json", 9), 16010006},
        {Bytes({0x10f0001}), 16010004},
    };
    for (const ControlCase &c : cases) {
        EXPECT_EQ(Send(DEVICE_CONTROL, c.payload).data, Bytes({c.answer}));
    }
    // Exactly one call: of the six requests only the first got as far as the speaker service.
    EXPECT_EQ(CallsOf("spkmute"), std::vector<std::string>{"spkmute 0x10f0001 1 0"});
}

TEST_F(DeviceRequestTest, DeviceTypeOfAnId)
{
    // No device is scripted, so the type comes from the id alone: 0x10e0007 keeps its upper half
    // and gives 0x10e0000. An id whose upper half is not a known type gives 0.
    EXPECT_EQ(Send(DEVICE_TYPE_ID, Bytes({0x10e0007})).data, Bytes({0x10e0000}));
    EXPECT_EQ(Send(DEVICE_TYPE_ID, Bytes({0x1990007})).data, Bytes({0}));
}

TEST_F(DeviceRequestTest, AudioBusinessCapabilities)
{
    // Business 3 is expected to answer 4 further down: the value of the first entry with key 10,
    // neither the 1 stored under key 3 nor the later 5. The extra entries are there to catch a
    // wrong lookup.
    Script([](SrvTestDevSvcScript &s) {
        s.micCaps = {{0, 2}, {1, 1}, {2, 2}, {6, 1}, {8, 1}, {9, 3}};
        s.speakerEntries = {{3, 1}, {10, 4}, {10, 5}};
    });
    auto cap = [this](uint32_t id) { return WordAt(Send(AUDIO_BUSINESS_CAP, Bytes({id})).data, 0); };
    // The video source is not a camera: the camera-dependent ones read 0.
    Script([](SrvTestDevSvcScript &s) { s.currentSource = 0x1030001; });
    // Businesses 0, 2, 8 and 9 have nonzero values in the script and still read 0 here, while 1
    // and 6 keep theirs. Business 4 is 0 for another reason: it is not known at all.
    const std::pair<uint32_t, uint32_t> notCamera[] = {{0, 0}, {1, 1}, {2, 0}, {3, 4}, {4, 0}, {6, 1}, {8, 0}, {9, 0}};
    for (const auto &c : notCamera) {
        EXPECT_EQ(cap(c.first), c.second) << c.first;
    }
    EXPECT_TRUE(HasLine("businessId = 4 not found "));
    // With a camera as the current source the same scripted values show through again, 2 for
    // business 0 and 3 for business 9.
    Script([](SrvTestDevSvcScript &s) { s.currentSource = 0x1010001; });
    EXPECT_EQ(cap(0), 2u);
    EXPECT_EQ(cap(9), 3u);
    // Source 0 means that there is no current source, which is treated like one that is not a
    // camera.
    Script([](SrvTestDevSvcScript &s) { s.currentSource = 0; });
    EXPECT_EQ(cap(9), 0u);
    EXPECT_TRUE(HasLine("get GetCurSourceInfo empty"));
    // Takes away the microphone and speaker interfaces. Each lookup then logs its own error and
    // answers 0 instead of staying silent.
    Script([](SrvTestDevSvcScript &s) { s.noInterface = {0x10e0000, 0x10f0000}; });
    EXPECT_EQ(cap(1), 0u);
    EXPECT_EQ(cap(3), 0u);
    EXPECT_TRUE(HasLine("get spk error"));
    EXPECT_TRUE(HasLine("get mic error"));
    EXPECT_EQ(Send(BYOM_CAP, {}).data, Bytes({3}));
}

TEST_F(DeviceRequestTest, CameraCapabilityRecordIsCopiedFieldByField)
{
    Answer answer = Send(CAMERA_CAP, Bytes({0x1010001}));
    ASSERT_EQ(answer.data.size(), 1788u);
    EXPECT_EQ(CallsOf("camcap"), std::vector<std::string>{"camcap 0x1010001"});
    // The test fills its own copy of the source record, so each answered byte can be compared with
    // the one at the same offset.
    uint8_t filled[1788];
    SrvTestFillCameraCapability(filled, sizeof(filled));
    // The copied ranges; everything else is zero in the answer.
    std::vector<bool> copied(1788, false);
    auto mark = [&copied](size_t at, size_t length) {
        for (size_t i = at; i < at + length; ++i) {
            copied[i] = true;
        }
    };
    mark(0, 3);
    mark(4, 4);
    // These blocks are 140 bytes long. For the one at 8, bytes 8, 12 to 47 and 144 to 147 are
    // copied, while 9 to 11 and 48 to 143 must be zero.
    for (size_t at : {8, 164, 368, 540, 760, 900, 1072, 1212, 1352, 1492, 1632}) {
        mark(at, 1);
        mark(at + 4, 36);
        mark(at + 136, 4);
    }
    // These blocks are 16 bytes: one byte, three of padding, then 12 copied bytes. Together with
    // the 140-byte blocks they cover the record from 8 to its end without a gap, the last one at
    // 1772 + 16 = 1788. A moved or missing offset would break that.
    for (size_t at : {148, 304, 320, 336, 352, 508, 524, 680, 696, 712, 728, 744, 1040, 1056, 1772}) {
        mark(at, 1);
        mark(at + 4, 12);
    }
    for (size_t i = 0; i < 1788; ++i) {
        // Works in both directions: marked bytes must equal the source, and the rest must be zero,
        // so padding and unused ranges cannot carry stray memory to the requester.
        ASSERT_EQ(answer.data[i], copied[i] ? filled[i] : 0) << i;
    }
    // Failures answer empty.
    EXPECT_TRUE(Send(CAMERA_CAP, Bytes({})).data.empty());
    EXPECT_TRUE(HasLine("MediaGetCameraCapabilityHandler|payload is nullptr or dataLen[0] error"));
    Script([](SrvTestDevSvcScript &s) { s.noInterface = {0x1850000}; });
    Answer missing = Send(CAMERA_CAP, Bytes({0x1010001}));
    // The request is answered, only without data; an absent interface must not leave the requester
    // waiting.
    EXPECT_EQ(missing.result, 0u);
    EXPECT_TRUE(missing.data.empty());
    EXPECT_TRUE(HasLine("MediaGetCameraCapability|get camera control interface failed!"));
}

TEST_F(DeviceRequestTest, SpeakerModesFillTheRecord)
{
    Script([](SrvTestDevSvcScript &s) { s.speakerModes = {"first", "second"}; });
    Answer answer = Send(GET_SPEAKER_MODE, {});
    // The record has a fixed size for any number of modes: a count word and 32 entries of 536
    // bytes, 4 + 32 * 536 = 17156.
    ASSERT_EQ(answer.data.size(), 17156u);
    EXPECT_EQ(WordAt(answer.data, 0), 2u);
    const size_t second = 4 + 536;
    EXPECT_EQ(WordAt(answer.data, second), 2u);       // type
    EXPECT_EQ(WordAt(answer.data, second + 4), 101u); // port
    // The four bytes 1, 2, 3, 4 in this order, read as one little-endian word.
    EXPECT_EQ(WordAt(answer.data, second + 8), 0x04030201u);
    // The name field starts at 12 and takes 512 bytes including its NUL, so the next word is at
    // 524.
    EXPECT_STREQ(reinterpret_cast<const char *>(answer.data.data()) + second + 12, "second");
    EXPECT_EQ(WordAt(answer.data, second + 524), 7u);
    EXPECT_EQ(WordAt(answer.data, second + 528), 8u);
    EXPECT_EQ(WordAt(answer.data, second + 532), 9u);
    for (size_t i = 4 + 2 * 536; i < answer.data.size(); ++i) {
        ASSERT_EQ(answer.data[i], 0u) << i;
    }
    // More than 32 modes: the first 32.
    Script([](SrvTestDevSvcScript &s) { s.speakerModes.assign(40, "m"); });
    answer = Send(GET_SPEAKER_MODE, {});
    ASSERT_EQ(answer.data.size(), 17156u);
    EXPECT_EQ(WordAt(answer.data, 0), 32u);
    // The scripted modes are numbered from 1 in their type field, so 32 in the last entry shows
    // that the first 32 were kept in order.
    EXPECT_EQ(WordAt(answer.data, 4 + 31 * 536), 32u);
    EXPECT_TRUE(HasLine("speaker mode num[40] over [32], the rest are left out"));
    // A name of 512 characters does not fit; 511 do.
    Script([](SrvTestDevSvcScript &s) { s.speakerModes = {"a", std::string(511, 'n')}; });
    EXPECT_EQ(Send(GET_SPEAKER_MODE, {}).data.size(), 17156u);
    Script([](SrvTestDevSvcScript &s) { s.speakerModes = {"a", std::string(512, 'n')}; });
    // One name that is too long fails the whole list; the valid first mode is not delivered
    // either.
    EXPECT_TRUE(Send(GET_SPEAKER_MODE, {}).data.empty());
    EXPECT_TRUE(HasLine("strcpy out put name failed[-1]"));
    EXPECT_TRUE(HasLine("MediaSrvGetSpeakerModeList|get speaker list failed!"));
    Script([](SrvTestDevSvcScript &s) { s.speakerModesFail = true; });
    EXPECT_TRUE(Send(GET_SPEAKER_MODE, {}).data.empty());
    EXPECT_TRUE(HasLine("get speaker mode list failed[-7]!"));
}

TEST_F(DeviceRequestTest, SpeakerModeAndPrivacyCoverTakeTheHeaderWords)
{
    // Setting the speaker mode is posted and brings no answer, so the Flush must come before the
    // recorded calls are read.
    EXPECT_EQ(RequestWithWords(SET_SPEAKER_MODE, 1, 2, 0).result, 0u);
    Flush();
    EXPECT_EQ(CallsOf("spkmode"), std::vector<std::string>{"spkmode 1 2"});
    // Any nonzero word means on: 5 reaches the service as 1, as the recorded calls below show.
    Answer cover = RequestWithWords(SET_PRIVACY_COVER, 5, 0, 1);
    EXPECT_EQ(cover.data, Bytes({0}));
    Script([](SrvTestDevSvcScript &s) { s.results["privacy"] = 3; });
    // A failure of the service is handed on as it is, 3 here, whereas a missing interface gives
    // -1.
    EXPECT_EQ(RequestWithWords(SET_PRIVACY_COVER, 0, 0, 1).data, Bytes({3}));
    EXPECT_EQ(CallsOf("privacy"), (std::vector<std::string>{"privacy 1", "privacy 0"}));
    EXPECT_TRUE(HasLine("set privacy cover state[0] failed:3"));
    Script([](SrvTestDevSvcScript &s) { s.noInterface = {0x1850000}; });
    EXPECT_EQ(RequestWithWords(SET_PRIVACY_COVER, 1, 0, 1).data, Bytes({0xFFFFFFFFu}));
}

TEST_F(DeviceRequestTest, PtzValuesPassThroughTheCameraControl)
{
    // Device id 0 stands for the camera type itself: the recorded call carries 0x1010000.
    std::vector<uint8_t> request = Bytes({0, 0});
    for (uint8_t i = 0; i < 24; ++i) {
        request.push_back(static_cast<uint8_t>(10 + i));
    }
    Answer got = Send(DEVICE_GET_CAMPTZ_VALUE, request);
    ASSERT_EQ(got.data.size(), 24u);
    for (uint8_t i = 0; i < 24; ++i) {
        // The request's bytes are 10 to 33 and the scripted camera returns each one raised by 1.
        // Getting 11 to 34 back proves that the value went into the service and came out again,
        // and was not merely echoed by the handler.
        EXPECT_EQ(got.data[i], 11 + i);
    }
    EXPECT_EQ(CallsOf("getptz"), std::vector<std::string>{"getptz 0x1010000"});
    EXPECT_TRUE(HasLine("MediaCmdCameraCtrl enter, devType[0x1010000] deviceId 0x1010000"));

    // The last two words are one 64-bit number, low word first: 0x0123456789ABCDEF, which is the
    // 81985529216486895 in the recorded call.
    const std::vector<uint8_t> set = Bytes({0x1010002, 0, 1, 2, 3, 4, 0x89ABCDEF, 0x01234567});
    EXPECT_EQ(Send(DEVICE_SET_CAMPTZ_VALUE, set).data, Bytes({0}));
    EXPECT_EQ(CallsOf("setptz"), std::vector<std::string>{"setptz 0x1010002 1 2 3 4 81985529216486895"});
    Script([](SrvTestDevSvcScript &s) { s.results["setptz"] = 6; });
    // Unlike the privacy cover, the service's own code is not handed on: 6 becomes -1 and appears
    // only in the log.
    EXPECT_EQ(Send(DEVICE_SET_CAMPTZ_VALUE, set).data, Bytes({0xFFFFFFFFu}));
    EXPECT_TRUE(HasLine("get PTZ data failed: 0x6"));

    // Without a camera control the read is not answered.
    Script([](SrvTestDevSvcScript &s) { s.noInterface = {0x1850000}; });
    EXPECT_NE(Send(DEVICE_GET_CAMPTZ_VALUE, request, kNoAnswerWaitMs).result, 0u);
    EXPECT_TRUE(WaitLine("MediaSrvDevTypeByGetCamPTZHandler|ptzData is null"));
    // With the same interface missing, setting answers -1 while reading stays silent, so a
    // requester that reads needs a timeout.
    EXPECT_EQ(Send(DEVICE_SET_CAMPTZ_VALUE, set).data, Bytes({0xFFFFFFFFu}));
}

// Only the address is needed, as a value to put into the requests.
void TestCallback(void *, const void *, uint32_t) {}

TEST_F(DeviceRequestTest, CallbacksAreBoundOnlyToTheirDevices)
{
    // The callback travels as the raw bytes of a pointer right after the device id, 4 + 8 = 12
    // bytes. The resize leaves a length of 12 as it is and for 11 cuts off the last pointer byte.
    auto video = [](uint32_t deviceId, uint32_t length) {
        std::vector<uint8_t> payload = Bytes({deviceId});
        void *callback = reinterpret_cast<void *>(&TestCallback);
        const auto *bytes = reinterpret_cast<const uint8_t *>(&callback);
        payload.insert(payload.end(), bytes, bytes + sizeof(callback));
        payload.resize(length, 0);
        return payload;
    };
    // The payloads above are built from sizeof of a pointer, so this stops the test early where
    // pointers are not 8 bytes.
    ASSERT_EQ(kVideoCallbackRequestLen, 12u);
    Posted(SET_VIDEO_CALLBACK, video(0x1050001, 12));
    Posted(SET_VIDEO_CALLBACK, video(0x10e0001, 12));  // a microphone: nothing bound
    Posted(SET_VIDEO_CALLBACK, video(0x1050002, 11));  // short
    // Of the three requests only the first may bind. The short one names a different screen, so a
    // wrongly accepted callback would show up as a second call.
    EXPECT_EQ(CallsOf("screencb"), std::vector<std::string>{"screencb 0x1050001 1"});
    EXPECT_TRUE(HasLine("MediaSrvSetVideoCallbackHandler|payload is nullptr or dataLen[11] error"));

    auto audio = [](uint32_t deviceId, uint32_t length) {
        // Four words and the pointer, 16 + 8 = 24 bytes. The words 1, 2 and 3 must reach the
        // microphone service in this order.
        std::vector<uint8_t> payload = Bytes({deviceId, 1, 2, 3});
        auto callback = &TestCallback;
        const auto *bytes = reinterpret_cast<const uint8_t *>(&callback);
        payload.insert(payload.end(), bytes, bytes + sizeof(callback));
        payload.resize(length, 0);
        return payload;
    };
    ASSERT_EQ(kAudioCallbackRequestLen, 24u);
    Posted(SET_AUDIO_CALLBACK, audio(0x10e0002, 24));
    Posted(SET_AUDIO_CALLBACK, audio(0x1050001, 24));  // a screen: refused
    Posted(SET_AUDIO_CALLBACK, audio(0x10e0002, 23));
    EXPECT_EQ(CallsOf("micaudiocb"), std::vector<std::string>{"micaudiocb 0x10e0002 1 2 3 1"});
    EXPECT_TRUE(HasLine("MediaSrvSetAudioCallbackHandler|payload is nullptr or dataLen[23] error"));
}

TEST_F(DeviceRequestTest, ImageCheckAndAuxiliarySourceChange)
{
    // Seven parameter words, the stated path length and then the path. As with device control, the
    // length counts the NUL and can be set apart from what is really sent.
    auto verify = [](const std::string &path, uint32_t length, bool nul = true) {
        std::vector<uint8_t> payload = Bytes({1, 2, 3, 4, 5, 6, 7, length});
        payload.insert(payload.end(), path.begin(), path.end());
        if (nul) {
            payload.push_back(0);
        }
        return payload;
    };
    Script([](SrvTestDevSvcScript &s) { s.results["verify"] = 42; });
    EXPECT_EQ(Send(VERIFG_IMAGE, verify("/p.png", 7)).data, Bytes({42}));
    EXPECT_EQ(CallsOf("verify"), std::vector<std::string>{"verify /p.png 1 2 3 4 5 6 7"});
    // The path with its NUL has 7 bytes, so a length of 8 runs one byte past the payload.
    EXPECT_EQ(Send(VERIFG_IMAGE, verify("/p.png", 8)).data, Bytes({0xFFFFFFFFu}));
    // The length matches the six bytes sent, but the last one is not a NUL; such a path cannot be
    // used as a string.
    EXPECT_EQ(Send(VERIFG_IMAGE, verify("/p.png", 6, false)).data, Bytes({0xFFFFFFFFu}));
    std::vector<uint8_t> shortRequest = Bytes({1, 2, 3, 4, 5, 6, 7});
    // The fixed part is eight words, 32 bytes; at 31 the path length itself is incomplete and must
    // not be read.
    shortRequest.resize(31, 0);
    EXPECT_EQ(Send(VERIFG_IMAGE, shortRequest).data, Bytes({0xFFFFFFFFu}));
    EXPECT_TRUE(HasLine("MediaVerifyImage|payload is nullptr or dataLen[31] error"));

    Posted(AUX_SOURCE_DELAY_NOTIFY, Bytes({0x1030001, 0x1180002}));
    std::vector<uint8_t> seven = Bytes({0x1030001, 0x1180002});
    seven.resize(7);
    Posted(AUX_SOURCE_DELAY_NOTIFY, seven);
    // The request of 7 bytes has the same ids, so a second identical entry would appear here if it
    // had been accepted.
    EXPECT_EQ(CallsOf("auxdelay"), std::vector<std::string>{"auxdelay 0x1030001 0x1180002"});
    EXPECT_TRUE(HasLine("MediaSrvAuxSourceDelayNotifyHandler|payload is nullptr or dataLen[7] error"));
}

// Posts a request as the given processor sends it.
uint32_t PostFromCpu(uint32_t id, uint32_t cpu, const void *data, uint32_t length)
{
    TagMsgBlock msg;
    // Zeroing also leaves the message type at 0, which makes this a posted request without an
    // answer.
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = id;
    msg.sendCpuId = cpu;
    std::strcpy(msg.recvProcName, MEDIA_CTL_SRV_PROC_NAME);
    std::strcpy(msg.recvTaskName, MEDIA_CTL_SRV_TASK_NAME);
    msg.dataLen = length;
    // The block's data pointer is not const, so the cast is needed to send constant test data.
    msg.data = const_cast<void *>(data);
    return OsMsgAsynSend(&msg);
}

TEST_F(DeviceRequestTest, MasterSlaveMessages)
{
    // The boot's bus keeps the processor a sender names, so each message reaches its branch.
    // UVC information must be text; the slave's reaches the UVC output.
    const char broken[4] = {'a', 'b', 'c', 'd'};
    // Four letters without a NUL are not a string, and the handler has to find that out inside the
    // given length.
    ASSERT_EQ(PostFromCpu(DEVICE_UVC_INFO, 2, broken, sizeof(broken)), 0u);
    const char info[] = "uvc-info";
    ASSERT_EQ(PostFromCpu(DEVICE_UVC_INFO, 2, info, sizeof(info)), 0u);
    Flush();
    EXPECT_TRUE(HasLine("MediaSrvDevUvcInfoHandler|msg json data error."));
    // The whole call list is compared, so the broken message must have caused no call at all. The
    // 9 is the length of "uvc-info" with its NUL.
    EXPECT_EQ(Svc().Calls(), std::vector<std::string>{"slaveuvc 9"});
    // Empties the recorded calls, so that the next comparison of the whole list sees only the
    // video source messages.
    Svc().Reset();
    // The master's video source: its id word is read only when it is all there.
    const uint32_t source = 0x1030001;
    ASSERT_EQ(PostFromCpu(DEVICE_VIDEOSOURCE_INFO, 1, &source, sizeof(source)), 0u);
    ASSERT_EQ(PostFromCpu(DEVICE_VIDEOSOURCE_INFO, 1, &source, 3), 0u);
    Flush();
    EXPECT_EQ(Svc().Calls(), std::vector<std::string>{"mirror source 0x1030001"});
    // Both message kinds found a handler; none fell through as unknown.
    EXPECT_FALSE(HasLine("Cannot find msg"));
}

// The request is given 20 seconds instead of the usual 3, so a slow answer is not taken for a
// missing one.
TEST_F(DeviceRequestTest, VideoCapabilityTableIsNineWords)
{
    // No video engine here: the table keeps its zero entries and is answered whole.
    Answer answer = Send(VIDEO_CAP, {}, 20000);
    EXPECT_EQ(answer.result, 0u);
    // Nine words of 4 bytes, all zero: a missing engine shows in the values, not in a shorter
    // answer.
    EXPECT_EQ(answer.data, std::vector<uint8_t>(36, 0));
}

TEST_F(DeviceRequestTest, OutputCapabilitiesAnswerOneFlagPerPolicy)
{
    // Fixed 0, clone 1, aux priority 5; large-small and single are not in the capability file.
    const std::vector<uint8_t> expected = {0, 0, 1, 0, 1};
    Answer answer = Send(OUTPUT_CAP, {});
    EXPECT_EQ(answer.result, 0u);
    // The flags are single bytes, not words, so the answer is five bytes long.
    EXPECT_EQ(answer.data, expected);
    // A payload the request does not use changes nothing.
    EXPECT_EQ(Send(OUTPUT_CAP, Bytes({7})).data, expected);
}

TEST_F(DeviceRequestTest, DisplayControlByTypeTakesTheBareWord)
{
    // The text length is stated by the caller: "lowPwrSleep" has 11 characters, so 12 with the NUL
    // is right and 13 runs past the payload.
    auto command = [](uint32_t type, const std::string &word, uint32_t length) {
        std::vector<uint8_t> payload = Bytes({type, length});
        payload.insert(payload.end(), word.begin(), word.end());
        payload.push_back(0);
        return payload;
    };
    // The display's layout engine is not here: the sleep is still accepted.
    Posted(DEVICE_CTRL_TYPE, command(0x1060000, "lowPwrSleep", 12));
    EXPECT_TRUE(HasLine("MediaDeviceControlByType|MediaLowPwrSleep"));
    EXPECT_TRUE(HasLine("MediaDeviceControlByType|Get layout interface error!"));
    // The accepted command has already logged its line; without clearing, the check below that the
    // line is absent could not pass.
    ClearLines();
    Posted(DEVICE_CTRL_TYPE, command(0x1060000, "lowPwrSleep", 13));
    EXPECT_TRUE(HasLine("MediaSrvDeviceControlByTypeHandler|payload dataLen[13] error"));
    Posted(DEVICE_CTRL_TYPE, command(0x1050000, "lowPwrSleep", 12));
    // Well-formed text with the right length (9 + 1), but JSON is not taken for the bare word.
    Posted(DEVICE_CTRL_TYPE, command(0x1060000, "{\"cmd\":1}", 10));
    EXPECT_FALSE(HasLine("MediaLowPwrSleep"));
    // Called directly, since the bus path always has text to pass on by the time it gets here.
    EXPECT_EQ(MediaDeviceControlByType(0x1060000, nullptr), -1);
    EXPECT_TRUE(HasLine("MediaDeviceControlByType|Check data failed!"));
}

// Needs no fixture: the formatters are called directly on a block built by hand, without the
// server or the bus.
TEST(DeviceRequestTexts, HistoryFormatters)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    uint32_t words[2] = {0x10e0005, 300};
    msg.data = words;
    msg.dataLen = 8;
    msg.msgId = DEVICES_INFO;
    // The payload is the same for both information requests; the message id alone decides whether
    // its first word is labelled as a type or an id.
    EXPECT_EQ(MediaSrvDevInfoText(&msg), "DeviceType:0x10e0005");
    msg.msgId = DEVICES_INFO_ID;
    EXPECT_EQ(MediaSrvDevInfoText(&msg), "DeviceId:0x10e0005");
    msg.msgId = DEVICE_GET_AVAILABLE_TYPE;
    // The first word is printed as a decimal count, and 0x10e0005 is 17694725.
    EXPECT_EQ(MediaSrvDevAvailableText(&msg), "available device num:17694725");
    msg.msgId = 0x700063;
    // For an id that the formatter does not know, the payload is ignored and the count reads 0.
    EXPECT_EQ(MediaSrvDevAvailableText(&msg), "available device num:0");
    uint8_t control[64] = {};
    const uint32_t head[2] = {0x10f0001, 12};
    std::memcpy(control, head, sizeof(head));
    std::memcpy(control + 8, "{\"cmd\":\"x\"}", 12);
    msg.data = control;
    // 8 bytes of head and 12 of text, the NUL included; the other 44 bytes of the buffer are
    // outside the message.
    msg.dataLen = 20;
    msg.msgId = DEVICE_CONTROL;
    EXPECT_EQ(MediaSrvDevCtrlDetailText(&msg), "DeviceId:0x10f0001\n{\"cmd\":\"x\"}");
    msg.data = nullptr;
    msg.dataLen = 0;
    // The id is still that of the device control, which shows that missing data is reported
    // whatever the message id is.
    EXPECT_EQ(MediaSrvDevInfoText(&msg), "data is null");
    EXPECT_EQ(MediaSrvDevCtrlDetailText(&msg), "data is null");
    msg.msgId = DEVICE_GET_AVAILABLE_TYPE;
    EXPECT_EQ(MediaSrvDevAvailableText(&msg), "data is null");
}

} // namespace
} // namespace server_test
