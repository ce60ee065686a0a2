// The service booted beside the real inspection and device-management services on the real
// bus, driven only through the real diagnostics client.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diag_internal.h"
#include "inspect_common.h"
#include "vyra_om_devm_server.h"
#include "vyra_om_diag_client.h"
#include "vyra_om_diagnostics_server.h"
#include "vyra_om_inspect_server.h"
#include "vyra_os_log.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_udp_table.h"
#include "vyra_test_wait.h"

namespace {

std::atomic<int> g_up{0};
// The services' threads outlive main(): a ping's last report or log line may still arrive while
// the process exits, so what the callbacks touch is never destroyed.
std::mutex &g_mu = *new std::mutex;
std::vector<std::string> &g_lines = *new std::vector<std::string>;
struct LocalEvent {
    LocalDiagResult head;
    std::vector<DiagResultEntry> entries;
};
std::vector<LocalEvent> &g_local = *new std::vector<LocalEvent>;
std::vector<DiagPingResult> &g_pings = *new std::vector<DiagPingResult>;

void Tap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> hold(g_mu);
    g_lines.emplace_back(text);
}

bool Logged(const std::string &text)
{
    std::lock_guard<std::mutex> hold(g_mu);
    for (const std::string &l : g_lines) {
        if (l == text) {
            return true;
        }
    }
    return false;
}

// Every ping report the client handed over, never cleared.
uint64_t g_pingsReceived = 0;

void Callback(uint32_t cbId, uint32_t, uint32_t, const void *data)
{
    std::lock_guard<std::mutex> hold(g_mu);
    if (cbId == DIAG_CB_LOCAL_RESULT && data != nullptr) {
        LocalEvent e;
        std::memcpy(&e.head, data, sizeof(e.head));
        e.entries.resize(e.head.count);
        std::memcpy(e.entries.data(), DIAG_LOCAL_RESULT_ENTRIES(data), e.head.count * sizeof(DiagResultEntry));
        g_local.push_back(std::move(e));
    } else if (cbId == DIAG_CB_EVENT_5 && data != nullptr) {
        DiagPingResult r;
        std::memcpy(&r, data, sizeof(r));
        g_pings.push_back(r);
        ++g_pingsReceived;
    }
}

int Sysctrl(TagMsgBlock *msg)
{
    if (msg != nullptr && msg->msgId == OS_MSG_SERVICE_CREATED) {
        ++g_up;
    }
    if (msg != nullptr && msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, nullptr, 0u);
    }
    return 0;
}

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Forks before any service thread exists (this suite runs ahead of the booted services): the
// child sets up its namespace and runs the one test there; its resolver file lives in dir, which
// this side removes once the child is over.
[[noreturn]] void RunInNamespaceWithEmptyDns(const std::string &dir);

TEST(DiagNamespace, UnknownNameThroughAnEmptyResolver)
{
    const vyra::test::TempDir dir("diagdns");
    ASSERT_FALSE(dir.path().empty());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        RunInNamespaceWithEmptyDns(dir.path());
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    if (WIFEXITED(st) && WEXITSTATUS(st) == 77) {
        GTEST_SKIP() << "no private network namespace with its own resolver here";
    }
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
        << "the run in the namespace failed: " << (WIFEXITED(st) ? "exit " : "signal ")
        << (WIFEXITED(st) ? WEXITSTATUS(st) : WTERMSIG(st));
}

