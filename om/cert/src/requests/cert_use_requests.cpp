/*
 * The use requests of "task_use_cert": what a TLS user of the process fetches while it runs.
 * The replies that carry a key or a clear password are wiped whole before they are freed.
 */
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "cert_file.h"
#include "cert_frame.h"
#include "cert_manager_ca.h"
#include "cert_manager_crl.h"
#include "cert_manager_srv.h"
#include "cert_requests.h"
#include "cert_util.h"

namespace cert {

namespace {

// Answers client requests for certificate sizes, contents, ids, paths, verification and the
// service version. A handler checks its parameters or data, asks a store singleton or a file
// check, and sends one reply on each path through it. Apart from the bare version text, the
// replies built here start with three words: result, length of what follows the head, and 0. The
// handlers keep no changeable state of their own, so what they answer comes from the message and
// the stores.
constexpr uint32_t kSrvSizeInfoLen = 12u;
constexpr uint32_t kSrvCertHeadLen = 24u;
// 12 bytes of head and the 1088 byte record give the 1100 asserted below, so a change of either
// size stops the build instead of shifting the reply.
constexpr uint32_t kPathRspLen = CERT_RSP_HEAD_LEN + kCertPathRecordLen;
constexpr uint32_t kVerifyRspLen = CERT_RSP_HEAD_LEN + sizeof(CertVerifyResult);
static_assert(kPathRspLen == 1100u, "path reply size");
static_assert(kVerifyRspLen == CERT_VERIFY_RSP_LEN, "verify reply size");

// Takes over rsp, which must come from malloc or calloc; the caller must not touch it afterwards.
// A failed send is only logged, and the buffer is wiped and freed all the same.
void SendAndWipe(TagMsgBlock *msg, uint8_t *rsp, uint32_t len, const char *failLog)
{
    const uint32_t sendRet = OsMsgSynSendResp(msg, rsp, len);
    if (sendRet != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "%s", failLog);
    }
    // Must come after the send, which reads the buffer. OPENSSL_cleanse is used because a plain
    // memset just before free may be optimised away. The hook runs between wipe and free, while
    // the memory is still valid to look at.
    OPENSSL_cleanse(rsp, len);
    CertWipeCheckRun(rsp, len);
    std::free(rsp);
}

}  // namespace

