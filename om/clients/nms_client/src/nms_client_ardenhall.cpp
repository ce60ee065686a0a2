// Log collection of the device-management platform: the verify-code request with its one
// guaranteed result, the verified log upload, and the calls that do nothing here.
#include <atomic>
#include <cstring>

#include <openssl/crypto.h>

#include "boundsafe.h"
#include "nms_client_internal.h"
#include "vyra_os_mem.h"
#include "vyra_os_thread.h"

extern std::atomic<uint8_t> g_verifyCodeRsp;

namespace {

void *NmsVerifyCodeWorkerThread(void *arg)
{
    auto *block = static_cast<VerifyCodeRequest *>(arg);
    if (block == nullptr) {
        NMS_LOG_ERR("[NmsVerifyCodeWorkerThread] param is null");
        return nullptr;
    }
    VerifyCodeRequest params;
    std::memset(&params, 0, sizeof(params));
    const errno_t e = strcpy_s(params.phoneNumber, sizeof(params.phoneNumber), block->phoneNumber);
    if (e != EOK) {
        NMS_LOG_ERR("[NmsVerifyCodeWorkerThread]strcpy_s fail[%d]", e);
    } else {
        params.needTrustCert = block->needTrustCert;
        params.needUpdateCert = block->needUpdateCert;
        NMS_LOG_INFO("[NmsVerifyCodeWorkerThread]needTrustCert:%d, needUpdateCert:%d", params.needTrustCert,
                     params.needUpdateCert);
        // From here on the next verify-code result is this request's.
        g_verifyCodeRsp.store(0u);
        TagMsgBlock msg;
        NmsFillRequest(&msg, NMS_MSG_ARDENHALL_VERIFY_CODE, &params, sizeof(params));
        TagMsgBlock *resp = nullptr;
        const uint32_t ret = OsMsgSynSend(&msg, &resp, NmsSyncTimeout(NMS_MSG_ARDENHALL_VERIFY_CODE));
        if (ret != OS_MSG_OK || resp == nullptr) {
            NMS_LOG_ERR("[NmsVerifyCodeWorkerThread]OsMsgSynSend fail or timeout, ret[0x%x]", ret);
            NmsClientDoVerifyCodeFailResult(reinterpret_cast<const uint8_t *>(&params));
        } else {
            uint32_t retCode = 0;
            if (resp->dataLen != 0u && resp->data != nullptr &&
                memcpy_s(&retCode, sizeof(retCode), resp->data, resp->dataLen) != EOK) {
                NMS_LOG_ERR("memcpy_s retCode failed");
                retCode = 0;
            }
            if (retCode != 0u) {
                NMS_LOG_ERR("[NmsVerifyCodeWorkerThread] failed, retCode:%u", retCode);
                NmsClientDoVerifyCodeFailResult(reinterpret_cast<const uint8_t *>(&params));
            }
        }
        if (resp != nullptr) {
            (void)OsMsgSynRespFree(resp);
        }
    }
    OPENSSL_cleanse(&params, sizeof(params));
    OPENSSL_cleanse(block, sizeof(*block));
    OsMemFree(block);
    return nullptr;
}

}  // namespace

extern "C" void NmsClientDoVerifyCodeFailResult(const uint8_t *params)
{
    NMS_LOG_INFO("[NmsClientVerifyCodeResult] start, g_verifyCodeRsp:%d", static_cast<int>(g_verifyCodeRsp.load()));
    if (g_verifyCodeRsp.exchange(1u) == 1u) {
        return;
    }
    const bool hasPhone = params != nullptr && params[0] != 0u;
    uint8_t detail[NMS_VERIFY_CODE_DETAIL_LEN] = {0};
    (void)NmsDispatchGeneral(NMS_EVENT_VERIFY_CODE, hasPhone ? 3u : 1u, 0u, detail);
}

extern "C" int VyraOmNmsArdenhallVerifyCode(const char *phoneNumber, uint8_t needTrustCert, uint8_t needUpdateCert)
{
    if (phoneNumber == nullptr) {
        NMS_LOG_ERR("[VyraOmNmsArdenhallVerifyCode]param is null");
        return VYRA_OM_NMS_ERR_PARAM;
    }
    auto *block = static_cast<VerifyCodeRequest *>(OsMemMalloc(sizeof(VerifyCodeRequest)));
    if (block == nullptr) {
        NMS_LOG_ERR("[VyraOmNmsArdenhallVerifyCode]OsMemMalloc failed");
        return 1;
    }
    std::memset(block, 0, sizeof(*block));
    const errno_t e = strcpy_s(block->phoneNumber, sizeof(block->phoneNumber), phoneNumber);
    if (e != EOK) {
        NMS_LOG_ERR("[VyraOmNmsArdenhallVerifyCode]strcpy_s phoneNumber fail[%d]", e);
        OsMemFree(block);
        return 1;
    }
    block->needTrustCert = needTrustCert;
    block->needUpdateCert = needUpdateCert;
    pthread_t tid;
    const int ret = OsPthreadCreate(&tid, nullptr, NmsVerifyCodeWorkerThread, block);
    if (ret != 0) {
        NMS_LOG_ERR("[VyraOmNmsArdenhallVerifyCode]OsPthreadCreate failed, ret:%d", ret);
        OsMemFree(block);
        return 1;
    }
    (void)OsPthreadDetach(tid);
    return 0;
}

