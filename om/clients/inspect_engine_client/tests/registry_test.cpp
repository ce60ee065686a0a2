// Registering and unregistering item handlers: what the service is told, and which entry a
// run request reaches.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>

#include "fake_inspect_service.h"
#include "vyra_om_inspect_engine_client.h"

using namespace inspecttest;

namespace {

std::string g_lastHandler;

void HandlerA(const char *, uint32_t, InspectItemResult *r)
{
    g_lastHandler = "A";
    std::strcpy(r->result, INSPECT_RESULT_SUCCESS);
    std::strcpy(r->detail, "from A");
}

void HandlerB(const char *, uint32_t, InspectItemResult *r)
{
    g_lastHandler = "B";
    std::strcpy(r->result, INSPECT_RESULT_SUCCESS);
    std::strcpy(r->detail, "from B");
}

InspectItemInfo Item(const char *name, InspectItemHandler h, uint32_t timeout)
{
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    std::strncpy(item.itemName, name, sizeof(item.itemName) - 1u);
    item.handler = h;
    item.timeout = timeout;
    return item;
}

std::string Detail(const RunReply &r)
{
    if (r.data.size() != sizeof(InspectItemResult)) {
        return "<size " + std::to_string(r.data.size()) + ">";
    }
    const auto *res = reinterpret_cast<const InspectItemResult *>(r.data.data());
    return std::string(res->detail, strnlen(res->detail, sizeof(res->detail)));
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearRequests();
        ClearLog();
        g_lastHandler.clear();
    }
};

TEST_F(RegistryTest, EachRecordIsAnnouncedInOrderWithTimeoutAndClientTask)
{
    InspectItemInfo items[] = {Item("reg_order_first", HandlerA, 100), Item("reg_order_second", HandlerB, 2500)};
    ASSERT_EQ(InspectRegHandler(items, 2), INSPECT_OK);
    ASSERT_TRUE(WaitFor([] { return Requests(INSPECT_MSG_REG_ITEM).size() == 2u; }));
    std::vector<Request> regs = Requests(INSPECT_MSG_REG_ITEM);
    const char *names[] = {"reg_order_first", "reg_order_second"};
    const uint32_t timeouts[] = {100u, 2500u};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(regs[i].msgType, OS_MSG_TYPE_ASYN);
        EXPECT_EQ(regs[i].recvTask, INSPECT_SERVER_TASK_NAME);
        // The name travels with its NUL and nothing after it.
        EXPECT_EQ(regs[i].data.size(), std::strlen(names[i]) + 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(regs[i].data.data())), names[i]);
        EXPECT_EQ(regs[i].params[INSPECT_PARAM_VALUE_WORD], timeouts[i]);
        EXPECT_EQ(regs[i].TaskWords(), INSPECT_CLIENT_TASK_NAME);
    }
    // Both answer their own run requests.
    EXPECT_EQ(Detail(RunItem(INSPECT_CLIENT_TASK_NAME, "reg_order_first", "{}")), "from A");
    EXPECT_EQ(Detail(RunItem(INSPECT_CLIENT_TASK_NAME, "reg_order_second", "{}")), "from B");
}

TEST_F(RegistryTest, RefusedRegistrationsSendNothing)
{
    InspectItemInfo longName;
    std::memset(&longName, 'x', sizeof(longName.itemName));  // 32 characters, no NUL inside
    longName.handler = HandlerA;
    longName.timeout = 10;
    InspectItemInfo ok = Item("reg_refused_ok", HandlerA, 1);
    struct Case {
        const char *what;
        const InspectItemInfo *items;
        uint32_t count;
        int want;
    } cases[] = {
        {"null array", nullptr, 1, INSPECT_ERR_PARAM},
        {"no records", &ok, 0, INSPECT_ERR_PARAM},
        {"name fills all 32 bytes", &longName, 1, INSPECT_ERR_COPY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(InspectRegHandler(c.items, c.count), c.want);
    }
    EXPECT_TRUE(Logged("strcpy_s fail, ret = 34 "));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Requests(INSPECT_MSG_REG_ITEM).empty());
}

