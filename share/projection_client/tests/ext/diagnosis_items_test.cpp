// The library's three inspection items on the running engine, called as the inspection client
// calls them: the network diagnosis requests and the ping result followed by the port checks
// against real listeners, the multicast detection's answers with the device's answer and a real
// datagram sent to a group, and the BYOM facts. Results sent to the inspection service are seen
// through the items' tap.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/json.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diagnosis_manager.h"
#include "media_service_stand_in.h"
#include "projection_client_internal.h"
#include "projection_env.h"
#include "session_records.h"

namespace diagitemstest {
namespace {

using projtest::EngineTest;

// Calls the three inspection handlers directly and checks both the result they fill in at once and
// the results sent later. The fixture installs Tap, which copies each sent result into g_sent
// under this mutex; SentCount and Sent read them from there. Projection state and device
// capabilities are written straight into the shared manager, so a test can pick any situation
// without a device. TearDown waits for the multicast receivers before it removes the tap and
// resets the state. Detail parses a result's detail text as JSON for the checks of single keys.
std::mutex g_mu;
std::vector<InspectItemResult> g_sent;

// Copies the whole result, since the pointer is not kept beyond the call. A result of the
// reception test arrives while the test's own thread is polling SentCount, hence the lock.
void Tap(const InspectItemResult *r)
{
    std::lock_guard<std::mutex> hold(g_mu);
    g_sent.push_back(*r);
}

size_t SentCount()
{
    std::lock_guard<std::mutex> hold(g_mu);
    return g_sent.size();
}

// Returns a copy taken under the lock; at() throws for an index not yet sent instead of reading
// past the end.
InspectItemResult Sent(size_t i)
{
    std::lock_guard<std::mutex> hold(g_mu);
    return g_sent.at(i);
}

// The fields are fixed arrays; strnlen keeps the read inside the field even when the text fills it
// without a terminator.
std::string Text(const char *p, size_t size)
{
    return std::string(p, strnlen(p, size));
}

Json::Value Detail(const InspectItemResult &r)
{
    return projtest::media::ParseJson(Text(r.detail, sizeof(r.detail)));
}

struct Handlers {
    InspectItemHandler multicast = nullptr;
    InspectItemHandler netDiag = nullptr;
    InspectItemHandler byom = nullptr;
};

Handlers Items()
{
    Handlers h;
    // All three output parameters have the same type, so the compiler would not notice a swap; the
    // order is multicast, network diagnosis, BYOM.
    DiagnosisItemHandlers(&h.multicast, &h.netDiag, &h.byom);
    return h;
}

InspectItemResult Call(InspectItemHandler handler, const std::string &param)
{
    InspectItemResult r;
    // Cleared first, so a field the handler does not write reads as empty text. The length passed
    // below includes the terminator.
    std::memset(&r, 0, sizeof(r));
    handler(param.c_str(), static_cast<uint32_t>(param.size() + 1u), &r);
    return r;
}

// A TCP listener on an address of the loopback range of its own.
class Listener {
public:
    // Nothing ever accepts here. The kernel completes connections into the backlog of 4, which is
    // enough for a check that only connects.
    Listener(const char *addr, uint16_t port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        (void)setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        (void)inet_pton(AF_INET, addr, &sin.sin_addr);
        ok_ = bind(fd_, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)) == 0 && listen(fd_, 4) == 0;
    }
    ~Listener() { (void)close(fd_); }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

class DiagnosisItems : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        {
            std::lock_guard<std::mutex> hold(g_mu);
            // Emptied before the tap is installed, so every result found later belongs to this
            // test.
            g_sent.clear();
        }
        DiagnosisItemsSetResultTapForTest(Tap);
    }
    void TearDown() override
    {
        // A receiver still running would report through the tap, so all of them must have ended
        // before it is removed and the waiting time is put back.
        ASSERT_TRUE(projtest::WaitFor([] { return DiagnosisItemsReceiversForTest() == 0u; }, 30000));
        DiagnosisItemsSetResultTapForTest(nullptr);
        DiagnosisItemsSetReceiveWaitForTest(5000u);
        // Index 255 stands for no outstanding run, the value DiagnosisNetDiagRunIndex returns once
        // a run is over.
        DiagnosisNetDiagSetRunForTest(255u, "");
        ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
        if (m != nullptr) {
            // The manager is shared between tests; without this the next one could start out
            // looking connected.
            m->airStatus.store(0u);
            m->devCap.imageCtl0.store(0u);
            m->devCap.supportMultiDetection.store(0u);
        }
        EngineTest::TearDown();
    }
};

