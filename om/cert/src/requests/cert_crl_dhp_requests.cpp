/*
 * The requests of the CRL store, the DH parameters, the expiry states and the CA lookups by
 * certificate: each checks its words and data, asks one store and answers.
 */
#include <cstring>
#include <string>
#include <vector>

#include "cert_dhp.h"
#include "cert_frame.h"
#include "cert_manager_ca.h"
#include "cert_manager_crl.h"
#include "cert_requests.h"

namespace cert {
namespace {

/* The issuer text of a CRL request: the data bytes up to the first NUL. */
bool IssuerOf(const TagMsgBlock *msg, std::string *issuer)
{
    if (msg->data == nullptr || msg->dataLen == 0u) {
        return false;
    }
    const auto *text = static_cast<const char *>(msg->data);
    // The data need not end in a NUL, so the scan is bounded by dataLen. Five bytes "AB", NUL,
    // "CD" give the issuer "AB"; five bytes without a NUL are taken whole.
    issuer->assign(text, strnlen(text, msg->dataLen));
    // Data that starts with a NUL leaves the issuer empty, and the callers then treat it like
    // absent data.
    return !issuer->empty();
}

}  // namespace

// The kind pair comes from words 1 and 2 here, so at least three words are needed. The other CRL
// handlers take it from words 0 and 1.
void MsgImportCrl(TagMsgBlock *msg)
{
    if (msg->paramNum <= 2u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import crl: error msg num:%u", msg->paramNum);
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    std::string content;
    if (CertGetMsgDataString(msg, &content) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import crl: copy msg buf fail");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    CertManagerCrl *crl = CertManagerCrl::GetInstance();
    const uint32_t ret =
        crl != nullptr ? crl->ImportCrl(CertKindPair{msg->params[1], msg->params[2]}, content, "") : CERT_ERR_FAIL;
    CertSendRspResult(msg, ret);
}

// The result word is the count itself: a short request or an absent store answers 0, not an error
// code.
void MsgGetCrlNum(TagMsgBlock *msg)
{
    uint32_t count = 0;
    if (msg->paramNum <= 1u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get crl num error: paramNum %u", msg->paramNum);
    } else if (CertManagerCrl *crl = CertManagerCrl::GetInstance()) {
        count = crl->GetCrlNum(CertKindPair{msg->params[0], msg->params[1]});
    }
    CertSendRspResult(msg, count);
}

void MsgGetCrlList(TagMsgBlock *msg)
{
    CertManagerCrl *crl = CertManagerCrl::GetInstance();
    // The word count must be exactly three, since word 2 is read below as the caller's limit.
    if (msg->paramNum != 3u || crl == nullptr) {
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    const CertKindPair pair{msg->params[0], msg->params[1]};
    const uint32_t stored = crl->GetCrlNum(pair);
    // The smaller of the stored count and the caller's limit: 5 stored and 3 asked give 3, 2
    // stored and 10 asked give 2. The allocation below is therefore bounded by what the store
    // holds, not by a word of the request alone.
    uint32_t n = stored < msg->params[2] ? stored : msg->params[2];
    // Zero comes from an empty store as well as from a limit of 0; both answer CERT_ERR_FAIL
    // without asking for the list.
    if (n == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get crl list: input crl num 0");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    std::vector<CrlListEntry> entries(n);
    // The entries go out as raw bytes, so whatever the store leaves unfilled is sent as zero.
    std::memset(entries.data(), 0, n * sizeof(CrlListEntry));
    // The count is passed by address, and the reply length below is computed from the value it
    // holds after the call.
    const uint32_t ret = crl->GetCrlList(pair, &n, entries.data());
    CertSendRspData(msg, ret, reinterpret_cast<const uint8_t *>(entries.data()),
                    static_cast<uint32_t>(n * sizeof(CrlListEntry)));
}

// A size of 0 stands for a wrong word count, a missing issuer and an absent store alike. Exactly
// two words are accepted, while export and delete also take more.
void MsgGetCrlSize(TagMsgBlock *msg)
{
    std::string issuer;
    uint32_t size = 0;
    if (msg->paramNum != 2u || !IssuerOf(msg, &issuer)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "crlIssuer null");
    } else if (CertManagerCrl *crl = CertManagerCrl::GetInstance()) {
        size = crl->GetCrlSize(CertKindPair{msg->params[0], msg->params[1]}, issuer);
    }
    CertSendRspResult(msg, size);
}

void MsgExportCrl(TagMsgBlock *msg)
{
    std::string issuer;
    if (msg->paramNum <= 1u || !IssuerOf(msg, &issuer)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "crlIssuer null");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    std::string content;
    CertManagerCrl *crl = CertManagerCrl::GetInstance();
    // The null test comes first, so an absent store and a failed export share one log line and one
    // answer.
    if (crl == nullptr || crl->ExportCrl(CertKindPair{msg->params[0], msg->params[1]}, issuer, &content) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "export crl:%s fail", issuer.c_str());
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    // The length is the string's size, so content with NUL bytes is sent whole and no terminator
    // is added.
    CertSendRspData(msg, 0u, reinterpret_cast<const uint8_t *>(content.data()), static_cast<uint32_t>(content.size()));
}

// The word count is tested before the pair is built from words 0 and 1. An absent store answers
// CERT_ERR_FAIL, otherwise the store's own result goes out unchanged.
void MsgDeleteCrl(TagMsgBlock *msg)
{
    std::string issuer;
    if (msg->paramNum <= 1u || !IssuerOf(msg, &issuer)) {
        CERT_SRV_LOG(CERT_SRV_ERR, "crlIssuer null");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    CertManagerCrl *crl = CertManagerCrl::GetInstance();
    const uint32_t ret =
        crl != nullptr ? crl->DeleteCrl(CertKindPair{msg->params[0], msg->params[1]}, issuer) : CERT_ERR_FAIL;
    CertSendRspResult(msg, ret);
}

// Only the results of the calls with 0 enter the answer; those with 1 are made as well, but their
// results are dropped. The second argument is false here and true in CertCheckOverdueAndBroadcast,
// and no event is sent from this handler.
void MsgGetCertOverdue(TagMsgBlock *msg)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "get cert overdue status start");
    // Both states start at CERT_OVERDUE_NO, so a store that cannot be had adds no expiry to the
    // merged state.
    uint32_t srvState = CERT_OVERDUE_NO;
    uint32_t caState = CERT_OVERDUE_NO;
    if (CertManagerSrv *srv = CertManagerSrv::GetInstance()) {
        srvState = srv->CheckOverdue(0u, false);
        (void)srv->CheckOverdue(1u, false);
    }
    if (CertManagerCa *ca = CertManagerCa::GetInstance()) {
        caState = ca->CheckOverdue(0u, false);
        (void)ca->CheckOverdue(1u, false);
    }
    const uint32_t state = CertGetMultiOverdueType(srvState, caState);
    CERT_SRV_LOG(CERT_SRV_INFO, "get cert overdue status ret:%d", static_cast<int>(state));
    CertSendRspResult(msg, state);
}

// One store answers, so no merging is needed; without it the state stays CERT_OVERDUE_NO.
void MsgGetCrlOverdue(TagMsgBlock *msg)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "get crl overdue status start");
    uint32_t state = CERT_OVERDUE_NO;
    if (CertManagerCrl *crl = CertManagerCrl::GetInstance()) {
        state = crl->CheckCrlOverdue(0u, false);
        (void)crl->CheckCrlOverdue(1u, false);
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "get crl overdue status ret:%d", static_cast<int>(state));
    CertSendRspResult(msg, state);
}

void MsgGetMaxChainNum(TagMsgBlock *msg)
{
    CertManagerCa *ca = CertManagerCa::GetInstance();
    CertSendRspResult(msg, ca != nullptr ? ca->GetMaxChainNum() : 0u);
}

// The data is taken by its full length, NUL bytes included, unlike the issuer texts that end at
// the first NUL.
void MsgImportDhp(TagMsgBlock *msg)
{
    if (msg->data == nullptr || msg->dataLen == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "dhpBuf null");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    const std::string text(static_cast<const char *>(msg->data), msg->dataLen);
    CertSendRspResult(msg, ImportDhp(text));
}

void MsgGetDhpSize(TagMsgBlock *msg) { CertSendRspResult(msg, GetDhpSize()); }

void MsgGetDhp(TagMsgBlock *msg)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "export dhp start");
    std::string text;
    if (GetDhp(&text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "export dhp fail");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    CertSendRspData(msg, 0u, reinterpret_cast<const uint8_t *>(text.data()), static_cast<uint32_t>(text.size()));
}

