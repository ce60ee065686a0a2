// After a certificate archive was unpacked: its content verified and imported through the
// certificate service (CA certificates by directory, the server and GM certificates with their
// key passwords), or revocation lists copied into the import tree.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "nms_internal.h"
#include "vyra_login_client.h"
#include "vyra_om_cert_client.h"
#include "vyra_om_cust_util.h"

namespace {

constexpr size_t kPathMax = 511u;
constexpr uint32_t kTokenLen = 256u;

struct SrvCertKind {
    const char *dir;
    const char *cert;
    const char *key;
    uint32_t srvType;
};
const SrvCertKind kSrvKinds[3] = {
    {"inCertificate", "equip.pem", "equip_key.pem", 0x107u},
    {"smCertificate", "equip_fernvault.pem", "equip_key_fernvault.pem", 0x104u},
    {"smCertificate", "equip_fernvault_enc.pem", "equip_key_fernvault_enc.pem", 0x103u},
};

bool SetField(char *field, size_t width, const std::string &text)
{
    if (text.size() >= width) {
        return false;
    }
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), text.size());
    return true;
}

uint64_t NowSec() { return static_cast<uint64_t>(std::time(nullptr)); }

bool CopyFile(const std::string &from, const std::string &to)
{
    FILE *in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0) {
        std::fclose(in);
        return false;
    }
    char buf[8192];
    bool ok = true;
    for (size_t n = std::fread(buf, 1, sizeof(buf), in); n > 0u; n = std::fread(buf, 1, sizeof(buf), in)) {
        if (write(fd, buf, n) != static_cast<ssize_t>(n)) {
            ok = false;
            break;
        }
    }
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    close(fd);
    return ok;
}

// Regular files of from whose names contain one of the fragments, copied into to.
uint32_t CopyFiles(const std::string &from, const std::string &to, const char *a, const char *b)
{
    DIR *dir = opendir(from.c_str());
    if (dir == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "OsOpenDir %s fail.", from.c_str());
        return 1u;
    }
    for (dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
        if (std::strstr(e->d_name, a) == nullptr && std::strstr(e->d_name, b) == nullptr) {
            continue;
        }
        struct stat st;
        const std::string src = NmsJoinPath(from, e->d_name);
        if (lstat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        if (!CopyFile(src, NmsJoinPath(to, e->d_name))) {
            NMS_LOG(NMS_LOG_ERROR, "OsCopyFile fail %d", -1);
        }
    }
    closedir(dir);
    return 0u;
}

}  // namespace

std::string NmsCertImportRoot()
{
    const char *storage = VyraOmCustUtilGetStoragePath();
    if (storage == nullptr || *storage == '\0') {
        return std::string();
    }
    const std::string root = NmsJoinPath(storage, "OmDownloadCert");
    return root.size() <= kPathMax ? root : std::string();
}

