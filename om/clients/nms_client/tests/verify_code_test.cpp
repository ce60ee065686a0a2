// The verify-code request gives its callbacks exactly one event 37, whichever comes first of
// the service's event and the client's own failure; the verified log upload.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "fake_nms_service.h"

namespace {

using namespace nmstest;

class NmsVerifyCode : public NmsTest {
protected:
    void SetUp() override
    {
        NmsTest::SetUp();
        SetPeekLen(NMS_EVENT_VERIFY_CODE, NMS_VERIFY_CODE_DETAIL_LEN);
        VyraOmNmsNotifyCallback(RecordGeneral);
    }
};

std::vector<uint8_t> ServiceResult(uint32_t code)
{
    std::vector<uint8_t> data(584, 0);
    std::memcpy(data.data(), &code, 4);
    std::memcpy(data.data() + 4, "user", 4);
    return data;
}

TEST_F(NmsVerifyCode, AcceptedRequestDeliversTheServiceEventOnce)
{
    SetReply(NMS_MSG_ARDENHALL_VERIFY_CODE, Word(0));
    EXPECT_EQ(VyraOmNmsArdenhallVerifyCode("13800000000", 1, 0), 0);
    ASSERT_TRUE(WaitFor([] { return Requests(NMS_MSG_ARDENHALL_VERIFY_CODE).size() == 1u; }));
    auto r = Requests(NMS_MSG_ARDENHALL_VERIFY_CODE)[0];
    ASSERT_EQ(r.data.size(), sizeof(VerifyCodeRequest));
    VerifyCodeRequest sent;
    std::memcpy(&sent, r.data.data(), sizeof(sent));
    EXPECT_STREQ(sent.phoneNumber, "13800000000");
    EXPECT_EQ(sent.needTrustCert, 1u);
    EXPECT_EQ(sent.needUpdateCert, 0u);
    EXPECT_EQ(r.msgType, OS_MSG_TYPE_SYN);
    // Wait until the worker is done with the answer before the service's event comes.
    ASSERT_TRUE(WaitFor([] { return NmsClientSeamVerifyCodeRsp() == 0u; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    Publish(NMS_EVENT_VERIFY_CODE, ServiceResult(0));
    Publish(NMS_EVENT_VERIFY_CODE, ServiceResult(6)); // a second one is ignored
    Publish(NMS_EVENT_LOG_UPLOAD, Word(0));           // marker
    ASSERT_TRUE(WaitFor([] { return GeneralCalls(NMS_EVENT_LOG_UPLOAD).size() == 1u; }));
    auto calls = GeneralCalls(NMS_EVENT_VERIFY_CODE);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].v1, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(calls[0].data.data())), "user");
}

// No answer within the time-out: the client's own result 3 (phone number given) with 580 zero
// bytes, and the service's late event for the same request is ignored.
TEST_F(NmsVerifyCode, TimeOutDeliversOneFailureAndIgnoresTheLateEvent)
{
    NmsClientSeamSetTimeouts(0, 50);
    SetReply(NMS_MSG_ARDENHALL_VERIFY_CODE, std::nullopt);
    EXPECT_EQ(VyraOmNmsArdenhallVerifyCode("13800000000", 0, 1), 0);
    ASSERT_TRUE(WaitFor([] { return GeneralCalls(NMS_EVENT_VERIFY_CODE).size() == 1u; }));
    EXPECT_TRUE(SawLog("[NmsVerifyCodeWorkerThread]OsMsgSynSend fail or timeout, ret[0x80020015]"));
    Publish(NMS_EVENT_VERIFY_CODE, ServiceResult(0));
    Publish(NMS_EVENT_LOG_UPLOAD, Word(0));
    ASSERT_TRUE(WaitFor([] { return GeneralCalls(NMS_EVENT_LOG_UPLOAD).size() == 1u; }));
    auto calls = GeneralCalls(NMS_EVENT_VERIFY_CODE);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].v1, 3u);
    EXPECT_EQ(calls[0].data, std::vector<uint8_t>(NMS_VERIFY_CODE_DETAIL_LEN, 0));
}

struct RefusalCase {
    const char *phone;
    uint32_t expected;
};

// A refusal by the service gives the failure result: 3 with a phone number, 1 without.
TEST_F(NmsVerifyCode, RefusedRequestGivesFailureByPhoneNumber)
{
    SetReply(NMS_MSG_ARDENHALL_VERIFY_CODE, Word(8));
    for (const RefusalCase c : {RefusalCase{"", 1u}, RefusalCase{"139", 3u}}) {
        const size_t before = GeneralCalls(NMS_EVENT_VERIFY_CODE).size();
        EXPECT_EQ(VyraOmNmsArdenhallVerifyCode(c.phone, 0, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return GeneralCalls(NMS_EVENT_VERIFY_CODE).size() == before + 1u; }));
        EXPECT_EQ(GeneralCalls(NMS_EVENT_VERIFY_CODE).back().v1, c.expected);
    }
    EXPECT_TRUE(SawLog("[NmsVerifyCodeWorkerThread] failed, retCode:8"));
}

