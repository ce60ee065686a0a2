// Transmission parameters, flow control, devices and CHR records against the scripted service.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <mutex>

#include "media_client_internal.h"
#include "scripted_service.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_wait.h"

using namespace mcc_test;

namespace {

using Requests = ServiceTest;

TEST_F(Requests, TransmissionParametersTravelAsTypedJson)
{
    VyraMediaTransmissionParam p;
    std::memset(&p, 0, sizeof(p));
    p.userContextId = 11u;
    p.maxChannelBandwidth = 4000000000u;
    p.payload = 96u;
    p.recvMode = -3;
    std::strcpy(p.localAddress, "10.1.2.3");
    p.localRtpPort = 5004u;
    p.localRtcpPort = 5005u;
    p.isAutoRemoteAddress = 1u;
    std::strcpy(p.remoteAddress, "10.9.8.7");
    p.remoteRtpPort = 6004u;
    p.remoteRtcpPort = 6005u;
    EXPECT_EQ(VyraMediaSetTransmissionParam(3u, &p), 0);
    ASSERT_TRUE(Service::WaitRequests(STREAM_SET_PARAM, 1u));
    Bytes body = Service::RequestsOf(STREAM_SET_PARAM)[0].body;
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 8), Le().U32(3u).U32(0x3000000u).Get());
    Json::Value v = BodyJson(body, 12u);
    EXPECT_TRUE(v["userContextId"].isUInt());
    EXPECT_EQ(v["userContextId"].asUInt(), 11u);
    EXPECT_EQ(v["maxChannelBandwidth"].asUInt(), 4000000000u);
    EXPECT_EQ(v["payload"].asUInt(), 96u);
    EXPECT_TRUE(v["recvMode"].isInt());
    EXPECT_EQ(v["recvMode"].asInt(), -3);
    EXPECT_TRUE(v["isAutoRemoteAddress"].isBool());
    EXPECT_TRUE(v["isAutoRemoteAddress"].asBool());
    EXPECT_EQ(v["localRtp"]["addressStr"].asString(), "10.1.2.3");
    EXPECT_EQ(v["localRtcp"]["addressStr"].asString(), "10.1.2.3");
    EXPECT_EQ(v["localRtp"]["port"].asUInt(), 5004u);
    EXPECT_EQ(v["localRtcp"]["port"].asUInt(), 5005u);
    EXPECT_EQ(v["remoteRtp"]["addressStr"].asString(), "10.9.8.7");
    EXPECT_EQ(v["remoteRtcp"]["addressStr"].asString(), "10.9.8.7");
    EXPECT_EQ(v["remoteRtcp"]["port"].asUInt(), 6005u);
    EXPECT_EQ(v.size(), 9u);
    Service::Reset();
    EXPECT_EQ(VyraMediaSetTransmissionParam(VYRA_MEDIA_INVALID_STREAM, &p), 16010004);
    EXPECT_EQ(VyraMediaSetTransmissionParam(3u, nullptr), 16010004);
    EXPECT_TRUE(Service::Requests().empty());
}

TEST_F(Requests, FeaturesByType)
{
    VyraMediaTransmissionFeature f;
    std::memset(&f, 0, sizeof(f));
    f.type = 2;
    f.u.multiplex.rtpMultiplexLen = 4u;
    f.u.multiplex.rtpMultiplexId = 0x1234567890ull;
    f.u.multiplex.rtcpRxMultiplexId = 7u;
    EXPECT_EQ(VyraMediaSetTransmissionFeatures(1u, &f), 0);
    std::memset(&f, 0, sizeof(f));
    f.type = 5;
    f.u.keepAlive.pt = 101u;
    f.u.keepAlive.interval = 15u;
    std::strcpy(f.u.keepAlive.addr, "1.2.3.4");
    f.u.keepAlive.port = 1719u;
    EXPECT_EQ(VyraMediaSetTransmissionFeatures(1u, &f), 0);
    f.type = 6;
    EXPECT_EQ(VyraMediaSetTransmissionFeatures(1u, &f), 0);
    ASSERT_TRUE(Service::WaitRequests(STREAM_SET_PARAM, 3u));
    std::vector<Request> r = Service::RequestsOf(STREAM_SET_PARAM);
    Json::Value mux = BodyJson(r[0].body, 12u);
    EXPECT_EQ(mux["rtpMultiplexId"].asUInt64(), 0x1234567890ull);
    EXPECT_EQ(mux["rtcpRxMultiplexId"].asUInt64(), 7u);
    EXPECT_EQ(mux.size(), 6u);
    Json::Value keep = BodyJson(r[1].body, 12u)["H460keepAlive"];
    EXPECT_EQ(keep["pt"].asUInt(), 101u);
    EXPECT_EQ(keep["addr"].asString(), "1.2.3.4");
    EXPECT_EQ(keep["port"].asUInt(), 1719u);
    Json::Value empty = BodyJson(r[2].body, 12u);
    EXPECT_TRUE(empty.isObject());
    EXPECT_EQ(empty.size(), 0u);
}

