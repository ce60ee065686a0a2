// Attaching maps only what this user made for itself: objects of another user, objects
// open to group or others and objects that are not files are refused and reported, and a
// block placed at a name by another user is never taken for ours.

#include "vyra_os_shmem.h"

#include "shmem_internal.h"

#include <gtest/gtest.h>

#include "vyra_test_files.h"

#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t kOtherUid = 65534; // "nobody" on Debian
constexpr gid_t kOtherGid = 65534;

std::mutex g_reportLock;
std::vector<std::string> &g_reports = *new std::vector<std::string>;

void Collect(const char *line)
{
    std::lock_guard<std::mutex> guard(g_reportLock);
    g_reports.emplace_back(line);
}

std::vector<std::string> Reports()
{
    std::lock_guard<std::mutex> guard(g_reportLock);
    return g_reports;
}

class ShmOwnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> guard(g_reportLock);
            g_reports.clear();
        }
        vyra_shmem::SetReportSinkForTest(Collect);
    }
    void TearDown() override
    {
        vyra_shmem::SetReportSinkForTest(nullptr);
        for (const std::string &name : made_) {
            shm_unlink(("/" + name).c_str());
        }
    }

    // A block of this library, released at once from this process's side but kept on
    // disk (the test unlinks it) so its owner and mode can be changed.
    std::string MakeBlock(uint32_t size)
    {
        OsShmReq req{};
        snprintf(req.name, sizeof(req.name), "shmo%d", static_cast<int>(getpid()));
        req.size = size;
        OsShmInfo info{};
        EXPECT_EQ(OsSharememCreate(&req, &info), 0);
        std::string name = info.name;
        made_.push_back(name);
        kept_.push_back(info);
        return name;
    }

    static bool ReportNames(const std::string &name)
    {
        for (const std::string &line : Reports()) {
            if (line.find("\"" + name + "\" refused") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    void TearDownBlocks()
    {
        for (OsShmInfo &info : kept_) {
            OsSharememFree(&info);
        }
        kept_.clear();
    }

    std::vector<std::string> made_;
    std::vector<OsShmInfo> kept_;
};

struct OwnerCase {
    const char *what;
    bool otherUser;
    mode_t mode;
    bool accepted;
};

TEST_F(ShmOwnerTest, AttachMapsOnlyOwnerOnlyObjectsOfThisUser)
{
    const OwnerCase cases[] = {
        {"own, owner-only", false, 0600, true},
        {"own, group may read", false, 0640, false},
        {"own, group may write", false, 0620, false},
        {"own, others may read", false, 0604, false},
        {"own, open to all", false, 0666, false},
        {"another user's, owner-only", true, 0600, false},
        {"another user's, open to all", true, 0666, false},
    };
    const bool root = geteuid() == 0;
    int checked = 0;
    for (const OwnerCase &c : cases) {
        if (c.otherUser && !root) {
            continue; // giving an object away needs root; reported below
        }
        SCOPED_TRACE(c.what);
        const std::string name = MakeBlock(4096);
        int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fchmod(fd, c.mode), 0);
        if (c.otherUser) {
            ASSERT_EQ(fchown(fd, kOtherUid, kOtherGid), 0);
        }
        close(fd);
        OsShmInfo info{};
        errno = 0;
        const int rc = OsSharememGetHandle(name.c_str(), &info);
        if (c.accepted) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(info.size, 4096u);
            EXPECT_EQ(OsSharememFree(&info), 0);
            EXPECT_FALSE(ReportNames(name));
        } else {
            EXPECT_EQ(rc, OS_SHM_ERROR);
            EXPECT_EQ(errno, EACCES);
            EXPECT_EQ(info.addr, nullptr) << "nothing mapped";
            EXPECT_TRUE(ReportNames(name)) << "the refusal is reported with the object's name";
        }
        ++checked;
    }
    TearDownBlocks();
    if (!root) {
        GTEST_SKIP() << "objects of another user need root to make; checked " << checked
                     << " cases of this user only";
    }
}

TEST_F(ShmOwnerTest, FifoAtTheNameIsRefusedWithoutBlocking)
{
    const std::string name = "shmo" + std::to_string(getpid()) + "_fifo";
    made_.push_back(name);
    ASSERT_EQ(mkfifo(("/dev/shm/" + name).c_str(), 0600), 0);
    OsShmInfo info{};
    EXPECT_EQ(OsSharememGetHandle(name.c_str(), &info), OS_SHM_ERROR);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(ReportNames(name));
}

// Another user squats a name with a complete block of this library, open to everybody:
// we neither map it nor count ourselves in it, so nothing we write can land there.
TEST_F(ShmOwnerTest, BlockSquattedByAnotherUserIsNotMapped)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kOtherGid) != 0 || setuid(kOtherUid) != 0) {
            _exit(10);
        }
        OsShmReq req{};
        snprintf(req.name, sizeof(req.name), "shmo%d", static_cast<int>(getppid()));
        req.size = 8192;
        OsShmInfo info{};
        if (OsSharememCreate(&req, &info) != 0) {
            _exit(11);
        }
        memset(info.addr, 0x5A, 8192);
        int fd = shm_open((std::string("/") + info.name).c_str(), O_RDWR, 0);
        if (fd < 0 || fchmod(fd, 0666) != 0) {
            _exit(12);
        }
        close(fd);
        const size_t len = strlen(info.name) + 1;
        if (write(pipeFds[1], info.name, len) != static_cast<ssize_t>(len)) {
            _exit(13);
        }
        // Leaves without releasing: the object stays, as a squatter's would.
        _exit(0);
    }
    close(pipeFds[1]);
    char name[OS_SHM_NAME_LEN] = {};
    ssize_t n = read(pipeFds[0], name, sizeof(name) - 1);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_GT(n, 0);
    made_.push_back(name);

    struct stat st;
    ASSERT_EQ(stat((std::string("/dev/shm/") + name).c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, kOtherUid);
    const std::string before = vyra::test::ReadFile(std::string("/dev/shm/") + name);
    ASSERT_EQ(before.size(), static_cast<size_t>(st.st_size));
    OsShmInfo info{};
    EXPECT_EQ(OsSharememGetHandle(name, &info), OS_SHM_ERROR);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(info.addr, nullptr);
    EXPECT_TRUE(ReportNames(name));
    EXPECT_TRUE(vyra::test::ReadFile(std::string("/dev/shm/") + name) == before) << "not a byte of the squatter's object changed (not even its count of mappings)";
}

} // namespace
