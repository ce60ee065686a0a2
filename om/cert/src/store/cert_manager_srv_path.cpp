// Service certificates named by file paths: the import by path, the paths (with the clear key
// password) of a service type's certificate, and the check that a certificate file and a key
// file belong together.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cert_file.h"
#include "cert_file_operator.h"
#include "cert_frame.h"
#include "cert_manager_srv.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_om_keym_client.h"

namespace cert {

namespace {

// Overwrites the content before clear(), which would only reset the length. The test for empty
// avoids handing a zero-length range to the wipe.
void WipeString(std::string *s)
{
    if (!s->empty()) {
        OPENSSL_cleanse(&(*s)[0], s->size());
    }
    s->clear();
}

/* What one import by path holds; every clear byte wiped when it goes. */
struct PathImportBuffers {
    std::string certPath;
    std::string cert;
    std::string keyPath;
    std::string key;
    std::string pwd;
    std::vector<uint32_t> types;
    // Runs on every return path of the functions that own such an object, so their early returns
    // need no cleanup of their own. Only the key and the password are wiped; paths and certificate
    // are not secret.
    ~PathImportBuffers()
    {
        WipeString(&key);
        WipeString(&pwd);
    }
};

uint32_t ReadImportCertFile(const char *path, PathImportBuffers *b)
{
    if (path[0] == '\0') {
        CERT_SRV_LOG(CERT_SRV_ERR, "filename empty");
        return kCertErrNoCert;
    }
    b->certPath = path;
    if (CertReadFileQuiet(b->certPath, &b->cert) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read file err %s", BaseName(b->certPath).c_str());
        return kCertErrNoCert;
    }
    return 0u;
}

// An empty path, an empty file and a failed read all give kCertErrKeyExamine, so on success the
// key holds at least the bytes of a non-empty file.
uint32_t ReadImportKeyFile(const char *path, PathImportBuffers *b)
{
    if (path[0] == '\0') {
        CERT_SRV_LOG(CERT_SRV_ERR, "prvKeyPath empty");
        return kCertErrKeyExamine;
    }
    b->keyPath = path;
    if (CertGetFileSize(b->keyPath) == 0u || CertReadFileBytes(b->keyPath, &b->key) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read file err %s", BaseName(b->keyPath).c_str());
        return kCertErrKeyExamine;
    }
    return 0u;
}

}  // namespace

// Path-based counterpart of ImportCert. The files are read before the selector is checked, so a
// missing file is reported ahead of a bad type or a full store. Unsupported types and kinds give
// kCertErrFlag here, where ImportCert returns 1.
uint32_t CertManagerSrv::ImportCertByPath(const CertImportSelector &selector, const CertFilePathInfo &paths)
{
    PathImportBuffers b;
    uint32_t ret = ReadImportCertFile(paths.certFileName, &b);
    if (ret != 0u) {
        return ret;
    }
    ret = ReadImportKeyFile(paths.keyFileName, &b);
    if (ret != 0u) {
        return ret;
    }
    // strnlen stops at the end of the field, so a password that fills it without a terminator is
    // still read within bounds.
    b.pwd.assign(paths.keyPwd, strnlen(paths.keyPwd, sizeof(paths.keyPwd)));
    // Must come before the copy below, which reads typeNum entries from selector.types. A count
    // equal to kCertListTypeMax is refused too.
    if (selector.typeNum >= kCertListTypeMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "certTypeNum[%u] err", selector.typeNum);
        return 1u;
    }
    b.types.assign(selector.types, selector.types + selector.typeNum);
    CERT_SRV_LOG(CERT_SRV_INFO, "import: srv cert start: input %d|%d|%d|%u|%u|%u", static_cast<int>(selector.kind),
                 static_cast<int>(selector.platform), static_cast<int>(selector.typeNum),
                 static_cast<uint32_t>(b.cert.size()), static_cast<uint32_t>(b.key.size()),
                 static_cast<uint32_t>(b.pwd.size()));
    if (selector.kind > kCertKindJks || selector.platform > 2u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import srv fail: error input type:%d|%d", static_cast<int>(selector.kind),
                     static_cast<int>(selector.platform));
        return kCertErrFlag;
    }
    const uint32_t n = GetCertNumOfPlatform(0u);
    if (n >= kSrvCertMax) {
        CERT_SRV_LOG(CERT_SRV_ERR, "import: cur cert size %u out of max %d", n, static_cast<int>(kSrvCertMax));
        return kCertErrCountMax;
    }
    for (uint32_t i = 0; i < selector.typeNum; ++i) {
        if (!IsRequestSrvType(selector.types[i])) {
            CERT_SRV_LOG(CERT_SRV_ERR, "import: certFlag[%u] 0x%x error", i, selector.types[i]);
            return kCertErrFlag;
        }
    }
    if (selector.kind == kCertKindJks) {
        return 1u;
    }
    // Owns nothing: its pointers lead into b, which must stay alive and unchanged until
    // ImportSrvCert returns. The destructor of b then wipes the key and password that info pointed
    // to.
    CertSrvImportInfo info;
    info.srcPath = b.certPath.c_str();
    info.srcPathLen = static_cast<uint32_t>(b.certPath.size());
    info.srvTypes = b.types.empty() ? nullptr : b.types.data();
    info.srvTypeNum = static_cast<uint32_t>(b.types.size());
    info.certData = b.cert.c_str();
    info.certLen = static_cast<uint32_t>(b.cert.size());
    info.keyData = b.key.empty() ? nullptr : &b.key[0];
    info.keyLen = static_cast<uint32_t>(b.key.size());
    info.keyPath = b.keyPath.c_str();
    info.keyPathLen = static_cast<uint32_t>(b.keyPath.size());
    info.pwd = b.pwd.empty() ? nullptr : &b.pwd[0];
    info.pwdLen = static_cast<uint32_t>(b.pwd.size());
    return ImportSrvCert(CertKindPair{selector.kind, selector.platform}, &info, true, false, 0u);
}