uint32_t OmNmsRestCheckCaCert(const std::string &extractRoot)
{
    const std::string dirPath = NmsJoinPath(extractRoot, "root");
    DIR *dir = opendir(dirPath.c_str());
    if (dir == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "[OmNmsRestCheckCaCert]OsOpenDir %s fail.", dirPath.c_str());
        return 1u;
    }
    uint32_t valid = 0u;
    for (dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
        if (std::strstr(e->d_name, ".pem") == nullptr && std::strstr(e->d_name, ".PEM") == nullptr) {
            continue;
        }
        CertFilePathInfo path{};
        CertVerifyResult out{};
        if (!SetField(path.certFileName, sizeof(path.certFileName), NmsJoinPath(dirPath, e->d_name))) {
            continue;
        }
        if (access(path.certFileName, F_OK) != 0) {
            NMS_LOG(NMS_LOG_ERROR, "ca cert not exist");
            continue;
        }
        if (VyraOmCertVerify(&path, &out) != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "VyraOmCertVerify failed");
            continue;
        }
        out.issuerName[sizeof(out.issuerName) - 1u] = '\0';
        NMS_LOG(NMS_LOG_INFO,
                "verify cert issuerName:%s, expire:%llu, isPubKeyLenValid:%u, isSignAlgValid:%u, isRootCert:%u, "
                "isGmCert:%u, crlVerifyValid:%u, isPrivkeyPwdMatch:%u",
                out.issuerName, static_cast<unsigned long long>(out.expire), out.isPubKeyLenValid, out.isSignAlgValid,
                out.isRootCert, out.isGmCert, out.crlVerifyValid, out.isPrivkeyPwdMatch);
        const uint64_t now = NowSec();
        if (out.isRootCert == 0u) {
            NMS_LOG(NMS_LOG_ERROR, "check isRootCert failed");
        } else if (out.expire < now) {
            NMS_LOG(NMS_LOG_ERROR, "cert overdued expire:%lld curtime:%llu", static_cast<long long>(out.expire),
                    static_cast<unsigned long long>(now));
        } else {
            ++valid;
        }
    }
    closedir(dir);
    if (valid == 0u) {
        NMS_LOG(NMS_LOG_ERROR, "[OmNmsRestCheckCaCert]no valid cert");
        NMS_LOG(NMS_LOG_ERROR, "Verify CaCertList failed");
        return 1u;
    }
    return 0u;
}

uint32_t OmNmsRestDoImportCaCert(const std::string &extractRoot, const std::string &importRoot,
                                 CertUpdateResult *result, uint32_t platform)
{
    const std::string target = NmsJoinPath(importRoot, "root");
    if (OmNmsRestPrepareDir(target.c_str(), true) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "create download ca cert path failed");
        return 1u;
    }
    if (CopyFiles(NmsJoinPath(extractRoot, "root"), target, ".pem", ".PEM") != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "[OmNmsRestDoImportCaCert]OsOpenDir %s fail.", NmsJoinPath(extractRoot, "root").c_str());
        (void)OmNmsRestRemovePath(target.c_str());
        return 1u;
    }
    CertFileTypeInfo kind{};
    kind.certFileType = CERT_FILE_TYPE_CA;
    kind.platform = platform;
    kind.typeNum = 0u;
    CertFilePathInfo path{};
    if (!SetField(path.certFileName, sizeof(path.certFileName), target)) {
        return 1u;
    }
    const uint32_t ret = VyraOmCertImportByPath(&kind, &path);
    explicit_bzero(&path, sizeof(path));
    if (ret != 0u) {
        // The folder holds only what the store refused: it does not wait for the next download.
        NMS_LOG(NMS_LOG_ERROR, "VyraOmCertImportByPath failed");
        (void)OmNmsRestRemovePath(target.c_str());
        return 1u;
    }
    NMS_LOG(NMS_LOG_INFO, "VyraOmCertImportByPath success");
    (void)SetField(result->caDir, sizeof(result->caDir), target);
    return 0u;
}

namespace {

const char *SrvPassword(const CertUpdateResult *result, uint32_t type)
{
    return type == 0u ? result->serverPwd : result->gmPwd;
}

uint32_t CheckSrvCert(const std::string &extractRoot, const CertUpdateResult *result, uint32_t type)
{
    const SrvCertKind &k = kSrvKinds[type];
    const std::string dir = NmsJoinPath(extractRoot, k.dir);
    CertFilePathInfo path{};
    CertVerifyResult out{};
    uint32_t ret = 1u;
    const char *pwd = SrvPassword(result, type);
    if (!SetField(path.certFileName, sizeof(path.certFileName), NmsJoinPath(dir, k.cert)) ||
        !SetField(path.keyFileName, sizeof(path.keyFileName), NmsJoinPath(dir, k.key))) {
        NMS_LOG(NMS_LOG_ERROR, "Get Server Cert Path failed");
    } else if (access(path.certFileName, F_OK) != 0 || access(path.keyFileName, F_OK) != 0) {
        NMS_LOG(NMS_LOG_ERROR, "server cert not exist");
    } else if (strnlen(pwd, 128u) >= sizeof(path.keyPwd)) {
        NMS_LOG(NMS_LOG_ERROR, "strcpy failed");
    } else {
        std::memcpy(path.keyPwd, pwd, strnlen(pwd, 128u));
        const uint32_t v = VyraOmCertVerify(&path, &out);
        const uint64_t now = NowSec();
        if (v != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "VyraOmCertVerify failed");
        } else if (out.isPrivkeyPwdMatch == 0u) {
            NMS_LOG(NMS_LOG_ERROR, "check isPrivkeyPwdMatch failed");
        } else if (out.expire < now) {
            NMS_LOG(NMS_LOG_ERROR, "cert overdued expire:%lld curtime:%llu", static_cast<long long>(out.expire),
                    static_cast<unsigned long long>(now));
        } else {
            ret = 0u;
        }
    }
    explicit_bzero(&path, sizeof(path));
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "Server Cert check failed, type=%u", type);
    }
    return ret;
}

