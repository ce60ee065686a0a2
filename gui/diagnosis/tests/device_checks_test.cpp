// The device checks over replaced facts: the version gates (Windows rules and the feature level
// here), the adapter rules with their caches, the Miracast answer (probe file and test-built
// Wi-Fi display libraries) and the BYOM status, whose non-administrator rows run in a child
// without root rights.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CheckDeviceInfo.h"
#include "diagnosis_test_util.h"
#include "vyra_test_temp_dir.h"
#include "vyra_vdev.h"
#include "vyra_wlan.h"
#include "vyra_test_paths.h"

namespace {

// strncpy pads short text with zeros up to size - 1 and leaves the last byte untouched, so text
// that long is terminated only if the destination was zeroed first. The size must be at least 1,
// as 0 would wrap around.
void CopyText(char *dst, size_t size, const std::string &text)
{
    std::strncpy(dst, text.c_str(), size - 1);
}

// A PC described in a few words; facts() turns it into the checks' facts.
struct Pc {
    // The defaults describe a Linux PC whose gates are open, so a test changes only the field it
    // is about.
    std::string osName = "Linux";
    std::string osVersion = "6.1.0";
    uint8_t bits = 64;
    QString pretty = "Debian GNU/Linux 12 (bookworm)";
    std::vector<std::string> adapters;
    // The newest level opens the Wi-Fi Direct gate and 0 closes it. The BYOM gate has its own
    // level, so the two can be moved apart.
    uint32_t wifiDirectLevel = diagnosis::kNewestFeatureLevel;
    uint32_t byomLevel = diagnosis::kNewestFeatureLevel;
    // A nonzero count makes Wi-Fi Direct count as present even when no adapter description says
    // so.
    uint32_t p2pInterfaces = 0;
    uint8_t wlan = 1;
    uint8_t radioOn = 1;
    uint32_t devices = VYRA_VDEV_AUDIO | VYRA_VDEV_CAMERA;
    // An administrator gets a BYOM status without the device service being asked, so tests that
    // keep this default do not depend on one running.
    bool admin = true;
    // Folder values end in a slash. This default and the next name no existing folder, so neither
    // a probe answer nor a library is found until a test sets one.
    QString probeDir = "/nonexistent/";
    QString programDir = "/nonexistent/";
    // Copies of a Pc share this counter through the pointer, so queries made by the copy inside
    // the facts are visible from the test's own Pc.
    std::shared_ptr<std::atomic<int>> adapterQueries = std::make_shared<std::atomic<int>>(0);

