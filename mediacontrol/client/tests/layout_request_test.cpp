// Layout requests: the supported-mode table with its row and column rules, views and
// sub-requests placed into the large area and grid cells, and the text kept when memory is short.
#include <gtest/gtest.h>

#include <json/json.h>

#include <atomic>

#include "media_client_internal.h"
#include "scripted_service.h"

using namespace mcc_test;

namespace {

class LayoutRequest : public ::testing::Test {
protected:
    void SetUp() override { ClearLines(); }
    void TearDown() override { MediaClientSeamSetAllocFail(nullptr); }
};

Json::Value TextOf(const VyraMediaLayoutRequest *r)
{
    Json::Value v;
    EXPECT_NE(r, nullptr);
    if (r != nullptr && r->json != nullptr) {
        EXPECT_TRUE(Json::Reader().parse(r->json, v)) << r->json;
    }
    return v;
}

struct Holder {
    Holder(VyraMediaLayoutMode mode, int rows, int columns) : r(VyraMediaCreateLayoutRequest(mode, rows, columns)) {}
    ~Holder()
    {
        if (r != nullptr) {
            VyraMediaFreeLayoutRequest(&r);
        }
    }
    VyraMediaLayoutRequest *r;
};

VyraMediaViewInfo View(uint32_t streamId)
{
    VyraMediaViewInfo v = {};
    v.viewAttr.viewType = 3;
    v.viewAttr.scaleMode = 1;
    v.viewAttr.verticalFactor = -2;
    v.streamId = streamId;
    v.isLocked = 1u;
    v.isDisplayReady = 1u;
    return v;
}

// The test's own copy of the supported modes: mode, maxima, and the smallest rows and columns
// the mode takes from its creator (-1: it ignores them).
struct ModeRow {
    int mode, rows, columns, given;
};
const ModeRow kModes[] = {
    {256, 0, 0, -1},   {512, 1, 1, -1},   {513, 1, 1, -1},  {514, 1, 1, -1},  {515, 1, 1, -1},  {768, 1, 2, 1},
    {769, 2, 1, -1},   {770, 1, 2, -1},   {771, 1, 2, -1},  {1024, 2, 1, -1}, {1025, 1, 2, -1}, {1026, 1, 2, -1},
    {1280, 6, 1, 0},   {1281, 1, 6, 0},   {1282, 1, 6, 0},  {1536, 5, 5, 1},  {1537, 1, 9, 1},  {2048, 1, 3, -1},
    {2049, 1, 8, -1},  {2050, 1, 7, -1},  {2051, 1, 10, -1}, {2052, 1, 13, -1},
};

TEST_F(LayoutRequest, ModeTable)
{
    for (const ModeRow &m : kModes) {
        // Rows and columns the mode would refuse if it looked at them.
        Holder big(m.mode, 99, 99);
        Holder zero(m.mode, 0, 0);
        Holder full(m.mode, m.rows, m.columns);
        Holder negative(m.mode, -1, 0);
        const std::string what = std::to_string(m.mode);
        ASSERT_NE(full.r, nullptr) << what;
        EXPECT_EQ(full.r->mode, m.mode);
        EXPECT_EQ(full.r->reserved, 0);
        Json::Value v = TextOf(full.r);
        EXPECT_EQ(v["mode"].asInt(), m.mode) << what;
        EXPECT_EQ(v["maxGridRows"].asInt(), m.rows) << what;
        EXPECT_EQ(v["maxGridColumns"].asInt(), m.columns) << what;
        EXPECT_EQ(v.size(), 3u);
        if (m.given < 0) {
            ASSERT_NE(big.r, nullptr) << what;
            EXPECT_EQ(TextOf(big.r)["maxGridRows"].asInt(), m.rows) << what;
            EXPECT_NE(zero.r, nullptr) << what;
            EXPECT_NE(negative.r, nullptr) << what;
        } else {
            EXPECT_EQ(big.r, nullptr) << what;
            EXPECT_EQ(negative.r, nullptr) << what;
            EXPECT_EQ(zero.r != nullptr, m.given == 0) << what;
        }
    }
    Holder smaller(1536, 2, 3);
    Json::Value v = TextOf(smaller.r);
    EXPECT_EQ(v["maxGridRows"].asInt(), 2);
    EXPECT_EQ(v["maxGridColumns"].asInt(), 3);
    ClearLines();
    Holder refused(1536, 0, 5);
    EXPECT_EQ(refused.r, nullptr);
    EXPECT_TRUE(HasLine("rows[0] columns[5] err!"));
    Holder unknown(1027, 1, 1);
    EXPECT_EQ(unknown.r, nullptr);
    EXPECT_TRUE(HasLine("unsupport mode[1027]!"));
}

TEST_F(LayoutRequest, ViewPlacements)
{
    const VyraMediaViewInfo a = View(7u);
    const VyraMediaViewInfo b = View(4000000000u);
    Holder content(256, 0, 0);
    ASSERT_EQ(VyraMediaSetLargeViewToLayoutRequest(content.r, &a), 0);
    Json::Value c = TextOf(content.r);
    EXPECT_FALSE(c.isMember("largeLayout"));
    const Json::Value &view = c["content"]["viewInfo"];
    EXPECT_EQ(view["streamId"].asUInt(), 7u);
    EXPECT_TRUE(view["isLocked"].asBool());
    EXPECT_FALSE(view.isMember("isDisplayReady"));
    EXPECT_EQ(view["viewAttr"]["verticalFactor"].asInt(), -2);
    EXPECT_EQ(view["viewAttr"].size(), 6u);

    Holder single(512, 0, 0);
    ASSERT_EQ(VyraMediaSetLargeViewToLayoutRequest(single.r, &a), 0);
    ASSERT_EQ(VyraMediaSetLargeViewToLayoutRequest(single.r, &b), 0);
    Json::Value s = TextOf(single.r);
    EXPECT_FALSE(s.isMember("content"));
    EXPECT_EQ(s["largeLayout"]["mode"].asInt(), 256);
    EXPECT_EQ(s["largeLayout"]["content"]["viewInfo"]["streamId"].asUInt(), 4000000000u) << "replaced";
    EXPECT_EQ(s["largeLayout"].size(), 2u);

    Holder grid(768, 1, 2);
    ClearLines();
    EXPECT_EQ(VyraMediaSetGridViewToLayoutRequest(grid.r, 2, 0, &a), -1);
    EXPECT_TRUE(HasLine("col[2] row[0] err!"));
    EXPECT_EQ(VyraMediaSetGridViewToLayoutRequest(grid.r, 0, 1, &a), -1);
    EXPECT_EQ(VyraMediaSetGridViewToLayoutRequest(grid.r, -1, 0, &a), -1);
    const std::string before = grid.r->json;
    EXPECT_FALSE(TextOf(grid.r).isMember("gridLayout")) << "refused placements change nothing";
    ASSERT_EQ(VyraMediaSetGridViewToLayoutRequest(grid.r, 1, 0, &a), 0);
    EXPECT_NE(before, grid.r->json);
    Json::Value g = TextOf(grid.r)["gridLayout"];
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(g[0].size(), 2u);
    EXPECT_TRUE(g[0][0].isNull());
    EXPECT_EQ(g[0][1]["mode"].asInt(), 256);
    ASSERT_EQ(VyraMediaSetGridViewToLayoutRequest(grid.r, 1, 0, &b), 0);
    EXPECT_EQ(TextOf(grid.r)["gridLayout"][0][1]["content"]["viewInfo"]["streamId"].asUInt(), 4000000000u);

    Holder empty(1280, 0, 0);
    EXPECT_EQ(VyraMediaSetGridViewToLayoutRequest(empty.r, 0, 0, &a), -1) << "no cell in a 0 x 0 grid";

    ClearLines();
    EXPECT_EQ(VyraMediaSetLargeViewToLayoutRequest(nullptr, &a), -1);
    EXPECT_EQ(VyraMediaSetGridViewToLayoutRequest(grid.r, 0, 0, nullptr), -1);
    EXPECT_TRUE(HasLine("param is nullptr!"));
    VyraMediaLayoutRequest broken = {512, 0, const_cast<char *>("{")};
    EXPECT_EQ(VyraMediaSetLargeViewToLayoutRequest(&broken, &a), -1);
    EXPECT_TRUE(HasLine("json parse failed!"));
    VyraMediaLayoutRequest noMaxima = {512, 0, const_cast<char *>("{\"maxGridRows\": 1}")};
    EXPECT_EQ(VyraMediaSetGridViewToLayoutRequest(&noMaxima, 0, 0, &a), -1);
    EXPECT_TRUE(HasLine("no member[maxGridRows] [maxGridColumns]!"));
}

TEST_F(LayoutRequest, SubRequests)
{
    Holder outer(1536, 2, 2);
    Holder inner(1281, 1, 3);
    const VyraMediaViewInfo a = View(9u);
    ASSERT_EQ(VyraMediaSetGridViewToLayoutRequest(inner.r, 2, 0, &a), 0);
    ASSERT_EQ(VyraMediaSetSubLargeLayout(outer.r, inner.r), 0);
    ASSERT_EQ(VyraMediaSetSubGridLayout(outer.r, 1, 1, inner.r), 0);
    Json::Value innerJson = TextOf(inner.r);
    VyraMediaFreeLayoutRequest(&inner.r);  // placed requests are copies
    EXPECT_EQ(inner.r, nullptr);
    Json::Value v = TextOf(outer.r);
    EXPECT_EQ(v["largeLayout"], innerJson);
    EXPECT_EQ(v["gridLayout"][1][1], innerJson);
    EXPECT_TRUE(v["gridLayout"][0].isNull());
    EXPECT_TRUE(v["gridLayout"][1][0].isNull());
    EXPECT_EQ(VyraMediaSetSubGridLayout(outer.r, 2, 0, outer.r), -1);

    // A sub-request that does not parse leaves null where it was meant to go, and still succeeds.
    VyraMediaLayoutRequest broken = {512, 0, const_cast<char *>("not json")};
    ASSERT_EQ(VyraMediaSetSubLargeLayout(outer.r, &broken), 0);
    ASSERT_EQ(VyraMediaSetSubGridLayout(outer.r, 0, 1, &broken), 0);
    v = TextOf(outer.r);
    EXPECT_TRUE(v.isMember("largeLayout"));
    EXPECT_TRUE(v["largeLayout"].isNull());
    EXPECT_TRUE(v["gridLayout"][1][0].isNull());
    EXPECT_EQ(v["gridLayout"][1][1], innerJson);
    VyraMediaLayoutRequest noText = {512, 0, nullptr};
    EXPECT_EQ(VyraMediaSetSubLargeLayout(outer.r, &noText), -1);
    EXPECT_EQ(VyraMediaSetSubGridLayout(&noText, 0, 0, outer.r), -1);
}

std::atomic<bool> g_failAll{false};

TEST_F(LayoutRequest, MemoryShortage)
{
    Holder r(512, 0, 0);
    const std::string before = r.r->json;
    MediaClientSeamSetAllocFail([](size_t) { return g_failAll.load(); });
    g_failAll = true;
    const VyraMediaViewInfo a = View(1u);
    // The new text cannot be had: the old text stays and the call still succeeds.
    EXPECT_EQ(VyraMediaSetLargeViewToLayoutRequest(r.r, &a), 0);
    EXPECT_EQ(before, r.r->json);
    EXPECT_TRUE(HasLine("allocate buffer failed!"));
    EXPECT_EQ(VyraMediaCreateLayoutRequest(512, 0, 0), nullptr);
    EXPECT_TRUE(HasLine("new VyraMediaLayoutRequest failed!"));
    g_failAll = false;
    // Only the text missing: the record comes back without one, and placements refuse it.
    static std::atomic<int> calls{0};
    calls = 0;
    MediaClientSeamSetAllocFail([](size_t) { return calls.fetch_add(1) == 1; });
    VyraMediaLayoutRequest *textless = VyraMediaCreateLayoutRequest(1024, 0, 0);
    ASSERT_NE(textless, nullptr);
    EXPECT_EQ(textless->json, nullptr);
    EXPECT_EQ(VyraMediaSetLargeViewToLayoutRequest(textless, &a), -1);
    VyraMediaFreeLayoutRequest(&textless);
    EXPECT_EQ(textless, nullptr);
    VyraMediaFreeLayoutRequest(nullptr);
    EXPECT_TRUE(HasLine("request is nullptr!"));
}

}  // namespace
