// Named blocks: unique names, the same bytes at every mapping (in this process and in a
// forked child), refusal of bad input, and removal of the block with its last mapping.

#include "vyra_os_shmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The process id keeps names apart between test processes running at once: process 4321 gets
// "shmt4321". A forked child calling this would get a different prefix from its parent, so the
// children below use the name already held in the parent's variables.
std::string TestPrefix()
{
    return "shmt" + std::to_string(getpid());
}

// Looks the object up through the file system, where Linux shows POSIX shared memory, so asking
// neither attaches to the block nor affects its removal. Any failure of stat counts as absent.
bool ObjectExists(const char *name)
{
    struct stat st;
    return stat((std::string("/dev/shm/") + name).c_str(), &st) == 0;
}

class ShmBlockTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The check function outlives the test that installs it, so it is reset here to keep it
        // from deciding attaches in later tests.
        OsSharememSetCheckHandle(nullptr);
        // Leave no object behind, whatever a failed test did.
        const std::string prefix = TestPrefix();
        if (DIR *dir = opendir("/dev/shm")) {
            while (dirent *e = readdir(dir)) {
                // Directory entries carry no leading slash, while shm_unlink is given one, hence
                // the "/" added below.
                if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
                    shm_unlink((std::string("/") + e->d_name).c_str());
                }
            }
            closedir(dir);
        }
    }

    // The prefix has to fit req.name together with its NUL, as strcpy does not check. A failed
    // create is recorded but does not stop the test, because ASSERT_* cannot be used in a function
    // that returns a value. The caller owns the mapping and has to free it.
    OsShmInfo Create(uint32_t size, const std::string &prefix = TestPrefix())
    {
        OsShmReq req{};
        strcpy(req.name, prefix.c_str());
        req.size = size;
        OsShmInfo info{};
        EXPECT_EQ(OsSharememCreate(&req, &info), 0) << strerror(errno);
        return info;
    }
};

TEST_F(ShmBlockTest, SamePrefixGivesDistinctNamesEachMappableByItsOwnName)
{
    OsShmInfo a = Create(100);
    OsShmInfo b = Create(100);
    const std::string expected = TestPrefix() + OS_SHM_MARKER;
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(std::string(a.name).rfind(expected, 0), 0u) << a.name;
    EXPECT_EQ(std::string(b.name).rfind(expected, 0), 0u) << b.name;
    EXPECT_STRNE(a.name, b.name);
    EXPECT_EQ(a.size, 100u);

    memset(a.addr, 0xA1, 100);
    memset(b.addr, 0xB2, 100);
    OsShmInfo a2{}, b2{};
    ASSERT_EQ(OsSharememGetHandle(a.name, &a2), 0);
    ASSERT_EQ(OsSharememGetHandle(b.name, &b2), 0);
    EXPECT_EQ(a2.size, 100u);
    EXPECT_STREQ(a2.name, a.name);
    // Byte 99 is the last of the 100 requested. The different fill values show that each name
    // leads to its own block.
    EXPECT_EQ(static_cast<unsigned char *>(a2.addr)[99], 0xA1);
    EXPECT_EQ(static_cast<unsigned char *>(b2.addr)[0], 0xB2);
    // Two mappings of one block: a write through one is read through the other.
    static_cast<unsigned char *>(a2.addr)[5] = 0x5C;
    EXPECT_EQ(static_cast<unsigned char *>(a.addr)[5], 0x5C);
    EXPECT_NE(a.addr, a2.addr);

    // Attaching again in one process gives a separate mapping, so two blocks mapped twice need
    // four frees.
    for (OsShmInfo *info : {&a, &b, &a2, &b2}) {
        EXPECT_EQ(OsSharememFree(info), 0);
    }
}

