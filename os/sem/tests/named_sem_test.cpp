#include "vyra_os_sem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

int CountOf(OsSem *sem)
{
    int value = -1;
    sem_getvalue(sem->handle, &value);
    return value;
}

// Named semaphores live in /dev/shm as "sem.<name without the slash>".
bool NameExists(const std::string &bare)
{
    struct stat st;
    return stat(("/dev/shm/sem." + bare).c_str(), &st) == 0;
}

// Each test uses names of its own (process id and test name) and removes them at the end.
class NamedSemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bare_ = "vyra_sem_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        sem_unlink(("/" + bare_).c_str());
    }
    void TearDown() override { sem_unlink(("/" + bare_).c_str()); }
    std::string bare_;
};

TEST_F(NamedSemTest, TwoOpensShareOneSemaphore)
{
    // One caller names it without the leading slash, the other with it.
    OsSem *a = OsSemOpen(bare_.c_str(), 0, 0600, 0);
    ASSERT_NE(a, nullptr);
    OsSem *b = OsSemOpen(("/" + bare_).c_str(), O_CREAT, 0600, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(NameExists(bare_));
    EXPECT_EQ(CountOf(b), 0) << "an existing semaphore keeps its count";

    EXPECT_EQ(OsSemTryWait(b), OS_SEM_TIMEOUT);
    ASSERT_EQ(OsSemPost(a), 0);
    EXPECT_EQ(OsSemTryWait(b), 0);
    EXPECT_EQ(OsSemTryWait(a), OS_SEM_TIMEOUT);

    ASSERT_EQ(OsSemPost(b), 0);
    EXPECT_EQ(OsSemWaitTimeOut(a, 1000), 0);

    // A waiter on one record is woken by a post through the other.
    int result = -2;
    std::thread waiter([&] { result = OsSemWaitTimeOut(b, 10000); });
    ASSERT_EQ(OsSemPost(a), 0);
    waiter.join();
    EXPECT_EQ(result, 0);

    EXPECT_EQ(OsSemClose(a), 0);
    EXPECT_EQ(OsSemClose(b), 0);
    EXPECT_EQ(OsSemUnLink(bare_.c_str()), 0);
}

TEST_F(NamedSemTest, CreatesWithTheInitialCount)
{
    OsSem *sem = OsSemOpen(bare_.c_str(), 0, 0, 3);
    ASSERT_NE(sem, nullptr);
    EXPECT_EQ(CountOf(sem), 3);
    EXPECT_EQ(OsSemTryWait(sem), 0);
    EXPECT_EQ(CountOf(sem), 2);
    EXPECT_EQ(OsSemClose(sem), 0);

    // The semaphore outlives its records until the name is removed.
    sem = OsSemOpen(bare_.c_str(), 0, 0, 9);
    ASSERT_NE(sem, nullptr);
    EXPECT_EQ(CountOf(sem), 2);
    EXPECT_EQ(OsSemClose(sem), 0);
}

TEST_F(NamedSemTest, NewSemaphoreIsOpenableByItsOwnerWhateverTheMode)
{
    OsSem *sem = OsSemOpen(bare_.c_str(), 0, 0, 0);
    ASSERT_NE(sem, nullptr);
    struct stat st;
    ASSERT_EQ(stat(("/dev/shm/sem." + bare_).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0600, 0600u);
    EXPECT_EQ(OsSemClose(sem), 0);
}

TEST_F(NamedSemTest, UnLinkRemovesTheNameButNotOpenRecords)
{
    OsSem *old = OsSemOpen(bare_.c_str(), 0, 0600, 1);
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(NameExists(bare_));
    EXPECT_EQ(OsSemUnLink(bare_.c_str()), 0);
    EXPECT_FALSE(NameExists(bare_));

    ASSERT_EQ(OsSemPost(old), 0);
    EXPECT_EQ(CountOf(old), 2);

    // The same name now gives a fresh semaphore that does not see the old one's count.
    OsSem *fresh = OsSemOpen(("/" + bare_).c_str(), 0, 0600, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(OsSemTryWait(fresh), OS_SEM_TIMEOUT);
    EXPECT_EQ(OsSemClose(fresh), 0);
    EXPECT_EQ(OsSemClose(old), 0);

    EXPECT_EQ(OsSemUnLink(("/" + bare_).c_str()), 0);
    EXPECT_FALSE(NameExists(bare_));
    EXPECT_EQ(OsSemUnLink(bare_.c_str()), 0) << "a missing name is not an error";
}

TEST_F(NamedSemTest, BadNamesAndCountsGiveNoRecord)
{
    EXPECT_EQ(OsSemOpen(nullptr, 0, 0600, 0), nullptr);
    EXPECT_EQ(OsSemOpen("", 0, 0600, 0), nullptr);
    EXPECT_EQ(OsSemOpen(std::string(300, 'x').c_str(), 0, 0600, 0), nullptr);
    EXPECT_EQ(OsSemOpen("a/b", 0, 0600, 0), nullptr);
    EXPECT_EQ(OsSemOpen(bare_.c_str(), 0, 0600, static_cast<unsigned int>(OS_SEM_MAX_COUNT) + 1U),
              nullptr);
    EXPECT_FALSE(NameExists(bare_));
    EXPECT_EQ(OsSemUnLink(nullptr), -1);
    EXPECT_EQ(OsSemUnLink(""), -1);
}

// OsSemClose releases only records that OsSemOpen made; a caller's own unnamed semaphore
// is refused and stays usable.
TEST_F(NamedSemTest, CloseRefusesAnUnnamedSemaphore)
{
    OsSem own;
    ASSERT_EQ(OsSemInit(&own, 0, 1), 0);
    EXPECT_EQ(OsSemClose(&own), -1);
    EXPECT_EQ(OsSemTryWait(&own), 0);
    EXPECT_EQ(OsSemDestroy(&own), 0);
}

// Another process opening the same name posts; this one's wait takes it.
TEST_F(NamedSemTest, PostFromAnotherProcessIsSeen)
{
    OsSem *sem = OsSemOpen(bare_.c_str(), 0, 0600, 0);
    ASSERT_NE(sem, nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OsSem *other = OsSemOpen(bare_.c_str(), 0, 0600, 0);
        int rc = (other != nullptr && OsSemPost(other) == 0 && OsSemClose(other) == 0) ? 0 : 1;
        _exit(rc);
    }
    EXPECT_EQ(OsSemWaitTimeOut(sem, 10000), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(OsSemClose(sem), 0);
}

} // namespace
