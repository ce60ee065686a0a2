// Protection session types and their dispatch, the re-filing of SRTP maps, the hex printer and
// the crypto log, with a session family of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "vyra_crypto_rtp.h"

namespace {

// Exercises the crypto session interface through a small session family whose cipher is an XOR
// with the SSRC, so that results can be worked out by hand. kSrtpType supplies the operations,
// Create and Destroy own the session on the heap, and Destroy records each released SSRC here. The
// map test compares this set with what SrtpMpSetRestrict should have released, so it clears the
// set before each case. Log checks read the lines kept by mptest::CaptureLog, which a test has to
// install first.
std::set<uint32_t> g_destroyedSsrcs;

// A session of the test: the type's record, then the SSRC it protects.
struct TestSession {
    // Stays first: the session calls receive only a bare pointer, so the operations are found
    // through this leading record.
    CryptoSessionType type;
    uint32_t ssrc;
};

int32_t Encrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    for (uint32_t i = 0; i < inLen; ++i) {
        // The cast keeps only the low byte of the SSRC as the key: input 1 under SSRC 0x5A gives
        // 0x5B.
        out[i] = static_cast<uint8_t>(in[i] ^ static_cast<TestSession *>(session)->ssrc);
    }
    *outLen = inLen;
    return 0;
}

int32_t Create(const CryptoSessionType *type, const void *param, void **session)
{
    // Copies both the type record and the SSRC, so the caller's param may go out of scope after
    // the call.
    auto *s = new TestSession{*type, *static_cast<const uint32_t *>(param)};
    *session = s;
    return 0;
}

void Destroy(void **session)
{
    auto *s = static_cast<TestSession *>(*session);
    // Recorded before the delete, since s is gone afterwards. s must not be null here, so a null
    // handle has to be stopped before it reaches this function.
    g_destroyedSsrcs.insert(s->ssrc);
    delete s;
    *session = nullptr;
}

uint32_t Display(char *text, uint32_t size, void *session)
{
    // snprintf returns the length the whole text needs even if size cuts it short; a negative
    // result becomes 0.
    const int n = std::snprintf(text, size, "ssrc %x", static_cast<TestSession *>(session)->ssrc);
    return n < 0 ? 0u : static_cast<uint32_t>(n);
}

// Decrypt and both asynchronous operations are left null, which is what the refusals in
// CreateAndDispatchByType depend on.
const CryptoSessionType kSrtpType = {CRYPTO_SESSION_SRTP, Encrypt, nullptr, nullptr, nullptr, Create, Destroy, Display,
                                     nullptr};

TEST(CryptoSession, CreateAndDispatchByType)
{
    ASSERT_EQ(CryptoRegisterSessionType(&kSrtpType), 0);
    CryptoSessionType bad = kSrtpType;
    // Type 6 is refused at registration and again at creation, where the session pointer is not
    // needed afterwards.
    bad.type = 6;
    EXPECT_EQ(CryptoRegisterSessionType(&bad), 1);
    void *session = nullptr;
    const uint32_t ssrc = 0x5A;
    EXPECT_EQ(CryptoSessionCreate(6, &ssrc, &session), 1);
    ASSERT_EQ(CryptoSessionCreate(CRYPTO_SESSION_SRTP, &ssrc, &session), 0);
    ASSERT_NE(session, nullptr);
    const uint8_t in[3] = {1, 2, 3};
    uint8_t out[3] = {0};
    uint32_t outLen = 0;
    EXPECT_EQ(CryptoSessionEncrypt(session, in, 3, out, &outLen), 0);
    EXPECT_EQ(out[0], 1 ^ 0x5A);
    // Missing operations and objects are refused.
    EXPECT_EQ(CryptoSessionDecrypt(session, in, 3, out, &outLen), 1);
    EXPECT_EQ(CryptoSessionAsyncEncrypt(session, nullptr, nullptr, in, 3, out, &outLen), 1);
    EXPECT_EQ(CryptoSessionAsyncDecrypt(session, nullptr, nullptr, in, 3, out, &outLen), 1);
    EXPECT_EQ(CryptoSessionEncrypt(nullptr, in, 3, out, &outLen), 1);
    char text[32] = {0};
    // The count leaves out the terminator: "ssrc 5a" is 7 characters.
    EXPECT_EQ(CryptoSessionDisplay(text, sizeof(text), session), 7u);
    EXPECT_STREQ(text, "ssrc 5a");
    EXPECT_EQ(CryptoSessionDisplay(text, sizeof(text), nullptr), 0u);
    CryptoSessionDestroy(&session);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(g_destroyedSsrcs.count(0x5A), 1u);
    // The handle is null by now, and a second destroy has to pass without effect.
    CryptoSessionDestroy(&session);
}

// A map whose used slots hold test sessions of the given SSRCs at index ssrc - min.
SrtpMapSession *Map(uint32_t min, const std::vector<uint32_t> &ssrcs)
{
    auto *map = new SrtpMapSession();
    map->type = kSrtpType;
    // Only the copied record is changed to the map type; the sessions in the slots stay plain SRTP
    // ones. SrtpMpSetRestrict refuses a session without the map type.
    map->type.type = CRYPTO_SESSION_SRTP_MP;
    map->Ssrc_min = min;
    for (uint32_t ssrc : ssrcs) {
        void *s = nullptr;
        EXPECT_EQ(CryptoSessionCreate(CRYPTO_SESSION_SRTP, &ssrc, &s), 0);
        // The SSRC must not be below min, as the unsigned difference would wrap. The largest index
        // used by the cases is 127 - 0 = 127.
        SrtpMapSlot &slot = map->slot[ssrc - min];
        slot.used = 1;
        slot.ssrc = ssrc;
        slot.session = s;
        map->Mapped += 1;
    }
    return map;
}

