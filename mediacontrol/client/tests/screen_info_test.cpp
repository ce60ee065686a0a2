// Screen information records: JSON read into record trees and written back, the reading rules of
// the edge cases, generated trees that survive a round trip, the depth limit, and every
// allocation of a read failed in turn.
#include <gtest/gtest.h>

#include <json/json.h>

#include <atomic>
#include <random>
#include <string>

#include "media_client_internal.h"
#include "scripted_service.h"

using namespace mcc_test;

namespace {

// The countdown is shared between the test, which sets it, and the hook below, which the client
// calls for its allocations.
std::atomic<long> g_allocLeft{-1};  // allocations that succeed before one fails; -1: none fails

// The size plays no part, only the position in the sequence: with the count at 2, two allocations
// succeed, the third fails and the count is back at -1. Load and store are separate steps, so the
// count is exact only while one thread allocates.
bool FailAfterCountdown(size_t)
{
    long left = g_allocLeft.load();
    if (left < 0) {
        return false;
    }
    if (left == 0) {
        g_allocLeft.store(-1);  // this one fails, the ones after it succeed again
        return true;
    }
    g_allocLeft.store(left - 1);
    return false;
}

class ScreenInfo : public ::testing::Test {
protected:
    void SetUp() override { ClearLines(); }
    // The hook is global to the client, so it is taken out even after a test that stopped at a
    // failed assertion; otherwise a leftover countdown could fail an allocation in the next test.
    void TearDown() override
    {
        MediaClientSeamSetAllocFail(nullptr);
        g_allocLeft.store(-1);
    }
};

// Text that does not parse fails the test without stopping it, and the caller goes on with
// whatever value the parser left.
Json::Value Parse(const std::string &text)
{
    Json::Value v;
    EXPECT_TRUE(Json::Reader().parse(text, v)) << text;
    return v;
}

std::string Compact(const Json::Value &v)
{
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

// Reads text, expecting result; the record (null on failure) is freed by the holder.
struct Read {
    explicit Read(const std::string &text) { result = VyraMediaDeserializeScreenInfo(text.c_str(), &info); }
    ~Read()
    {
        if (info != nullptr) {
            VyraMediaFreeScreenInfo(&info);
        }
    }
    // Both initialisers run before the constructor's body, so the read is handed a null pointer to
    // fill and a failed read can be checked for leaving it null.
    int result = -1;
    VyraMediaScreenInfo *info = nullptr;
};

// Copies the text before giving it back to the library, and checks that the free also clears the
// caller's pointer. A failed write comes back as an empty string with the failure already
// recorded.
std::string Serialize(const VyraMediaScreenInfo *info)
{
    char *text = nullptr;
    EXPECT_EQ(VyraMediaSerializeScreenInfo(info, &text), 0);
    std::string out = text != nullptr ? text : "";
    VyraMediaFreeScreenSerializedInfo(&text);
    EXPECT_EQ(text, nullptr);
    return out;
}

TEST_F(ScreenInfo, EmptyObjectAndBackgroundCounts)
{
    {
        Read r("{}");
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.info->primaryScreen, nullptr);
        EXPECT_EQ(r.info->secondaryScreen, nullptr);
        EXPECT_EQ(r.info->backgroundViewCount, 0);
        EXPECT_EQ(r.info->backgroundView, nullptr);
        EXPECT_TRUE(HasLine("no member[primaryScreen]!"));
    }
    // A fragment without the outer braces, so that each row can add its own count after the same
    // list and close the object.
    const std::string views = R"("backgroundView": [{"streamId": 4000000000, "viewType": 258, "taskId": 9,
                                  "applicationInf": {"packageName": "p.q", "className": "C"}}])";
    // With the list present, a count of 0, 1001 or -1 refuses the whole text, while leaving the
    // count out is accepted and gives no views. A viewType of 1283 in one view is also enough to
    // refuse everything.
    struct Case {
        std::string text;
        int result;
        int32_t count;
    } cases[] = {
        {"{" + views + R"(, "backgroundViewCount": 0})", 16010006, 0},
        {"{" + views + R"(, "backgroundViewCount": 1001})", 16010006, 0},
        {"{" + views + R"(, "backgroundViewCount": -1})", 16010006, 0},
        {"{" + views + "}", 0, 0},
        {"{" + views + R"(, "backgroundViewCount": 1})", 0, 1},
        // More views counted than listed: the missing ones read as empty views.
        {"{" + views + R"(, "backgroundViewCount": 2})", 0, 2},
        {R"({"backgroundView": [{"viewType": 1283}], "backgroundViewCount": 1})", 16010006, 0},
        {R"({"backgroundView": [{"viewType": 2, "taskId": 5}], "backgroundViewCount": 1})", 0, 1},
    };
    for (const Case &c : cases) {
        Read r(c.text);
        EXPECT_EQ(r.result, c.result) << c.text;
        // After a refusal there is no record to look into, so the remaining checks must be
        // skipped.
        if (r.result != 0) {
            EXPECT_EQ(r.info, nullptr);
            continue;
        }
        EXPECT_EQ(r.info->backgroundViewCount, c.count) << c.text;
        if (c.count > 0) {
            const VyraMediaBackgroundView &v = r.info->backgroundView[0];
            // The rows carrying the shared list are recognised by its package name; the one other
            // row that yields a view has no application.
            if (c.text.find("p.q") != std::string::npos) {
                // 4000000000 does not fit a signed 32-bit integer, so this holds only if the id is
                // read as unsigned.
                EXPECT_EQ(v.streamId, 4000000000u);
                EXPECT_EQ(v.viewType, 258);
                EXPECT_EQ(v.taskId, 9);
                EXPECT_STREQ(v.applicationInf.packageName, "p.q");
                EXPECT_STREQ(v.applicationInf.className, "C");
            } else {
                EXPECT_EQ(v.taskId, 0) << "taskId is read only with the application";
            }
        }
    }
}

