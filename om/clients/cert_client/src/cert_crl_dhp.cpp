// CRL and Diffie-Hellman parameter operations.
#include <cstring>
#include <string.h>

#include "boundsafe.h"
#include "cert_client_internal.h"

namespace {

bool ValidIssuer(const CertIssuerInfo *issuer)
{
    return issuer != nullptr && issuer->issuer != nullptr && issuer->len != 0u && issuer->len <= CERT_CRL_ISSUER_MAX;
}

int IssuerPrintLen(const CertIssuerInfo *issuer)
{
    return static_cast<int>(strnlen(issuer->issuer, issuer->len));
}

// Failure lines of one block request (dataErr may be null).
struct BlockTexts {
    const char *sendFail; // takes the bus result
    const char *dataErr;
};

// Sends one request and reads the reply block: CERT_OK with the payload, else 1 with the
// matching line logged.
uint32_t RequestPayload(const char *task, uint32_t msgId, const void *data, uint32_t dataLen, const uint32_t *params,
                        uint32_t paramNum, cert::RspHolder &rsp, const BlockTexts &texts, const uint8_t *&payload,
                        uint32_t &payloadLen)
{
    uint32_t sendRet = CertSynSendMsg(task, msgId, data, dataLen, params, paramNum, rsp.Slot());
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, texts.sendFail, sendRet);
        return CERT_ERR_FAIL;
    }
    if (CertGetRspData(rsp.Data(), rsp.Len(), &payload, &payloadLen) != 0u) {
        if (texts.dataErr != nullptr) {
            CERT_LOG(CERT_LOG_ERROR, "%s", texts.dataErr);
        }
        return CERT_ERR_FAIL;
    }
    return CERT_OK;
}

// Copies a payload into the wiped output; the fit line takes (payload length, capacity).
uint32_t PayloadToOut(const uint8_t *payload, uint32_t payloadLen, CertBuf *out, const char *fitText)
{
    if (!cert::CopyOut(out->buf, out->len, payload, payloadLen)) {
        CERT_LOG(CERT_LOG_ERROR, fitText, payloadLen, out->len);
        return CERT_ERR_FAIL;
    }
    return CERT_OK;
}

} // namespace

extern "C" {

uint32_t VyraOmCertImportCrl(const CertFileTypeInfo *type, const CertCrlFileInfo *crl)
{
    if (type == nullptr || crl == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "input is null");
        return CERT_ERR_FAIL;
    }
    if (type->certFileType != CERT_FILE_TYPE_CRL || type->platform > CERT_PLATFORM_MAX || crl->fileBuf == nullptr ||
        crl->fileLen == 0u || crl->fileLen > CERT_BUF_MAX_LEN) {
        CERT_LOG(CERT_LOG_ERROR, "error input type:%u or fileLen:%u", type->certFileType, crl->fileLen);
        return CERT_ERR_FAIL;
    }
    uint32_t params[3] = {0u, CERT_FILE_TYPE_CRL, type->platform};
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsgtoServer(CERT_MSG_CRL_IMPORT, crl->fileBuf, crl->fileLen, params, 3u,
                                              rsp.Slot());
    uint32_t ret = CERT_ERR_FAIL;
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x", sendRet);
    } else {
        ret = CertGetRspResult(rsp.Data(), rsp.Len());
    }
    CERT_LOG(CERT_LOG_INFO, "import crl, ret:%u", ret);
    return ret;
}

uint32_t VyraOmCertCrlGetNum(const CertFileTypeInfo *type)
{
    if (type == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "error input is null");
        return CERT_ERR_FAIL;
    }
    uint32_t params[2] = {type->certFileType, type->platform};
    cert::RspHolder rsp;
    uint32_t num = 0;
    if (CertSynSendMsgtoServer(CERT_MSG_CRL_GET_NUM, nullptr, 0u, params, 2u, rsp.Slot()) == OS_MSG_OK) {
        (void)CertGetRspSize(rsp.Data(), rsp.Len(), &num);
    }
    CERT_LOG(CERT_LOG_INFO, "get crl num is %u", num);
    return num;
}

uint32_t VyraOmCertCrlGetList(const CertFileTypeInfo *type, CertListInfo *list)
{
    if (type == nullptr || list == nullptr || list->entries == nullptr || list->num == 0u) {
        CERT_LOG(CERT_LOG_ERROR, "Certcrl getlist input is null");
        return CERT_ERR_FAIL;
    }
    const uint64_t room = static_cast<uint64_t>(list->num) * CERT_CRL_ENTRY_LEN;
    uint32_t params[3] = {type->certFileType, type->platform, list->num};
    cert::Wipe(list->entries, room);
    list->num = 0;
    cert::RspHolder rsp;
    const uint8_t *payload = nullptr;
    uint32_t payloadLen = 0;
    if (RequestPayload(CERT_SERVER_MAIN_TASK, CERT_MSG_CRL_GET_LIST, nullptr, 0u, params, 3u, rsp,
                       {"OsMsgSynSend crl get fail:0x%x", "get msg data from rsp err"}, payload,
                       payloadLen) != CERT_OK) {
        return CERT_ERR_FAIL;
    }
    if (payloadLen > room || memcpy_s(list->entries, room, payload, payloadLen) != EOK) {
        CERT_LOG(CERT_LOG_ERROR, "cpy fail");
        cert::Wipe(list->entries, room);
        return CERT_ERR_FAIL;
    }
    list->num = payloadLen / CERT_CRL_ENTRY_LEN;
    CERT_LOG(CERT_LOG_INFO, "get crl list success num:%u", list->num);
    return CERT_OK;
}