uint32_t ImportSrvCert(const std::string &extractRoot, const std::string &importRoot, CertUpdateResult *result,
                       uint32_t type, bool recreate)
{
    const SrvCertKind &k = kSrvKinds[type];
    const std::string from = NmsJoinPath(extractRoot, k.dir);
    const std::string to = NmsJoinPath(importRoot, k.dir);
    if (OmNmsRestPrepareDir(to.c_str(), recreate) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "create download server cert path failed");
        return 1u;
    }
    const std::string cert = NmsJoinPath(to, k.cert);
    const std::string key = NmsJoinPath(to, k.key);
    // A refused certificate and its key do not stay in the import tree.
    auto removeCopies = [&] {
        (void)unlink(cert.c_str());
        (void)unlink(key.c_str());
    };
    if (!CopyFile(NmsJoinPath(from, k.cert), cert) || !CopyFile(NmsJoinPath(from, k.key), key)) {
        NMS_LOG(NMS_LOG_ERROR, "OsCopyFile fail %d", -1);
        removeCopies();
        return 1u;
    }
    const char *pwd = SrvPassword(result, type);
    CertFileTypeInfo kind{};
    kind.certFileType = CERT_FILE_TYPE_SERVER;
    kind.platform = 2u;
    kind.typeNum = 1u;
    kind.srvTypes[0] = k.srvType;
    CertFilePathInfo path{};
    if (!SetField(path.certFileName, sizeof(path.certFileName), cert) ||
        !SetField(path.keyFileName, sizeof(path.keyFileName), key) || strnlen(pwd, 128u) >= sizeof(path.keyPwd)) {
        NMS_LOG(NMS_LOG_ERROR, "strcpy failed");
        removeCopies();
        return 1u;
    }
    std::memcpy(path.keyPwd, pwd, strnlen(pwd, 128u));
    const uint32_t ret = VyraOmCertImportByPath(&kind, &path);
    explicit_bzero(&path, sizeof(path));
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmCertImportByPath failed");
        removeCopies();
        return 1u;
    }
    char *certField = type == 0u ? result->serverCert : type == 1u ? result->gmSignCert : result->gmEncCert;
    char *keyField = type == 0u ? result->serverKey : type == 1u ? result->gmSignKey : result->gmEncKey;
    (void)SetField(certField, 512u, cert);
    (void)SetField(keyField, 512u, key);
    return 0u;
}

