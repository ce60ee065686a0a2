// The Wi-Fi Direct client against the tests' own control server: discovery, matching, the
// watcher's cycle, pairing and the connection's end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devm_server_internal.h"
#include "fake_wpa_server.h"
#include "vyra_test_wait.h"
#include "wfd_client.h"
#include "wfd_text.h"

namespace {

using p2ptest::FakeWpaServer;
using vyra::test::WaitFor;

std::mutex g_wfdMu;
std::vector<std::string> g_wfdLog;
void WfdTap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> hold(g_wfdMu);
    g_wfdLog.emplace_back(text);
}
size_t WfdLogged(const std::string &text)
{
    std::lock_guard<std::mutex> hold(g_wfdMu);
    size_t n = 0;
    for (const std::string &l : g_wfdLog) {
        n += l == text ? 1u : 0u;
    }
    return n;
}

// The seams' clock: a second passes with every second slept.
std::atomic<uint64_t> g_now{1000};
void FastSleep(uint32_t ms)
{
    if (ms >= 1000u) {
        g_now += ms / 1000u;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
uint64_t Now() { return g_now.load(); }

std::string Found(const std::string &addr, const std::string &name, bool isNew = true)
{
    return "P2P-DEVICE-FOUND " + addr + " p2p_dev_addr=" + addr + " pri_dev_type=1-0050F204-1 name='" + name +
           "' config_methods=0x188 dev_capab=0x27 group_capab=0x0 new=" + (isNew ? "1" : "0");
}

struct Handler : NotifyUser {
    std::atomic<int> up{0};
    std::atomic<int> down{0};
    IWifiDirectClient *client = nullptr;
    int OnConnectionStatusChange(bool connected) override
    {
        (connected ? up : down)++;
        if (!connected && client != nullptr) {
            client->Unconnect();  // from inside the status report: must not wait on itself
        }
        return 0;
    }
};

class Wfd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.Ok());
        DevmServerSetLogTapForTest(WfdTap);
        wfd::SetControlPathForTest(server_.Path().c_str());
        wfd::SetSleepForTest(FastSleep);
        wfd::SetClockForTest(Now);
        {
            std::lock_guard<std::mutex> hold(g_wfdMu);
            g_wfdLog.clear();
        }
        client_ = WifiDirectManagerCreate();
        ASSERT_NE(client_, nullptr);
        handler_.client = client_;
        client_->SetEventHandler(&handler_);
        client_->SetEventHandler(nullptr);  // keeps the first
        ASSERT_TRUE(client_->Start());
        ASSERT_TRUE(WaitFor([&] { return server_.Attached() == 1u; }, 30000));
    }
    void TearDown() override
    {
        WifiDirectManagerDelete(client_);
        WifiDirectManagerDelete(nullptr);
        wfd::SetControlPathForTest(nullptr);
        wfd::SetSleepForTest(nullptr);
        wfd::SetClockForTest(nullptr);
        DevmServerSetLogTapForTest(nullptr);
    }
    wfd::WifiDirectClient *Impl() { return static_cast<wfd::WifiDirectClient *>(client_); }
    void Discover(const std::string &addr, const std::string &name)
    {
        const size_t before = client_->GetDiscoveredCodes().size();
        server_.Push(Found(addr, name));
        (void)WaitFor([&] { return WfdLogged("OnDeviceAddedTable [name]: " + wfd::MaskText(name) + ", [id]: " +
                                             wfd::MaskText("p2p:" + addr)) > 0u ||
                                   client_->GetDiscoveredCodes().size() > before; },
                      30000);
    }
    // Answers the next connection request with the given event once the client has sent it.
    void AnswerConnect(const std::string &event)
    {
        const size_t before = server_.Count("P2P_CONNECT 02:00:00:00:01:00 pbc go_intent=0");
        answerer_ = std::thread([this, event, before] {
            if (WaitFor([&] { return server_.Count("P2P_CONNECT 02:00:00:00:01:00 pbc go_intent=0") > before; },
                        30000)) {
                server_.Push(event);
            }
        });
    }
    void JoinAnswer()
    {
        if (answerer_.joinable()) {
            answerer_.join();
        }
    }
    FakeWpaServer server_;
    IWifiDirectClient *client_ = nullptr;
    Handler handler_;
    std::thread answerer_;
};

