// The trust token file: the tokens of the room devices kept in "TKConfig.dat" in the user's data
// folder, encrypted by the real key-management service of this process, read again as a new
// process would read them, and kept whole through tampering, oversized files and a write that
// stopped before the file was replaced.
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "conf_support.h"
#include "trust_token_store.h"
#include "vyra_om_keym_client.h"
#include "vyra_test_temp_dir.h"

namespace tokenfiletest {
namespace {

using conftest::Bytes;

// Tokens go in through TrustTokenSet or TrustTokenFileSet, and the tests then look at the result
// from three sides: the raw bytes on disk, the JSON that Document decrypts from them, and a lookup
// through the store. The store keeps what it knows in memory between calls, so a
// TrustTokenStoreReloadForTest between a Set and a Get is what makes the Get depend on the file.
// The order of steps inside a test therefore matters. One test also stops a write halfway through
// a hook, and the fixture takes that hook off again.
std::string TokenPath()
{
    // A std::string cannot be built from a null pointer, so an unset variable becomes an empty
    // prefix. There is no fallback to HOME here, so tests using this path rely on XDG_DATA_HOME
    // being set.
    const char *data = getenv("XDG_DATA_HOME");
    return std::string(data != nullptr ? data : "") + "/Corvalink/Config/TKConfig.dat";
}

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The mask drops the file type and keeps the permission bits: a regular file with st_mode 0100600
// gives 0600. A missing path gives 0, so comparing with 0600 or 0700 also checks that the path
// exists.
mode_t Mode(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A file that cannot be opened reads as empty, so the result alone does not tell a missing file
// from an empty one.
Bytes ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &path, const Bytes &bytes)
{
    // Truncation keeps the tail of a longer old file from staying behind shorter new content. The
    // stream is flushed and closed when it goes out of scope, before the caller reloads the store.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The document of the file, decrypted by the key-management service; null when it cannot be.
Json::Value Document(const Bytes &file)
{
    std::string plain(KEYM_PLAIN_MAX, '\0');
    uint32_t len = 0;
    // ReadFile gives empty bytes for a missing file, and those never reach the decryption.
    if (file.empty() || VyraOmKeymDecrypt(TRUST_KEYM_KEY_ID, file.data(), static_cast<uint32_t>(file.size()),
                                          &plain[0], &len) != 0u) {
        // A null value has no members, so a test comparing member names gets an empty list and
        // fails there instead of crashing.
        return Json::Value();
    }
    Json::Value root;
    std::string errors;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // The buffer is KEYM_PLAIN_MAX long, but only its first len bytes are the document; parsing
    // further would run into the zero filling.
    if (!reader->parse(plain.data(), plain.data() + len, &root, &errors)) {
        return Json::Value();
    }
    return root;
}

// With null and zero after the serial, the member in the file is named by the serial alone, such
// as "SN-A", without the "#" and fingerprint digits that the first test expects.
bool Set(const std::string &serial, const Bytes &token)
{
    return TrustTokenFileSet(serial, nullptr, 0u, token.data(), static_cast<uint32_t>(token.size()));
}

// The stored token, empty when there is none.
Bytes Get(const std::string &serial)
{
    Bytes out(TRUST_TOKEN_CIPHER_MAX);
    // The length goes in as the room in the buffer and comes back as the length of the token,
    // which the resize below then cuts to.
    uint32_t len = static_cast<uint32_t>(out.size());
    if (!TrustTokenFileGet(serial, nullptr, 0u, out.data(), &len)) {
        return Bytes();
    }
    out.resize(len);
    return out;
}

Bytes B(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// An empty hay gives false whatever the needle is, so a false answer says something only when the
// file is known to have content.
bool Contains(const Bytes &hay, const Bytes &needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

class TokenFile : public conftest::ConfTest {
protected:
    void TearDown() override
    {
        // This runs even when an ASSERT has ended the test early, so a stopping hook cannot stay
        // in place for the base TearDown or the next test.
        TrustTokenStoreSetBeforeReplaceForTest(nullptr);
        conftest::ConfTest::TearDown();
    }
};

TEST_F(TokenFile, TokensComeBackFromTheEncryptedFileOfTheUsersDataFolder)
{
    TrustDeviceIdentity id;
    std::memset(&id, 0, sizeof(id));
    std::strcpy(id.sn, "SN-ROOM-0001");
    id.fingerprintLen = TRUST_FINGERPRINT_LEN;
    std::memset(id.fingerprint, 0xA1, sizeof(id.fingerprint));
    const std::string token = "device-token-0123456789abcdef";
    ASSERT_TRUE(TrustTokenSet(id, token.c_str(), static_cast<uint32_t>(token.size())));

    const std::string path = TokenPath();
    ASSERT_TRUE(Exists(path));
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Mode(path.substr(0, path.rfind('/'))), 0700u);
    const Bytes file = ReadFile(path);
    EXPECT_FALSE(Contains(file, B(token)));
    EXPECT_FALSE(Contains(file, B("SN-ROOM-0001")));

    // The document: type, version and one member per device holding the token's own ciphertext.
    const Json::Value doc = Document(file);
    ASSERT_TRUE(doc.isObject());
    EXPECT_EQ(doc["type"], "0");
    EXPECT_EQ(doc["version"], "22.0");
    ASSERT_TRUE(doc["data"].isObject());
    std::string member = "SN-ROOM-0001#";
    // The member name is the serial, a "#" and two lowercase hex digits for each fingerprint byte;
    // every byte was set to 0xA1, hence the repeated "a1".
    for (uint32_t i = 0; i < TRUST_FINGERPRINT_LEN; ++i) {
        member += "a1";
    }
    ASSERT_EQ(doc["data"].getMemberNames(), std::vector<std::string>{member});
    const std::string stored = doc["data"][member].asString();
    // An empty string would also pass the hex check below, so it is ruled out first.
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(stored.find(token), std::string::npos);

    // A new process reads it again.
    TrustTokenStoreReloadForTest();
    // One byte more than the longest token leaves room for the terminating NUL that
    // std::string(out) needs.
    char out[TRUST_TOKEN_MAX + 1u];
    ASSERT_TRUE(TrustTokenGet(id, out, sizeof(out)));
    EXPECT_EQ(std::string(out), token);
    EXPECT_TRUE(projtest::SawLine("[BYOM] FP read json item [1]"));
}

TEST_F(TokenFile, ASetReplacesTheTokenOfItsSerialAndKeepsTheOthers)
{
    ASSERT_TRUE(Set("SN-A", B("first")));
    ASSERT_TRUE(Set("SN-B", B("other")));
    ASSERT_TRUE(Set("SN-A", B("second")));
    const Json::Value doc = Document(ReadFile(TokenPath()));
    // jsoncpp returns member names sorted, so the expected order does not depend on the order of
    // the Sets. A second "SN-A" entry or a lost "SN-B" would change the list.
    EXPECT_EQ(doc["data"].getMemberNames(), (std::vector<std::string>{"SN-A", "SN-B"}));
    TrustTokenStoreReloadForTest();
    EXPECT_EQ(Get("SN-A"), B("second"));
    EXPECT_EQ(Get("SN-B"), B("other"));
}

TEST_F(TokenFile, SerialNumbersAndTokensTheStoreRefuses)
{
    const Bytes token = B("tok");
    struct Case {
        // A std::string can hold the NUL inside the last serial: built with length 4 it keeps 's',
        // 'n', NUL and 'x', while the literal alone would stop after "sn".
        std::string serial;
        bool stored;
    } cases[] = {
        {std::string(64, 's'), true},
        {std::string(65, 's'), false},
        {"", false},
        {std::string("sn\0x", 4), false},
    };
    for (const Case &c : cases) {
        // Without this, the line logged for the 65-character serial would still be there and
        // satisfy the checks of the refused serials after it.
        projtest::ClearLines();
        EXPECT_EQ(Set(c.serial, token), c.stored) << c.serial.size();
        EXPECT_EQ(projtest::SawLine("[BYOM] TK Set: params invalid."), !c.stored) << c.serial.size();
        TrustTokenStoreReloadForTest();
        EXPECT_EQ(Get(c.serial), c.stored ? token : Bytes()) << c.serial.size();
    }
    EXPECT_FALSE(TrustTokenFileSet("SN-A", nullptr, 0u, nullptr, 3u));
    // A zero length is refused here, whereas TrustTokenSet takes an empty token as a request to
    // remove the stored one.
    EXPECT_FALSE(TrustTokenFileSet("SN-A", nullptr, 0u, token.data(), 0u));
    // A caller's buffer too small for the token: nothing copied, nothing lost.
    ASSERT_TRUE(Set("SN-A", B("four")));
    // Three bytes for a four-byte token; the 0x55 filling shows whether the failed call wrote into
    // the buffer.
    uint8_t small[3] = {0x55, 0x55, 0x55};
    uint32_t len = sizeof(small);
    EXPECT_FALSE(TrustTokenFileGet("SN-A", nullptr, 0u, small, &len));
    EXPECT_EQ(small[0], 0x55u);
    EXPECT_EQ(Get("SN-A"), B("four"));
}

TEST_F(TokenFile, ATokenWithZeroBytesSurvivesTheFile)
{
    Bytes token(64);
    for (size_t i = 0; i < token.size(); ++i) {
        // Every third byte is zero, starting with the first, so code treating the token as a C
        // string would see it as empty. The others lie from 0xF0 to 0xFF, for example 0xF1 at
        // index 1, and could not stand as plain text in the JSON.
        token[i] = static_cast<uint8_t>(i % 3u == 0u ? 0u : 0xF0u + i % 16u);
    }
    ASSERT_TRUE(Set("SN-BIN", token));
    TrustTokenStoreReloadForTest();
    EXPECT_EQ(Get("SN-BIN"), token);
}

TEST_F(TokenFile, ALookupAddsNothing)
{
    EXPECT_TRUE(Get("SN-UNKNOWN").empty());
    EXPECT_TRUE(projtest::SawLine("[BYOM] TK Get: Not found sn."));
    EXPECT_FALSE(Exists(TokenPath()));
    ASSERT_TRUE(Set("SN-KNOWN", B("tok")));
    EXPECT_TRUE(Get("SN-UNKNOWN").empty());
    // This second write would carry an entry for "SN-UNKNOWN" into the file if the lookup before
    // it had left one in memory.
    ASSERT_TRUE(Set("SN-KNOWN", B("tok2")));
    EXPECT_EQ(Document(ReadFile(TokenPath()))["data"].getMemberNames(), std::vector<std::string>{"SN-KNOWN"});
}

TEST_F(TokenFile, FilesThatCannotBeReadLeaveAnEmptyStoreTheNextSetRewrites)
{
    ASSERT_TRUE(Set("SN-OLD", B("old")));
    const Bytes good = ReadFile(TokenPath());
    ASSERT_GT(good.size(), 16u);
    Bytes tampered = good;
    // A single flipped bit must make the whole decryption fail, not yield slightly changed text.
    tampered[tampered.size() / 2u] ^= 0x01u;
    // The sizes sit on both sides of the limit: a file of exactly TRUST_TOKEN_FILE_MAX bytes is
    // still read and fails only at decryption, while one byte more is refused at the read.
    struct Case {
        const char *name;
        Bytes content;
        const char *line;
    } cases[] = {
        {"tampered", tampered, "[BYOM] FP decrypt failed"},
        {"largest read", Bytes(TRUST_TOKEN_FILE_MAX, 0x5A), "[BYOM] FP decrypt failed"},
        {"one byte too large", Bytes(TRUST_TOKEN_FILE_MAX + 1u, 0x5A), "[BYOM] FP read failed !!!"},
        {"empty", Bytes(), "[BYOM] FP read date len [0]"},
    };
    for (const Case &c : cases) {
        WriteFile(TokenPath(), c.content);
        TrustTokenStoreReloadForTest();
        // Cleared after the reload, yet the line about the file is still expected: it is the
        // lookup below that reads the file, not the reload.
        projtest::ClearLines();
        EXPECT_TRUE(Get("SN-OLD").empty()) << c.name;
        EXPECT_TRUE(projtest::SawLine(c.line)) << c.name;
        // The oversized and the empty file must stop before decryption, so its failure line may
        // appear only in the cases that name it.
        EXPECT_EQ(projtest::SawLine("[BYOM] FP decrypt failed"), std::string(c.line).find("decrypt") != std::string::npos)
            << c.name;
        // Usable at once: the next Set writes a new file holding only what this process knows.
        ASSERT_TRUE(Set("SN-NEW", B("new"))) << c.name;
        TrustTokenStoreReloadForTest();
        EXPECT_EQ(Get("SN-NEW"), B("new")) << c.name;
        EXPECT_TRUE(Get("SN-OLD").empty()) << c.name;
    }
}

// The hook is a plain function without a context argument, so it hands the temporary path to the
// test through this global.
std::string g_temp;

// Returning false makes the store leave the temporary file where it is and the target untouched.
bool StopBeforeReplace(const char *temp)
{
    g_temp = temp;
    return false;
}

TEST_F(TokenFile, AWriteStoppedBeforeTheReplaceLeavesTheOldFileWhole)
{
    ASSERT_TRUE(Set("SN-A", B("kept")));
    const Bytes before = ReadFile(TokenPath());
    TrustTokenStoreSetBeforeReplaceForTest(StopBeforeReplace);
    // This session still knows the new token; the file does not.
    EXPECT_TRUE(Set("SN-B", B("lost")));
    EXPECT_EQ(Get("SN-B"), B("lost"));
    ASSERT_FALSE(g_temp.empty());
    // A temporary file in the target's own folder can take its place by a rename, which does not
    // work across file systems.
    EXPECT_EQ(g_temp.substr(0, g_temp.rfind('/')), TokenPath().substr(0, TokenPath().rfind('/')));
    EXPECT_EQ(Mode(g_temp), 0600u);
    EXPECT_FALSE(ReadFile(g_temp).empty());
    EXPECT_EQ(ReadFile(TokenPath()), before);

    TrustTokenStoreSetBeforeReplaceForTest(nullptr);
    // Drops "SN-B" from memory, so the lookups below see only what the untouched file holds.
    TrustTokenStoreReloadForTest();
    EXPECT_EQ(Get("SN-A"), B("kept"));
    EXPECT_TRUE(Get("SN-B").empty());
    // The next write goes through beside the left-over temporary file.
    ASSERT_TRUE(Set("SN-C", B("next")));
    TrustTokenStoreReloadForTest();
    EXPECT_EQ(Get("SN-A"), B("kept"));
    EXPECT_EQ(Get("SN-C"), B("next"));
    (void)unlink(g_temp.c_str());
}

TEST_F(TokenFile, ThePathFollowsTheUsersDataFolder)
{
    const std::string root = vyra::test::MakeTempDir("tkpath");
    ASSERT_FALSE(root.empty());
    // The cases cover a trailing slash that must not be doubled, a relative XDG_DATA_HOME that is
    // passed over in favour of HOME, HOME alone, and neither variable, which gives an empty path
    // and a logged error.
    struct Case {
        std::map<std::string, std::string> env;
        std::string path;
    } cases[] = {
        {{{"XDG_DATA_HOME", root + "/data/"}, {"HOME", root + "/home"}}, root + "/data/Corvalink/Config/TKConfig.dat"},
        {{{"XDG_DATA_HOME", "relative"}, {"HOME", root + "/home"}},
         root + "/home/.local/share/Corvalink/Config/TKConfig.dat"},
        {{{"HOME", root + "/home/"}}, root + "/home/.local/share/Corvalink/Config/TKConfig.dat"},
        {{}, ""},
    };
    // The data folders do not exist yet, as on a new account.
    for (const Case &c : cases) {
        projtest::ClearLines();
        // The lookup reads the case's own map, so the environment of the process is not touched; a
        // name missing from the map comes back as an empty string, as if unset.
        const std::string path = TrustTokenConfigPath([&](const char *name) {
            auto it = c.env.find(name);
            return it != c.env.end() ? it->second : std::string();
        });
        EXPECT_EQ(path, c.path);
        if (c.path.empty()) {
            EXPECT_TRUE(projtest::SawLine("GetEnvironmentVariable error"));
        } else {
            // Mode gives 0 for a missing folder, so this also shows that asking for the path
            // created it. The next check cuts at the last "/Config" and so looks at the Corvalink
            // folder above.
            EXPECT_EQ(Mode(path.substr(0, path.rfind('/'))), 0700u) << path;
            EXPECT_EQ(Mode(path.substr(0, path.rfind("/Config"))), 0700u) << path;
        }
    }
}

}  // namespace
}  // namespace tokenfiletest
