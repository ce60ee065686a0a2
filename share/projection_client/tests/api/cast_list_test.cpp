// The cast-client list: pages collected until one says "status": 1, sorted by permission and
// service status, and posted as styled JSON text; the next page starts a new list.
#include <json/json.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "projection_env.h"

namespace projtest {
namespace {

struct Listed {
    uint32_t id;
    std::string name;
};

class CastList : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ProjectionClientSeamResetCastList();
        ClearEvents();
    }
    // Hands a page over and returns the lists posted for it (none or one).
    std::vector<Json::Value> Page(const std::string &json, uint32_t ret = 0u)
    {
        ClearEvents();
        EXPECT_EQ(ProjectionClientNotifyCastClientList(json.c_str(), static_cast<uint32_t>(json.size() + 1u)), ret)
            << json;
        NotifyBarrier();
        std::vector<Json::Value> out;
        for (const Event &e : EventsWithId(CORVALINK_ON_CAST_CLIENT_LIST)) {
            const std::string text = DataText(e);
            EXPECT_EQ(e.p1, text.size() + 1u);
            lastTextSize_ = text.size();
            EXPECT_EQ(e.p2, 0u);
            EXPECT_NE(text.find('\n'), std::string::npos) << "styled text";
            Json::Value v;
            std::istringstream in(text);
            EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr)) << text;
            out.push_back(v);
        }
        return out;
    }
    static std::vector<Listed> Clients(const Json::Value &list)
    {
        std::vector<Listed> out;
        for (const Json::Value &c : list["clients"]) {
            out.push_back({c["clientID"].asUInt(), c["clientName"].asString()});
        }
        return out;
    }
    size_t lastTextSize_ = 0;

    static std::string Client(uint32_t id, const std::string &name, int auth, uint32_t service)
    {
        return "{\"clientID\":" + std::to_string(id) + ",\"clientName\":\"" + name +
               "\",\"clientType\":2,\"castAuthValue\":" + std::to_string(auth) +
               ",\"serviceStatus\":" + std::to_string(service) + "}";
    }
};

TEST_F(CastList, PagesCollectUntilStatusOneThenANewListStarts)
{
    EXPECT_TRUE(Page("{\"count\":2,\"status\":0,\"clients\":[" + Client(1, "idle", 0, 0) + "," +
                     Client(2, "speaker", 0, 2) + "]}")
                    .empty());
    std::vector<Json::Value> lists = Page("{\"count\":3,\"status\":1,\"clients\":[" + Client(3, "caster", 0, 1) + "," +
                                          Client(4, "owner", 0x104, 0) + "," + Client(5, "presenter", 0, 4) + "]}");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["count"].asUInt(), 5u);
    EXPECT_EQ(lists[0]["status"].asInt(), 1);
    std::vector<Listed> got = Clients(lists[0]);
    ASSERT_EQ(got.size(), 5u);
    // owner (permission bit 2), caster (service bit 0), presenter (bit 2), speaker (bit 1), idle.
    const uint32_t order[] = {4, 3, 5, 2, 1};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i].id, order[i]) << i;
    }
    const Json::Value &owner = lists[0]["clients"][0];
    EXPECT_EQ(owner["clientName"].asString(), "owner");
    EXPECT_EQ(owner["clientType"].asInt(), 2);
    EXPECT_EQ(owner["castAuthValue"].asInt(), 0x104);
    EXPECT_EQ(owner["serviceStatus"].asUInt(), 0u);

    // The page after a complete list starts a new one.
    lists = Page("{\"count\":1,\"status\":1,\"clients\":[" + Client(9, "alone", 0, 0) + "]}");
    ASSERT_EQ(lists.size(), 1u);
    got = Clients(lists[0]);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 9u);
}