uint32_t ImportCerts(const std::string &extractRoot, const std::string &importRoot, const CertUpdateRequest &req,
                     CertUpdateResult *result, uint32_t platform)
{
    bool caOk = false;
    if (req.getCaCert != 0u) {
        caOk = OmNmsRestCheckCaCert(extractRoot) == 0u;
        if (!caOk) {
            NMS_LOG(NMS_LOG_ERROR, "Verify CaCerts failed, but continue with server cert import");
        }
    }
    if (req.getClientCert != 0u && CheckSrvCert(extractRoot, result, 0u) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "Verify server cert failed");
        NMS_LOG(NMS_LOG_ERROR, "Verify Server And Gm Certs failed");
        return 1u;
    }
    if (req.getGmCert != 0u) {
        if (CheckSrvCert(extractRoot, result, 1u) != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "Verify GM sign cert failed");
            NMS_LOG(NMS_LOG_ERROR, "Verify Server And Gm Certs failed");
            return 1u;
        }
        if (CheckSrvCert(extractRoot, result, 2u) != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "Verify GM enc cert failed");
            NMS_LOG(NMS_LOG_ERROR, "Verify Server And Gm Certs failed");
            return 1u;
        }
    }
    bool any = false;
    if (caOk) {
        any = OmNmsRestDoImportCaCert(extractRoot, importRoot, result, platform) == 0u || any;
    }
    if (req.getClientCert != 0u) {
        any = ImportSrvCert(extractRoot, importRoot, result, 0u, true) == 0u || any;
    }
    if (req.getGmCert != 0u) {
        any = ImportSrvCert(extractRoot, importRoot, result, 1u, true) == 0u || any;
        any = ImportSrvCert(extractRoot, importRoot, result, 2u, false) == 0u || any;
    }
    return any ? 0u : 1u;
}

}  // namespace

uint32_t OmNmsRestCheckCertInfo(const CertUpdateRequest &req, CertUpdateResult *result, uint32_t platform)
{
    char zip[sizeof(result->zipPath) + 1u] = {};
    std::memcpy(zip, result->zipPath, sizeof(result->zipPath));
    // Downloads may overlap (a platform-directed one beside a client's): unpacking and import
    // share the trees, so one archive goes through both at a time.
    std::lock_guard<std::mutex> hold(NmsCertTreeMutex());
    if (NmsCertCheckAndUnpack(zip, req.getCrlCert != 0u) != 0u) {
        return 1u;
    }
    if (req.autoImport == 0u) {
        NMS_LOG(NMS_LOG_INFO, "no need auto import cert");
        return 0u;
    }
    const std::string extractRoot = NmsCertExtractRoot();
    const std::string importRoot = NmsCertImportRoot();
    if (importRoot.empty() || OmNmsRestPrepareDir(importRoot.c_str(), false) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, importRoot.empty() ? "get download cert path failed" : "create download cert path failed");
        NMS_LOG(NMS_LOG_ERROR, "import cert failed");
        (void)OmNmsRestRemovePath(extractRoot.c_str());
        return 1u;
    }
    char token[kTokenLen] = {};
    if (VyraLoginGetConfToken(token, sizeof(token)) != LOGIN_OK) {
        std::memset(token, 0, sizeof(token));
    }
    const bool hasToken = token[0] != '\0';
    explicit_bzero(token, sizeof(token));
    uint32_t ret = 0u;
    if (req.getCrlCert != 0u) {
        const std::string crl = NmsJoinPath(importRoot, "crl");
        if (OmNmsRestPrepareDir(crl.c_str(), true) != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "create download crl cert path failed");
            ret = 1u;
        } else if (CopyFiles(NmsJoinPath(extractRoot, "crl"), crl, ".crl", ".CRL") != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "[OmNmsRestImportCrlCert]OsOpenDir %s fail.", NmsJoinPath(extractRoot, "crl").c_str());
            ret = 1u;
        } else {
            (void)SetField(result->crlDir, sizeof(result->crlDir), crl);
        }
    } else if (!hasToken) {
        ret = OmNmsRestCheckCaCert(extractRoot);
        if (ret != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "Verify CaCerts failed");
        } else {
            ret = OmNmsRestDoImportCaCert(extractRoot, importRoot, result, platform);
        }
    } else {
        ret = ImportCerts(extractRoot, importRoot, req, result, platform);
    }
    // What was unpacked goes whatever the outcome: files of a refused archive must not wait in
    // the tree for the next download.
    (void)OmNmsRestRemovePath(extractRoot.c_str());
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "import cert failed");
        return 1u;
    }
    (void)OmNmsRestRemovePath(zip);
    std::memset(result->zipPath, 0, sizeof(result->zipPath));
    return 0u;
}
