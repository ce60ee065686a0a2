// The service booted beside the real configuration service on the real bus: its start-up, the
// REST task's request table through the real network-management client and the bus, the
// verify-mode settings, the CTEI watch and the trusted login certificate.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nms_https.h"
#include "nms_internal.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_nms_client.h"
#include "vyra_om_nms_server.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace nms_service_test {

// The services' threads outlive main(): what their taps touch is never destroyed.
std::mutex &g_mu = *new std::mutex;
std::vector<std::string> &g_lines = *new std::vector<std::string>;
std::atomic<int> g_up{0};

void Tap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> hold(g_mu);
    g_lines.emplace_back(text);
}

size_t Count(const std::string &text)
{
    std::lock_guard<std::mutex> hold(g_mu);
    size_t n = 0;
    for (const std::string &l : g_lines) {
        n += l == text ? 1u : 0u;
    }
    return n;
}
bool Logged(const std::string &text) { return Count(text) > 0u; }
void ClearLines()
{
    std::lock_guard<std::mutex> hold(g_mu);
    g_lines.clear();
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

std::string ReadConfig(const char *key)
{
    std::string value;
    return NmsReadConfigText(key, &value) ? value : std::string("<unreadable>");
}

uint32_t SetConfig(const char *key, const char *value) { return NmsSetConfigItemValue(key, value); }

void WriteFile(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

class NmsService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The services stay with the process: a repeated run finds them up.
        if (dir_ != nullptr) {
            NmsSetLogTapForTest(Tap);
            return;
        }
        dir_ = new vyra::test::ProgramTempDir("nmssrv");
        const std::string cfg = *dir_ / "cfg";
        const std::string store = *dir_ / "store";
        WriteFile(cfg + "/om/config_default.xml",
                  "<?xml version=\"1.0\"?><ConfigTable version=\"1.0.0\">"
                  "<cfg name=\"NMS.SERVERPARAM.VERIFYMODE\"><val>1</val></cfg>"
                  "<cfg name=\"NMS.CTEI.ISENABLE\"><val>0</val></cfg>"
                  "<cfg name=\"NMS.CTEI.SERVERADDR\"><val></val></cfg>"
                  "<cfg name=\"NMS.CTEI.CODE\"><val>ABC</val></cfg>"
                  "<cfg name=\"Conf.ServerParam.addr\"><val>nms.example.test</val></cfg>"
                  "<cfg name=\"Conf.ServerParam.smcPort\"><val>0</val></cfg>"
                  "<cfg name=\"Conf.SecurityParam.tlsSafeMode\"><val>0</val></cfg>"
                  "<cfg name=\"Conf.ConfParam.enableWebsocket\"><val>2</val></cfg>"
                  "</ConfigTable>");
        WriteFile(cfg + "/om/config_capability.xml",
                  "<ConfigCapability><UseDB>true</UseDB><InnerModel>M1</InnerModel></ConfigCapability>");
        WriteFile(cfg + "/om/nms_config.xml",
                  "<NmsConfig><RestCapability><Type>Corvalink</Type></RestCapability></NmsConfig>");
        WriteFile(cfg + "/qv_product/etc/config/om/cwmp_config.xml",
                  "<cwmp><Common><gwPrefix>Device</gwPrefix></Common><mapTable>"
                  "<map name=\"audio.mute\" gwname=\"Device.Audio.Mute\"/></mapTable></cwmp>");
        WriteFile(cfg + "/om/cwmp_config.xml", "<cwmp><SMEnable>1</SMEnable></cwmp>");
        std::filesystem::create_directories(store);
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
        NmsSetLogTapForTest(Tap);
        ASSERT_EQ(OsMsgInit(OS_SYSCTRL_NAME), OS_MSG_OK);
        sysctrl_ = new vyra::test::BusTask(OS_SYSCTRL_NAME, 0, Sysctrl);
        std::thread([] { (void)VyraConfigTaskMain(); }).detach();
        ASSERT_TRUE(vyra::test::WaitFor([] { return g_up.load() >= 1; }, 30000));
        std::thread([] { (void)VyraNmsTaskMain(nullptr); }).detach();
        ASSERT_TRUE(vyra::test::WaitFor([] { return g_up.load() >= 2; }, 30000));
        // The start-up task ran its sequence: the verify mode was read and the files loaded.
        ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("get config isSupportSm:1"); }, 30000));
        startLines_ = new std::vector<std::string>;
        {
            std::lock_guard<std::mutex> hold(g_mu);
            *startLines_ = g_lines;
        }
        ASSERT_EQ(VyraOmNmsInit(), 0);
    }
    static bool LoggedAtStart(const std::string &text)
    {
        for (const std::string &l : *startLines_) {
            if (l == text) {
                return true;
            }
        }
        return false;
    }
    static std::vector<std::string> *startLines_;
    static void TearDownTestSuite() { NmsSetLogTapForTest(nullptr); }
    static vyra::test::ProgramTempDir *dir_;
    static vyra::test::BusTask *sysctrl_;
};
vyra::test::ProgramTempDir *NmsService::dir_ = nullptr;
vyra::test::BusTask *NmsService::sysctrl_ = nullptr;
std::vector<std::string> *NmsService::startLines_ = nullptr;

