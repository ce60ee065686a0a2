// Available layouts and the triple-screen peer's layouts read from the service's JSON, and the
// lookups over screen information: the application match rule, view types and application
// classes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "media_client_layout_internal.h"
#include "scripted_service.h"

using namespace mcc_test;

namespace {

class LayoutLookup : public ::testing::Test {
protected:
    void SetUp() override { ClearLines(); }
};

struct Available {
    explicit Available(const std::string &text) { result = MediaCliReadAvailableLayout(text.c_str(), &info); }
    ~Available()
    {
        if (info != nullptr) {
            VyraMediaFreeAvailableLayoutInfo(&info);
        }
    }
    int result = 1;
    VyraMediaAvailableLayoutInfo *info = nullptr;
};

TEST_F(LayoutLookup, AvailableLayouts)
{
    const std::string users = R"("userDefineLayoutCount": 1, "userDefineLayout": [{"mode": 768, "viewCount": 1,
        "contentInfo": [{"viewInfo": {"streamId": 5}}]}])";
    {
        Available a(R"({"screenId": 1, "modeCount": 0, "availableModeInfo": [], )" + users + "}");
        ASSERT_EQ(a.result, 0);
        EXPECT_EQ(a.info->screenId, 1u);
        EXPECT_EQ(a.info->availableModeInfo, nullptr);
        EXPECT_EQ(a.info->userDefineLayout, nullptr) << "without modes the user layouts are not read";
        EXPECT_EQ(a.info->userDefineLayoutCount, 0u);
    }
    {
        Available a(R"({"screenId": 2, "modeCount": 2, "availableModeInfo": [
            {"mode": 1536, "isEnable": true, "viewCount": 2, "contentInfo": [
               {"viewInfo": {"streamId": 4000000000, "viewAttr": {"viewType": 3}, "isDisplayReady": true}},
               {"viewInfo": {"streamId": 8, "isLocked": true}}]},
            {"mode": 512, "viewCount": 0, "contentInfo": []}], )" +
                    users + "}");
        ASSERT_EQ(a.result, 0);
        ASSERT_EQ(a.info->modeCount, 2u);
        const VyraMediaAvailableModeInfo &m = a.info->availableModeInfo[0];
        EXPECT_EQ(m.mode, 1536u);
        EXPECT_EQ(m.isEnable, 1u);
        ASSERT_EQ(m.viewCount, 2u);
        EXPECT_EQ(m.contentInfo[0].streamId, 4000000000u);
        EXPECT_EQ(m.contentInfo[0].viewAttr.viewType, 3);
        EXPECT_EQ(m.contentInfo[0].isDisplayReady, 1u);
        EXPECT_EQ(m.contentInfo[1].isLocked, 1u);
        EXPECT_EQ(a.info->availableModeInfo[1].mode, 0u) << "a mode without views reads as mode 0";
        EXPECT_EQ(a.info->availableModeInfo[1].contentInfo, nullptr);
        ASSERT_EQ(a.info->userDefineLayoutCount, 1u);
        EXPECT_EQ(a.info->userDefineLayout[0].contentInfo[0].streamId, 5u);
        EXPECT_TRUE(HasLine("deserialize user define layout[1] succ"));
    }
    struct Case {
        std::string text;
        int result;
        const char *line;
    } cases[] = {
        {R"({"screenId": 1, "modeCount": 1})", 0, nullptr},  // the trio incomplete: an empty record
        {"[]", 0, nullptr},
        {R"({"screenId": 1, "modeCount": 1, "availableModeInfo": [{"mode": 2}], "userDefineLayoutCount": 0,
             "userDefineLayout": []})",
         0, "userDefineLayoutCount == 0"},
        {R"({"screenId": 1, "modeCount": 1, "availableModeInfo": [{"mode": 2, "viewCount": 1,
             "contentInfo": [{"viewInfo": {"viewAttr": {"viewType": 1283}}}]}]})",
         -1, "deserialize view info failed!"},
        {R"({"screenId": 1, "modeCount": 1, "availableModeInfo": [{}], "userDefineLayoutCount": 1,
             "userDefineLayout": [{"mode": 2, "viewCount": 1, "contentInfo": [{"viewInfo": {"viewAttr": {"scaleMode": 9}}}]}]})",
         -1, "deserialize userDefineLayout failed!"},
        // Counts that claim more than their lists hold.
        {R"({"screenId": 1, "modeCount": 4000000000, "availableModeInfo": [{}]})", -1,
         "deserialize available modeInfo failed!"},
        {R"({"screenId": 1, "modeCount": 1, "availableModeInfo": [{"mode": 2, "viewCount": 3, "contentInfo": [{}]}]})",
         -1, "deserialize available screen failed!"},
        {"{", -1, "json parse failed!"},
    };
    for (const Case &c : cases) {
        ClearLines();
        Available a(c.text);
        EXPECT_EQ(a.result, c.result) << c.text;
        EXPECT_EQ(a.info == nullptr, c.result != 0) << c.text;
        if (c.line != nullptr) {
            EXPECT_TRUE(HasLine(c.line)) << c.text;
        }
    }
    VyraMediaAvailableLayoutInfo *none = nullptr;
    EXPECT_EQ(MediaCliReadAvailableLayout(nullptr, &none), -1);
    VyraMediaFreeAvailableLayoutInfo(&none);
    EXPECT_TRUE(HasLine("availableInf is nullptr!"));
}

