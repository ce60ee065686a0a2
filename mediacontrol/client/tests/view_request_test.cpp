// The layout, view, application, surface and platform requests: every request's id, whether its
// caller waits for the answer, and its exact body; then how each reads its reply.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>

#include "media_client_layout_internal.h"
#include "scripted_service.h"

using namespace mcc_test;

namespace {

using ViewRequests = ServiceTest;

VyraMediaViewAttribute Attribute()
{
    VyraMediaViewAttribute a;
    std::memset(&a, 0, sizeof(a));
    a.attr = {258, 2, -3, 4, -5, 6};
    a.isSelectScreen = 1u;
    a.screenId = 0x01020304u;
    return a;
}

VyraMediaTripleScreenInfo Triple()
{
    VyraMediaTripleScreenInfo t;
    std::memset(&t, 0, sizeof(t));
    t.layoutMode = 3u;
    t.viewCount = 2u;
    t.views[0].viewType = 259u;
    t.views[0].reserved[27] = 0xAAu;
    t.views[31].viewType = 771u;
    return t;
}

// The body of a JSON request: the text with its NUL, compared as JSON.
struct JsonBody {
    const char *json;
};

struct Row {
    const char *name;
    uint32_t id;
    bool sync;
    std::function<void()> call;
    Bytes body;            // exact body when json is null
    const char *json = nullptr;  // else the JSON the text must hold
    size_t jsonHead = 0;         // bytes before the text
    size_t jsonTail = 0;         // zero bytes after its NUL
};

const VyraMediaApplicationTask kTask = {"com.x.app", nullptr, 12};

std::vector<Row> Rows()
{
    static VyraMediaLayoutRequest *request = [] {
        VyraMediaLayoutRequest *r = VyraMediaCreateLayoutRequest(1536, 2, 2);
        VyraMediaViewInfo v = {};
        v.streamId = 3u;
        (void)VyraMediaSetGridViewToLayoutRequest(r, 1, 1, &v);
        return r;
    }();
    static std::string requestJson = request->json;
    static VyraMediaScreenInfo *screens = nullptr;
    static VyraMediaTripleScreenInfo triple;
    static VyraMediaTripleScreenInfo modes[2];
    static int modeCount = 0;
    static VyraMediaAvailableLayoutInfo *available = nullptr;
    static VyraMediaOutputCapabilities caps;
    static uint32_t queueId = 0u;
    static const VyraMediaApplicationTask tasks[2] = {{"a.b", "Main", 1}, {nullptr, "C", -2}};
    const VyraMediaViewAttribute attr = Attribute();
    const VyraMediaTripleScreenInfo t = Triple();
    const std::string activity = R"({"mode": 1536, "appTasks": [
        {"applicationInf": {"packageName": "a.b", "className": "Main"}, "taskId": 1},
        {"applicationInf": {"packageName": "", "className": "C"}, "taskId": -2}], "display": 1})";
    const std::string layoutBody = std::string(R"({"viewId": 7, "mode": 1536, "layoutInf": )") + requestJson + "}";
    static std::string keep[2];
    keep[0] = activity;
    keep[1] = layoutBody;
    Bytes attrBytes = Le().U32(7u).U32(258u).U32(2u).U32(static_cast<uint32_t>(-3)).U32(4u)
                          .U32(static_cast<uint32_t>(-5)).U32(6u).Zero(12).U8(1).Zero(3).U32(0x01020304u);
    Le tripleBytes;
    tripleBytes.U32(9u).U32(3u).U32(2u).U32(259u).Zero(27).U8(0xAAu);
    for (int i = 1; i < 31; ++i) {
        tripleBytes.Zero(32);
    }
    tripleBytes.U32(771u).Zero(28);
    return {
        {"set view attribute", SET_VIEW_ATTRIBUTE, true, [attr] { VyraMediaSetViewAttribute(7u, attr); }, attrBytes},
        {"set triple-screen view", SET_TRIPLE_SCREEN_VIEW, true, [t] { (void)VyraMediaSetTripleScreenView(9u, t); },
         tripleBytes},
        {"cancel layout", CANCEL_LAYOUT, true, [] { VyraMediaCancelLayout(0x11223344u); }, Le().U32(0x11223344u)},
        {"update layout", UPDATE_LAYOUT, false, [] { (void)VyraMediaUpdateLayoutMode(7u, request); }, {},
         keep[1].c_str(), 0u, 0u},
        {"get screen info", GET_SCREEN_INFO, true, [] { (void)VyraMediaGetScreenInfo(&screens); }, {}},
        {"get triple-screen view", GET_TRIPLE_SCREEN_INFO, true,
         [] { (void)VyraMediaGetTripleScreenView(2, &triple); }, {}, R"({"boxType": 2})", 0u, 0u},
        {"get triple modes", GET_TRIPLE_AVAILABLE_MODE_INFO, true,
         [] { (void)VyraMediaGetTripleAvailableMode(-1, modes, 2u, &modeCount); }, {}, R"({"boxType": -1})", 0u,
         0u},
        {"switch floating view", SWITCH_PIP_VIEW, false, [] { VyraMediaSwitchFloatingView(5u); }, Le().U32(5u)},
        {"can switch", CAN_SWITCH, true, [] { (void)VyraMediaCanSwitchScreen(); }, {}},
        {"switch", SWITCH, false, [] { VyraMediaSwitchScreen(); }, {}},
        {"clone", CLONE, false, [] { VyraMediaCloneScreen(true); }, Le().U8(1)},
        {"stop cloning", CLONE, false, [] { VyraMediaCloneScreen(false); }, Le().U8(0)},
        {"hide view", HIDE_VIEW, true, [] { VyraMediaHideView(6u, true); }, Le().U32(6u).U8(1).Zero(3)},
        {"maximize view", MAXIMIZE_VIEW, true, [] { VyraMediaMaximizeView(8u); }, Le().U32(8u)},
        {"clear attribute", CLEAR_ATTR, false, [] { VyraMediaClearViewAttribute(3u, 4u); }, Le().U32(3u).U32(4u)},
        {"replace stream", REPLACE_STRM, true, [] { VyraMediaReplaceViewStream(1u, 4000000000u); }, {},
         R"({"streamId": 1, "replacedStrmId": 4000000000})", 0u, 0u},
        {"available layouts", GET_AVAILABLE_INFO, true, [] { (void)VyraMediaGetAvailableLayoutInfo(&available); },
         {}},
        {"layout policy", SET_LAYOUT_POLICY, false, [] { (void)VyraMediaSetLayoutPolicy(2); }, Le().U32(2u)},
        {"output capabilities", OUTPUT_CAP, true, [] { (void)VyraMediaGetOutputCapabilities(&caps); },
         Le().Zero(5)},
        {"output policy", OUTPUT_POLICY, true, [] { (void)VyraMediaGetOutputPolicy(); }, {}},
        {"open application", OPEN_APPLICATION, false, [] { (void)VyraMediaOpenApplication(&kTask); }, {},
         R"({"packageName": "com.x.app", "className": ""})", 0u, 0u},
        {"return to application", RETURN_APPLICATION_VIEW, true,
         [] { (void)VyraMediaReturnApplicationView(&kTask); }, {},
         R"({"applicationInf": {"packageName": "com.x.app", "className": "", "taskId": 12}})", 0u, 0u},
        {"return home", RETURN_HOME_VIEW, true, [] { VyraMediaReturnHomeView(); }, {}},
        {"activity status", ACTIVITY_STATUS, true, [] { (void)VyraMediaActivityStatus(1536, tasks, 2u, 1); }, {},
         keep[0].c_str(), 0u, 0u},
        {"activity status without tasks", ACTIVITY_STATUS, true,
         [] { (void)VyraMediaActivityStatus(256, nullptr, 0u, 0); }, {}, R"({"mode": 256, "display": 0})", 0u, 0u},
        {"freeze", FREEZE_SHARE_APP, true, [] { (void)VyraMediaFreezeShareApplication(&kTask, true); }, {},
         R"({"className": "", "packageName": "com.x.app", "isFreeze": true})", 0u, 0u},
        {"application task", STREAM_SET_PARAMETERS, true, [] { (void)VyraMediaSetApplicationTask(0x4010002u, &kTask); },
         {}, R"({"paramType": "app", "paramInfo": {"taskId": 12, "className": "", "packageName": "com.x.app"}})",
         4u, 8u},
        {"surface view", SET_SURFACE_VIEW_INFO, false, [] { (void)VyraMediaSetSurfaceViewInfo("{\"cmd\": 1}"); },
         Le().Text("{\"cmd\": 1}")},
        {"clear surface view", SET_SURFACE_VIEW_INFO, false,
         [] { (void)VyraMediaClearSurfaceViewInfo("{\"cmd\": 1}"); }, Le().Text("{\"cmd\": 1}")},
        {"surface", SET_SURFACE_VIEW_INFO, false, [] { (void)VyraMediaSetSurfaceInfo("{\"surfaceId\": 2}"); },
         Le().Text("{\"surfaceId\": 2}")},
        {"clear surface", SET_SURFACE_VIEW_INFO, false, [] { VyraMediaClearSurfaceInfo("{\"surfaceId\": 2}"); },
         Le().Text("{\"surfaceId\": 2}")},
        {"buffer queue", GET_BUFFER_QUEUE_FROM_DEVICE, true,
         [] { (void)VyraMediaGetBufferQueueFromDevice(5u, -2, &queueId); }, Le().U32(5u).U32(0xFFFFFFFEu)},
        {"android context", SET_ANDROID_CONTEXT, true, [] { (void)VyraMediaSetAndroidContext(1u, 2u); },
         Le().U32(1u).U32(2u)},
        {"android projection", SET_ANDROID_PROJECTION, true, [] { (void)VyraMediaSetAndroidProjection(-3, 4u); },
         Le().U32(0xFFFFFFFDu).U32(4u)},
    };
}