TEST_F(ScreenInfo, GridCellsAndModes)
{
    // The grid has room for four cells and lists four, but gridNum says 3. Two of the cells carry
    // a value the reader does not take, mode 4096 and displayAttr 7, each placed before other keys
    // so that the point where reading stops can be seen.
    const char *text = R"({"primaryScreen": {"screenId": 2, "screenWidth": 3840, "screenHeight": 2160,
        "isSwitched": true, "isCloned": false, "isEnable": true, "isOperable": false, "canSwitch": true,
        "foregroundLayout": {"viewId": 1, "mode": 1536, "maxGridRow": 2, "maxGridColumn": 2, "gridNum": 3,
          "gridLayout": [[{"viewId": 10, "mode": 256}, {"viewId": 11, "mode": 4096, "content": {"taskId": 3}}],
                         [{"viewId": 12, "content": {"displayAttr": 7, "renderMode": 1, "taskId": 4}},
                          {"viewId": 13}]]}}})";
    Read r(text);
    ASSERT_EQ(r.result, 0);
    const VyraMediaScreen &s = *r.info->primaryScreen;
    EXPECT_EQ(s.screenId, 2u);
    EXPECT_EQ(s.screenWidth, 3840u);
    // JSON booleans arrive as the numbers 1 and 0 in the record.
    EXPECT_EQ(s.isSwitched, 1u);
    EXPECT_EQ(s.isCloned, 0u);
    EXPECT_EQ(s.isEnable, 1u);
    EXPECT_EQ(s.canSwitch, 1u);
    EXPECT_EQ(s.floatingLayout, nullptr);
    const VyraMediaLayout &l = s.foregroundLayout;
    EXPECT_EQ(l.mode, 1536);
    // These two are asserted rather than expected because the lines below index the grid.
    ASSERT_EQ(l.gridNum, 3u);
    ASSERT_NE(l.gridLayout, nullptr);
    EXPECT_EQ(l.gridLayout[0][0]->viewId, 10u);
    EXPECT_EQ(l.gridLayout[0][0]->mode, 256);
    // Mode 4096 in a cell stops the reading of that cell only.
    EXPECT_EQ(l.gridLayout[0][1]->viewId, 11u);
    // The refused mode is not stored either: the field keeps 0, and the content listed after it is
    // never made.
    EXPECT_EQ(l.gridLayout[0][1]->mode, 0);
    EXPECT_EQ(l.gridLayout[0][1]->content, nullptr);
    EXPECT_EQ(l.gridLayout[1][0]->viewId, 12u);
    ASSERT_NE(l.gridLayout[1][0]->content, nullptr);
    // displayAttr 7 stops that content's reading (renderMode and taskId come after it).
    EXPECT_EQ(l.gridLayout[1][0]->content->displayAttr, 0);
    EXPECT_EQ(l.gridLayout[1][0]->content->renderMode, 0);
    EXPECT_EQ(l.gridLayout[1][0]->content->taskId, 0);
    // Cells are counted row by row, so row 1, column 1 is number 3 counting from 0, the first one
    // past gridNum 3. Its pointer is null although the text describes the cell, and code walking
    // the grid has to expect that.
    EXPECT_EQ(l.gridLayout[1][1], nullptr) << "only the first gridNum cells exist";

    // The same mode 4096 that a grid cell survives refuses the whole text when it stands in the
    // screen's own layout, and 3840 passes. A bad large layout refuses too, but a bad value inside
    // content is only logged and the result stays 0. Grid counts must be non-zero with gridNum at
    // most rows times columns, so 1 x 2 with 3 cells fails; without gridNum the other two counts
    // are accepted alone.
    struct Case {
        const char *layout;
        int result;
        const char *line;
    } cases[] = {
        {R"({"mode": 4096})", 16010006, "DeserializeForegroundLayout failed!"},
        {R"({"mode": -1})", 16010006, "DeserializeLayout failed!"},
        {R"({"mode": 3840})", 0, nullptr},
        {R"({"maxGridRow": 2, "maxGridColumn": 0, "gridNum": 1})", 16010006, "layout.maxGridColumn is error 0!"},
        {R"({"maxGridRow": 2, "maxGridColumn": 2, "gridNum": 0})", 16010006, nullptr},
        {R"({"maxGridRow": 0, "maxGridColumn": 2, "gridNum": 1})", 16010006, nullptr},
        {R"({"maxGridRow": 1, "maxGridColumn": 2, "gridNum": 3})", 16010006, nullptr},
        // The counts are kept in 8 bits: 257 columns are 1.
        {R"({"maxGridRow": 1, "maxGridColumn": 257, "gridNum": 1})", 0, nullptr},
        {R"({"maxGridRow": 1, "maxGridColumn": 2})", 0, nullptr},
        {R"({"largeLayout": {"mode": 9999}})", 16010006, nullptr},
        {R"({"content": {"viewInfo": {"viewAttr": {"viewType": 1283}}}})", 0, "DeserializeViewAttr failed!"},
        {R"({"content": {"viewInfo": {"viewAttr": {"scaleMode": 4}}}})", 0, "DeserializeViewInfo failed!"},
    };
    for (const Case &c : cases) {
        // Without this a line logged by an earlier row could satisfy the check for this one.
        ClearLines();
        Read one(std::string(R"({"primaryScreen": {"foregroundLayout": )") + c.layout + "}}");
        EXPECT_EQ(one.result, c.result) << c.layout;
        if (c.line != nullptr) {
            EXPECT_TRUE(HasLine(c.line)) << c.layout;
        }
        if (c.result != 0) {
            EXPECT_TRUE(HasLine("DeserializeScreenInfo failed!")) << c.layout;
        }
    }
    // The floating layout of the second screen is held to the same mode rule as the foreground
    // one.
    Read floating(R"({"secondaryScreen": {"floatingLayout": {"mode": 5000}}})");
    EXPECT_EQ(floating.result, 16010006);
}