std::atomic<long> g_allocLeft{-1};  // allocations that succeed before one fails; -1: none fails

bool FailOneAllocation(size_t)
{
    long left = g_allocLeft.load();
    if (left < 0) {
        return false;
    }
    g_allocLeft.store(left == 0 ? -1 : left - 1);
    return left == 0;
}

TEST_F(LayoutLookup, AvailableLayoutsWithEveryAllocationFailedInTurn)
{
    const std::string text = R"({"screenId": 2, "modeCount": 2, "availableModeInfo": [
        {"mode": 1536, "viewCount": 2, "contentInfo": [{"viewInfo": {}}, {"viewInfo": {}}]},
        {"mode": 512, "viewCount": 1, "contentInfo": [{"viewInfo": {}}]}],
        "userDefineLayoutCount": 1, "userDefineLayout": [{"mode": 768, "viewCount": 1, "contentInfo": [{}]}]})";
    MediaClientSeamSetAllocFail(FailOneAllocation);
    long failures = 0;
    for (long k = 0;; ++k) {
        ASSERT_LT(k, 50);
        g_allocLeft.store(k);
        VyraMediaAvailableLayoutInfo *info = nullptr;
        const int ret = MediaCliReadAvailableLayout(text.c_str(), &info);
        const bool noneFailed = g_allocLeft.load() >= 0;
        g_allocLeft.store(-1);
        if (noneFailed) {
            ASSERT_EQ(ret, 0);
            VyraMediaFreeAvailableLayoutInfo(&info);
            break;
        }
        // Every allocation of this reader is needed: its failure fails the read, which leaves
        // nothing behind (the sanitizer's leak check sees the rest).
        EXPECT_EQ(ret, -1) << k;
        EXPECT_EQ(info, nullptr) << k;
        ++failures;
    }
    MediaClientSeamSetAllocFail(nullptr);
    EXPECT_EQ(failures, 6) << "record, two mode arrays and three view arrays";
}

// The peer's envelope around an inner JSON text written as a JSON string.
std::string Envelope(const std::string &innerAsString, int success = 1)
{
    return R"({"success": )" + std::to_string(success) + R"(, "data": )" + innerAsString + "}";
}

