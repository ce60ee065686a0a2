/*
 * Messages the service sends to itself and the events of key management and device management:
 * the keystore service came up, the one-time deletion of the initial certificates, the start-up
 * notice that follows both that deletion and key management's start, the check that turns on the
 * no-certificate system state, and device management's notices (a JKS conversion result as a
 * type-length-value list, a request for an expiry check).
 */
#include <atomic>
#include <cstring>

#include "cert_config.h"
#include "cert_frame.h"
#include "cert_manager_ca.h"
#include "cert_manager_srv.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_keym_client.h"
#include "vyra_os_timer.h"

namespace cert {
namespace {

/* Set once the deletion of message 28 or key management's start has run; the second of the two
 * (and every later one) sends the start-up notice. Touched on "task_main" only. */
std::atomic<bool> g_startUpNoticeArmed{false};

int32_t CertDelInitialCertTimerCallback(OsTmrInfo * /*info*/)
{
    if (CertPostToMainTask(CERT_MSG_DELETE_INITIAL) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cert check timer cpy fail");
    }
    return 0;
}

int32_t ZulCertSwitchTimerCallback(OsTmrInfo * /*info*/)
{
    if (CertPostToMainTask(CERT_MSG_ZUL_CERT_CHANGE) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cpy recvProcName fail");
    }
    return 0;
}

int32_t GlobalSignCloseTimerCallback(OsTmrInfo * /*info*/)
{
    if (CertPostToMainTask(CERT_MSG_CLOSE_GLOBAL_SIGN) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "cpy recvProcName fail");
    }
    return 0;
}

uint32_t StartPeriodic(uint32_t slot, OsTmrCallback callback)
{
    OsTmrInfo info;
    std::memset(&info, 0, sizeof(info));
    info.tmrType = OS_TMR_TYPE_PERIOD;
    info.callback = callback;
    return CertTimerCreate(slot, &info, true);
}

/* Whether device management is in the middle of a key event (the switch waits for its end). */
bool InKeyEvent()
{
    const int event = VyraOmDevLowPwrGetCurKeyEvent();
    if (event >= 1 && event <= 3) {
        CERT_SRV_LOG(CERT_SRV_INFO, "terminal in keyevent %d", event);
        return true;
    }
    return false;
}

void StartUpNotice()
{
    if (g_startUpNoticeArmed.load()) {
        if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
            (void)srv->NotifyStartUp();
        }
    }
    g_startUpNoticeArmed.store(true);
}

}  // namespace

void MsgProcessZkSrvStarted(TagMsgBlock * /*msg*/)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "rcv zk srv started msg");
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    if (srv != nullptr && srv->OnZkSrvStarted() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "srv manager init cert map fail");
    }
    if (CertManagerCa *ca = CertManagerCa::GetInstance()) {
        (void)ca->ImportZkCaCert();
    }
    OsTmrInfo info;
    std::memset(&info, 0, sizeof(info));
    info.tmrType = OS_TMR_TYPE_ONCE;
    info.callback = CertDelInitialCertTimerCallback;
    if (CertTimerCreate(CERT_TIMER_DEL_INITIAL, &info, true) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "del initial cert timer start up fail");
    }
    CertXml &xml = CertXml::Instance();
    if (!xml.SwitchConfigLoaded()) {
        CERT_SRV_LOG(CERT_SRV_INFO, "no need to start change zul cert timer");
        return;
    }
    if (!xml.ZulCertIsChanged()) {
        StartZulCertSwitchTimer();
    }
    if (xml.HasPendingGlobalSignCa()) {
        StartGlobalSignCloseTimer();
    }
}

void StartZulCertSwitchTimer()
{
    if (StartPeriodic(CERT_TIMER_ZUL_SWITCH, ZulCertSwitchTimerCallback) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "change zul cert to vc cert timer start up fail");
    }
}

void StartGlobalSignCloseTimer()
{
    if (StartPeriodic(CERT_TIMER_GLOBAL_SIGN, GlobalSignCloseTimerCallback) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "close global sign ca cert timer start up fail");
    }
}

void MsgProcessZULCertChange(TagMsgBlock * /*msg*/)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "MsgProcessZULCertChange start!");
    if (InKeyEvent()) {
        return;
    }
    // Without the device's serial number the ZUL certificate can never be found: asking again
    // every two minutes for the life of the process would change nothing.
    if (VyraOmDevmGetTermSn() == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "no device serial number, zul cert switch stopped");
        if (CertTimerDelete(CERT_TIMER_ZUL_SWITCH) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "delete timer %d failed", static_cast<int>(CERT_TIMER_ZUL_SWITCH));
        }
        return;
    }
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    CertManagerCa *ca = CertManagerCa::GetInstance();
    if (srv == nullptr || ca == nullptr || !srv->NeedAutoChangeToVcCert()) {
        return;
    }
    if (srv->AutoChangeToVcCert() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "auto change failed");
        return;
    }
    if (ca->TurnOffOssaRootAlarm() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "TurnOffZULSrvCertAlarm failed");
        return;
    }
    if (CertXml::Instance().SetZulCertIsChanged(1u) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "ZULCertIsChanged modify failed");
        return;
    }
    if (CertTimerDelete(CERT_TIMER_ZUL_SWITCH) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "delete timer %d failed", static_cast<int>(CERT_TIMER_ZUL_SWITCH));
    }
}