uint32_t VyraOmCertCrlExpectedSize(const CertFileTypeInfo *type, const CertIssuerInfo *issuer)
{
    if (type == nullptr || issuer == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "get crl size: error input");
        return 0u;
    }
    if (issuer->issuer == nullptr || issuer->len == 0u) {
        CERT_LOG(CERT_LOG_ERROR, "get crl size: error input issuer %u", issuer->len);
        return 0u;
    }
    uint32_t params[2] = {type->certFileType, type->platform};
    cert::RspHolder rsp;
    uint32_t size = 0;
    if (CertSynSendMsgtoServer(CERT_MSG_CRL_EXPECTED_SIZE, issuer->issuer, issuer->len, params, 2u, rsp.Slot()) ==
        OS_MSG_OK) {
        (void)CertGetRspSize(rsp.Data(), rsp.Len(), &size);
    }
    CERT_LOG(CERT_LOG_INFO, "get crl %.*s|%u size is %u", IssuerPrintLen(issuer), issuer->issuer, type->platform,
             size);
    return size;
}

uint32_t VyraOmCertCrlExport(const CertFileTypeInfo *type, const CertIssuerInfo *issuer, CertBuf *out)
{
    if (type == nullptr || issuer == nullptr || out == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "crl export: error input");
        return CERT_ERR_FAIL;
    }
    if (!ValidIssuer(issuer) || out->buf == nullptr || out->len == 0u || type->platform > CERT_PLATFORM_MAX) {
        CERT_LOG(CERT_LOG_ERROR, "crl export: error issuer %u, crlBuf %u", issuer->len, out->len);
        return CERT_ERR_FAIL;
    }
    uint32_t params[2] = {type->certFileType, type->platform};
    cert::RspHolder rsp;
    const uint8_t *payload = nullptr;
    uint32_t payloadLen = 0;
    if (RequestPayload(CERT_SERVER_MAIN_TASK, CERT_MSG_CRL_EXPORT, issuer->issuer, issuer->len, params, 2u, rsp,
                       {"OsMsgSynSend crl export fail:0x%x", nullptr}, payload, payloadLen) != CERT_OK ||
        PayloadToOut(payload, payloadLen, out, "err rspLen:%u,expectedLen:%u") != CERT_OK) {
        return CERT_ERR_FAIL;
    }
    CERT_LOG(CERT_LOG_INFO, "export crl %.*s|%u success", IssuerPrintLen(issuer), issuer->issuer, type->platform);
    return CERT_OK;
}

uint32_t VyraOmCertCrlDelete(const CertFileTypeInfo *type, const CertIssuerInfo *issuer)
{
    if (type == nullptr || !ValidIssuer(issuer) || type->platform > CERT_PLATFORM_MAX) {
        CERT_LOG(CERT_LOG_ERROR, "error input is null");
        return CERT_ERR_FAIL;
    }
    uint32_t params[2] = {type->certFileType, type->platform};
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsgtoServer(CERT_MSG_CRL_DELETE, issuer->issuer, issuer->len, params, 2u,
                                              rsp.Slot());
    uint32_t ret = CERT_ERR_FAIL;
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x", sendRet);
    } else {
        ret = CertGetRspResult(rsp.Data(), rsp.Len());
    }
    CERT_LOG(CERT_LOG_INFO, "del crl %.*s|%u ret:%u", IssuerPrintLen(issuer), issuer->issuer, type->platform, ret);
    return ret;
}

uint32_t VyraOmCertCheckCrl(void)
{
    uint32_t state = cert::RequestOverdueState(CERT_MSG_CHECK_CRL);
    CERT_LOG(CERT_LOG_INFO, "crl overdue status:%u(0-yes,1-will,2-will_yes,3-no)", state);
    return state;
}

uint32_t VyraOmCertDhpImport(const CertBuf *params)
{
    if (params == nullptr || params->buf == nullptr || params->len == 0u || params->len > CERT_DHP_MAX_LEN) {
        CERT_LOG(CERT_LOG_ERROR, "error input is null");
        return CERT_ERR_FAIL;
    }
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsgtoServer(CERT_MSG_DHP_IMPORT, params->buf, params->len, nullptr, 0u,
                                              rsp.Slot());
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "dhp import send fail:0x%x", sendRet);
        return CERT_ERR_FAIL;
    }
    return CertGetRspResult(rsp.Data(), rsp.Len());
}

uint32_t VyraOmCertDhpExpectedSize(void)
{
    cert::RspHolder rsp;
    uint32_t size = 0;
    uint32_t sendRet = CertSynSendMsg(CERT_SERVER_USE_TASK, CERT_MSG_DHP_EXPECTED_SIZE, nullptr, 0u, nullptr, 0u,
                                      rsp.Slot());
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "dph expected size send fail:0x%x", sendRet);
        return 0u;
    }
    (void)CertGetRspSize(rsp.Data(), rsp.Len(), &size);
    return size;
}

uint32_t VyraOmCertDhpGet(CertBuf *out)
{
    if (out == nullptr || out->buf == nullptr || out->len == 0u) {
        CERT_LOG(CERT_LOG_ERROR, "input is null");
        return CERT_ERR_FAIL;
    }
    uint32_t param = 0;
    cert::RspHolder rsp;
    const uint8_t *payload = nullptr;
    uint32_t payloadLen = 0;
    if (RequestPayload(CERT_SERVER_USE_TASK, CERT_MSG_DHP_GET, nullptr, 0u, &param, 1u, rsp,
                       {"dhp export send fail:0x%x", "dhp export get msg data from rsp err"}, payload,
                       payloadLen) != CERT_OK ||
        PayloadToOut(payload, payloadLen, out, "dhp export err rspLen:%u,expectedLen:%u") != CERT_OK) {
        return CERT_ERR_FAIL;
    }
    CERT_LOG(CERT_LOG_INFO, "get dhp success");
    return CERT_OK;
}

} // extern "C"
