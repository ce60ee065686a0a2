// The master key file and the sealed key store: private, lasting, and never opened when
// damaged or replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <string>
#include <vector>

#include "keym_server_internal.h"
#include "service_fixture.h"
#include "vyra_keym_server.h"
#include "vyra_om_keym_client.h"

namespace {

// The value for a missing file has bits outside 0777, so it can never equal a real mode and the
// comparison fails.
uint32_t ModeOf(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return 0xFFFFFFFFu;
    }
    return st.st_mode & 0777u;
}

// An empty result means failure. It cannot be mistaken for a secret, since even a one-character
// text is sealed with its frame around it.
std::vector<uint8_t> Seal(const char *keyId, const char *text)
{
    std::vector<uint8_t> out(KEYM_SECRET_MAX);
    uint32_t len = 0;
    if (VyraOmKeymEncrypt(keyId, text, static_cast<uint32_t>(std::strlen(text)), out.data(), &len) != 0u) {
        return {};
    }
    out.resize(len);
    return out;
}

// Gives failure as a text of its own, so a test can compare the outcome in one line.
std::string Open(const char *keyId, const std::vector<uint8_t> &data)
{
    std::vector<char> out(KEYM_PLAIN_MAX, 0);
    uint32_t len = 0;
    if (VyraOmKeymDecrypt(keyId, data.data(), static_cast<uint32_t>(data.size()), out.data(), &len) != 0u) {
        return "<failed>";
    }
    return out.data();
}

class KeymStoreFiles : public ::testing::Test {
protected:
    // gtest runs this even after a failed ASSERT or a skip in the test body. Tests that damage a
    // file put it back as their last step and leave the reload to this method.
    void TearDown() override
    {
        // Every test leaves the files as it found them and the store open.
        EXPECT_EQ(KeymServerReloadStore(), 0u);
    }
};

TEST_F(KeymStoreFiles, KeysLiveInPrivateFilesWithoutClearText)
{
    ASSERT_EQ(VyraOmKeymRegister("privateid"), 0u);
    EXPECT_EQ(ModeOf(keymsrv::KeyDir()), 0700u);
    EXPECT_EQ(ModeOf(keymsrv::MasterDir()), 0700u);
    EXPECT_EQ(ModeOf(keymsrv::MasterFile()), 0600u);
    // The master key is apart from the keys it seals: no copy of their folder carries it.
    EXPECT_EQ(access((keymsrv::KeyDir() + "/" + KEYM_SERVER_MASTER_FILE).c_str(), F_OK), -1);
    EXPECT_EQ(ModeOf(keymsrv::StoreFile()), 0600u);
    // The file is the bare key, with no header or padding around it.
    EXPECT_EQ(keymsrv::ReadFile(keymsrv::MasterFile()).size(), static_cast<size_t>(KEYM_SERVER_KEY_LEN));
    std::vector<uint8_t> store = keymsrv::ReadFile(keymsrv::StoreFile());
    const std::string id = "privateid";
    // Key ids are inside the sealed part as well, so the store file does not even show which ids
    // exist.
    EXPECT_EQ(std::search(store.begin(), store.end(), id.begin(), id.end()), store.end());
}

// A master key an earlier version left beside the sealed keys moves to its own folder on the
// next start, and the keys it sealed stay readable.
TEST_F(KeymStoreFiles, AMasterKeyBesideTheKeysMovesApart)
{
    ASSERT_EQ(VyraOmKeymRegister("moving"), 0u);
    const std::vector<uint8_t> sealed = Seal("moving", "sealed before the move");
    ASSERT_FALSE(sealed.empty());
    const std::vector<uint8_t> master = keymsrv::ReadFile(keymsrv::MasterFile());
    const std::string old = keymsrv::KeyDir() + "/" + KEYM_SERVER_MASTER_FILE;
    // A rename leaves no master key in its own folder, so the reload has to take the one beside
    // the store. A newly created key would fail the comparison below and could not open the store.
    ASSERT_EQ(rename(keymsrv::MasterFile().c_str(), old.c_str()), 0);
    ASSERT_EQ(KeymServerReloadStore(), 0u);
    EXPECT_EQ(access(old.c_str(), F_OK), -1);
    EXPECT_EQ(keymsrv::ReadFile(keymsrv::MasterFile()), master);
    EXPECT_EQ(ModeOf(keymsrv::MasterFile()), 0600u);
    EXPECT_EQ(Open("moving", sealed), "sealed before the move");
}