    diagnosis::DiagnosisFacts facts() const
    {
        // Starting from the system facts keeps whatever is not replaced below real, for example
        // vdevServiceProbe.
        diagnosis::DiagnosisFacts f = diagnosis::SystemFacts();
        // The lambdas capture a copy, so the facts may outlive this Pc. Later edits to the Pc do
        // not reach facts already made; a test has to call Info() again.
        const Pc pc = *this;
        f.systemInfo = [pc](DevmSystemInfo *i) {
            CopyText(i->systemOsName, sizeof(i->systemOsName), pc.osName);
            CopyText(i->systemOsVersion, sizeof(i->systemOsVersion), pc.osVersion);
            i->bitType = pc.bits;
            return 0;
        };
        f.adapters = [pc](DevmAdapterList *list) {
            // The caller reads the rows through list->entries after the lambda has returned, so
            // the table must be static. It is one per thread, and the next query on the same
            // thread overwrites it, whichever Pc made the facts.
            static thread_local VyraOmDevmNetworkAdapterInfo table[DEVM_ADAPTER_TABLE_LEN];
            std::memset(table, 0, sizeof(table));
            uint32_t n = 0;
            for (const std::string &d : pc.adapters) {
                // Descriptions beyond the table's length are dropped.
                if (n < DEVM_ADAPTER_TABLE_LEN) {
                    CopyText(table[n].description, sizeof(table[n].description), d);
                    CopyText(table[n].ipv4, sizeof(table[n].ipv4), "192.168.7." + std::to_string(n + 1));
                    table[n].up = (n % 2 == 0) ? 1 : 0;
                    ++n;
                }
            }
            // Empty answers are counted as well, which is how the cache test sees that an empty
            // list is asked for again.
            pc.adapterQueries->fetch_add(1);
            list->entries = table;
            list->count = n;
            return 0;
        };
        // names[1] is left unwritten while count says 3, giving the reader a gap to skip between
        // two real names.
        f.gpus = [](DevmGpuList *list) {
            CopyText(list->names[0], DEVM_GPU_NAME_LEN, "Virtio GPU");
            CopyText(list->names[2], DEVM_GPU_NAME_LEN, "Intel UHD Graphics 620");
            list->count = 3;
            return 0;
        };
        f.wlanSupported = [pc](uint8_t *v) {
            *v = pc.wlan;
            return 0;
        };
        f.wlanOpened = [pc](uint8_t *v) {
            *v = pc.radioOn;
            return 0;
        };
        f.prettyProductName = [pc] { return pc.pretty; };
        f.wifiDirectFeatureLevel = [pc] { return pc.wifiDirectLevel; };
        f.byomFeatureLevel = [pc] { return pc.byomLevel; };
        f.p2pInterfaces = [pc] { return pc.p2pInterfaces; };
        f.virtualDevices = [pc](uint32_t *m) {
            *m = pc.devices;
            return 0;
        };
        f.isAdministrator = [pc] { return pc.admin; };
        f.probeAnswerDir = [pc] { return pc.probeDir; };
        f.programDir = [pc] { return pc.programDir; };
        return f;
    }
};

// The returned object is the process-wide instance, so each call replaces the facts for every
// holder of the pointer. Tests rely on adapter answers cached under earlier facts not surviving
// the swap: AdapterRules expects different results row by row from this same instance.
CheckDeviceInfo *Info(const Pc &pc)
{
    CheckDeviceInfo *info = CheckDeviceInfo::getInstance();
    info->setFacts(pc.facts());
    return info;
}

class DeviceChecksTest : public ::testing::Test {
protected:
    // The instance outlives the test, so the replaced facts are taken out again here. GoogleTest
    // runs this after a failed ASSERT too.
    void TearDown() override { CheckDeviceInfo::getInstance()->setFacts(diagnosis::SystemFacts()); }
};

// For the name "Windows" the rule is numeric: 10.0.19040 is refused and 10.0.19041 accepted, and
// the feature level of 0 in those rows shows it is not consulted. The minor value is the third
// part of the version, so 10.0.19045 gives 19045, while 10.0 and unreadable text give 0. BYOM
// status 3 means the version gate refused.
TEST_F(DeviceChecksTest, VersionRulesAndGates)
{
    struct Case {
        const char *name;
        const char *version;
        uint32_t wifiDirectLevel;
        int major;
        int minor;
        bool p2p;
        int byomStatus;
    } cases[] = {
        {"Windows", "10.0.19040", 0, 10, 19040, false, 3},
        {"Windows", "10.0.19041", 0, 10, 19041, true, 0},
        {"Windows", "10.0.19045", 0, 10, 19045, true, 0},
        {"Windows", "6.3.9600", 0, 6, 9600, false, 3},
        {"Windows", "Unknown", 0, 0, 0, false, 3},
        {"Windows", "10.0", 0, 10, 0, false, 3},
        {"Windows", "", 0, 0, 0, false, 3},
        // Here the gates ask the feature level; the kernel's numbers are only shown.
        {"Linux", "6.1.0", diagnosis::kNewestFeatureLevel, 6, 0, true, 0},
        {"Linux", "6.1.0-18-amd64", 0, 6, 0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.version);
        Pc pc;
        pc.osName = c.name;
        pc.osVersion = c.version;
        // Only the Wi-Fi Direct level varies. byomLevel keeps its default, so the last Linux row
        // loses P2P but still reports BYOM status 0.
        pc.wifiDirectLevel = c.wifiDirectLevel;
        CheckDeviceInfo *info = Info(pc);
        UtilOSInfo os;
        EXPECT_TRUE(info->UtilGetOsInfo(os));
        EXPECT_EQ(os.major, c.major);
        EXPECT_EQ(os.minor, c.minor);
        EXPECT_EQ(os.arch, 64);
        EXPECT_EQ(os.systemOsName, c.name);
        EXPECT_EQ(info->GetOsVersionIsSupportP2P(), c.p2p);
        EXPECT_EQ(info->GetBYOMStatus(), c.byomStatus);
        // The Wi-Fi Direct system row names the system; here, where Wi-Fi Direct is built, a
        // missing Wi-Fi stack is what it says is wrong, never the system.
        const QString row = info->GetOsVersionForP2P();
        EXPECT_TRUE(row.startsWith(info->GetOsVersion())) << row.toStdString();
        // Only the last row satisfies the right-hand side. The refused Windows rows must not
        // mention a radio.
        EXPECT_EQ(row.contains(QStringLiteral("no Wi-Fi radio")), std::string(c.name) == "Linux" && !c.p2p)
            << row.toStdString();
    }
}

// The devices and administrator defaults would give status 0, so the change between 3 and 0 comes
// from byomLevel alone.
TEST_F(DeviceChecksTest, ByomGateGoesThroughTheFeatureLevelHere)
{
    Pc pc;
    pc.byomLevel = 0;
    EXPECT_EQ(Info(pc)->GetBYOMStatus(), 3);
    EXPECT_FALSE(Info(pc)->GetOsVersionIsSupportBYOM());
    pc.byomLevel = diagnosis::kNewestFeatureLevel;
    EXPECT_EQ(Info(pc)->GetBYOMStatus(), 0);
    EXPECT_TRUE(Info(pc)->GetOsVersionIsSupportBYOM());
}

// The rule reads the text word by word. Versions 2004 and 2009 of Windows 10 pass with 64 bit,
// while 1909, a 32 bit system or another product name fails. Texts with too few words must give
// false.
TEST_F(DeviceChecksTest, ByomTextWordsOfTheWindowsRule)
{
    struct Case {
        const char *text;
        bool ok;
    } cases[] = {
        {"Windows 10 Version 2009 64 bit", true},  {"Windows 10 Version 2004 64 bit", true},
        {"Windows 10 Version 1909 64 bit", false}, {"Windows 10 Version 2009 32 bit", false},
        {"Windows 8.1 64 bit", false},             {"Windows 11 Version 22H2 64 bit", false},
        {"Debian GNU/Linux 12 (bookworm) 64 bit", false},
        {"Windows 10 Version 2009 64", false}, // word 5 has no blank after it
        {"", false},                               {"Windows", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(diagnosis::WindowsByomTextGate(c.text), c.ok) << c.text;
    }
    Pc pc;
    pc.osName = "Windows";
    pc.osVersion = "10.0.19045";
    pc.pretty = "Windows 10 Version 2009";
    EXPECT_TRUE(Info(pc)->GetOsVersionIsSupportBYOM());
    // The version stays 10.0.19045, which passes the numeric rule, so this refusal comes from the
    // product name.
    pc.pretty = "Windows 8.1";
    EXPECT_FALSE(Info(pc)->GetOsVersionIsSupportBYOM());
}

TEST_F(DeviceChecksTest, OsTextTellsTheTruth)
{
    Pc pc;
    // The log collects lines across tests, so it is emptied first; otherwise a line from an
    // earlier test could satisfy the checks below.
    diagtest::ClearLog();
    EXPECT_EQ(Info(pc)->GetOsVersion(), "Debian GNU/Linux 12 (bookworm) 64 bit");
    EXPECT_TRUE(diagtest::Logged("UtilGetOsInfo osInfo.systemOsName = \"Linux\" ,info.systemOsVersion = \"6.1.0\" ,info.bitType = 64"));
    EXPECT_TRUE(diagtest::Logged("GetOsVersion result: 1 ,osInfo.arch = 64"));
    EXPECT_TRUE(diagtest::Logged("GetOsVersion m_osVersion : \"Debian GNU/Linux 12 (bookworm) 64 bit\""));
    // A Windows 10 name is replaced by a fixed text without the bit suffix, whereas Windows 8.1
    // below keeps its name and gains " 32 bit".
    pc.pretty = "Windows 10 Pro";
    EXPECT_EQ(Info(pc)->GetOsVersion(), "Windows 10 or later");
    pc.pretty = "Windows 8.1";
    pc.bits = 32;
    EXPECT_EQ(Info(pc)->GetOsVersion(), "Windows 8.1 32 bit");
}

// The rules match differently. The Realtek and AX201 names must equal the whole description, so a
// trailing " #2" or a single blank escapes them. The Wi-Fi Direct name only has to be contained,
// but in the same case. In each row, compatible is true exactly when Wi-Fi Direct is present and
// neither Realtek nor AX201 matched.
TEST_F(DeviceChecksTest, AdapterRules)
{
    const std::string wfd = "Microsoft Wi-Fi Direct Virtual Adapter";
    const std::string realtek = "Realtek 8821CE Wireless LAN 802.11ac PCI-E NIC";
    const std::string ax201 = "Intel(R) Wi-Fi 6 AX201 160MHz";
    const char *noWfd = "The Microsoft Wi-Fi Direct Virtual Adapter is not enabled on the current computer.";
    struct Case {
        std::vector<std::string> adapters;
        uint32_t p2pInterfaces;
        bool realtek;
        bool wfdPresent;
        bool notAx201;
        bool compatible;
        const char *firstFailure; // of IsSupportP2P, or null
    } cases[] = {
        {{}, 0, false, false, true, false, noWfd},
        {{wfd + " #2"}, 0, false, true, true, true, nullptr},
        {{realtek + " #2", wfd}, 0, false, true, true, true, nullptr},
        {{realtek, wfd}, 0, true, true, true, false, "is Realtak"},
        {{ax201, wfd}, 0, false, true, false, false, "Adapter is AX201160MHz"},
        {{"microsoft wi-fi direct virtual adapter"}, 0, false, false, true, false, noWfd},
        // A WLAN device with both peer-to-peer roles provides Wi-Fi Direct here.
        {{"Intel Corporation Wi-Fi 6 AX200"}, 1, false, true, true, true, nullptr},
        {{ax201 + " "}, 1, false, true, true, true, nullptr},
    };
    vyra::test::TempDir dir;
    // A probe answer of 1 satisfies the Miracast check, so the rows can fail only on their
    // adapters.
    std::ofstream(dir.path() + "/data.txt") << "1";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.adapters.empty() ? std::string("none") : c.adapters[0]);
        Pc pc;
        pc.adapters = c.adapters;
        pc.p2pInterfaces = c.p2pInterfaces;
        pc.probeDir = QString::fromStdString(dir.path() + "/");
        CheckDeviceInfo *info = Info(pc);
        EXPECT_EQ(info->IsRealtekAdapter(), c.realtek);
        EXPECT_EQ(info->IsWiFiDirectAdapterPresent(), c.wfdPresent);
        EXPECT_EQ(info->IsNotAX201Adapter(), c.notAx201);
        EXPECT_EQ(info->IsCompatibleNetworkadapter(), c.compatible);
        // Clearing here, after the four single checks, leaves only the lines of IsSupportP2P to be
        // examined.
        diagtest::ClearLog();
        EXPECT_EQ(info->IsSupportP2P(), c.firstFailure == nullptr);
        const std::vector<std::string> lines = diagtest::LogLines();
        std::vector<std::string> failures;
        for (const std::string &l : lines) {
            if (l.find("This pc does not support p2p") != std::string::npos) {
                failures.push_back(l);
            }
        }
        if (c.firstFailure == nullptr) {
            EXPECT_TRUE(failures.empty());
        } else {
            // One failure line is required even if several rules would fail, because IsSupportP2P
            // stops at the first. It is an ASSERT since failures[0] is read next.
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_NE(failures[0].find(c.firstFailure), std::string::npos) << failures[0];
        }
    }
}

