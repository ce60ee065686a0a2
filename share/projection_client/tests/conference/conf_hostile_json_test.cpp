// Hostile device JSON through the real receive path: a body nested past any limit, numbers out of
// every range, wrong member types and truncated text are refused by each handler with its parse
// failure line, the process lives on and the session stays as it was.
#include <string>

#include "conf_support.h"

using namespace conftest;

namespace {

class HostileJson : public ConfTest {
protected:
    // Feeds a page between the first and the last page of a list: it must change nothing.
    void ExpectPageRefused(const std::string &page)
    {
        ProjectionClientSeamResetCastList();
        FeedJson(31010, R"({"count":2,"status":0,"clients":[{"clientID":1,"clientName":"a","clientType":1,"castAuthValue":0}]})");
        projtest::ClearLines();
        FeedJson(31010, page);
        EXPECT_TRUE(projtest::SawLine("json parse failed")) << page;
        projtest::NotifyBarrier();  // lists posted by earlier pages arrive before the count starts
        projtest::ClearEvents();
        FeedJson(31010, R"({"count":2,"status":1,"clients":[{"clientID":2,"clientName":"b","clientType":1,"castAuthValue":0}]})");
        projtest::NotifyBarrier();
        const std::vector<projtest::Event> lists = projtest::EventsWithId(CORVALINK_ON_CAST_CLIENT_LIST);
        ASSERT_EQ(lists.size(), 1u) << page;
        const std::string text = projtest::DataText(lists[0]);
        EXPECT_NE(text.find("\"clientID\" : 1"), std::string::npos) << text;
        EXPECT_NE(text.find("\"clientID\" : 2"), std::string::npos) << text;
        EXPECT_NE(text.find("\"count\" : 2"), std::string::npos) << text;
    }
};

std::string DeepArrays(size_t n)
{
    return std::string(n, '[') + std::string(n, ']');
}

struct HostileCase {
    const char *name;
    uint16_t id;
    std::string body;
};

// Every device message of the family whose body is JSON.
constexpr uint16_t kJsonIds[] = {31010, 61000, 51001, 51002, 36104};

TEST_F(HostileJson, UnparseableBodiesAreRefusedWithTheParseFailureLine)
{
    std::vector<HostileCase> cases;
    for (uint16_t id : kJsonIds) {
        cases.push_back({"1,100 nested arrays", id, DeepArrays(1100)});
        cases.push_back({"nested objects", id, std::string(300, '{') + std::string(300, '}')});
        cases.push_back({"truncated text", id, "{\"count\":1,\"status\":1,\"clients\":[{\"clientID\":1"});
    }
    for (const HostileCase &c : cases) {
        projtest::ClearLines();
        FeedJson(c.id, c.body);
        EXPECT_TRUE(projtest::SawLine("json parse failed")) << c.id << ": " << c.name;
        ASSERT_NE(M(), nullptr) << "the session was dropped";
    }
}

// Numbers the reader's conversions cannot hold, where each handler reads a number.
TEST_F(HostileJson, NumbersOutOfRangeAreNeverConverted)
{
    const HostileCase cases[] = {
        {"page status 1e19", 31010, R"({"count":1,"status":1e19,"clients":[]})"},
        {"page status -1e19", 31010, R"({"count":1,"status":-1e19,"clients":[]})"},
        {"page status past 64 bits", 31010, R"({"count":1,"status":18446744073709551616,"clients":[]})"},
        {"client id 1e19", 31010,
         R"({"count":1,"status":1,"clients":[{"clientID":1e19,"clientName":"a","clientType":1e19,"castAuthValue":-1e19}]})"},
        {"permission value 1e19", 36104, R"({"castAuthValue":1e19,"mirrorControlType":-1e19})"},
        {"trust result 1e19", 61000, R"({"rootType":"x","cmdID":1e19,"verifyResult":-1e19,"verifyBusyReason":2.5})"},
        {"device answer 1e19", 51001, R"({"rootType":"x","cmdId":1e19,"result":-1e19,"responseCmdType":1e300})"},
        {"device notice 1e19", 51002, R"({"rootType":"x","deviceType":1e19})"},
    };
    for (const HostileCase &c : cases) {
        FeedJson(c.id, c.body);
        ASSERT_NE(M(), nullptr) << c.name;
    }
    // An out-of-range page status is refused like an unreadable page: the list collected so far
    // stays as it was, and the list the device then finishes holds nothing of the refused page.
    ExpectPageRefused(R"({"count":1,"status":1e19,"clients":[{"clientID":77,"clientName":"x","clientType":1,"castAuthValue":0}]})");
}

TEST_F(HostileJson, WrongTypesLeaveTheValuesAlone)
{
    M()->castNotice.store(0u);
    M()->mirrorControlType.store(2u);
    FeedJson(36104, R"({"castAuthValue":"7","mirrorControlType":[1]})");
    EXPECT_TRUE(projtest::SawLine("get castAuthValue err"));
    EXPECT_EQ(M()->mirrorControlType.load(), 2u);

    ExpectPageRefused(R"({"count":1,"status":"1","clients":[]})");
    ExpectPageRefused(R"({"count":1,"status":[1],"clients":[]})");
}

}  // namespace