TEST_F(NmsService, StartUpReadTheSettingsFilesAndServerRecord)
{
    EXPECT_TRUE(LoggedAtStart("verifyMode 1"));
    EXPECT_TRUE(LoggedAtStart("LoadFile success."));
    EXPECT_TRUE(LoggedAtStart("nms log start now"));
    EXPECT_TRUE(LoggedAtStart("acsNamePrefix :Device."));
    EXPECT_EQ(NmsGetRestType(), 1);
    EXPECT_EQ(NmsSettings().acsNamePrefix, "Device");
    EXPECT_EQ(NmsSettings().isSupportSm, 1u);
    NmsServerCfg server{};
    ASSERT_EQ(OmRestConfigGetServerInfo(&server), 0u);
    EXPECT_STREQ(server.addr, "nms.example.test");
    EXPECT_EQ(server.port, 443u);
    EXPECT_EQ(CwmpGetTlsSafeMode(), 0u);
    EXPECT_FALSE(OmNmsRestEnableWebsocket());  // only 1 allows it
    EXPECT_EQ(OmRestConfigGetServerInfo(nullptr), 2u);
}

TEST_F(NmsService, VerifyModeRequestThroughTheClient)
{
    ClearLines();
    ASSERT_EQ(VyraOmNmsSetHttpsTlsVerifyMode(0u), 0);
    EXPECT_FALSE(OmNmsRestGetTlsVerifyMode());
    EXPECT_EQ(ReadConfig("NMS.SERVERPARAM.VERIFYMODE"), "0");
    (void)VyraOmNmsSetHttpsTlsVerifyMode(2u);  // answered without data, the mode kept
    EXPECT_TRUE(Logged("mode err:2"));
    EXPECT_EQ(ReadConfig("NMS.SERVERPARAM.VERIFYMODE"), "0");
    EXPECT_FALSE(OmNmsRestGetTlsVerifyMode());
    // A change through the configuration service: any parsed value is taken.
    ASSERT_EQ(SetConfig("NMS.SERVERPARAM.VERIFYMODE", "7"), 0u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return OmNmsRestGetTlsVerifyMode(); }, 30000));
    EXPECT_TRUE(vyra::test::WaitFor([] { return Logged("verifyMode 7"); }, 30000));
    ASSERT_EQ(VyraOmNmsSetHttpsTlsVerifyMode(1u), 0);
}