TEST_F(ScreenInfo, WrittenForm)
{
    // The whole tree is built from local variables, so it may only be written, never passed to the
    // library's free function. The strings the writer returns are the library's and are freed in
    // Serialize.
    VyraMediaLayoutContent content = {};
    content.viewInfo.isLocked = 1u;
    // Set on purpose although the writer leaves it out; the read at the end of this part shows
    // that the flag does not survive.
    content.viewInfo.isDisplayReady = 1u;
    content.viewInfo.streamId = 4000000000u;
    content.viewInfo.viewAttr.horizontalOff = -7;
    content.displayRestriction = 4000000001u;
    VyraMediaLayout cell = {};
    cell.viewId = 5u;
    // Both places point at one cell, which is fine for a tree that is only read and that nobody
    // frees node by node.
    VyraMediaLayout *row[2] = {&cell, &cell};
    VyraMediaLayout **grid[1] = {row};
    VyraMediaScreen screen = {};
    screen.foregroundLayout.gridLayout = grid;
    screen.foregroundLayout.maxGridRow = 1u;
    screen.foregroundLayout.maxGridColumn = 2u;
    screen.foregroundLayout.gridNum = 0u;  // no grid keys although cells are there
    screen.foregroundLayout.content = &content;
    VyraMediaBackgroundView bg = {};
    VyraMediaScreenInfo info = {};
    info.primaryScreen = &screen;
    info.backgroundViewCount = 1;
    info.backgroundView = &bg;
    Json::Value v = Parse(Serialize(&info));
    const Json::Value &l = v["primaryScreen"]["foregroundLayout"];
    // gridNum decides whether a grid is written at all: at 0 the row and column counts go as well,
    // even though they are set and the cells exist.
    EXPECT_FALSE(l.isMember("gridLayout"));
    EXPECT_FALSE(l.isMember("maxGridRow"));
    EXPECT_FALSE(l.isMember("gridNum"));
    const Json::Value &view = l["content"]["viewInfo"];
    // The flag is a number in the record but must leave as a JSON boolean, the form the reader was
    // given in the grid test.
    EXPECT_TRUE(view["isLocked"].isBool());
    EXPECT_FALSE(view.isMember("isDisplayReady"));
    // The values sit on either side of the signed range: 4000000000 would come out negative if
    // written as signed, and -7 would come out huge if written as unsigned.
    EXPECT_EQ(view["streamId"].asUInt(), 4000000000u);
    EXPECT_EQ(view["viewAttr"]["horizontalOff"].asInt(), -7);
    EXPECT_EQ(l["content"]["displayRestriction"].asUInt(), 4000000001u);
    // An application that was never filled in is still written with text values, not with JSON
    // nulls.
    EXPECT_TRUE(l["content"]["applicationInf"]["packageName"].isString());
    EXPECT_EQ(l["content"]["applicationInf"]["packageName"].asString(), "");
    EXPECT_EQ(v["backgroundView"][0]["applicationInf"]["className"].asString(), "");
    EXPECT_FALSE(v.isMember("secondaryScreen"));
    // Read back, the view is locked but not display-ready.
    Read back(Serialize(&info));
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.info->primaryScreen->foregroundLayout.content->viewInfo.isLocked, 1u);
    EXPECT_EQ(back.info->primaryScreen->foregroundLayout.content->viewInfo.isDisplayReady, 0u);

    // With gridNum 1 only the first cell is written.
    screen.foregroundLayout.gridNum = 1u;
    // info points at screen, so the changed gridNum is picked up without rebuilding anything. The
    // row is 2 wide but holds one cell in the text, as the writer stops at gridNum.
    Json::Value g = Parse(Serialize(&info))["primaryScreen"]["foregroundLayout"]["gridLayout"];
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].size(), 1u);

    // There is only one background view behind the count of 1001, so the writer has to refuse the
    // count before it walks the list. The second row passes the count check with 2 and is refused
    // for the missing list.
    struct Refusal {
        int32_t count;
        VyraMediaBackgroundView *views;
        const char *line;
    } refusals[] = {{1001, &bg, "view count is to more[1001]!"}, {2, nullptr, "backgroundView is nullptr!"}};
    for (const Refusal &r : refusals) {
        info.backgroundViewCount = r.count;
        info.backgroundView = r.views;
        char *text = nullptr;
        EXPECT_EQ(VyraMediaSerializeScreenInfo(&info, &text), -1);
        // A refused write leaves the caller's pointer null, so there is nothing to free
        // afterwards.
        EXPECT_EQ(text, nullptr);
        EXPECT_TRUE(HasLine(r.line)) << r.line;
    }
    EXPECT_EQ(VyraMediaSerializeScreenInfo(nullptr, nullptr), -1);
    EXPECT_TRUE(HasLine("param is nullptr!"));
    // Both free functions take the address of the caller's pointer, and a null address is logged
    // and otherwise ignored.
    VyraMediaFreeScreenInfo(nullptr);
    EXPECT_TRUE(HasLine("screenInf is nullptr!"));
    VyraMediaFreeScreenSerializedInfo(nullptr);
    EXPECT_TRUE(HasLine("serializedInfo is nullptr!"));
    VyraMediaScreenInfo *none = nullptr;
    // Text that is no JSON and text that is null share 16010004, apart from the 16010006 given for
    // JSON whose values are refused.
    EXPECT_EQ(VyraMediaDeserializeScreenInfo("{", &none), 16010004);
    EXPECT_TRUE(HasLine("json parse failed!"));
    EXPECT_EQ(VyraMediaDeserializeScreenInfo(nullptr, &none), 16010004);
    EXPECT_EQ(none, nullptr);
}

