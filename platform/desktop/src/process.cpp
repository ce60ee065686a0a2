// Detached program starts and the on-screen keyboard.
//
// A detached program runs in a session of its own as the grandchild of the caller, so it
// outlives the caller and is never left as the caller's zombie. Its arguments go straight to
// exec: no shell ever reads them.
#include "vyra_desktop.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool ReadFull(int fd, void *buf, size_t size)
{
    auto *p = static_cast<char *>(buf);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

const char *const kKeyboards[] = {"onboard", "florence", "matchbox-keyboard", "xvkbd"};

}  // namespace

extern "C" int VyraDeskStartDetached(const char *path, const char *const *argv, int32_t *pid)
{
    if (path == nullptr || path[0] == '\0') {
        return VYRA_DESK_ERR_PARAM;
    }
    const char *const defaultArgv[] = {path, nullptr};
    char *const *args = const_cast<char *const *>(argv != nullptr ? argv : defaultArgv);
    // The child reports the grandchild's id on one pipe; the grandchild either closes the other by
    // exec or sends its errno there. Two pipes, because the grandchild may fail and write before
    // the child has written the id.
    int idPipe[2];
    int errPipe[2];
    if (::pipe2(idPipe, O_CLOEXEC) != 0) {
        return VYRA_DESK_ERR_RESOURCE;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(idPipe[0]);
        ::close(idPipe[1]);
        return VYRA_DESK_ERR_RESOURCE;
    }
    pid_t child = ::fork();
    if (child < 0) {
        ::close(idPipe[0]);
        ::close(idPipe[1]);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        return VYRA_DESK_ERR_RESOURCE;
    }
    if (child == 0) {
        ::close(idPipe[0]);
        ::close(errPipe[0]);
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0) {
            int32_t id = grandchild > 0 ? grandchild : -1;
            (void)::write(idPipe[1], &id, sizeof id);
            ::_exit(0);
        }
        ::close(idPipe[1]);
        ::execv(path, args);
        int err = errno;
        (void)::write(errPipe[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(idPipe[1]);
    ::close(errPipe[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int32_t id = -1;
    int execErr = 0;
    bool haveId = ReadFull(idPipe[0], &id, sizeof id);
    ::close(idPipe[0]);
    bool failed = haveId && id >= 0 && ReadFull(errPipe[0], &execErr, sizeof execErr);
    ::close(errPipe[0]);
    if (!haveId || id < 0) {
        return VYRA_DESK_ERR_RESOURCE;
    }
    if (failed) {
        return execErr == ENOENT || execErr == EACCES ? VYRA_DESK_ERR_PARAM : VYRA_DESK_ERR_RESOURCE;
    }
    if (pid != nullptr) {
        *pid = id;
    }
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskFindOnScreenKeyboard(char *path, size_t size)
{
    if (path == nullptr || size == 0) {
        return 0;
    }
    path[0] = '\0';
    const char *env = std::getenv("PATH");
    std::string dirs = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    for (const char *name : kKeyboards) {
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos) {
                end = dirs.size();
            }
            std::string dir = dirs.substr(start, end - start);
            start = end + 1;
            if (dir.empty() || dir[0] != '/') {
                continue;  // relative entries would depend on where the program stands
            }
            std::string candidate = dir + "/" + name;
            struct stat st;
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0 && candidate.size() < size) {
                std::memcpy(path, candidate.c_str(), candidate.size() + 1);
                return 1;
            }
        }
    }
    return 0;
}

extern "C" int VyraDeskStartOnScreenKeyboard(void)
{
    char path[VYRA_DESK_PATH_MAX];
    if (VyraDeskFindOnScreenKeyboard(path, sizeof path) != 1) {
        return VYRA_DESK_ERR_PARAM;
    }
    return VyraDeskStartDetached(path, nullptr, nullptr);
}
