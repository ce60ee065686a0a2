// The file helpers on real files below a temporary folder: names, modes, reads, digests, the
// atomic write, folders, copies and the backup mirror.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "cert_frame.h"
#include "cert_service_env.h"
#include "cert_util.h"

namespace {

std::string FreshDir(const char *name)
{
    std::string dir = certsrv::StorageRoot() + "/util_" + name;
    EXPECT_EQ(cert::MultiCreateDir(dir, 0700u), 0u);
    return dir;
}

void PutFile(const std::string &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

mode_t ModeOf(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(CertFileUtil, NameCandidatesSkipExistingFiles)
{
    const std::string dir = FreshDir("names") + "/";
    std::string first;
    ASSERT_EQ(cert::generateFileName(dir, "srv", "pem", &first), 0u);
    ASSERT_EQ(first.rfind(".pem"), first.size() - 4u);
    const std::string base = first.substr(0, first.size() - 4u);
    // A later second may give another base: pre-create the candidates of the base seen.
    for (uint32_t n = 0; n < cert::kFileNameTries; ++n) {
        std::string c;
        ASSERT_EQ(cert::CertBuildFileName(n, "pem", base, &c), 0u);
        EXPECT_EQ(c, n == 0u ? base + ".pem" : base + "_" + std::to_string(n - 1u) + ".pem");
    }
    PutFile(base + ".pem", "x");
    PutFile(base + "_0.pem", "x");
    std::string c;
    ASSERT_EQ(cert::CertBuildFileName(2u, "pem", base, &c), 0u);
    EXPECT_EQ(c, base + "_1.pem");
    std::string tooLong;
    EXPECT_EQ(cert::CertBuildFileName(0u, "pem", std::string(cert::kPathMax, 'a'), &tooLong), 1u);
}

TEST(CertFileUtil, WritesOnlyWithTheTwoModesAndReadsBack)
{
    const std::string dir = FreshDir("modes");
    struct Case {
        uint32_t mode;
        uint32_t ret;
    } cases[] = {{0600u, 0u}, {0644u, 0u}, {0640u, 1u}, {0666u, 1u}};
    for (const Case &c : cases) {
        certsrv::ClearServerLog();
        const std::string path = dir + "/m" + std::to_string(c.mode) + ".pem";
        EXPECT_EQ(cert::CertWriteString(path, "content", c.mode), c.ret) << c.mode;
        if (c.ret == 0u) {
            EXPECT_EQ(ModeOf(path), static_cast<mode_t>(c.mode));
            std::string back;
            EXPECT_EQ(cert::CertReadFile(path, &back), 0u);
            EXPECT_EQ(back, "content");
            EXPECT_EQ(cert::CertGetFileSize(path), 7u);
        } else {
            char line[64];
            std::snprintf(line, sizeof(line), "write failed: err mode 0%o", c.mode);
            EXPECT_TRUE(certsrv::ServerLogged(line));
            EXPECT_FALSE(cert::CertFileExists(path));
        }
    }
    EXPECT_EQ(cert::WriteBufToFile(dir + "/none", nullptr, 3u, 0600u), 1u);

    // Reading: an empty file leaves the text; a buffer too small is refused.
    PutFile(dir + "/empty", "");
    std::string keep = "kept";
    EXPECT_EQ(cert::CertReadFile(dir + "/empty", &keep), 0u);
    EXPECT_EQ(keep, "kept");
    uint8_t buf[4];
    uint32_t len = 0;
    EXPECT_EQ(cert::CertReadFileToBuf(dir + "/m384.pem", buf, &len, sizeof(buf)), 1u);
    EXPECT_EQ(cert::CertReadFileToBuf(dir + "/empty", buf, &len, sizeof(buf)), 1u);
    std::string bytes;
    EXPECT_EQ(cert::CertReadFileBytes(dir + "/m384.pem", &bytes), 0u);
    EXPECT_EQ(bytes, "content");
    EXPECT_EQ(cert::CertReadFile(dir + "/missing", &bytes), 1u);
    bool isDir = false;
    EXPECT_EQ(cert::CertIsDirectory(dir, &isDir), 0u);
    EXPECT_TRUE(isDir);
    EXPECT_EQ(cert::CertIsDirectory("", &isDir), 1u);
}

// Kills the writing process at the flush of the new content: after the write, before the rename.
int KillAtSync(int)
{
    (void)raise(SIGKILL);
    return 0;
}

TEST(CertFileUtil, AWriteKilledBeforeItsRenameLeavesTheOldContent)
{
    const std::string dir = FreshDir("atomic");
    const std::string path = dir + "/index.pem";
    ASSERT_EQ(cert::CertWriteString(path, "old content", 0600u), 0u);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)cert::CertSetSyncSeam(KillAtSync);
        (void)cert::CertWriteString(path, "new content that never lands", 0600u);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string back;
    ASSERT_EQ(cert::CertReadFile(path, &back), 0u);
    EXPECT_EQ(back, "old content");
    // Listings by extension never offer the half-written copy.
    std::vector<std::string> pems;
    ASSERT_EQ(cert::CertListFilesByExt(dir, ".pem", &pems), 0u);
    EXPECT_EQ(pems, std::vector<std::string>{path});
    // The next write goes through.
    ASSERT_EQ(cert::CertWriteString(path, "next", 0600u), 0u);
    ASSERT_EQ(cert::CertReadFile(path, &back), 0u);
    EXPECT_EQ(back, "next");
}

TEST(CertFileUtil, ListsByExtensionWithoutChangingTheWorkingDirectory)
{
    const std::string dir = FreshDir("list");
    for (const char *n : {"a.pem", "B.PEM", "c.pem.pem", "d.crt"}) {
        PutFile(dir + "/" + n, "x");
    }
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    std::vector<std::string> out;
    ASSERT_EQ(cert::CertListFilesByExt(dir + "/", ".pem", &out), 0u);
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::string>{dir + "/B.PEM", dir + "/a.pem"}));
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
    EXPECT_STREQ(before, after);
    EXPECT_EQ(cert::CertListFilesByExt("", ".pem", &out), cert::kListEmptyDir);
    EXPECT_EQ(cert::CertListFilesByExt(dir + "/missing", ".pem", &out), 1u);
}