TEST_F(NmsService, EveryRequestIsAnsweredOnceAndOnlyPermittedSendersAreServed)
{
    const uint32_t ids[] = {0x02211119u, 0x02211121u, 0x0221112Cu, 0x0221112Eu, 0x02211115u, 0x02211130u, 7u};
    for (uint32_t id : ids) {
        uint8_t data[8] = {};
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        std::strcpy(msg.recvProcName, NMS_PROC_NAME);
        std::strcpy(msg.recvTaskName, NMS_REST_TASK_NAME);
        msg.msgId = id;
        msg.data = data;
        msg.dataLen = sizeof(data);
        TagMsgBlock *resp = nullptr;
        EXPECT_EQ(OsMsgSynSend(&msg, &resp, 10000u), OS_MSG_OK) << std::hex << id;
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
        EXPECT_TRUE(vyra::test::WaitFor([&] { return Logged("msg proc:" + std::to_string(id) + ", ret:0"); }, 30000))
            << std::hex << id;
    }
    // Short data of the verify-mode request: result 3 and no answer data.
    uint8_t three[3] = {};
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = NMS_MSG_SET_HTTPS_TLS_VERIFY_MODE;
    msg.data = three;
    msg.dataLen = sizeof(three);
    EXPECT_EQ(OmNmsRestMsgProc(&msg), 3);
    EXPECT_TRUE(Logged("msg err:" + std::to_string(NMS_MSG_SET_HTTPS_TLS_VERIFY_MODE)));
    // The sender check: only the root and system users are served.
    for (uint32_t uid : {5u, 0u, 1000u}) {
        uint32_t mode = 1u;
        std::memset(&msg, 0, sizeof(msg));
        std::strcpy(msg.sendProcName, "someproc");
        msg.uid = uid;
        msg.msgId = NMS_MSG_SET_HTTPS_TLS_VERIFY_MODE;
        msg.data = &mode;
        msg.dataLen = sizeof(mode);
        ClearLines();
        EXPECT_EQ(OmNmsRestMsgProc(&msg), uid == 5u ? 1 : 0) << uid;
        EXPECT_EQ(Logged("nms check srcPorcName[someproc] uid:[5] msgId:[" +
                         std::to_string(static_cast<int>(NMS_MSG_SET_HTTPS_TLS_VERIFY_MODE)) +
                         "], [OmNmsRestMsgProc]Permission deny!"),
                  uid == 5u);
    }
    EXPECT_EQ(OmNmsRestMsgProc(nullptr), 4);
}

TEST_F(NmsService, WebsocketStartUpCheck)
{
    // The shipped setting here is 2: not allowed, so only a request asking for the link itself
    // goes on; the refused one is answered {1, 0}. The one that goes on is the Ardenhall type's,
    // whose link belongs to the CWMP module: link id 0, published as established.
    std::vector<uint8_t> info(NMS_WS_STARTUP_INFO_LEN, 0u);
    for (uint32_t ask : {0u, 1u}) {
        std::memcpy(info.data() + 1360u, &ask, sizeof(ask));
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        std::strcpy(msg.recvProcName, NMS_PROC_NAME);
        std::strcpy(msg.recvTaskName, NMS_REST_TASK_NAME);
        msg.msgId = NMS_MSG_WEBSOCKET_STARTUP;
        msg.data = info.data();
        msg.dataLen = static_cast<uint32_t>(info.size());
        TagMsgBlock *resp = nullptr;
        ASSERT_EQ(OsMsgSynSend(&msg, &resp, 10000u), OS_MSG_OK);
        ASSERT_NE(resp, nullptr);
        if (ask == 0u) {
            ASSERT_EQ(resp->dataLen, 8u);
            uint32_t answer[2] = {};
            std::memcpy(answer, resp->data, sizeof(answer));
            EXPECT_EQ(answer[0], 1u);
            EXPECT_EQ(answer[1], 0u);
        } else {
            ASSERT_EQ(resp->dataLen, 8u);
            uint32_t answer[2] = {9u, 9u};
            std::memcpy(answer, resp->data, sizeof(answer));
            EXPECT_EQ(answer[0], 0u);
            EXPECT_EQ(answer[1], 0u);
        }
        (void)OsMsgSynRespFree(resp);
    }
    TagMsgBlock empty;
    std::memset(&empty, 0, sizeof(empty));
    empty.msgId = NMS_MSG_WEBSOCKET_STARTUP;
    EXPECT_EQ(OmNmsRestMsgProc(&empty), 3);
}

ConfigIndexedValue Value(const char *text)
{
    ConfigIndexedValue v{};
    std::strncpy(v.data, text, sizeof(v.data) - 1u);
    v.len = static_cast<uint32_t>(std::strlen(text));
    return v;
}