// A chain of large layouts depth levels deep (the screen's own layout is level 1).
std::string Chain(int depth)
{
    std::string layout = R"({"viewId": 1})";
    // Each round wraps the layout made so far in a larger one, so the text grows from the
    // innermost level outwards. Chain(3) has viewId 3 outside, then 2, then 1.
    for (int i = 1; i < depth; ++i) {
        layout = R"({"viewId": )" + std::to_string(i + 1) + R"(, "largeLayout": )" + layout + "}";
    }
    return layout;
}

// The limit is 32 levels, and it must be the same for reader and writer: a writer that went deeper
// would produce text nobody could read back.
TEST_F(ScreenInfo, DepthLimit)
{
    Read deepest(R"({"primaryScreen": {"foregroundLayout": )" + Chain(32) + "}}");
    ASSERT_EQ(deepest.result, 0);
    const VyraMediaLayout *l = &deepest.info->primaryScreen->foregroundLayout;
    // Starts at 1 because the screen's own layout counts as a level; 31 steps down the chain then
    // make 32.
    int levels = 1;
    while (l->largeLayout != nullptr) {
        l = l->largeLayout;
        ++levels;
    }
    EXPECT_EQ(levels, 32);
    EXPECT_EQ(Parse(Serialize(deepest.info)), Parse(Serialize(deepest.info)));
    Read tooDeep(R"({"primaryScreen": {"foregroundLayout": )" + Chain(33) + "}}");
    EXPECT_EQ(tooDeep.result, 16010006);
    // Too deep inside a grid cell refuses the whole text too.
    Read cell(R"({"primaryScreen": {"foregroundLayout": {"maxGridRow": 1, "maxGridColumn": 1, "gridNum": 1,
                 "gridLayout": [[)" + Chain(32) + "]]}}}");
    // The grid cell is already level 2, so a chain of 32 inside it ends at level 33. Elsewhere a
    // refused value costs only the cell, but depth is not forgiven there.
    EXPECT_EQ(cell.result, 16010006);
    // A floating layout starts at level 1 like the foreground one, so 33 is the first length
    // refused here too.
    Read floating(R"({"primaryScreen": {"floatingLayout": )" + Chain(33) + "}}");
    EXPECT_EQ(floating.result, 16010006);

    // The writer refuses a tree that the reader would refuse.
    VyraMediaLayout nodes[33] = {};
    // Links all 33 nodes, indexes 0 to 32. The screen holds a copy of node 0 whose pointer leads
    // to node 1, so the tree has 33 levels and is one too deep.
    for (int i = 0; i < 32; ++i) {
        nodes[i].largeLayout = &nodes[i + 1];
    }
    VyraMediaScreen screen = {};
    screen.foregroundLayout = nodes[0];
    VyraMediaScreenInfo info = {};
    info.primaryScreen = &screen;
    char *text = nullptr;
    EXPECT_EQ(VyraMediaSerializeScreenInfo(&info, &text), -1);
    // Cutting the link after index 31 leaves 32 levels, the deepest tree that may be written.
    nodes[31].largeLayout = nullptr;
    screen.foregroundLayout = nodes[0];
    EXPECT_EQ(VyraMediaSerializeScreenInfo(&info, &text), 0);
    VyraMediaFreeScreenSerializedInfo(&text);
}

