// Path operations: directories, access, rename, copy, links, full paths, status, space.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_file_internal.h"
#include "vyra_os_file.h"

using vyra_os_file::CheckPath;

namespace {

// Each path function checks its arguments with CheckPath, makes the system call, and folds the
// outcome into a small return code, leaving the reason in errno. CheckPath's results usually pass
// straight through: -1 for a missing path, 1 for malformed UTF-8. OsCopyFile and OsRelPath instead
// report every failure as 1. Relative paths are joined to the working directory by CurrentDir and
// tidied as text by Normalise. The code holds no state of its own, but OsChDir moves the working
// directory of the whole process, which OsGetCwd and OsRelPath then read.
void FillStat(const struct stat &s, OsStat *st)
{
    std::memset(st, 0, sizeof(*st));
    st->dev = static_cast<uint64_t>(s.st_dev);
    st->ino = static_cast<uint64_t>(s.st_ino);
    st->mode = static_cast<uint32_t>(s.st_mode);
    st->nlink = static_cast<int32_t>(s.st_nlink);
    st->uid = static_cast<int32_t>(s.st_uid);
    st->gid = static_cast<int32_t>(s.st_gid);
    st->size = static_cast<int64_t>(s.st_size);
    st->atime = static_cast<int64_t>(s.st_atim.tv_sec);
    st->mtime = static_cast<int64_t>(s.st_mtim.tv_sec);
    st->ctime = static_cast<int64_t>(s.st_ctim.tv_sec);
}

// Grows the buffer while getcwd reports ERANGE; on failure out is untouched and errno is the one
// getcwd set.
bool CurrentDir(std::string *out)
{
    std::vector<char> buf(PATH_MAX);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        // The limit is tested before doubling: with a 4096-byte start, 1 MiB is still doubled to 2
        // MiB, and a failure there ends the search.
        if (errno != ERANGE || buf.size() > (1u << 20)) {
            return false;
        }
        buf.resize(buf.size() * 2);
    }
    out->assign(buf.data());
    return true;
}

// Resolves "." and ".." by text and folds repeated separators; ".." at the root stays at
// the root. A trailing separator of the input is kept.
std::string Normalise(const std::string &absolute)
{
    // "/a//b/../c/" collects a and b, drops b, adds c and yields "/a/c/". Symbolic links are not
    // consulted, so "link/.." becomes the directory that holds the link.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < absolute.size()) {
        size_t j = absolute.find('/', i);
        if (j == std::string::npos) {
            j = absolute.size();
        }
        std::string part = absolute.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto &p : parts) {
        out += '/';
        out += p;
    }
    // Leaving here keeps the root from gaining a second separator, and means back() below is not
    // called on an empty input.
    if (out.empty()) {
        return "/";
    }
    if (absolute.back() == '/') {
        out += '/';
    }
    return out;
}

// Copies from the current offsets until end of file; returns 0, or -1 with errno from the failing
// read or write. Both descriptors stay open for the caller to close.
int CopyContents(int in, int out)
{
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            // A signal before any data arrived is not an error, so the read is repeated.
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // write may take less than it was given: if 40000 of 65536 bytes go out, the next call
        // starts at offset 40000 with the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return -1;
            }
            done += w;
        }
    }
}

} // namespace

extern "C" {

// A directory that already exists is a failure here (-1, EEXIST), while OsMkDirs accepts it.
int OsMkDir(const char *path, mode_t mode)
{
    // The permission bits the caller asks for are applied (less the umask): here they are
    // what keeps a service's directories private.
    int rc = CheckPath(path);
    if (rc != 0) {
        return rc;
    }
    return mkdir(path, mode) == 0 ? 0 : -1;
}

// Succeeds when the whole chain exists at the end, whoever created it. Levels made before a
// failure are not removed. "/a/b//c" tries "/a", "/a/b" and "/a/b//c".
int OsMkDirs(const char *path, mode_t mode)
{
    int rc = CheckPath(path);
    if (rc != 0) {
        return rc;
    }
    std::string dir(path);
    // Each level from the root down, so every missing one is created in turn.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') {
            continue;
        }
        // A separator just before the cut means a repeated or trailing one, whose level was
        // already handled; for "/" alone nothing is created and the result is 0.
        if (dir[pos - 1] == '/') {
            continue;
        }
        std::string level = dir.substr(0, pos);
        if (mkdir(level.c_str(), mode) == 0) {
            continue;
        }
        if (errno != EEXIST) {
            return -1;
        }
        // Something is there already: only a directory (or a link to one) will do.
        struct stat st;
        // stat follows links and may set its own errno, such as ENOENT for a dangling link, so
        // EEXIST is put back as the reason.
        if (stat(level.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            errno = EEXIST;
            return -1;
        }
    }
    return 0;
}

