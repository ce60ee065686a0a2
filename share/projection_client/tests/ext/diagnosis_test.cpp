// The diagnosis manager on the running engine: local diagnosis results and the network
// management's log-upload results as the application receives them (events 313, 314, 315),
// texts of the results' fixed slots read inside their slots, and the local diagnosis requests
// checked before they go to the diagnostics service.
#include <gtest/gtest.h>

#include <json/json.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diagnosis_manager.h"
#include "media_service_stand_in.h"
#include "corvalink_projection_client.h"
#include "projection_env.h"
#include "vyra_om_nms_client.h"

namespace diagnosistest {
namespace {

using projtest::EngineTest;

Json::Value Parse(const std::string &text)
{
    return projtest::media::ParseJson(text);
}

// A local result as the diagnostics client hands it: the head, then `slots` entries, in a heap
// block of exactly that size (a read past it is a sanitizer error).
struct LocalResult {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
    LocalResult(uint32_t count, uint32_t slots, uint32_t isLast)
        : bytes(new uint8_t[sizeof(LocalDiagResult) + slots * 1024u]()), size(sizeof(LocalDiagResult) + slots * 1024u)
    {
        auto *head = reinterpret_cast<LocalDiagResult *>(bytes.get());
        head->count = count;
        head->isLast = isLast;
        head->resultLen = slots * 1024u;
    }
    uint8_t *Slot(uint32_t i) { return bytes.get() + sizeof(LocalDiagResult) + i * 1024u; }
    void Set(uint32_t i, const std::string &name, const std::string &result)
    {
        std::memcpy(Slot(i), name.data(), name.size());
        std::memcpy(Slot(i) + 512, result.data(), result.size());
    }
    const LocalDiagResult *Head() const { return reinterpret_cast<const LocalDiagResult *>(bytes.get()); }
};

class Diagnosis : public EngineTest {};

TEST_F(Diagnosis, ALocalResultReachesTheApplicationWithItsItems)
{
    LocalResult r(2u, 2u, 1u);
    r.Set(0, "cpu_usage", R"({"result":"success","data":"12"})");
    r.Set(1, "disk_space", R"({"result":"fail","data":""})");
    DiagnosisResultCallBack(DIAG_CB_LOCAL_RESULT, 0u, 0u, r.Head());
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_DIAGNOSIS_RESULT_NOTIFY, 1));
    const std::string text = projtest::DataText(projtest::EventsWithId(CORVALINK_ON_DIAGNOSIS_RESULT_NOTIFY)[0]);
    EXPECT_NE(text.find('\n'), std::string::npos) << "styled text";
    const Json::Value v = Parse(text);
    EXPECT_EQ(v["count"].asUInt(), 2u);
    EXPECT_TRUE(v["isFinal"].isBool() && v["isFinal"].asBool());
    ASSERT_EQ(v["list"].size(), 2u);
    EXPECT_EQ(v["list"][0]["name"].asString(), "cpu_usage");
    EXPECT_EQ(v["list"][0]["result"].asString(), R"({"result":"success","data":"12"})");
    EXPECT_EQ(v["list"][1]["name"].asString(), "disk_space");
    EXPECT_EQ(v.size(), 3u);

    // Other callback kinds and no result: nothing for the application.
    DiagnosisResultCallBack(DIAG_CB_EVENT_1, 0u, 0u, r.Head());
    DiagnosisResultCallBack(DIAG_CB_LOCAL_RESULT, 0u, 0u, nullptr);
    projtest::NotifyBarrier();
    EXPECT_EQ(projtest::EventsWithId(CORVALINK_ON_DIAGNOSIS_RESULT_NOTIFY).size(), 1u);
    EXPECT_TRUE(projtest::SawLine("SerializeDiagnosisResult failed"));
}

TEST_F(Diagnosis, TextsWithoutTheirEndAreReadInsideTheirSlots)
{
    // Name and result fill their 512 bytes; the count claims more entries than the data holds.
    LocalResult r(5u, 1u, 0u);
    std::memset(r.Slot(0), 'n', 512);
    std::memset(r.Slot(0) + 512, 'r', 512);
    DiagnosisResultCallBack(DIAG_CB_LOCAL_RESULT, 0u, 0u, r.Head());
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_DIAGNOSIS_RESULT_NOTIFY, 1));
    const Json::Value v = Parse(projtest::DataText(projtest::EventsWithId(CORVALINK_ON_DIAGNOSIS_RESULT_NOTIFY)[0]));
    EXPECT_EQ(v["count"].asUInt(), 1u);
    EXPECT_FALSE(v["isFinal"].asBool());
    ASSERT_EQ(v["list"].size(), 1u);
    EXPECT_EQ(v["list"][0]["name"].asString(), std::string(512, 'n'));
    EXPECT_EQ(v["list"][0]["result"].asString(), std::string(512, 'r'));
}