TEST_F(ShmBlockTest, ObjectIsOwnerOnly)
{
    OsShmInfo a = Create(4096);
    struct stat st;
    ASSERT_EQ(stat((std::string("/dev/shm/") + a.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(OsSharememFree(&a), 0);
}

TEST_F(ShmBlockTest, ForkedChildAttachesByNameAndSharesBytes)
{
    OsShmInfo a = Create(65536);
    auto *bytes = static_cast<unsigned char *>(a.addr);
    for (int i = 0; i < 65536; ++i) {
        // The cast wraps modulo 256: i = 37 gives 259, stored as 3.
        bytes[i] = static_cast<unsigned char>(i * 7);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A failed expectation in the child would not reach the parent's results, so each step has
        // its own exit code. _exit also keeps the child from running on into TearDown, which would
        // unlink the parent's blocks.
        OsShmInfo c{};
        if (OsSharememGetHandle(a.name, &c) != 0 || c.size != 65536) {
            _exit(10);
        }
        auto *cb = static_cast<unsigned char *>(c.addr);
        for (int i = 0; i < 65536; ++i) {
            if (cb[i] != static_cast<unsigned char>(i * 7)) {
                _exit(11);
            }
            // ~ works on int, so the cast cuts the result back to a byte: at i = 1, 0x07 becomes
            // 0xF8, the value the parent computes from ~(1 * 7).
            cb[i] = static_cast<unsigned char>(~cb[i]);
        }
        _exit(OsSharememFree(&c) == 0 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(bytes[i], static_cast<unsigned char>(~(i * 7))) << i;
    }
    // The child's release did not remove a block the parent still maps.
    EXPECT_TRUE(ObjectExists(a.name));
    EXPECT_EQ(OsSharememFree(&a), 0);
    EXPECT_FALSE(ObjectExists(a.name));
}

TEST_F(ShmBlockTest, BlockGoesWithItsLastMappingInAnyProcess)
{
    OsShmInfo a = Create(10);
    std::string name = a.name;
    // The pipes fix the order: the child attaches, writes 'C' and sends "a"; the parent writes
    // 'P', frees its mapping and sends "b"; only then does the child read 'P' and free the last
    // mapping.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = 0;
        OsShmInfo m{};
        int rc = OsSharememGetHandle(name.c_str(), &m);
        static_cast<char *>(m.addr)[0] = 'C';
        if (write(toParent[1], "a", 1) != 1 || read(toChild[0], &c, 1) != 1) {
            _exit(20);
        }
        // The parent has let go; the block is still ours until we free it.
        if (rc != 0 || static_cast<char *>(m.addr)[1] != 'P') {
            _exit(21);
        }
        _exit(OsSharememFree(&m) == 0 ? 0 : 22);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(static_cast<char *>(a.addr)[0], 'C');
    static_cast<char *>(a.addr)[1] = 'P';
    ASSERT_EQ(OsSharememFree(&a), 0);
    EXPECT_TRUE(ObjectExists(name.c_str())) << "the child still maps it";
    ASSERT_EQ(write(toChild[1], "b", 1), 1);
    int status = 0;
    // Waiting comes before the checks for absence, since the child frees its mapping just before
    // it exits.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(ObjectExists(name.c_str()));
    OsShmInfo again{};
    EXPECT_EQ(OsSharememGetHandle(name.c_str(), &again), OS_SHM_NOT_FOUND);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) {
        close(fd);
    }
}

TEST_F(ShmBlockTest, InheritedMappingReleasedByChildLeavesParentsCount)
{
    OsShmInfo a = Create(10);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child inherited the parent's description; freeing it unmaps only here.
        _exit(OsSharememFree(&a) == 0 ? 0 : 30);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ObjectExists(a.name));
    OsShmInfo b{};
    ASSERT_EQ(OsSharememGetHandle(a.name, &b), 0);
    // Had the child's free given up the parent's hold, this one would take the last hold and
    // remove the name while b is still mapped.
    EXPECT_EQ(OsSharememFree(&a), 0);
    EXPECT_TRUE(ObjectExists(b.name));
    EXPECT_EQ(OsSharememFree(&b), 0);
    EXPECT_FALSE(ObjectExists(b.name));
}

TEST_F(ShmBlockTest, BadInputIsRefused)
{
    OsShmInfo info{};
    OsShmReq req{};
    strcpy(req.name, "ok");
    req.size = 0;
    EXPECT_EQ(OsSharememCreate(&req, &info), -1) << "size 0";
    req.size = 16;
    EXPECT_EQ(OsSharememCreate(nullptr, &info), -1);
    EXPECT_EQ(OsSharememCreate(&req, nullptr), -1);
    memset(req.name, 'x', sizeof(req.name)); // no NUL
    EXPECT_EQ(OsSharememCreate(&req, &info), -1) << "unterminated prefix";
    // strcpy also writes a NUL after the three characters, so the prefix is terminated again and
    // the slash is the only thing wrong with it.
    strcpy(req.name, "a/b");
    EXPECT_EQ(OsSharememCreate(&req, &info), -1) << "slash in prefix";

    struct {
        const char *name;
        int expected;
    } const attach[] = {
        {nullptr, -1},
        {"", -1},
        {"x/y", -1},
        {"shm_never_made_ashmem#1_1", OS_SHM_NOT_FOUND},
    };
    for (const auto &c : attach) {
        // The fallback text is needed because streaming a null char pointer is undefined.
        EXPECT_EQ(OsSharememGetHandle(c.name, &info), c.expected) << (c.name ? c.name : "null");
    }
    EXPECT_EQ(OsSharememGetHandle("x", nullptr), -1);

    EXPECT_EQ(OsSharememFree(nullptr), -1);
    OsShmInfo stranger{};
    int local = 0;
    stranger.addr = &local;
    EXPECT_EQ(OsSharememFree(&stranger), -1) << "not a mapping of this library";

    OsShmInfo a = Create(8);
    OsShmInfo copy = a;
    // The address is still that of a live mapping and only the descriptor differs. The refusal
    // must leave the mapping in place, as the free of a that follows has to succeed.
    copy.fd = a.fd + 1;
    EXPECT_EQ(OsSharememFree(&copy), -1) << "stale description";
    EXPECT_EQ(OsSharememFree(&a), 0);
    EXPECT_EQ(OsSharememFree(&a), -1) << "double free";
}

// The check function takes no arguments, so its answer and its call count are passed through
// globals.
int g_checkAnswer = 1;
int g_checkCalls = 0;
int Check()
{
    ++g_checkCalls;
    return g_checkAnswer;
}

TEST_F(ShmBlockTest, CheckFunctionDecidesAttach)
{
    OsShmInfo a = Create(8);
    OsShmInfo b{};
    g_checkCalls = 0;
    EXPECT_EQ(OsSharememSetCheckHandle(Check), 0);
    g_checkAnswer = 0;
    EXPECT_EQ(OsSharememGetHandle(a.name, &b), -1);
    g_checkAnswer = 1;
    ASSERT_EQ(OsSharememGetHandle(a.name, &b), 0);
    // Both attaches asked the check once each, the refused one included. The block was created
    // before the check was installed, so creation plays no part in this count.
    EXPECT_EQ(g_checkCalls, 2);
    EXPECT_EQ(OsSharememFree(&b), 0);
    EXPECT_EQ(OsSharememFree(&a), 0);
}

} // namespace