TEST_F(Requests, FlowControlRequests)
{
    Service::Answer(STREAM_CONTROL, Word(0));
    EXPECT_EQ(VyraMediaRequestFlowControl(5u, 2048u), 0);
    Json::Value one = BodyJson(Service::RequestsOf(STREAM_CONTROL)[0].body, 8u);
    EXPECT_EQ(one["cmd"].asString(), "flowControlReq");
    EXPECT_EQ(one["param"]["bitrate"].asUInt(), 2048u);
    VyraMediaFlowControlEntry entries[33];
    for (uint32_t i = 0; i < 33u; ++i) {
        entries[i] = {100u + i, 1000u * i};
    }
    Service::Reset();
    EXPECT_EQ(VyraMediaRequestMultiFlowControl(33u, entries), -1);
    EXPECT_EQ(VyraMediaRequestMultiFlowControl(0u, entries), -1);
    EXPECT_TRUE(Service::Requests().empty());
    Service::Answer(STREAM_CONTROL, Word(4));
    EXPECT_EQ(VyraMediaRequestMultiFlowControl(32u, entries), 4);
    std::vector<Request> r = Service::RequestsOf(STREAM_CONTROL);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Bytes(r[0].body.begin(), r[0].body.begin() + 4), Le().U32(100u).Get());
    Json::Value multi = BodyJson(r[0].body, 8u);
    ASSERT_EQ(multi["param"].size(), 32u);
    for (Json::ArrayIndex i = 0; i < 32u; ++i) {
        EXPECT_EQ(multi["param"][i]["streamId"].asUInt(), 100u + i);
        EXPECT_EQ(multi["param"][i]["bitrate"].asUInt(), 1000u * i);
    }
}

