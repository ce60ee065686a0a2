// The expiry settings: change notices in the configuration client's own records handed to the
// service's notice callback (the thresholds collected per notice and applied once, with message
// 32 and its event 4 on the real bus), the check-period rules against the timer slots, the load
// repair through the configuration read seam, the CRL operation with its write-back, and the
// first check 30 s after start on the real timer manager ticked by hand.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ca_crl_support.h"
#include "cert_config.h"
#include "cert_frame.h"
#include "cert_manager.h"
#include "keym_test_util.h"
#include "timer_seam.h"
#include "vyra_os_timer.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"

#include <thread>

namespace expiry_config_test {
namespace {

// One notice of the configuration client: keys and their first values.
class Notice {
public:
    explicit Notice(const std::vector<std::pair<std::string, std::string>> &items)
        : vals_(items.size()), items_(items.size())
    {
        for (size_t i = 0; i < items.size(); ++i) {
            std::memset(&items_[i], 0, sizeof(items_[i]));
            std::memset(&vals_[i], 0, sizeof(vals_[i]));
            std::snprintf(items_[i].key, sizeof(items_[i].key), "%s", items[i].first.c_str());
            items_[i].keyLen = static_cast<uint8_t>(items[i].first.size());
            std::snprintf(vals_[i].data, sizeof(vals_[i].data), "%s", items[i].second.c_str());
            vals_[i].len = static_cast<uint32_t>(items[i].second.size());
            items_[i].valueCount = 1u;
            items_[i].vals = &vals_[i];
        }
        list_.count = static_cast<uint32_t>(items_.size());
        list_.item = items_.data();
    }
    void Send() { cert::CertConfigWatchNotify(0x10000u, 0u, 0u, &list_); }

private:
    std::vector<ConfigIndexedValue> vals_;
    std::vector<ConfigCollectionItem> items_;
    ConfigCollections list_{};
};

void SendNotice(const std::vector<std::pair<std::string, std::string>> &items)
{
    Notice notice(items);
    notice.Send();
}

std::mutex g_ioMu;
// The configuration service's thread outlives main(): its seams must find these standing.
std::map<std::string, std::string> &g_values = *new std::map<std::string, std::string>;
std::vector<std::pair<std::string, uint32_t>> &g_writes = *new std::vector<std::pair<std::string, uint32_t>>;

uint32_t ReadSeam(const char *key, std::string *value)
{
    std::lock_guard<std::mutex> lock(g_ioMu);
    auto it = g_values.find(key);
    if (it == g_values.end()) {
        return 1u;
    }
    *value = it->second;
    return 0u;
}

uint32_t WriteSeam(const char *key, uint32_t value)
{
    std::lock_guard<std::mutex> lock(g_ioMu);
    g_writes.emplace_back(key, value);
    return 0u;
}

class ExpiryConfig : public certsrv::StoreTest {
protected:
    void SetUp() override
    {
        certsrv::StoreTest::SetUp();
        cert::CertConfigSetIoForTest(ReadSeam, WriteSeam);
        std::lock_guard<std::mutex> lock(g_ioMu);
        g_values.clear();
        g_writes.clear();
        for (uint32_t i = 0; i < 4u; ++i) {
            cert::SetExpiredThreshold(i, 90u);
        }
        cert::CertSetCheckPeriodForTest(1u);
    }
    void TearDown() override
    {
        cert::CertConfigSetIoForTest(nullptr, nullptr);
        for (uint32_t i = 0; i < 4u; ++i) {
            cert::SetExpiredThreshold(i, 90u);
        }
        cert::CertSetCheckPeriodForTest(1u);
        certsrv::StoreTest::TearDown();
    }
    // The handler of message 32 on "task_main" logs the check type and the two states.
    static bool Checked(const std::string &line)
    {
        return keymtest::WaitFor([&] { return certsrv::ServerLogged(line); }, 30000);
    }
};

TEST_F(ExpiryConfig, ThresholdNoticesSendOneCheckWithItsType)
{
    struct Row {
        const char *what;
        std::vector<std::pair<std::string, std::string>> items;
        uint32_t thresholds[4];
        const char *checked;
    };
    const std::vector<Row> rows = {
        {"CRL only", {{CERT_CFG_CRL_THRESHOLD, "30"}}, {90, 90, 30, 90}, "broadcast overdue type[1] overdue 4[srv:4, ca:4] 3 broadcast [0]"},
        {"certificate and CRL in one notice, the first value of a key wins",
         {{CERT_CFG_CERT_THRESHOLD, "40"}, {CERT_CFG_MANAGER_CRL_THRESHOLD, "50"}, {CERT_CFG_CERT_THRESHOLD, "41"}},
         {40, 90, 30, 50}, "broadcast overdue type[2] overdue 3[srv:3, ca:3] 3 broadcast [0]"},
        {"refused values still send the check",
         {{CERT_CFG_MANAGER_CERT_THRESHOLD, "6"}, {CERT_CFG_CERT_THRESHOLD, "181"}},
         {40, 90, 30, 50}, "broadcast overdue type[0] overdue 3[srv:3, ca:3] 4 broadcast [0]"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        certsrv::ClearServerLog();
        SendNotice(row.items);
        ASSERT_TRUE(Checked(row.checked));
        EXPECT_EQ(certsrv::ServerLoggedCount("broadcast overdue type["), 1u) << "one message per notice";
        for (uint32_t i = 0; i < 4u; ++i) {
            EXPECT_EQ(cert::GetExpiredThreshold(i), row.thresholds[i]) << i;
        }
    }
    EXPECT_TRUE(certsrv::ServerLogged("cert threshold set err:181,out[7,180]"));
    certsrv::ClearServerLog();
    SendNotice({{"CERTIFICATE.UNKNOWN", "1"}});
    EXPECT_TRUE(certsrv::ServerLogged("This config key no exit"));
    EXPECT_FALSE(certsrv::ServerLogged("set cert checktype"));
}

TEST_F(ExpiryConfig, CheckPeriodRules)
{
    cert::SetExpiredThreshold(2u, 30u);
    ASSERT_EQ(cert::CertTimerDelete(CERT_TIMER_CHECK), 0u);
    ASSERT_EQ(cert::CertStartPeriodicCheckTimer(), 0u);
    struct Row {
        const char *value;
        const char *log;
    };
    for (const Row &row : {Row{"0", "period 0 not validity, out of [1, 180]"},
                           Row{"181", "period 181 not validity, out of [1, 180]"},
                           Row{"31", "period 31 not validity, larger than threshold 90|90|30|90"},
                           Row{"x", "cert check period set err: str2u32"}}) {
        SCOPED_TRACE(row.value);
        certsrv::ClearServerLog();
        SendNotice({{CERT_CFG_CHECK_PERIOD, row.value}});
        EXPECT_TRUE(certsrv::ServerLogged(row.log));
        EXPECT_FALSE(certsrv::ServerLogged("OsTmrCreate timer success")) << "slot 2 keeps its timer";
        EXPECT_EQ(cert::CertGetCheckPeriod(), 1u);
        EXPECT_TRUE(cert::CertTimerExists(CERT_TIMER_CHECK));
    }
    certsrv::ClearServerLog();
    SendNotice({{CERT_CFG_CHECK_PERIOD, "30"}});
    EXPECT_EQ(cert::CertGetCheckPeriod(), 30u);
    EXPECT_TRUE(certsrv::ServerLogged("OsTmrCreate timer success, timerId: 2"));
    EXPECT_TRUE(certsrv::ServerLogged("cert check timer start up succ after config change"));
    EXPECT_TRUE(cert::CertTimerExists(CERT_TIMER_CHECK));
    // 180 days in ticks of 10 ms still fit the manager's counter.
    for (uint32_t i = 0; i < 4u; ++i) {
        cert::SetExpiredThreshold(i, 180u);
    }
    SendNotice({{CERT_CFG_CHECK_PERIOD, "180"}});
    EXPECT_EQ(cert::CertGetCheckPeriod(), 180u);
    EXPECT_TRUE(cert::CertTimerExists(CERT_TIMER_CHECK));
}

TEST_F(ExpiryConfig, LoadRepairsWhatTheRulesRefuse)
{
    struct Row {
        const char *what;
        std::vector<const char *> values;  // four thresholds then the period
        uint32_t thresholds[4];
        uint32_t period;
        uint32_t result;
        const char *log;
    };
    const std::vector<Row> rows = {
        {"period above the smallest threshold", {"90", "90", "30", "90", "45"}, {90, 90, 30, 90}, 29u, 0u,
         "period 45 not validity, larger than threshold 90|90|30|90"},
        {"a valid period stays", {"90", "60", "30", "90", "30"}, {90, 60, 30, 90}, 30u, 0u, "get u32"},
        {"a threshold out of range takes the default", {"200", "90", "3", "90", "0"}, {90, 90, 90, 90}, 89u, 0u,
         "cert threshold set err:3,out[7,180]"},
        {"a key that cannot be read", {"20", nullptr, "90", "90", "7"}, {20, 90, 90, 90}, 7u, 1u,
         "get u32  config fail: CERTIFICATE.EXPIRED.MANAGERCERTTHRESHOLD"},
    };
    const char *keys[5] = {CERT_CFG_CERT_THRESHOLD, CERT_CFG_MANAGER_CERT_THRESHOLD, CERT_CFG_CRL_THRESHOLD,
                           CERT_CFG_MANAGER_CRL_THRESHOLD, CERT_CFG_CHECK_PERIOD};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        for (uint32_t i = 0; i < 4u; ++i) {
            cert::SetExpiredThreshold(i, 90u);
        }
        {
            std::lock_guard<std::mutex> lock(g_ioMu);
            g_values.clear();
            for (size_t i = 0; i < 5; ++i) {
                if (row.values[i] != nullptr) {
                    g_values[keys[i]] = row.values[i];
                }
            }
        }
        certsrv::ClearServerLog();
        EXPECT_EQ(cert::CertConfigLoad(), row.result);
        for (uint32_t i = 0; i < 4u; ++i) {
            EXPECT_EQ(cert::GetExpiredThreshold(i), row.thresholds[i]) << i;
        }
        EXPECT_EQ(cert::CertGetCheckPeriod(), row.period);
        EXPECT_EQ(certsrv::ServerLogged(row.log), row.result == 1u || row.period != 30u) << row.log;
    }
}

TEST_F(ExpiryConfig, CrlOperationWritesTwoBackOnce)
{
    certsrv::TestCa ca = certsrv::MakeCaOf("Op CA", 1, true);
    ASSERT_EQ(Ca()->ImportCert({1u, 0u}, certsrv::TextImport(certsrv::PemOf(ca))), 0u);
    certsrv::CrlSpec spec;
    ASSERT_EQ(Crl()->ImportCrl({2u, 0u}, certsrv::MakeCrlText(ca.cert.get(), ca.key.get(), spec), ""), 0u);
    {
        std::lock_guard<std::mutex> lock(g_ioMu);
        g_values[CERT_CFG_CRL_ISSUER] = "Op CA";
        g_values[CERT_CFG_CRL_URI] = "http://crl.example/op.crl";
    }
    struct Row {
        const char *value;
        size_t writes;  // write-backs of 2 so far
    };
    for (const Row &row : {Row{"0", 1u}, Row{"1", 2u}, Row{"5", 3u}, Row{"2", 3u}, Row{"x", 3u}}) {
        SCOPED_TRACE(row.value);
        SendNotice({{CERT_CFG_CRL_OPERATION, row.value}});
        std::lock_guard<std::mutex> lock(g_ioMu);
        ASSERT_EQ(g_writes.size(), row.writes) << "a notice carrying 2 is the end of the last one: no loop";
        EXPECT_EQ(g_writes.back(), std::make_pair(std::string(CERT_CFG_CRL_OPERATION), 2u));
    }
    EXPECT_EQ(Crl()->GetPlatformCrlNum(0u), 0u) << "operation 0 deletes the business list of the issuer";
    EXPECT_EQ(Crl()->GetPlatformCrlNum(1u), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("crl op type err:5"));
    EXPECT_TRUE(certsrv::ServerLogged("crl op type err: str2u32"));
}

// Ticks by hand for as long as the object lives.
class ManualTicks {
public:
    ManualTicks() { vyra_timer::ManagerSetManualTickForTest(true); }
    ~ManualTicks() { vyra_timer::ManagerSetManualTickForTest(false); }
};

TEST_F(ExpiryConfig, FirstCheckThirtySecondsAfterStart)
{
    // The service's 10 ms manager was started before it (by the first caller of the process):
    // 30 s are 3000 of its ticks.
    ASSERT_EQ(vyra_timer::ManagerPeriodMsForTest(), 10u);
    ManualTicks manual;
    ASSERT_EQ(cert::CertTimerDelete(CERT_TIMER_FIRST_CHECK), 0u);
    ASSERT_EQ(cert::CertTimerDelete(CERT_TIMER_CHECK), 0u);
    certsrv::ClearServerLog();
    ASSERT_EQ(cert::CertStartCheckTimers(), 0u);
    EXPECT_TRUE(cert::CertTimerExists(CERT_TIMER_FIRST_CHECK));
    EXPECT_TRUE(cert::CertTimerExists(CERT_TIMER_CHECK));
    EXPECT_EQ(cert::CertStartCheckTimers(), 1u);
    EXPECT_TRUE(certsrv::ServerLogged("timer 1 exist"));
    for (int i = 0; i < 2999; ++i) {
        vyra_timer::ManagerTickOnce();
    }
    EXPECT_FALSE(certsrv::ServerLogged("timer cert check start"));
    vyra_timer::ManagerTickOnce();
    EXPECT_TRUE(keymtest::WaitFor([] { return certsrv::ServerLogged("timer cert check start"); }, 30000))
        << "message 23 reached task_main";
    EXPECT_TRUE(keymtest::WaitFor([] { return certsrv::ServerLogged("cert overdue broadcast [0]"); }, 30000));
    EXPECT_EQ(cert::CertTimerDelete(CERT_TIMER_CHECK), 0u);
}

// The configuration service of the system, started once in this process on the shipped defaults.
bool StartConfigService()
{
    static const bool up = [] {
        std::thread([] { (void)VyraConfigTaskMain(); }).detach();
        return keymtest::WaitFor(
            [] {
                tagVyraOmConfigVal item;
                std::memset(&item, 0, sizeof(item));
                (void)VyraOmConfigcopyStr2Key(&item, CERT_CFG_CHECK_PERIOD);
                return VyraOmConfigStringGet(&item) == 0u;
            },
            30000);
    }();
    return up;
}

uint32_t SetValue(const char *key, const char *value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    (void)VyraOmConfigcopyStr2Key(&item, key);
    (void)VyraOmConfigcopyStr2Val(&item.value, value);
    return VyraOmConfigStringSet(item);
}

TEST_F(ExpiryConfig, ThresholdChangeThroughTheConfigurationService)
{
    ASSERT_TRUE(StartConfigService());
    cert::CertConfigSetIoForTest(nullptr, nullptr);
    // The shipped defaults, read back through the client.
    certsrv::ClearServerLog();
    const uint32_t init = cert::CertConfigInit();
    for (const char *line : {"VyraOmConfigInit fail", "CertConfig init fail", "regist config watch fail",
                             "get str config fail", "get u32  config fail", "parse u32"}) {
        EXPECT_FALSE(certsrv::ServerLogged(line)) << line;
    }
    ASSERT_EQ(init, 0u);
    for (uint32_t i = 0; i < 4u; ++i) {
        EXPECT_EQ(cert::GetExpiredThreshold(i), 90u);
    }
    EXPECT_EQ(cert::CertGetCheckPeriod(), 1u);
    certsrv::ClearServerLog();
    ASSERT_EQ(SetValue(CERT_CFG_CRL_THRESHOLD, "30"), 0u);
    EXPECT_TRUE(Checked("broadcast overdue type[1] overdue 4[srv:4, ca:4] 3 broadcast [0]"));
    EXPECT_EQ(cert::GetExpiredThreshold(2u), 30u);
    // The operation written back as 2 by the service is not taken for a new operation.
    certsrv::ClearServerLog();
    ASSERT_EQ(SetValue(CERT_CFG_CRL_OPERATION, "5"), 0u);
    EXPECT_TRUE(keymtest::WaitFor([] { return certsrv::ServerLogged("crl op type err:5"); }, 30000));
    ASSERT_EQ(SetValue(CERT_CFG_CRL_THRESHOLD, "90"), 0u);
    EXPECT_TRUE(Checked("broadcast overdue type[1]"));
    EXPECT_EQ(certsrv::ServerLoggedCount("crl op type err"), 1u);
    cert::CertConfigSetIoForTest(ReadSeam, WriteSeam);
}

}  // namespace
}  // namespace expiry_config_test