// A foreground layout of 255 cells, each with a grid of cellGrid cells, and a chain of large
// layouts below it: 255 + 255 x cellGrid + larges nodes besides the screen's own.
std::string Wide(int cellGrid, int larges)
{
    // The cell names its counts but lists no gridLayout, and the reader still makes that many
    // empty cells. This is how a short text can ask for a large number of nodes.
    std::string cell = R"({"maxGridRow": 1, "maxGridColumn": )" + std::to_string(cellGrid) + R"(, "gridNum": )" +
                       std::to_string(cellGrid) + "}";
    std::string row;
    // 17 columns by 15 rows give 255 cells, the largest count that fits in the 8 bits kept for it.
    for (int c = 0; c < 17; ++c) {
        row += (c == 0 ? "" : ",") + cell;
    }
    std::string table;
    for (int r = 0; r < 15; ++r) {
        table += std::string(r == 0 ? "" : ",") + "[" + row + "]";
    }
    std::string large = "{}";
    // The innermost empty layout already counts as one, so the loop adds larges - 1 around it.
    // With larges at 0 the key is left out of the result below.
    for (int i = 1; i < larges; ++i) {
        large = R"({"largeLayout": )" + large + "}";
    }
    return R"({"primaryScreen": {"foregroundLayout": {"maxGridRow": 15, "maxGridColumn": 17, "gridNum": 255,
             "gridLayout": [)" + table + "]" + (larges > 0 ? R"(, "largeLayout": )" + large : std::string()) + "}}}";
}