TEST(CertFileUtil, DigestsAndTheirChecks)
{
    const std::string dir = FreshDir("hash");
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string out = "unchanged";
    EXPECT_EQ(cert::GenBufHash(reinterpret_cast<const uint8_t *>("abc"), 3u, &out), 0u);
    EXPECT_EQ(out, abc);
    out = "unchanged";
    EXPECT_EQ(cert::GenBufHash(reinterpret_cast<const uint8_t *>("abc"), 0u, &out), 1u);
    EXPECT_EQ(out, "unchanged");

    PutFile(dir + "/abc", "abc");
    PutFile(dir + "/empty", "");
    EXPECT_EQ(cert::GenFileHash(dir + "/abc", &out), 0u);
    EXPECT_EQ(out, abc);
    EXPECT_EQ(cert::GenFileHash(dir + "/empty", &out), 1u);
    struct Case {
        const char *file;
        std::string expected;
        bool ok;
    } cases[] = {
        {"abc", abc, true},
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", false},
        {"abc", "", false},
        {"empty", "", false},
        {"missing", abc, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cert::CheckFileHash(dir + "/" + c.file, c.expected), c.ok) << c.file << " " << c.expected;
    }
}

TEST(CertFileUtil, FoldersCopiesAndTheBackupMirror)
{
    const std::string dir = FreshDir("dirs");
    const std::string deep = dir + "/a/b/c";
    ASSERT_EQ(cert::MultiCreateDir(deep, 0755u), 0u);
    EXPECT_EQ(ModeOf(dir + "/a"), 0755u);
    EXPECT_EQ(ModeOf(deep), 0755u);
    EXPECT_EQ(cert::MultiCreateDir(deep, 0700u), 0u);
    EXPECT_EQ(ModeOf(deep), 0755u);

    PutFile(dir + "/src", "one");
    ASSERT_EQ(cert::CertCopyFile(dir + "/src", dir + "/x/y/dst"), 0u);
    EXPECT_EQ(ModeOf(dir + "/x/y"), 0700u);
    EXPECT_EQ(ModeOf(dir + "/x/y/dst"), 0600u);
    PutFile(dir + "/src", "two");
    ASSERT_EQ(cert::CertCopyFile(dir + "/src", dir + "/x/y/dst"), 0u);
    std::string back;
    ASSERT_EQ(cert::CertReadFile(dir + "/x/y/dst", &back), 0u);
    EXPECT_EQ(back, "two");
    EXPECT_EQ(cert::CertCopyFile(dir + "/missing", dir + "/x/y/dst2"), 1u);

    // The mirror: a file under the store has its copy at the same relative path under the backup.
    const std::string store = cert::CertStoreDir();
    EXPECT_EQ(store, certsrv::StorageRoot() + "/data/certfile");
    const std::string file = store + "/cacert/ca1.pem";
    const std::string mirror = certsrv::StorageRoot() + "/data/certfile/vyraui/cacert/ca1.pem";
    EXPECT_EQ(cert::GetBackupPath(file), mirror);
    EXPECT_EQ(cert::GetBackupPath(dir + "/elsewhere.pem"), "");
    ASSERT_EQ(cert::MultiCreateDir(store + "/cacert", 0700u), 0u);
    ASSERT_EQ(cert::CertWriteString(file, "ca", 0644u), 0u);
    ASSERT_EQ(cert::BackupCertFile(file), 0u);
    ASSERT_EQ(cert::CertReadFile(mirror, &back), 0u);
    EXPECT_EQ(back, "ca");
    EXPECT_EQ(cert::BackupCertFile(dir + "/src"), 1u);

    // With the storage off neither touches a file.
    cert::SetStorageEnabled(false);
    EXPECT_EQ(cert::RemoveBackupCertFile(file), 0u);
    EXPECT_TRUE(cert::CertFileExists(mirror));
    std::string untouched = "as it was";
    EXPECT_EQ(cert::generateFileName(dir + "/", "p", "pem", &untouched), 0u);
    EXPECT_EQ(untouched, "as it was");
    EXPECT_EQ(cert::CertWriteString(dir + "/off.pem", "x", 0600u), 0u);
    EXPECT_FALSE(cert::CertFileExists(dir + "/off.pem"));
    cert::SetStorageEnabled(true);
    EXPECT_EQ(cert::RemoveBackupCertFile(file), 0u);
    EXPECT_FALSE(cert::CertFileExists(mirror));
}

}  // namespace
