// The switchable video ports: start-up scans through the real video client against the
// stand-in video service, enable keys in the real configuration service, run-time changes
// delivered on the stand-in server thread, and the port number of a key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device_module_manager.h"
#include "engine_env.h"
#include "media_device.h"
#include "media_init_module.h"
#include "scripted_vctl.h"
#include "service_env.h"
#include "vyra_test_wait.h"
#include "vyra_video_interface.h"

using vctl_test::Bytes;
using vctl_test::Le;
using vctl_test::Reply;
using vctl_test::Vctl;

namespace {

constexpr size_t kViRecord = 1376;
constexpr size_t kVoRecord = 2376;

struct PortRecord {
    uint32_t port;
    bool mayDisable;
};

// Engine port records built byte by byte: the port number first, the switch-off byte at its offset.
Bytes Records(const std::vector<PortRecord> &ports, size_t size, size_t supportOffset)
{
    Bytes bytes(ports.size() * size, 0xCC);
    for (size_t i = 0; i < ports.size(); ++i) {
        uint8_t *r = bytes.data() + i * size;
        Bytes port = Le().U32(ports[i].port);
        std::memcpy(r, port.data(), port.size());
        r[supportOffset] = ports[i].mayDisable ? 1u : 0u;
    }
    return bytes;
}

void ServeInputs(const std::vector<PortRecord> &ports, uint32_t count)
{
    Vctl::Answer(VYRA_VIDEO_MSG_GET_VI_COUNT, Reply(VYRA_VIDEO_MSG_GET_VI_COUNT, 0, Le().U32(count)));
    Vctl::Answer(VYRA_VIDEO_MSG_GET_VI_PORT, Reply(VYRA_VIDEO_MSG_GET_VI_PORT, 0, Records(ports, kViRecord, 157)));
}

void ServeOutputs(const std::vector<PortRecord> &ports, uint32_t count)
{
    Vctl::Answer(VYRA_VIDEO_MSG_GET_VO_COUNT, Reply(VYRA_VIDEO_MSG_GET_VO_COUNT, 0, Le().U32(count)));
    Vctl::Answer(VYRA_VIDEO_MSG_GET_VO_PORT, Reply(VYRA_VIDEO_MSG_GET_VO_PORT, 0, Records(ports, kVoRecord, 95)));
}

void AnswerPortCalls()
{
    for (uint16_t id : {VYRA_VIDEO_MSG_VI_ENABLE, VYRA_VIDEO_MSG_VI_DISABLE, VYRA_VIDEO_MSG_VO_ENABLE,
                        VYRA_VIDEO_MSG_VO_DISABLE, VYRA_VIDEO_MSG_VO_CLOSE}) {
        Vctl::Answer(id, Reply(id, 0));
    }
    Vctl::Answer(VYRA_VIDEO_MSG_OPEN_VO_PORT, Reply(VYRA_VIDEO_MSG_OPEN_VO_PORT, 0, Le().U32(9)));
}

// The first header parameter of every request of id: the port (or engine) the call names.
std::vector<uint32_t> PortsOf(uint16_t id)
{
    std::vector<uint32_t> ports;
    for (const auto &r : Vctl::RequestsOf(id)) {
        uint32_t p1 = 0;
        std::memcpy(&p1, r.data.data() + 8, sizeof(p1));
        ports.push_back(p1);
    }
    return ports;
}

class PortDevice : public MediaDevice {
public:
    using MediaDevice::MediaDevice;
};

class DevicePortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_test::StartServices();
        engine_test::Reset();
        AnswerPortCalls();
    }
    static bool Logged(const std::string &text) { return engine_test::Log().Contains(text); }
};

} // namespace