TEST_F(Requests, TransmissionReadAndLocalAddresses)
{
    VyraMediaTransmissionParam p;
    std::memset(&p, 0x11, sizeof(p));
    VyraMediaTransmissionParam back;
    std::memset(&back, 0x22, sizeof(back));
    Service::Answer(GET_TRANS_PARAM, Le().U32(0u).Raw(&back, sizeof(back)));
    EXPECT_EQ(VyraMediaGetTransmissionParam(2u, &p), 0);
    EXPECT_EQ(std::memcmp(&p, &back, sizeof(p)), 0);
    EXPECT_EQ(Service::RequestsOf(GET_TRANS_PARAM)[0].body.size(), 3980u);
    Service::Answer(GET_TRANS_PARAM, Le().U32(0u).Zero(3975));
    EXPECT_EQ(VyraMediaGetTransmissionParam(2u, &p), -1);
    EXPECT_EQ(VyraMediaGetTransmissionParam(VYRA_MEDIA_INVALID_STREAM, &p), 16010004);

    VyraMediaLocalAddress req;
    std::memset(&req, 0, sizeof(req));
    std::strcpy(req.ip, "192.168.1.5");
    req.port3 = 2222u;
    req.port4 = 2231u;
    VyraMediaLocalAddress answer;
    std::memset(&answer, 0x7E, sizeof(answer));
    VyraMediaLocalAddress granted = req;
    granted.rtpPort = 30000u;
    Service::Answer(REQ_LOCAL_ADDRESS, Le().U32(9u).Raw(&granted, sizeof(granted)));
    EXPECT_EQ(VyraMediaRequestLocalAddress(&req, &answer), 9);
    EXPECT_EQ(answer.rtpPort, 0x7E7Eu) << "a refused request leaves the answer untouched";
    Service::Answer(REQ_LOCAL_ADDRESS, Le().U32(0u).Raw(&granted, sizeof(granted)));
    EXPECT_EQ(VyraMediaRequestLocalAddress(&req, &answer), 0);
    EXPECT_EQ(answer.rtpPort, 30000u);
    EXPECT_EQ(Service::RequestsOf(REQ_LOCAL_ADDRESS)[0].body, Le().Raw(&req, sizeof(req)).Get());
    EXPECT_EQ(VyraMediaRequestLocalAddress(nullptr, &answer), 16010008);
    EXPECT_EQ(VyraMediaFreeLocalAddress(nullptr), 16010008);
    EXPECT_EQ(VyraMediaRequestFlowByWebServer(nullptr), 16010008);
    Service::Answer(FREE_LOCAL_ADDRESS, Le().U32(3u).U32(0u));
    EXPECT_EQ(VyraMediaFreeLocalAddress(&req), 3);
    Service::Answer(DISPATCH_MIDSCREEN_FLOW_CONTROL, Word(0));
    const uint32_t flow[2] = {7u, 8u};
    EXPECT_EQ(VyraMediaRequestFlowByWebServer(flow), 0);
    EXPECT_EQ(Service::RequestsOf(DISPATCH_MIDSCREEN_FLOW_CONTROL)[0].body, Le().U32(7u).U32(8u).Get());
    EXPECT_EQ(VyraMediaRequestFreeLocalAddress(), 16000003);
    EXPECT_EQ(VyraMediaGetRealTransmissionInfo(), 16000003);
}

TEST_F(Requests, PostedTransmissionBodies)
{
    VyraMediaLineInfo line = {0x01020304u, 5u, 6u, 7u, 0xEEu};
    EXPECT_EQ(VyraMediaSetTransmissionLineParam(9u, &line), 0);
    EXPECT_EQ(VyraMediaSetLineLogThreshold(1u, 2u, 3u, 4u), 0);
    EXPECT_EQ(VyraMediaMsgDispatch("abc", 3u), 0);
    ASSERT_TRUE(Service::WaitRequests(DISPATCH_MSG, 1u));
    ASSERT_TRUE(Service::WaitRequests(SET_LINE_PARAM, 1u));
    ASSERT_TRUE(Service::WaitRequests(SET_LOG_PRINT_TH, 1u));
    EXPECT_EQ(Service::RequestsOf(SET_LINE_PARAM)[0].body, Le().U32(9u).U32(0x01020304u).U8(5).U8(6).U8(7).U8(0).Get());
    EXPECT_EQ(Service::RequestsOf(SET_LOG_PRINT_TH)[0].body, Le().U32(1u).U32(2u).U32(3u).U32(4u).Get());
    EXPECT_EQ(Service::RequestsOf(DISPATCH_MSG)[0].body, Le().U32(3u).U8('a').U8('b').U8('c').Get());
    EXPECT_EQ(VyraMediaSetTransmissionLineParam(9u, nullptr), -1);
}

