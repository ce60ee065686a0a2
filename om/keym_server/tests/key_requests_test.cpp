// Registration, existence, deletion, encryption and decryption through the real client.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "service_fixture.h"
#include "vyra_keym_server.h"
#include "vyra_om_keym_client.h"

namespace {

// ret starts at 1, the failure value, so a result that was never filled in cannot pass for a
// success.
struct Sealed {
    uint32_t ret = 1;
    std::vector<uint8_t> bytes;
};

// Takes the length apart from the text so that a test can state one that differs from the text's
// own, such as 3 for "abcdef".
Sealed Encrypt(const std::string &keyId, const std::string &plain, uint32_t len)
{
    Sealed s;
    // The client call is given no buffer size, so the buffer has to hold the largest secret from
    // the start.
    std::vector<uint8_t> out(KEYM_SECRET_MAX, 0);
    uint32_t outLen = 0;
    s.ret = VyraOmKeymEncrypt(keyId.c_str(), plain.data(), len, out.data(), &outLen);
    // Cuts the buffer to the bytes written. After a failure outLen is not used and the result is
    // empty.
    out.resize(s.ret == 0u ? outLen : 0u);
    s.bytes = out;
    return s;
}

Sealed Encrypt(const std::string &keyId, const std::string &plain)
{
    // size() also counts NULs inside the text, so std::string("abc\0def", 7) goes out with length
    // 7 and not 3.
    return Encrypt(keyId, plain, static_cast<uint32_t>(plain.size()));
}

// Sets text and len only on success, so after a failure the caller's values are unchanged.
uint32_t Decrypt(const std::string &keyId, const std::vector<uint8_t> &data, std::string *text, uint32_t *len)
{
    // Filled with 'z' and not with zeros: the text is read back as a C string, so a decryption
    // that left out its closing NUL would bring trailing 'z's into the comparison.
    std::vector<char> out(KEYM_PLAIN_MAX, 'z');
    uint32_t outLen = 0;
    uint32_t ret = VyraOmKeymDecrypt(keyId.c_str(), data.data(), static_cast<uint32_t>(data.size()), out.data(), &outLen);
    if (ret == 0u) {
        *text = out.data();
        *len = outLen;
    }
    return ret;
}

bool Contains(const std::vector<uint8_t> &hay, const std::string &needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

TEST(KeymKeyRequests, KeyIdsAreRegisteredQueriedAndDeleted)
{
    const std::string id(31, 'r');  // the longest key id
    // The steps run in this order and each needs the state the one before it left: the same id is
    // absent (3), registered (2) and absent again (3). Registering it twice succeeds both times,
    // while deleting it before it exists fails.
    struct Step {
        const char *what;
        uint32_t (*call)(const char *);
        uint32_t expect;
    } steps[] = {
        {"unknown", VyraOmKeymIsExsit, 3u},   {"delete unknown", VyraOmKeymDelete, 1u},
        {"register", VyraOmKeymRegister, 0u}, {"known", VyraOmKeymIsExsit, 2u},
        {"register again", VyraOmKeymRegister, 0u}, {"delete", VyraOmKeymDelete, 0u},
        {"gone", VyraOmKeymIsExsit, 3u},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(s.call(id.c_str()), s.expect) << s.what;
    }
}

TEST(KeymKeyRequests, SecretsComeBackUnderTheirKeyId)
{
    ASSERT_EQ(VyraOmKeymRegister("roundtrip"), 0u);
    const std::string cases[] = {
        "p",
        "a pass phrase with spaces",
        "h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC",  // UTF-8, bytes of 0x80 and above
        std::string(KEYM_PLAIN_MAX - 1u, 'L'),       // the longest text
    };
    for (const std::string &plain : cases) {
        Sealed s = Encrypt("roundtrip", plain);
        ASSERT_EQ(s.ret, 0u) << plain.size();
        // GCM cipher text is as long as its plain text, so the growth is the same fixed frame for
        // one character as for the longest text.
        EXPECT_EQ(s.bytes.size(), plain.size() + KEYM_SERVER_OVERHEAD);
        // Texts of up to 3 bytes are left out, because a single letter such as "p" can turn up by
        // chance in a random nonce or tag.
        EXPECT_FALSE(plain.size() > 3u && Contains(s.bytes, plain.substr(0, 4))) << plain.size();
        std::string back;
        uint32_t len = 0;
        ASSERT_EQ(Decrypt("roundtrip", s.bytes, &back, &len), 0u) << plain.size();
        EXPECT_EQ(back, plain);
        EXPECT_EQ(len, plain.size());
    }
    // A fresh nonce every time: the same secret never encrypts to the same bytes.
    EXPECT_NE(Encrypt("roundtrip", "same").bytes, Encrypt("roundtrip", "same").bytes);
}

// The request sent straight over the bus, as another client could send it.
TagMsgBlock *SendEncryptRequest(const KeymEncryptReq &req)
{
    // The message carries a pointer to this copy, not the bytes. It is static, so it outlives the
    // call, but each call overwrites it and calls must not overlap.
    static KeymEncryptReq copy;
    copy = req;
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.sendCpuId = KEYM_CPU_ID;
    msg.recvCpuId = KEYM_CPU_ID;
    (void)OsMsgGetProcName(msg.sendProcName, sizeof(msg.sendProcName));
    std::strcpy(msg.recvProcName, KEYM_SERVER_PROC_NAME);
    std::strcpy(msg.recvTaskName, KEYM_SERVER_TASK_NAME);
    msg.msgId = KEYM_MSG_ENCRYPT;
    msg.data = &copy;
    msg.dataLen = sizeof(copy);
    TagMsgBlock *resp = nullptr;
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this function
    // returns one. The caller therefore checks the reply for null, and also frees it.
    EXPECT_EQ(OsMsgSynSend(&msg, &resp, 5000), OS_MSG_OK);
    return resp;
}

TEST(KeymKeyRequests, TextWhoseLengthDoesNotMatchIsRefused)
{
    ASSERT_EQ(VyraOmKeymRegister("textrules"), 0u);
    // Texts with a NUL inside are built with an explicit length, since a plain literal would end
    // at the NUL.
    struct Case {
        std::string plain;
        uint32_t len;
        uint32_t ret;
        std::string expect;
    } cases[] = {
        {std::string("abc\0def", 7), 7u, 1u, ""},  // once cut to "abc" and reported a success
        {std::string("\0x", 2), 2u, 1u, ""},
        {"abcdef", 3u, 0u, "abc"},  // the length given ends the text
    };
    for (const Case &c : cases) {
        Sealed s = Encrypt("textrules", c.plain, c.len);
        ASSERT_EQ(s.ret, c.ret) << c.len;
        if (c.ret != 0u) {
            continue;
        }
        std::string back;
        uint32_t len = 0;
        ASSERT_EQ(Decrypt("textrules", s.bytes, &back, &len), 0u);
        EXPECT_EQ(back, c.expect);
    }
    // The service checks for itself: a request whose stated length runs past its text.
    struct Raw {
        // The third entry is the opposite mismatch: 4 characters where 3 are stated. The service
        // refuses it, although the client call above accepts "abcdef" with length 3. The last
        // entry matches and shows that the request is otherwise well formed.
        uint32_t plainLen;
        const char *text;
        bool sealed;
    } raws[] = {{7u, "abc", false}, {2u, "", false}, {3u, "abcd", false}, {3u, "abc", true}};
    for (const Raw &r : raws) {
        KeymEncryptReq req;
        std::memset(&req, 0, sizeof(req));
        req.plainLen = r.plainLen;
        std::strcpy(req.keyId, "textrules");
        std::strcpy(req.plain, r.text);
        // Cleared in each round, so that the refusal looked for below can only come from this
        // request.
        keymsrv::ClearServerLog();
        TagMsgBlock *resp = SendEncryptRequest(req);
        ASSERT_NE(resp, nullptr);
        // A refusal is still an answered request: the reply arrives, but with no data in it.
        EXPECT_EQ(resp->dataLen != 0u, r.sealed) << r.plainLen << " " << r.text;
        (void)OsMsgSynRespFree(resp);
        if (!r.sealed) {
            EXPECT_TRUE(keymsrv::ServerLogged("encrypt: text of " + std::to_string(std::strlen(r.text)) +
                                              " characters where " + std::to_string(r.plainLen) +
                                              " were given, refused"));
        }
    }
}

TEST(KeymKeyRequests, AlteredOrMisdirectedSecretsDoNotDecrypt)
{
    // Both ids are registered, so "other" fails because its key does not fit, while "nobody" in
    // the table fails because it has no key.
    ASSERT_EQ(VyraOmKeymRegister("owner"), 0u);
    ASSERT_EQ(VyraOmKeymRegister("other"), 0u);
    Sealed s = Encrypt("owner", "top secret");
    ASSERT_EQ(s.ret, 0u);
    const size_t n = s.bytes.size();
    struct Case {
        const char *what;
        size_t flipAt;  // n: no flip
        size_t keep;    // bytes kept
        const char *keyId;
    } cases[] = {
        {"format byte", 0, n, "owner"},      {"nonce", 5, n, "owner"},       {"cipher text", 14, n, "owner"},
        {"tag", n - 1, n, "owner"},          {"cut short", n, n - 1, "owner"}, {"only the frame", n, 29, "owner"},
        {"other key id", n, n, "other"},     {"unknown key id", n, n, "nobody"},
    };
    for (const Case &c : cases) {
        // Each case damages a new copy, so no change carries over to the next. Keeping 29 bytes
        // leaves a frame with no cipher text.
        std::vector<uint8_t> bad(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(c.keep));
        // A flipAt of n is never below the copy's size, so those cases skip the flip. The others
        // change a single bit.
        if (c.flipAt < bad.size()) {
            bad[c.flipAt] ^= 0x01u;
        }
        std::string back;
        uint32_t len = 0;
        EXPECT_EQ(Decrypt(c.keyId, bad, &back, &len), 1u) << c.what;
    }
    std::string back;
    uint32_t len = 0;
    // The unaltered bytes still open, so the failures above came from the changes and not from a
    // lost key.
    EXPECT_EQ(Decrypt("owner", s.bytes, &back, &len), 0u);
    EXPECT_EQ(back, "top secret");
}

TEST(KeymKeyRequests, EncryptionUnderAnUnregisteredKeyFails)
{
    // Shows first that the id is absent; encryption must then fail and not create a key on demand.
    EXPECT_EQ(VyraOmKeymIsExsit("never"), 3u);
    EXPECT_EQ(Encrypt("never", "data").ret, 1u);
}

// A request of the wrong shape sent straight over the bus gets a refusal, never a crash.
TEST(KeymKeyRequests, MalformedRequestsAreRefused)
{
    // Register and existence requests answer with a 4-byte result even when refused, the others
    // with an empty reply. expect is read only when expectU32 is set.
    struct Case {
        uint32_t msgId;
        uint32_t len;
        bool expectU32;
        uint32_t expect;
    } cases[] = {
        {KEYM_MSG_ENCRYPT, 10u, false, 0u},
        {KEYM_MSG_DECRYPT, sizeof(KeymDecryptReq) - 1u, false, 0u},
        {KEYM_MSG_IS_EXIST, 4u, true, 0u},
        {KEYM_MSG_REGISTER, 31u, true, KEYM_SERVER_FAIL},
        {KEYM_MSG_REGISTER, 32u, true, KEYM_SERVER_FAIL},  // 32 characters, no NUL
        {0x7777u, 0u, false, 0u},
    };
    for (const Case &c : cases) {
        // The spare byte keeps the vector from being empty when len is 0. With 'a' throughout, no
        // request holds a NUL.
        std::vector<uint8_t> data(c.len + 1u, 'a');
        TagMsgBlock msg;
        std::memset(&msg, 0, sizeof(msg));
        msg.sendCpuId = KEYM_CPU_ID;
        msg.recvCpuId = KEYM_CPU_ID;
        (void)OsMsgGetProcName(msg.sendProcName, sizeof(msg.sendProcName));
        std::strcpy(msg.recvProcName, KEYM_SERVER_PROC_NAME);
        std::strcpy(msg.recvTaskName, KEYM_SERVER_TASK_NAME);
        msg.msgId = c.msgId;
        msg.data = c.len != 0u ? data.data() : nullptr;
        msg.dataLen = c.len;
        TagMsgBlock *resp = nullptr;
        ASSERT_EQ(OsMsgSynSend(&msg, &resp, 5000), OS_MSG_OK) << c.msgId;
        ASSERT_NE(resp, nullptr);
        if (c.expectU32) {
            ASSERT_EQ(resp->dataLen, 4u) << c.msgId;
            uint32_t v = 0;
            std::memcpy(&v, resp->data, 4);
            EXPECT_EQ(v, c.expect) << c.msgId;
        } else {
            EXPECT_EQ(resp->dataLen, 0u) << c.msgId;
        }
        (void)OsMsgSynRespFree(resp);
    }
    // 31 characters is the longest valid id, so this finds a key if a refused registration had
    // been cut to fit and stored.
    EXPECT_EQ(VyraOmKeymIsExsit(std::string(31, 'a').c_str()), 3u);
}

}  // namespace