size_t ResultAttempts()
{
    size_t n = 0;
    for (const auto &line : Logs()) {
        n += line.find("[NmsClientVerifyCodeResult] start") != std::string::npos ? 1u : 0u;
    }
    return n;
}

// Many requests and events racing: each request is answered by the service AND fails at the
// same time; the callbacks still see exactly one result per request.
TEST_F(NmsVerifyCode, RacingFailureAndEventStillGiveOneResult)
{
    SetReply(NMS_MSG_ARDENHALL_VERIFY_CODE, Word(1));
    for (int i = 0; i < 20; ++i) {
        const size_t before = GeneralCalls(NMS_EVENT_VERIFY_CODE).size();
        const size_t requests = Requests(NMS_MSG_ARDENHALL_VERIFY_CODE).size();
        EXPECT_EQ(VyraOmNmsArdenhallVerifyCode("1", 0, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return Requests(NMS_MSG_ARDENHALL_VERIFY_CODE).size() == requests + 1u; }));
        Publish(NMS_EVENT_VERIFY_CODE, ServiceResult(0));
        ASSERT_TRUE(WaitFor([&] { return GeneralCalls(NMS_EVENT_VERIFY_CODE).size() >= before + 1u; }));
        Publish(NMS_EVENT_LOG_UPLOAD, Word(0));
        ASSERT_TRUE(WaitFor([&] { return GeneralCalls(NMS_EVENT_LOG_UPLOAD).size() == static_cast<size_t>(i + 1); }));
        // Both sides have tried to deliver (the event and the worker's failure) before the
        // next request re-arms the flag.
        ASSERT_TRUE(WaitFor([&] { return ResultAttempts() == 2u * static_cast<size_t>(i + 1); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(GeneralCalls(NMS_EVENT_VERIFY_CODE).size(), before + 1u) << i;
    }
}

TEST_F(NmsVerifyCode, BadArgumentsAreRefusedAtOnce)
{
    EXPECT_EQ(VyraOmNmsArdenhallVerifyCode(nullptr, 0, 0), VYRA_OM_NMS_ERR_PARAM);
    const std::string tooLong(64, '1');
    EXPECT_EQ(VyraOmNmsArdenhallVerifyCode(tooLong.c_str(), 0, 0), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(GeneralCalls().empty());
}

TEST_F(NmsVerifyCode, VerifiedLogUploadSendsTheRecordAndLogsNoCode)
{
    const char *code = "CODE-4711";
    EXPECT_EQ(VyraOmNmsArdenhallUploadLog("139", code, "/tmp/x.zip"), 0);
    ASSERT_TRUE(WaitFor([] { return Requests(NMS_MSG_ARDENHALL_UPLOAD_LOG).size() == 1u; }));
    auto r = Requests(NMS_MSG_ARDENHALL_UPLOAD_LOG)[0];
    ASSERT_EQ(r.data.size(), sizeof(IdMgrUploadLogParam));
    IdMgrUploadLogParam expect;
    ASSERT_EQ(setIdMgrUploadLogParam(reinterpret_cast<uint8_t *>(&expect), "139", code, "/tmp/x.zip"), 0);
    EXPECT_EQ(std::memcmp(r.data.data(), &expect, sizeof(expect)), 0);
    // Unused bytes are zero.
    EXPECT_EQ(r.data[16 + 9], 0u);
    EXPECT_EQ(r.data.back(), 0u);
    for (const auto &line : Logs()) {
        EXPECT_EQ(line.find(code), std::string::npos) << line;
    }

    const struct {
        const char *phone;
        const char *code;
        std::string file;
        bool ok;
    } cases[] = {
        {"123456789012345", "123456789012345", std::string(255, 'f'), true},
        {"1234567890123456", "1", "f", false},
        {"1", "1234567890123456", "f", false},
        {"1", "1", std::string(256, 'f'), false},
    };
    for (const auto &c : cases) {
        IdMgrUploadLogParam p;
        EXPECT_EQ(setIdMgrUploadLogParam(reinterpret_cast<uint8_t *>(&p), c.phone, c.code, c.file.c_str()),
                  c.ok ? 0 : 1);
        EXPECT_EQ(VyraOmNmsArdenhallUploadLog(c.phone, c.code, c.file.c_str()) == 0, c.ok);
    }
    EXPECT_EQ(VyraOmNmsArdenhallUploadLog(nullptr, "1", "f"), VYRA_OM_NMS_ERR_PARAM);
    EXPECT_EQ(setIdMgrUploadLogParam(nullptr, "1", "1", "f"), VYRA_OM_NMS_ERR_PARAM);
    ASSERT_TRUE(WaitFor([] { return Requests(NMS_MSG_ARDENHALL_UPLOAD_LOG).size() == 2u; }));
}

}  // namespace