TEST_F(Requests, DeviceDescriptionsAndTypes)
{
    char info[8];
    Service::Answer(DEVICES_INFO, Le().U32(0u).U32(3u).Text("{}"));
    EXPECT_EQ(VyraMediaGetDevicesInfo(0x1140000u, info, sizeof(info)), 0);
    EXPECT_STREQ(info, "{}");
    EXPECT_EQ(Service::RequestsOf(DEVICES_INFO)[0].body, Le().U32(0x1140000u).U32(8u).Get());
    Service::Answer(DEVICES_INFO_ID, Le().U32(0u).U32(9u).Zero(9));
    EXPECT_EQ(VyraMediaGetDeviceInfoById(1u, info, sizeof(info)), -1);
    VyraMediaDeviceTypeList list;
    std::memset(&list, 0, sizeof(list));
    list.listNum = 32u;
    for (uint32_t i = 0; i < 32u; ++i) {
        list.deviceTypeList[i] = 0x1000000u + i;
    }
    list.info = info;
    list.infoLen = sizeof(info);
    Service::Answer(DEVICE_INFO_TYPE, Le().U32(4u).U32(0u));
    EXPECT_EQ(VyraMediaGetDevicesInfoByType(list), 4);
    Le body;
    body.U32(32u);
    for (uint32_t i = 0; i < 32u; ++i) {
        body.U32(0x1000000u + i);
    }
    body.U32(8u);
    EXPECT_EQ(Service::RequestsOf(DEVICE_INFO_TYPE)[0].body, body.Get());
    list.listNum = 33u;
    EXPECT_EQ(VyraMediaGetDevicesInfoByType(list), -1);
    EXPECT_EQ(Service::RequestsOf(DEVICE_INFO_TYPE).size(), 1u);

    uint32_t types[4] = {0};
    Service::Answer(DEVICE_GET_AVAILABLE_TYPE, Le().U32(2u).U32(11u).U32(12u).U32(0u).U32(0u));
    EXPECT_EQ(VyraMediaGetAvailableDeviceType(4u, types), 2u);
    EXPECT_EQ(types[1], 12u);
    Service::Answer(DEVICE_GET_AVAILABLE_TYPE, Le().U32(9u).U32(1u).U32(2u).U32(3u).U32(4u));
    EXPECT_EQ(VyraMediaGetAvailableDeviceType(4u, types), 4u);
    Service::Answer(DEVICE_GET_AVAILABLE_TYPE, Le().U32(9u).U32(1u).U32(2u).U32(3u));
    EXPECT_EQ(VyraMediaGetAvailableDeviceType(4u, types), 0u);
    Service::Answer(BYOM_CAP, Word(7));
    EXPECT_TRUE(VyraMediaGetByomIsSupported());
    Service::Answer(BYOM_CAP, Word(0));
    EXPECT_FALSE(VyraMediaGetByomIsSupported());
    Service::Answer(DEVICE_TYPE_ID, Word(0x1050000));
    EXPECT_EQ(VyraMediaDeviceIdType(0x1050001u), 0x1050000u);
    Service::Answer(DEVICE_AVAILABLE_NUM, Le().U8(1));
    EXPECT_EQ(VyraMediaGetAvailableDeviceNum(), 0u);
}

TEST_F(Requests, HeaderWordsAndCallbackBodies)
{
    Service::Answer(SET_PRIVACY_COVER, Word(0));
    EXPECT_EQ(VyraMediaSetPrivacyCoverState(0x100u), 0);
    EXPECT_EQ(VyraMediaSetPrivacyCoverState(0x1FFu), 0);
    std::vector<Request> cover = Service::RequestsOf(SET_PRIVACY_COVER);
    ASSERT_EQ(cover.size(), 2u);
    EXPECT_EQ(cover[0].params[0], 0u);
    EXPECT_EQ(cover[1].params[0], 0xFFu);
    EXPECT_TRUE(cover[0].body.empty());
    EXPECT_EQ(VyraMediaSetSpeakerMode(0x1030001u, 3u), 0);
    ASSERT_TRUE(Service::WaitRequests(SET_SPEAKER_MODE, 1u));
    Request mode = Service::RequestsOf(SET_SPEAKER_MODE)[0];
    EXPECT_EQ(mode.params[0], 0x1030001u);
    EXPECT_EQ(mode.params[1], 3u);
    EXPECT_TRUE(mode.body.empty());
    auto cb = reinterpret_cast<VyraMediaVideoCallback>(&VyraMediaInitialize);
    EXPECT_EQ(VyraMediaSetVideoCallback(5u, cb), 0);
    EXPECT_EQ(VyraMediaSetAudioCallback(1u, 2u, 3u, 4u, cb), 0);
    EXPECT_EQ(VyraMediaSetVideoCallback(5u, nullptr), 16010004);
    ASSERT_TRUE(Service::WaitRequests(SET_AUDIO_CALLBACK, 1u));
    uintptr_t addr = reinterpret_cast<uintptr_t>(cb);
    EXPECT_EQ(Service::RequestsOf(SET_VIDEO_CALLBACK)[0].body, Le().U32(5u).U64(addr).Get());
    EXPECT_EQ(Service::RequestsOf(SET_AUDIO_CALLBACK)[0].body, Le().U32(1u).U32(2u).U32(3u).U32(4u).U64(addr).Get());
}

