// Reply block readers, certificate id checks and the combination of expiry states: pure
// functions that every operation relies on to read untrusted replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cert_test_util.h"

using certtest::Concat;

using certtest::Block;
using certtest::Bytes;
using certtest::Words;

namespace {

// Each row feeds one reply to both readers, since their answers can differ: a service error of 7
// comes back as 7 from the result reader and as a plain 1 from the data reader.
struct RspCase {
    const char *name;
    Bytes reply;
    bool nullData;
    uint32_t expectResult;   // CertGetRspResult
    uint32_t expectData;     // CertGetRspData
    uint32_t expectPayload;  // payload length when CertGetRspData gives 0
};

TEST(ReplyReaders, TableOfReplyBlocks)
{
    // The header takes 12 bytes, so eleven are refused and twelve with no payload pass. Block's
    // third argument replaces the true payload length: 6 claimed over 5 bytes still gives result 0
    // but no data. 0xFFFFFFF4 plus 12 is 0 in 32 bits, so a check that added the header to the
    // length would let it through.
    const RspCase cases[] = {
        {"missing", {}, true, 1, 1, 0},
        {"eleven bytes", Bytes(11, 0), false, 1, 1, 0},
        {"empty success block", Block(0, {}), false, 0, 0, 0},
        {"service error", Block(7, Bytes(3, 1)), false, 7, 1, 0},
        {"payload fits exactly", Block(0, Bytes(5, 0x42)), false, 0, 0, 5},
        {"payload shorter than reply", Concat({Block(0, Bytes(2, 1), 2u), Bytes(6, 0)}), false, 0, 0, 2},
        {"length beyond reply", Block(0, Bytes(5, 0x42), 6u), false, 0, 1, 0},
        {"length at wrap limit", Block(0, Bytes(5, 0x42), 0xFFFFFFF4u), false, 0, 1, 0},
        {"length at maximum", Block(0, Bytes(5, 0x42), 0xFFFFFFFFu), false, 0, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const void *data = c.nullData ? nullptr : c.reply.data();
        uint32_t len = static_cast<uint32_t>(c.reply.size());
        EXPECT_EQ(c.expectResult, CertGetRspResult(data, len));
        // Starting from a bogus pointer and 99 shows that a refusal clears both outputs itself, so
        // a caller cannot go on with stale values.
        const uint8_t *payload = reinterpret_cast<const uint8_t *>(1);
        uint32_t payloadLen = 99;
        EXPECT_EQ(c.expectData, CertGetRspData(data, len, &payload, &payloadLen));
        if (c.expectData == 0u) {
            EXPECT_EQ(static_cast<const uint8_t *>(data) + 12, payload);
            EXPECT_EQ(c.expectPayload, payloadLen);
        } else {
            EXPECT_EQ(nullptr, payload);
            EXPECT_EQ(0u, payloadLen);
        }
    }
}

TEST(ReplyReaders, SizeNeedsFourBytesAndClearsFirst)
{
    uint32_t value = 77;
    Bytes three(3, 0xFF);
    EXPECT_EQ(1u, CertGetRspSize(three.data(), 3, &value));
    EXPECT_EQ(0u, value);
    Bytes w = Words({0x12345678u});
    EXPECT_EQ(0u, CertGetRspSize(w.data(), 4, &value));
    EXPECT_EQ(0x12345678u, value);
    value = 5;
    EXPECT_EQ(1u, CertGetRspSize(nullptr, 4, &value));
    EXPECT_EQ(0u, value);
}

// Length and text are set apart so that a row can make them disagree, such as length 5 with the
// four characters of CN=A. The copy stops at the field's size, and the zeroed id supplies the NUL
// after a text shorter than the field.
CertId MakeId(uint32_t issuerLen, const std::string &issuer, uint32_t snLen, const std::string &sn)
{
    CertId id{};
    id.issuerLen = issuerLen;
    std::memcpy(id.issuer, issuer.data(), std::min<size_t>(issuer.size(), sizeof(id.issuer)));
    id.snLen = snLen;
    std::memcpy(id.sn, sn.data(), std::min<size_t>(sn.size(), sizeof(id.sn)));
    return id;
}

TEST(CertIdCheck, TableOfIds)
{
    const std::string i127(127, 'I');
    const std::string i128(128, 'I'); // fills the field without a NUL
    struct {
        const char *name;
        CertId id;
        uint32_t expect;
    } cases[] = {
        {"plain", MakeId(4, "CN=A", 2, "01"), 0},
        {"longest texts", MakeId(127, i127, 127, i127), 0},
        {"issuer length 128", MakeId(128, i128, 2, "01"), 1},
        {"issuer shorter than its length", MakeId(5, "CN=A", 2, "01"), 1},
        {"issuer longer than its length", MakeId(3, "CN=A", 2, "01"), 1},
        {"empty issuer", MakeId(0, "", 2, "01"), 1},
        {"empty serial", MakeId(4, "CN=A", 0, ""), 1},
        {"serial length 128", MakeId(4, "CN=A", 128, i128), 1},
        {"serial shorter than its length", MakeId(4, "CN=A", 3, "01"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expect, VyraOmCheckCertId(&c.id));
    }
    EXPECT_EQ(1u, VyraOmCheckCertId(nullptr));
}

TEST(CertIdCheck, CheckBufBounds)
{
    // The last argument is the largest length accepted: 3 within 3 passes, 3 within 2 does not.
    // Length 0 is refused even though the limit is 5.
    EXPECT_EQ(0u, VyraOmCertCheckBuf("abc", 3, 3));
    EXPECT_EQ(1u, VyraOmCertCheckBuf("abc", 3, 2));
    EXPECT_EQ(1u, VyraOmCertCheckBuf("abc", 0, 5));
    EXPECT_EQ(1u, VyraOmCertCheckBuf(nullptr, 3, 5));
    // A text that does not end where its length says is refused without reading further.
    const char noNul[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(1u, VyraOmCertCheckBuf(noNul, 3, 5));
}

TEST(OverdueStates, CombinationTable)
{
    // Rows a = 0..3, columns b = 0..3.
    const uint32_t expect[4][4] = {
        {0, 2, 2, 0},
        {2, 1, 2, 1},
        {2, 2, 2, 2},
        {0, 1, 2, 3},
    };
    // The table is symmetric. State 2 wins over every other, 3 leaves the other state as it is,
    // and 0 with 1 gives 2.
    for (uint32_t a = 0; a < 4; ++a) {
        for (uint32_t b = 0; b < 4; ++b) {
            EXPECT_EQ(expect[a][b], CertGetMultiOverdueType(a, b)) << a << "," << b;
        }
    }
}

TEST(ServiceCapability, BelowTenAndZeroedRecord)
{
    const struct {
        uint32_t n;
        bool expect;
    } cases[] = {{0, true}, {9, true}, {10, false}, {0xFFFFFFFFu, false}};
    // The top value guards the unsigned comparison: read as a signed number it would be -1 and
    // pass as below ten.
    for (const auto &c : cases) {
        EXPECT_EQ(c.expect, VyraOmCertGetServiceCap(c.n)) << c.n;
    }
    CertCapability cap;
    // The 0xAB fill makes sure the zeros found below were written by the call.
    std::memset(&cap, 0xAB, sizeof(cap));
    EXPECT_EQ(0u, VyraOmCertGetCapability(&cap));
    EXPECT_EQ(CertCapability{}.cap[9], cap.cap[9]);
    for (uint8_t b : cap.cap) {
        EXPECT_EQ(0u, b);
    }
    // A null record gives 2 here, where the readers and checks above give 1.
    EXPECT_EQ(2u, VyraOmCertGetCapability(nullptr));
}

} // namespace
