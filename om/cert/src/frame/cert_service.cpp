/*
 * The service's task main, the start-up of "task_main" and the entry of "task_use_cert".
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "cert_file_operator.h"
#include "cert_frame.h"
#include "cert_inspect.h"
#include "cert_config.h"
#include "cert_dhp.h"
#include "cert_manager_ca.h"
#include "cert_manager_crl.h"
#include "cert_manager_srv.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_om_cert_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_keym_client.h"

namespace cert {
namespace {

std::atomic<VyraOmLogTap> g_logTap{nullptr};
std::atomic<uint16_t> g_logId{0};  // "cert.log", once created
std::atomic<bool> g_mainServing{false};

constexpr uint32_t kLogLevel = 3u;
constexpr uint32_t kDevmNameLen = 17u;
constexpr uint32_t kCertDirMode = 0755u;
constexpr uint32_t kBackupDirMode = 0700u;
constexpr char kSeparator = '/';

/* Key-management answers to the existence query. */
constexpr uint32_t kKeymQueryFailed = 1u;
constexpr uint32_t kKeymExists = 2u;

OsTaskInfo g_tasks[] = {
    {CERT_SERVER_MAIN_TASK, 0, 0u, CERT_TASK_QUEUE_DEPTH, CertMainTaskMsgHandler, MsgInit},
    {CERT_SERVER_USE_TASK, 0, 0u, CERT_TASK_QUEUE_DEPTH, CertUseCertTaskMsgHandler, VyraOmCertUseCertThread},
};

void InitLog()
{
    if (VyraOmLogClientInit(CERT_SERVER_PROC_NAME, static_cast<uint32_t>(std::strlen(CERT_SERVER_PROC_NAME))) != 0u) {
        return;
    }
    (void)VyraOmLogSetPrintfLevel(kLogLevel);
    (void)VyraOmLogSetSysLogLevel(kLogLevel);
    (void)VyraOmLogSetOperLogLevel(kLogLevel);
    (void)VyraOmLogSetDebugLogLevel(kLogLevel);
    CreateLogConfig config{};
    config.maxSize = CERT_LOG_MAX_SIZE;
    config.fileNum = CERT_LOG_FILE_NUM;
    config.fileSize = CERT_LOG_FILE_SIZE;
    (void)std::snprintf(config.name, sizeof(config.name), "%s", CERT_SRV_LOG_FILE);
    uint16_t logId = 0;
    if (VyraOmLogCreateLog(&config, &logId) == 0u) {
        // The service's lines go to its own log from now on.
        g_logId.store(logId);
        CERT_SRV_LOG(CERT_SRV_INFO, "init log success.");
    }
}

bool SubscribeKeymStart()
{
    static const struct {
        uint32_t eventId;
        const char *proc;
        const char *task;
    } kEvents[] = {
        {11010u, "omkeym", "keym_server"},
        {11010u, "omkeymserver", "keym_server"},
        {11012u, "sysctrl", "keym_client"},
    };
    OsMsgSubscribeInfo subs[3];
    std::memset(subs, 0, sizeof(subs));
    for (size_t i = 0; i < 3u; ++i) {
        subs[i].eventId = kEvents[i].eventId;
        (void)std::snprintf(subs[i].pubProcName, sizeof(subs[i].pubProcName), "%s", kEvents[i].proc);
        (void)std::snprintf(subs[i].pubTaskName, sizeof(subs[i].pubTaskName), "%s", kEvents[i].task);
        (void)std::snprintf(subs[i].subTaskName, sizeof(subs[i].subTaskName), "%s", CERT_SERVER_MAIN_TASK);
    }
    uint32_t ret = OsMsgSubscribeEvent(subs, 3u);
    CERT_SRV_LOG(CERT_SRV_INFO, "OsMsgSubscribeEvent ret %u", ret);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "register keym started callback fail, ret = %d.", static_cast<int>(ret));
        return false;
    }
    return true;
}

bool InitKeym()
{
    uint32_t ret = VyraOmKeymInit(CERT_SERVER_PROC_NAME);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init keym fail, ret = %d.", static_cast<int>(ret));
        return false;
    }
    ret = VyraOmKeymRegisterCallBack(CERT_KEYM_KEY_ID, CertKeyUpdateCallback);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "register keym key update callback fail, ret = %d", static_cast<int>(ret));
    }
    uint32_t state = VyraOmKeymIsExsit(CERT_SERVER_PROC_NAME);
    if (state == kKeymExists) {
        CERT_SRV_LOG(CERT_SRV_INFO, "keym has started [%u]", state);
        if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
            srv->SetKeymReady();
            (void)srv->InitInitialGmCert();
        }
    } else {
        (void)VyraOmKeymRegister(CERT_SERVER_PROC_NAME);
        if (!SubscribeKeymStart()) {
            return false;
        }
        (void)kKeymQueryFailed;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "init keym success.");
    return true;
}

bool InitDevm()
{
    char name[kDevmNameLen] = {0};
    if (std::strlen(CERT_SERVER_PROC_NAME) >= sizeof(name)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cpy processname failed");
        return false;
    }
    std::memcpy(name, CERT_SERVER_PROC_NAME, std::strlen(CERT_SERVER_PROC_NAME));
    int ret = VyraOmDevmClientInit(name, 0u);
    if (ret != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init devm fail, ret = %d.", ret);
        return false;
    }
    VyraOmDevmNotifyCallback(CertDevmNotifyCallback);
    CERT_SRV_LOG(CERT_SRV_INFO, "init devm success.");
    return true;
}