TEST_F(DevicePortTest, StartUpWatchesSwitchablePortsAndDisablesThoseSwitchedOff)
{
    ServeInputs({{3, true}, {4, false}, {5, true}}, 3);
    ServeOutputs({{1, true}, {2, true}}, 2);
    DeviceModuleManager manager;
    manager.Init();

    EXPECT_TRUE(Logged("3|Init|DeviceModuleManager|initilize device module success"));
    EXPECT_TRUE(Logged("listen config key[MEDIACTRL.VI.VIPORT.ENABLE.3]"));
    EXPECT_TRUE(Logged("listen config key[MEDIACTRL.VI.VIPORT.ENABLE.5]"));
    // A port the engine does not let switch off is neither watched nor disabled.
    EXPECT_FALSE(Logged("MEDIACTRL.VI.VIPORT.ENABLE.4"));
    EXPECT_EQ(PortsOf(VYRA_VIDEO_MSG_VI_DISABLE), std::vector<uint32_t>{3});
    EXPECT_TRUE(Logged("disable viPort[3]"));
    // The user-interface output (1) has its engine opened and closed before it is disabled;
    // the other output is only disabled.
    EXPECT_EQ(PortsOf(VYRA_VIDEO_MSG_OPEN_VO_PORT), std::vector<uint32_t>{1});
    EXPECT_EQ(PortsOf(VYRA_VIDEO_MSG_VO_CLOSE), std::vector<uint32_t>{9});
    EXPECT_EQ(PortsOf(VYRA_VIDEO_MSG_VO_DISABLE), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(Logged("videoPort[2] isn't UI screen"));
    EXPECT_TRUE(Logged("disable voPort[2]"));

    const size_t requests = Vctl::Requests().size();
    manager.Init();
    EXPECT_TRUE(Logged("3|Init|DeviceModuleManager|already initilize"));
    EXPECT_EQ(Vctl::Requests().size(), requests);
}

TEST_F(DevicePortTest, TheLibrarysManagerStartsOnce)
{
    ServeInputs({}, 0);
    ServeOutputs({}, 0);
    InitDeviceModuleManager();
    EXPECT_TRUE(TheDeviceModuleManager().IsInitialized());
    engine_test::Reset();
    InitDeviceModuleManager();
    EXPECT_TRUE(Logged("3|Init|DeviceModuleManager|already initilize"));
    EXPECT_TRUE(Vctl::Requests().empty());
}

TEST_F(DevicePortTest, ScansStopAtCountsBeyondTheRecordBuffers)
{
    struct Case {
        uint32_t viCount;
        uint16_t viResult;
        uint32_t voCount;
        bool viScanned;
        bool voScanned;
        const char *error;
    };
    const Case cases[] = {
        {82, 0, 55, true, true, nullptr},
        {83, 0, 55, false, true, "Device Manager VyraVideoGetViCount error, ret[0], incount[83]"},
        {82, 0, 56, true, false, "VyraVideoGetVoCount error, ret[0], outCount[56]"},
        {0, 1, 1, false, true, "Device Manager VyraVideoGetViCount error, ret[1], incount[0]"},
    };
    for (const Case &c : cases) {
        engine_test::Reset();
        AnswerPortCalls();
        std::vector<PortRecord> inputs(c.viCount < 83 ? c.viCount : 0, PortRecord{40, false});
        if (!inputs.empty()) {
            inputs.back() = {41, true};
        }
        ServeInputs(inputs, c.viCount);
        if (c.viResult != 0) {
            Vctl::Answer(VYRA_VIDEO_MSG_GET_VI_COUNT, Reply(VYRA_VIDEO_MSG_GET_VI_COUNT, c.viResult));
        }
        std::vector<PortRecord> outputs(c.voCount < 56 ? c.voCount : 0, PortRecord{40, false});
        if (!outputs.empty()) {
            outputs.back() = {42, true};
        }
        ServeOutputs(outputs, c.voCount);
        {
            DeviceModuleManager manager;
            manager.Init();
            EXPECT_TRUE(manager.IsInitialized());
        }
        const std::string at = std::to_string(c.viCount) + "/" + std::to_string(c.voCount);
        EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_GET_VI_PORT).size(), c.viScanned ? 1u : 0u) << at;
        EXPECT_EQ(Logged("listen config key[MEDIACTRL.VI.VIPORT.ENABLE.41]"), c.viScanned) << at;
        EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_GET_VO_PORT).size(), c.voScanned ? 1u : 0u) << at;
        EXPECT_EQ(Logged("listen config key[MEDIACTRL.VO.VOPORT.ENABLE.42]"), c.voScanned && c.voCount > 0) << at;
        if (c.error != nullptr) {
            EXPECT_TRUE(Logged(std::string("1|RegisterVideo")) && Logged(c.error)) << at;
        }
        EXPECT_TRUE(Logged("initilize device module success")) << at;
    }
}

