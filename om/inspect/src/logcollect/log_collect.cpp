#include "log_collect.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "inspect_common.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_file.h"

namespace inspect {
namespace {

constexpr size_t kPathMax = 256u;
constexpr uint32_t kPackWaitMs = 30u;
const char kDanger[] = "|;&$><`\n";

std::mutex g_rootMu;
std::string g_rootForTest;

bool JoinPath(const std::string &dir, const char *name, std::string *out)
{
    char buf[kPathMax];
    int n = std::snprintf(buf, sizeof(buf), "%s/%s", dir.c_str(), name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(buf)) {
        return false;
    }
    *out = buf;
    return true;
}

bool EndsWith(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string BaseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1u);
}

void CopyTimes(const std::string &src, const std::string &dst)
{
    struct stat st;
    if (lstat(dst.c_str(), &st) != 0) {
        return;
    }
    if (HasDangerChar(src) || HasDangerChar(dst)) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "file path contains danger char, skip!");
        return;
    }
    struct stat from;
    struct timespec times[2];
    if (stat(src.c_str(), &from) == 0) {
        times[0] = from.st_atim;
        times[1] = from.st_mtim;
        if (utimensat(AT_FDCWD, dst.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0) {
            return;
        }
    }
    INSPECT_LOG(INSPECT_LOG_ERROR, "change file [%s]->[%s] time fail", MaskPath(src).c_str(), MaskPath(dst).c_str());
}

// Turns a rotated "x.gz" into "x.tgz" in the working folder; the archive's path, or empty
// when the original is to be copied as it is.
std::string MakeArchive(const std::string &src)
{
    const std::string tmp = CollectDiagDir() + "/dorlogs_tmp";
    (void)InspectRemoveTree(tmp);
    if (InspectMkdirMulti(tmp) != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "Mkdir fail!");
        return std::string();
    }
    const std::string base = BaseName(src);
    const std::string copy = tmp + "/" + base;
    if (OsCopyFile(src.c_str(), copy.c_str()) != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "copy file [%s]->[%s] fail!", MaskPath(src).c_str(), MaskPath(copy).c_str());
        (void)InspectRemoveTree(tmp);
        return std::string();
    }
    if (HasDangerChar(src)) {
        return std::string();
    }
    const std::string plain = tmp + "/" + base.substr(0, base.size() - 3u);
    if (!Gunzip(copy, plain)) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "gzip -d fail!");
        (void)InspectRemoveTree(tmp);
        return std::string();
    }
    InspectSleep(kPackWaitMs);
    const std::string archive = plain + ".tgz";
    if (!PackTarGz(plain, archive)) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "tar -czf fail!");
        (void)InspectRemoveTree(tmp);
        return std::string();
    }
    InspectSleep(kPackWaitMs);
    return archive;
}

void CopyOnePath(const std::string &src, const std::string &dstIn, CollectControl &ctl)
{
    struct stat st;
    if (lstat(src.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
        return;  // links are not followed
    }
    if (S_ISDIR(st.st_mode)) {
        InspectCopyFolder(src, dstIn, ctl);
        return;
    }
    std::string from = src;
    std::string dst = dstIn;
    if (ctl.archive.load() != 0u && EndsWith(src, ".gz")) {
        const std::string archive = MakeArchive(src);
        if (!archive.empty()) {
            from = archive;
            if (EndsWith(dst, ".gz")) {
                dst = dst.substr(0, dst.size() - 3u) + ".tgz";
            }
        }
    }
    if (OsCopyFile(from.c_str(), dst.c_str()) != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "copy file [%s]->[%s] fail!", MaskPath(from).c_str(), MaskPath(dst).c_str());
    }
    CopyTimes(src, dst);
}

void PutOctal(char *field, size_t width, unsigned long long value)
{
    (void)std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1u), value);
}

}  // namespace

