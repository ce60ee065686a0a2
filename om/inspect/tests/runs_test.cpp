// Single runs, the result store's events and watches, and the item registry, driven through
// the real inspection client against items of this process and raw item owners on the bus.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "inspect_result.h"
#include "items.h"
#include "service_fixture.h"

namespace {

using insptest::Mode;

std::string Field(const std::vector<uint8_t> &rec, size_t off, size_t width)
{
    return std::string(reinterpret_cast<const char *>(rec.data()) + off,
                       strnlen(reinterpret_cast<const char *>(rec.data()) + off, width));
}

uint32_t U32Answer(uint32_t msgId, uint32_t word0)
{
    insptest::Answer a = insptest::Ask(msgId, nullptr, 0u, word0);
    uint32_t v = 0xFFFFFFFFu;
    if (a.data.size() == 4u) {
        std::memcpy(&v, a.data.data(), 4);
    }
    return v;
}

// Waits until no run of any item or group is in progress.
void WaitIdle()
{
    ASSERT_TRUE(insptest::WaitFor([] { return inspect::ResultMgr::Instance().RunningCount() == 0u; }));
}

std::vector<uint32_t> RunStates()
{
    std::vector<uint32_t> states;
    for (const insptest::Notice &n : insptest::Events(INSPECT_EVENT_RUN_FINISHED)) {
        uint32_t v = 0;
        std::memcpy(&v, n.data.data(), 4);
        states.push_back(v);
    }
    return states;
}

// Event 8's records of the named items, as "name/state".
std::vector<std::string> ItemEvents(const std::vector<std::string> &names)
{
    std::vector<std::string> items;
    for (const insptest::Notice &n : insptest::Events(INSPECT_EVENT_ITEM_RESULT)) {
        EXPECT_EQ(n.data.size(), sizeof(InspectItemResult));
        const std::string name = Field(n.data, 0, 32);
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            items.push_back(name + "/" + Field(n.data, 32, 32));
        }
    }
    return items;
}

// Waits until the events of earlier runs have all reached the subscriber, then forgets them.
// Events travel through the broadcast after the store counted a run as ended; a marker run of
// an item of its own comes out after all of them.
void SettleEvents()
{
    static int marker = 0;
    const std::string name = "settle_" + std::to_string(marker++);
    insptest::AddItem(name, Mode::Final, 0u);
    WaitIdle();
    ASSERT_EQ(insptest::Text(insptest::SyncRun(insptest::Request(name)).result, 32), "success");
    ASSERT_TRUE(insptest::WaitFor([&name] {
        const std::vector<uint32_t> states = RunStates();
        // The marker's start (0) came before its end record; its own end (1) comes last.
        return ItemEvents({name}).size() == 2u && !states.empty() && states.back() == 1u;
    }, 30000));
    insptest::ClearEvents();
}

bool HasSingleNotice(const std::string &name, const char *state, const char *info)
{
    for (const insptest::Notice &n : insptest::Notices(INSPECT_NOTIFY_SINGLE)) {
        if (Field(n.data, 0, 32) == name && Field(n.data, 32, 32) == state && Field(n.data, 64, 512) == info) {
            return true;
        }
    }
    return false;
}

struct RegistryCase {
    const char *what;
    std::vector<uint8_t> reply;
    bool silent;
    const char *item;
    uint32_t code;
    const char *state;  // of the result after the run (preset "fail")
    const char *detail;
};