TEST_F(CastList, PermissionBitWinsOverEveryServiceStatus)
{
    std::vector<Json::Value> lists = Page("{\"count\":3,\"status\":1,\"clients\":[" + Client(1, "a", 0, 7) + "," +
                                          Client(2, "b", 3, 1) + "," + Client(3, "c", 4, 0) + "]}");
    ASSERT_EQ(lists.size(), 1u);
    std::vector<Listed> got = Clients(lists[0]);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, 3u);
    // Only the low byte of the permission counts: 0x400 has no bit 2 there.
    lists = Page("{\"count\":2,\"status\":1,\"clients\":[" + Client(1, "a", 0, 1) + "," + Client(2, "b", 0x400, 0) +
                 "]}");
    ASSERT_EQ(lists.size(), 1u);
    got = Clients(lists[0]);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 1u);
}

TEST_F(CastList, MalformedPagesChangeTheListOnlyAsFarAsRead)
{
    ClearLines();
    // An element without a permission stops the reading; earlier elements stay.
    EXPECT_TRUE(Page("{\"count\":3,\"status\":0,\"clients\":[" + Client(1, "kept", 0, 0) +
                     ",{\"clientID\":2,\"clientName\":\"x\",\"clientType\":1}," + Client(3, "lost", 0, 0) + "]}")
                    .empty());
    EXPECT_TRUE(SawLine("client info invalid"));
    // A name too long for its field is stored empty.
    const std::string longName(128, 'n');
    std::vector<Json::Value> lists =
        Page("{\"count\":1,\"status\":1,\"clients\":[" + Client(4, longName, 0, 0) + "]}");
    ASSERT_EQ(lists.size(), 1u);
    std::vector<Listed> got = Clients(lists[0]);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 1u);
    EXPECT_EQ(got[1].id, 4u);
    EXPECT_EQ(got[1].name, "");

    // Text that is no JSON changes nothing; the complete list is posted again.
    lists = Page("{\"count\":1, oops");
    EXPECT_TRUE(SawLine("json parse failed"));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(Clients(lists[0]).size(), 2u);

    // Missing members: the list was emptied first.
    lists = Page("{\"status\":1}");
    EXPECT_TRUE(SawLine("no member count"));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["count"].asUInt(), 0u);
    EXPECT_TRUE(Page("{\"count\":1}").size() == 1u);
    EXPECT_TRUE(SawLine("no member status"));
}

TEST_F(CastList, EmptyListReportsCountZero)
{
    std::vector<Json::Value> lists = Page("{\"count\": 0, \"status\": 1}");
    EXPECT_TRUE(SawLine("clients member invalid"));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["count"].asUInt(), 0u);
    EXPECT_TRUE(lists[0]["clients"].isArray());
    EXPECT_EQ(lists[0]["clients"].size(), 0u);
}

// A device that keeps sending unfinished pages cannot grow the list without end: past the bound
// the entries are only counted, and the last page posts what fits with the count of the rest.
TEST_F(CastList, EndlessPagesStayBoundedAndTheListIsPostedCut)
{
    std::string page = "{\"count\":20,\"status\":0,\"clients\":[";
    for (uint32_t i = 0; i < 20u; ++i) {
        page += (i != 0u ? "," : "") + Client(i, "client-name-of-some-length", 0, 1);
    }
    page += "]}";
    size_t most = 0;
    const uint32_t pages = 2000u;
    for (uint32_t p = 0; p < pages; ++p) {
        ASSERT_EQ(ProjectionClientNotifyCastClientList(page.c_str(), static_cast<uint32_t>(page.size() + 1u)), 0u);
        CastClientList *list = ProjectionClientTcpCastList();
        std::lock_guard<std::mutex> guard(list->lock);
        most = std::max(most, list->clients.size());
    }
    EXPECT_LE(most, ProjectionClientCastListRecordsMax());
    ClearLines();
    std::vector<Json::Value> lists = Page("{\"count\":1,\"status\":1,\"clients\":[" + Client(5, "last", 0, 1) + "]}");
    ASSERT_EQ(lists.size(), 1u);
    const uint32_t posted = lists[0]["count"].asUInt();
    EXPECT_EQ(posted, lists[0]["clients"].size());
    EXPECT_GT(posted, 0u);
    EXPECT_EQ(posted + lists[0]["dropped"].asUInt(), pages * 20u + 1u);
    EXPECT_TRUE(SawLine("cast client list too long to post: " + std::to_string(pages * 20u + 1u - posted) +
                        " entries dropped"));
    // The next list is whole and says nothing was left out.
    std::vector<Json::Value> next = Page("{\"count\":1,\"status\":1,\"clients\":[" + Client(6, "fresh", 0, 1) + "]}");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(Clients(next[0]).size(), 1u);
    EXPECT_EQ(Clients(next[0])[0].id, 6u);
    EXPECT_FALSE(next[0].isMember("dropped"));
}