class DiagService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new vyra::test::ProgramTempDir("diagsrv");
        setenv("HOME", dir_->path().c_str(), 1);
        setenv("XDG_STATE_HOME", dir_->path().c_str(), 1);
        (void)OsSetLogPath(dir_->path().c_str(), static_cast<uint32_t>(dir_->path().size()));
        std::ofstream(*dir_ / "diag.xml")
            << "<DiagnosticsConfig><DiagnoseList>"
               "<DiagnoseItem name=\"devm_device_model_ft\" type=\"base\"/>"
               "<DiagnoseItem name=\"devm_system_version_ft\" type=\"base\"/>"
               "<DiagnoseItem name=\"devm_nic_info_ft\" type=\"base\"/>"
               "<DiagnoseItem name=\"devm_local_ip_ft\" type=\"net\" param=\"ipv4|ipv6\" exclude=\"true\"/>"
               "</DiagnoseList></DiagnosticsConfig>";
        DiagServerSetConfigPathForTest((*dir_ / "diag.xml").c_str());
        DiagServerSetResultDirForTest(dir_->path().c_str());
        DiagServerSetLogTapForTest(Tap);
        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        sysctrl_ = new vyra::test::BusTask(OS_SYSCTRL_NAME, 0, Sysctrl);
        std::thread([] { (void)VyraInspectTaskMain(nullptr); }).detach();
        ASSERT_TRUE(vyra::test::WaitFor([] { return g_up.load() == 1; }, 30000));
        std::thread([] { (void)VyraDevmTaskMain(nullptr); }).detach();
        std::thread([] { (void)VyraDiagTaskMain(nullptr); }).detach();
        ASSERT_TRUE(vyra::test::WaitFor([] { return g_up.load() == 3; }, 30000));
        ASSERT_TRUE(vyra::test::WaitFor(
            [] { return Logged("<diag log> [VyraOmDiagTaskEntry] DiagInitSocket ret = 1 "); }, 30000));
        ASSERT_EQ(VyraOmDiagClientInit(), 0);
        VyraOmDiagNotifyCallback(Callback);
        // The device items register asynchronously: wait until a diagnosis can run them.
        ASSERT_TRUE(vyra::test::WaitFor(
            [] {
                ClearEvents();
                LocalDiagParam p{0x2u, 0u, 1u, 0u, 0u, 0u, nullptr};
                if (VyraOmDiagLocalDiagnose(&p) != 0) {
                    return false;
                }
                if (!vyra::test::WaitFor([] { return LocalCount() == 1u; }, 2000)) {
                    return false;
                }
                std::lock_guard<std::mutex> hold(g_mu);
                return std::strstr(g_local[0].entries[0].text, "no support") == nullptr;
            },
            30000));
    }
    static void TearDownTestSuite()
    {
        // The services' threads stay with the process; the bus goes at exit.
        DiagServerSetLogTapForTest(nullptr);
    }
    static void ClearEvents()
    {
        std::lock_guard<std::mutex> hold(g_mu);
        g_local.clear();
        g_pings.clear();
    }
    static size_t LocalCount()
    {
        std::lock_guard<std::mutex> hold(g_mu);
        return g_local.size();
    }
    // Waits until no ping thread runs and every report they sent has reached the callback, so
    // that a finished test's last report cannot land in the next one.
    static bool SettlePings()
    {
        if (!vyra::test::WaitFor([] { return DiagPingThreadsLive() == 0u; }, 60000)) {
            return false;
        }
        const uint64_t sent = DiagPingReportsSent();
        return vyra::test::WaitFor(
            [sent] {
                std::lock_guard<std::mutex> hold(g_mu);
                return g_pingsReceived >= sent;
            },
            30000);
    }
    static size_t PingCount()
    {
        std::lock_guard<std::mutex> hold(g_mu);
        return g_pings.size();
    }
    static uint32_t AskRaw(const char *task, uint32_t msgId, uint32_t len, uint32_t timeoutMs)
    {
        std::vector<uint8_t> data(len + 1u, 0u);
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        std::strcpy(msg.recvProcName, DIAG_SERVER_PROC_NAME);
        std::strcpy(msg.recvTaskName, task);
        msg.msgId = msgId;
        msg.data = data.data();
        msg.dataLen = len;
        TagMsgBlock *resp = nullptr;
        uint32_t ret = OsMsgSynSend(&msg, &resp, timeoutMs);
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
        return ret;
    }
    static vyra::test::ProgramTempDir *dir_;
    static vyra::test::BusTask *sysctrl_;
};
vyra::test::ProgramTempDir *DiagService::dir_ = nullptr;
vyra::test::BusTask *DiagService::sysctrl_ = nullptr;