TEST_F(Diagnosis, TheLogUploadResultsOfTheNetworkManagementReachTheApplication)
{
    projtest::ExpectDataLen(CORVALINK_ON_LOG_UPLOAD_RESULT, 4u);
    // The verify-code result: the code, then the certificate's texts, each unterminated in its slot.
    std::vector<uint8_t> detail(NMS_VERIFY_CODE_DETAIL_LEN, 0u);
    std::memset(detail.data(), 'u', 256);
    std::memcpy(detail.data() + 256, "Room CA", 7);
    std::memset(detail.data() + 512, '1', 32);
    std::memcpy(detail.data() + 544, "2030-01-01", 10);
    detail[576] = 1u;
    ArdenhallNmsResultCallBack(NMS_EVENT_VERIFY_CODE, 7u, 0u, detail.data());
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_LOG_UPLOAD_VERIFY_CODE_RESULT, 1));
    const Json::Value v =
        Parse(projtest::DataText(projtest::EventsWithId(CORVALINK_ON_LOG_UPLOAD_VERIFY_CODE_RESULT)[0]));
    EXPECT_EQ(v["errCode"].asUInt(), 7u);
    EXPECT_EQ(v["expiredCertInfo"]["user"].asString(), std::string(256, 'u'));
    EXPECT_EQ(v["expiredCertInfo"]["issuer"].asString(), "Room CA");
    EXPECT_EQ(v["expiredCertInfo"]["notBefore"].asString(), std::string(32, '1'));
    EXPECT_EQ(v["expiredCertInfo"]["notAfter"].asString(), "2030-01-01");
    EXPECT_TRUE(v["expiredCertInfo"]["isOverDue"].asBool());
    // Without data: the code alone.
    ArdenhallNmsResultCallBack(NMS_EVENT_VERIFY_CODE, 3u, 0u, nullptr);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_LOG_UPLOAD_VERIFY_CODE_RESULT, 2));
    const Json::Value w =
        Parse(projtest::DataText(projtest::EventsWithId(CORVALINK_ON_LOG_UPLOAD_VERIFY_CODE_RESULT)[1]));
    EXPECT_EQ(w["errCode"].asUInt(), 3u);
    EXPECT_EQ(w["expiredCertInfo"]["user"].asString(), "");

    ArdenhallNmsResultCallBack(NMS_EVENT_ARDENHALL_UPLOAD_LOG, 5u, 0u, nullptr);
    ASSERT_TRUE(projtest::WaitForEvents(CORVALINK_ON_LOG_UPLOAD_RESULT, 1));
    const projtest::Event e = projtest::EventsWithId(CORVALINK_ON_LOG_UPLOAD_RESULT)[0];
    ASSERT_EQ(e.data.size(), 4u);
    uint32_t value = 0;
    std::memcpy(&value, e.data.data(), 4);
    EXPECT_EQ(value, 5u);
    // Other events are not the manager's.
    ArdenhallNmsResultCallBack(36u, 1u, 0u, detail.data());
    projtest::NotifyBarrier();
    EXPECT_EQ(projtest::EventsWithId(CORVALINK_ON_LOG_UPLOAD_VERIFY_CODE_RESULT).size(), 2u);
    EXPECT_EQ(projtest::EventsWithId(CORVALINK_ON_LOG_UPLOAD_RESULT).size(), 1u);
}

TEST_F(Diagnosis, ALocalDiagnosisRequestIsCheckedBeforeItGoes)
{
    EXPECT_EQ(ProjectionClientDiagnosisStart(nullptr, 16u), 1u);
    const uint8_t head[15] = {1};
    EXPECT_EQ(ProjectionClientDiagnosisStart(head, sizeof head), 1u);
    // A parameter length beyond the body is refused before the service is asked.
    uint8_t body[16 + 4] = {1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0};
    std::memcpy(body + 16, "{}\0", 3);
    projtest::ClearLines();
    EXPECT_EQ(ProjectionClientDiagnosisStart(body, sizeof body), 1u);
    EXPECT_FALSE(projtest::SawLine("StartDiagnose ret"));
    // The library was set up once per process: a second set-up says so.
    EXPECT_EQ(ProjectionClientDiagnosisInit(), 1u);
    EXPECT_TRUE(projtest::SawLine("Diagnosis manager has been initialized."));
}

// The platform's log-upload requests carry their texts by address to the network-management
// client: a text too long for its record is refused there, a missing one here.
TEST_F(Diagnosis, TheLogUploadRequestsPassTheirTextsOn)
{
    const std::string longNumber(4096, '1');
    const std::string code = "123456";
    const std::string file = "diag.zip";
    auto at = [](const std::string &t) { return reinterpret_cast<uintptr_t>(t.c_str()); };
    projtest::ClearLines();
    EXPECT_EQ(CorvalinkApplyArdenhallVerifyCode(0u, 1u, 1u), 1u);
    EXPECT_TRUE(projtest::SawLine("ApplyArdenhallVerifyCode in"));
    EXPECT_FALSE(projtest::SawLine("ApplyArdenhallVerifyCode out ret"));
    EXPECT_NE(CorvalinkApplyArdenhallVerifyCode(at(longNumber), 1u, 0u), 0u);
    EXPECT_TRUE(projtest::SawLine("ApplyArdenhallVerifyCode out ret 1"));

    EXPECT_EQ(CorvalinkStartArdenhallUploadLog(at(code), 0u, at(file)), 1u);
    EXPECT_FALSE(projtest::SawLine("StartArdenhallUploadLog out ret"));
    EXPECT_NE(CorvalinkStartArdenhallUploadLog(at(longNumber), at(code), at(file)), 0u);
    EXPECT_TRUE(projtest::SawLine("StartArdenhallUploadLog out ret"));
    EXPECT_FALSE(projtest::SawLine(code)) << "the code is not logged";
}

}  // namespace
}  // namespace diagnosistest
