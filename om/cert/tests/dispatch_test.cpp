// The dispatcher of both tasks: who is served, which ids have a handler, and the reply forms as
// the certificate client reads them.
#include <cstring>
#include <vector>

#include "cert_client_internal.h"
#include "cert_frame.h"
#include "cert_service_env.h"

namespace {

TagMsgBlock Request(uint32_t uid, uint32_t msgId)
{
    TagMsgBlock msg{};
    msg.msgType = 0u;  // asynchronous: nothing can be answered, so only the dispatch decision shows
    msg.uid = uid;
    msg.msgId = msgId;
    std::strcpy(msg.sendProcName, "certsrvtest");
    return msg;
}

TEST(CertDispatch, ServesOnlyTheSystemUsers)
{
    struct Case {
        uint32_t uid;
        int ret;
        bool refused;
    } cases[] = {
        {0u, 0, false},
        {1000u, 0, false},
        {500u, 1, true},
        {1001u, 1, true},
    };
    for (const Case &c : cases) {
        certsrv::ClearServerLog();
        // Message 24 without data: served, its handler logs the refusal of the form.
        TagMsgBlock msg = Request(c.uid, CERT_MSG_CREATE_SHM);
        EXPECT_EQ(CertMainTaskMsgHandler(&msg), c.ret) << c.uid;
        EXPECT_EQ(certsrv::ServerLogged("[TaskMsgHandler]Permission deny!"), c.refused) << c.uid;
        const std::string line = "cert check srcPorcName[certsrvtest] uid:[" + std::to_string(c.uid) +
                                 "] msgId:[24], permission denied";
        EXPECT_EQ(certsrv::ServerLogged(line), c.refused) << c.uid;
        EXPECT_EQ(certsrv::ServerLogged("MsgCreateShareMem:msg err 0|0"), !c.refused) << c.uid;
    }
}

TEST(CertDispatch, IdsWithoutHandlerAreNotAnswered)
{
    struct Case {
        uint32_t msgId;
        bool mainTask;
        bool loggedOnReceipt;
    } cases[] = {
        {17u, true, false},
        {18u, false, false},
        {17u, false, false},
        {999u, true, true},
        {999u, false, true},
    };
    for (const Case &c : cases) {
        certsrv::ClearServerLog();
        TagMsgBlock msg = Request(0u, c.msgId);
        EXPECT_EQ(c.mainTask ? CertMainTaskMsgHandler(&msg) : CertUseCertTaskMsgHandler(&msg), 1) << c.msgId;
        EXPECT_TRUE(certsrv::ServerLogged("msg id:" + std::to_string(c.msgId) + " handler is null")) << c.msgId;
        char recv[32];
        std::snprintf(recv, sizeof(recv), "recv msg id:0x%x", c.msgId);
        EXPECT_EQ(certsrv::ServerLogged(recv), c.loggedOnReceipt) << c.msgId;
    }
    EXPECT_EQ(CertMainTaskMsgHandler(nullptr), 1);
}

TEST(CertDispatch, AnUnknownIdTimesOutTheClient)
{
    // Over the real bus: no reply, so the synchronous call ends at the client's time-out.
    CertSeamSetSyncTimeout(200u);
    for (uint32_t id : {17u, 18u, 999u}) {
        TagMsgBlock *rsp = nullptr;
        const uint32_t param = 0u;
        EXPECT_NE(CertSynSendMsgtoServer(id, nullptr, 0u, &param, 1u, &rsp), 0u) << id;
        CertSynMsgRespFree(rsp);
    }
    CertSeamSetSyncTimeout(0u);
}

TEST(CertDispatch, ResultAndDataRepliesByteForByte)
{
    // A refused message 24 answers the result reply; a served one the data reply with the name.
    TagMsgBlock *rsp = nullptr;
    const uint32_t big = CERT_BUF_MAX_LEN + 1u;
    ASSERT_EQ(CertSynSendMsgtoServer(CERT_MSG_CREATE_SHM, "certMsgImportx", 14u, &big, 1u, &rsp), 0u);
    ASSERT_NE(rsp, nullptr);
    const uint32_t refused[3] = {1u, 0u, 0u};
    ASSERT_EQ(rsp->dataLen, sizeof(refused));
    EXPECT_EQ(std::memcmp(rsp->data, refused, sizeof(refused)), 0);
    EXPECT_EQ(CertGetRspResult(rsp->data, rsp->dataLen), 1u);
    CertSynMsgRespFree(rsp);

    rsp = nullptr;
    const uint32_t size = 16u;
    ASSERT_EQ(CertSynSendMsgtoServer(CERT_MSG_CREATE_SHM, "certMsgImportx", 14u, &size, 1u, &rsp), 0u);
    ASSERT_NE(rsp, nullptr);
    const uint8_t *payload = nullptr;
    uint32_t payloadLen = 0;
    ASSERT_EQ(CertGetRspData(rsp->data, rsp->dataLen, &payload, &payloadLen), 0u);
    const auto *words = static_cast<const uint32_t *>(rsp->data);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], payloadLen);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(rsp->dataLen, CERT_RSP_HEAD_LEN + payloadLen);
    std::string name(reinterpret_cast<const char *>(payload), payloadLen);
    EXPECT_EQ(name.find("certMsgImportx"), 0u);
    EXPECT_EQ(name.find('\0'), std::string::npos);
    CertSynMsgRespFree(rsp);

    // The block is claimed once so nothing of this test stays pending.
    std::string text;
    TagMsgBlock claim{};
    claim.paramNum = 1u;
    claim.params[0] = CERT_MSG_TYPE_SHM;
    std::string withNul = name + '\0';
    claim.data = &withNul[0];
    claim.dataLen = static_cast<uint32_t>(withNul.size());
    EXPECT_EQ(cert::CertGetMsgDataString(&claim, &text), 0u);
    EXPECT_EQ(text.size(), size + 1u);
}

}  // namespace