TEST_F(DiagnosisItems, BadNetDiagnosisRequestsFailAtOnce)
{
    const Handlers h = Items();
    // The rows get further into the request one by one: text that does not parse (the second has
    // just a trailing comma), a wrong name, a missing or non-object cmd, a missing action, and
    // finally a start without a usable target. "net diag" in the last two marks rows whose own log
    // line is not checked.
    const struct {
        const char *param;
        const char *line;
    } cases[] = {
        {"{", "json parse failed"},
        {R"({"name":"dp_client_net_diag_ft",})", "json parse failed"},
        {R"({"name":"other","cmd":{"action":"start","ip":"127.0.0.1"}})", "no necessary key name"},
        {R"({"name":"dp_client_net_diag_ft"})", "no necessary key cmd"},
        {R"({"name":"dp_client_net_diag_ft","cmd":5})", "cmd is not object"},
        {R"({"name":"dp_client_net_diag_ft","cmd":{}})", "no necessary key action"},
        {R"({"name":"dp_client_net_diag_ft","cmd":{"action":"start"}})", "net diag"},
        {R"({"name":"dp_client_net_diag_ft","cmd":{"action":"start","castcode":"0123456789012345678901234567890123456789012345678901234567890123"}})",
         "net diag"},
    };
    for (const auto &c : cases) {
        // Lines collect across calls, so without clearing them a message of the previous row could
        // satisfy this one.
        projtest::ClearLines();
        const InspectItemResult r = Call(h.netDiag, c.param);
        EXPECT_EQ(Text(r.result, sizeof(r.result)), "fail") << c.param;
        EXPECT_EQ(Text(r.itemName, sizeof(r.itemName)), "dp_client_net_diag_ft") << c.param;
        if (std::string(c.line) != "net diag") {
            EXPECT_TRUE(projtest::SawLine(c.line)) << c.param;
        }
        // Each of these requests must fail before the diagnosis itself is started.
        EXPECT_FALSE(projtest::SawLine("net diag start")) << c.param;
    }
    // Without a diagnostics service the ping cannot start: a failure, and no run.
    projtest::ClearLines();
    const InspectItemResult r = Call(h.netDiag, R"({"name":"dp_client_net_diag_ft","cmd":{"action":"start","ip":"127.0.0.1"}})");
    EXPECT_EQ(Text(r.result, sizeof(r.result)), "fail");
    EXPECT_TRUE(projtest::SawLine("net diag start"));
    EXPECT_TRUE(projtest::SawLine("VyraOmDiagNetDiag failed"));
    EXPECT_FALSE(projtest::SawLine("127.0.0.1")) << "the address is logged masked";
    // The failed start leaves no run behind, and the caller learns of it from the returned result
    // alone.
    EXPECT_EQ(DiagnosisNetDiagRunIndex(), 255u);
    EXPECT_EQ(SentCount(), 0u);
}