TEST_F(NmsService, CteiKeysTurnTheSwitchAndClearTheCode)
{
    // The test's own configuration writes (and the code the switch clears) come back to the
    // service as notices of the configuration service, at a time of their own; only the notices
    // handed over here are counted, so the service is not told of changes meanwhile.
    VyraOmConfigNotifyCallback(nullptr, "nms");
    struct Restore {
        ~Restore() { VyraOmConfigNotifyCallback(NmsConfigChangeCallBack, "nms"); }
    } restore;
    struct Row {
        const char *value;
        uint32_t enable;
        bool reportFail;
    };
    for (const Row &r : {Row{"00", 1u, true}, Row{"0", 0u, false}, Row{"1", 1u, true}}) {
        ASSERT_EQ(SetConfig("NMS.CTEI.CODE", "ABC"), 0u);
        ClearLines();
        ConfigIndexedValue v = Value(r.value);
        ConfigCollectionItem item{};
        std::strcpy(item.key, "NMS.CTEI.ISENABLE");
        item.keyLen = static_cast<uint8_t>(std::strlen(item.key));
        item.valueCount = 1u;
        item.vals = &v;
        ConfigCollections list{1u, &item};
        NmsConfigChangeCallBack(VYRA_OM_CONFIG_NOTIFY, 0u, 0u, &list);
        EXPECT_EQ(NmsCteiSnapshot().enable, r.enable) << r.value;
        EXPECT_TRUE(Logged("listen 1 CTEI config changed.")) << r.value;
        EXPECT_TRUE(Logged("NmsCteiReportProc check flags fail. Cap:0, init flag:0, switch:" + std::to_string(r.enable)));
        EXPECT_EQ(Logged("[CTEI Report] Report Fail."), r.reportFail) << r.value;
        EXPECT_EQ(ReadConfig("NMS.CTEI.CODE"), r.enable == 0u ? "" : "ABC") << r.value;
        EXPECT_EQ(Count("not support sync, isSupportSync = 0"), 1u);
    }
    // Both keys in one notice: one count of two and one check.
    ClearLines();
    ConfigIndexedValue on = Value("1");
    ConfigIndexedValue addr = Value("ctei.example.test");
    ConfigCollectionItem items[2] = {};
    std::strcpy(items[0].key, "NMS.CTEI.ISENABLE");
    items[0].valueCount = 1u;
    items[0].vals = &on;
    std::strcpy(items[1].key, "NMS.CTEI.SERVERADDR");
    items[1].valueCount = 1u;
    items[1].vals = &addr;
    ConfigCollections list{2u, items};
    NmsConfigChangeCallBack(VYRA_OM_CONFIG_NOTIFY, 0u, 0u, &list);
    EXPECT_TRUE(Logged("listen 2 CTEI config changed."));
    EXPECT_EQ(Count("[CTEI Report] Report Fail."), 1u);
    EXPECT_STREQ(NmsCteiSnapshot().serverAddr, "ctei.example.test");
    // Another event: nothing at all.
    ClearLines();
    NmsConfigChangeCallBack(0x10001u, 0u, 0u, &list);
    EXPECT_FALSE(Logged("listen 2 CTEI config changed."));
    EXPECT_FALSE(Logged("not support sync, isSupportSync = 0"));
}

TEST_F(NmsService, OtherClientEventsAndTheLocationNotice)
{
    // The location notice goes to a task the service never starts: whatever the bus makes of
    // it, the result says so and a failure is logged.
    ClearLines();
    const uint32_t ret = NmsReportNotifyLocation();
    EXPECT_TRUE(ret == 0u || ret == 4u);
    bool failed = false;
    {
        std::lock_guard<std::mutex> hold(g_mu);
        for (const std::string &l : g_lines) {
            failed = failed || l.rfind("send NmsReportNotifyLocation fail ret = ", 0) == 0;
        }
    }
    EXPECT_EQ(failed, ret == 4u);
    ClearLines();
    NmsServerCertCallBack(0u, 265u, 0u, nullptr);
    EXPECT_FALSE(Logged("NmsServerCertCallBack ardenhall"));
    OmNmsDiagCallBack(2u, 0u, 0u, nullptr);
    EXPECT_TRUE(Logged("OmNmsDiagCallBack msgId [2]"));
    const uint32_t upgrade[2] = {0u, 42u};
    NmsUpgradeEventCallBack(0u, 0u, 0u, upgrade);
    EXPECT_TRUE(Logged("upgrade status change 42"));
    NmsUpgradeEventCallBack(1u, 0u, 0u, upgrade);
    EXPECT_EQ(Count("upgrade status change 42"), 1u);
}

LoginCertInfo Identity(const char *cn, const char *fingerprint)
{
    LoginCertInfo c{};
    std::strcpy(c.commonName, cn);
    std::strcpy(c.issuer, "Test CA");
    std::strcpy(c.serialNumber, "01");
    std::strcpy(c.further, fingerprint);
    std::strcpy(c.notBefore, "Jan  1 00:00:00 2026 GMT");
    std::strcpy(c.notAfter, "Jan  1 00:00:00 2036 GMT");
    return c;
}