TEST_F(ScreenInfo, SizeLimit)
{
    Read most(Wide(15, 16));  // 255 + 3825 + 16 = 4096 nodes
    ASSERT_EQ(most.result, 0);
    // Row 14, column 16 is the last of the 255 cells; finding its own grid count there shows that
    // the read went through to the end.
    EXPECT_EQ(most.info->primaryScreen->foregroundLayout.gridLayout[14][16]->gridNum, 15u);
    Read oneMore(Wide(15, 17));
    // One more large layout makes 4097 nodes. The chain reaches only level 18, so it is the node
    // limit that refuses this text and not the depth limit.
    EXPECT_EQ(oneMore.result, 16010006);
    EXPECT_TRUE(HasLine("layout holds more than 4096 nodes!"));
    // A short text whose counts would make 65280 nodes takes no memory for them.
    Read wide(Wide(255, 0));
    // 255 cells plus 255 x 255 cells below them are the 65280 nodes, refused although each single
    // count is within its own range.
    EXPECT_EQ(wide.result, 16010006);
}

// An independent writer of screen information in the form the library writes: every key the
// writer emits, nothing it leaves out.
class Generator {
public:
    // All choices come from this one generator, so a seed named in a failure message builds the
    // same tree again in the same build.
    explicit Generator(uint32_t seed) : rng_(seed) {}