TEST(InspectRegistry, RunRequestToTheOwnerTask)
{
    insptest::RawOwner owner("raw_owner");
    owner.Register("raw_item", 0u);
    ASSERT_TRUE(insptest::WaitFor([] { return insptest::IdleState("raw_item") == 1; }));
    // A second registrant of the name never receives its runs.
    insptest::RawOwner second("raw_second");
    second.Register("raw_item", 0u);

    std::vector<uint8_t> big(600, 'b');
    const RegistryCase cases[] = {
        {"answered", insptest::ResultBytes("other_name", "success", "hello"), false, "raw_item", 0u, "success", "hello"},
        {"600 bytes", big, false, "raw_item", 0u, "fail", "preset"},
        {"no answer", {}, true, "raw_item", 11u, "fail", "preset"},
        {"unknown item", {}, false, "raw_unknown", 13u, "fail", "preset"},
    };
    InspectServerSetRunTimeoutForTest(200u);
    for (const RegistryCase &c : cases) {
        SCOPED_TRACE(c.what);
        owner.SetReply(c.reply);
        owner.SetSilent(c.silent);
        inspect::ItemRequest req;
        std::strcpy(req.name, c.item);
        req.text = "{\"name\":\"" + std::string(c.item) + "\"}";
        InspectItemResult r;
        inspect::FillResult(&r, "preset", "fail", "preset");
        insptest::ClearLog();
        EXPECT_EQ(inspect::ResultMgr::Instance().Registry().GetInspectResult(req, &r), c.code);
        EXPECT_EQ(insptest::Text(r.result, 32), c.state);
        EXPECT_EQ(insptest::Text(r.detail, 512), c.detail);
        if (c.code == 0u) {
            EXPECT_EQ(insptest::Text(r.itemName, 32), c.item);  // the item's name, whatever the reply said
        }
    }
    InspectServerSetRunTimeoutForTest(0u);
    EXPECT_TRUE(insptest::Logged("[GetInspectResult]not found inspect : raw_unknown "));
    // The run record: name, text length with its NUL, the text and one more NUL.
    std::vector<std::vector<uint8_t>> runs = owner.Runs();
    ASSERT_EQ(runs.size(), 3u);
    const std::string text = "{\"name\":\"raw_item\"}";
    ASSERT_EQ(runs[0].size(), text.size() + 1u + 37u);
    uint32_t n = 0;
    std::memcpy(&n, runs[0].data() + 32, 4);
    EXPECT_EQ(n, text.size() + 1u);
    EXPECT_EQ(Field(runs[0], 36, text.size() + 1u), text);
    EXPECT_TRUE(second.Runs().empty());
    // A later registration of the name with another requester still reaches the first owner.
    EXPECT_EQ(Field(runs[0], 0, 32), "raw_item");
}

TEST(InspectSingleRuns, FinalReportDuringTheRunIsKept)
{
    insptest::RawOwner owner("race_owner");
    owner.Register("race_item", 0u);
    ASSERT_TRUE(insptest::WaitFor([] { return insptest::IdleState("race_item") == 1; }));
    owner.SetReply(insptest::ResultBytes("race_item", "running", "still"));
    owner.SetReportFirst(insptest::ResultBytes("race_item", "success", "early"));
    insptest::ClearNotices();
    insptest::ClearLog();
    ASSERT_EQ(insptest::AsyncRun("race_item"), 0);
    ASSERT_TRUE(insptest::WaitFor([] { return !insptest::Notices(INSPECT_NOTIFY_SINGLE).empty(); }));
    const insptest::Notice first = insptest::Notices(INSPECT_NOTIFY_SINGLE).front();
    EXPECT_EQ(Field(first.data, 32, 32), "success");
    EXPECT_EQ(Field(first.data, 64, 512), "early");
    EXPECT_FALSE(insptest::Logged("start wait[race_item]"));
    WaitIdle();
}

TEST(InspectSingleRuns, EventsOfTwoOverlappingRuns)
{
    insptest::AddItem("ev_a", Mode::Running, 0u);
    insptest::AddItem("ev_b", Mode::Running, 0u);
    WaitIdle();
    insptest::ClearNotices();
    SettleEvents();
    ASSERT_EQ(insptest::AsyncRun("ev_a"), 0);
    ASSERT_TRUE(insptest::WaitHandlerEntered("ev_a", 1));
    ASSERT_EQ(insptest::AsyncRun("ev_b"), 0);
    ASSERT_TRUE(insptest::WaitHandlerEntered("ev_b", 1));
    ASSERT_TRUE(insptest::WaitFor([] { return HasSingleNotice("ev_b", "running", "working"); }));
    insptest::Report("ev_a", "success", "a done");
    ASSERT_TRUE(insptest::WaitFor([] { return HasSingleNotice("ev_a", "success", "a done"); }));
    EXPECT_EQ(inspect::ResultMgr::Instance().RunningCount(), 1u);
    insptest::Report("ev_b", "fail", "b failed");
    ASSERT_TRUE(insptest::WaitFor([] { return HasSingleNotice("ev_b", "fail", "b failed"); }));
    ASSERT_TRUE(insptest::WaitFor([] { return RunStates().size() >= 2u; }));
    EXPECT_EQ(RunStates(), (std::vector<uint32_t>{0u, 1u}));
    ASSERT_TRUE(insptest::WaitFor([] { return ItemEvents({"ev_a", "ev_b"}).size() >= 4u; }));
    EXPECT_EQ(ItemEvents({"ev_a", "ev_b"}),
              (std::vector<std::string>{"ev_a/running", "ev_b/running", "ev_a/success", "ev_b/fail"}));

    InspectResultTimes t;
    inspect::ResultMgr::Instance().PeekResult("ev_a", &t);
    EXPECT_NE(t.startTime, 0u);
    EXPECT_GE(t.stopTime, t.startTime);
}