TEST_F(RegistryTest, DuplicateNameFirstEntryAnswersUntilUnregistered)
{
    InspectItemInfo a = Item("reg_duplicate", HandlerA, 100);
    InspectItemInfo b = Item("reg_duplicate", HandlerB, 100);
    ASSERT_EQ(InspectRegHandler(&a, 1), INSPECT_OK);
    ASSERT_EQ(InspectRegHandler(&b, 1), INSPECT_OK);
    EXPECT_EQ(Detail(RunItem(INSPECT_CLIENT_TASK_NAME, "reg_duplicate", "{}")), "from A");

    // Unregistering removes the first entry only; the second then answers.
    const char *names[] = {"reg_duplicate"};
    ASSERT_EQ(InspectUnRegHandler(names, 1), INSPECT_OK);
    EXPECT_TRUE(Logged("unreg inspection [reg_duplicate] "));
    EXPECT_EQ(Detail(RunItem(INSPECT_CLIENT_TASK_NAME, "reg_duplicate", "{}")), "from B");

    ASSERT_EQ(InspectUnRegHandler(names, 1), INSPECT_OK);
    RunReply gone = RunItem(INSPECT_CLIENT_TASK_NAME, "reg_duplicate", "{}");
    EXPECT_EQ(Detail(gone), "unknown item");
    ASSERT_TRUE(WaitFor([] { return Requests(INSPECT_MSG_UNREG_ITEM).size() == 2u; }));
    for (const Request &r : Requests(INSPECT_MSG_UNREG_ITEM)) {
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.data.data()), r.data.size()),
                  std::string("reg_duplicate", sizeof("reg_duplicate")));
        EXPECT_EQ(r.TaskWords(), INSPECT_CLIENT_TASK_NAME);
    }
}

TEST_F(RegistryTest, UnregisterSkipsUnknownAndNullNames)
{
    InspectItemInfo a = Item("reg_skip_known", HandlerA, 5);
    ASSERT_EQ(InspectRegHandler(&a, 1), INSPECT_OK);
    ClearRequests();
    const char *names[] = {"reg_skip_never_registered", nullptr, "reg_skip_known"};
    EXPECT_EQ(InspectUnRegHandler(names, 3), INSPECT_OK);
    EXPECT_EQ(InspectUnRegHandler(nullptr, 1), INSPECT_ERR_PARAM);
    ASSERT_TRUE(WaitFor([] { return Requests(INSPECT_MSG_UNREG_ITEM).size() == 1u; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(Requests(INSPECT_MSG_UNREG_ITEM).size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char *>(Requests(INSPECT_MSG_UNREG_ITEM)[0].data.data()), "reg_skip_known");
}

TEST_F(RegistryTest, ManyRegistrationsAndEmptiedCellsKeepLaterEntriesReachable)
{
    // Enough records to grow the chain well past its first cell, with holes punched in it.
    std::vector<InspectItemInfo> items;
    for (int i = 0; i < 40; ++i) {
        items.push_back(Item(("reg_many_" + std::to_string(i)).c_str(), i % 2 ? HandlerB : HandlerA, 1));
    }
    ASSERT_EQ(InspectRegHandler(items.data(), static_cast<uint32_t>(items.size())), INSPECT_OK);
    for (int i = 0; i < 40; i += 3) {
        std::string n = "reg_many_" + std::to_string(i);
        const char *names[] = {n.c_str()};
        ASSERT_EQ(InspectUnRegHandler(names, 1), INSPECT_OK);
    }
    for (int i = 0; i < 40; ++i) {
        std::string n = "reg_many_" + std::to_string(i);
        SCOPED_TRACE(n);
        std::string want = i % 3 == 0 ? "unknown item" : (i % 2 ? "from B" : "from A");
        EXPECT_EQ(Detail(RunItem(INSPECT_CLIENT_TASK_NAME, n.c_str(), "{}")), want);
    }
}

TEST_F(RegistryTest, RunRequestsMeetRegistrationChangesFromAnotherThread)
{
    // One library comes and goes while the service keeps running another library's item; the
    // walk of a run request and the changes must never meet a freed entry.
    InspectItemInfo steady = Item("reg_race_steady", HandlerA, 1);
    ASSERT_EQ(InspectRegHandler(&steady, 1), INSPECT_OK);
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        InspectItemInfo item = Item("reg_race_churn", HandlerB, 1);
        const char *names[] = {"reg_race_churn"};
        while (!stop.load()) {
            (void)InspectRegHandler(&item, 1);
            (void)InspectUnRegHandler(names, 1);
        }
    });
    for (int i = 0; i < 200; ++i) {
        RunReply r = RunItem(INSPECT_CLIENT_TASK_NAME, "reg_race_steady", "{}");
        ASSERT_EQ(Detail(r), "from A");
        r = RunItem(INSPECT_CLIENT_TASK_NAME, "reg_race_churn", "{}");
        std::string d = Detail(r);
        ASSERT_TRUE(d == "from B" || d == "unknown item") << d;
    }
    stop.store(true);
    churn.join();
}

}  // namespace