TEST_F(Requests, CameraAndRecords)
{
    VyraMediaCamPTZValue v = {{1, -2, 3, -4}, -5};
    Service::Answer(DEVICE_SET_CAMPTZ_VALUE, Word(16010044));
    EXPECT_EQ(VyraMediaSetCamPTZValueAccurate(6u, v), 16010006);
    EXPECT_EQ(Service::RequestsOf(DEVICE_SET_CAMPTZ_VALUE)[0].body, Le().U32(6u).Zero(4).Raw(&v, 24).Get());
    VyraMediaCamPTZValue got = v;
    VyraMediaCamPTZValue back = {{9, 9, 9, 9}, 9};
    Service::Answer(DEVICE_GET_CAMPTZ_VALUE, Le().Raw(&back, 24));
    EXPECT_EQ(VyraMediaGetCamPTZValueAccurate(6u, &got), 0);
    EXPECT_EQ(got.value64, 9);
    Service::Answer(DEVICE_GET_CAMPTZ_VALUE, Le().Zero(23));
    EXPECT_EQ(VyraMediaGetCamPTZValueAccurate(6u, &got), 16010005);
    // A camera that cannot be read gets no answer: the call ends at its time-out.
    SetBusTimeout(100u);
    Service::Silence(DEVICE_GET_CAMPTZ_VALUE);
    EXPECT_EQ(VyraMediaGetCamPTZValueAccurate(6u, &got), 16010005);
    SetBusTimeout(0u);
    EXPECT_EQ(VyraMediaGetCamPTZValueAccurate(6u, nullptr), 16010004);

    std::vector<uint8_t> cap(1788u, 0u);
    Service::Answer(CAMERA_CAP, Le().Zero(1787));
    EXPECT_EQ(VyraMediaGetCamCapability(1u, cap.data()), -1);
    Service::Answer(CAMERA_CAP, Le().U8(0x42).Zero(1787));
    EXPECT_EQ(VyraMediaGetCamCapability(1u, cap.data()), 0);
    EXPECT_EQ(cap[0], 0x42u);
    std::vector<uint8_t> modes(17156u, 0u);
    Service::Answer(GET_SPEAKER_MODE, Le().U8(0x43).Zero(17155));
    EXPECT_EQ(VyraMediaGetSpeakerModeList(modes.data()), 0);
    EXPECT_EQ(modes[0], 0x43u);
    Service::Answer(VERIFG_IMAGE, Word(0));
    uint8_t req[28];
    std::memset(req, 0x31, sizeof(req));
    EXPECT_EQ(VyraMediaVerifyImage("/tmp/a.png", req), 0);
    EXPECT_EQ(Service::RequestsOf(VERIFG_IMAGE)[0].body, Le().Raw(req, 28).U32(11u).Text("/tmp/a.png").Get());
    EXPECT_EQ(VyraMediaDeviceControlByType(), 16000003);
    EXPECT_EQ(VyraMediaGetFilterWindowMaxNum(), -1);
}