TEST_F(DeviceChecksTest, P2PChecksInTheirOrder)
{
    struct Case {
        uint8_t wlan;
        uint8_t radio;
        uint32_t level;
        const char *failure;
    } cases[] = {
        {0, 1, diagnosis::kNewestFeatureLevel, "wireless network adapters is 0"},
        {1, 0, diagnosis::kNewestFeatureLevel, "wifi close"},
        {1, 1, 0, "system version is not supported."},
        {1, 1, diagnosis::kNewestFeatureLevel, "Wlan close"}, // no probe answer, no library
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure);
        Pc pc;
        // The adapter rules accept this name, so they add no failure of their own to the rows.
        pc.adapters = {"Microsoft Wi-Fi Direct Virtual Adapter"};
        pc.wlan = c.wlan;
        pc.radioOn = c.radio;
        pc.wifiDirectLevel = c.level;
        diagtest::ClearLog();
        EXPECT_FALSE(Info(pc)->IsSupportP2P());
        EXPECT_TRUE(diagtest::Logged(std::string("This pc does not support p2p, ") + c.failure));
    }
}

// Two caches are involved: one serves the Wi-Fi Direct and AX201 checks, the other the Realtek
// check. The query counter shows which calls went back to the facts.
TEST_F(DeviceChecksTest, AdapterCachesFillOnFirstNonEmptyAnswerOnly)
{
    Pc pc;
    CheckDeviceInfo *info = Info(pc); // no adapters yet
    EXPECT_FALSE(info->IsWiFiDirectAdapterPresent());
    EXPECT_FALSE(info->IsWiFiDirectAdapterPresent());
    EXPECT_EQ(pc.adapterQueries->load(), 2); // an empty answer is asked again

    // The adapter appears: the cache takes it and is then kept.
    Pc later = pc;
    // The copy shares pc's counter, so counting goes on from 2. That is why the value after the
    // fill is taken as a baseline instead of expecting 1.
    later.adapters = {"Microsoft Wi-Fi Direct Virtual Adapter"};
    diagnosis::DiagnosisFacts f = later.facts();
    // The facts installed before hold a copy with an empty list, so the new adapter is seen only
    // after this swap.
    info->setFacts(f);
    EXPECT_TRUE(info->IsWiFiDirectAdapterPresent());
    const int afterFill = later.adapterQueries->load();
    EXPECT_TRUE(info->IsWiFiDirectAdapterPresent());
    EXPECT_TRUE(info->IsNotAX201Adapter());
    EXPECT_EQ(later.adapterQueries->load(), afterFill); // the same cache
    EXPECT_FALSE(info->IsRealtekAdapter());             // the second cache fills once
    EXPECT_FALSE(info->IsRealtekAdapter());
    // Two Realtek calls cost one query although both answered false: a nonempty list fills the
    // cache, not a match.
    EXPECT_EQ(later.adapterQueries->load(), afterFill + 1);
}