// Only composes the path and creates nothing. HOME=/home/u without a usable XDG_STATE_HOME gives
// "/home/u/.local/state/VyraUI". Returns -1 if neither variable holds an absolute path or the
// buffer is too small.
int OsGetStateDir(char *buf, int size)
{
    if (buf == nullptr || size <= 0) {
        return -1;
    }
    auto absolute = [](const char *name) -> const char * {
        const char *value = std::getenv(name);
        return (value != nullptr && value[0] == '/') ? value : nullptr; // relative: unusable
    };
    std::string dir;
    if (const char *state = absolute("XDG_STATE_HOME")) {
        dir = state;
    } else if (const char *home = absolute("HOME")) {
        dir = std::string(home) + "/.local/state";
    } else {
        return -1;
    }
    // Trailing separators go first, so "/x/state//" becomes "/x/state/VyraUI".
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    dir += "/VyraUI";
    // Equality is refused too, because the terminating NUL needs a byte: 20 characters need a
    // buffer of 21.
    if (dir.size() >= static_cast<size_t>(size)) {
        return -1;
    }
    std::memcpy(buf, dir.c_str(), dir.size() + 1);
    return 0;
}

// rmdir takes only empty directories; contents have to be removed beforehand.
int OsRmDir(const char *path)
{
    int rc = CheckPath(path);
    if (rc != 0) {
        return rc;
    }
    return rmdir(path) == 0 ? 0 : -1;
}

int OsChDir(const char *path)
{
    int rc = CheckPath(path);
    if (rc != 0) {
        return rc;
    }
    return chdir(path) == 0 ? 0 : -1;
}

// On failure buf is left as it was, with errno EINVAL for bad arguments and ERANGE when the path
// and its NUL do not fit.
char *OsGetCwd(char *buf, int size)
{
    if (buf == nullptr || size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    std::string cwd;
    if (!CurrentDir(&cwd)) {
        return nullptr;
    }
    if (cwd.size() >= static_cast<size_t>(size)) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buf, cwd.c_str(), cwd.size() + 1);
    return buf;
}

// access() judges by the real user and group ids, and its answer can be outdated by the time the
// path is used.
int OsAccess(const char *path, int mode)
{
    int rc = CheckPath(path);
    if (rc != 0) {
        return rc;
    }
    return access(path, mode) == 0 ? 0 : -1;
}

// Removes a name, not a directory (OsRmDir does that); for a symbolic link the link goes and its
// target stays.
int OsRemove(const char *path)
{
    int rc = CheckPath(path);
    if (rc != 0) {
        return rc;
    }
    return unlink(path) == 0 ? 0 : -1;
}

int OsRename(const char *oldPath, const char *newPath)
{
    int rcOld = CheckPath(oldPath);
    // A missing path outranks a malformed one: a malformed old path with an empty new one gives
    // -1. When the old path is missing, the new one is not examined or reported.
    int rcNew = rcOld == -1 ? -1 : CheckPath(newPath);
    if (rcOld == -1 || rcNew == -1) {
        return -1;
    }
    if (rcOld != 0 || rcNew != 0) {
        return 1;
    }
    // An existing target file is replaced; a move to another file system fails with EXDEV, as
    // nothing is copied here.
    return rename(oldPath, newPath) == 0 ? 0 : -1;
}