// The ping result of the outstanding run; another run's, or one still running, is ignored.
TEST_F(DiagnosisItems, APingResultOfTheRunChecksThePorts)
{
    const char *target = "127.77.0.2";
    Listener open(target, 1444u);  // 4999 has no listener: refused
    ASSERT_TRUE(open.ok());
    // Puts run 7 in place without a real ping, so the callback can be called by hand.
    DiagnosisNetDiagSetRunForTest(7u, target);

    DiagPingResult ping{};
    ping.sendNum = 8u;
    ping.recvNum = 8u;
    // Slot 6 does not belong to run 7, so the result is only logged.
    ping.slot = 6u;
    projtest::ClearLines();
    DiagnosisResultCallBack(DIAG_CB_EVENT_5, 0u, 0u, &ping);
    EXPECT_TRUE(projtest::SawLine("idx not match 6 7"));
    ping.slot = 7u;
    // The slot now matches, but a nonzero first reserved byte marks the ping as still running; the
    // run has to stay open for the final result.
    ping.reserved[0] = 1u;
    DiagnosisResultCallBack(DIAG_CB_EVENT_5, 0u, 0u, &ping);
    EXPECT_TRUE(projtest::SawLine("diagResulting..."));
    EXPECT_EQ(SentCount(), 0u);
    EXPECT_EQ(DiagnosisNetDiagRunIndex(), 7u);

    ping.reserved[0] = 0u;
    // The port checks run inside this call, so the result is already there when it returns.
    DiagnosisResultCallBack(DIAG_CB_EVENT_5, 0u, 0u, &ping);
    ASSERT_EQ(SentCount(), 1u);
    const InspectItemResult r = Sent(0);
    EXPECT_EQ(Text(r.itemName, sizeof(r.itemName)), "dp_client_net_diag_ft");
    EXPECT_EQ(Text(r.result, sizeof(r.result)), "success");
    const Json::Value v = Detail(r);
    EXPECT_EQ(v["netDiagState"].asInt(), 1);
    // A refused port does not make the item fail: the result is "success", and the port is named
    // in portDiagDetail. 1444 has a listener and is therefore not listed, which leaves 4999 as the
    // single entry.
    EXPECT_EQ(v["portDiagState"].asInt(), 1);
    ASSERT_EQ(v["portDiagDetail"].size(), 1u);
    EXPECT_EQ(v["portDiagDetail"][0]["port"].asUInt(), 4999u);
    EXPECT_TRUE(v["terminalIp"]["addrList"].isArray());
    EXPECT_EQ(DiagnosisNetDiagRunIndex(), 255u);

    // The same result again belongs to no run.
    DiagnosisResultCallBack(DIAG_CB_EVENT_5, 0u, 0u, &ping);
    EXPECT_EQ(SentCount(), 1u);

    // A run whose ping got no reply fails without port checks.
    DiagnosisNetDiagSetRunForTest(3u, target);
    ping.slot = 3u;
    // Eight sent and none received: the target counts as unreachable, so trying its ports is
    // skipped.
    ping.recvNum = 0u;
    projtest::ClearLines();
    DiagnosisResultCallBack(DIAG_CB_EVENT_5, 0u, 0u, &ping);
    ASSERT_EQ(SentCount(), 2u);
    EXPECT_EQ(Text(Sent(1).result, sizeof(Sent(1).result)), "fail");
    EXPECT_FALSE(projtest::SawLine("start diag port"));
}

TEST_F(DiagnosisItems, MulticastDetectionAnswersByTheProjectionState)
{
    const Handlers h = Items();
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ASSERT_NE(m, nullptr);
    // Each row spoils one condition and leaves the others good, so the word can only come from
    // that one. States 0 and 7 count as not connected, while 3, 5 and 6 get past that check. The
    // last row has everything in place and yields "running".
    const struct {
        uint32_t air, control, detection;
        const char *result;
        const char *word;
    } cases[] = {
        {0u, 1u, 1u, "success", "not_connected"},
        {7u, 1u, 1u, "success", "not_connected"},
        {5u, 0u, 1u, "success", "mirror_control_err"},
        {3u, 1u, 0u, "success", "multicast_detect_err"},
        {6u, 1u, 1u, "running", nullptr},
    };
    for (const auto &c : cases) {
        m->airStatus.store(c.air);
        m->devCap.imageCtl0.store(c.control);
        m->devCap.supportMultiDetection.store(c.detection);
        const InspectItemResult r = Call(h.multicast, "{}");
        // "success" says that the item could answer, not that multicast works; the finding is in
        // the words of the detail.
        EXPECT_EQ(Text(r.result, sizeof(r.result)), c.result) << c.air;
        if (c.word != nullptr) {
            const Json::Value v = Detail(r);
            EXPECT_EQ(v["detectAbi"].asString(), c.word);
            EXPECT_EQ(v["multicastAbi"].asString(), c.word);
            EXPECT_EQ(v["networkAbi"].asString(), c.word);
        }
    }
    // None of these calls sends a result, not even the running one, whose outcome depends on the
    // device's answer.
    EXPECT_EQ(SentCount(), 0u);
}

