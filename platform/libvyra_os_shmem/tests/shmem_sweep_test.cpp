// Blocks left by processes that died holding them: the sweep removes their names once every
// holder has gone, and leaves alone every block some living process still holds.

#include "vyra_os_shmem.h"

#include "shmem_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Prefix() { return "shsw" + std::to_string(getpid()); }

bool ObjectExists(const std::string &name)
{
    struct stat st;
    return stat(("/dev/shm/" + name).c_str(), &st) == 0;
}

class ShmSweep : public ::testing::Test {
protected:
    void TearDown() override
    {
        const std::string prefix = Prefix();
        if (DIR *dir = opendir("/dev/shm")) {
            while (dirent *e = readdir(dir)) {
                if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
                    shm_unlink((std::string("/") + e->d_name).c_str());
                }
            }
            closedir(dir);
        }
    }

    // A child creates a block (and maps it a second time), reports the name and then either
    // dies at once without freeing anything, or waits for a byte on `hold` first.
    static pid_t CreatorChild(std::string *name, int hold)
    {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(out[0]);
            OsShmReq req{};
            strcpy(req.name, Prefix().c_str());
            req.size = 5000;
            OsShmInfo info{}, again{};
            if (OsSharememCreate(&req, &info) != 0 || OsSharememGetHandle(info.name, &again) != 0) {
                _exit(2);
            }
            memset(info.addr, 0x5A, 5000);
            (void)!write(out[1], info.name, sizeof(info.name));
            char c;
            if (hold >= 0) {
                (void)!read(hold, &c, 1);
            }
            _exit(0);
        }
        close(out[1]);
        char buf[OS_SHM_NAME_LEN] = {};
        EXPECT_EQ(read(out[0], buf, sizeof(buf)), static_cast<ssize_t>(sizeof(buf)));
        close(out[0]);
        *name = buf;
        return pid;
    }

    static void Reap(pid_t pid)
    {
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
};

TEST_F(ShmSweep, ABlockWhoseHoldersDiedIsRemovedAndOneStillHeldStays)
{
    std::string dead;
    Reap(CreatorChild(&dead, -1));
    ASSERT_TRUE(ObjectExists(dead));

    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    std::string held;
    pid_t holder = CreatorChild(&held, hold[0]);
    OsShmReq req{};
    strcpy(req.name, Prefix().c_str());
    req.size = 10;
    OsShmInfo mine{};
    ASSERT_EQ(OsSharememCreate(&req, &mine), 0);

    // Every process sweeps once when it first creates a block, so a test program starting beside
    // this one may have removed the dead block first: what counts is that it is gone.
    (void)vyra_shmem::SweepStaleForTest();
    EXPECT_FALSE(ObjectExists(dead));
    EXPECT_TRUE(ObjectExists(held));  // its creator still runs
    EXPECT_TRUE(ObjectExists(mine.name));

    ASSERT_EQ(write(hold[1], "x", 1), 1);
    Reap(holder);
    close(hold[0]);
    close(hold[1]);
    (void)vyra_shmem::SweepStaleForTest();
    EXPECT_FALSE(ObjectExists(held));
    EXPECT_TRUE(ObjectExists(mine.name));
    ASSERT_EQ(OsSharememFree(&mine), 0);
    EXPECT_FALSE(ObjectExists(mine.name));
}

TEST_F(ShmSweep, AnAttacherKeepsABlockItsCreatorLeftUntilItFreesIt)
{
    std::string name;
    Reap(CreatorChild(&name, -1));
    OsShmInfo info{};
    ASSERT_EQ(OsSharememGetHandle(name.c_str(), &info), 0);
    EXPECT_EQ(static_cast<unsigned char *>(info.addr)[4999], 0x5A);
    (void)vyra_shmem::SweepStaleForTest();
    EXPECT_TRUE(ObjectExists(name));
    // The dead creator's counts are never given back, so the free leaves the name ...
    ASSERT_EQ(OsSharememFree(&info), 0);
    EXPECT_TRUE(ObjectExists(name));
    // ... and the next sweep finds no holder left.
    (void)vyra_shmem::SweepStaleForTest();
    EXPECT_FALSE(ObjectExists(name));
}

TEST_F(ShmSweep, ObjectsNotMadeByTheLibraryAreLeftAlone)
{
    const std::string name = Prefix() + OS_SHM_MARKER "foreign";
    int fd = shm_open(("/" + name).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 3 * sysconf(_SC_PAGESIZE)), 0);
    close(fd);
    (void)vyra_shmem::SweepStaleForTest();
    EXPECT_TRUE(ObjectExists(name));
}

}  // namespace