TEST(WfdText, MaskCodesAndLetterCodes)
{
    EXPECT_EQ(wfd::MaskText(""), "");
    EXPECT_EQ(wfd::MaskText("ab"), "**");
    EXPECT_EQ(wfd::MaskText("abc"), "*b*");
    EXPECT_EQ(wfd::MaskText("12345678"), "**3456**");
    EXPECT_EQ(wfd::MaskText("abcdefghijklmnopqrst"), "*****fghijklmnop****");
    for (const char *yes : {"12345678", "ABCDEFGH", "abcdEFGH"}) {
        EXPECT_TRUE(wfd::IsProjectionCode(yes)) << yes;
    }
    for (const char *no : {"1234567", "123456789", "1234ABCD", "ABCD-EFG", ""}) {
        EXPECT_FALSE(wfd::IsProjectionCode(no)) << no;
    }
    std::string code;
    EXPECT_TRUE(wfd::ExtractCodeSuffix("Room_A_12345678", &code));
    EXPECT_EQ(code, "12345678");
    EXPECT_FALSE(wfd::ExtractCodeSuffix("Room_", &code));
    EXPECT_FALSE(wfd::ExtractCodeSuffix("Room", &code));
    // Capital codes decode as the projection library's decoder does: the letters' values
    // 0..25 in base 26, the address's bytes lowest first.
    for (const char *c : {"AAAAAAAA", "BCDEFGHI", "ZZZZZZZZ", "HELLOABC", "MNOPQRST"}) {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v = v * 26u + static_cast<uint64_t>(c[i] - 'A');
        }
        const uint32_t a = static_cast<uint32_t>(v);
        char want[16];
        std::snprintf(want, sizeof(want), "%u.%u.%u.%u", a & 0xFFu, (a >> 8) & 0xFFu, (a >> 16) & 0xFFu, a >> 24);
        EXPECT_EQ(wfd::DecodeLetterCode(c), want) << c;
    }
    EXPECT_EQ(wfd::DecodeLetterCode("12345678"), "");
    EXPECT_EQ(wfd::DecodeLetterCode("ABCDEFG"), "");
}

TEST(WfdText, SlotOrderOfTheInterface)
{
    // Itanium ABI: a pointer to a virtual member holds 1 + the byte offset of its slot.
    auto slot = [](auto pm) {
        uintptr_t v = 0;
        std::memcpy(&v, &pm, sizeof(v));
        return static_cast<int>((v - 1u) / sizeof(void *));
    };
    EXPECT_EQ(slot(&IWifiDirectClient::GetConnectedCode), 2);
    EXPECT_EQ(slot(&IWifiDirectClient::MatchDevice), 3);
    EXPECT_EQ(slot(&IWifiDirectClient::Start), 4);
    EXPECT_EQ(slot(&IWifiDirectClient::GetLocalHostName), 5);
    EXPECT_EQ(slot(&IWifiDirectClient::GetRemoteHostName), 6);
    EXPECT_EQ(slot(&IWifiDirectClient::CheckWatcherStatus), 7);
    EXPECT_EQ(slot(&IWifiDirectClient::GetDiscoveredCodes), 8);
    EXPECT_EQ(slot(&IWifiDirectClient::PairByCustomPair), 9);
    EXPECT_EQ(slot(&IWifiDirectClient::PairByFromIdAsync), 10);
    EXPECT_EQ(slot(&IWifiDirectClient::Unconnect), 11);
    EXPECT_EQ(slot(&IWifiDirectClient::SetLogPath), 12);
    EXPECT_EQ(slot(&IWifiDirectClient::PauseDeviceWatcher), 13);
    EXPECT_EQ(slot(&IWifiDirectClient::ResumeDeviceWatcher), 14);
    EXPECT_EQ(slot(&IWifiDirectClient::RequestCancelPair), 15);
    EXPECT_EQ(slot(&IWifiDirectClient::SetEventHandler), 16);
    EXPECT_EQ(slot(&NotifyUser::OnConnectionStatusChange), 2);
}