TEST_F(ViewRequests, IdsModesAndBodies)
{
    // Generous: a held synchronous request must not run out of time while it is looked at.
    SetBusTimeout(20000u);
    for (const Row &row : Rows()) {
        Service::Reset();
        if (row.sync) {
            Service::Answer(row.id, Word(0));
        }
        Service::Hold(true);
        std::future<void> done = std::async(std::launch::async, row.call);
        ASSERT_TRUE(Service::WaitRequests(row.id, 1u)) << row.name;
        if (row.sync) {
            // Unanswered, a synchronous caller is still waiting.
            EXPECT_EQ(done.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << row.name;
        } else {
            EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << row.name;
        }
        Service::Hold(false);
        done.get();
        std::vector<Request> sent = Service::Requests();
        ASSERT_EQ(sent.size(), 1u) << row.name << ": one request, nothing else";
        const Request &r = sent[0];
        EXPECT_EQ(r.msgType, row.sync ? OS_MSG_TYPE_SYN : OS_MSG_TYPE_ASYN) << row.name;
        EXPECT_EQ(r.recvTask, "MediaCtlSrvTask") << row.name;
        if (row.json == nullptr) {
            EXPECT_EQ(r.body, row.body) << row.name;
            continue;
        }
        // The text with its NUL, framed by the row's head and tail.
        ASSERT_GT(r.body.size(), row.jsonHead + row.jsonTail + 1u) << row.name;
        const Bytes tail(r.body.end() - static_cast<long>(row.jsonTail + 1u), r.body.end());
        EXPECT_EQ(tail, Bytes(row.jsonTail + 1u, 0u)) << row.name;
        const std::string text(r.body.begin() + static_cast<long>(row.jsonHead),
                               r.body.end() - static_cast<long>(row.jsonTail + 1u));
        EXPECT_EQ(text.size(), strlen(text.c_str())) << row.name << ": one NUL, at the end";
        Json::Value got;
        Json::Value want;
        ASSERT_TRUE(Json::Reader().parse(text, got)) << row.name;
        ASSERT_TRUE(Json::Reader().parse(row.json, want)) << row.name;
        EXPECT_EQ(got, want) << row.name << "\n" << text;
        if (row.id == STREAM_SET_PARAMETERS) {
            EXPECT_EQ(Bytes(r.body.begin(), r.body.begin() + 4), Le().U32(0x4010002u).Get());
            EXPECT_EQ(r.body.size(), text.size() + 13u);
        }
    }
    // Calls that send nothing.
    Service::Reset();
    VyraMediaUpdateView();
    EXPECT_EQ(VyraMediaRequestForegroundLayout(), -1);
    EXPECT_EQ(VyraMediaRequestFloatingLayout(), -1);
    EXPECT_EQ(VyraMediaSetBufferQueueToDevice(1u, 2, 3u), -1);
    EXPECT_EQ(VyraMediaSetSurfaceViewInfo(nullptr), -1);
    EXPECT_EQ(VyraMediaClearSurfaceViewInfo(nullptr), -1);
    EXPECT_EQ(VyraMediaSetSurfaceInfo(nullptr), -1);
    VyraMediaClearSurfaceInfo(nullptr);
    EXPECT_EQ(VyraMediaSetAndroidContext(0u, 2u), 16010004);
    EXPECT_EQ(VyraMediaSetAndroidContext(1u, 0u), 16010004);
    EXPECT_EQ(VyraMediaGetScreenInfo(nullptr), 16010006);
    EXPECT_EQ(VyraMediaGetOutputCapabilities(nullptr), -1);
    EXPECT_EQ(VyraMediaGetAvailableLayoutInfo(nullptr), -1);
    EXPECT_EQ(VyraMediaUpdateLayoutMode(1u, nullptr), -1);
    EXPECT_EQ(VyraMediaGetBufferQueueFromDevice(1u, 1, nullptr), -1);
    EXPECT_EQ(VyraMediaOpenApplication(nullptr), -1);
    EXPECT_EQ(VyraMediaReturnApplicationView(nullptr), -1);
    EXPECT_EQ(VyraMediaFreezeShareApplication(nullptr, false), -1);
    EXPECT_EQ(VyraMediaSetApplicationTask(1u, nullptr), -1);
    EXPECT_EQ(VyraMediaActivityStatus(256, nullptr, 1u, 0), -1);
    EXPECT_TRUE(HasLine("screenInf is null!"));
    EXPECT_TRUE(HasLine("taskInfo is NULL!"));
    // Give posted requests time to arrive if any had been sent.
    VyraMediaSwitchFloatingView(1u);
    ASSERT_TRUE(Service::WaitRequests(SWITCH_PIP_VIEW, 1u));
    EXPECT_EQ(Service::Requests().size(), 1u);
}

TEST_F(ViewRequests, ScreenAndLayoutReplies)
{
    VyraMediaScreenInfo *info = nullptr;
    Service::Answer(GET_SCREEN_INFO, Le().Text(R"({"primaryScreen": {"screenId": 4}})"));
    ASSERT_EQ(VyraMediaGetScreenInfo(&info), 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->primaryScreen->screenId, 4u);
    VyraMediaFreeScreenInfo(&info);
    struct Case {
        Bytes reply;
        int result;
        const char *line;
    } cases[] = {
        {Le().U8(0), 16010006, "msg data is null! ret:16010004."},  // the service's refusal: one NUL
        {Le().Text(R"({"primaryScreen": {"foregroundLayout": {"mode": 4096}}})"), 16010006,
         "msg data is null! ret:16010006."},
        {Bytes(), 16010006, "msg data is null!"},
    };
    for (const Case &c : cases) {
        ClearLines();
        Service::Answer(GET_SCREEN_INFO, c.reply);
        EXPECT_EQ(VyraMediaGetScreenInfo(&info), c.result);
        EXPECT_EQ(info, nullptr);
        EXPECT_TRUE(HasLine(c.line)) << c.line;
    }

    const std::string current = R"({"success": 1, "data": "{\"curLayout\": {\"layoutMode\": 3, \"layoutViewList\": [259]}}"})";
    Service::Answer(GET_TRIPLE_SCREEN_INFO, Le().Text(current));
    VyraMediaTripleScreenInfo triple = {};
    EXPECT_EQ(VyraMediaGetTripleScreenView(1, &triple), 0);
    EXPECT_EQ(triple.views[0].viewType, 259u);
    // A null record is found out by the reader, after the request went out.
    EXPECT_EQ(VyraMediaGetTripleScreenView(1, nullptr), 16010006);
    EXPECT_EQ(Service::RequestsOf(GET_TRIPLE_SCREEN_INFO).size(), 2u);
    Service::Answer(GET_TRIPLE_SCREEN_INFO, Bytes());
    EXPECT_EQ(VyraMediaGetTripleScreenView(1, &triple), 16010006);

    const std::string list = R"({"success": 1, "data": "{\"supportLayoutList\": [{\"layoutMode\": 1, \"layoutViewList\": []}, {\"layoutMode\": 2, \"layoutViewList\": []}, {\"layoutMode\": 3, \"layoutViewList\": []}]}"})";
    Service::Answer(GET_TRIPLE_AVAILABLE_MODE_INFO, Le().Text(list));
    VyraMediaTripleScreenInfo modes[2];
    std::memset(modes, 0, sizeof(modes));
    int count = 0;
    EXPECT_EQ(VyraMediaGetTripleAvailableMode(0, modes, 2u, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(modes[1].layoutMode, 2u);
    Service::Answer(GET_TRIPLE_AVAILABLE_MODE_INFO, Le().Text("{}"));
    EXPECT_EQ(VyraMediaGetTripleAvailableMode(0, modes, 2u, &count), -1);
    Service::Answer(GET_TRIPLE_AVAILABLE_MODE_INFO, Bytes());
    EXPECT_EQ(VyraMediaGetTripleAvailableMode(0, modes, 2u, &count), -1);

    VyraMediaAvailableLayoutInfo *available = nullptr;
    Service::Answer(GET_AVAILABLE_INFO, Le().Text(R"({"screenId": 5, "modeCount": 0, "availableModeInfo": []})"));
    ASSERT_EQ(VyraMediaGetAvailableLayoutInfo(&available), 0);
    EXPECT_EQ(available->screenId, 5u);
    VyraMediaFreeAvailableLayoutInfo(&available);
    Service::Answer(GET_AVAILABLE_INFO, Bytes());
    EXPECT_EQ(VyraMediaGetAvailableLayoutInfo(&available), -1);

    Service::Stop();
    EXPECT_EQ(VyraMediaGetScreenInfo(&info), 16010005);
    EXPECT_EQ(VyraMediaGetTripleScreenView(1, &triple), 16010005);
    EXPECT_EQ(VyraMediaGetTripleAvailableMode(0, modes, 2u, &count), 16010005);
    EXPECT_EQ(VyraMediaGetAvailableLayoutInfo(&available), -1);
    EXPECT_NE(VyraMediaSetTripleScreenView(1u, Triple()), 0) << "the bus's result of the send";
}

TEST_F(ViewRequests, LayoutRequestText)
{
    VyraMediaLayoutRequest textless = {512, 0, nullptr};
    ASSERT_EQ(VyraMediaUpdateLayoutMode(1u, &textless), 0);
    VyraMediaLayoutRequest broken = {768, 0, const_cast<char *>("{")};
    ASSERT_EQ(VyraMediaUpdateLayoutMode(4000000000u, &broken), 0);
    ASSERT_TRUE(Service::WaitRequests(UPDATE_LAYOUT, 2u));
    std::vector<Request> r = Service::RequestsOf(UPDATE_LAYOUT);
    Json::Value a = BodyJson(r[0].body, 0u);
    EXPECT_FALSE(a.isMember("layoutInf"));
    EXPECT_EQ(a["mode"].asInt(), 512);
    Json::Value b = BodyJson(r[1].body, 0u);
    EXPECT_TRUE(b.isMember("layoutInf"));
    EXPECT_TRUE(b["layoutInf"].isNull());
    EXPECT_EQ(b["viewId"].asUInt(), 4000000000u);
    EXPECT_EQ(VyraMediaSetLayoutPolicy(1), 0);
}

TEST_F(ViewRequests, StatusAndFirstByteReplies)
{
    // Status replies must be one word; anything else is logged with its length.
    Service::Answer(HIDE_VIEW, Le().U8(1).U8(2));
    VyraMediaHideView(1u, false);
    EXPECT_TRUE(HasLine("dataLen err, len:2, need:4, failed!"));
    ClearLines();
    Service::Answer(MAXIMIZE_VIEW, Word(0));
    VyraMediaMaximizeView(1u);
    Service::Answer(SET_VIEW_ATTRIBUTE, Bytes());
    VyraMediaSetViewAttribute(1u, Attribute());
    EXPECT_FALSE(HasLine("dataLen err"));
    EXPECT_TRUE(HasLine("msg data is null!"));

    struct PolicyCase {
        Bytes reply;
        int policy;
    } policies[] = {{Le().U8(3).Zero(3), 3}, {Le().U8(0), 0}, {Le().U8(5).U8(9), 5}, {Bytes(), 5}};
    for (const PolicyCase &p : policies) {
        Service::Answer(OUTPUT_POLICY, p.reply);
        EXPECT_EQ(VyraMediaGetOutputPolicy(), p.policy);
    }
    // A service that does not answer: the (shortened) time-out ends in "no policy".
    Service::Silence(OUTPUT_POLICY);
    SetBusTimeout(50u);
    EXPECT_EQ(VyraMediaGetOutputPolicy(), 5);
    SetBusTimeout(0u);

    VyraMediaOutputCapabilities caps;
    std::memset(&caps, 0xEE, sizeof(caps));
    Service::Answer(OUTPUT_CAP, Le().U8(1).U8(0).U8(1).U8(1).U8(0).U8(7));
    EXPECT_EQ(VyraMediaGetOutputCapabilities(&caps), 0);
    EXPECT_EQ(std::memcmp(caps.capability, "\x01\x00\x01\x01\x00", 5), 0);
    std::memset(&caps, 0xEE, sizeof(caps));
    Service::Answer(OUTPUT_CAP, Le().U8(1).U8(1));
    EXPECT_EQ(VyraMediaGetOutputCapabilities(&caps), 0);
    EXPECT_EQ(caps.capability[0], 0xEEu) << "a short reply is not copied";
    Service::Answer(OUTPUT_CAP, Bytes());
    EXPECT_EQ(VyraMediaGetOutputCapabilities(&caps), -1);

    Service::Answer(CAN_SWITCH, Le().U8(2));
    EXPECT_TRUE(VyraMediaCanSwitchScreen());
    Service::Answer(CAN_SWITCH, Le().U8(0).U8(1));
    EXPECT_FALSE(VyraMediaCanSwitchScreen());
    Service::Answer(CAN_SWITCH, Bytes());
    EXPECT_FALSE(VyraMediaCanSwitchScreen());
    Service::Stop();
    EXPECT_FALSE(VyraMediaCanSwitchScreen());
    EXPECT_EQ(VyraMediaGetOutputPolicy(), 5);
    EXPECT_EQ(VyraMediaGetOutputCapabilities(&caps), -1);
}

TEST_F(ViewRequests, ApplicationReplies)
{
    struct Case {
        uint32_t id;
        std::function<int()> call;
        Bytes reply;
        int result;
    } cases[] = {
        {RETURN_APPLICATION_VIEW, [] { return VyraMediaReturnApplicationView(&kTask); }, Le().Text(R"({"result": 7})"), 7},
        {RETURN_APPLICATION_VIEW, [] { return VyraMediaReturnApplicationView(&kTask); }, Le().Text(R"({"other": 7})"), 0},
        {RETURN_APPLICATION_VIEW, [] { return VyraMediaReturnApplicationView(&kTask); }, Le().Text("{\"result\": "), -1},
        {RETURN_APPLICATION_VIEW, [] { return VyraMediaReturnApplicationView(&kTask); }, Bytes(), -1},
        {ACTIVITY_STATUS, [] { return VyraMediaActivityStatus(256, &kTask, 1u, 2); }, Le().Text(R"({"result": -2})"), -2},
        {FREEZE_SHARE_APP, [] { return VyraMediaFreezeShareApplication(&kTask, false); }, Word(5), 5},
        {FREEZE_SHARE_APP, [] { return VyraMediaFreezeShareApplication(&kTask, false); }, Le().U8(5).U8(0).U8(0), -1},
        {STREAM_SET_PARAMETERS, [] { return VyraMediaSetApplicationTask(1u, &kTask); }, Word(-4), -4},
        {STREAM_SET_PARAMETERS, [] { return VyraMediaSetApplicationTask(1u, &kTask); }, Le().Zero(5), -1},
        {SET_ANDROID_CONTEXT, [] { return VyraMediaSetAndroidContext(1u, 1u); }, Word(4), 4},
        {SET_ANDROID_CONTEXT, [] { return VyraMediaSetAndroidContext(1u, 1u); }, Le().Zero(8), -1},
        {SET_ANDROID_PROJECTION, [] { return VyraMediaSetAndroidProjection(1, 1u); }, Word(16010043), 16010043},
    };
    for (const Case &c : cases) {
        Service::Answer(c.id, c.reply);
        EXPECT_EQ(c.call(), c.result) << std::hex << c.id << " reply of " << std::dec << c.reply.size();
    }
    EXPECT_TRUE(HasLine("dataLen err, len:5, need:4, failed!"));
    EXPECT_TRUE(HasLine("msg datalen:3, need:4, failed!"));
    EXPECT_TRUE(HasLine("GetJsonValue failed!"));
    Service::Answer(RETURN_HOME_VIEW, Le().Text(R"({"result": 1})"));
    VyraMediaReturnHomeView();

    uint32_t queue = 0xEEu;
    Service::Answer(GET_BUFFER_QUEUE_FROM_DEVICE, Le().U32(3u).U32(77u));
    EXPECT_EQ(VyraMediaGetBufferQueueFromDevice(1u, 0, &queue), 3);
    EXPECT_EQ(queue, 77u);
    queue = 0xEEu;
    Service::Answer(GET_BUFFER_QUEUE_FROM_DEVICE, Word(0));
    EXPECT_EQ(VyraMediaGetBufferQueueFromDevice(1u, 0, &queue), -1);
    EXPECT_EQ(queue, 0xEEu) << "only an 8-byte reply stores the queue";
    EXPECT_TRUE(HasLine("msg datalen:4, need:8, failed!"));

    Service::Stop();
    ClearLines();
    EXPECT_EQ(VyraMediaFreezeShareApplication(&kTask, true), -1);
    EXPECT_TRUE(HasLine("respMsg is null!"));
    EXPECT_EQ(VyraMediaSetApplicationTask(1u, &kTask), -1);
    EXPECT_TRUE(HasLine("send msgId:0x70001c failed:"));
    EXPECT_EQ(VyraMediaSetAndroidContext(1u, 1u), -1);
    EXPECT_EQ(VyraMediaGetBufferQueueFromDevice(1u, 0, &queue), -1);
    EXPECT_EQ(VyraMediaReturnApplicationView(&kTask), -1);
    EXPECT_EQ(VyraMediaOpenApplication(&kTask), 0) << "0 once the post was tried";
}

}  // namespace
