// Device parameters: names of the device types, parameter texts applied to the device
// controls of a stream, and device parameters read as JSON, against the device plug-in of the
// tests.
#include <cstring>
#include <gtest/gtest.h>

#include "media.h"
#include "media_absent_interfaces.h"
#include "media_server_device.h"
#include "media_server_stream.h"
#include "mic_manager_interface.h"
#include "speaker_manager_interface.h"
#include "virtual_image_interface.h"
#include "server_env.h"
#include "srvtest_devices.h"
#include "stream_server.h"

using namespace server_test;

namespace {
// The fixture runs stream tests with the device plug-in added. Calls are recorded in two places:
// Devices() for the device controls and Script() for the stream and its capture control.
class DeviceParams : public StreamServerTest {
protected:
    // The list is set in the constructor, which GoogleTest runs before SetUp().
    DeviceParams() { libraries_ = {"srvtest_streams", "srvtest_channels", "srvtest_devices"}; }
    // Hides the base method of the same name, which gives a pointer, and returns a reference
    // instead.
    SrvTestDeviceScript &Devices() { return *StreamServerTest::Devices(); }
    // A video-encode stream whose source is a control of the given device type.
    MediaStream &FromSource(uint32_t deviceType)
    {
        uint32_t id = kNoStream;
        EXPECT_EQ(MediaCreateStreamFromSource(deviceType, 0x4010000, id), 0);
        // The reference is to the stream held by the server, not to a copy, so settings made
        // through it act on the stream that was just created.
        return *IMediaStream::QueryStreamById(id);
    }
    // Both records are cleared, because the tests compare complete call lists after each case. Log
    // lines are left alone, which lets a test look for them after its loop.
    void ClearCalls()
    {
        Devices().calls.clear();
        Script().calls.clear();
    }
};

// A text that does not parse adds a failure that names it, but the value is still returned and the
// test goes on.
MediaJson Parse(const char *text)
{
    MediaJson json;
    EXPECT_EQ(GetJsonValue(text, json), 0) << text;
    return json;
}
} // namespace

// The name is found by the exact value, without masking: 0x1010000 is the camera, but 0x1010001,
// the id of one camera, is unknown. Types that do have a media, such as 0x1840000, can also be
// without a name.
TEST(DeviceNames, TwentyFiveTypesAreNamedAndEveryOtherIsUnknown)
{
    const std::pair<uint32_t, const char *> named[] = {
        {0, "DEVICE_INVAILD"},          {0x1010000, "DEVICE_CAMERA"},      {0x1020000, "DEVICE_AI_OUT"},
        {0x1030000, "DEVICE_HDMI_IN"},  {0x1040000, "DEVICE_HDMI_OUT"},    {0x1050000, "DEVICE_SCREEN"},
        {0x1060000, "DEVICE_DISPLAY"},  {0x1070000, "DEVICE_WB"},          {0x1080000, "DEVICE_AI_IN"},
        {0x1090000, "DEVICE_TYPE_C"},   {0x10A0000, "DEVICE_OPS_IN"},      {0x10B0000, "DEVICE_VIDEO_SOURCE"},
        {0x10C0000, "DEVICE_PRESENTATION_SOURCE"}, {0x10D0000, "DEVICE_3RD_IN"}, {0x10E0000, "DEVICE_MIC"},
        {0x10F0000, "DEVICE_SPEAKER"},  {0x1100000, "DEVICE_WALLPAPER"},   {0x1110000, "DEVICE_ETPZ"},
        {0x1120000, "DEVICE_WIRLESS_IN"}, {0x1130000, "DEVICE_VIRTUAL_IN"}, {0x1140000, "DEVICE_TRANSFER"},
        {0x1150000, "DEVICE_UVC_OUT"},  {0x1160000, "DEVICE_MUTEXC"},      {0x1170000, "DEVICE_SCREEN_IN"},
        {0x1180000, "DEVICE_USB_IN"},
    };
    for (const auto &row : named) {
        EXPECT_STREQ(MediaDeviceTypeName(static_cast<int>(row.first)), row.second);
    }
    for (uint32_t other : {0x1190000u, 0x11A0000u, 0x1800000u, 0x1840000u, 0x1850000u, 0x1010001u, 0xFFFFFFFFu}) {
        EXPECT_STREQ(MediaDeviceTypeName(static_cast<int>(other)), "UNKNOWN_DEVICE_TYPE") << Hex(other);
    }
}

