// Requests reaching "omRestTask": ids, kinds and exact data, and how synchronous answers
// (or their absence) become results.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "fake_nms_service.h"

namespace {

using namespace nmstest;

class NmsRequests : public NmsTest {};

struct AsyncCase {
    const char *name;
    int (*call)(const void *);
    uint32_t msgId;
    uint32_t len;
};

// Each asynchronous record goes out as it is, with its fixed length, to "omRestTask".
TEST_F(NmsRequests, AsynchronousRecordsTravelWithTheirFixedLength)
{
    const AsyncCase cases[] = {
        {"cert version", VyraOmNmsGetCertificateVersion, NMS_MSG_GET_CERT_VERSION, 133u},
        {"cert update", VyraOmNmsUpdateCertificate, NMS_MSG_UPDATE_CERT, 645u},
        {"upgrade info", VyraOmNmsGetUpgradeInfo, NMS_MSG_GET_UPGRADE_INFO, 264u},
        {"device info", VyraOmNmsUploadDeviceInfo, NMS_MSG_UPLOAD_DEVICE_INFO, 520u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record(c.len);
        for (uint32_t i = 0; i < c.len; ++i) {
            record[i] = static_cast<uint8_t>(i ^ c.msgId);
        }
        EXPECT_EQ(c.call(record.data()), 0);
        ASSERT_TRUE(WaitFor([&] { return Requests(c.msgId).size() == 1u; }));
        auto r = Requests(c.msgId)[0];
        EXPECT_EQ(r.msgType, OS_MSG_TYPE_ASYN);
        EXPECT_EQ(r.recvTask, NMS_SERVER_TASK_NAME);
        EXPECT_EQ(r.data, record);
    }
}

TEST_F(NmsRequests, TlsVerifyModeIsSentSynchronouslyAndNeedsAResponse)
{
    SetReply(NMS_MSG_SET_HTTPS_TLS_VERIFY_MODE, std::vector<uint8_t>{1});
    EXPECT_EQ(VyraOmNmsSetHttpsTlsVerifyMode(1u), 0);
    auto r = Requests(NMS_MSG_SET_HTTPS_TLS_VERIFY_MODE);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].msgType, OS_MSG_TYPE_SYN);
    EXPECT_EQ(r[0].data, Word(1));
    // An empty answer still counts as an answer; the client reads nothing from it.
    SetReply(NMS_MSG_SET_HTTPS_TLS_VERIFY_MODE, std::vector<uint8_t>{});
    EXPECT_EQ(VyraOmNmsSetHttpsTlsVerifyMode(7u), 0);
    // No answer within the (shortened) time-out fails.
    NmsClientSeamSetTimeouts(50, 0);
    SetReply(NMS_MSG_SET_HTTPS_TLS_VERIFY_MODE, std::nullopt);
    EXPECT_EQ(VyraOmNmsSetHttpsTlsVerifyMode(0u), 1);
    EXPECT_TRUE(SawLog("syn send fail, msgId[35721494] ret[0x80020015]"));
}

TEST_F(NmsRequests, WebsocketDestroySendsTheLinkId)
{
    SetReply(NMS_MSG_WEBSOCKET_DESTROY, Word(0));
    EXPECT_EQ(VyraOmNmsWebsocketDestory(77u), 0);
    auto r = Requests(NMS_MSG_WEBSOCKET_DESTROY);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].data, Word(77));
    EXPECT_TRUE(SawLog("VyraOmNmsWebsocketDestory(linkId = 77) start"));
    NmsClientSeamSetTimeouts(50, 0);
    SetReply(NMS_MSG_WEBSOCKET_DESTROY, std::nullopt);
    EXPECT_EQ(VyraOmNmsWebsocketDestory(77u), 1);
}

// Requests need no client task, and a full ring or missing service only fails the send.
TEST_F(NmsRequests, RequestsCanBeSentFromAnyThread)
{
    std::vector<uint8_t> record(133, 1);
    int ret = -1;
    std::thread t([&] { ret = VyraOmNmsGetCertificateVersion(record.data()); });
    t.join();
    EXPECT_EQ(ret, 0);
    ASSERT_TRUE(WaitFor([] { return Requests(NMS_MSG_GET_CERT_VERSION).size() == 1u; }));
}

}  // namespace