// A list within the record bound whose names make it too big for the event is cut to what fits,
// in its sorted order, and says how many entries were left out; a list that fits is whole.
struct LongListCase {
    const char *name;
    uint32_t clients;
    size_t nameLength;
    bool cut;
};

void PrintTo(const LongListCase &c, std::ostream *os) { *os << c.name; }

class CastListSize : public CastList, public ::testing::WithParamInterface<LongListCase> {};

TEST_P(CastListSize, PostedListFitsTheEventWithItsNames)
{
    const LongListCase &tc = GetParam();
    ASSERT_LT(tc.clients, ProjectionClientCastListRecordsMax());
    std::string page = "{\"count\":" + std::to_string(tc.clients) + ",\"status\":1,\"clients\":[";
    for (uint32_t i = 0; i < tc.clients; ++i) {
        std::string name = std::to_string(i) + "-";
        name.resize(tc.nameLength, 'n');
        // The last client holds the host permission: sorted first, never cut.
        page += (i != 0u ? "," : "") + Client(i, name, i + 1 == tc.clients ? 0x4 : 0, 0);
    }
    page += "]}";
    ClearLines();
    std::vector<Json::Value> lists = Page(page);
    ASSERT_EQ(lists.size(), 1u) << "the list never reached the application";
    const Json::Value &list = lists[0];
    const uint32_t posted = list["count"].asUInt();
    ASSERT_EQ(posted, list["clients"].size());
    EXPECT_LE(lastTextSize_ + 1u, PROJECTION_MSG_MAX_BODY);
    std::vector<Listed> got = Clients(list);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].id, tc.clients - 1u) << "sorted first, never cut";
    std::vector<bool> seen(tc.clients, false);
    for (const Listed &c : got) {
        ASSERT_LT(c.id, tc.clients);
        EXPECT_FALSE(seen[c.id]) << "client " << c.id << " twice";
        seen[c.id] = true;
        EXPECT_EQ(c.name.size(), tc.nameLength) << "names are posted whole";
    }
    if (tc.cut) {
        EXPECT_LT(posted, tc.clients);
        EXPECT_EQ(list["dropped"].asUInt(), tc.clients - posted);
        EXPECT_TRUE(SawLine("cast client list too long to post: " + std::to_string(tc.clients - posted) +
                            " entries dropped"));
    } else {
        EXPECT_EQ(posted, tc.clients);
        EXPECT_FALSE(list.isMember("dropped"));
        EXPECT_FALSE(SawLine("cast client list too long to post"));
    }
}

const LongListCase kLongListCases[] = {
    {"LongNamesCut", 600u, 127u, true},
    {"ManyLongNamesCut", 800u, 127u, true},
    {"ShortNamesWhole", 300u, 10u, false},
};

INSTANTIATE_TEST_SUITE_P(Lists, CastListSize, ::testing::ValuesIn(kLongListCases),
                         [](const ::testing::TestParamInfo<LongListCase> &info) { return info.param.name; });

TEST(CastListWithoutSession, NoControlRecordNoList)
{
    ClearLines();
    EXPECT_EQ(ProjectionClientNotifyCastClientList("{\"count\":0,\"status\":1}", 24u), 1u);
    EXPECT_TRUE(SawLine("get pstHttpGlbMngr err"));
}

}  // namespace
}  // namespace projtest
