// The inspection requests against a stand-in inspection service on the real bus: the bytes of
// the four requests, answers before the wait, the filter of the callback, the multicast answers,
// the release, the item-keyed wait and its bound.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "CheckDeviceInfo.h"
#include "diagnosis_test_util.h"

using diagtest::Answer;
using diagtest::InspectRequests;
using diagtest::WaitFor;

namespace {

const char kUltra[] = "aud_ultraSoundHighFreExist_ft";
const char kMulti[] = "dp_client_multicast_detect_ft";
const char kNet[] = "dp_client_net_diag_ft";

class InspectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        info_ = CheckDeviceInfo::getInstance();
        ASSERT_NE(info_, nullptr);
        diagtest::ClearAutoAnswers();
        diagtest::ClearInspectRequests();
        CheckDeviceInfo::setInspectBoundMs(0);
    }
    void TearDown() override
    {
        diagtest::ClearAutoAnswers();
        CheckDeviceInfo::setInspectBoundMs(0);
    }
    // Runs fn on a thread of its own; the result when it ends.
    template <typename F>
    auto Async(F fn)
    {
        return std::async(std::launch::async, fn);
    }
    CheckDeviceInfo *info_ = nullptr;
};

std::string Bytes(const diagtest::InspectRequest &r)
{
    return std::string(r.data.begin(), r.data.end());
}

TEST_F(InspectTest, RequestBytesAndLengths)
{
    diagtest::SetAutoAnswer(kUltra, "success", "Normal");
    diagtest::SetAutoAnswer(kMulti, "success", "{}");
    diagtest::SetAutoAnswer(kNet, "success", "reachable");
    EXPECT_EQ(info_->GetMicrophonePickUp(), "Normal");
    (void)info_->GetMulticastCapability();
    EXPECT_EQ(info_->GetNetCapability("10.1.2.3"), "reachable");
    EXPECT_TRUE(info_->StopOmNetCapability());
    ASSERT_TRUE(WaitFor([] { return InspectRequests().size() == 4u; }));
    const auto reqs = InspectRequests();
    EXPECT_EQ(Bytes(reqs[0]), "{ \"name\":\"aud_ultraSoundHighFreExist_ft\"}");
    EXPECT_EQ(Bytes(reqs[1]), "{ \"name\":\"dp_client_multicast_detect_ft\"}");
    const std::string start = "{\n    \"cmd\": {\n        \"action\": \"start\",\n        \"ip\": \"10.1.2.3\"\n    },\n"
                              "    \"name\": \"dp_client_net_diag_ft\"\n}\n";
    EXPECT_EQ(Bytes(reqs[2]), start + std::string(1, '\0')); // the NUL is counted
    const std::string stop = "{\n    \"cmd\": {\n        \"action\": \"stop\"\n    },\n"
                             "    \"name\": \"dp_client_net_diag_ft\"\n}\n";
    EXPECT_EQ(Bytes(reqs[3]), stop + std::string(1, '\0'));
}

TEST_F(InspectTest, AnswerBeforeTheWaitIsKeptAndRunningIsSkipped)
{
    // The stand-in answers at once, usually before the requester waits.
    for (int i = 0; i < 20; ++i) {
        const std::string text = "answer " + std::to_string(i);
        diagtest::SetAutoAnswer(kUltra, "success", text);
        EXPECT_EQ(info_->GetMicrophonePickUp().toStdString(), text);
    }
    diagtest::ClearAutoAnswers();
    auto got = Async([this] { return info_->GetNetCapability("10.0.0.9"); });
    ASSERT_TRUE(WaitFor([] { return InspectRequests().size() == 21u; }));
    Answer(0, kNet, "running", "half way");
    Answer(5, kNet, "success", "wrong message");
    EXPECT_EQ(got.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    Answer(0, kNet, "success", "done");
    EXPECT_EQ(got.get(), "done");
}

TEST_F(InspectTest, NullDataIsLogged)
{
    diagtest::ClearLog();
    InspectModuleCallBack(0, 0, 0, nullptr);
    EXPECT_TRUE(diagtest::Logged(" inspectionItem is nullptr "));
}

TEST_F(InspectTest, MulticastAnswers)
{
    struct Case {
        const char *detail;
        QStringList want;
        const char *log;
    } cases[] = {
        {"{\"detectAbi\":\"ok\",\"multicastAbi\":\"blocked\",\"networkAbi\":\"ok\"}", {"ok", "blocked", "ok"}, nullptr},
        {"{\"detectAbi\":\"ok\",\"networkAbi\":\"ok\"}", {"ok", "", "ok"}, nullptr},
        {"{\"detectAbi\":1,\"multicastAbi\":\"x\",\"networkAbi\":\"y\"}", {"", "x", "y"}, nullptr},
        {"not json", {}, "GetMulticastCapability jsonObject.isEmpty()!"},
        {"{}", {}, "GetMulticastCapability jsonObject.isEmpty()!"},
        {"", {}, "GetMulticastCapability result.isEmpty()!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.detail);
        diagtest::SetAutoAnswer(kMulti, "success", c.detail);
        diagtest::ClearLog();
        EXPECT_EQ(info_->GetMulticastCapability(), c.want);
        if (c.log != nullptr) {
            EXPECT_TRUE(diagtest::Logged(c.log));
        }
    }
}

TEST_F(InspectTest, StopReleasesAWaiterWithTheStoredText)
{
    Answer(0, kNet, "success", "earlier");
    ASSERT_TRUE(WaitFor([] { return diagtest::Logged("earlier"); }));
    auto net = Async([this] { return info_->GetNetCapability("10.0.0.1"); });
    ASSERT_TRUE(WaitFor([] { return InspectRequests().size() == 1u; }));
    EXPECT_EQ(net.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_TRUE(info_->StopNetCapability());
    EXPECT_EQ(net.get(), "earlier");
}

TEST_F(InspectTest, LateAnswerOfAnotherItemDoesNotRelease)
{
    // A network diagnosis cancelled; an ultrasound request follows; the late network answer
    // updates its own text but the ultrasound request goes on waiting for its own.
    auto ultra = Async([this] { return info_->GetMicrophonePickUp(); });
    ASSERT_TRUE(WaitFor([] { return InspectRequests().size() == 1u; }));
    Answer(0, kNet, "success", "late network answer");
    EXPECT_EQ(ultra.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
    Answer(0, kUltra, "success", "Normal");
    EXPECT_EQ(ultra.get(), "Normal");
    diagtest::SetAutoAnswer(kNet, "fail", "");
    // The network slot kept the late answer until its next answer.
    ASSERT_TRUE(diagtest::Logged("late network answer"));
}

TEST_F(InspectTest, WaitsAreBoundedAndGiveTheFailureValue)
{
    CheckDeviceInfo::setInspectBoundMs(300);
    Answer(0, kUltra, "success", "stale");
    ASSERT_TRUE(WaitFor([] { return diagtest::Logged("stale"); }));
    EXPECT_EQ(info_->GetMicrophonePickUp(), "Abnormal");
    EXPECT_TRUE(info_->GetMulticastCapability().isEmpty());
    Answer(0, kNet, "success", "kept");
    ASSERT_TRUE(WaitFor([] { return diagtest::Logged("kept"); }));
    EXPECT_EQ(info_->GetNetCapability("10.0.0.2"), "kept");
}

} // namespace