// Goes from the type to the certificate key through certFlagMap_ and from there to the record. The
// lock is held to the end because rec refers into the map.
uint32_t CertManagerSrv::GetSrvCertBySrvType(uint32_t type, CertFilePathInfo *out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    auto holder = certFlagMap_.find(type);
    if (holder == certFlagMap_.end()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get srv cert:not find %u", type);
        return kCertErrNoCert;
    }
    auto it = Map(0u).find(holder->second);
    if (it == Map(0u).end() || it->second == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "get srv cert:certInfo null");
        return kCertErrNoCert;
    }
    const CertificateInfo &rec = *it->second;
    auto copy = [](char *field, size_t cap, const std::string &text) {
        // One byte is kept for the terminator: an 8-byte field takes at most 7 characters and a
        // longer text is cut.
        const size_t n = std::min(text.size(), cap - 1u);
        std::memcpy(field, text.data(), n);
        field[n] = '\0';
    };
    copy(out->certFileName, sizeof(out->certFileName), rec.certFileName);
    copy(out->keyFileName, sizeof(out->keyFileName), rec.prvKeyFileName);
    // With the TEE enabled only types from kSrvType8021X to kSrvTypeSign get a password; for the
    // others the call succeeds with the paths alone.
    if (CertXml::Instance().EnableTEE() && (type < kSrvType8021X || type > kSrvTypeSign)) {
        return 0u;
    }
    uint8_t encoded[kPwdEncodeMax + 1u] = {};
    uint32_t encodedLen = 0;
    uint32_t ret = 0u;
    if (ReadSrvCertKeyPwd(rec, encoded, sizeof(encoded), &encodedLen) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read srv cert pwdEncode failed!");
        ret = kCertErrNoCert;
    } else {
        // The client may fill its whole plain field; only what the record's field holds is kept.
        std::vector<char> plain(KEYM_PLAIN_MAX, 0);
        uint32_t plainLen = sizeof(out->keyPwd);
        if (VyraOmKeymDecrypt(CERT_KEYM_KEY_ID, encoded, encodedLen, plain.data(), &plainLen) != 0u) {
            CERT_SRV_LOG(CERT_SRV_ERR, "keym decrypt error");
            ret = kCertErrNoCert;
        } else {
            // The scan is bounded by the reported length and the buffer size, so it needs no
            // terminator. For a 33-byte password field, 32 characters would pass and 33 would be
            // refused.
            const size_t n = strnlen(plain.data(), std::min<size_t>(plainLen, plain.size()));
            // A password cut to the field would not open the key: none is handed out instead.
            if (n >= sizeof(out->keyPwd)) {
                CERT_SRV_LOG(CERT_SRV_ERR, "get srv cert: key pwd len %u out of max %u", static_cast<uint32_t>(n),
                             static_cast<uint32_t>(sizeof(out->keyPwd) - 1u));
                ret = kCertErrNoCert;
            } else {
                std::memcpy(out->keyPwd, plain.data(), n);
            }
        }
        // Both the clear and the encoded password are wiped whether or not decryption succeeded,
        // so neither stays behind in freed heap or stack memory.
        OPENSSL_cleanse(plain.data(), plain.size());
    }
    OPENSSL_cleanse(encoded, sizeof(encoded));
    // On failure the caller gets no password, though the two paths filled in earlier remain.
    if (ret != 0u) {
        OPENSSL_cleanse(out->keyPwd, sizeof(out->keyPwd));
    }
    return ret;
}

