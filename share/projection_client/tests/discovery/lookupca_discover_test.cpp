// Discover (internal message 0, events 2 and 0) and resolve (the caller's thread, event 307) of a
// projection code through the running engine, decoded locally.
#include <cstring>
#include <string>
#include <vector>

#include "code_lookup.h"
#include "lookupca_support.h"
#include "projection_env.h"

namespace projtest {
namespace {

using lookupca::RecordOf;

// Runs projection codes through discover, resolve and direct decoding with no lookup server given,
// and checks the events, return values and shared record that come out. The fixture feeds in a
// fixed list of local addresses through a seam, because an 8-digit code carries no first octet and
// borrows it from those addresses. The seam goes in before the base set-up and comes out after the
// base tear-down, so it covers the engine's whole run.
class DiscoverTest : public EngineTest {
protected:
    void SetUp() override
    {
        lookupca::LocalAddrs() = {"10.1.2.3", "192.168.0.5"};
        ProjectionClientCodeSeamSetLocalAddrs(lookupca::FakeLocalAddrs);
        ExpectDataLen(CORVALINK_ON_DISCOVER_RESULT, PROJECTION_DISCOVER_RESULT_LEN);
        ExpectDataLen(CORVALINK_ON_RESOLVE_RESULT, PROJECTION_DISCOVER_RESULT_LEN);
        ExpectDataLen(CORVALINK_ON_ERROR_NOTIFY, PROJECTION_DISCOVER_RESULT_LEN);
        EngineTest::SetUp();
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        ProjectionClientCodeSeamSetLocalAddrs(nullptr);
    }
    // The one event a discover ends with.
    Event DiscoverOnce(const char *code)
    {
        // Events of an earlier call would otherwise be taken for the end of this one.
        ClearEvents();
        // 0 means that the request was taken, not that the code is good: refused codes return 0
        // here too and show the refusal in the event.
        EXPECT_EQ(CorvalinkDiscover(code, nullptr, 0u), 0u);
        return lookupca::DiscoverEnd();
    }
};

TEST_F(DiscoverTest, LocalCodeGivesOneCandidatePerLocalAddress)
{
    // 84541864 is 168 + 1 * 256 + 10 * 65536 + 5 * 16777216. The low three bytes give the last
    // three octets, each local address gives its own first octet, and the key 101 is the top byte
    // 5 in binary.
    Event e = DiscoverOnce("84541864");
    ASSERT_EQ(e.id, CORVALINK_ON_DISCOVER_RESULT);
    EXPECT_EQ(e.p1, 0u);
    DiscoverResult rec = RecordOf(e);
    EXPECT_EQ(rec.addrNum, 2u);
    EXPECT_STREQ(rec.addr[0], "10.168.1.10");
    EXPECT_STREQ(rec.addr[1], "192.168.1.10");
    EXPECT_STREQ(rec.key, "101");
    EXPECT_EQ(rec.result, 0u);
    // The record stays for the connect by code and the CA bundle download.
    DiscoverResult kept{};
    ASSERT_EQ(ProjectionClientCopyCodeMatchResult(&kept), 0u);
    EXPECT_EQ(std::memcmp(&kept, &rec, sizeof(rec)), 0);
    // Wi-Fi Direct never started here: the code is looked up over the network only.
    EXPECT_TRUE(SawLine("wfdClient did not init."));
    EXPECT_FALSE(SawLine("84541864")); // the code is masked in the log
}

TEST_F(DiscoverTest, RefusedCodesEndWithErrorEvents)
{
    struct Case {
        const char *code;
        std::vector<std::string> local;
        // Expected first parameter of the error event: 15 for a malformed code, 0 for a
        // well-formed one with no local address to complete it.
        uint32_t code0;
    } cases[] = {
        {"1234567", {"10.1.2.3"}, 15u},
        {"1234A678", {"10.1.2.3"}, 15u},
        {"00655784", {}, 0u},
    };
    for (const Case &c : cases) {
        lookupca::LocalAddrs() = c.local;
        Event e = DiscoverOnce(c.code);
        EXPECT_EQ(e.id, CORVALINK_ON_ERROR_NOTIFY) << c.code;
        EXPECT_EQ(e.p1, c.code0) << c.code;
        EXPECT_FALSE(e.hasData) << c.code;
    }
}

TEST_F(DiscoverTest, ShortRequestBodyIsRefused)
{
    uint8_t body[16] = {'1', '2'};
    // The handler returns 0 even for a body it refuses; the refusal shows up as event 0.
    EXPECT_EQ(ProjectionClientCodeDiscover(PROJECTION_MSG_DISCOVER, body, sizeof(body)), 0u);
    EXPECT_EQ(ProjectionClientCodeDiscover(PROJECTION_MSG_DISCOVER, nullptr, 0u), 0u);
    ASSERT_TRUE(WaitForEvents(CORVALINK_ON_ERROR_NOTIFY, 2));
    for (const Event &e : EventsWithId(CORVALINK_ON_ERROR_NOTIFY)) {
        EXPECT_EQ(e.p1, 0u);
    }
    EXPECT_TRUE(SawLine("invalid input"));
}

TEST_F(DiscoverTest, ResolveDecodesOnTheCallersThread)
{
    struct Case {
        const char *code;
        uint32_t ret;
        const char *addr;
        const char *key;
    } cases[] = {
        {"AAODJSNO", 0u, "192.168.1.10", "000000"},
        {"ABCDEF", 0u, "193.241.37.35", ""},
        {"1234567", 1u, "", ""},
        {"1234A678", 28u, "", ""},
        {"abcdef", 28u, "", ""},
    };
    for (const Case &c : cases) {
        ClearEvents();
        // The outcome is checked in three places: return value, event parameter and record. The
        // numbers differ from discover, where 1234567 and 1234A678 both end with 15.
        EXPECT_EQ(CorvalinkResolveIP(c.code, nullptr, 0u), c.ret) << c.code;
        ASSERT_TRUE(WaitForEvents(CORVALINK_ON_RESOLVE_RESULT, 1)) << c.code;
        Event e = EventsWithId(CORVALINK_ON_RESOLVE_RESULT)[0];
        EXPECT_EQ(e.p1, c.ret) << c.code;
        DiscoverResult rec = RecordOf(e);
        EXPECT_EQ(rec.result, c.ret);
        EXPECT_STREQ(rec.addr[0], c.addr) << c.code;
        EXPECT_STREQ(rec.key, c.key) << c.code;
    }
}

TEST_F(DiscoverTest, DevicesLatestCodeReplacesTheRecord)
{
    ASSERT_EQ(ProjectionClientDecodeCode("AAODJSNO"), 0u);
    DiscoverResult rec{};
    ASSERT_EQ(ProjectionClientCopyCodeMatchResult(&rec), 0u);
    EXPECT_STREQ(rec.addr[0], "192.168.1.10");
    // A failed decode must leave the last good record in place. This direct call gives 28 for the
    // 7-digit code, for which resolve returns 1.
    EXPECT_EQ(ProjectionClientDecodeCode("1234567"), 28u);
    EXPECT_EQ(ProjectionClientDecodeCode(nullptr), 1u);
    ASSERT_EQ(ProjectionClientCopyCodeMatchResult(&rec), 0u);
    EXPECT_STREQ(rec.addr[0], "192.168.1.10");
}

}  // namespace
}  // namespace projtest