TEST_F(Wfd, DiscoveryAndMatching)
{
    EXPECT_TRUE(client_->MatchDevice("12345678").deviceId.empty());
    EXPECT_EQ(WfdLogged("App matches: 0 ips"), 1u);
    Discover("02:00:00:00:01:00", "Room_12345678");
    Discover("02:00:00:00:02:00", "Other_12345678");  // the same code on two devices
    Discover("02:00:00:00:03:00", "Hall_ABCDEFGH");
    Discover("02:00:00:00:04:00", "Printer");
    Discover("02:00:00:00:05:00", "Bad_1234ABCD");
    EXPECT_EQ(client_->GetDiscoveredCodes(), (std::vector<std::string>{"12345678", "ABCDEFGH"}));
    EXPECT_GE(WfdLogged("ignored duplicate code: " + wfd::MaskText("Other_12345678")), 1u);
    EXPECT_TRUE(client_->MatchDevice("12345678").deviceId.empty());
    EXPECT_EQ(WfdLogged("App matches: 2 devices"), 1u);
    WifiDirectMatch m = client_->MatchDevice("ABCDEFGH");
    EXPECT_EQ(m.deviceId, "p2p:02:00:00:00:03:00");
    EXPECT_EQ(m.deviceName, "Hall_ABCDEFGH");
    // A device reported again keeps one entry; an update renames it; a loss removes it.
    server_.Push(Found("02:00:00:00:03:00", "Hall_ABCDEFGH"));
    server_.Push(Found("02:00:00:00:03:00", "Hall_ZYXWVUTS", false));
    ASSERT_TRUE(WaitFor([&] {
        auto codes = client_->GetDiscoveredCodes();
        return codes.size() == 2u && codes[1] == "ZYXWVUTS";
    }, 30000));
    server_.Push("P2P-DEVICE-LOST p2p_dev_addr=02:00:00:00:01:00");
    server_.Push("P2P-DEVICE-LOST p2p_dev_addr=02:00:00:00:02:00");
    ASSERT_TRUE(WaitFor([&] { return client_->GetDiscoveredCodes() == std::vector<std::string>{"ZYXWVUTS"}; }, 30000));
}

TEST_F(Wfd, AddressMatchWhenTheCodeDiffers)
{
    // 26 * 'A' + 'a' == 26 * 'B' + 'G': two spellings of one address.
    ASSERT_EQ(wfd::DecodeLetterCode("AAAAAAAa"), wfd::DecodeLetterCode("AAAAAABG"));
    Discover("02:00:00:00:03:00", "Hall_AAAAAAAa");
    Discover("02:00:00:00:04:00", "Desk_12345678");
    WifiDirectMatch m = client_->MatchDevice("AAAAAABG");
    EXPECT_EQ(m.deviceId, "p2p:02:00:00:00:03:00");
    EXPECT_EQ(WfdLogged("App matches: 1 ips"), 1u);
    EXPECT_TRUE(client_->MatchDevice("AAAAAABH").deviceId.empty());
}

TEST_F(Wfd, WatcherCycleCheckPauseAndResume)
{
    const std::string find = "P2P_FIND 10";
    ASSERT_TRUE(WaitFor([&] { return server_.Count(find) == 1u; }, 30000));
    for (size_t round = 1; round <= 3; ++round) {
        server_.Push("P2P-FIND-STOPPED");
        ASSERT_TRUE(WaitFor([&] { return server_.Count(find) == round + 1u; }, 30000)) << round;
    }
    EXPECT_EQ(server_.Count("P2P_STOP_FIND"), 3u);
    client_->CheckWatcherStatus();
    client_->CheckWatcherStatus();
    EXPECT_EQ(WfdLogged("Started"), 1u);
    client_->PauseDeviceWatcher();
    ASSERT_TRUE(WaitFor([&] { return Impl()->WatcherStatusForTest() == wfd::kStopped; }, 30000));
    client_->CheckWatcherStatus();  // paused: neither logged nor restarted
    EXPECT_EQ(WfdLogged("Stopped"), 0u);
    EXPECT_EQ(server_.Count(find), 4u);
    client_->ResumeDeviceWatcher();
    EXPECT_EQ(server_.Count(find), 5u);
    EXPECT_EQ(Impl()->WatcherStatusForTest(), wfd::kStarted);
    // A refused search leaves the watcher aborted; the next check starts it again.
    server_.SetAnswer([](const std::string &cmd) { return cmd == "P2P_FIND 10" ? "FAIL\n" : "OK\n"; });
    server_.Push("P2P-FIND-STOPPED");
    ASSERT_TRUE(WaitFor([&] { return Impl()->WatcherStatusForTest() == wfd::kAborted; }, 30000));
    server_.SetAnswer(nullptr);
    client_->CheckWatcherStatus();
    EXPECT_EQ(WfdLogged("device watcher status is Aborted"), 1u);
    EXPECT_EQ(Impl()->WatcherStatusForTest(), wfd::kStarted);
    EXPECT_TRUE(client_->Start());
    EXPECT_EQ(WfdLogged("deviceWatcher is already start"), 1u);
}