TEST_F(NmsService, TrustedLoginCertificateIsMatchedByItsFingerprint)
{
    std::vector<uint8_t> auth(2770u + sizeof(LoginCertInfo), 0u);
    const LoginCertInfo trusted = Identity("nms.example.test", std::string(64, 'a').c_str());
    std::memcpy(auth.data() + 2770u, &trusted, sizeof(trusted));
    uint32_t refused = 5u;
    EXPECT_EQ(NmsLoginCallBack(35u, &refused), 0);
    EXPECT_EQ(NmsLoginCallBack(23u, auth.data()), 0);
    EXPECT_FALSE(NmsRestIsTrustCert(&trusted));  // not trusted by the user
    EXPECT_EQ(NmsLoginCallBack(35u, &refused), 0);
    EXPECT_FALSE(NmsRestIsTrustCert(&trusted));
    uint32_t ok = 0u;
    EXPECT_EQ(NmsLoginCallBack(35u, &ok), 0);
    EXPECT_TRUE(NmsRestIsTrustCert(&trusted));
    // The same names, serial and validity with another key.
    const LoginCertInfo forged = Identity("nms.example.test", std::string(64, 'b').c_str());
    EXPECT_FALSE(NmsRestIsTrustCert(&forged));
    EXPECT_EQ(NmsLoginCallBack(26u, nullptr), 0);
    EXPECT_EQ(NmsLoginCallBack(99u, nullptr), 2);
    EXPECT_EQ(NmsLoginCallBack(23u, nullptr), 1);
    EXPECT_TRUE(Logged("VyraLoginAuthResult is null"));
    // A later authentication result replaces the identity.
    const LoginCertInfo other = Identity("other.example.test", std::string(64, 'c').c_str());
    std::memcpy(auth.data() + 2770u, &other, sizeof(other));
    EXPECT_EQ(NmsLoginCallBack(23u, auth.data()), 0);
    EXPECT_FALSE(NmsRestIsTrustCert(&trusted));
    EXPECT_TRUE(NmsRestIsTrustCert(&other));
}

// The words the service's threads share, written and read at once from several threads: the
// trusted login identity (the login client's thread against the verify callback on transfer
// threads), the CTEI state (the configuration client's thread against readers) and the last
// verify error, which each thread keeps for its own sends. Run under ThreadSanitizer as well.
TEST_F(NmsService, SharedWordsUnderConcurrentWritersAndReaders)
{
    std::vector<uint8_t> auth(2770u + sizeof(LoginCertInfo), 0u);
    const LoginCertInfo a = Identity("a.example.test", std::string(64, 'a').c_str());
    const LoginCertInfo b = Identity("b.example.test", std::string(64, 'b').c_str());
    uint32_t ok = 0u;
    ASSERT_EQ(NmsLoginCallBack(35u, &ok), 0);
    std::atomic<bool> stop{false};
    std::thread login([&] {
        std::vector<uint8_t> local = auth;
        for (int i = 0; !stop.load(); ++i) {
            std::memcpy(local.data() + 2770u, (i % 2) == 0 ? &a : &b, sizeof(LoginCertInfo));
            (void)NmsLoginCallBack(23u, local.data());
        }
    });
    std::thread config([&] {
        for (int i = 0; !stop.load(); ++i) {
            NmsCteiSetEnable((i % 2) == 0);
            (void)NmsCteiSetServerAddr((i % 2) == 0 ? "ctei.example.test" : "10.0.0.1");
        }
    });
    std::vector<std::thread> readers;
    std::atomic<int> torn{0};
    for (uint32_t t = 0; t < 3u; ++t) {
        readers.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Whichever identity is stored, it is compared whole.
                (void)NmsRestIsTrustCert(&a);
                (void)NmsRestIsTrustCert(&b);
                const int32_t accepted = OmNmsCertVerifyCallback(HTTPTRANS_CERT_ERR_UNTRUSTED + t % 2u, &a);
                if (NmsLastCertVerifyErr() != HTTPTRANS_CERT_ERR_UNTRUSTED + t % 2u) {
                    ++torn;  // another thread's error seen by this one
                }
                (void)accepted;
                const NmsCteiState st = NmsCteiSnapshot();
                const std::string addr(st.serverAddr, strnlen(st.serverAddr, sizeof(st.serverAddr)));
                if (!addr.empty() && addr != "ctei.example.test" && addr != "10.0.0.1") {
                    ++torn;
                }
            }
        });
    }
    for (std::thread &r : readers) {
        r.join();
    }
    stop = true;
    login.join();
    config.join();
    EXPECT_EQ(torn.load(), 0);
    // Left with a known identity and the switch as the tests before found it.
    std::memcpy(auth.data() + 2770u, &a, sizeof(a));
    ASSERT_EQ(NmsLoginCallBack(23u, auth.data()), 0);
    EXPECT_TRUE(NmsRestIsTrustCert(&a));
    EXPECT_FALSE(NmsRestIsTrustCert(&b));
    NmsCteiSetEnable(false);
}

