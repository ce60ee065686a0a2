// The dispatcher of both tasks: who is served, which ids have a handler, and the reply forms as
// the certificate client reads them.
#include <atomic>
#include <cstring>
#include <vector>

#include "cert_client_internal.h"
#include "cert_frame.h"
#include "cert_service_env.h"
#include "vyra_test_bus_task.h"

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

// A relay task hands the synchronous requests it is sent on to "task_main" as the transport
// hands over a request received from a process running as the uid given; the service's answer,
// if any, goes straight back to the waiting requester.
std::atomic<uint32_t> g_relayUid{0};

int Relay(TagMsgBlock *msg)
{
    if (msg == nullptr || msg->msgType != OS_MSG_TYPE_SYN) {
        return 0;
    }
    TagMsgBlock hdr = *msg;
    std::memset(hdr.recvProcName, 0, sizeof(hdr.recvProcName));
    std::memset(hdr.recvTaskName, 0, sizeof(hdr.recvTaskName));
    std::strcpy(hdr.recvProcName, CERT_SERVER_PROC_NAME);
    std::strcpy(hdr.recvTaskName, CERT_SERVER_MAIN_TASK);
    void *buffer = nullptr;
    if (msg->data != nullptr && msg->dataLen != 0u) {
        buffer = SimpleMsgAllocBuffer(msg->dataLen);
        EXPECT_NE(buffer, nullptr);
        std::memcpy(buffer, msg->data, msg->dataLen);
    }
    hdr.data = nullptr;
    EXPECT_EQ(MsgAdpTransact(MSG_SEND_KIND_SYN, &hdr, OS_MSG_HEAD_LEN, buffer, msg->dataLen, 4242u,
                             g_relayUid.load()),
              OS_MSG_OK);
    return 0;
}

TEST(CertDispatch, RefusedSenderOverTheBusTimesOutTheClient)
{
    vyra::test::BusTask relay("cert_relay", 0, Relay);
    ASSERT_EQ(relay.RegResult(), OS_MSG_OK);
    const char name[] = "certMsgImportx";
    struct Row {
        uint32_t uid;
        bool answered;
    } rows[] = {{500u, false}, {1000u, true}, {0u, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.uid);
        certsrv::ClearServerLog();
        g_relayUid = r.uid;
        TagMsgBlock msg{};
        std::strcpy(msg.recvProcName, CERT_SERVER_PROC_NAME);
        std::strcpy(msg.recvTaskName, "cert_relay");
        msg.msgId = CERT_MSG_CREATE_SHM;
        msg.paramNum = 1u;
        msg.params[0] = CERT_SHM_BLOCK_MAX + 1u;  // refused before any block is made
        msg.data = const_cast<char *>(name);
        msg.dataLen = sizeof(name) - 1u;
        TagMsgBlock *rsp = nullptr;
        // The refused request is never answered: the requester waits out its own time-out,
        // short here in place of the client's.
        const uint32_t ret = OsMsgSynSend(&msg, &rsp, r.answered ? 30000u : 300u);
        if (r.answered) {
            ASSERT_EQ(ret, OS_MSG_OK);
            ASSERT_NE(rsp, nullptr);
            EXPECT_EQ(CertGetRspResult(rsp->data, rsp->dataLen), 1u);
            (void)OsMsgSynRespFree(rsp);
        } else {
            EXPECT_NE(ret, OS_MSG_OK);
            EXPECT_TRUE(certsrv::ServerLogged("[TaskMsgHandler]Permission deny!"));
            EXPECT_TRUE(certsrv::ServerLogged("cert check srcPorcName[sysctrl] uid:[500] msgId:[24], permission denied"));
        }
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
    const uint32_t big = CERT_SHM_BLOCK_MAX + 1u;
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