// The daemon going away ends the watcher: it tells its clients it terminates, and the watcher
// is aborted (the next check starts it again).
TEST_F(Wfd, DaemonThatTerminatesAbortsTheWatcher)
{
    ASSERT_TRUE(WaitFor([&] { return server_.Count("P2P_FIND 10") == 1u; }, 30000));
    ASSERT_EQ(Impl()->WatcherStatusForTest(), wfd::kStarted);
    server_.Stop();
    EXPECT_TRUE(WaitFor([&] { return Impl()->WatcherStatusForTest() == wfd::kAborted; }, 30000));
}

const char kGroup[] = "P2P-GROUP-STARTED p2p-wlan0-0 client ssid=\"DIRECT-ab\" freq=2412 go_dev_addr=02:00:00:00:01:00 "
                      "ip_addr=192.168.49.10 ip_mask=255.255.255.0 go_ip_addr=192.168.49.1";

TEST_F(Wfd, PairingConnectsAndTheGroupsEndIsReported)
{
    Discover("02:00:00:00:01:00", "Room_12345678");
    const std::string id = "p2p:02:00:00:00:01:00";
    EXPECT_FALSE(client_->PairByFromIdAsync("p2p:unknown", "12345678"));
    AnswerConnect(kGroup);
    EXPECT_TRUE(client_->PairByFromIdAsync(id, "12345678"));
    JoinAnswer();
    EXPECT_EQ(client_->GetConnectedCode(), "12345678");
    EXPECT_EQ(client_->GetLocalHostName(), "192.168.49.10");
    EXPECT_EQ(client_->GetRemoteHostName(), "192.168.49.1");
    // The same device again: no second connection.
    EXPECT_TRUE(client_->PairByFromIdAsync(id, "12345678"));
    EXPECT_EQ(server_.Count("P2P_CONNECT 02:00:00:00:01:00 pbc go_intent=0"), 1u);
    // The group ends: the device leaves the table, the handler hears it once, nothing is left.
    server_.Push("P2P-GROUP-REMOVED p2p-wlan0-0 client reason=GO_ENDING_SESSION");
    ASSERT_TRUE(WaitFor([&] { return handler_.down.load() == 1; }, 30000));
    EXPECT_EQ(client_->GetConnectedCode(), "");
    EXPECT_EQ(client_->GetRemoteHostName(), "");
    EXPECT_TRUE(client_->GetDiscoveredCodes().empty());
    EXPECT_EQ(WfdLogged("p2p connection broken"), 1u);
}