namespace upgrade_event {

std::mutex g_evMu;
std::vector<std::pair<uint32_t, std::string>> g_events;  // result, tmsAddress

void OnEvent(uint32_t eventId, uint32_t value1, uint32_t, void *data)
{
    if (eventId != NMS_EVENT_UPGRADE_INFO || data == nullptr) {
        return;
    }
    const char *tms = static_cast<const char *>(data) + 1171 - 4;
    std::lock_guard<std::mutex> hold(g_evMu);
    g_events.emplace_back(value1, std::string(tms, strnlen(tms, 257)));
}

std::vector<uint32_t> g_versions;

void OnCertVersion(uint32_t eventId, uint32_t value1, uint32_t, void *)
{
    if (eventId == NMS_EVENT_CERT_VERSION) {
        std::lock_guard<std::mutex> hold(g_evMu);
        g_versions.push_back(value1);
    }
}

std::vector<uint32_t> g_downloads;

void OnCertDownload(uint32_t eventId, uint32_t value1, uint32_t, void *)
{
    if (eventId == NMS_EVENT_CERT_DOWNLOAD) {
        std::lock_guard<std::mutex> hold(g_evMu);
        g_downloads.push_back(value1);
    }
}

size_t DownloadCount()
{
    std::lock_guard<std::mutex> hold(g_evMu);
    return g_downloads.size();
}

size_t VersionCount()
{
    std::lock_guard<std::mutex> hold(g_evMu);
    return g_versions.size();
}

size_t EventCount()
{
    std::lock_guard<std::mutex> hold(g_evMu);
    return g_events.size();
}

}  // namespace upgrade_event

// The request row through the client: every query ends in one event 26 with its result, here
// with no login service (the version branch is chosen) and no server listening.
TEST_F(NmsService, UpgradeInfoQueryAnswersEventTwentySixOnce)
{
    using namespace upgrade_event;
    // The client keeps every callback registered: once per process.
    static const bool registered = [] {
        VyraOmNmsNotifyCallback(OnEvent);
        return true;
    }();
    (void)registered;
    {
        std::lock_guard<std::mutex> hold(g_evMu);
        g_events.clear();
    }
    ClearLines();
    // A port nothing listens on: bound and closed again.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)), 0);
    socklen_t len = sizeof(sa);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len), 0);
    close(fd);
    NmsUpgradeInfoReq req{};
    std::strcpy(req.serverAddr, "127.0.0.1");
    req.port = ntohs(sa.sin_port);
    req.useVersion = 0u;
    ASSERT_EQ(VyraOmNmsGetUpgradeInfo(&req), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return EventCount() >= 1u; }, 60000));
    EXPECT_TRUE(Logged("useVersion: 0"));
    {
        std::lock_guard<std::mutex> hold(g_mu);
        bool sent = false;
        for (const std::string &l : g_lines) {
            sent = sent || l.rfind("OmRestHttpSynSend failed ", 0) == 0;
        }
        EXPECT_TRUE(sent);
    }
    {
        std::lock_guard<std::mutex> hold(g_evMu);
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_NE(g_events[0].first, 0u);
        EXPECT_EQ(g_events[0].second, "");
    }
    // Short data straight on the bus: result 1 in the event, 3 for the row.
    uint8_t shortData[263] = {};
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    std::strcpy(msg.recvProcName, NMS_PROC_NAME);
    std::strcpy(msg.recvTaskName, NMS_REST_TASK_NAME);
    msg.msgId = 0x0221111Bu;
    msg.data = shortData;
    msg.dataLen = sizeof(shortData);
    ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
    ASSERT_TRUE(vyra::test::WaitFor([] { return EventCount() >= 2u; }, 30000));
    EXPECT_TRUE(vyra::test::WaitFor([] { return Logged("msg proc:" + std::to_string(0x0221111Bu) + ", ret:3"); }, 30000));
    std::lock_guard<std::mutex> hold(g_evMu);
    EXPECT_EQ(g_events[1].first, 1u);
}