void MsgGetSrvCertSize(TagMsgBlock *msg)
{
    CERT_SRV_LOG(CERT_SRV_INFO, "rcv msg from client: get srv cert size");
    if (msg->paramNum == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get cert size: error msg num:%u", msg->paramNum);
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    // Zeroed first, so that without a store instance the reply carries three zero sizes beside the
    // failure code.
    SrvCertSizes sizes{0u, 0u, 0u};
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    const uint32_t getRet = srv != nullptr ? srv->GetExpectedSrvCertSize(msg->params[0], &sizes) : CERT_ERR_FAIL;
    // The store's result travels in the result word: a type nobody holds is not "size 0".
    const uint32_t words[6] = {getRet, kSrvSizeInfoLen, 0u, sizes.certSize, sizes.keySize, sizes.pwdSize};
    static_assert(sizeof(words) == kSrvCertHeadLen, "size reply");
    const uint32_t ret = OsMsgSynSendResp(msg, words, sizeof(words));
    CERT_SRV_LOG(CERT_SRV_INFO, "send certExpectedSize resp ret:0x%x, getRet:%u", ret, getRet);
}

void MsgGetSrvCert(TagMsgBlock *msg)
{
    // params[0] is read below, so a message without parameters has to be turned away first.
    if (msg->paramNum == 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get srv cert: error msg num:%u", msg->paramNum);
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    SrvCertContent content;
    if (srv == nullptr || srv->GetServiceCert(msg->params[0], &content) != 0u) {
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    const uint64_t c = content.cert.size();
    const uint64_t k = content.key.size();
    const uint64_t p = content.pwdLen;
    // The sum is made in 64 bits and capped before it is narrowed to 32 bits for the allocation
    // and the length word.
    if (c + k + p > 2ull * CERT_BUF_MAX_LEN + 256u) {
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    // 25 is the 24 bytes of the six words plus one closing NUL. With a 1000 byte certificate, a
    // 200 byte key and an 8 byte password the total is 1233.
    const uint32_t total = static_cast<uint32_t>(25u + c + k + p);
    auto *rsp = static_cast<uint8_t *>(std::calloc(1u, total));
    if (rsp == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get srv cert: malloc fail");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    // 13 is the three size words plus the NUL, that is the total without the 12 byte head: 1221 in
    // the same example. The size words themselves leave the NUL out, so a client finds each part
    // by adding them up.
    const uint32_t words[6] = {0u, static_cast<uint32_t>(13u + c + k + p), 0u, static_cast<uint32_t>(c),
                               static_cast<uint32_t>(k), static_cast<uint32_t>(p)};
    std::memcpy(rsp, words, sizeof(words));
    uint8_t *at = rsp + sizeof(words);
    // Empty parts are skipped, since the data pointer of an empty container may be null, which
    // memcpy must not be given even for zero bytes.
    if (c != 0u) {
        std::memcpy(at, content.cert.data(), c);
    }
    at += c;
    if (k != 0u) {
        std::memcpy(at, content.key.data(), k);
    }
    at += k;
    if (p != 0u) {
        std::memcpy(at, content.pwd, p);
    }
    // The NUL after the password is the calloc's.
    SendAndWipe(msg, rsp, total, "send resp fail.");
}

void MsgGetCertId(TagMsgBlock *msg)
{
    std::string text;
    if (CertGetMsgDataString(msg, &text) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "certBuf null");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    std::string id;
    CertManagerSrv *srv = CertManagerSrv::GetInstance();
    if (srv == nullptr || srv->GetCertIssuerSnByCertFile(text, &id) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get certId fail");
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    // The length is the string's size, so no terminating NUL is counted in the data.
    CertSendRspData(msg, 0u, reinterpret_cast<const uint8_t *>(id.data()), static_cast<uint32_t>(id.size()));
}

void MsgGetVersion(TagMsgBlock *msg)
{
    // One byte longer than the name field and zeroed, so a name that fills the whole field still
    // ends in a NUL for the log.
    char proc[OS_MSG_NAME_LEN + 1] = {0};
    std::memcpy(proc, msg->sendProcName, OS_MSG_NAME_LEN);
    CERT_SRV_LOG(CERT_SRV_INFO, "from %s, version: %s", proc, CERT_SRV_VERSION);
    // Seven characters and the NUL make the 8 bytes; they are sent without a result or length word
    // in front.
    static const char kVersion[] = CERT_SRV_VERSION;
    static_assert(sizeof(kVersion) == 8u, "version reply");
    if (OsMsgSynSendResp(msg, kVersion, sizeof(kVersion)) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "send resp fail.");
    }
}

void MsgGetCertPath(TagMsgBlock *msg)
{
    // All three words are required whatever the file type, because the log line below reads each
    // of them before the type is looked at.
    if (msg->paramNum < 3u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get cert path: error msg num:%u", msg->paramNum);
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    const uint32_t fileType = msg->params[0];
    CERT_SRV_LOG(CERT_SRV_INFO, "get cert path: type:%u serverType:0x%x platform:%u", fileType, msg->params[2],
                 msg->params[1]);
    auto *rsp = static_cast<uint8_t *>(std::calloc(1u, kPathRspLen));
    if (rsp == nullptr) {
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    // The store writes straight into the reply behind the head. The calloc matters here: bytes the
    // store leaves alone go out as zeros and not as old heap contents.
    auto *record = reinterpret_cast<CertFilePathInfo *>(rsp + CERT_RSP_HEAD_LEN);
    // Stays at failure for an unknown file type, which then takes the same error exit as a failed
    // lookup.
    uint32_t ret = CERT_ERR_FAIL;
    if (fileType == CERT_FILE_TYPE_SERVER) {
        CertManagerSrv *srv = CertManagerSrv::GetInstance();
        ret = srv != nullptr ? srv->GetSrvCertBySrvType(msg->params[2], record) : CERT_ERR_FAIL;
    } else if (fileType == CERT_FILE_TYPE_CA) {
        CertManagerCa *ca = CertManagerCa::GetInstance();
        ret = ca != nullptr ? ca->GetCaCertPath(msg->params[1], record) : CERT_ERR_FAIL;
    } else if (fileType == CERT_FILE_TYPE_CRL) {
        CertManagerCrl *crl = CertManagerCrl::GetInstance();
        ret = crl != nullptr ? crl->GetCrlPath(CertKindPair{fileType, msg->params[1]}, record) : CERT_ERR_FAIL;
    } else {
        CERT_SRV_LOG(CERT_SRV_ERR, "error certFileType:%u", fileType);
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "get cert path: result:%u", ret);
    // On failure the client gets only the result word. The record may be partly filled by then, so
    // it is wiped before the free.
    if (ret != 0u) {
        OPENSSL_cleanse(rsp, kPathRspLen);
        std::free(rsp);
        CertSendRspResult(msg, ret);
        return;
    }
    const uint32_t head[3] = {0u, kCertPathRecordLen, 0u};
    std::memcpy(rsp, head, sizeof(head));
    const uint32_t sendRet = OsMsgSynSendResp(msg, rsp, kPathRspLen);
    CERT_SRV_LOG(CERT_SRV_INFO, "send resp [%d].", static_cast<int>(sendRet));
    // The record has a password field, so the whole reply is cleared once the send no longer needs
    // it, whether or not the send worked.
    OPENSSL_cleanse(rsp, kPathRspLen);
    CertWipeCheckRun(rsp, kPathRspLen);
    std::free(rsp);
}

void MsgVerifyCert(TagMsgBlock *msg)
{
    CertFilePathInfo paths{};
    if (ParseCertVerifyMsgData(static_cast<const uint8_t *>(msg->data), msg->dataLen, &paths) != 0u) {
        CertSendRspResult(msg, CERT_ERR_FAIL);
        return;
    }
    CertVerifyResult result{};
    // Preset to 1, so when an earlier check fails and the revocation step is skipped, the reply
    // still says 1 here unless that check changed it.
    result.crlVerifyValid = 1u;
    // The certificate itself, then its key, then the revocation lists; the first failure answers.
    const std::string certPath(paths.certFileName, strnlen(paths.certFileName, sizeof(paths.certFileName)));
    uint32_t ret = CheckCaCertFile(certPath, &result);
    if (ret == 0u) {
        ret = CheckCertFileKeyMatch(paths, &result);
    }
    if (ret == 0u) {
        CertManagerCrl *crl = CertManagerCrl::GetInstance();
        ret = crl != nullptr ? crl->CheckCertRevoked(certPath, &result) : CERT_ERR_FAIL;
    }
    // Only now, because the key match above still needs the paths and the password. The request
    // data holds a second copy of the same record, so it is wiped too.
    OPENSSL_cleanse(&paths, sizeof(paths));
    if (msg->data != nullptr) {
        OPENSSL_cleanse(msg->data, msg->dataLen);
    }
    uint8_t rsp[kVerifyRspLen] = {};
    // The first word is the code of the first failed check, or 0. The result structure follows
    // even on failure, so the client also gets what the checks noted up to that point.
    const uint32_t head[3] = {ret, sizeof(CertVerifyResult), 0u};
    std::memcpy(rsp, head, sizeof(head));
    std::memcpy(rsp + CERT_RSP_HEAD_LEN, &result, sizeof(result));
    if (OsMsgSynSendResp(msg, rsp, sizeof(rsp)) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "send resp fail.");
    }
}

}  // namespace cert