TEST_F(Requests, ChrRecords)
{
    std::vector<uint8_t> records(64u * 272u, 0u);
    uint32_t count = 99u;
    const uint32_t ids[3] = {1u, 2u, 3u};
    Service::Answer(CHR_STREAM_GET_PARAM, Le().U32(0u).U32(2u).U32(544u).Zero(272).U8(0x44).Zero(271));
    EXPECT_EQ(VyraMediaStreamGetChrParameters(3u, ids, records.data(), &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(records[272], 0x44u);
    EXPECT_EQ(Service::RequestsOf(CHR_STREAM_GET_PARAM)[0].body, Le().U32(3u).U32(1u).U32(2u).U32(3u).Zero(97 * 4).Get());
    Service::Answer(CHR_STREAM_GET_PARAM, Le().U32(static_cast<uint32_t>(-1)).U32(0u).U32(0u));
    count = 99u;
    EXPECT_EQ(VyraMediaStreamGetChrParameters(3u, ids, records.data(), &count), 16010006);
    EXPECT_EQ(count, 0u);
    Service::Reset();
    std::vector<uint32_t> many(101u, 1u);
    EXPECT_EQ(VyraMediaStreamGetChrParameters(101u, many.data(), records.data(), &count), 16010005);
    EXPECT_TRUE(Service::Requests().empty());
    // Too many records for the request's record size.
    Service::Answer(CHR_DEVICE_GET_PARAM, Le().U32(0u).U32(65u).U32(65u * 264u).Zero(65u * 264u));
    EXPECT_EQ(VyraMediaDeviceGetChrParameters(records.data(), &count), 16010006);
    Service::Answer(CHR_DEVICE_GET_PARAM, Le().U32(0u).U32(64u).U32(64u * 264u).Zero(64u * 264u));
    EXPECT_EQ(VyraMediaDeviceGetChrParameters(records.data(), &count), 0);
    EXPECT_EQ(count, 64u);
    EXPECT_TRUE(Service::RequestsOf(CHR_DEVICE_GET_PARAM)[0].body.empty());
    EXPECT_EQ(VyraMediaDeviceGetChrParameters(nullptr, &count), 16010004);
    // A count beyond the records the reply carries is refused: the caller would go through
    // records never written, or past its room for 64.
    for (uint32_t counted : {2u, 65u, 0xFFFFFFFFu}) {
        Service::Answer(CHR_DEVICE_GET_PARAM, Le().U32(0u).U32(counted).U32(264u).Zero(264u));
        count = 99u;
        EXPECT_EQ(VyraMediaDeviceGetChrParameters(records.data(), &count), 16010006) << counted;
        EXPECT_EQ(count, 0u) << counted;
    }
    Service::Answer(CHR_DEVICE_GET_PARAM, Le().U32(0u).U32(1u).U32(264u).Zero(264u));
    EXPECT_EQ(VyraMediaDeviceGetChrParameters(records.data(), &count), 0);
    EXPECT_EQ(count, 1u);
}

std::mutex g_heartLock;
std::vector<Bytes> g_beats;

TEST_F(Requests, HeartbeatCountsFromZeroThroughTheSleeper)
{
    vyra::test::BusTask heart("MediaCtlHeart", 64u, [](TagMsgBlock *msg) {
        std::lock_guard<std::mutex> guard(g_heartLock);
        const auto *p = static_cast<const uint8_t *>(msg->data);
        g_beats.emplace_back(p, p + msg->dataLen);
        return 0;
    });
    // White box: the thread as the start would run it, with the sleeper returning at once.
    {
        std::lock_guard<std::mutex> guard(g_heartLock);
        g_beats.clear();
    }
    SetFastSleep(true);
    // The counter starts at 0 with the process and is never reset.
    const uint32_t first = MediaCliHeartbeatNextSequence();
    MediaCliHeartbeatStart();
    ASSERT_TRUE(vyra::test::WaitFor([] {
        std::vector<uint32_t> s = Sleeps();
        return std::count(s.begin(), s.end(), 1000u) >= 3;
    }));
    MediaCliHeartbeatStop();
    ASSERT_TRUE(vyra::test::WaitFor([] {
        std::lock_guard<std::mutex> guard(g_heartLock);
        return g_beats.size() >= 3u;
    }));
    // The stopped thread ends at its next wake-up; only the client task's loop keeps the name.
    EXPECT_TRUE(vyra::test::WaitFor([] { return ThreadsNamed("MediaCtlCliTask") <= 1u; }));
    SetFastSleep(false);
    std::lock_guard<std::mutex> guard(g_heartLock);
    for (uint32_t i = 0; i < 3u; ++i) {
        EXPECT_EQ(g_beats[i], Le().U32(first + i).Get());
    }
    EXPECT_TRUE(HasLine("client fmea init succeed!"));
}

}  // namespace