void MsgProcessCloseGlobalSignCACert(TagMsgBlock * /*msg*/)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "MsgProcessCloseGlobalSignCACert start!");
    if (InKeyEvent()) {
        return;
    }
    CertManagerCa *ca = CertManagerCa::GetInstance();
    if (ca == nullptr || ca->TurnOffGlobalSignAlarms() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "TurnOffGlobalSignAlarm failed");
    }
}

void MsgDeleteInitialCert(TagMsgBlock * /*msg*/)
{
    CertXml &xml = CertXml::Instance();
    if (xml.IsDefaultInitStepDone(kInitStepInitialDeleted)) {
        CERT_SRV_LOG(CERT_SRV_INFO, "already delete initial cert");
        xml.ClearToBeDeletedCerts();
    } else {
        CertManagerSrv *srv = CertManagerSrv::GetInstance();
        CertManagerCa *ca = CertManagerCa::GetInstance();
        if (srv == nullptr || srv->DeleteInitialCert() != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Delete initial srv cert error!");
        } else if (ca == nullptr || ca->DeleteInitialCaCerts() != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Delete initial ca cert error!");
        } else {
            xml.ClearToBeDeletedCerts();
            (void)xml.SetDefaultInitStep(kInitStepInitialDeleted, 1u);
        }
    }
    StartUpNotice();
}

void MsgKeymServerStarted(TagMsgBlock * /*msg*/)
{
    const uint32_t ret = VyraOmKeymRegister(CERT_SERVER_PROC_NAME);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "register keym id fail, ret = %d", static_cast<int>(ret));
        return;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "keym inited and register keymId successful");
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    if (srv == nullptr) {
        return;
    }
    srv->SetKeymReady();
    const uint32_t load = srv->InitCertMap();
    if (load != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "init srv cert after keym inited fail, ret = %d", static_cast<int>(load));
    }
    if (CertXml::Instance().EnableStorage()) {
        StartUpNotice();
        srv->NotifyAllSrvTypes();
    }
}

void MsgKeymClientStarted(TagMsgBlock * /*msg*/)
{
    const uint32_t ret = VyraOmKeymRegister(CERT_SERVER_PROC_NAME);
    if (ret != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "register keym id fail, ret = %d", static_cast<int>(ret));
        return;
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "keym client inited and register keymId successful");
}

void CertResetStartUpNoticeForTest() { g_startUpNoticeArmed.store(false); }

void MsgProcessSetSysState(TagMsgBlock * /*msg*/)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "MsgProcessSetSysState start!");
    if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
        (void)srv->CheckSrvCertNum();
    }
}

uint32_t CertParseTlv(uint32_t count, const uint8_t *data, uint32_t dataLen, uint32_t type, const uint8_t **out,
                      uint32_t *outLen)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "Parse tlv start: num %u", count);
    if (data == nullptr || out == nullptr || outLen == nullptr) {
        return 1u;
    }
    // The walk is bounded by the notice's own length: an entry that reaches past it is refused.
    uint64_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (pos + 8u > dataLen) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Parse tlv error: entry %u past the data end %u", i, dataLen);
            return 1u;
        }
        uint32_t t = 0;
        uint32_t len = 0;
        std::memcpy(&t, data + pos, 4u);
        std::memcpy(&len, data + pos + 4u, 4u);
        CERT_SRV_LOG(CERT_SRV_INFO, "Parse tlv : get t:%u,l:%u", type, len);
        if (len > kTlvValueMax) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Parse tlv error: overlong vlen:%u", len);
            return 1u;
        }
        if (pos + 8u + len > dataLen) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Parse tlv error: entry %u past the data end %u", i, dataLen);
            return 1u;
        }
        if (t == type) {
            *out = data + pos + 8u;
            *outLen = len;
            CERT_SRV_LOG(CERT_SRV_INFO, "Parse tlv : get type success t:%u,l:%u", type, len);
            return 0u;
        }
        pos += 8u + len;
    }
    return 1u;
}

void CertDevmNotifyCallback(uint32_t eventId, uint32_t taskId, uint32_t count, void *data)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "receive msg %u from devm", eventId);
    if (eventId == kDevmEventJks2Pem) {
        uint32_t failed = 1u;
        if (taskId != 0u && count >= 2u && data != nullptr) {
            const auto *bytes = static_cast<const uint8_t *>(data);
            const uint32_t len = VyraOmDevmNotifyDataLen();
            const uint8_t *cert = nullptr;
            const uint8_t *key = nullptr;
            uint32_t certLen = 0;
            uint32_t keyLen = 0;
            if (CertParseTlv(count, bytes, len, 0u, &cert, &certLen) != 0u ||
                CertParseTlv(count, bytes, len, 1u, &key, &keyLen) != 0u) {
                CERT_SRV_LOG(CERT_SRV_ERR, "jks2pem error: parse tlv failed");
            } else {
                failed = 0u;
            }
        } else {
            CERT_SRV_LOG(CERT_SRV_ERR, "jks2pem error: taskid %u, num of tlv %u", taskId, count);
        }
        if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
            (void)srv->OnJks2PemResult(failed, taskId);
        }
        return;
    }
    if (eventId == kDevmEventCertCheck) {
        CERT_SRV_LOG(CERT_SRV_INFO, "cert check timer start");
        if (CertPostToMainTask(CERT_MSG_CHECK_TIMER) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "cert check timer cpy fail");
        }
    }
}

}  // namespace cert