TEST_F(DeviceChecksTest, AddressesAdaptersAndGraphics)
{
    Pc pc;
    pc.adapters = {"eth0 Intel Ethernet", "", "wlan0 Wireless"};
    CheckDeviceInfo *info = Info(pc);
    std::vector<std::string> adapters = info->GetAdapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0], "eth0 Intel Ethernet");
    // Entries 0 and 2 are up; the empty description's entry is skipped by the adapter list only.
    EXPECT_EQ(info->GetLocalIp(), QStringList({"192.168.7.1", "192.168.7.3"}));
    std::vector<QString> gpus = info->GetGraphicsCard();
    // The facts report three entries, of which the middle one has no name, so two remain and the
    // Intel card moves from index 2 to 1.
    ASSERT_EQ(gpus.size(), 2u);
    EXPECT_EQ(gpus[1], "Intel UHD Graphics 620");
    // The version is compared with a literal, so a version change has to be made here as well.
    EXPECT_EQ(info->GetClientVersion(), "V7.06.1.83");
}

// A readable probe file decides alone, and the library is asked only without one. The file rows
// therefore pair their content with a library that gives the opposite answer. White space around
// the 1 is ignored, but 11 and abc count as no.
TEST_F(DeviceChecksTest, MiracastFromTheProbeAnswerOrTheLibrary)
{
    struct Case {
        const char *content; // null: no file
        const char *library; // folder under the test libraries, or null: none
        bool want;
        const char *log;
    } cases[] = {
        {"1", "false", true, "This computer  support Miracast"},
        {"0", "true", false, "This computer does not support Miracast"},
        {"abc", "true", false, "This computer does not support Miracast"},
        {" 1\n", "false", true, "This computer  support Miracast"},
        {"11", "true", false, "This computer does not support Miracast"},
        {nullptr, "true", true, "Failed to open the file."},
        {nullptr, "false", false, "Failed to open the file."},
        {nullptr, "nosym", false, "IsSupportWiFiDirect is nullptr."},
        {nullptr, nullptr, false, "dllHandle is nullptr."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.content ? c.content : "(none)") + " " + (c.library ? c.library : "(none)"));
        // Each row gets a new folder, so a data.txt from an earlier row cannot answer for a row
        // without a file.
        vyra::test::TempDir dir;
        if (c.content != nullptr) {
            std::ofstream(dir.path() + "/data.txt") << c.content;
        }
        Pc pc;
        pc.probeDir = QString::fromStdString(dir.path() + "/");
        // With no library named, the program folder is the temporary one, which holds no library,
        // so loading fails.
        pc.programDir = c.library ? QString::fromUtf8(DIAG_WFD_DIR) + QStringLiteral("/") + c.library + "/" : QString::fromStdString(dir.path() + "/");
        diagtest::ClearLog();
        EXPECT_EQ(Info(pc)->IsWlanAdapterSupportWiFiDirect(), c.want);
        EXPECT_TRUE(diagtest::Logged(c.log));
    }
}

