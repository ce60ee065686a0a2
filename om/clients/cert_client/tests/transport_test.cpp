// Request transport: header use of the synchronous sender, buffers inline up to 3932 bytes
// and through real named shared memory up to 1 MiB, block creation failures, and requests
// that get no answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cert_test_fixture.h"

using namespace certtest;

namespace {

// Svc() holds the service's answers by message id and records the requests it gets, so the tests
// compare what arrived with what the client was asked to send.
class TransportTest : public CertServiceTest {};

// Neighbouring bytes differ (7, 138, 13 and so on), so a shifted or cut copy shows up. The first
// byte is 7, so a pattern of at least one byte is never mistaken for a zeroed block.
Bytes Pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>((i * 131u + 7u) & 0xFFu);
    }
    return b;
}

bool AllZero(const Bytes &b)
{
    return std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; });
}

TEST_F(TransportTest, HeaderCarriesTaskIdParamsAndData)
{
    Svc().On(42, [](const Request &) { return Reply(Block(0, Text("ok"))); });
    uint32_t params[CERT_PARAM_MAX];
    for (uint32_t i = 0; i < CERT_PARAM_MAX; ++i) {
        params[i] = 0x1000u + i;
    }
    Bytes data = Text("payload");
    TagMsgBlock *rsp = nullptr;
    ASSERT_EQ(OS_MSG_OK, CertSynSendMsg(CERT_SERVER_USE_TASK, 42, data.data(), static_cast<uint32_t>(data.size()),
                                        params, CERT_PARAM_MAX, &rsp));
    ASSERT_NE(nullptr, rsp);
    EXPECT_EQ(0u, CertGetRspResult(rsp->data, rsp->dataLen));
    // The response belongs to the caller, who frees it after the last use of its data; freeing
    // null is allowed.
    CertSynMsgRespFree(rsp);
    CertSynMsgRespFree(nullptr);
    auto reqs = Svc().Requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(CERT_SERVER_USE_TASK, reqs[0].task);
    EXPECT_EQ(42u, reqs[0].msgId);
    EXPECT_EQ(static_cast<uint32_t>(OS_MSG_TYPE_SYN), reqs[0].msgType);
    EXPECT_EQ(std::vector<uint32_t>(params, params + CERT_PARAM_MAX), reqs[0].params);
    EXPECT_EQ(data, reqs[0].data);

    // The main task is the default receiver.
    ASSERT_EQ(OS_MSG_OK, CertSynSendMsgtoServer(43, nullptr, 0, nullptr, 0, &rsp));
    CertSynMsgRespFree(rsp);
    EXPECT_EQ(CERT_SERVER_MAIN_TASK, Svc().RequestsOf(43).at(0).task);
}

TEST_F(TransportTest, SenderRefusesWhatItCannotCarry)
{
    uint32_t params[CERT_PARAM_MAX + 1] = {0};
    TagMsgBlock *rsp = nullptr;
    // Three argument errors in turn: no place for the response, one parameter too many, and a
    // parameter count of 2 without an array.
    EXPECT_EQ(1u, CertSynSendMsg(CERT_SERVER_MAIN_TASK, 1, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(1u, CertSynSendMsg(CERT_SERVER_MAIN_TASK, 1, nullptr, 0, params, CERT_PARAM_MAX + 1, &rsp));
    EXPECT_EQ(1u, CertSynSendMsg(CERT_SERVER_MAIN_TASK, 1, nullptr, 0, nullptr, 2, &rsp));
    // A task name that does not fit the header gives the copy error, not a send.
    EXPECT_NE(0u, CertSynSendMsg("a-task-name-too-long", 1, nullptr, 0, nullptr, 0, &rsp));
    EXPECT_EQ(nullptr, rsp);
    EXPECT_TRUE(Svc().Requests(true).empty());
}

// viaShm is read only for a case that is sent.
struct TransferCase {
    uint32_t len;
    bool sent;
    bool viaShm;
};

TEST_F(TransportTest, BufferTravelsInlineOrThroughSharedMemory)
{
    Svc().On(CERT_MSG_CA_SIZE_BY_BUF, [](const Request &r) {
        // Answers with the length it actually received.
        uint32_t n = r.viaShm ? static_cast<uint32_t>(r.shmData.size()) : static_cast<uint32_t>(r.data.size());
        // The block's result carries the length, and the client hands that result back as the
        // certificate size, so the returned size tells how many bytes arrived.
        return Reply(Block(n, {}));
    });
    const TransferCase cases[] = {
        {1, true, false},
        {CERT_INLINE_MAX_LEN, true, false},
        {CERT_INLINE_MAX_LEN + 1u, true, true},
        {CERT_BUF_MAX_LEN, true, true},
        {CERT_BUF_MAX_LEN + 1u, false, false},
    };
    // Counts the blocks expected so far. Inline cases must leave the number unchanged, and each
    // shared memory case adds exactly one.
    size_t blocks = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.len);
        Bytes buf = Pattern(c.len);
        CertBuf cert{buf.data(), c.len};
        // Recorded requests pile up over the cases, so each case looks at the growth.
        size_t before = Svc().RequestsOf(CERT_MSG_CA_SIZE_BY_BUF).size();
        uint32_t size = VyraOmCertGetCaCertSizeByCertBuffer(&cert);
        auto reqs = Svc().RequestsOf(CERT_MSG_CA_SIZE_BY_BUF);
        if (!c.sent) {
            EXPECT_EQ(0u, size);
            EXPECT_EQ(before, reqs.size());
            EXPECT_TRUE(LogsContain("is out of 1M"));
            continue;
        }
        ASSERT_EQ(before + 1u, reqs.size());
        const Request &r = reqs.back();
        EXPECT_EQ(CERT_SERVER_USE_TASK, r.task);
        ASSERT_EQ(1u, r.params.size());
        if (!c.viaShm) {
            // The only parameter tells the service where the bytes are: 0 for the request data
            // itself, 1 for a block named there.
            EXPECT_EQ(0u, r.params[0]);
            EXPECT_EQ(buf, r.data);
            EXPECT_EQ(c.len, size);
            EXPECT_EQ(blocks, Svc().Blocks().size());
            continue;
        }
        EXPECT_EQ(1u, r.params[0]);
        auto made = Svc().Blocks();
        ASSERT_EQ(++blocks, made.size());
        EXPECT_EQ("certMsgGetCertIdcerttest", made.back().requested);
        // The block is one byte longer than the buffer, so for 3933 bytes the block has 3934 and
        // the service reports 3934 as the size.
        EXPECT_EQ(c.len + 1u, made.back().size);
        // The request data is the block's name with its NUL.
        EXPECT_EQ(Text(made.back().name, true), r.data);
        // std::equal reads as many bytes from the block as the buffer has, so a shorter block has
        // to stop the test first.
        ASSERT_GE(r.shmData.size(), c.len);
        EXPECT_TRUE(std::equal(buf.begin(), buf.end(), r.shmData.begin()));
        EXPECT_EQ(c.len + 1u, size);
        // The client zeroed the block before letting go of it.
        EXPECT_TRUE(AllZero(Svc().BlockBytes(made.back().name)));
    }
}