std::string CollectDataRoot()
{
    {
        std::lock_guard<std::mutex> lock(g_rootMu);
        if (!g_rootForTest.empty()) {
            return g_rootForTest;
        }
    }
    const char *storage = VyraOmCustUtilGetStoragePath();
    return storage != nullptr ? storage : "";
}

std::string CollectDiagDir() { return CollectDataRoot() + "/inspect/diag/log"; }

void CollectSetDataRootForTest(const std::string &root)
{
    std::lock_guard<std::mutex> lock(g_rootMu);
    g_rootForTest = root;
}

std::string MaskPath(const std::string &path)
{
    return path.size() <= 8u ? std::string("****") : "****" + path.substr(path.size() - 8u);
}

bool HasDangerChar(const std::string &path) { return path.find_first_of(kDanger) != std::string::npos; }

int InspectMkdirMulti(const std::string &path)
{
    if (path.empty()) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "null path!");
        return 1;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        return 0;
    }
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0u) {
        (void)InspectMkdirMulti(path.substr(0, slash));
    }
    return mkdir(path.c_str(), 0770);
}

int InspectRemoveTree(const std::string &path)
{
    struct stat st;
    // lstat: a link inside the tree is removed itself, never what it points to.
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || path.empty()) {
            INSPECT_LOG(INSPECT_LOG_ERROR, "null path! %s", path.c_str());
        } else {
            INSPECT_LOG(INSPECT_LOG_ERROR, "get dir stat error!");
        }
        return 1;
    }
    if (S_ISDIR(st.st_mode)) {
        std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(path.c_str()), closedir);
        if (dir != nullptr) {
            while (struct dirent *e = readdir(dir.get())) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
                    continue;
                }
                std::string child;
                if (!JoinPath(path, e->d_name, &child)) {
                    break;
                }
                (void)InspectRemoveTree(child);
            }
        }
        return rmdir(path.c_str()) == 0 ? 0 : 1;
    }
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        return unlink(path.c_str()) == 0 ? 0 : 1;
    }
    INSPECT_LOG(INSPECT_LOG_ERROR, "unknow file type!");
    return 1;
}

void RunCollectWatch(CollectControl &ctl)
{
    uint32_t steps = ctl.timeLimit < kCollectMaxSteps ? ctl.timeLimit : kCollectMaxSteps;
    for (uint32_t i = 0; i < steps && ctl.goOn.load() != 0u; ++i) {
        InspectSleep(1000u);
    }
    ctl.goOn.store(0u);
}

void InspectCopyFile(const std::string &src, const std::string &dst, CollectControl &ctl)
{
    const size_t slash = dst.rfind('/');
    if (slash == std::string::npos) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "strrchr fail!");
        return;
    }
    int ret = InspectMkdirMulti(dst.substr(0, slash));
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "InspectMkdirMulti ret = %d!", ret);
    }
    CopyOnePath(src, dst, ctl);
}

void InspectCopyFolder(const std::string &src, const std::string &dst, CollectControl &ctl)
{
    struct stat st;
    if (lstat(dst.c_str(), &st) == 0 && InspectRemoveTree(dst) != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "Remove dir fail");
    }
    if (InspectMkdirMulti(dst) != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "Mkdir fail!");
        return;
    }
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(src.c_str()), closedir);
    if (dir == nullptr) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "open dir fail!");
        return;
    }
    std::thread watch;
    if (ctl.arm.exchange(0u) != 0u) {
        if (ctl.timeLimit == 0u) {
            ctl.goOn.store(0u);  // no time at all: the copy stops before its first entry
        } else {
            watch = std::thread([&ctl] { RunCollectWatch(ctl); });
        }
    }
    while (struct dirent *e = readdir(dir.get())) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        if (ctl.goOn.load() == 0u) {
            INSPECT_LOG(INSPECT_LOG_ERROR, "collection stopped by timer, [%s]->[%s] timeout.", MaskPath(src).c_str(),
                        MaskPath(dst).c_str());
            break;
        }
        std::string from;
        std::string to;
        if (!JoinPath(src, e->d_name, &from) || !JoinPath(dst, e->d_name, &to)) {
            break;
        }
        CopyOnePath(from, to, ctl);
    }
    if (watch.joinable()) {
        ctl.goOn.store(0u);
        watch.join();
    }
}