TEST_F(DiagnosisItems, TheDevicesMulticastAnswer)
{
    // In the first four rows the device reports no multicast: error codes 2, 1 and 0 have words of
    // their own, and the unknown 9 is treated like 1. The other rows claim support but give no
    // usable group: an empty address, port 65536 (one above the largest), an overlong address, or
    // neither key. Those return 1, and the network word becomes "other".
    const struct {
        const char *body;
        uint32_t ret;
        const char *multicast, *network;
    } cases[] = {
        {R"({"isSupportMulticast":0,"errCode":2})", 0u, "proj_network_err", "unicast_err"},
        {R"({"isSupportMulticast":0,"errCode":1})", 0u, "unicast_err", "unicast_err"},
        {R"({"isSupportMulticast":0,"errCode":0})", 0u, "supported", "unicast_err"},
        {R"({"isSupportMulticast":0,"errCode":9})", 0u, "unicast_err", "unicast_err"},
        {R"({"isSupportMulticast":1,"multiIp":"","multiPort":5})", 1u, "supported", "other"},
        {R"({"isSupportMulticast":1,"multiIp":"239.1.1.1","multiPort":65536})", 1u, "supported", "other"},
        {R"({"isSupportMulticast":1,"multiIp":"0123456789012345678901234567890123456789012345","multiPort":5})", 1u,
         "supported", "other"},
        {R"({"isSupportMulticast":1})", 1u, "supported", "other"},
    };
    size_t n = 0;
    for (const auto &c : cases) {
        const std::string body = c.body;
        EXPECT_EQ(DiagnosisMulticastAnswer(reinterpret_cast<const uint8_t *>(body.c_str()),
                                           static_cast<uint32_t>(body.size() + 1u)),
                  c.ret)
            << c.body;
        // Every row must add exactly one result, and it must be there as soon as the call returns.
        ASSERT_EQ(SentCount(), ++n) << c.body;
        const InspectItemResult r = Sent(n - 1u);
        EXPECT_EQ(Text(r.result, sizeof(r.result)), "fail") << c.body;
        const Json::Value v = Detail(r);
        EXPECT_EQ(v["detectAbi"].asString(), "supported") << c.body;
        EXPECT_EQ(v["multicastAbi"].asString(), c.multicast) << c.body;
        EXPECT_EQ(v["networkAbi"].asString(), c.network) << c.body;
    }
    // Bodies that are no answer at all send nothing.
    for (const std::string &body : {std::string(), std::string("{"), std::string("[1]")}) {
        (void)DiagnosisMulticastAnswer(reinterpret_cast<const uint8_t *>(body.c_str()),
                                       static_cast<uint32_t>(body.size()));
    }
    // An empty body and "{" do not parse, and "[1]" is valid JSON but no object, so the count
    // stays the same.
    EXPECT_EQ(SentCount(), n);
}

void SetLocalAddress(const char *addr)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    ASSERT_NE(h, nullptr);
    // The address is text shared with the engine, so it is replaced under its lock; snprintf cuts
    // an overlong one and keeps the terminator.
    std::lock_guard<std::mutex> guard(h->textLock);
    std::snprintf(h->localAddr, sizeof(h->localAddr), "%s", addr);
}