TEST_F(DiagService, BatchDiagnosisReportsEachItemAndSavesOnce)
{
    const std::string file = *dir_ / DIAG_RESULT_FILE;
    (void)unlink(file.c_str());
    ClearEvents();
    LocalDiagParam p{0x1u, 1u, 1u, 0u, 0u, 0u, nullptr};
    ASSERT_EQ(VyraOmDiagLocalDiagnose(&p), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return LocalCount() == 3u; }, 30000));
    {
        std::lock_guard<std::mutex> hold(g_mu);
        // The requests go from the last item to the first; the inspection service may finish them
        // in any order: the last result to arrive is the one marked last.
        std::vector<std::string> names;
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(g_local[i].head.count, 1u);
            EXPECT_EQ(g_local[i].head.resultLen, sizeof(DiagResultEntry));
            EXPECT_EQ(g_local[i].head.isLast, i == 2 ? 1u : 0u) << i;
            const DiagResultEntry &e = g_local[i].entries[0];
            names.emplace_back(e.name);
            for (size_t b = 32; b < 512; ++b) {
                ASSERT_EQ(e.zero[b - 32], 0u);
            }
            if (names.back() == "devm_system_version_ft") {
                EXPECT_EQ(std::strncmp(e.text, R"({"result":"success","data":"Linux )", 34), 0) << e.text;
            }
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"devm_device_model_ft", "devm_nic_info_ft", "devm_system_version_ft"}));
    }
    ASSERT_TRUE(vyra::test::WaitFor([&] { return ReadText(file).find("devm_device_model_ft") != std::string::npos; },
                                    30000));
    const std::string first = ReadText(file);
    EXPECT_NE(first.find("devm_nic_info_ft"), std::string::npos);

    // Without storage the file stays; with it again, elements are replaced in place.
    ClearEvents();
    p.isAllowLocalStorage = 0;
    ASSERT_EQ(VyraOmDiagLocalDiagnose(&p), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return LocalCount() == 3u; }, 30000));
    EXPECT_EQ(ReadText(file), first);
    ClearEvents();
    p.isAllowLocalStorage = 1;
    ASSERT_EQ(VyraOmDiagLocalDiagnose(&p), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return LocalCount() == 3u; }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Logged("<diag log> merge existing diag file success"); }, 30000));
    const std::string second = ReadText(file);
    EXPECT_EQ(second.find("devm_nic_info_ft"), first.find("devm_nic_info_ft"));
}

TEST_F(DiagService, GroupDiagnosisAndTheFilter)
{
    ClearEvents();
    LocalDiagParam p{0x3u, 0u, 0u, 1u, 0u, 0u, nullptr};  // excluded items left out
    ASSERT_EQ(VyraOmDiagLocalDiagnose(&p), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return LocalCount() == 1u; }, 30000));
    {
        std::lock_guard<std::mutex> hold(g_mu);
        ASSERT_EQ(g_local[0].head.count, 3u);
        EXPECT_EQ(g_local[0].head.isLast, 1u);
        EXPECT_STREQ(g_local[0].entries[0].name, "devm_device_model_ft");
        EXPECT_STREQ(g_local[0].entries[2].name, "devm_nic_info_ft");
    }
    // Nothing configured for the extended group.
    LocalDiagParam none{0x4u, 0u, 1u, 0u, 0u, 0u, nullptr};
    EXPECT_EQ(VyraOmDiagLocalDiagnose(&none), 1);
    EXPECT_TRUE(Logged("<diag log> inspect item list totalSize is 0"));
}

TEST_F(DiagService, ItemListAndShortRequests)
{
    std::vector<uint8_t> list(DIAG_ITEM_LIST_LEN, 0xFFu);
    ASSERT_EQ(VyraOmDiagGetLocalDiagnoseItemList(0x3u, list.data()), 0);
    DiagItemList l;
    std::memcpy(&l, list.data(), sizeof(l));
    ASSERT_EQ(l.count, 4u);
    EXPECT_STREQ(l.names[3], "devm_local_ip_ft");  // no filter here
    EXPECT_EQ(l.names[4][0], '\0');
    ASSERT_EQ(VyraOmDiagGetLocalDiagnoseItemList(0x4u, list.data()), 0);
    std::memcpy(&l.count, list.data(), sizeof(l.count));
    EXPECT_EQ(l.count, 0u);
    // Shorter than their records: never answered.
    EXPECT_NE(AskRaw(DIAG_NETD_TASK_NAME, DIAG_MSG_NET_DIAG, 263u, 300u), OS_MSG_OK);
    EXPECT_NE(AskRaw(DIAG_DIAGNOSIS_TASK_NAME, DIAG_MSG_START_LOCAL, 15u, 300u), OS_MSG_OK);
    EXPECT_NE(AskRaw(DIAG_DIAGNOSIS_TASK_NAME, DIAG_MSG_ITEM_LIST, 3u, 300u), OS_MSG_OK);
    EXPECT_NE(AskRaw(DIAG_DIAGNOSIS_TASK_NAME, 77u, 4u, 300u), OS_MSG_OK);
}