void InspectCopyDorlogs(const std::string &src, const std::string &dst, CollectControl &ctl)
{
    INSPECT_LOG(INSPECT_LOG_INFO, "InspectCopyDorlogsFile start");
    ctl.archive.store(1u);
    const std::string staging = CollectDiagDir() + "/dorlogs_staging";
    (void)InspectRemoveTree(staging);
    if (InspectMkdirMulti(staging) != 0) {
        INSPECT_LOG(INSPECT_LOG_ERROR, "Mkdir fail!");
    }
    InspectCopyFolder(src, dst, ctl);
    ctl.archive.store(0u);
    (void)InspectRemoveTree(staging);
}

bool Gunzip(const std::string &gz, const std::string &out)
{
    gzFile in = gzopen(gz.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    FILE *o = std::fopen(out.c_str(), "wb");
    bool ok = o != nullptr;
    char buf[16384];
    while (ok) {
        int n = gzread(in, buf, sizeof(buf));
        if (n < 0) {
            ok = false;
        } else if (n == 0) {
            break;
        } else if (std::fwrite(buf, 1u, static_cast<size_t>(n), o) != static_cast<size_t>(n)) {
            ok = false;
        }
    }
    int err = 0;
    (void)gzerror(in, &err);
    ok = ok && err == Z_OK;
    (void)gzclose(in);
    if (o != nullptr && std::fclose(o) != 0) {
        ok = false;
    }
    return ok;
}

bool PackTarGz(const std::string &file, const std::string &archive)
{
    struct stat st;
    const std::string name = BaseName(file);
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || name.size() >= 100u) {
        return false;
    }
    // One ustar entry: its 512-byte header, the data padded to 512, two empty blocks.
    char head[512];
    std::memset(head, 0, sizeof(head));
    std::memcpy(head, name.c_str(), name.size());
    PutOctal(head + 100, 8, st.st_mode & 07777);
    PutOctal(head + 108, 8, 0);
    PutOctal(head + 116, 8, 0);
    PutOctal(head + 124, 12, static_cast<unsigned long long>(st.st_size));
    PutOctal(head + 136, 12, static_cast<unsigned long long>(st.st_mtime));
    std::memset(head + 148, ' ', 8);
    head[156] = '0';
    std::memcpy(head + 257, "ustar", 6);
    std::memcpy(head + 263, "00", 2);
    unsigned sum = 0;
    for (unsigned char c : head) {
        sum += c;
    }
    (void)std::snprintf(head + 148, 8, "%06o", sum);
    head[155] = ' ';

    FILE *in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    gzFile out = gzopen(archive.c_str(), "wb");
    bool ok = out != nullptr && gzwrite(out, head, sizeof(head)) == static_cast<int>(sizeof(head));
    char buf[16384];
    unsigned long long total = 0;
    while (ok) {
        size_t n = std::fread(buf, 1u, sizeof(buf), in);
        if (n == 0u) {
            ok = std::ferror(in) == 0;
            break;
        }
        total += n;
        ok = gzwrite(out, buf, static_cast<unsigned>(n)) == static_cast<int>(n);
    }
    std::fclose(in);
    ok = ok && total == static_cast<unsigned long long>(st.st_size);
    if (ok) {
        static const char zeros[1024] = {0};
        const size_t pad = (512u - total % 512u) % 512u;
        ok = (pad == 0u || gzwrite(out, zeros, static_cast<unsigned>(pad)) == static_cast<int>(pad)) &&
             gzwrite(out, zeros, sizeof(zeros)) == static_cast<int>(sizeof(zeros));
    }
    if (out != nullptr && gzclose(out) != Z_OK) {
        ok = false;
    }
    if (!ok) {
        (void)unlink(archive.c_str());
    }
    return ok;
}

}  // namespace inspect