// The group's datagram reaches the reception test: the socket is bound to the group, not to
// the local address (a socket bound to that would never see it).
TEST_F(DiagnosisItems, TheReceptionTestHearsTheGroup)
{
    SetLocalAddress("127.0.0.1");
    // Keeps parallel runs on different ports in most cases: process 5123 uses 41000 + 1123 =
    // 42123.
    const uint16_t port = static_cast<uint16_t>(41000u + (getpid() % 2000u));
    const std::string body = R"({"isSupportMulticast":1,"multiIp":"239.255.43.9","multiPort":)" +
                             std::to_string(port) + "}";
    // Far above the 5000 that TearDown restores, so that reception does not give up while the
    // sender is still repeating.
    DiagnosisItemsSetReceiveWaitForTest(60000u);
    projtest::ClearLines();
    // 0 means that the reception test was started; its outcome comes later through the tap.
    ASSERT_EQ(DiagnosisMulticastAnswer(reinterpret_cast<const uint8_t *>(body.c_str()),
                                       static_cast<uint32_t>(body.size() + 1u)),
              0u);
    // The sender repeats until the test has its answer (it may start before the group is joined).
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr lo{};
    (void)inet_pton(AF_INET, "127.0.0.1", &lo);
    // Sends the group's datagrams out through loopback, where the receiver listens, instead of the
    // interface the routing table would choose.
    ASSERT_EQ(setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof(lo)), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    (void)inet_pton(AF_INET, "239.255.43.9", &to.sin_addr);
    const bool answered = projtest::WaitFor(
        [&] {
            (void)sendto(s, "probe", 5, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
            // The condition also sends: every poll puts out one more datagram before it looks for
            // the result.
            return SentCount() == 1u;
        },
        30000);
    (void)close(s);
    ASSERT_TRUE(answered);
    const InspectItemResult r = Sent(0);
    EXPECT_EQ(Text(r.result, sizeof(r.result)), "success");
    EXPECT_EQ(Detail(r)["networkAbi"].asString(), "no_abnormal");
    EXPECT_TRUE(projtest::SawLine("recv data from multiport succeed."));
}

TEST_F(DiagnosisItems, TheReceptionTestEndsWhenNothingCame)
{
    SetLocalAddress("127.0.0.1");
    // Nobody sends to this group, and the shortest wait makes the silence show quickly.
    DiagnosisItemsSetReceiveWaitForTest(1u);
    const std::string body = R"({"isSupportMulticast":1,"multiIp":"239.255.43.10","multiPort":9})";
    ASSERT_EQ(DiagnosisMulticastAnswer(reinterpret_cast<const uint8_t *>(body.c_str()),
                                       static_cast<uint32_t>(body.size() + 1u)),
              0u);
    ASSERT_TRUE(projtest::WaitFor([] { return SentCount() == 1u; }, 30000));
    EXPECT_EQ(Text(Sent(0).result, sizeof(Sent(0).result)), "fail");
    // Silence on the group gives "network_err", which differs from the "other" below, where
    // reception could not even begin.
    EXPECT_EQ(Detail(Sent(0))["networkAbi"].asString(), "network_err");

    // No local address: the test cannot run.
    SetLocalAddress("");
    // The call still returns 0 without a local address; the failure appears only in the result
    // that follows.
    ASSERT_EQ(DiagnosisMulticastAnswer(reinterpret_cast<const uint8_t *>(body.c_str()),
                                       static_cast<uint32_t>(body.size() + 1u)),
              0u);
    ASSERT_TRUE(projtest::WaitFor([] { return SentCount() == 2u; }, 30000));
    EXPECT_EQ(Detail(Sent(1))["networkAbi"].asString(), "other");
}

TEST_F(DiagnosisItems, ByomFacts)
{
    const Handlers h = Items();
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    ASSERT_NE(m, nullptr);
    // While the projection is not connected, nothing is known of the device, so both terminal
    // values are -1 whatever its capability says. The client's own value follows its switch in
    // every state.
    const struct {
        uint32_t air, clientSwitch, deviceByom;
        int client, terminal, coop;
    } cases[] = {
        {0u, 1u, 1u, 1, -1, -1},
        {0u, 0u, 1u, 0, -1, -1},
        {5u, 1u, 1u, 1, 1, 0},
        {4u, 0u, 0u, 0, 0, 0},
    };
    for (const auto &c : cases) {
        m->airStatus.store(c.air);
        m->devCap.byomSwitchStatus.store(c.clientSwitch);
        m->devCap.isSupportBYOM.store(c.deviceByom);
        const InspectItemResult r = Call(h.byom, R"({"name":"dp_client_byom_diag_ft"})");
        EXPECT_EQ(Text(r.result, sizeof(r.result)), "success");
        const Json::Value v = Detail(r);
        // The system's name, version and bit width depend on the machine, so only their types are
        // checked.
        EXPECT_TRUE(v["osName"].isString());
        EXPECT_TRUE(v["osVersion"].isString());
        EXPECT_TRUE(v["bitType"].isInt());
        EXPECT_EQ(v["clientByomCapability"].asInt(), c.client);
        EXPECT_EQ(v["terminalByomCapability"].asInt(), c.terminal);
        EXPECT_EQ(v["terminalMultiDeviceCoop"].asInt(), c.coop);
        // Three system facts and three capabilities; a key added to the item has to be counted
        // here as well.
        EXPECT_EQ(v.size(), 6u);
    }
    // TearDown does not reset these two, so they are cleared here for the next test.
    m->devCap.byomSwitchStatus.store(0u);
    m->devCap.isSupportBYOM.store(0u);
    // A request not for this item fails asynchronously, without data.
    for (const char *param : {"{", R"({"name":"dp_client_net_diag_ft"})"}) {
        (void)Call(h.byom, param);
    }
    // Both failures have reached the tap by the time the calls return, so no wait is needed.
    ASSERT_EQ(SentCount(), 2u);
    for (size_t i = 0; i < 2u; ++i) {
        EXPECT_EQ(Text(Sent(i).result, sizeof(Sent(i).result)), "fail");
        EXPECT_EQ(Text(Sent(i).detail, sizeof(Sent(i).detail)), "");
    }
}

}  // namespace
}  // namespace diagitemstest
