// A downloaded certificate archive of any bytes through the step after its download
// (OmNmsRestCheckCertInfo): the archive unpacked, its CA, server and GM certificates looked for
// and verified, or its revocation lists copied into the import tree, and the extraction tree
// removed whatever the outcome. The first byte is the request: bit 0 the CA certificates, bit 1
// the server certificate, bit 2 the GM certificates, bit 3 the revocation lists, bit 4 import
// after the check, bits 5-6 the platform, bit 7 whether the login service has a configuration
// token (only then are the server and GM certificates checked and imported). The second byte is
// the length of the key password (up to the 127 characters its fields hold), then come the
// password (the server's and the GM certificates') and the archive. The real certificate service
// runs beside the key-management stand-in on the bus, as the boot starts them, so the
// certificates are verified and imported into its store; a stand-in of the login service answers
// the token query. Nothing may be written outside the storage folder's trees, the extraction
// tree must be gone after each input, and a refused archive stays where it was.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "cert_frame.h"
#include "nms_internal.h"
#include "nms_login_stand_in.h"
#include "vyra_keym_server.h"
#include "vyra_login_client.h"
#include "vyra_om_cert_client.h"
#include "vyra_om_cert_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

std::atomic<uint32_t> g_created{0u};
// What the certificate service keeps in the storage folder (its store), there before any input.
std::set<std::string> g_serviceFiles;
std::atomic<bool> g_certReady{false};
OsTaskInfo g_keymBoot{};
OsTaskInfo g_certBoot{};

// The boot's task: counts the services reported up.
int Sysctrl(TagMsgBlock *msg)
{
    if (msg->msgId == OS_MSG_SERVICE_CREATED) {
        g_created.fetch_add(1u);
    }
    return 0;
}

// The login service's answer: the configuration token (query 36) when the input says so.
std::atomic<bool> g_hasToken{false};
int Login(TagMsgBlock *msg)
{
    return nmstest::AnswerAsLoginService(msg, [](uint32_t msgId, std::string *text) {
        if (msgId != 36u || !g_hasToken.load()) {
            return false;
        }
        *text = "tok-fuzz";
        return true;
    });
}

bool WaitFor(const std::function<bool()> &cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The storage folder, the bus, then the key-management stand-in and the certificate service, each
// reported up before the next starts; their threads live until the process ends.
std::string Storage()
{
    NmsSetLogTapForTest([](uint32_t, const char *) {});
    CertSrvSetLogTapForTest([](uint32_t, const char *text) {
        if (std::strstr(text, "VyraOmCertUseCertThread finish.") != nullptr) {
            g_certReady.store(true);
        }
    });
    const std::string base = vyra::test::MakeProgramTempDir("nms_cert_import");
    if (base.empty()) {
        __builtin_trap();
    }
    setenv("HOME", base.c_str(), 1);
    setenv("XDG_STATE_HOME", base.c_str(), 1);
    (void)OsSetLogPath(base.c_str(), static_cast<uint32_t>(base.size()));
    const std::string path = base + "/storage";
    const std::string cfg = CERT_SHIPPED_CONFIG;
    if (mkdir(path.c_str(), 0700) != 0 ||
        VyraOmCustUtilSetStoragePath(path.c_str(), static_cast<uint32_t>(path.size())) != VYRA_OM_CUST_OK ||
        VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())) != VYRA_OM_CUST_OK ||
        OsMsgInit(OS_SYSCTRL_NAME) != OS_MSG_OK) {
        __builtin_trap();
    }
    static auto *sysctrl = new vyra::test::BusTask(OS_SYSCTRL_NAME, OS_PROC_TASK_DEPTH, Sysctrl);
    if (sysctrl->RegResult() != OS_MSG_OK) {
        __builtin_trap();
    }
    static auto *login = new vyra::test::BusTask(LOGIN_SERVER_TASK_NAME, 0, Login);
    if (login->RegResult() != OS_MSG_OK || LoginSendInitMsgToServer() != LOGIN_OK) {
        __builtin_trap();
    }
    std::thread([] { (void)VyraKeymTaskMain(&g_keymBoot); }).detach();
    if (!WaitFor([] { return g_created.load() >= 1u; })) {
        __builtin_trap();
    }
    std::thread([] { (void)VyraCertTaskMain(&g_certBoot); }).detach();
    if (!WaitFor([] { return g_created.load() >= 2u && cert::MainTaskServing() && g_certReady.load(); }) ||
        VyraOmCertSetProcessName("nmscertfuzz") != 0u) {
        __builtin_trap();
    }
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(path, ec)) {
        g_serviceFiles.insert(e.path().filename());
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string storage = Storage();
    if (size < 2u) {
        return 0;
    }
    const uint8_t sel = data[0];
    CertUpdateRequest req{};
    req.getCaCert = sel & 1u;
    req.getClientCert = (sel >> 1) & 1u;
    req.getGmCert = (sel >> 2) & 1u;
    req.getCrlCert = (sel >> 3) & 1u;
    req.autoImport = (sel >> 4) & 1u;
    const uint32_t platform = (sel >> 5) & 3u;
    g_hasToken.store((sel & 0x80u) != 0u);
    CertUpdateResult result{};
    const size_t pwdLen = std::min<size_t>(data[1] % sizeof(result.serverPwd), size - 2u);
    std::memcpy(result.serverPwd, data + 2, pwdLen);
    std::memcpy(result.gmPwd, data + 2, pwdLen);
    const size_t at = 2u + pwdLen;
    const std::string zip = storage + "/QV Fernvault Certs.zip";
    FILE *f = std::fopen(zip.c_str(), "wb");
    if (f == nullptr) {
        __builtin_trap();
    }
    (void)std::fwrite(data + at, 1, size - at, f);
    std::fclose(f);
    std::memcpy(result.zipPath, zip.c_str(), zip.size());
    const uint32_t ret = OmNmsRestCheckCertInfo(req, &result, platform);
    if (ret > 1u) {
        __builtin_trap();
    }
    std::error_code ec;
    if (req.autoImport != 0u && std::filesystem::exists(NmsCertExtractRoot(), ec)) {
        __builtin_trap(); // what was unpacked waits in the tree for the next download
    }
    if (ret != 0u && !std::filesystem::exists(zip, ec)) {
        __builtin_trap(); // a refused archive removed
    }
    for (const auto &e : std::filesystem::directory_iterator(storage, ec)) {
        const std::string n = e.path().filename();
        if (n != "QV Fernvault Certs.zip" && n != "OmDownloadCert" && n != "OmDownloadCertTemp" &&
            g_serviceFiles.count(n) == 0u) {
            std::fprintf(stderr, "written beside the trees: %s\n", n.c_str());
            __builtin_trap();
        }
    }
    // The next input starts from an empty storage folder.
    std::filesystem::remove_all(NmsCertExtractRoot(), ec);
    std::filesystem::remove_all(storage + "/OmDownloadCert", ec);
    std::filesystem::remove(zip, ec);
    return 0;
}