// Returns 0 or 1. The source is opened and examined before the target is touched, so an unusable
// source leaves an existing target intact.
int OsCopyFile(const char *from, const char *to)
{
    if (CheckPath(from) != 0 || CheckPath(to) != 0) {
        return 1;
    }
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return 1;
    }
    struct stat src;
    struct stat dst;
    if (fstat(in, &src) != 0) {
        int saved = errno; // the record was not filled: the system's reason is the answer
        close(in);
        errno = saved;
        return 1;
    }
    // Directories, pipes and devices are refused, since CopyContents relies on reaching an end of
    // file.
    if (!S_ISREG(src.st_mode)) {
        close(in);
        errno = EINVAL;
        return 1;
    }
    // Truncating the target would destroy the source when both are the same file.
    if (stat(to, &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        close(in);
        errno = EINVAL;
        return 1;
    }
    // Only the permission bits are passed on, less the umask, and they matter only if the file is
    // created; an existing target keeps its own mode.
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, src.st_mode & 0777);
    if (out < 0) {
        int saved = errno;
        close(in);
        errno = saved;
        return 1;
    }
    int rc = CopyContents(in, out);
    int saved = errno;
    // close can deliver a delayed write error, so it counts as a failed copy, unless an earlier
    // error is already being reported.
    if (close(out) != 0 && rc == 0) {
        rc = -1;
        saved = errno;
    }
    close(in);
    if (rc != 0) {
        // This also removes a target that existed before the call, as its old contents were lost
        // on opening.
        unlink(to); // no half-copied file is left behind
    }
    // close and unlink may have overwritten errno since the failure.
    errno = saved;
    return rc == 0 ? 0 : 1;
}

// The target is stored as text and need not exist.
int OsSymlink(const char *target, const char *linkPath, uint32_t flags)
{
    (void)flags; // a link here needs no file/directory distinction
    if (CheckPath(target) != 0 || CheckPath(linkPath) != 0) {
        return -1;
    }
    return symlink(target, linkPath) == 0 ? 0 : -1;
}

// Gives the absolute form of path, which need not exist. From "/srv", "../etc/./x" becomes
// "/srv/../etc/./x" and then "/etc/x".
int OsRelPath(const char *path, char *buf, int size)
{
    if (buf == nullptr || size <= 0 || CheckPath(path) != 0) {
        return 1;
    }
    std::string absolute;
    if (path[0] == '/') {
        absolute = path;
    } else {
        if (!CurrentDir(&absolute)) {
            return 1;
        }
        absolute += '/';
        absolute += path;
    }
    std::string full = Normalise(absolute);
    if (full.size() >= PATH_MAX || full.size() >= static_cast<size_t>(size)) {
        errno = ERANGE;
        return 1;
    }
    std::memcpy(buf, full.c_str(), full.size() + 1);
    return 0;
}

// The record is zeroed before any check, so a caller that ignores the result reads zeros and not
// stale data. Links are followed.
int OsGetStat(const char *path, OsStat *st)
{
    if (st != nullptr) {
        std::memset(st, 0, sizeof(*st));
    }
    int rc = CheckPath(path);
    if (rc != 0) {
        return rc;
    }
    if (st == nullptr) {
        return -1;
    }
    struct stat s;
    if (stat(path, &s) != 0) {
        return -1;
    }
    FillStat(s, st);
    return 0;
}

int OsFStat(int fd, OsStat *st)
{
    if (st == nullptr) {
        return -1;
    }
    std::memset(st, 0, sizeof(*st));
    struct stat s;
    if (fstat(fd, &s) != 0) {
        return -1;
    }
    FillStat(s, st);
    return 0;
}

// Returns -1 for a missing argument and 1 when the size cannot be had; *size is written only on
// success.
int OsGetFileSize(const char *path, uint32_t *size)
{
    if (path == nullptr || path[0] == '\0' || size == nullptr) {
        return -1;
    }
    OsStat st;
    if (OsGetStat(path, &st) != 0) {
        return 1;
    }
    // 4294967295 still fits; one byte more is reported as EOVERFLOW and not cut down to 0.
    if (st.size < 0 || st.size > static_cast<int64_t>(UINT32_MAX)) {
        errno = EOVERFLOW;
        return 1;
    }
    *size = static_cast<uint32_t>(st.size);
    return 0;
}

int OsGetSpaceInfo(const char *dir, OsSpaceInfo *space)
{
    if (space == nullptr || CheckPath(dir) != 0) {
        return -1;
    }
    struct statvfs v;
    if (statvfs(dir, &v) != 0) {
        return -1;
    }
    // statvfs counts f_blocks and f_bavail in units of f_frsize, not f_bsize.
    double unit = static_cast<double>(v.f_frsize);
    space->total = static_cast<double>(v.f_blocks) * unit;
    space->available = static_cast<double>(v.f_bavail) * unit;
    // f_bavail leaves out blocks reserved for privileged users, so these count as used.
    space->used = space->total - space->available;
    return 0;
}

} // extern "C"
