// The master key file and the sealed key store: private, lasting, and never opened when
// damaged or replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "keym_server_internal.h"
#include "service_fixture.h"
#include "vyra_keym_server.h"
#include "vyra_om_keym_client.h"

namespace {

// Gives only the permission bits, so a directory and a plain file compare alike.
uint32_t ModeOf(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // No masked mode can exceed 0777, so a missing path never equals an expected mode and the
        // comparison fails.
        return 0xFFFFFFFFu;
    }
    return st.st_mode & 0777u;
}

// An empty result means the encryption failed. Otherwise the buffer is cut from KEYM_SECRET_MAX to
// the length the call reported.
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

std::string Open(const char *keyId, const std::vector<uint8_t> &data)
{
    // Filled with zeros because the result is read as a C string, up to the first NUL, and len is
    // not used.
    std::vector<char> out(KEYM_PLAIN_MAX, 0);
    uint32_t len = 0;
    if (VyraOmKeymDecrypt(keyId, data.data(), static_cast<uint32_t>(data.size()), out.data(), &len) != 0u) {
        return "<failed>";
    }
    return out.data();
}

class KeymStoreFiles : public ::testing::Test {
protected:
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
    EXPECT_EQ(ModeOf(keymsrv::MasterFile()), 0600u);
    EXPECT_EQ(ModeOf(keymsrv::StoreFile()), 0600u);
    // The file holds the bare key: one extra byte, such as a line end, would fail this.
    EXPECT_EQ(keymsrv::ReadFile(keymsrv::MasterFile()).size(), static_cast<size_t>(KEYM_SERVER_KEY_LEN));
    std::vector<uint8_t> store = keymsrv::ReadFile(keymsrv::StoreFile());
    const std::string id = "privateid";
    // A search that returns end() found the id nowhere, so even key names must not be readable in
    // the store.
    EXPECT_EQ(std::search(store.begin(), store.end(), id.begin(), id.end()), store.end());
}

TEST_F(KeymStoreFiles, KeysOutliveARestart)
{
    ASSERT_EQ(VyraOmKeymRegister("lasting"), 0u);
    ASSERT_EQ(VyraOmKeymRegister("shortlived"), 0u);
    std::vector<uint8_t> sealed = Seal("lasting", "kept across restarts");
    ASSERT_FALSE(sealed.empty());
    ASSERT_EQ(VyraOmKeymDelete("shortlived"), 0u);

    // The reload drops the keys in memory, so what follows can only come from the file. The
    // deletion has to have reached it too, or "shortlived" would come back.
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
    // Flips one bit of the last byte and keeps the length, so a size check alone would not notice.
    bad.back() ^= 0x80u;
    keymsrv::WriteFile(keymsrv::StoreFile(), bad);

    keymsrv::ClearServerLog();
    EXPECT_EQ(KeymServerReloadStore(), 1u);
    EXPECT_TRUE(keymsrv::ServerLogged("key store file does not open under the master key"));
    EXPECT_EQ(VyraOmKeymIsExsit("victim"), 3u);
    // Registering must fail while the store is refused; a success could write a new store over the
    // damaged one, which the byte comparison below would show.
    EXPECT_EQ(VyraOmKeymRegister("newcomer"), 1u);
    EXPECT_EQ(Open("victim", sealed), "<failed>");
    EXPECT_EQ(keymsrv::ReadFile(keymsrv::StoreFile()), bad);

    // The good bytes go back before the reload, which shows the refusal was not lasting and lets
    // TearDown succeed.
    keymsrv::WriteFile(keymsrv::StoreFile(), good);
    ASSERT_EQ(KeymServerReloadStore(), 0u);
    EXPECT_EQ(Open("victim", sealed), "still here");
}

TEST_F(KeymStoreFiles, MasterKeyFileMustBeTheOwnersAlone)
{
    ASSERT_EQ(VyraOmKeymRegister("guarded"), 0u);
    // Only the mode changes, adding read for group and others; the key itself stays right, so the
    // refusal comes from the mode.
    ASSERT_EQ(chmod(keymsrv::MasterFile().c_str(), 0644), 0);
    keymsrv::ClearServerLog();
    EXPECT_EQ(KeymServerReloadStore(), 1u);
    EXPECT_TRUE(keymsrv::ServerLogged(keymsrv::MasterFile() + " is open to other users, refused"));
    EXPECT_EQ(VyraOmKeymIsExsit("guarded"), 3u);
    ASSERT_EQ(chmod(keymsrv::MasterFile().c_str(), 0600), 0);
}

TEST_F(KeymStoreFiles, AnotherMasterKeyCannotOpenTheStore)
{
    ASSERT_EQ(VyraOmKeymRegister("bound"), 0u);
    const std::vector<uint8_t> master = keymsrv::ReadFile(keymsrv::MasterFile());
    std::vector<uint8_t> other = master;
    // Inverts the first byte, so the key is sure to differ while its length stays valid.
    other[0] ^= 0xFFu;
    keymsrv::WriteFile(keymsrv::MasterFile(), other);
    EXPECT_EQ(KeymServerReloadStore(), 1u);
    EXPECT_EQ(VyraOmKeymIsExsit("bound"), 3u);
    // Without the first key back in place, the reload in TearDown would fail.
    keymsrv::WriteFile(keymsrv::MasterFile(), master);
}

}  // namespace