bool InitStorageFolders()
{
    const std::string certDir = StoragePath(CERT_DIR_CERTFILE);
    bool ok = !certDir.empty();
    if (ok && access(certDir.c_str(), F_OK) != 0 && MultiCreateDir(certDir, kCertDirMode) != 0u) {
        ok = false;
    }
    if (!ok) {
        CERT_SRV_LOG(CERT_SRV_ERR, "MkDir error");
    } else {
        const std::string backupDir = StoragePath(CERT_DIR_BACKUP);
        if (backupDir.empty() ||
            (access(backupDir.c_str(), F_OK) != 0 && mkdir(backupDir.c_str(), kBackupDirMode) != 0)) {
            CERT_SRV_LOG(CERT_SRV_ERR, "MkDir back up path error");
            ok = false;
        }
    }
    if (!ok) {
        CERT_SRV_LOG(CERT_SRV_ERR, "certfile path init fail");
        CERT_SRV_LOG(CERT_SRV_ERR, "server init fail");
    }
    return ok;
}

}  // namespace

bool StorageEnabled()
{
    return CertXml::Instance().EnableStorage();
}

void SetStorageEnabled(bool on)
{
    CertXml::Instance().SetEnableStorage(on);
}

bool MainTaskServing()
{
    return g_mainServing.load();
}

std::string StoragePath(const char *relative)
{
    const char *root = VyraOmCustUtilGetStoragePath();
    // Without a storage root the service has nowhere to keep keys: never the working directory.
    if (root == nullptr || root[0] == '\0') {
        CERT_SRV_LOG(CERT_SRV_ERR, "get path err!");
        return std::string();
    }
    std::string path(root);
    if (path.back() != kSeparator) {
        path.push_back(kSeparator);
    }
    return path + relative;
}

}  // namespace cert

extern "C" void CertSrvSetLogTapForTest(VyraOmLogTap tap)
{
    cert::g_logTap.store(tap);
}

extern "C" VyraOmLogTap CertSrvLogTap(void)
{
    return cert::g_logTap.load();
}

extern "C" uint16_t CertSrvLogType(void)
{
    const uint16_t id = cert::g_logId.load();
    return id >= VYRA_OM_LOG_TYPE_MODULE_MIN ? id : static_cast<uint16_t>(VYRA_OM_LOG_TYPE_DEBUG);
}

extern "C" int CertShmCheckCallback(void)
{
    return 1;
}

extern "C" int MsgInit(OsTaskInfo *)
{
    using namespace cert;
    InitLog();
    if (!InitKeym()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert init keym fail");
        return 0;
    }
    if (!InitDevm()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert init devm fail");
        return 0;
    }
    CertRegInspect();
    if (CertCapabilityInit() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert CertCapabilityInit fail");
    }
    if (StorageEnabled() && !InitStorageFolders()) {
        return 0;
    }
    if (AutoSwitchXmlInit() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert auto_switch_config.xml init fail");
    }
    if (CertXml::Instance().Init() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert xml init fail");
        CERT_SRV_LOG(CERT_SRV_ERR, "server init fail");
        return 0;
    }
    if (CertConfigXmlInit() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert config xml init fail");
    }
    // The service-certificate store first, then the CA store its certificates chain to, the
    // CRLs that need those CAs, and the DH parameters.
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    const uint32_t storeRet = srv != nullptr ? srv->Init() : 1u;
    CERT_SRV_LOG(CERT_SRV_INFO, "cert manager init ret:%u", storeRet);
    CertManagerCa *ca = CertManagerCa::GetInstance();
    if (ca == nullptr || ca->Init() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert_ca init fail:0x%x", 1u);
    }
    if (srv != nullptr) {
        srv->InitPendingFactoryCerts();
    }
    CertManagerCrl *crl = CertManagerCrl::GetInstance();
    if (crl == nullptr || crl->Init() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert_crl init fail:0x%x", 1u);
    }
    if (InitDhp() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init dhp fail");
    }
    if (CertConfigInit() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "config init fail, but continue");
    }
    (void)CertStartCheckTimers();
    CertMainMsgMapInit();
    CERT_SRV_LOG(CERT_SRV_INFO, "MsgInit finish.");
    g_mainServing.store(true);
    (void)OsMsgTaskRoutineByName(CERT_SERVER_MAIN_TASK);
    g_mainServing.store(false);
    return 0;
}

extern "C" int VyraOmCertUseCertThread(OsTaskInfo *)
{
    cert::CertUseCertMsgMapInit();
    CERT_SRV_LOG(CERT_SRV_INFO, "VyraOmCertUseCertThread finish.");
    (void)OsMsgTaskRoutineByName(CERT_SERVER_USE_TASK);
    return 0;
}

extern "C" int VyraCertTaskMain(OsTaskInfo *)
{
    using namespace cert;
    CERT_SRV_LOG(CERT_SRV_INFO, "init start");
    if (CertTimerInit() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init timer fail");
        return 0;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "init timer success");
    (void)OsSharememSetCheckHandle(CertShmCheckCallback);
    // Off until the capability file, read by "task_main", says otherwise.
    CertXml::Instance().SetEnableTEE(false);
    CertXml::Instance().SetEnableZk(false);
    uint32_t ret = OsTaskRun(CERT_SERVER_PROC_NAME, g_tasks, static_cast<int32_t>(sizeof(g_tasks) / sizeof(g_tasks[0])));
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "OsTaskRun error, ret 0x%x", ret);
    }
    return 0;
}