TEST_F(LayoutLookup, TripleScreenCurrentLayout)
{
    VyraMediaTripleScreenInfo info;
    std::memset(&info, 0xEE, sizeof(info));
    ASSERT_EQ(MediaCliReadTripleScreen(
                  Envelope(R"("{\"curLayout\": {\"layoutMode\": 3, \"layoutViewList\": [259]}}")").c_str(), &info),
              0);
    EXPECT_EQ(info.layoutMode, 3u);
    EXPECT_EQ(info.viewCount, 1u);
    EXPECT_EQ(info.views[0].viewType, 259u);
    EXPECT_EQ(info.views[0].reserved[0], 0xEEu) << "only the view type of a slot is written";
    EXPECT_EQ(info.views[1].viewType, 0xEEEEEEEEu);

    // Backslashes inside quoted parts are dropped; the forty views fill the 32 slots.
    std::string list;
    for (int i = 0; i < 40; ++i) {
        list += std::string(i == 0 ? "" : ", ") + std::to_string(1000 + i);
    }
    std::memset(&info, 0xEE, sizeof(info));
    ASSERT_EQ(MediaCliReadTripleScreen(
                  Envelope(R"("{\"cur\\Layout\": {\"layout\\Mode\": 7, \"layoutViewList\": [)" + list + R"(]}}")")
                      .c_str(),
                  &info),
              0);
    EXPECT_EQ(info.layoutMode, 7u);
    EXPECT_EQ(info.viewCount, 40u);
    EXPECT_EQ(info.views[31].viewType, 1031u);

    struct Case {
        std::string text;
        int result;
        const char *line;
    } cases[] = {
        {Envelope(R"("{\"curLayout\": {\"layoutMode\": 3, \"layoutViewList\": [1]}}")", 0), 16010006,
         "parse success failed!"},
        {R"({"data": "{}"})", 16010006, "getJsonValue failed"},
        {R"({"success": 1})", 16010006, "parse data failed!"},
        {Envelope(R"("{\"other\": 1}")"), 16010006, "DeserializeTripleScreenInfo failed!"},
        {Envelope(R"("{\"curLayout\": {\"layoutMode\": 3}}")"), 16010006, "json data is wrong!"},
        {Envelope(R"("{\"curLayout\": {\"layoutMode\": 3, \"layoutViewList\": 4}}")"), 16010006,
         "json layoutViewList is not array!"},
        // A backslash outside the quoted parts stays, and the inner text no longer parses.
        {Envelope(R"("{\\ \"curLayout\": {}}")"), 16010006, "json parse failed!"},
        {"nope", 16010004, "json parse failed!"},
        {"", 16010004, "param is nullptr!"},
    };
    for (const Case &c : cases) {
        ClearLines();
        std::memset(&info, 0, sizeof(info));
        EXPECT_EQ(MediaCliReadTripleScreen(c.text.c_str(), &info), c.result) << c.text;
        EXPECT_TRUE(HasLine(c.line)) << c.text;
    }
    EXPECT_EQ(MediaCliReadTripleScreen(Envelope(R"("{}")").c_str(), nullptr), 16010004);
}

TEST_F(LayoutLookup, TripleScreenSupportedLayouts)
{
    const std::string text = Envelope(R"("{\"supportLayoutList\": [
        {\"layoutMode\": 1, \"layoutViewList\": [259, 260]},
        {\"layoutMode\": 2, \"layoutViewList\": []},
        {\"layoutMode\": 3, \"layoutViewList\": [771]}]}")");
    VyraMediaTripleScreenInfo modes[3];
    std::memset(modes, 0xEE, sizeof(modes));
    int count = -1;
    ASSERT_EQ(MediaCliReadTripleModes(text.c_str(), modes, 3u, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(modes[0].viewCount, 2u);
    EXPECT_EQ(modes[0].views[1].viewType, 260u);
    EXPECT_EQ(modes[1].viewCount, 0u);
    EXPECT_EQ(modes[2].views[0].viewType, 771u);
    // A longer list is cut at the caller's capacity.
    std::memset(modes, 0xEE, sizeof(modes));
    ASSERT_EQ(MediaCliReadTripleModes(text.c_str(), modes, 2u, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(modes[2].layoutMode, 0xEEEEEEEEu);
    EXPECT_TRUE(HasLine("supportLayoutList of 3 cut to 2!"));

    struct Case {
        std::string text;
        const char *line;
    } cases[] = {
        {Envelope(R"("{\"supportLayoutList\": {}}")"), "  parse supportLayoutList failed!"},
        {Envelope(R"("{\"supportLayoutList\": [{\"layoutMode\": 1}]}")"), "DeserializeTripleAvailableModeInfo failed!"},
        {Envelope(R"("{}")", 2), "parse success failed!"},
        {R"({"success": 1})", "json parse failed!"},
    };
    for (const Case &c : cases) {
        ClearLines();
        count = -1;
        EXPECT_EQ(MediaCliReadTripleModes(c.text.c_str(), modes, 3u, &count), 16010006) << c.text;
        EXPECT_EQ(count, -1);
        EXPECT_TRUE(HasLine(c.line)) << c.text;
    }
    EXPECT_EQ(MediaCliReadTripleModes(text.c_str(), modes, 3u, nullptr), 16010004);
}

struct Screens {
    explicit Screens(const std::string &text)
    {
        EXPECT_EQ(VyraMediaDeserializeScreenInfo(text.c_str(), &info), 0) << text;
    }
    ~Screens()
    {
        if (info != nullptr) {
            VyraMediaFreeScreenInfo(&info);
        }
    }
    VyraMediaScreenInfo *info = nullptr;
};

std::string Content(const char *pkg, const char *cls, int task, uint32_t stream, int viewType = 1)
{
    return std::string(R"({"taskId": )") + std::to_string(task) + R"(, "applicationInf": {"packageName": ")" + pkg +
           R"(", "className": ")" + cls + R"("}, "viewInfo": {"streamId": )" + std::to_string(stream) +
           R"(, "isLocked": true, "viewAttr": {"viewType": )" + std::to_string(viewType) + "}}}";
}

TEST_F(LayoutLookup, ApplicationMatchRule)
{
    struct Case {
        const char *refPkg, *refCls;
        int refTask;
        const char *wantPkg, *wantCls;
        int wantTask;
        bool match;
    } cases[] = {
        {"p.a", "A", 5, "p.a", "A", 9, true},
        {"p.a", "A", 5, "p.a", "B", 5, true},   // other classes: by task id
        {"p.a", "A", 5, "p.a", "B", 6, false},
        {"p.a", "A", 0, "p.a", "B", 0, false},  // task ids below 1 never match
        {"p.a", "", 5, "p.a", "B", 6, true},    // an empty class on either side matches
        {"p.a", "A", 5, "p.a", "", 6, true},
        {"p.a", "A", 5, "p.b", "A", 5, false},
        {"com.device.fernvault.vadedazoru", "A", 5, "com.device.fernvault.vadedazoru", "B", 5, false},
        {"com.device.fernvault.vadedazoru", "A", 5, "com.device.fernvault.vadedazoru", "A", 6, true},
    };
    for (const Case &c : cases) {
        Screens s(std::string(R"({"primaryScreen": {"foregroundLayout": {"content": )") +
                  Content(c.refPkg, c.refCls, c.refTask, 77u) + "}}}");
        VyraMediaApplicationInfo want = {const_cast<char *>(c.wantPkg), const_cast<char *>(c.wantCls)};
        VyraMediaViewInfo view = {};
        const int ret = VyraMediaGetViewInfoByApplication(s.info, &want, c.wantTask, &view);
        EXPECT_EQ(ret, c.match ? 0 : 16010004) << c.refPkg << "/" << c.refCls << " " << c.wantCls;
        EXPECT_EQ(view.streamId, c.match ? 77u : 0u);
    }
    // A null class name reads as empty.
    Screens s(std::string(R"({"primaryScreen": {"foregroundLayout": {"content": )") + Content("p.a", "A", 5, 1u) +
              "}}}");
    VyraMediaApplicationInfo nullClass = {const_cast<char *>("p.a"), nullptr};
    VyraMediaViewInfo view = {};
    EXPECT_EQ(VyraMediaGetViewInfoByApplication(s.info, &nullClass, 0, &view), 0);
    EXPECT_EQ(VyraMediaGetViewInfoByApplication(nullptr, &nullClass, 0, &view), 16010004);
    EXPECT_EQ(VyraMediaGetViewInfoByApplication(s.info, &nullClass, 0, nullptr), 16010004);
}

TEST_F(LayoutLookup, SearchOrderAndBackgroundViews)
{
    // The large layout first, then the cells row by row, then the node's own content; the
    // secondary screen after the primary; floating layouts are not searched.
    Screens s(std::string(R"({"primaryScreen": {"foregroundLayout": {"content": )") + Content("p", "", 1, 1u) +
              R"(, "maxGridRow": 1, "maxGridColumn": 2, "gridNum": 2, "gridLayout": [[{"content": )" +
              Content("p", "", 1, 2u) + R"(}, {"content": )" + Content("q", "", 1, 3u) + R"(}]],
              "largeLayout": {"content": )" + Content("r", "", 1, 4u) + R"(}},
              "floatingLayout": {"content": )" + Content("f", "", 1, 5u) + R"(}},
              "secondaryScreen": {"foregroundLayout": {"content": )" + Content("q", "", 1, 6u) + R"(}},
              "backgroundViewCount": 3, "backgroundView": [
                {"streamId": 7, "viewType": 258, "taskId": 1, "applicationInf": {"packageName": "b", "className": ""}},
                {"streamId": 8, "viewType": 300, "taskId": 1, "applicationInf": {"packageName": "b", "className": ""}},
                {"streamId": 9, "viewType": 258, "taskId": 1, "applicationInf": {"packageName": "c", "className": ""}}]})");
    struct Case {
        const char *pkg;
        int ret;
        uint32_t stream;
    } cases[] = {{"p", 0, 2u}, {"q", 0, 3u}, {"r", 0, 4u}, {"f", 16010004, 0u}, {"b", 0, 8u}, {"c", 16010004, 0u}};
    for (const Case &c : cases) {
        VyraMediaApplicationInfo want = {const_cast<char *>(c.pkg), nullptr};
        VyraMediaViewInfo view = {};
        view.isDisplayReady = 1u;
        view.viewAttr.scaleMode = 3;
        EXPECT_EQ(VyraMediaGetViewInfoByApplication(s.info, &want, 1, &view), c.ret) << c.pkg;
        EXPECT_EQ(view.streamId, c.stream) << c.pkg;
        if (std::string(c.pkg) == "b") {
            // Synthesized from the background view: its type, the rest zero, unlocked.
            EXPECT_EQ(view.viewAttr.viewType, 300);
            EXPECT_EQ(view.viewAttr.scaleMode, 0);
            EXPECT_EQ(view.isLocked, 0u);
            EXPECT_EQ(view.isDisplayReady, 1u) << "left as the caller had it";
        }
    }
    // Counted background views without their array.
    VyraMediaScreenInfo broken = *s.info;
    broken.primaryScreen = nullptr;
    broken.secondaryScreen = nullptr;
    broken.backgroundView = nullptr;
    VyraMediaApplicationInfo want = {const_cast<char *>("b"), nullptr};
    VyraMediaViewInfo view = {};
    EXPECT_EQ(VyraMediaGetViewInfoByApplication(&broken, &want, 1, &view), -1);
    EXPECT_TRUE(HasLine("viewCount is 3 but backgroundView is null!"));
    broken.backgroundViewCount = 1001;
    EXPECT_EQ(VyraMediaGetViewInfoByApplication(&broken, &want, 1, &view), 16010004);
    EXPECT_TRUE(HasLine("view count is to more[1001]!"));
}

TEST_F(LayoutLookup, ContainersOfViewTypesAndApplicationClasses)
{
    Screens s(std::string(R"({"primaryScreen": {"foregroundLayout": {"viewId": 1, "mode": 1536,
        "maxGridRow": 1, "maxGridColumn": 2, "gridNum": 2, "gridLayout": [[
          {"viewId": 2, "mode": 256, "content": )") + Content("x", "", 1, 1u, 40) + R"(},
          {"viewId": 3, "mode": 512, "content": )" + Content("com.ss.meetx.room", "", 1, 2u, 50) + R"(,
           "largeLayout": {"viewId": 4, "mode": 768, "content": )" + Content("y", "", 1, 3u, 60) + R"(}}]]},
        "floatingLayout": {"viewId": 5, "content": )" + Content("com.ctsi.cloudmeeting", "", 1, 4u, 70) + R"(}}})");
    VyraMediaScreen *screen = s.info->primaryScreen;
    struct Case {
        int viewType;
        int viewId;  // 0: none
    } cases[] = {{40, 1}, {50, 3}, {60, 4}, {70, 5}, {80, 0}};
    for (const Case &c : cases) {
        VyraMediaLayout *hit = VyraMediaGetViewTypeInLayout(screen, c.viewType);
        if (c.viewId == 0) {
            EXPECT_EQ(hit, nullptr);
        } else {
            ASSERT_NE(hit, nullptr) << c.viewType;
            EXPECT_EQ(hit->viewId, static_cast<uint32_t>(c.viewId)) << c.viewType;
        }
    }
    EXPECT_EQ(VyraMediaGetViewTypeInLayout(nullptr, 40), nullptr);

    // The test's own copy of the meeting-room applications of class 1.
    const char *const classOne[] = {"com.tencent.wemeet.rooms", "com.ctsi.cloudmeeting", "com.ss.meetx.room"};
    VyraMediaLayout *hit = VyraMediaGetAppInLayout(screen, 1);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->viewId, 3u);
    EXPECT_EQ(VyraMediaGetAppInLayout(screen, 0), nullptr);
    EXPECT_EQ(VyraMediaGetAppInLayout(screen, 2), nullptr);
    for (const char *name : classOne) {
        Screens one(std::string(R"({"primaryScreen": {"foregroundLayout": {"viewId": 9, "content": )") +
                    Content(name, "", 1, 1u) + "}}}");
        VyraMediaLayout *found = VyraMediaGetAppInLayout(one.info->primaryScreen, 1);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->viewId, 9u);
    }
    for (const char *other : {"com.tencent.wemeet", "0", ""}) {
        Screens one(std::string(R"({"primaryScreen": {"foregroundLayout": {"content": )") +
                    Content(other, "", 1, 1u) + "}}}");
        EXPECT_EQ(VyraMediaGetAppInLayout(one.info->primaryScreen, 1), nullptr) << other;
        EXPECT_EQ(VyraMediaGetAppInLayout(one.info->primaryScreen, 0), nullptr) << other;
    }
    EXPECT_EQ(VyraMediaDeserializeViewList(), -1);
    VyraMediaFreeViewList();
}

}  // namespace