TEST(InspectSingleRuns, WatchEndsARunThatNeverReports)
{
    insptest::AddItem("to_item", Mode::Running, 1500u);
    insptest::ClearLog();
    insptest::ClearNotices();
    ASSERT_EQ(insptest::AsyncRun("to_item"), 0);
    ASSERT_TRUE(insptest::WaitFor([] { return HasSingleNotice("to_item", "fail", "timeout"); }));
    EXPECT_TRUE(insptest::Logged("start wait[to_item]"));
    EXPECT_TRUE(insptest::Logged("timeout wait[to_item]"));
    WaitIdle();
}

TEST(InspectSingleRuns, RunWhoseWatchCannotStartFails)
{
    insptest::AddItem("we_item", Mode::Running, 0u);
    WaitIdle();
    insptest::ClearLog();
    inspect::ItemRequest req;
    std::strcpy(req.name, "we_item");
    req.text = "{\"name\":\"we_item\"}";
    InspectResultTimes t;
    inspect::ResultMgr &store = inspect::ResultMgr::Instance();
    store.Tasks().FailStartsForTest(1u);
    store.StartSingle(req, &t);
    EXPECT_EQ(insptest::Text(t.result.itemName, 32), "we_item");
    EXPECT_EQ(insptest::Text(t.result.result, 32), "fail");
    EXPECT_EQ(insptest::Text(t.result.detail, 512), "wait err");
    EXPECT_TRUE(insptest::Logged("create thread err[we_item]"));
    EXPECT_FALSE(insptest::Logged("start wait[we_item]"));
    // The record is final: the next look at it ends the run.
    InspectResultTimes again;
    EXPECT_TRUE(store.GetResult("we_item", &again));
    EXPECT_EQ(insptest::Text(again.result.detail, 512), "wait err");
    WaitIdle();
}

TEST(InspectSingleRuns, StopSinglesTellsTheItemsWithEscapedNames)
{
    const std::string quoted = "st_q\"x";
    insptest::AddItem("st_plain", Mode::Running, 0u);
    insptest::AddItem(quoted, Mode::Running, 0u);
    insptest::ClearNotices();
    ASSERT_EQ(insptest::AsyncRun("st_plain"), 0);
    ASSERT_EQ(insptest::AsyncRun("st_q\\\"x"), 0);
    ASSERT_TRUE(insptest::WaitHandlerEntered("st_plain", 1));
    ASSERT_TRUE(insptest::WaitHandlerEntered(quoted, 1));
    ASSERT_TRUE(insptest::WaitFor([&] { return HasSingleNotice(quoted, "running", "working"); }));
    EXPECT_EQ(U32Answer(INSPECT_MSG_STOP_SINGLE, 0u), 1u);
    ASSERT_TRUE(insptest::WaitHandlerEntered(quoted, 2));
    EXPECT_EQ(insptest::TextsOf("st_plain").back(), "{\"name\":\"st_plain\", \"cmd\":\"stop\"}");
    EXPECT_EQ(insptest::TextsOf(quoted).back(), "{\"name\":\"st_q\\\"x\", \"cmd\":\"stop\"}");
    ASSERT_TRUE(insptest::WaitFor([&] { return HasSingleNotice(quoted, "fail", "abnormal"); }));
    WaitIdle();
}

TEST(InspectSingleRuns, RegisteringAgainResetsTheRecord)
{
    insptest::AddItem("re_item", Mode::Final, 0u);
    InspectItemResult r = insptest::SyncRun(insptest::Request("re_item"));
    EXPECT_EQ(insptest::Text(r.result, 32), "success");
    EXPECT_EQ(insptest::IdleState("re_item"), 0);
    insptest::ClearLog();
    insptest::AddItem("re_item", Mode::Final, 2500u);
    ASSERT_TRUE(insptest::WaitFor([] { return insptest::IdleState("re_item") == 1; }));
    InspectResultTimes t;
    inspect::ResultMgr::Instance().PeekResult("re_item", &t);
    EXPECT_EQ(insptest::Text(t.result.detail, 512), "init");
    EXPECT_EQ(inspect::ResultMgr::Instance().TimeoutOf("re_item"), 2500u);
    // "done" sets an item idle without running it; "stop" asks its handler.
    insptest::SyncRun(insptest::Request("re_item"));
    r = insptest::SyncRun(insptest::Request("re_item", ",\"cmd\":\"done\""));
    EXPECT_EQ(insptest::Text(r.detail, 512), "done");
    EXPECT_EQ(insptest::IdleState("re_item"), 1);
    const size_t before = insptest::TextsOf("re_item").size();
    r = insptest::SyncRun(insptest::Request("re_item", ",\"cmd\":\"stop\""));
    EXPECT_EQ(insptest::TextsOf("re_item").size(), before + 1u);
    EXPECT_EQ(insptest::Text(r.result, 32), "success");
}

