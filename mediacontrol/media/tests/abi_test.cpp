// A plug-in built on its own calls the framework's objects through their slots, and the
// framework side calls the plug-in's objects through theirs: both agree on every order.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_json.h"
#include "media_module.h"
#include "media_test_objects.h"

namespace {

// Records each operation by name, as the plug-in calls them.
class NamingNotify : public StreamNotify {
public:
    void OnRunStatus(IMediaStream &, IMediaStream::State s) override { Add("OnRunStatus " + std::to_string(s)); }
    void OnResolution(IMediaStream &, uint32_t t) override { Add("OnResolution " + std::to_string(t)); }
    void OnSourceUpdate(IMediaStream &, uint32_t a, uint32_t b) override
    {
        Add("OnSourceUpdate " + std::to_string(a) + " " + std::to_string(b));
    }
    void ApplicationNotify(IMediaStream &, const std::string &p, const std::string &c) override
    {
        Add("ApplicationNotify " + p + " " + c);
    }
    void FirRequest(IMediaStream &) override { Add("FirRequest"); }
    void FrashFrameRequest(IMediaStream &) override { Add("FrashFrameRequest"); }
    void FlowIndication(IMediaStream &, std::vector<StreamFlowInfo> f) override
    {
        Add("FlowIndication " + f.at(0).remoteIp);
    }
    void RateLimit(IMediaStream &, uint32_t b) override { Add("RateLimit " + std::to_string(b)); }
    void KeyFrameRequest(IMediaStream &) override { Add("KeyFrameRequest"); }
    void FlowRequest(IMediaStream &, std::vector<StreamFlowInfo> f) override
    {
        Add("FlowRequest " + std::to_string(f.at(0).ssrc));
    }
    void ReservedRequest(IMediaStream &) override { Add("ReservedRequest"); }
    void ReservedValue(IMediaStream &, uint32_t v) override { Add("ReservedValue " + std::to_string(v)); }
    void PreviewStatus(IMediaStream &, bool on) override { Add(std::string("PreviewStatus ") + (on ? "on" : "off")); }
    void CaptureArea(IMediaStream &, StreamRect r) override
    {
        Add("CaptureArea " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
            std::to_string(r.height));
    }
    std::vector<std::string> calls;

private:
    void Add(const std::string &c) { calls.push_back(c); }
};

class JsonParams : public Parameters {
public:
    JsonParams() : Parameters(std::string("text")) {}
    MediaBitSet Compare(Parameters &) override { return MediaBitSet(5); }
    void CopyTo(Parameters &other) const override { other = Parameters(std::string("copied")); }
    std::string ToString() override { return "{json}"; }
    int ToJson(MediaJson &json) override
    {
        json["k"] = MediaJson("v");
        return 4;
    }
    int FromString(const std::string &text) override { return static_cast<int>(text.size()); }
    void SetExtension(uint32_t v) override { ext = v; }
    uint32_t GetExtension(uint32_t v) override { return ext + v; }
    uint32_t ext = 0;
};

class AbiPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string path = ModuleManager::PluginDirectory() + "/media_test_abi_plugin.so";
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    template <typename F> F Entry(const char *name) { return reinterpret_cast<F>(dlsym(handle_, name)); }

    void *handle_ = nullptr;
    media_test::TestGroup group_{0x4900000, 1};
    media_test::TestStream stream_{group_, group_.GenerateId()};
};

const std::vector<std::string> kAllCalls = {
    "OnRunStatus 5", "OnResolution 11", "OnSourceUpdate 12 13", "ApplicationNotify pkg cls", "FirRequest",
    "FrashFrameRequest", "FlowIndication 10.0.0.1", "RateLimit 14", "KeyFrameRequest", "FlowRequest 15",
    "ReservedRequest", "ReservedValue 17", "PreviewStatus on", "CaptureArea 1 2 3 4", "RateLimit 18", "FirRequest",
};

TEST_F(AbiPluginTest, PluginReachesEveryStreamObserverOperationByItsSlot)
{
    auto drive = Entry<void (*)(StreamNotify *, IMediaStream *)>("media_abi_drive_notify");
    ASSERT_NE(drive, nullptr);
    NamingNotify notify;
    drive(&notify, &stream_);
    EXPECT_EQ(notify.calls, kAllCalls);
}

TEST_F(AbiPluginTest, FrameworkReachesThePluginsObserverByItsSlots)
{
    auto make = Entry<StreamNotify *(*)(std::vector<std::string> *)>("media_abi_make_notify");
    ASSERT_NE(make, nullptr);
    std::vector<std::string> calls;
    StreamNotify *notify = make(&calls);
    notify->Listen(stream_);
    stream_.RunStatusNotify(IMediaStream::RUNNING);
    stream_.ResolutionNotify(11);
    stream_.SourceUpdateNotify(12, 13);
    notify->ApplicationNotify(stream_, "pkg", "cls");
    notify->FirRequest(stream_);
    notify->FrashFrameRequest(stream_);
    notify->FlowIndication(stream_, {{1, 2, "10.0.0.1"}});
    notify->RateLimit(stream_, 14);
    notify->KeyFrameRequest(stream_);
    notify->FlowRequest(stream_, {{15, 16, "x"}});
    notify->ReservedRequest(stream_);
    notify->ReservedValue(stream_, 17);
    notify->PreviewStatus(stream_, true);
    notify->CaptureArea(stream_, {1, 2, 3, 4});
    notify->TotalBandwidthNotify(stream_, 18);
    notify->DecoderFrameRequest(stream_);
    EXPECT_EQ(calls, kAllCalls);
    delete notify; // its destructor, through the slot, leaves the stream
    EXPECT_TRUE(stream_.GetObservers().empty());
}

TEST_F(AbiPluginTest, PluginReachesEveryParameterOperationByItsSlot)
{
    auto drive = Entry<void (*)(Parameters *, std::vector<std::string> *)>("media_abi_drive_parameters");
    ASSERT_NE(drive, nullptr);
    JsonParams params;
    std::vector<std::string> out;
    drive(&params, &out);
    EXPECT_EQ(out, (std::vector<std::string>{"Compare 5", "CopyTo copied", "ToString {json}", "ToJson 4 v",
                                             "FromString 7", "GetExtension 43", "InitMembers 2", "ToJsonString {json}"}));
    Parameters plain;
    out.clear();
    drive(&plain, &out);
    EXPECT_EQ(out, (std::vector<std::string>{"Compare 0", "CopyTo ", "ToString ", "ToJson 0 ", "FromString 0",
                                             "GetExtension 0", "InitMembers 0", "ToJsonString "}));
}

TEST_F(AbiPluginTest, PluginReadsAStreamThroughItsSlots)
{
    auto drive = Entry<std::string (*)(IMediaStream *)>("media_abi_drive_stream");
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive(&stream_), std::to_string(stream_.StreamId()) + " CREATE media stream base class ! -1 " +
                                   std::to_string(0x4900000) + " ");
}

} // namespace