TEST_F(KeymStoreFiles, KeysOutliveARestart)
{
    ASSERT_EQ(VyraOmKeymRegister("lasting"), 0u);
    // One id is kept and one deleted, so the reload shows that additions and deletions both reach
    // the file.
    ASSERT_EQ(VyraOmKeymRegister("shortlived"), 0u);
    std::vector<uint8_t> sealed = Seal("lasting", "kept across restarts");
    ASSERT_FALSE(sealed.empty());
    ASSERT_EQ(VyraOmKeymDelete("shortlived"), 0u);

    ASSERT_EQ(KeymServerReloadStore(), 0u);
    EXPECT_EQ(Open("lasting", sealed), "kept across restarts");
    EXPECT_EQ(VyraOmKeymIsExsit("shortlived"), 3u);
}

TEST_F(KeymStoreFiles, DamagedStoreIsNeitherUsedNorOverwritten)
{
    ASSERT_EQ(VyraOmKeymRegister("victim"), 0u);
    std::vector<uint8_t> sealed = Seal("victim", "still here");
    const std::vector<uint8_t> good = keymsrv::ReadFile(keymsrv::StoreFile());
    std::vector<uint8_t> bad = good;
    // The last byte belongs to the tag. Length and magic stay right, so only the authentication
    // can notice the change.
    bad.back() ^= 0x80u;
    keymsrv::WriteFile(keymsrv::StoreFile(), bad);

    keymsrv::ClearServerLog();
    EXPECT_EQ(KeymServerReloadStore(), 1u);
    EXPECT_TRUE(keymsrv::ServerLogged("key store file does not open under the master key"));
    EXPECT_EQ(VyraOmKeymIsExsit("victim"), 3u);
    // Registering must fail while the store is not open: saving now would replace the file with
    // one that lacks "victim".
    EXPECT_EQ(VyraOmKeymRegister("newcomer"), 1u);
    EXPECT_EQ(Open("victim", sealed), "<failed>");
    EXPECT_EQ(keymsrv::ReadFile(keymsrv::StoreFile()), bad);

    keymsrv::WriteFile(keymsrv::StoreFile(), good);
    ASSERT_EQ(KeymServerReloadStore(), 0u);
    EXPECT_EQ(Open("victim", sealed), "still here");
}

TEST_F(KeymStoreFiles, MasterKeyFileMustBeTheOwnersAlone)
{
    ASSERT_EQ(VyraOmKeymRegister("guarded"), 0u);
    // Only the mode changes, the key itself stays right, so the refusal rests on the permissions
    // alone.
    ASSERT_EQ(chmod(keymsrv::MasterFile().c_str(), 0644), 0);
    keymsrv::ClearServerLog();
    EXPECT_EQ(KeymServerReloadStore(), 1u);
    EXPECT_TRUE(keymsrv::ServerLogged(keymsrv::MasterFile() + " is open to other users, refused"));
    EXPECT_EQ(VyraOmKeymIsExsit("guarded"), 3u);
    // Has to happen before TearDown, whose reload expects to succeed.
    ASSERT_EQ(chmod(keymsrv::MasterFile().c_str(), 0600), 0);
}

TEST_F(KeymStoreFiles, AnotherMasterKeyCannotOpenTheStore)
{
    ASSERT_EQ(VyraOmKeymRegister("bound"), 0u);
    const std::vector<uint8_t> master = keymsrv::ReadFile(keymsrv::MasterFile());
    std::vector<uint8_t> other = master;
    // The size stays right, and WriteFile keeps the mode of an existing file, so the other key
    // gets past those checks and fails at the seal.
    other[0] ^= 0xFFu;
    keymsrv::WriteFile(keymsrv::MasterFile(), other);
    EXPECT_EQ(KeymServerReloadStore(), 1u);
    EXPECT_EQ(VyraOmKeymIsExsit("bound"), 3u);
    keymsrv::WriteFile(keymsrv::MasterFile(), master);
}