NetDiagRecord Ping(const char *addr, uint32_t seconds)
{
    NetDiagRecord r;
    std::memset(&r, 0, sizeof(r));
    std::snprintf(r.ipStr, sizeof(r.ipStr), "%s", addr);
    r.diagTimes = seconds;
    return r;
}

TEST_F(DiagService, PingReportsEveryRoundAndFreesItsSlot)
{
    ASSERT_TRUE(SettlePings());
    ClearEvents();
    NetDiagRecord r = Ping("127.0.0.1", 4u);
    ASSERT_EQ(VyraOmDiagNetDiag(1u, &r), 0);
    const uint8_t slot = r.state;
    ASSERT_TRUE(vyra::test::WaitFor([] { return DiagPingBusySlots() == 0u; }, 60000));
    // The final report leaves after the slot is free.
    ASSERT_TRUE(vyra::test::WaitFor([] { return PingCount() >= 2u; }, 30000));
    std::lock_guard<std::mutex> hold(g_mu);
    ASSERT_GE(g_pings.size(), 2u);  // every round and the final one
    for (const DiagPingResult &p : g_pings) {
        EXPECT_EQ(p.slot, slot);
        EXPECT_EQ(p.recvNum, p.sendNum);
        EXPECT_EQ(p.packetLossNum, 0u);
    }
    EXPECT_GE(g_pings.back().sendNum, 1u);
}

TEST_F(DiagService, RefusedAddressesEarlyStopsAndFullTable)
{
    NetDiagRecord bad = Ping("224.0.0.1", 1u);
    EXPECT_EQ(VyraOmDiagNetDiag(1u, &bad), 3);
    ASSERT_TRUE(SettlePings());
    ClearEvents();
    // The ping thread's first second is held until the stop has been taken, so the stop falls
    // within it however slowly a loaded machine delivers the request.
    static std::atomic<bool> holdFirstSecond{true};
    holdFirstSecond = true;
    DiagServerSetSleepForTest([](uint32_t ms) {
        for (int i = 0; i < 30000 && holdFirstSecond.load(); ++i) {
            usleep(1000);
        }
        usleep(ms * 1000u);
    });
    NetDiagRecord r = Ping("127.0.0.1", 0u);
    ASSERT_EQ(VyraOmDiagNetDiag(1u, &r), 0);
    NetDiagRecord stop = Ping("", 0u);
    stop.state = r.state;
    ASSERT_EQ(VyraOmDiagNetDiag(0u, &stop), 0);  // within the first second: no report at all
    holdFirstSecond = false;
    ASSERT_TRUE(vyra::test::WaitFor([] { return DiagPingBusySlots() == 0u; }, 30000));
    DiagServerSetSleepForTest(nullptr);
    EXPECT_EQ(PingCount(), 0u);
    NetDiagRecord far = Ping("", 0u);
    far.state = 200u;
    EXPECT_EQ(VyraOmDiagNetDiag(0u, &far), 0);
    EXPECT_EQ(far.state, 0u);

    // Thirty tests fill the table; the thirty-first gets an empty answer.
    std::vector<uint8_t> slots;
    for (uint32_t i = 0; i < DIAG_PING_SLOTS; ++i) {
        NetDiagRecord t = Ping("127.0.0.1", 0u);
        ASSERT_EQ(VyraOmDiagNetDiag(1u, &t), 0) << i;
        slots.push_back(t.state);
    }
    NetDiagRecord extra = Ping("127.0.0.1", 0u);
    EXPECT_NE(VyraOmDiagNetDiag(1u, &extra), 0);
    EXPECT_TRUE(Logged("<diag log> thread max"));
    for (uint8_t s : slots) {
        NetDiagRecord st = Ping("", 0u);
        st.state = s;
        ASSERT_EQ(VyraOmDiagNetDiag(0u, &st), 0);
    }
    EXPECT_TRUE(vyra::test::WaitFor([] { return DiagPingBusySlots() == 0u; }, 60000));
}