extern "C" int setIdMgrUploadLogParam(uint8_t *record, const char *phoneNumber, const char *verifyCode,
                                      const char *fileName)
{
    if (record == nullptr || phoneNumber == nullptr || verifyCode == nullptr || fileName == nullptr) {
        NMS_LOG_ERR("setIdMgrUploadLogParam: invalid parameters");
        return VYRA_OM_NMS_ERR_PARAM;
    }
    auto *p = reinterpret_cast<IdMgrUploadLogParam *>(record);
    std::memset(p, 0, sizeof(*p));
    if (strcpy_s(p->phoneNumber, sizeof(p->phoneNumber), phoneNumber) != EOK) {
        NMS_LOG_ERR("Failed to copy phone number");
        return 1;
    }
    if (strcpy_s(p->verifyCode, sizeof(p->verifyCode), verifyCode) != EOK) {
        NMS_LOG_ERR("Failed to copy verify code");
        return 1;
    }
    if (strcpy_s(p->fileName, sizeof(p->fileName), fileName) != EOK) {
        NMS_LOG_ERR("Failed to copy file name");
        return 1;
    }
    return 0;
}

extern "C" int VyraOmNmsArdenhallUploadLog(const char *phoneNumber, const char *verifyCode, const char *fileName)
{
    if (phoneNumber == nullptr || verifyCode == nullptr || fileName == nullptr) {
        NMS_LOG_ERR("VyraOmNmsArdenhallUploadLog, param is null");
        return VYRA_OM_NMS_ERR_PARAM;
    }
    NMS_LOG_INFO("VyraOmNmsArdenhallUploadLog start");
    IdMgrUploadLogParam param;
    std::memset(&param, 0, sizeof(param));
    errno_t e = strcpy_s(param.fileName, sizeof(param.fileName), fileName);
    if (e == EOK) {
        e = strcpy_s(param.verifyCode, sizeof(param.verifyCode), verifyCode);
    }
    if (e == EOK) {
        e = strcpy_s(param.phoneNumber, sizeof(param.phoneNumber), phoneNumber);
    }
    if (e != EOK) {
        NMS_LOG_ERR("strcpy_s failed, ret = %d", e);
        OPENSSL_cleanse(&param, sizeof(param));
        return e;
    }
    TagMsgBlock msg;
    NmsFillRequest(&msg, NMS_MSG_ARDENHALL_UPLOAD_LOG, &param, sizeof(param));
    const uint32_t ret = OsMsgAsynSend(&msg);
    // The verify code is a credential: no copy of it stays behind.
    OPENSSL_cleanse(&param, sizeof(param));
    if (ret != OS_MSG_OK) {
        NMS_LOG_ERR("asyn send fail, msgId[%u] ret[0x%x]", NMS_MSG_ARDENHALL_UPLOAD_LOG, ret);
        return 1;
    }
    return 0;
}

#define NMS_NO_OP(name)                          \
    extern "C" int name(const void *param)       \
    {                                            \
        (void)param;                             \
        return 0;                                \
    }

NMS_NO_OP(VyraOmNmsActiveSnmp)
NMS_NO_OP(VyraOmNmsGetVersion)
NMS_NO_OP(VyraOmNmsReportAlarm)
NMS_NO_OP(VyraOmNmsActiveByCode)
NMS_NO_OP(VyraOmNmsActiveByPwd)
NMS_NO_OP(VyraOmNmsGetAcsParam)
NMS_NO_OP(VyraOmNmsGetSrvConnStatus)
NMS_NO_OP(VyraOmNmsClearConfig)
NMS_NO_OP(VyraOmNmsSetToken)
NMS_NO_OP(VyraOmNmsReportResult)
NMS_NO_OP(VyraOmNmsNotifySnmpActiveState)
NMS_NO_OP(VyraOmNmsRegisterConfigChecker)
NMS_NO_OP(VyraOmNmsRegisterConfigProcessor)
NMS_NO_OP(VyraOmNmsNotifyOnlineDiagResult)
NMS_NO_OP(VyraOmNmsGetDiagTaskInfo)
NMS_NO_OP(VyraOmNmsLocalDiagReport)
NMS_NO_OP(VyraOmNmsSetSigningInfo)
NMS_NO_OP(VyraOmNmsDeleteBulletinResource)
NMS_NO_OP(VyraOmNmsGetArdenhallBulletinResource)
NMS_NO_OP(VyraOmNmsGetCommonCap)
NMS_NO_OP(VyraNmsUploadChrFile)
NMS_NO_OP(VyraOmNmsModifyUserPwd)
NMS_NO_OP(VyraOmNmsDelUser)
NMS_NO_OP(VyraOmNmsModifyUserInfo)
NMS_NO_OP(VyraOmNmsBindUserNfcCard)
NMS_NO_OP(VyraOmNmsUnbindUserNfcCard)
NMS_NO_OP(VyraOmNmsNotifyDeleteUsers)
