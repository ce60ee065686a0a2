/*
 * Messages the service's timers send to its own "task_main": the keystore service came up, and
 * the check that turns on the no-certificate system state.
 */
#include "cert_frame.h"
#include "cert_manager_srv.h"

namespace cert {

void MsgProcessZkSrvStarted(TagMsgBlock * /*msg*/)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "rcv zk srv started msg");
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    if (srv == nullptr) {
        return;
    }
    // The service certificates load now; the CA store's keystore import and the timers that
    // follow the keystore's start join them with the CA store.
    if (srv->OnZkSrvStarted() != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "srv manager init cert map fail");
    }
}

void MsgProcessSetSysState(TagMsgBlock * /*msg*/)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "MsgProcessSetSysState start!");
    if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
        (void)srv->CheckSrvCertNum();
    }
}

}  // namespace cert