    Json::Value Info()
    {
        Json::Value v(Json::objectValue);
        if (Coin()) {
            v["primaryScreen"] = Screen();
        }
        if (Coin()) {
            v["secondaryScreen"] = Screen();
        }
        // With n at 0 the backgroundView key is never created. That matters, since a count of 0
        // next to a list is refused.
        int n = static_cast<int>(Uniform(0, 4));
        v["backgroundViewCount"] = n;
        for (int i = 0; i < n; ++i) {
            Json::Value b;
            b["streamId"] = Json::UInt(Uniform(0, 0xFFFFFFFFu));
            // 1282 is the highest type used, as the reader refuses 1283; a higher bound here would
            // make some seeds fail to read.
            b["viewType"] = static_cast<int>(Uniform(0, 1282));
            b["applicationInf"] = App();
            b["taskId"] = Int();
            v["backgroundView"].append(b);
        }
        return v;
    }

private:
    bool Coin() { return Uniform(0, 1) == 1u; }
    // Both ends are included, so Uniform(0, 4) can give five different values.
    uint32_t Uniform(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng_); }
    // Covers the whole 32-bit range with negatives, for instance 0xFFFFFFFF becomes -1.
    int Int() { return static_cast<int>(Uniform(0, 0xFFFFFFFFu)); }
    std::string Text()
    {
        std::string s(Uniform(0, 12), 'a');
        for (char &c : s) {
            c = static_cast<char>('a' + Uniform(0, 25));
        }
        return s;
    }
    Json::Value App()
    {
        Json::Value a;
        a["packageName"] = Text();
        a["className"] = Text();
        return a;
    }
    // The foreground layout is part of each screen, the floating one is optional; where it is
    // missing, the record's pointer stays null and the writer must leave the key out.
    Json::Value Screen()
    {
        Json::Value s;
        s["screenId"] = Json::UInt(Uniform(0, 0xFFFFFFFFu));
        s["screenWidth"] = Json::UInt(Uniform(0, 8000));
        s["screenHeight"] = Json::UInt(Uniform(0, 8000));
        for (const char *k : {"isSwitched", "isCloned", "isEnable", "isOperable", "canSwitch"}) {
            s[k] = Coin();
        }
        s["foregroundLayout"] = Layout(1);
        if (Coin()) {
            s["floatingLayout"] = Layout(1);
        }
        return s;
    }
    // The depth checks end the recursion: a layout at depth 4 may still hold a large one, and that
    // one at depth 5 holds neither large nor grid. With 3 x 3 grids everywhere a single layout
    // comes to 2111 nodes at most, below the limit of 4096.
    Json::Value Layout(int depth)
    {
        Json::Value l;
        l["viewId"] = Json::UInt(Uniform(0, 0xFFFFFFFFu));
        l["mode"] = static_cast<int>(Uniform(0, 3840));
        if (depth < 5 && Uniform(0, 3) == 0u) {
            l["largeLayout"] = Layout(depth + 1);
        }
        if (depth < 4 && Uniform(0, 2) == 0u) {
            uint32_t rows = Uniform(1, 3);
            uint32_t columns = Uniform(1, 3);
            // The count may stop short of the full table, which gives rows of uneven length and
            // rows left out at the end, the same shape the writer produces.
            uint32_t cells = Uniform(1, rows * columns);
            l["maxGridRow"] = rows;
            l["maxGridColumn"] = columns;
            l["gridNum"] = cells;
            for (uint32_t k = 0; k < cells; ++k) {
                // Rows are filled one after another: with 3 columns, cell 4 goes to row 1, column
                // 1. Indexing past the end makes jsoncpp extend the array.
                l["gridLayout"][k / columns][k % columns] = Layout(depth + 1);
            }
        }
        if (Coin()) {
            Json::Value c;
            c["scaleSize"]["x"] = Int();
            c["scaleSize"]["y"] = Int();
            c["scaleSize"]["width"] = Int();
            c["scaleSize"]["height"] = Int();
            // These values stay inside what the reader accepts. One outside would stop the reading
            // of the content part way, and the fields after it would be missing from the round
            // trip.
            c["displayAttr"] = static_cast<int>(Uniform(0, 3));
            c["displayRestriction"] = Json::UInt(Uniform(0, 0xFFFFFFFFu));
            c["renderMode"] = static_cast<int>(Uniform(0, 1));
            c["applicationInf"] = App();
            c["taskId"] = Int();
            // A reference into c, so it has to be filled before c is copied into the layout; later
            // changes would not reach the result.
            Json::Value &view = c["viewInfo"];
            view["viewAttr"]["viewType"] = static_cast<int>(Uniform(0, 1282));
            view["viewAttr"]["scaleMode"] = static_cast<int>(Uniform(0, 3));
            for (const char *k : {"horizontalOff", "verticalOff", "horizontalFactor", "verticalFactor"}) {
                view["viewAttr"][k] = Int();
            }
            view["streamId"] = Json::UInt(Uniform(0, 0xFFFFFFFFu));
            // isDisplayReady is not generated, because the writer drops it and the comparison
            // would then fail.
            view["isLocked"] = Coin();
            l["content"] = c;
        }
        return l;
    }

    std::mt19937 rng_;
};

// Two different properties are checked: reading and writing loses or adds nothing compared with
// the source, and a second pass gives the very same text, so the written form is stable.
TEST_F(ScreenInfo, GeneratedTreesRoundTrip)
{
    for (uint32_t seed = 1u; seed <= 60u; ++seed) {
        const std::string text = Compact(Generator(seed).Info());
        Read r(text);
        ASSERT_EQ(r.result, 0) << text;
        const std::string written = Serialize(r.info);
        // Compared as parsed values, so differences in spacing or key order between the two
        // writers do not count.
        EXPECT_EQ(Parse(written), Parse(text)) << "seed " << seed << "\n" << text << "\n" << written;
        Read again(written);
        ASSERT_EQ(again.result, 0);
        EXPECT_EQ(Serialize(again.info), written) << "seed " << seed;
    }
}