TEST_F(DevicePortTest, RunTimeChangesReachTheEngineOnlyThroughARegisteredSwitchablePort)
{
    // Every key back at its start value before anything listens (a repeated run left them changed).
    for (const char *key : {"MEDIACTRL.VI.VIPORT.ENABLE.10", "MEDIACTRL.VI.VIPORT.ENABLE.11",
                            "MEDIACTRL.VI.VIPORT.ENABLE.12", "MEDIACTRL.VI.VIPORT.ENABLE.20"}) {
        ASSERT_EQ(svc::Set(key, "1"), 0u);
    }
    ServeInputs({{10, true}, {11, true}, {12, true}, {20, true}}, 4);
    ServeOutputs({}, 0);
    DeviceModuleManager manager;
    manager.Init();
    EXPECT_TRUE(Vctl::RequestsOf(VYRA_VIDEO_MSG_VI_DISABLE).empty());

    PortDevice device(0x1030000, "vi");
    PortInfo *ten = device.AddDevicePort(device.GenerateDeviceId(1, 0));
    ten->UpdateDeviceInfo(R"({"videoPort":10,"isSupportDisable":true})");
    ten->Enable(false);
    PortInfo *twelve = device.AddDevicePort(device.GenerateDeviceId(2, 0));
    twelve->UpdateDeviceInfo(R"({"videoPort":12,"isSupportDisable":false})");
    engine_test::Reset();
    AnswerPortCalls();

    // Switched on: the port record and the engine follow, on the server thread.
    ASSERT_EQ(svc::Set("MEDIACTRL.VI.VIPORT.ENABLE.10", "0"), 0u);
    ASSERT_TRUE(Vctl::WaitRequests(VYRA_VIDEO_MSG_VI_DISABLE, 1));
    ASSERT_EQ(svc::Set("MEDIACTRL.VI.VIPORT.ENABLE.10", "1"), 0u);
    ASSERT_TRUE(Vctl::WaitRequests(VYRA_VIDEO_MSG_VI_ENABLE, 1));
    EXPECT_EQ(PortsOf(VYRA_VIDEO_MSG_VI_ENABLE), std::vector<uint32_t>{10});
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("ProcessVideoPort[10] success, operation[0]"); }));
    EXPECT_TRUE(ten->GetIsEnable());
    EXPECT_TRUE(Logged("receives config, key[MEDIACTRL.VI.VIPORT.ENABLE.10]-value[1]"));

    // No registered port, and a port that may not be switched: logged, the engine not asked.
    ASSERT_EQ(svc::Set("MEDIACTRL.VI.VIPORT.ENABLE.11", "0"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("1|ProcessVideoPort|DeviceModuleManager|can not find port[11]"); }));
    ASSERT_EQ(svc::Set("MEDIACTRL.VI.VIPORT.ENABLE.12", "0"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("no capability to disable device"); }));
    // A value that is neither 0 nor 1 (a port outside the key table keeps it as stored).
    ASSERT_EQ(svc::Set("MEDIACTRL.VI.VIPORT.ENABLE.20", "2"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("key[MEDIACTRL.VI.VIPORT.ENABLE.20]-value[2]"); }));
    EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_VI_DISABLE).size(), 1u);
    EXPECT_FALSE(Logged("port[20]"));

    // Switched off again: the engine refuses with the client failure; the record keeps its new state.
    Vctl::Answer(VYRA_VIDEO_MSG_VI_DISABLE, Reply(VYRA_VIDEO_MSG_VI_DISABLE, 1));
    ASSERT_EQ(svc::Set("MEDIACTRL.VI.VIPORT.ENABLE.10", "0"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("ProcessVideoPort[10] error, ret[1] operation[1]"); }));
    EXPECT_FALSE(ten->GetIsEnable());
    // A run-time switch-off never touches an output engine.
    EXPECT_TRUE(Vctl::RequestsOf(VYRA_VIDEO_MSG_OPEN_VO_PORT).empty());
}

TEST_F(DevicePortTest, SeveralChangesAreAppliedInTheirOrder)
{
    PortDevice device(0x1040000, "vo");
    PortInfo *in = device.AddDevicePort(device.GenerateDeviceId(1, 0));
    in->UpdateDeviceInfo(R"({"videoPort":7,"isSupportDisable":true})");
    PortInfo *out = device.AddDevicePort(device.GenerateDeviceId(2, 0));
    out->UpdateDeviceInfo(R"({"videoPort":7,"isSupportDisable":true})");
    out->SetIsOutput(true);
    engine_test::Reset();
    AnswerPortCalls();

    // The stored values decide, not the texts handed over.
    DeviceModuleManager manager;
    manager.OnMultiValueChange({{"MEDIACTRL.VO.VOPORT.ENABLE.7", "x"}, {"MEDIACTRL.VI.VIPORT.ENABLE.7", "y"}});
    EXPECT_TRUE(Logged("OnMultiValueChange"));
    const auto requests = Vctl::Requests();
    std::vector<uint32_t> ids;
    for (const auto &r : requests) {
        ids.push_back(r.msgId);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{VYRA_VIDEO_MSG_VO_DISABLE, VYRA_VIDEO_MSG_VI_ENABLE}));
    EXPECT_FALSE(out->GetIsEnable());
    EXPECT_TRUE(in->GetIsEnable());
}

TEST(DevicePortKey, PortNumberAfterTheLastDot)
{
    struct Case {
        const char *key;
        uint32_t port;
        bool failure;
    };
    const Case cases[] = {
        {"MEDIACTRL.VI.VIPORT.ENABLE.12", 12, false},
        {"MEDIACTRL.VI.VIPORT.ENABLE.1a", 0xFFFFFFFF, true},
        {"x.", 0, false},
        {"", 0, false},
        {"7", 7, false},
        {"a. 8", 8, false},
        {"a.2147483647", 2147483647u, false},
        // Beyond 32 bits is out of range, never its low word (5).
        {"a.4294967301", 0xFFFFFFFF, true},
        {"a.99999999999999999999", 0xFFFFFFFF, true},
    };
    for (const Case &c : cases) {
        engine_test::Reset();
        EXPECT_EQ(DeviceModuleManager::ExtractPortId(c.key), c.port) << c.key;
        EXPECT_EQ(engine_test::Log().Contains("1|ExtractPortId|DeviceModuleManager|strtol failed"), c.failure) << c.key;
    }
}