TEST_F(Wfd, PairingFailures)
{
    Discover("02:00:00:00:01:00", "Room_12345678");
    const std::string id = "p2p:02:00:00:00:01:00";
    const std::string connect = "P2P_CONNECT 02:00:00:00:01:00 pbc go_intent=0";
    // No addresses on the group: false, yet connected with the code.
    AnswerConnect("P2P-GROUP-STARTED p2p-wlan0-9 client ssid=\"x\" freq=2412 go_dev_addr=02:00:00:00:01:00");
    EXPECT_FALSE(client_->PairByFromIdAsync(id, "12345678"));
    JoinAnswer();
    EXPECT_EQ(WfdLogged("point pair size 0"), 1u);
    EXPECT_EQ(client_->GetConnectedCode(), "12345678");
    client_->Unconnect();
    EXPECT_EQ(server_.Count("P2P_GROUP_REMOVE p2p-wlan0-9"), 1u);
    EXPECT_EQ(client_->GetConnectedCode(), "");

    // The peer never answers the negotiation: one attempt only.
    size_t before = server_.Count(connect);
    AnswerConnect("P2P-GO-NEG-FAILURE status=-1");
    EXPECT_FALSE(client_->PairByFromIdAsync(id, "12345678"));
    JoinAnswer();
    EXPECT_EQ(server_.Count(connect), before + 1u);
    EXPECT_EQ(WfdLogged("FromIdAsync fail errorcode: 0x800705B4, status: 3"), 1u);
    EXPECT_EQ(WfdLogged("peer terminal reject client request"), 1u);

    // Any other refusal is tried again until 15 s have passed.
    before = server_.Count(connect);
    std::atomic<bool> refuse{true};
    std::thread refuser([&] {
        size_t seen = before;
        while (refuse.load()) {
            if (server_.Count(connect) > seen) {
                ++seen;
                server_.Push("P2P-GO-NEG-FAILURE status=1");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_FALSE(client_->PairByFromIdAsync(id, "12345678"));
    refuse.store(false);
    refuser.join();
    EXPECT_EQ(server_.Count(connect), before + 15u);

    // A cancel while the attempt waits, and a cancel made while nothing runs.
    std::thread canceller([&] {
        (void)WaitFor([&] { return server_.Count(connect) > before + 15u; }, 30000);
        client_->RequestCancelPair();
    });
    EXPECT_FALSE(client_->PairByFromIdAsync(id, "12345678"));
    canceller.join();
    EXPECT_EQ(WfdLogged("App Request Cancel Pair"), 1u);
    client_->RequestCancelPair();
    EXPECT_FALSE(client_->PairByFromIdAsync(id, "12345678"));
    EXPECT_EQ(WfdLogged("App Request Cancel Pair"), 2u);
}

TEST_F(Wfd, CustomPairingProvisionsFirst)
{
    Discover("02:00:00:00:01:00", "Room_12345678");
    std::thread answer([&] {
        if (WaitFor([&] { return server_.Count("P2P_PROV_DISC 02:00:00:00:01:00 pbc") == 1u; }, 30000)) {
            server_.Push("P2P-PROV-DISC-PBC-RESP 02:00:00:00:01:00");
        }
        if (WaitFor([&] { return server_.Count("P2P_CONNECT 02:00:00:00:01:00 pbc go_intent=0") == 1u; }, 30000)) {
            server_.Push(kGroup);
        }
    });
    EXPECT_TRUE(client_->PairByCustomPair("p2p:02:00:00:00:01:00", "12345678"));
    answer.join();
    EXPECT_EQ(WfdLogged("accept ConfirmOnly kind"), 1u);
    EXPECT_EQ(client_->GetRemoteHostName(), "192.168.49.1");
    // Pairing with another device first leaves this one, even when the new pairing fails.
    Discover("02:00:00:00:02:00", "Other_87654321");
    std::thread refuse([&] {
        if (WaitFor([&] { return server_.Count("P2P_PROV_DISC 02:00:00:00:02:00 pbc") == 1u; }, 30000)) {
            server_.Push("P2P-PROV-DISC-FAILURE p2p_dev_addr=02:00:00:00:02:00 status=1");
        }
    });
    EXPECT_FALSE(client_->PairByCustomPair("p2p:02:00:00:00:02:00", "87654321"));
    refuse.join();
    EXPECT_EQ(client_->GetConnectedCode(), "");
    EXPECT_EQ(server_.Count("P2P_GROUP_REMOVE p2p-wlan0-0"), 1u);
}

// Readers on four threads while the server floods the table.
TEST_F(Wfd, ReadersWhileEventsFlood)
{
    AnswerConnect(kGroup);
    Discover("02:00:00:00:01:00", "Room_12345678");
    ASSERT_TRUE(client_->PairByFromIdAsync("p2p:02:00:00:00:01:00", "12345678"));
    JoinAnswer();
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                (void)client_->GetRemoteHostName();
                (void)client_->GetDiscoveredCodes();
                (void)client_->MatchDevice("12345678");
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        char addr[18];
        std::snprintf(addr, sizeof(addr), "02:00:00:00:%02x:%02x", i / 256, i % 256);
        server_.Push(Found(addr, "Dev_" + std::to_string(10000000 + i)));
        if (i % 3 == 0) {
            server_.Push(std::string("P2P-DEVICE-LOST p2p_dev_addr=") + addr);
        }
    }
    ASSERT_TRUE(WaitFor([&] { return client_->GetDiscoveredCodes().size() >= 150u; }, 30000));
    stop.store(true);
    for (std::thread &r : readers) {
        r.join();
    }
    EXPECT_EQ(client_->GetRemoteHostName(), "192.168.49.1");
}

}  // namespace