TEST_F(ScreenInfo, EveryAllocationFailedInTurn)
{
    // The text uses each kind of record that takes memory: both screens, large, floating and grid
    // layouts, contents and background views with names.
    const std::string text = R"({"primaryScreen": {"foregroundLayout": {"largeLayout": {"content": {"applicationInf":
        {"packageName": "a", "className": "b"}}}, "maxGridRow": 2, "maxGridColumn": 2, "gridNum": 3,
        "gridLayout": [[{"content": {}}, {"largeLayout": {}}], [{"maxGridRow": 1, "maxGridColumn": 1, "gridNum": 1}]],
        "content": {"applicationInf": {"packageName": "x", "className": "y"}}},
        "floatingLayout": {"content": {}}},
        "secondaryScreen": {},
        "backgroundViewCount": 2, "backgroundView": [{"applicationInf": {"packageName": "m", "className": "n"}},
                                                     {"applicationInf": {"packageName": "o"}}]})";
    // The hook goes in with the countdown at -1, so nothing fails until the loop sets a count.
    MediaClientSeamSetAllocFail(FailAfterCountdown);
    int outcomes[3] = {0, 0, 0};
    // Round k lets k allocations through and fails the next one, so the rounds walk along the read
    // one allocation at a time.
    for (long k = 0;; ++k) {
        // Ends the loop if the countdown is never left over, which would otherwise keep it running
        // for ever.
        ASSERT_LT(k, 200) << "the read makes far fewer allocations";
        g_allocLeft.store(k);
        VyraMediaScreenInfo *info = nullptr;
        int ret = VyraMediaDeserializeScreenInfo(text.c_str(), &info);
        // A failure resets the count to -1, so a value of 0 or more means that the read finished
        // without one. If the read makes n allocations, round n leaves exactly 0 and is the last.
        const bool noneFailed = g_allocLeft.load() >= 0;
        // The count must be off before the record is written below, or the writer's own
        // allocations would use up what is left of it.
        g_allocLeft.store(-1);
        ASSERT_TRUE(ret == 0 || ret == 16010004 || ret == 16010006) << k << " " << ret;
        // Slot 0 counts successful reads, slot 1 the code 16010004 and slot 2 the code 16010006;
        // the assertion above has excluded other results.
        outcomes[ret == 0 ? 0 : (ret == 16010004 ? 1 : 2)]++;
        if (ret != 0) {
            // A read that fails half way has to release what it built itself, as the caller gets
            // no pointer to free.
            EXPECT_EQ(info, nullptr);
        } else {
            // Tolerated failures: a large layout or a content the read went on without.
            char *written = nullptr;
            // A record that lost a part must still be complete enough to be written and freed.
            EXPECT_EQ(VyraMediaSerializeScreenInfo(info, &written), 0);
            VyraMediaFreeScreenSerializedInfo(&written);
            VyraMediaFreeScreenInfo(&info);
        }
        if (noneFailed) {
            ASSERT_EQ(ret, 0);
            break;  // no allocation failed: every one has had its turn
        }
    }
    EXPECT_EQ(outcomes[1], 1) << "only the top record's failure is 16010004";
    EXPECT_GT(outcomes[2], 5);
    // The last round, where nothing failed, adds one to this slot, so more than 2 means at least
    // two failures were tolerated.
    EXPECT_GT(outcomes[0], 2);
    // The written text cannot be allocated.
    Read r(text);
    ASSERT_EQ(r.result, 0);
    // The read above ran with the countdown off; 0 makes the very first allocation of the write
    // fail.
    g_allocLeft.store(0);
    char *written = nullptr;
    EXPECT_EQ(VyraMediaSerializeScreenInfo(r.info, &written), -1);
    EXPECT_TRUE(HasLine("memory no enough!"));
    g_allocLeft.store(-1);
}

}  // namespace