// "1234567" has 7 characters and needs 8 bytes. With 7 nothing is written, not even a shortened
// text, which the untouched 'x' shows. A null destination is refused even for an empty text.
TEST(DeviceCopy, TheTextAndItsTerminatorMustFit)
{
    char out[8];
    std::memset(out, 'x', sizeof(out));
    EXPECT_FALSE(MediaCopyText("1234567", out, 7));
    EXPECT_EQ(out[0], 'x');
    EXPECT_TRUE(MediaCopyText("1234567", out, 8));
    EXPECT_STREQ(out, "1234567");
    EXPECT_FALSE(MediaCopyText("", nullptr, 8));
}

// The members of one text are applied in a fixed order, with screenId first. The result starts as
// a failure and becomes 0 when a member is applied, so an empty object gives -1 without any call.
TEST_F(DeviceParams, ScreenInputTextsRouteToTheDeviceAndTheCapture)
{
    MediaStream &stream = FromSource(0x1170000);
    struct Case {
        const char *json;
        int deviceResult;
        int result;
        std::vector<std::string> calls;
    };
    // A failing screenId ends the call: with device result 6 neither the adapt mode nor the filter
    // window is reached. The handle 4294967301 is 2^32 + 5 and must arrive whole; cut to 32 bits
    // it would be 5.
    const Case cases[] = {
        {"{}", 0, -1, {}},
        {"{\"addFilterWindow\": {\"num\": 1, \"winHandle\": 1234}}", 0, 0, {"filter add 1 1234"}},
        {"{\"delFilterWindow\": {\"num\": 2, \"winHandle\": 4294967301}}", 0, 0, {"filter del 2 4294967301"}},
        // Without its window the member is left out and the result stays the failure.
        {"{\"addFilterWindow\": {\"num\": 1}}", 0, -1, {}},
        {"{\"screenId\": 3}", 0, 0, {"screen 3"}},
        {"{\"screenId\": 3, \"adaptMode\": 2}", 0, 0, {"screen 3", "adapt 2"}},
        {"{\"screenId\": 3, \"adaptMode\": 2}", 6, -1, {"screen 3"}},
        {"{\"screenId\": 3, \"addFilterWindow\": {\"num\": 1, \"winHandle\": 5}}", 6, -1, {"screen 3"}},
        {"{\"delFilterWindow\": {\"num\": 1, \"winHandle\": 5}}", 6, -1, {"filter del 1 5"}},
        {"not json", 0, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        ClearCalls();
        // The scripted result holds for every device call of the case, and it is set anew each
        // time so that a 6 does not carry over.
        Script().deviceResult = c.deviceResult;
        EXPECT_EQ(MediaDeviceSetScreenInParam(stream, 0, c.json), c.result);
        EXPECT_EQ(Script().Calls(), c.calls);
    }
    // The log lines were not cleared between the cases, so these checks cover the loop as a whole.
    EXPECT_TRUE(HasLine("MediaDeviceSetScreenInParam|ScreenIn update screenId failed"));
    EXPECT_TRUE(HasLine("MediaDeviceSetScreenInParam|ScreenIn del filter window failed"));
    // A missing adaptMode is logged but does not spoil the result: the case with screenId alone
    // still returns 0.
    EXPECT_TRUE(HasLine("MediaDeviceSetAdaptMode|no adaptMode"));
}

// The type of the stream's source decides who gets the mode. 0x1190000 takes it through the device
// plug-in, 0x1170000 through the capture control, and other types are refused.
TEST_F(DeviceParams, AdaptModeFollowsTheSourceType)
{
    // The capture's own result comes back unchanged.
    Devices().results["adapt"] = 9;
    EXPECT_EQ(MediaDeviceSetAdaptMode(FromSource(0x1190000), Parse("{\"adaptMode\": 1}")), 9);
    EXPECT_EQ(Devices().Calls(), std::vector<std::string>{"adapt 1"});

    // Without a capture control the screen input has nothing to hand the mode to, so the call
    // fails although the type is supported.
    Script().noCapture = true;
    EXPECT_EQ(MediaDeviceSetAdaptMode(FromSource(0x1170000), Parse("{\"adaptMode\": 1}")), -1);
    EXPECT_TRUE(HasLine("MediaDeviceSetAdaptMode|videpCapControl is nullptr"));

    EXPECT_EQ(MediaDeviceSetAdaptMode(FromSource(0x1130000), Parse("{\"adaptMode\": 1}")), -1);
    EXPECT_TRUE(HasLine("MediaDeviceSetAdaptMode|not support type:" + std::to_string(0x1130000)));
    // A stream created without controls has no source at all, which is noticed before the type is
    // looked at.
    EXPECT_EQ(MediaDeviceSetAdaptMode(StreamWith(0x4010000, {}), Parse("{\"adaptMode\": 1}")), -1);
    EXPECT_TRUE(HasLine("MediaDeviceSetAdaptMode|srcControl is nullptr"));
}

// The four setters share one signature, so one table drives them all. Each looks up the control of
// the given type in the stream, parses the text, and then calls the control.
TEST_F(DeviceParams, ControlSettersTakeTheirMembers)
{
    // The stream gets the four controls under test. kDeviceTransfer is left out on purpose and
    // serves as the type that is not found.
    MediaStream &stream = StreamWith(0x4010000, {kDeviceAiOut, kDeviceCamera, kDeviceWhiteboard, kDevice3rdIn});
    // The results map gives the answer of a device call by its name. The expected calls are split
    // into those of the device plug-in and those recorded by the stream script.
    struct Case {
        int (*setter)(IMediaStream &, int, const char *);
        uint32_t type;
        const char *json;
        std::map<std::string, int> results;
        int result;
        std::vector<std::string> deviceCalls;
        std::vector<std::string> streamCalls;
    };
    const std::string id = Hex(stream.StreamId());
    // The setters treat missing members differently. The AI output falls back to queue 4294967295
    // and rate 0 and succeeds, while the camera fails without a queueId. A failing queue call
    // stops the AI output before its rate is set. The whiteboard's answer of 4 does not change the
    // result 0, and the stream is still told. An array instead of an object is refused before any
    // call.
    const Case cases[] = {
        {MediaDeviceSetAiOutParam, kDeviceAiOut, "{}", {}, 0, {"aiqueue 4294967295", "airate 0"}, {}},
        {MediaDeviceSetAiOutParam, kDeviceAiOut, "{\"queueId\": 5, \"frameRate\": 25}", {}, 0,
         {"aiqueue 5", "airate 25"}, {}},
        {MediaDeviceSetAiOutParam, kDeviceAiOut, "{}", {{"aiqueue", 1}}, -1, {"aiqueue 4294967295"}, {}},
        {MediaDeviceSetAiOutParam, kDeviceAiOut, "{}", {{"airate", 1}}, -1, {"aiqueue 4294967295", "airate 0"}, {}},
        {MediaDeviceSetCameraParam, kDeviceCamera, "{\"queueId\": 12}", {}, 0, {"camqueue 12"}, {}},
        {MediaDeviceSetCameraParam, kDeviceCamera, "{\"frameRate\": 12}", {}, -1, {}, {}},
        {MediaDeviceSetCameraParam, kDeviceCamera, "{\"queueId\": 12}", {{"camqueue", 3}}, -1, {"camqueue 12"}, {}},
        {MediaDeviceSetWhiteBoardParam, kDeviceWhiteboard, "{\"pen\": 1}", {{"wbapply", 4}}, 0,
         {"wbapply {\"pen\": 1}"}, {"params " + id + " "}},
        {MediaDeviceSetWhiteBoardParam, kDeviceWhiteboard, "[1]", {}, -1, {}, {}},
        // The application control's own answer (7) is not read, and the stream is not told.
        {MediaDeviceSet3rdParam, kDevice3rdIn, "{\"app\": 1}", {}, 0, {}, {"app apply app"}},
        {MediaDeviceSet3rdParam, kDevice3rdIn, "[1]", {}, -1, {}, {}},
        // Not a control of this stream.
        {MediaDeviceSetAiOutParam, kDeviceTransfer, "{}", {}, -1, {}, {}},
        {MediaDeviceSetCameraParam, kDeviceTransfer, "{\"queueId\": 1}", {}, -1, {}, {}},
        {MediaDeviceSetWhiteBoardParam, kDeviceTransfer, "{}", {}, -1, {}, {}},
        {MediaDeviceSet3rdParam, kDeviceTransfer, "{}", {}, -1, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(MediaDeviceTypeName(static_cast<int>(c.type))) + " " + c.json);
        ClearCalls();
        // The map is replaced as a whole, so a failure scripted for one case does not reach the
        // next.
        Devices().results = c.results;
        EXPECT_EQ(c.setter(stream, static_cast<int>(c.type), c.json), c.result);
        EXPECT_EQ(Devices().Calls(), c.deviceCalls);
        EXPECT_EQ(Script().Calls(), c.streamCalls);
    }
    EXPECT_TRUE(HasLine("MediaDeviceSetAiOutParam|set frame queue failed!"));
    EXPECT_TRUE(HasLine("MediaDeviceSetCameraParam|param has no queueId."));
    EXPECT_TRUE(HasLine("MediaDeviceSetWhiteBoardParam|InitMembers failed, deviceType DEVICE_WB, streamId " + id + "."));
    EXPECT_TRUE(HasLine("MediaDeviceSetWhiteBoardParam|get controller failed, deviceType:DEVICE_TRANSFER, streamId " +
                        id + "."));
    EXPECT_TRUE(HasLine("MediaDeviceSet3rdParam|get controller failed, deviceType:DEVICE_TRANSFER"));
}

// picPath is required and sourceDeviceId is optional. The picture is set first and the source id
// after it; a text with just the source id fails without calling the device.
TEST_F(DeviceParams, VirtualInputNeedsAPicturePath)
{
    MediaStream &stream = FromSource(kDeviceVirtualIn);
    struct Case {
        const char *json;
        int result;
        std::vector<std::string> calls;
    };
    // 17891329 is 0x1110001 in decimal, and it is passed on in the same form.
    const Case cases[] = {
        {"{\"picPath\": \"/tmp/a.png\"}", 0, {"image /tmp/a.png"}},
        {"{\"picPath\": \"b.png\", \"sourceDeviceId\": 17891329}", 0, {"image b.png", "imagesource 17891329"}},
        {"{\"sourceDeviceId\": 1}", -1, {}},
        {"{", -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        ClearCalls();
        EXPECT_EQ(MediaDeviceSetVirtualInParam(stream, static_cast<int>(kDeviceVirtualIn), c.json), c.result);
        EXPECT_EQ(Devices().Calls(), c.calls);
    }
    EXPECT_TRUE(HasLine("MediaDeviceSetVirtualInParam|param has not member named \"picPath\""));
    // This stream has no source control, so the call fails whatever the text holds.
    EXPECT_EQ(MediaDeviceSetVirtualInParam(StreamWith(0x4010000, {}), static_cast<int>(kDeviceVirtualIn), "{}"), -1);
    // A source of another kind is not taken for a picture source.
    ClearCalls();
    EXPECT_EQ(MediaDeviceSetVirtualInParam(FromSource(0x1170000), static_cast<int>(kDeviceVirtualIn),
                                           "{\"picPath\": \"p\"}"),
              -1);
    EXPECT_TRUE(HasLine("MediaDeviceSetVirtualInParam|get virtual interface failed!"));
    EXPECT_TRUE(Devices().Calls().empty());
}

// Both reads build the same kind of JSON from the device list, the selected device and some fixed
// fields. They differ in the order of the ids, in IOType and in isMute, which the microphone alone
// reports.
TEST_F(DeviceParams, MicAndSpeakerReadsAndTheExactFit)
{
    // The ids are given in descending order, so that a sorted answer can be told from one in the
    // device's own order.
    Devices().micIds = {0x10e0002, 0x10e0001};
    Devices().speakerIds = {0x10f0003, 0x10f0001};
    Devices().selected = 0x10e0001;
    Devices().micMute = true;
    char out[1024];
    ASSERT_EQ(MediaDeviceGetMicParam(static_cast<int>(kDeviceMic), out, sizeof(out)), 0);
    MediaJson mic = Parse(out);
    EXPECT_EQ(mic["typeName"].AsString(), "MIC");
    EXPECT_EQ(mic["deviceType"].AsInt(), static_cast<int>(kDeviceMic));
    EXPECT_EQ(mic["mediaType"].AsInt(), 0);
    EXPECT_EQ(mic["IOType"].AsInt(), 0);
    EXPECT_EQ(mic["deviceNum"].AsUInt(), 2u);
    EXPECT_EQ(mic["selectedDeviceId"].AsUInt(), 0x10e0001u);
    EXPECT_TRUE(mic["isMute"].AsBool());
    ASSERT_EQ(mic["deviceInfo"].Size(), 2);
    EXPECT_EQ(mic["deviceInfo"][0]["deviceId"].AsUInt(), 0x10e0002u);  // the device's own order
    EXPECT_EQ(mic["deviceInfo"][1]["deviceId"].AsUInt(), 0x10e0001u);

    // Room for the text but not for its terminator: nothing is written.
    const uint32_t length = static_cast<uint32_t>(std::strlen(out));
    // The buffer has exactly the length of the text and no room for the terminator. It is filled
    // with 'x' so that even a partial write would be seen.
    std::vector<char> exact(length, 'x');
    EXPECT_EQ(MediaDeviceGetMicParam(static_cast<int>(kDeviceMic), exact.data(), length), -1);
    EXPECT_EQ(std::string(exact.begin(), exact.end()), std::string(length, 'x'));
    EXPECT_TRUE(HasLine("MediaDeviceGetMicParam|json string length greater than datalen"));

    // No device is selected. The signed -1 appears in the JSON as the unsigned 0xFFFFFFFF.
    Devices().selected = -1;
    ASSERT_EQ(MediaDeviceGetSpeakerParam(static_cast<int>(kDeviceSpeaker), out, sizeof(out)), 0);
    MediaJson speaker = Parse(out);
    EXPECT_EQ(speaker["typeName"].AsString(), "SPEAKER");
    EXPECT_EQ(speaker["IOType"].AsInt(), 1);
    // The mute state set above for the microphone must not turn up here.
    EXPECT_FALSE(speaker.IsMember("isMute"));
    EXPECT_EQ(speaker["selectedDeviceId"].AsUInt(), 0xFFFFFFFFu);
    EXPECT_EQ(speaker["deviceInfo"][0]["deviceId"].AsUInt(), 0x10f0001u);  // sorted by the device
    EXPECT_EQ(MediaDeviceGetSpeakerParam(static_cast<int>(kDeviceSpeaker), out, 10), -1);
    EXPECT_TRUE(HasLine("MediaDeviceGetSpeakerParam|json string length greater than speakerInfoStr.length()["));

    // No media is registered for this type in the plug-in, so the read ends at the lookup.
    EXPECT_EQ(MediaDeviceGetMicParam(0x1120000, out, sizeof(out)), -1);
    EXPECT_TRUE(HasLine("MediaDeviceGetMicParam|get media failed, devType:" + std::to_string(0x1120000)));
}

// The list is built from the camera's ports. Having no port is a valid answer with deviceNum 0,
// but a port that cannot be read fails the whole call.
TEST_F(DeviceParams, CameraReadListsItsPorts)
{
    char out[1024];
    ASSERT_EQ(MediaDeviceGetCameraParam(static_cast<int>(kDeviceCamera), out, sizeof(out)), 0);
    MediaJson none = Parse(out);
    EXPECT_EQ(none["deviceNum"].AsUInt(), 0u);
    EXPECT_FALSE(none.IsMember("deviceInfo"));  // no empty array either
    EXPECT_EQ(none["typeName"].AsString(), "CAMERA");
    EXPECT_EQ(none["mediaType"].AsInt(), 1);

    Devices().cameraPorts = {0x1010001, 0x1010002};
    ASSERT_EQ(MediaDeviceGetCameraParam(static_cast<int>(kDeviceCamera), out, sizeof(out)), 0);
    MediaJson two = Parse(out);
    EXPECT_EQ(two["deviceNum"].AsUInt(), 2u);
    EXPECT_EQ(two["deviceInfo"][1]["deviceId"].AsUInt(), 0x1010002u);

    // The second port has id 0. One bad port is enough for -1, even though the first one is good.
    Devices().cameraPorts = {0x1010001, 0};
    // The buffer still holds the text of the last read, so it is overwritten to show that the
    // failing call writes nothing.
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(MediaDeviceGetCameraParam(static_cast<int>(kDeviceCamera), out, sizeof(out)), -1);
    EXPECT_EQ(out[0], 'x');
}

// The answer has fixed fields and the name of the queue server. The name differs between runs, so
// the test takes it from the answer instead of expecting a given text.
TEST_F(DeviceParams, ServerReadNamesTheQueueServer)
{
    char out[512];
    ASSERT_EQ(MediaDeviceGetServerParam(0x1800000, out, sizeof(out)), 0);
    MediaJson server = Parse(out);
    // 18087936 is 0x1140000, so the answer does not repeat the type 0x1800000 that was passed in.
    EXPECT_EQ(server["deviceType"].AsUInt(), 18087936u);
    EXPECT_EQ(server["mediaType"].AsInt(), 2);
    EXPECT_EQ(server["IOType"].AsInt(), 2);
    EXPECT_EQ(server["deviceNum"].AsInt(), 0);
    const std::string name = server["typeName"].AsString();
    EXPECT_TRUE(HasLine("MediaDeviceGetServerParam|get server name succeed, " + name));
    // There are two length checks with different log lines. A buffer as long as the name fails the
    // first; one as long as the whole text passes it and fails the second, as the terminator has
    // no room.
    EXPECT_EQ(MediaDeviceGetServerParam(0x1800000, out, static_cast<uint32_t>(name.size())), -1);
    EXPECT_TRUE(HasLine("MediaDeviceGetServerParam|json string length greater than datalen"));
    EXPECT_EQ(MediaDeviceGetServerParam(0x1800000, out, static_cast<uint32_t>(std::strlen(out))), -1);
    EXPECT_TRUE(HasLine("MediaDeviceGetServerParam|param length "));
}

// The reads by id copy one device's text into the caller's buffer, and the reads by type append
// one element per device to a JSON value. They differ in what an empty list means: an error for
// video ports, a success for the mutex group.
TEST_F(DeviceParams, ReadsByIdAndByType)
{
    char out[64];
    ASSERT_EQ(MediaDeviceGetVideoDevParamById(static_cast<int>(kDeviceCamera), 0x1010001, out, sizeof(out)), 0);
    EXPECT_STREQ(out, "{\"id\":16842753}");
    // The text {"id":16842753} has 15 characters and needs 16 bytes, so 15 is one too few.
    EXPECT_EQ(MediaDeviceGetCamInParamById(static_cast<int>(kDeviceCamera), 0x1010001, out, 15), -1);
    EXPECT_TRUE(HasLine("MediaDeviceGetCamInParamById|json string length greater than datalen, devType:" +
                        std::to_string(kDeviceCamera)));
    EXPECT_EQ(MediaDeviceGetVideoDevParamById(static_cast<int>(kDeviceCamera), 0x1010001, out, -1), -1);
    EXPECT_EQ(MediaDeviceGetVideoDevParamById(0x1030000, 1, out, sizeof(out)), -1);

    Devices().micIds = {0x10e0001, 0x10e0002, 0x10e0003};
    // The second of three microphones gives an empty text, which lets the walk by type be seen to
    // stop in the middle.
    Devices().emptyInfo = {0x10e0002};
    EXPECT_EQ(MediaDeviceGetMicParamById(static_cast<int>(kDeviceMic), 0x10e0002, out, sizeof(out)), -1);
    EXPECT_TRUE(HasLine("MediaDeviceGetMicParamById|get mic info failed!"));
    // The walk stops at the empty entry and keeps what it appended.
    MediaJson mics;
    EXPECT_EQ(MediaDeviceGetMicParamByType(static_cast<int>(kDeviceMic), 0, mics), -1);
    ASSERT_EQ(mics["deviceInfo"].Size(), 1);
    EXPECT_EQ(mics["deviceInfo"][0]["id"].AsUInt(), 0x10e0001u);

    // The ids are given in descending order, and the answer must start with the smaller one.
    Devices().speakerIds = {0x10f0002, 0x10f0001};
    MediaJson speakers;
    EXPECT_EQ(MediaDeviceGetSpkParamByType(static_cast<int>(kDeviceSpeaker), 0, speakers), 0);
    ASSERT_EQ(speakers["deviceInfo"].Size(), 2);
    EXPECT_EQ(speakers["deviceInfo"][0]["id"].AsUInt(), 0x10f0001u);

    MediaJson video;
    EXPECT_EQ(MediaDeviceGetVideoDevParamByType(static_cast<int>(kDeviceCamera), 0, video), -1);
    EXPECT_TRUE(HasLine("MediaDeviceGetVideoDevParamByType|get port fail, devType:" + std::to_string(kDeviceCamera)));
    Devices().cameraPorts = {0x1010001, 0x1010002};
    // The same JSON value is used again after the failed read; two elements show that the failure
    // had added none.
    EXPECT_EQ(MediaDeviceGetVideoDevParamByType(static_cast<int>(kDeviceCamera), 0, video), 0);
    EXPECT_EQ(video["deviceInfo"].Size(), 2);

    // A group without devices appends nothing and succeeds.
    MediaJson group;
    EXPECT_EQ(MediaDeviceGetMutexGroupByType(static_cast<int>(kDeviceCamera), 0, group), 0);
    EXPECT_FALSE(group.IsMember("deviceInfo"));
    EXPECT_TRUE(HasLine("MediaDeviceGetMutexGroupByType|no device found:" + std::to_string(kDeviceCamera)));
    // The middle entry has no deviceId and is skipped, so three entries give two elements. The ids
    // are read from "deviceId" but appear in the answer under "id", with 9 at index 1.
    Devices().deviceInfo = "{\"deviceInfo\": [{\"deviceId\": 7}, {\"other\": 1}, {\"deviceId\": 9}]}";
    EXPECT_EQ(MediaDeviceGetMutexGroupByType(static_cast<int>(kDeviceCamera), 0, group), 0);
    ASSERT_EQ(group["deviceInfo"].Size(), 2);
    EXPECT_EQ(group["deviceInfo"][1]["id"].AsUInt(), 9u);
}

// The stream is created without controls and has no such parameters to give, so the read reports
// -1 and logs the null parameter.
TEST_F(DeviceParams, EptzReadGivesTheStreamsOwnParameters)
{
    MediaStream &stream = StreamWith(0x4010000, {});
    char out[32];
    EXPECT_EQ(MediaGetEptzParam(stream, 0x1110000, out, sizeof(out)), -1);
    EXPECT_TRUE(HasLine("MediaGetEptzParam|param is nullptr!"));
}