TEST_F(KeymStoreFiles, KeyDirectoryOfAnotherUserIsRefused)
{
    ASSERT_EQ(VyraOmKeymRegister("ownedid"), 0u);
    // Any uid but the process's own will do: 65534, or 65533 when the test itself runs as 65534.
    const uid_t other = geteuid() == 65534u ? 65533u : 65534u;
    // A gid of -1 leaves the group as it is. Giving a directory away needs privilege; when chown
    // fails nothing has changed and the test can stop here.
    if (chown(keymsrv::KeyDir().c_str(), other, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "cannot give the key directory to another user (not root here)";
    }
    keymsrv::ClearServerLog();
    EXPECT_EQ(KeymServerReloadStore(), 1u);
    EXPECT_TRUE(keymsrv::ServerLogged("key directory " + keymsrv::KeyDir() + " belongs to uid " +
                                      std::to_string(other) + ", not to this process, refused"));
    EXPECT_EQ(VyraOmKeymIsExsit("ownedid"), 3u);
    EXPECT_EQ(VyraOmKeymRegister("newid"), 1u);
    ASSERT_EQ(chown(keymsrv::KeyDir().c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
}

// What was flushed, in order: directory or file, its inode, and the store file's inode at that
// moment (0 when there was none).
struct Flush {
    bool dir;
    ino_t inode;
    ino_t storeInode;
};
// Guards g_flushes, which the sync hook fills while the service handles a request and the test
// body clears and reads.
std::mutex g_flushMu;
std::vector<Flush> g_flushes;

ino_t InodeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Notes the flush and then does the real one, passing on its result, so the registration runs as
// it would without the hook.
int RecordingSync(int fd)
{
    struct stat st;
    if (fstat(fd, &st) == 0) {
        std::lock_guard<std::mutex> lock(g_flushMu);
        g_flushes.push_back({S_ISDIR(st.st_mode), st.st_ino, InodeOf(keymsrv::StoreFile())});
    }
    return fsync(fd);
}

TEST_F(KeymStoreFiles, DirectoryIsFlushedAfterTheNewStoreFileTookItsPlace)
{
    {
        // The inner block releases the lock before the registration: the hook takes the same
        // mutex, and holding it here would block the service.
        std::lock_guard<std::mutex> lock(g_flushMu);
        g_flushes.clear();
    }
    KeymStoreSetSyncSeam(RecordingSync);
    const bool registered = VyraOmKeymRegister("durable") == 0u;
    // The hook is removed before the result is asserted, since a failed ASSERT returns at once and
    // would leave it in place for later tests.
    KeymStoreSetSyncSeam(nullptr);
    ASSERT_TRUE(registered);
    std::lock_guard<std::mutex> lock(g_flushMu);
    ASSERT_EQ(g_flushes.size(), 2u);
    // The new file's contents first, then the directory holding its new name.
    EXPECT_FALSE(g_flushes[0].dir);
    EXPECT_TRUE(g_flushes[1].dir);
    EXPECT_EQ(g_flushes[1].inode, InodeOf(keymsrv::KeyDir()));
    // A rename keeps the inode. The store path already leading to the flushed file shows that the
    // rename came before the directory flush; with the order reversed, storeInode would still be
    // that of the file before, or 0.
    EXPECT_EQ(g_flushes[1].storeInode, g_flushes[0].inode);
    EXPECT_EQ(InodeOf(keymsrv::StoreFile()), g_flushes[0].inode);
}

// Fails for directories only. The new file's own flush still works, so the failure falls on the
// directory flush.
int FailingDirSync(int fd)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return fsync(fd);
}

TEST_F(KeymStoreFiles, KeyWhoseDirectoryCannotBeFlushedIsNotAcknowledged)
{
    keymsrv::ClearServerLog();
    KeymStoreSetSyncSeam(FailingDirSync);
    const uint32_t ret = VyraOmKeymRegister("unflushed");
    KeymStoreSetSyncSeam(nullptr);
    EXPECT_EQ(ret, 1u);
    EXPECT_TRUE(keymsrv::ServerLogged("flush of key directory " + keymsrv::KeyDir() + " failed, errno 5"));
    // The caller was told that the registration failed, so the running service must not know the
    // id either.
    EXPECT_EQ(VyraOmKeymIsExsit("unflushed"), 3u);
}

}  // namespace