// Lists used slots by rising index, so the expected lists must be in that order too. It also
// checks that a slot's SSRC still matches the session it holds, which would fail if only one of
// them had moved.
std::vector<std::pair<uint32_t, uint32_t>> Slots(const SrtpMapSession &map)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; i < SRTP_MAP_SLOTS; ++i) {
        if (map.slot[i].used != 0) {
            EXPECT_EQ(static_cast<TestSession *>(map.slot[i].session)->ssrc, map.slot[i].ssrc);
            out.emplace_back(i, map.slot[i].ssrc);
        }
    }
    return out;
}

TEST(CryptoSession, RestrictRefilesTheMap)
{
    // Registered again so that this test also runs alone; repeating the registration must return
    // 0.
    ASSERT_EQ(CryptoRegisterSessionType(&kSrtpType), 0);
    mptest::ClearLogs();
    CryptoSetPrintFunc(mptest::CaptureLog);
    struct Case {
        uint32_t min;                  // the map's lowest SSRC before
        std::vector<uint32_t> ssrcs;   // its sessions
        uint32_t newMax;
        uint32_t newMin;
        std::vector<std::pair<uint32_t, uint32_t>> slots; // {index, ssrc} after
        std::set<uint32_t> destroyed;
    };
    // A kept session moves to index SSRC - newMin: in the first case 10 - 8 = 2 and 100 - 8 = 92.
    // In the third, 150 - 50 = 100 fits while 220 - 50 = 170 does not. With newMin 0 a single
    // session stays, in slot 0.
    const Case cases[] = {
        {0, {5, 10, 100}, 150, 8, {{2, 10}, {92, 100}}, {5}},      // outside the range: released
        {8, {10, 100}, 0, 0, {{0, 10}}, {100}},                    // no range: one session, in slot 0
        {100, {150, 220}, 400, 50, {{100, 150}}, {220}},           // index 170 does not exist
        {0, {1, 127}, 127, 0, {{0, 1}}, {127}},                    // one bound only: nothing outside, slot 0
        {0, {3}, 0, 2, {{1, 3}}, {}},
    };
    for (const Case &c : cases) {
        g_destroyedSsrcs.clear();
        SrtpMapSession *map = Map(c.min, c.ssrcs);
        ASSERT_EQ(SrtpMpSetRestrict(map, c.newMax, c.newMin), 0);
        EXPECT_EQ(map->Ssrc_min, c.newMin);
        EXPECT_EQ(map->Ssrc_max, c.newMax);
        EXPECT_EQ(Slots(*map), c.slots);
        EXPECT_EQ(map->Mapped, c.slots.size());
        EXPECT_EQ(g_destroyedSsrcs, c.destroyed);
        for (SrtpMapSlot &slot : map->slot) {
            // Runs after the comparison of g_destroyedSsrcs, because these releases add to the set
            // as well. Unused slots pass a null session.
            CryptoSessionDestroy(&slot.session);
        }
        delete map;
    }
    const std::vector<std::string> logs = mptest::KeptLogs();
    ASSERT_FALSE(logs.empty());
    // The bounds are printed in hexadecimal: the first case's newMax of 150 appears as 96.
    const std::string end = "] min_ssrc=8 max_ssrc=96\r\n";
    EXPECT_EQ(logs[0].rfind("[FUNC][SrtpMpSetRestrict][", 0), 0u) << logs[0];
    ASSERT_GE(logs[0].size(), end.size());
    EXPECT_EQ(logs[0].substr(logs[0].size() - end.size()), end) << logs[0];
    // Not a map.
    void *srtp = nullptr;
    const uint32_t ssrc = 1;
    ASSERT_EQ(CryptoSessionCreate(CRYPTO_SESSION_SRTP, &ssrc, &srtp), 0);
    // The range itself is valid, so the refusal comes from the session's type.
    EXPECT_EQ(SrtpMpSetRestrict(srtp, 10, 1), 1);
    EXPECT_EQ(SrtpMpSetRestrict(nullptr, 10, 1), 1);
    CryptoSessionDestroy(&srtp);
}

TEST(CryptoSession, HexPrintAndLog)
{
    mptest::ClearLogs();
    CryptoSetPrintFunc(mptest::CaptureLog);
    const uint8_t bytes[3] = {0x0A, 0xFF, 0x00};
    char text[16] = {0};
    EXPECT_EQ(CryptoHexPrint(text, sizeof(text), bytes, 3), 6u);
    EXPECT_STREQ(text, "0aff00");
    EXPECT_EQ(CryptoHexPrint(text, sizeof(text), bytes, 0), 0u);
    char small[4] = {0};
    // Three bytes need 6 digits and a terminator, 7 in all, which do not fit in 4.
    EXPECT_EQ(CryptoHexPrint(small, sizeof(small), bytes, 3), 0u);
    std::vector<std::string> logs = mptest::KeptLogs();
    // A single line shows that the two earlier calls, including the one with no bytes, logged
    // nothing.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("[ERROR][CryptoHexPrint]["), std::string::npos) << logs[0];
    EXPECT_NE(logs[0].find("] snprintf_s pszString error!\r\n"), std::string::npos) << logs[0];
    CryptoLog("INFO", "%s %d", "text", 5);
    logs = mptest::KeptLogs();
    EXPECT_EQ(logs.back(), "[INFO]text 5\r\n");
}

} // namespace