// The result word carries either a size or CERT_ERR_FAIL: unreadable data gives the error code, an
// absent store gives 0.
void MsgGetCaCertSizeByBuf(TagMsgBlock *msg)
{
    std::string text;
    if (CertGetMsgDataString(msg, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "GetCaCertSizeByCertBuffer:get msg buf fail");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    CertManagerCa *ca = CertManagerCa::GetInstance();
    const uint32_t size = ca != nullptr ? ca->GetCaCertSizeBySrvCert(text) : 0u;
    CERT_SRV_LOG(CERT_SRV_INFO, "GetCaCertSizeByCertBuffer:%u", size);
    CertSendRspResult(msg, size);
}

// This takes the same input as the size request but answers with the CA text itself. A failure is
// sent as a bare result word without data.
void MsgGetCaCertByBuf(TagMsgBlock *msg)
{
    std::string text;
    if (CertGetMsgDataString(msg, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "GetCaCertByCertBuffer:get msg buf fail");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    std::string out;
    CertManagerCa *ca = CertManagerCa::GetInstance();
    if (ca == nullptr || ca->GetCaCertBySrvCert(text, &out) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "GetCaCertByCertBuffer: get fail");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    CertSendRspData(msg, 0u, reinterpret_cast<const uint8_t *>(out.data()), static_cast<uint32_t>(out.size()));
}

}  // namespace cert
