/*
 * Folder creation of the certificate store.
 */
#include <errno.h>
#include <sys/stat.h>

#include "cert_frame.h"

namespace cert {

uint32_t MultiCreateDir(const std::string &path, uint32_t mode)
{
    if (path.empty()) {
        return 1u;
    }
    // Every prefix ending before a '/' is a parent; the path itself is created last.
    for (size_t pos = path.find('/', 1u); ; pos = path.find('/', pos + 1u)) {
        const std::string part = pos == std::string::npos ? path : path.substr(0, pos);
        if (!part.empty() && mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            CERT_SRV_LOG(CERT_SRV_ERR, "mkdir fail, errno %d", errno);
            return 1u;
        }
        if (pos == std::string::npos) {
            break;
        }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return 1u;
    }
    // The umask of the process must not narrow or widen what the store asks for.
    return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0u : 1u;
}

}  // namespace cert