// The answer is in result->isPrivkeyPwdMatch; the return value only says whether the check could
// be made. A key that does not match thus returns 0 with the field at 0. The caller must have set
// isRootCert and isGmCert beforehand, as they steer the check.
uint32_t CheckCertFileKeyMatch(const CertFilePathInfo &paths, CertVerifyResult *result)
{
    // A root certificate is accepted without a key, and isPrivkeyPwdMatch keeps the value it came
    // with.
    if (result->isRootCert != 0u) {
        return 0u;
    }
    // An empty password is refused as well, so a key file without one cannot be checked here. It
    // also ensures that b.pwd has a first character when its address is taken below.
    if (paths.keyFileName[0] == '\0' || paths.keyPwd[0] == '\0') {
        return kCertErrKeyExamine;
    }
    PathImportBuffers b;
    b.certPath = paths.certFileName;
    b.keyPath = paths.keyFileName;
    if (CertReadFileQuiet(b.certPath, &b.cert) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read cert file fail:%s", b.certPath.c_str());
        return kCertErrParse;
    }
    if (CertReadFileBytes(b.keyPath, &b.key) != 0u) {
        CERT_SRV_LOG(CERT_SRV_ERR, "read cert key fail:%s", b.keyPath.c_str());
        return kCertErrParse;
    }
    b.pwd.assign(paths.keyPwd, strnlen(paths.keyPwd, sizeof(paths.keyPwd)));
    CertSrvImportInfo info;
    info.srcPath = b.certPath.c_str();
    info.srcPathLen = static_cast<uint32_t>(b.certPath.size());
    info.certData = b.cert.c_str();
    info.certLen = static_cast<uint32_t>(b.cert.size());
    info.keyData = &b.key[0];
    info.keyLen = static_cast<uint32_t>(b.key.size());
    info.keyPath = b.keyPath.c_str();
    info.keyPathLen = static_cast<uint32_t>(b.keyPath.size());
    info.pwd = &b.pwd[0];
    info.pwdLen = static_cast<uint32_t>(b.pwd.size());
    uint32_t check = 1u;
    // The same check runs in either case; only the operator differs, matching the choice
    // SrvOperator makes for imports.
    if (result->isGmCert != 0u) {
        CertFileGmOperator op(kCertKindServer, 0u);
        check = op.CheckKeyBeforeSave(info, true);
    } else {
        CertFileOperator op(kCertKindServer, 0u);
        check = op.CheckKeyBeforeSave(info, true);
    }
    result->isPrivkeyPwdMatch = check == 0u ? 1u : 0u;
    return 0u;
}

}  // namespace cert