// True once a UDP socket of this namespace is bound to port 53 on the loopback.
bool DnsPortTaken()
{
    return vyra::test::UdpBound(53u, "127.0.0.1");
}

// Child side: a private network and mount namespace whose resolver is a dnsmasq that knows no
// name, then this program again for the one test. Exits 77 when the machine allows none of it.
[[noreturn]] void RunInNamespaceWithEmptyDns(const std::string &dir)
{
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        _exit(77);
    }
    ifreq ifr;
    std::memset(&ifr, 0, sizeof(ifr));
    std::strcpy(ifr.ifr_name, "lo");
    int ctl = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (ctl < 0 || ioctl(ctl, SIOCGIFFLAGS, &ifr) != 0) {
        _exit(77);
    }
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    if (ioctl(ctl, SIOCSIFFLAGS, &ifr) != 0) {
        _exit(77);
    }
    close(ctl);
    std::string conf = dir + "/resolvXXXXXX";
    int fd = mkstemp(conf.data());
    static const char kLine[] = "nameserver 127.0.0.1\n";
    if (fd < 0 || write(fd, kLine, sizeof(kLine) - 1u) != static_cast<ssize_t>(sizeof(kLine) - 1u) || close(fd) != 0 ||
        mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        _exit(77);
    }
    const char *bin = access("/usr/sbin/dnsmasq", X_OK) == 0 ? "/usr/sbin/dnsmasq" : "/usr/bin/dnsmasq";
    pid_t dns = fork();
    if (dns == 0) {
        execl(bin, bin, "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
              "--bind-interfaces", "--listen-address=127.0.0.1", "--port=53", "--pid-file=", "--user=root",
              "--local=/zone.test/", static_cast<char *>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 5000 && !DnsPortTaken(); ++i) {
        int st = 0;
        if (waitpid(dns, &st, WNOHANG) == dns) {
            _exit(77);
        }
        usleep(1000);
    }
    if (!DnsPortTaken()) {
        _exit(77);
    }
    char pidText[16];
    std::snprintf(pidText, sizeof(pidText), "%d", static_cast<int>(dns));
    setenv("DIAG_TEST_IN_NETNS", "1", 1);
    setenv("DIAG_TEST_DNSMASQ_PID", pidText, 1);
    execl("/proc/self/exe", "om_diagnostics_server_test", "--gtest_filter=DiagService.PingOfAnUnknownNameLosesEveryRound",
          static_cast<char *>(nullptr));
    _exit(78);
}

TEST_F(DiagService, PingOfAnUnknownNameLosesEveryRound)
{
    if (getenv("DIAG_TEST_IN_NETNS") == nullptr) {
        GTEST_SKIP() << "runs in its own namespace (DiagNamespace.UnknownNameThroughAnEmptyResolver)";
    }
    ClearEvents();
    NetDiagRecord r = Ping("nosuch.zone.test", 5u);
    ASSERT_EQ(VyraOmDiagNetDiag(1u, &r), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return DiagPingBusySlots() == 0u; }, 60000));
    ASSERT_TRUE(vyra::test::WaitFor([] { return PingCount() >= 1u; }, 30000));
    EXPECT_TRUE(Logged("<diag log> PingTest VYRA_NETB_DnsGetIpBySynResolve parse error!"));
    {
        std::lock_guard<std::mutex> hold(g_mu);
        for (const DiagPingResult &p : g_pings) {
            EXPECT_GE(p.sendNum, 1u);
            EXPECT_EQ(p.recvNum, 0u);
            EXPECT_EQ(p.packetLossNum, p.sendNum);
            EXPECT_FLOAT_EQ(p.packetLossRate, 1.0f);
        }
    }
    const char *dns = getenv("DIAG_TEST_DNSMASQ_PID");
    if (dns != nullptr) {
        kill(static_cast<pid_t>(std::atoi(dns)), SIGTERM);
    }
}

}  // namespace