TEST_F(TransportTest, FailedBlockCreationSendsNothing)
{
    struct {
        const char *name;
        Reply reply;
    } cases[] = {
        {"service error", Block(1, {})},
        {"empty name", Block(0, {})},
        {"no such block", Block(0, Text("noSuchBlock_ashmem#1", true))},
        {"name too long", Block(0, Bytes(CERT_SHM_NAME_LEN, 'x'))},
    };
    // One byte over the inline limit forces the shared memory path, where creation comes before
    // the request.
    Bytes buf = Pattern(CERT_INLINE_MAX_LEN + 1u);
    CertBuf cert{buf.data(), static_cast<uint32_t>(buf.size())};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Svc().On(CERT_MSG_CREATE_SHM, [&c](const Request &) { return c.reply; });
        // The two calls report the same failure differently: the size call by 0, the id call by 1.
        EXPECT_EQ(0u, VyraOmCertGetCaCertSizeByCertBuffer(&cert));
        CertBuf out{buf.data(), 64};
        EXPECT_EQ(1u, VyraOmCertGetCertId(&cert, &out));
    }
    EXPECT_TRUE(Svc().RequestsOf(CERT_MSG_CA_SIZE_BY_BUF).empty());
    EXPECT_TRUE(Svc().RequestsOf(CERT_MSG_GET_CERT_ID).empty());
    EXPECT_TRUE(LogsContain("send buf to server:copy buf to shmMem fail"));
}

TEST_F(TransportTest, UnansweredRequestsEndWithTheirFailureValue)
{
    CertSeamSetSyncTimeout(100);
    for (uint32_t id : {CERT_MSG_CHECK, CERT_MSG_CHECK_CRL, CERT_MSG_GET_NUM, CERT_MSG_GET_VERSION}) {
        // std::nullopt stands for no answer at all, unlike the empty Bytes below, which is an
        // answer without data.
        Svc().On(id, [](const Request &) { return Reply(std::nullopt); });
    }
    // These two have no separate error code: a failed check reads as CERT_OVERDUE_NO.
    EXPECT_EQ(CERT_OVERDUE_NO, VyraOmCertCheck());
    EXPECT_EQ(CERT_OVERDUE_NO, VyraOmCertCheckCrl());
    CertFileTypeInfo type{};
    EXPECT_EQ(0u, VyraOmCertGetCertNum(&type));
    char version[16];
    EXPECT_EQ(1u, VyraOmCertGetVersion(version, sizeof(version)));
    // A reply without data is a failure too; a reply too short for a state reads as 0.
    Svc().On(CERT_MSG_CHECK, [](const Request &) { return Reply(Bytes{}); });
    EXPECT_EQ(CERT_OVERDUE_NO, VyraOmCertCheck());
    Svc().On(CERT_MSG_CHECK, [](const Request &) { return Reply(Bytes(2, 0xFF)); });
    EXPECT_EQ(0u, VyraOmCertCheck());
    Svc().On(CERT_MSG_CHECK, [](const Request &) { return Reply(Block(CERT_OVERDUE_WILL, {})); });
    EXPECT_EQ(CERT_OVERDUE_WILL, VyraOmCertCheck());
    // Without the service task the request fails at the bus.
    service_.reset();
    // With the service gone no answer can be set any more, so this part has to stay last.
    EXPECT_EQ(CERT_OVERDUE_NO, VyraOmCertCheck());
    TagMsgBlock *rsp = nullptr;
    EXPECT_NE(0u, CertSynSendMsgtoServer(CERT_MSG_CHECK, nullptr, 0, nullptr, 0, &rsp));
    EXPECT_EQ(nullptr, rsp);
}

} // namespace