TEST(InspectSingleRuns, SyncRunIsAnsweredWhileResultsKeepFlowing)
{
    // A time-out far beyond the test: the report ends the wait, not the bound.
    insptest::AddItem("sy_late", Mode::Running, 0x7FFFFFFFu);
    InspectItemResult r;
    std::thread asker([&] { r = insptest::SyncRun(insptest::Request("sy_late")); });
    ASSERT_TRUE(insptest::WaitHandlerEntered("sy_late", 1));
    ASSERT_TRUE(insptest::WaitFor([] { return insptest::Logged("start wait[sy_late]"); }));
    // The service task is free: the report reaches it while the request waits.
    insptest::Report("sy_late", "success", "late");
    asker.join();
    EXPECT_EQ(insptest::Text(r.result, 32), "success");
    EXPECT_EQ(insptest::Text(r.detail, 512), "late");

    // Without a time-out the wait ends at the clients' limit (polls through the seam).
    insptest::AddItem("sy_never", Mode::Running, 0u);
    const uint64_t rounds = insptest::SleepRounds();
    r = insptest::SyncRun(insptest::Request("sy_never"));
    EXPECT_EQ(insptest::Text(r.itemName, 32), "sy_never");
    EXPECT_EQ(insptest::Text(r.result, 32), "fail");
    EXPECT_EQ(insptest::Text(r.detail, 512), "timeout");
    EXPECT_GE(insptest::SleepRounds() - rounds, INSPECT_SYNC_TIMEOUT_MS / 1000u);
    EXPECT_EQ(VyraOmInspectStop(0u), 0);  // the client passes no answer on, the request went through
    WaitIdle();
}

TEST(InspectSingleRuns, ManyJoinedRunsEndTogether)
{
    insptest::AddItem("jn_item", Mode::Running, 0u);
    WaitIdle();
    SettleEvents();
    insptest::ClearLog();
    constexpr size_t kRuns = 300;
    for (size_t i = 0; i < kRuns; ++i) {
        ASSERT_EQ(insptest::AsyncRun("jn_item"), 0);
    }
    // Every run waits as a requester of the item: the first started it, the others joined.
    ASSERT_TRUE(insptest::WaitFor([] {
        return insptest::LoggedCount("add requester [jn_item] to [" + std::string(INSPECT_SERVER_PROC_NAME) +
                                     ":" INSPECT_CLIENT_TASK_NAME "]") +
                   insptest::LoggedCount("add requester [jn_item] to [sysctrl:" INSPECT_CLIENT_TASK_NAME "]") >=
               kRuns;
    }, 30000));
    EXPECT_EQ(insptest::TextsOf("jn_item").size(), 1u);
    // Nothing ended early although more than 255 runs joined.
    EXPECT_EQ(RunStates(), (std::vector<uint32_t>{0u}));
    EXPECT_EQ(inspect::ResultMgr::Instance().RunningCount(), 1u);
    insptest::Report("jn_item", "success", "all");
    WaitIdle();
    EXPECT_TRUE(insptest::WaitFor([] { return RunStates().size() >= 2u; }));
    EXPECT_EQ(RunStates(), (std::vector<uint32_t>{0u, 1u}));
    EXPECT_EQ(ItemEvents({"jn_item"}), (std::vector<std::string>{"jn_item/running", "jn_item/success"}));
    // Each run tells its requester, this process's client task with its ring of 64, of its
    // start and of its end from a task of its own: 600 notices in bursts the ring cannot hold
    // on a busy machine (the refused ones are logged). The case ends once every run task has
    // ended and each notice was handled by the client or refused, so that no burst of it meets
    // the next case's requests in that ring.
    inspect::ResultMgr::Instance().Tasks().Drain();
    EXPECT_TRUE(insptest::WaitFor([] {
        size_t told = 0;
        for (const insptest::Notice &n : insptest::Notices(INSPECT_NOTIFY_SINGLE)) {
            told += n.data.size() >= 32u && Field(n.data, 0, 32) == "jn_item" ? 1u : 0u;
        }
        size_t refused = 0;
        for (const std::string &l : insptest::LogLines()) {
            refused += l.rfind("SendASyncResult send fail ", 0) == 0 ? 1u : 0u;
        }
        return told + refused >= 2u * kRuns;
    }, 30000));
}

}  // namespace