TEST_F(DeviceChecksTest, ShippedWfdLibraryAnswersFromTheWlanLayer)
{
    vyra::test::TempDir dir; // no probe answer
    Pc pc;
    pc.probeDir = QString::fromStdString(dir.path() + "/");
    pc.programDir = QString::fromUtf8(DIAG_REAL_WFD_DIR) + QStringLiteral("/");
    uint32_t p2p = 0;
    // The expected value is asked of the same layer on the machine running the test, so the test
    // works with or without a peer-to-peer radio. A failed query counts as no.
    const bool want = VyraWlanP2pInterfaceCount(&p2p) == VYRA_WLAN_OK && p2p > 0u;
    diagtest::ClearLog();
    EXPECT_EQ(Info(pc)->IsWlanAdapterSupportWiFiDirect(), want);
    EXPECT_TRUE(diagtest::Logged("Failed to open the file."));
    // On a machine without such a radio the answer is false anyway. These two checks show that the
    // library was loaded and its function found, so that false is a real answer.
    EXPECT_FALSE(diagtest::Logged("dllHandle is nullptr."));
    EXPECT_FALSE(diagtest::Logged("IsSupportWiFiDirect is nullptr."));
}

TEST_F(DeviceChecksTest, ProbeAnswerLinkIsNotFollowed)
{
    vyra::test::TempDir dir;
    // The target says 1, so following the link would give true. The program folder does not exist,
    // so no library can supply that answer either.
    std::ofstream(dir.path() + "/elsewhere.txt") << "1";
    // This must succeed, because with no link at all the expectations below would hold just the
    // same.
    ASSERT_EQ(symlink((dir.path() + "/elsewhere.txt").c_str(), (dir.path() + "/data.txt").c_str()), 0);
    Pc pc;
    pc.probeDir = QString::fromStdString(dir.path() + "/");
    diagtest::ClearLog();
    EXPECT_FALSE(Info(pc)->IsWlanAdapterSupportWiFiDirect());
    EXPECT_TRUE(diagtest::Logged("Failed to open the file."));
}

