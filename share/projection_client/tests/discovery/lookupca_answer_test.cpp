// The lookup server's answer text and how a lookup's outcome becomes a result and an event status.
#include <cstring>
#include <string>

#include "code_lookup.h"
#include "projection_env.h"

namespace {

// Two pure steps of a code lookup are checked from tables, with no server or channel involved.
// Parse runs one answer text through the parser and hands back the record and the return value,
// which the field test compares with its table row. A separate test feeds the parser raw buffers
// and null pointers. The last one maps a request result and a server code to a result and a
// status.
struct AnswerCase {
    std::string body;
    uint32_t ret;
    std::string addr;
    std::string key;
    uint32_t result;
};

// The parser gets the size of the whole zeroed buffer, not the text's length, so a body must stay
// under 4096 bytes to keep a terminator. The 0x77 fill makes any byte the parser leaves unwritten
// show up in the comparisons.
DiscoverResult Parse(const std::string &body, uint32_t &ret)
{
    char buf[4096] = {0};
    std::memcpy(buf, body.data(), std::min(body.size(), sizeof(buf)));
    DiscoverResult rec;
    std::memset(&rec, 0x77, sizeof(rec));
    ret = ProjectionClientEuaParseAnswer(buf, sizeof(buf), &rec);
    return rec;
}

TEST(LookupAnswer, FieldsOfTheAnswer)
{
    // Field order is free and tmpKey may be absent, but resultCode may not. A nonzero resultCode
    // still parses with return 0, and 4294967295 is the largest accepted while 4294967296 no
    // longer fits 32 bits.
    const AnswerCase cases[] = {
        {"IPAddress=10.0.0.7&tmpKey=&resultCode=0", 0u, "10.0.0.7", "", 0u},
        {"IPAddress=10.0.0.7&resultCode=0", 0u, "10.0.0.7", "", 0u},
        {"IPAddress=10.0.0.7&tmpKey=MTIzNDU2&resultCode=602070004", 0u, "10.0.0.7", "123456", 602070004u},
        {"resultCode=7&tmpKey=a2V5&IPAddress=fd00::17", 0u, "fd00::17", "key", 7u},
        {"IPAddress=192.168.1.10&tmpKey=MTIzNDU2Nzg5MDEyMzQ1Njc4OTA=&resultCode=4294967295", 0u, "192.168.1.10",
         "12345678901234567890", 4294967295u},
        // Refused: the address is later connected to, so only a literal address passes.
        {"IPAddress=evil.example.com&tmpKey=&resultCode=0", 1u, "", "", 0u},
        {"IPAddress=10.0.0.7 &resultCode=0", 1u, "", "", 0u},
        {"IPAddress=10.0.0.256&resultCode=0", 1u, "", "", 0u},
        {"IPAddress=&resultCode=0", 1u, "", "", 0u},
        {"IPAddress=" + std::string(200, '1') + "&resultCode=0", 1u, "", "", 0u},
        // Refused: missing or broken fields.
        {"tmpKey=&resultCode=0", 1u, "", "", 0u},
        {"IPAddress=10.0.0.7&tmpKey=", 1u, "", "", 0u},
        {"IPAddress=10.0.0.7&resultCode=", 1u, "", "", 0u},
        {"IPAddress=10.0.0.7&resultCode=-1", 1u, "", "", 0u},
        {"IPAddress=10.0.0.7&resultCode=4294967296", 1u, "", "", 0u},
        {"IPAddress=10.0.0.7&tmpKey=!!!!&resultCode=0", 1u, "", "", 0u},
        {"IPAddress=10.0.0.7&tmpKey=" + std::string(32, 'A') + "&resultCode=0", 1u, "", "", 0u},
        {"", 1u, "", "", 0u},
    };
    for (const AnswerCase &c : cases) {
        uint32_t ret = 99;
        DiscoverResult rec = Parse(c.body, ret);
        ASSERT_EQ(ret, c.ret) << c.body;
        if (ret != 0u) {
            // A refusal must wipe the whole record: with resultCode=-1 the valid address before it
            // must not remain.
            DiscoverResult zero{};
            EXPECT_EQ(std::memcmp(&rec, &zero, sizeof(rec)), 0) << c.body;
            continue;
        }
        EXPECT_EQ(rec.addrNum, 1u);
        EXPECT_EQ(std::string(rec.addr[0]), c.addr) << c.body;
        EXPECT_EQ(std::string(rec.key), c.key) << c.body;
        EXPECT_EQ(rec.result, c.result) << c.body;
    }
}

TEST(LookupAnswer, AnswerWithoutTerminatorIsRefused)
{
    char buf[4096];
    std::memset(buf, 'A', sizeof(buf));
    // Exactly 32 characters are copied, without the literal's NUL, so none of the 4096 bytes ends
    // the text.
    std::memcpy(buf, "IPAddress=10.0.0.7&resultCode=0&", 32);
    DiscoverResult rec{};
    EXPECT_EQ(ProjectionClientEuaParseAnswer(buf, sizeof(buf), &rec), 1u);
    EXPECT_EQ(ProjectionClientEuaParseAnswer(nullptr, 10u, &rec), 1u);
    EXPECT_EQ(ProjectionClientEuaParseAnswer(buf, sizeof(buf), nullptr), 1u);
}

TEST(LookupOutcome, RequestResultAndServerCodeGiveResultAndStatus)
{
    // The server code counts only when requestRet is 0: {1, 602070001} gives result 1, not 27.
    // Status 0 alone does not mean success, since general failures pair it with result 1.
    struct Case {
        uint32_t requestRet;
        uint32_t serverCode;
        uint32_t result;
        uint32_t status;
    } cases[] = {
        {0u, 0u, 0u, 0u},
        {0u, 12345u, 0u, 0u},
        {0u, 602070001u, 27u, 27u},
        {0u, 602070004u, 28u, 28u},
        {3u, 0u, 27u, 27u},   // 401
        {14u, 0u, 28u, 28u},  // 423
        {26u, 0u, 1u, 0u},    // no answer in time
        {500u, 0u, 1u, 0u},   // another HTTP status
        {1u, 602070001u, 1u, 0u},
    };
    for (const Case &c : cases) {
        EuaOutcome out = ProjectionClientEuaMapOutcome(c.requestRet, c.serverCode);
        EXPECT_EQ(out.result, c.result) << c.requestRet << "/" << c.serverCode;
        EXPECT_EQ(out.status, c.status) << c.requestRet << "/" << c.serverCode;
    }
}

}  // namespace