// The certificate version row through the client: event 22 of 64 bytes in every case; the
// portal of the configured address cannot be reached here, and a running download makes the
// query refuse at once.
TEST_F(NmsService, CertVersionQueryAnswersEventTwentyTwo)
{
    using namespace upgrade_event;
    static const bool registered = [] {
        VyraOmNmsNotifyCallback(OnCertVersion);
        return true;
    }();
    (void)registered;
    {
        std::lock_guard<std::mutex> hold(g_evMu);
        g_versions.clear();
    }
    ClearLines();
    uint8_t query[NMS_CERT_VERSION_QUERY_LEN] = {};
    query[129] = 1u;
    query[131] = 1u;
    ASSERT_EQ(VyraOmNmsGetCertificateVersion(query), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return VersionCount() >= 1u; }, 120000));
    ASSERT_TRUE(NmsCertStateEnter(NMS_CERT_STATE_DOWNLOAD));
    ASSERT_EQ(VyraOmNmsGetCertificateVersion(query), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return VersionCount() >= 2u; }, 30000));
    NmsCertStateLeave(NMS_CERT_STATE_DOWNLOAD);
    EXPECT_TRUE(Logged("state error 2"));
    std::lock_guard<std::mutex> hold(g_evMu);
    ASSERT_EQ(g_versions.size(), 2u);
    EXPECT_NE(g_versions[0], 0u);
    EXPECT_NE(g_versions[0], 1u);  // a mapped send failure, not the busy answer
    EXPECT_EQ(g_versions[1], 1u);
}

// The download row: short data answers event 23 with 1 at once; a download while another
// holds the state is refused the same way.
TEST_F(NmsService, CertDownloadRowRefusalsAnswerEventTwentyThree)
{
    using namespace upgrade_event;
    static const bool registered = [] {
        VyraOmNmsNotifyCallback(OnCertDownload);
        return true;
    }();
    (void)registered;
    {
        std::lock_guard<std::mutex> hold(g_evMu);
        g_downloads.clear();
    }
    ClearLines();
    uint8_t shortData[644] = {};
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    std::strcpy(msg.recvProcName, NMS_PROC_NAME);
    std::strcpy(msg.recvTaskName, NMS_REST_TASK_NAME);
    msg.msgId = 0x02211118u;
    msg.data = shortData;
    msg.dataLen = sizeof(shortData);
    // The client subscribes on its own thread after its start: the first events of a program
    // may be published before, so the short request is repeated until one event came back.
    for (int i = 0; i < 30 && DownloadCount() == 0u; ++i) {
        ASSERT_EQ(OsMsgAsynSend(&msg), OS_MSG_OK);
        (void)vyra::test::WaitFor([] { return DownloadCount() >= 1u; }, 1000);
    }
    ASSERT_GE(DownloadCount(), 1u);
    {
        std::lock_guard<std::mutex> hold(g_evMu);
        g_downloads.resize(1u);
    }
    EXPECT_TRUE(vyra::test::WaitFor([] { return Logged("msg proc:" + std::to_string(0x02211118u) + ", ret:3"); }, 30000));
    ASSERT_TRUE(NmsCertStateEnter(NMS_CERT_STATE_VERSION));
    uint8_t req[NMS_CERT_UPDATE_REQ_LEN] = {};
    req[128] = 1u;
    std::strcpy(reinterpret_cast<char *>(req + 133), "/tmp");
    ASSERT_EQ(VyraOmNmsUpdateCertificate(req), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("g_state error 1"); }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([] { return DownloadCount() >= 2u; }, 30000));
    NmsCertStateLeave(NMS_CERT_STATE_VERSION);
    std::lock_guard<std::mutex> hold(g_evMu);
    EXPECT_EQ(g_downloads[0], 1u);
    EXPECT_EQ(g_downloads[1], 1u);
}

}  // namespace nms_service_test