// A socket server standing in for the virtual-device service.
class ServiceSocket {
public:
    // The socket only listens. Nothing is accepted or answered; a client's connection waits in the
    // backlog of 8.
    explicit ServiceSocket(const std::string &path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr;
        std::memset(&addr, 0, sizeof(addr));
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        // The steps run in order and stop at the first failure. The chmod is needed because
        // connecting to a Unix socket on Linux takes write permission, which the user rows would
        // otherwise lack.
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 && listen(fd_, 8) == 0 &&
              chmod(path.c_str(), 0777) == 0;
    }
    // Closing does not remove the socket file; the test unlinks it itself.
    ~ServiceSocket() { close(fd_); }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// Status 1 means no virtual device, 2 means devices exist but an ordinary user cannot reach the
// service, and 0 means ready. One device of either kind is enough.
TEST_F(DeviceChecksTest, ByomStatusMatrix)
{
    // Switching to another user id takes root rights, so without them the user rows could not run.
    if (geteuid() != 0) {
        GTEST_SKIP() << "the user rows need a change of user";
    }
    vyra::test::TempDir dir;
    // User 65534 must be able to pass through the folder to reach the socket.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.path() + "/vdev.sock";
    setenv("VYRA_VDEV_SOCKET", path.c_str(), 1);
    struct Case {
        uint32_t devices;
        bool user;
        bool service;
        int want;
    } cases[] = {
        {0u, false, false, 1},
        {0u, true, true, 1},
        {VYRA_VDEV_AUDIO, false, false, 0}, // administrator: the service is not asked
        {VYRA_VDEV_CAMERA, true, true, 0},
        {VYRA_VDEV_AUDIO | VYRA_VDEV_CAMERA, true, false, 2},
        {VYRA_VDEV_AUDIO | VYRA_VDEV_CAMERA, true, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.devices) + (c.user ? " user" : " root") + (c.service ? " service" : ""));
        std::unique_ptr<ServiceSocket> server;
        if (c.service) {
            server.reset(new ServiceSocket(path));
            ASSERT_TRUE(server->ok());
        }
        Pc pc;
        pc.devices = c.devices;
        diagnosis::DiagnosisFacts f = pc.facts();
        // The rights and the service are the real ones.
        diagnosis::DiagnosisFacts sys = diagnosis::SystemFacts();
        // Pc's fixed administrator answer would hide the change of user, so the system's own check
        // goes back in.
        f.isAdministrator = sys.isAdministrator;
        f.vdevServiceProbe = sys.vdevServiceProbe;
        CheckDeviceInfo::getInstance()->setFacts(f);
        int got;
        if (c.user) {
            // An ordinary user: a thread that gives up root for itself alone (the raw system
            // calls change only the calling thread's ids). A forked child of this program, whose
            // bus and service threads run on, could stop for good on a lock one of them held.
            std::thread([&got] {
                // The group must change first: once the user id is no longer root, changing the
                // group would be refused.
                if (syscall(SYS_setresgid, 65534, 65534, 65534) != 0 ||
                    syscall(SYS_setresuid, 65534, 65534, 65534) != 0) {
                    // No row expects 100, so a failed change of user shows up as a mismatch and
                    // not as a status.
                    got = 100;
                    return;
                }
                // The result goes into the outer variable by reference, and the join makes sure it
                // is written before it is compared.
                got = CheckDeviceInfo::getInstance()->GetBYOMStatus();
            }).join();
        } else {
            got = CheckDeviceInfo::getInstance()->GetBYOMStatus();
        }
        EXPECT_EQ(got, c.want);
        if (server) {
            server.reset();
            // A socket file left behind would make the bind of the next service row fail.
            unlink(path.c_str());
        }
    }
    // The variable belongs to the whole process, so it is removed before later tests run.
    unsetenv("VYRA_VDEV_SOCKET");
}

} // namespace
