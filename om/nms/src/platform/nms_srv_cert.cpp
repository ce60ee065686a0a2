// The device-management platform's certificate of this terminal (service type 266), copied
// from the certificate service into the service's own file whenever the certificate service
// announces a new one. The file is replaced through a new file beside it, so a link planted at
// its name is never followed and a failed write leaves the earlier file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <mutex>
#include <string>
#include <vector>

#include "nms_internal.h"
#include "vyra_om_cert_client.h"

namespace {

// Fetches the platform certificate, stores it on disk and remembers its id for callers of
// NmsSrvCertId. GetSrvCert asks for the expected size first, then for the certificate, writes the
// text through WriteAtomically and only after that derives the id. The mutex guards the id alone,
// so a reader waits at most for a short string copy, not for file or certificate calls.
std::mutex g_idMu;
std::string g_certId;

bool MakeDirs(const std::string &dir)
{
    // Creates each prefix in turn: for "/a/b" the search from position 1 skips the leading slash
    // and gives "/a", then npos gives "/a/b". A directory that already exists counts as made.
    std::string path;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1u);
        path = dir.substr(0, pos);
        if (path.empty()) {
            continue;
        }
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

bool WriteAtomically(const std::string &path, const char *text, size_t len)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || !MakeDirs(path.substr(0, slash))) {
        return false;
    }
    std::string tmp = path + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    // The temporary file lies in the target's directory because rename replaces a file in one step
    // only within one file system.
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < len) {
        const ssize_t n = write(fd, text + done, len - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && fsync(fd) == 0;
    // close stands first so that the descriptor is released even when an earlier step failed.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(name.data(), path.c_str()) != 0) {
        (void)unlink(name.data());
        return false;
    }
    return true;
}

}  // namespace

std::string NmsSrvCertId()
{
    std::lock_guard<std::mutex> hold(g_idMu);
    return g_certId;
}

extern "C" uint32_t GetSrvCert(void)
{
    uint32_t sizes[3] = {0u, 0u, 0u};
    uint32_t ret = VyraOmCertGetExpectedSrvCertSize(NMS_CERT_SRV_TYPE_PLATFORM, sizes);
    if (ret != 0u || sizes[0] == 0u || sizes[0] > NMS_CERT_FILE_MAX) {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmCertGetExpectedSrvCertSize fail:%u", ret != 0u ? ret : sizes[0]);
        return 1u;
    }
    std::vector<uint8_t> buf(NMS_CERT_FILE_MAX + 1u, 0u);
    CertSrvFiles files;
    std::memset(&files, 0, sizeof(files));
    files.cert = buf.data();
    files.certLen = sizes[0];
    if (VyraOmCertGetServiceCert(NMS_CERT_SRV_TYPE_PLATFORM, &files) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmCertGetServiceCert fail");
        return 1u;
    }
    char path[NMS_CFG_PATH_LEN * 2];
    if (GetNmsCertSrvFilePath(path, sizeof(path)) != 0u) {
        return 1u;
    }
    // The stored text ends at the first NUL, or at the announced size if there is none; the id is
    // computed from the same bytes.
    const size_t len = strnlen(reinterpret_cast<const char *>(buf.data()), sizes[0]);
    if (!WriteAtomically(path, reinterpret_cast<const char *>(buf.data()), len)) {
        NMS_LOG(NMS_LOG_ERROR, "open cert file fail");
        return 1u;
    }
    char id[256] = {};
    CertBuf in{buf.data(), static_cast<uint32_t>(len)};
    CertBuf out{reinterpret_cast<uint8_t *>(id), sizeof(id)};
    if (VyraOmCertGetCertId(&in, &out) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "VyraOmCertGetCertId fail!");
        return 1u;
    }
    std::lock_guard<std::mutex> hold(g_idMu);
    g_certId.assign(id, strnlen(id, sizeof(id)));
    return 0u;
}
