// The audio keys against the real configuration service booted in a fresh process of this
// program: the start-up pass, change notices (the two watched keys included), client and engine
// write-backs and the helpers, with the scripted engine recording what reaches it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "aud_ser_comm.h"
#include "control/audio_engine_events.h"
#include "dispatch/audio_config_keys.h"
#include "debug_shell.h"
#include "service_env.h"
#include "service_tasks.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace audsvc {
namespace {

using Sent = std::tuple<uint32_t, uint32_t, uint32_t>;

std::atomic<int> g_services{0};

int Sysctrl(TagMsgBlock *msg)
{
    if (msg != nullptr && msg->msgId == OS_MSG_SERVICE_CREATED) {
        ++g_services;
    }
    if (msg != nullptr && msg->msgType == OS_MSG_TYPE_SYN) {
        (void)OsMsgSynSendResp(msg, nullptr, 0u);
    }
    return 0;
}

// The test defaults: indexed keys with several instances, the start-up keys, and the two keys
// the service watches; the others are told to the module "Audio" on every change.
const char kDefaults[] =
    "<?xml version=\"1.0\"?><ConfigTable version=\"1.0.0\">"
    "<cfg name=\"AUDIO.INPUT_GAIN\" count=\"4\" notify=\"audio\"><val>10</val><val>11</val><val>12</val><val>13</val></cfg>"
    "<cfg name=\"AUDIO.INPUT_ENABLE\" count=\"3\" notify=\"audio\"><val>1</val><val>1</val><val>1</val></cfg>"
    "<cfg name=\"AUDIO.MUTE\" notify=\"audio\"><val>0</val></cfg>"
    "<cfg name=\"AUDIO.OUTPUT_GAIN\" count=\"38\" notify=\"audio\"><val>7</val></cfg>"
    "<cfg name=\"AUDIO.QUIET\" notify=\"audio\"><val>0</val></cfg>"
    "<cfg name=\"AUDIO.FENCE\" notify=\"audio\"><val>1</val></cfg>"
    "<cfg name=\"AUDIO.AUDIOIN_AEC\"><val>1</val></cfg>"
    "<cfg name=\"AUDIO.LINEIN_TYPE\"><val>2</val></cfg>"
    "<cfg name=\"SECURITY.ENABLEUVAC\"><val>1</val></cfg>"
    "<cfg name=\"VIDEO.MIRROR_MODE\"><val>0</val></cfg>"
    "</ConfigTable>";

void WriteFile(const std::string &path, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

tagVyraOmConfigVal Item(const std::string &key, const std::string &value = "")
{
    tagVyraOmConfigVal item;
    memset(&item, 0, sizeof(item));
    memcpy(item.key, key.data(), key.size());
    item.keyLen = static_cast<uint8_t>(key.size());
    memcpy(item.value.data, value.data(), value.size());
    item.value.len = static_cast<uint32_t>(value.size());
    return item;
}

std::string Get(const std::string &key)
{
    tagVyraOmConfigVal item = Item(key);
    const uint32_t ret = VyraOmConfigStringGet(&item);
    return ret == 0u ? std::string(item.value.data) : "<" + std::to_string(ret) + ">";
}

// A write from outside the audio module (another thread of the process owns no module), so the
// service tells the module about it.
uint32_t WriteFromOutside(const std::string &key, const std::string &value)
{
    uint32_t ret = 1;
    std::thread([&] { ret = VyraOmConfigStringSet(Item(key, value)); }).join();
    return ret;
}

// What reached the engine from call number from on; with unique, each send only the first time
// (a value the service writes back is told to the module again when its test thread owns none).
std::vector<Sent> SentSince(size_t from, bool unique = false)
{
    std::vector<Sent> out;
    const std::vector<ScriptedEngineCall> calls = EngineCalls();
    for (size_t i = from; i < calls.size(); ++i) {
        const Sent s(calls[i].cmd, calls[i].arg1, calls[i].arg2);
        if (!unique || std::find(out.begin(), out.end(), s) == out.end()) {
            out.push_back(s);
        }
    }
    return out;
}

bool SentAfter(size_t from, const Sent &s)
{
    for (const Sent &x : SentSince(from)) {
        if (x == s) {
            return true;
        }
    }
    return false;
}

Sent Cfg(uint32_t msgId, uint32_t p1, uint32_t p2) { return Sent(AudSerMsg2IAEMsg(msgId), p1, p2); }

// The scripted engine bound, the configuration service up with these defaults (the test's by
// default) and the audio module's client started as the control task starts it.
void BootConfiguration(const std::string &defaults = kDefaults)
{
    BindScriptedEngine();
    const std::string dir = vyra::test::MakeTempDir("audcfg");
    ASSERT_FALSE(dir.empty());
    const std::string cfg = dir + "/cfg";
    const std::string store = dir + "/store";
    WriteFile(cfg + "/om/config_default.xml", defaults);
    WriteFile(cfg + "/om/config_capability.xml",
              "<ConfigCapability><UseDB>true</UseDB><InnerModel>M1</InnerModel></ConfigCapability>");
    std::filesystem::create_directories(store);
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
    new vyra::test::BusTask(OS_SYSCTRL_NAME, 0, Sysctrl);  // lives as long as the fresh process
    std::thread([] { (void)VyraConfigTaskMain(); }).detach();
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_services.load() >= 1; }, 60000));
    ASSERT_EQ(AudioOmConfigInit(), 0u);
}

void StartUpPass()
{
    BootConfiguration();
    // The line-in type 2 was upgraded to the stored echo-cancel switch at init.
    EXPECT_EQ(Get("AUDIO.LINEIN_TYPE"), "1");

    const size_t mark = EngineCalls().size();
    ASSERT_EQ(AudioApplyLastConfig(), 0);
    std::vector<Sent> want;
    for (uint32_t i = 0; i < 4; ++i) {
        want.push_back(Cfg(7, i, 10 + i));  // the instances by position
    }
    for (uint32_t i = 0; i < 3; ++i) {
        want.push_back(Cfg(8, i, 1));
    }
    want.push_back(Cfg(11, 0, 0));
    for (uint32_t i = 0; i < 38; ++i) {
        want.push_back(Cfg(9, i, 7));
    }
    want.push_back(Cfg(12, 0, 0));
    want.push_back(Cfg(140, 1, 0));
    want.push_back(Cfg(16, 1, 0));
    want.push_back(Cfg(50, 1, 0));
    want.push_back(Cfg(56, 0, 0));
    want.push_back(Cfg(57, 1, 0));
    const std::vector<Sent> sent = SentSince(mark);
    EXPECT_EQ(sent, want);
    for (size_t i = 0; i < sent.size() || i < want.size(); ++i) {
        if (i >= sent.size() || i >= want.size() || sent[i] != want[i]) {
            ADD_FAILURE() << "first difference at " << i << " of " << sent.size() << "/" << want.size() << ": "
                          << (i < sent.size() ? std::get<0>(sent[i]) : 0u) << ","
                          << (i < sent.size() ? std::get<1>(sent[i]) : 0u);
            break;
        }
    }
    int32_t fence[4];
    AudioCfgGetFenceRecord(fence);
    EXPECT_EQ(fence[0], 1);
    // The main level followed the stored gain of the main output (instance 37).
    EXPECT_EQ(AudGetMainOutVolume(0), 7);

    // An engine that is not ready stops the pass at its first send.
    ScriptedEngineScript busy = ReadyScript();
    busy.controlResult = 0xE000000;
    Engine().set(&busy);
    const size_t mark2 = EngineCalls().size();
    EXPECT_EQ(static_cast<uint32_t>(AudioApplyLastConfig()), 0xE000000u);
    EXPECT_EQ(SentSince(mark2), std::vector<Sent>{Cfg(7, 0, 10)});
}

TEST(ConfigKeysFresh, StartUpPassInTableOrderStopsWhenTheEngineIsNotReady)
{
    AUDSVC_FRESH(StartUpPass());
}

void ChangeNotices()
{
    BootConfiguration();
    AudResetMainOutModel();
    size_t mark = EngineCalls().size();
    // A switch value above 1 is skipped; 1 is sent and mutes the main output.
    ASSERT_EQ(WriteFromOutside("AUDIO.QUIET", "2"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return TraceHas("invalid switch value: 2"); }, 60000));
    EXPECT_FALSE(SentAfter(mark, Cfg(12, 2, 0)));
    ASSERT_EQ(WriteFromOutside("AUDIO.QUIET", "1"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return SentAfter(mark, Cfg(12, 1, 0)); }, 60000));
    EXPECT_EQ(AudGetMainOutMute(), 1u);
    // Indexed: the value's own instance index.
    ASSERT_EQ(WriteFromOutside("AUDIO.INPUT_GAIN.2", "33"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return SentAfter(mark, Cfg(7, 2, 33)); }, 60000));
    // The two watched keys, one written in a spelling that is not the table's.
    ASSERT_EQ(WriteFromOutside("Security.enableUVAC", "0"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return SentAfter(mark, Cfg(50, 0, 0)); }, 60000));
    ASSERT_EQ(WriteFromOutside("VIDEO.MIRROR_MODE", "1"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return SentAfter(mark, Cfg(56, 1, 0)); }, 60000));

    // A key differing only in letter case, another message id and no collection: nothing sent.
    mark = EngineCalls().size();
    ConfigIndexedValue v{};
    strcpy(v.data, "0");
    v.len = 1;
    v.index = VYRA_OM_CONFIG_NO_INSTANCE;
    ConfigCollectionItem it{};
    strcpy(it.key, "Audio.Quiet");
    it.keyLen = static_cast<uint8_t>(strlen(it.key));
    it.valueCount = 1;
    it.vals = &v;
    ConfigCollections c{1, &it};
    AudioOnConfigUpdate(VYRA_OM_CONFIG_NOTIFY, 0, 0, &c);
    EXPECT_TRUE(TraceHas("unmatch config name: Audio.Quiet"));
    AudioOnConfigUpdate(VYRA_OM_CONFIG_NOTIFY + 1u, 0, 0, &c);
    AudioOnConfigUpdate(VYRA_OM_CONFIG_NOTIFY, 0, 0, nullptr);
    EXPECT_TRUE(TraceHas("AudioOnConfigUpdate invalid msgId: 65537 or data"));
    EXPECT_TRUE(SentSince(mark).empty());
}

TEST(ConfigKeysFresh, ChangeNoticesAppliedByExactKeyWatchedKeysIncluded)
{
    AUDSVC_FRESH(ChangeNotices());
}

// The defaults the program ships: a key the service applies (not one of the two it watches)
// tells the audio module of its change, a switch and an indexed one alike.
std::string ShippedDefaults()
{
    std::ifstream in(std::string(vyra_test_path(SHIPPED_CONFIG_DIR)) + "/om/config_default.xml");
    EXPECT_TRUE(in.good());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ShippedDefaultsNotify()
{
    BootConfiguration(ShippedDefaults());
    AudResetMainOutModel();
    const size_t mark = EngineCalls().size();
    ASSERT_EQ(WriteFromOutside("AUDIO.AEC_ENABLE", "1"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return SentAfter(mark, Cfg(101, 1, 0)); }, 60000));
    ASSERT_EQ(WriteFromOutside("AUDIO.OUTPUT_GAIN.37", "9"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return SentAfter(mark, Cfg(9, 37, 9)); }, 60000));
    // The main output's model takes the level once the engine has it, on the control task.
    EXPECT_TRUE(vyra::test::WaitFor([] { return AudGetMainOutVolume(0) == 9; }, 60000));
    ASSERT_EQ(WriteFromOutside("AUDIO.QUIET", "1"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return SentAfter(mark, Cfg(12, 1, 0)); }, 60000));
}

TEST(ConfigKeysFresh, ShippedDefaultsTellTheServiceOfAChange)
{
    AUDSVC_FRESH(ShippedDefaultsNotify());
}

// Every key of the shipped file that the service applies tells the audio module of its change:
// one without the attribute would be changed in the file and never reach the engine.
TEST(ConfigKeys, EveryAppliedKeyOfTheShippedFileNotifiesTheAudioModule)
{
    const std::string file = ShippedDefaults();
    size_t checked = 0;
    for (size_t at = file.find("<cfg "); at != std::string::npos; at = file.find("<cfg ", at + 1)) {
        const std::string tag = file.substr(at, file.find('>', at) - at);
        const size_t nameAt = tag.find("name=\"");
        ASSERT_NE(nameAt, std::string::npos) << tag;
        const std::string name = tag.substr(nameAt + 6, tag.find('"', nameAt + 6) - nameAt - 6);
        const AudioCfgItem *table = AudioCfgTable();
        for (uint32_t i = 0; i < AUDIO_CFG_ITEM_COUNT; ++i) {
            // The two keys of other modules reach the service through its exact-key watches.
            const bool watched = name == "SECURITY.ENABLEUVAC" || name == "VIDEO.MIRROR_MODE";
            if (table[i].msgId != 0u && !watched && name == table[i].key) {
                EXPECT_NE(tag.find("notify=\"AUDIO\""), std::string::npos) << name;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 40u);
}

AudSerMsg Msg(uint16_t id, int32_t p1, int32_t p2)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return m;
}

void WriteBacksAndHelpers()
{
    BootConfiguration();
    struct Case {
        AudSerMsg msg;
        uint32_t result;
        const char *key;
        const char *value;
    };
    const Case cases[] = {
        {Msg(7, 3, 12), 0u, "AUDIO.INPUT_GAIN.3", "12"},
        {Msg(11, 1, 0), 0u, "AUDIO.MUTE", "1"},
        {Msg(11, 2, 0), 0xFFFFFFFFu, "AUDIO.MUTE", "1"},  // a switch above 1 is refused
        {Msg(46, 0, 0), 1u, nullptr, nullptr},            // no key carries this message
        {Msg(45, 0, 0), 1u, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AudioApplyConfig(&c.msg), c.result) << c.msg.uwMsgID << " " << c.msg.sdwParam1;
        if (c.key != nullptr) {
            EXPECT_EQ(Get(c.key), c.value);
        }
    }
    EXPECT_EQ(AudioApplyConfig(nullptr), 0xFFFFFFFFu);

    // Microphone mute: 82 is the main switch, lower types an input's instance, 83 refused.
    EXPECT_EQ(VyraOmConfigSetAudioMicMute(82u, 0u), 0u);
    EXPECT_EQ(Get("AUDIO.MUTE"), "0");
    EXPECT_EQ(VyraOmConfigSetAudioMicMute(2u, 0u), 0u);
    EXPECT_EQ(Get("AUDIO.INPUT_ENABLE.2"), "0");
    EXPECT_EQ(VyraOmConfigSetAudioMicMute(83u, 0u), 1u);
    EXPECT_EQ(VyraOmConfigSetAudioMicMute(2u, 2u), 1u);
    // Main gain: 15 reads, 16 is refused.
    uint8_t gain = 0;
    ASSERT_EQ(AudioConfigSaveValue("AUDIO.OUTPUT_GAIN", 37, 15), 0u);
    EXPECT_EQ(VyraOmConfigGetAudioOutputMainGain(&gain), 0u);
    EXPECT_EQ(gain, 15u);
    ASSERT_EQ(AudioConfigSaveValue("AUDIO.OUTPUT_GAIN", 37, 16), 0u);
    EXPECT_EQ(VyraOmConfigGetAudioOutputMainGain(&gain), 1u);
    EXPECT_EQ(gain, 15u);
    EXPECT_EQ(VyraOmConfigGetAudioOutputMainGain(nullptr), 1u);
    // The fence record takes each fence message's value.
    ASSERT_EQ(AudSendConfig(177u, 3, 0), 0u);
    ASSERT_EQ(AudSendConfig(141u, 40, 0), 0u);
    ASSERT_EQ(AudSendConfig(178u, 9, 0), 0u);
    int32_t fence[4];
    AudioCfgGetFenceRecord(fence);
    EXPECT_EQ(fence[1], 3);
    EXPECT_EQ(fence[2], 40);
    EXPECT_EQ(fence[3], 9);
}

TEST(ConfigKeysFresh, ClientWriteBacksAndHelperTables)
{
    AUDSVC_FRESH(WriteBacksAndHelpers());
}

// Engine events that store configuration, raised through the scripted engine's subscribe
// callback and handled by the real control task.
void EventsStoringConfiguration()
{
    BootConfiguration();
    AudResetMainOutModel();
    AudioCtrlRecorderCreate();
    std::unique_ptr<vyra::test::BusTask> ctrl(new vyra::test::BusTask("AUDIOCTRL", 256, AudioCtrlMsgHandler));
    ASSERT_EQ(ctrl->RegResult(), OS_MSG_OK);
    ASSERT_EQ(AudEngineSubscribe(OnIAEEvent, nullptr), 0);
    auto raise = [](uint32_t type, uint32_t a1, uint32_t a2, std::vector<uint8_t> block = {}) {
        IAEEvent e{};
        e.type = type;
        e.arg1 = a1;
        e.arg2 = a2;
        e.data = block.empty() ? nullptr : block.data();
        e.dataLen = static_cast<uint32_t>(block.size());
        Engine().raise(&e);
    };
    size_t mark = EngineCalls().size();
    ASSERT_EQ(AudioConfigSaveValue("AUDIO.OUTPUT_GAIN", 37, 6), 0u);
    // The key tells the service of its change, which the service applies: over before the events.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return SentAfter(mark, Cfg(9, 37, 6)); }, 60000));
    mark = EngineCalls().size();
    // Volume sync (0, 0): the level 0 is stored and sent, and a zero level mutes.
    raise(17, 0, 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return SentAfter(mark, Cfg(12, 1, 0)); }, 60000));
    EXPECT_EQ(SentSince(mark, true), (std::vector<Sent>{Cfg(9, 37, 0), Cfg(12, 1, 0)}));
    EXPECT_EQ(Get("AUDIO.OUTPUT_GAIN.37"), "0");
    EXPECT_EQ(Get("AUDIO.QUIET"), "1");
    // (1, 5): level 5 stored, the mute request keeps it quiet. The stores of the step before tell
    // the service of their keys on its own time, and it may apply the quiet key once more after
    // this mark: what counts is the level and then the mute sent for this step.
    mark = EngineCalls().size();
    raise(17, 1, 5);
    const auto levelThenMute = [&] {
        const std::vector<Sent> sent = SentSince(mark);
        const auto level = std::find(sent.begin(), sent.end(), Cfg(9, 37, 5));
        return level != sent.end() && std::find(level, sent.end(), Cfg(12, 1, 0)) != sent.end();
    };
    // The stores' notices reach the service in the order of the stores but on its own time, so an
    // earlier level's notice may still be applied after this step's own send; the new level's
    // store follows it with its own notice, so the last level sent is the new one.
    const auto lastLevelIsNew = [&] {
        uint32_t last = 0;
        for (const Sent &x : SentSince(mark)) {
            if (std::get<0>(x) == std::get<0>(Cfg(9, 37, 5)) && std::get<1>(x) == 37u) {
                last = std::get<2>(x);
            }
        }
        return last == 5u;
    };
    ASSERT_TRUE(vyra::test::WaitFor([&] { return levelThenMute() && lastLevelIsNew(); }, 60000));
    for (const Sent &x : SentSince(mark, true)) {
        EXPECT_TRUE(x == Cfg(9, 37, 5) || x == Cfg(12, 1, 0) || x == Cfg(9, 37, 0) || x == Cfg(9, 37, 6))
            << "sent " << std::get<0>(x) << " " << std::get<1>(x) << " " << std::get<2>(x);
    }
    EXPECT_EQ(Get("AUDIO.OUTPUT_GAIN.37"), "5");
    EXPECT_EQ(Get("AUDIO.QUIET"), "1");
    EXPECT_EQ(AudGetMainOutVolume(0), 5);
    // The engine's microphone mute report is stored as the main microphone switch.
    raise(2, AudSerMsg2IAEMsg(AUD_SER_MSG_LOCAL_MIC_MUTE), 1);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Get("AUDIO.MUTE") == "1"; }, 60000));
    // A set-configuration event writes its key with arg1.
    const char key[] = "AUDIO.FENCE";
    raise(8, 0, 0, std::vector<uint8_t>(key, key + sizeof(key)));
    ASSERT_TRUE(vyra::test::WaitFor([] { return Get("AUDIO.FENCE") == "0"; }, 60000));
    ctrl.reset();
    AudioCtrlRecorderDestroy();
}

TEST(ConfigKeysFresh, VolumeSyncMicMuteAndSetConfigurationEventsStore)
{
    AUDSVC_FRESH(EventsStoringConfiguration());
}

// On the device path the volume sync also sets a new unmuted level as the client's output gain
// request does (the engine hears the main level with the mute) and tells the layers.
std::atomic<int> g_volumeReports{0};

void DevicePathVolumeSync()
{
    BootConfiguration();
    UseSoftType(3);
    AudResetMainOutModel();
    AudioCtrlRecorderCreate();
    AudSvcSetEventObserver([](const AudIaeEventCopy *e) {
        if (e->type == 7u && e->subType == 16u) {
            g_volumeReports.fetch_add(1);
        }
    });
    std::unique_ptr<vyra::test::BusTask> ctrl(new vyra::test::BusTask("AUDIOCTRL", 256, AudioCtrlMsgHandler));
    ASSERT_EQ(ctrl->RegResult(), OS_MSG_OK);
    ASSERT_EQ(AudEngineSubscribe(OnIAEEvent, nullptr), 0);
    auto raise = [](uint32_t a1, uint32_t a2) {
        IAEEvent e{};
        e.type = 17;
        e.arg1 = a1;
        e.arg2 = a2;
        Engine().raise(&e);
    };
    const Sent mainOut(1566u, 8u, 0u);
    const Sent deviceGain(AudSerMsg2IAEMsg(AUD_SER_MSG_SET_OUT_DEVICE_GAIN), 0u, 8u);
    size_t mark = EngineCalls().size();
    raise(0, 8);
    ASSERT_TRUE(vyra::test::WaitFor([] { return g_volumeReports.load() == 1; }, 60000));
    EXPECT_EQ(SentSince(mark, true), (std::vector<Sent>{Cfg(9, 37, 8), Cfg(12, 0, 0), mainOut, deviceGain}));
    EXPECT_EQ(AudGetMainOutVolume(0), 8);
    EXPECT_EQ(AudGetIsVyraUISetVolume(), 1u);
    EXPECT_TRUE(TraceHas("set odm spk-vol level:(0->8)"));
    // The same level again, or a muted one: nothing beyond the stored values.
    const std::vector<std::pair<uint32_t, uint32_t>> quiet = {{0u, 8u}, {1u, 9u}};
    for (const auto &q : quiet) {
        mark = EngineCalls().size();
        raise(q.first, q.second);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return SentAfter(mark, Cfg(12, q.first, 0)); }, 60000));
        DrainCtrl();
        EXPECT_FALSE(SentAfter(mark, Sent(1566u, q.second, 0u))) << q.second;
        EXPECT_EQ(g_volumeReports.load(), 1);
    }
    EXPECT_EQ(AudGetMainOutVolume(0), 8);
    AudSvcSetEventObserver(nullptr);
    ctrl.reset();
    AudioCtrlRecorderDestroy();
}

TEST(ConfigKeysFresh, DevicePathVolumeSyncSetsTheLevelAndReportsIt)
{
    AUDSVC_FRESH(DevicePathVolumeSync());
}

// The debug shell's volume and forced-HDMI settings against the real configuration service: the
// values stored, the messages the control task receives (a recording one) and the answers.
void DebugSettings()
{
    BootConfiguration(ShippedDefaults());
    dbgshell::UseRecordingShell();
    CtrlInbox().Clear();
    std::unique_ptr<vyra::test::BusTask> ctrl(new vyra::test::BusTask("AUDIOCTRL", 256, RecordCtrl));
    ASSERT_EQ(ctrl->RegResult(), OS_MSG_OK);
    auto received = [](size_t n) {
        EXPECT_TRUE(vyra::test::WaitFor([&] {
            std::lock_guard<std::mutex> lock(CtrlInbox().mu);
            return CtrlInbox().msgs.size() >= n;
        }));
        std::lock_guard<std::mutex> lock(CtrlInbox().mu);
        std::vector<Sent> out;
        for (const AudSerMsg &m : CtrlInbox().msgs) {
            out.emplace_back(m.uwMsgID, static_cast<uint32_t>(m.sdwParam1), static_cast<uint32_t>(m.sdwParam2));
        }
        return out;
    };
    // The shipped main gain is 0.
    EXPECT_EQ(dbgshell::Call(AudSerDbgSetOutputVol, {"6"}), 0);
    EXPECT_EQ(Get("AUDIO.OUTPUT_GAIN.37"), "6");
    EXPECT_EQ(Get("AUDIO.QUIET"), "0");
    EXPECT_NE(dbgshell::ShellText().find("Audser set output vol from [0] to [6] success!"), std::string::npos);
    EXPECT_EQ(dbgshell::Call(AudSerDbgSetOutputVol, {"0"}), 0);
    EXPECT_EQ(Get("AUDIO.QUIET"), "1");
    EXPECT_EQ(received(4), (std::vector<Sent>{Sent(9, 37, 6), Sent(12, 0, 0), Sent(9, 37, 0), Sent(12, 1, 0)}));
    // The same value again is told, and set all the same.
    dbgshell::Shell().Reset();
    EXPECT_EQ(dbgshell::Call(AudSerDbgSetOutputVol, {"0"}), 0);
    EXPECT_NE(dbgshell::ShellText().find("Set output value not changed!"), std::string::npos);
    EXPECT_EQ(received(6).size(), 6u);

    dbgshell::Shell().Reset();
    EXPECT_EQ(dbgshell::Call(AudioDbgSetHdmiForceOut, {"1"}), 0);
    EXPECT_EQ(Get("AUDIO.HDMI_FORCE_OUT"), "1");
    EXPECT_NE(dbgshell::ShellText().find("set hdmi-out force [0->1] success."), std::string::npos);
    EXPECT_EQ(received(7).back(), Sent(67, 1, 0));

    // On the device path the level goes to the control task as the client's output gain request.
    UseSoftType(3);
    ClearSleeps();
    AudSetMainOutMute(1);
    EXPECT_EQ(dbgshell::Call(AudSerDbgSetOutputVol, {"4"}), 0);
    EXPECT_EQ(Get("AUDIO.OUTPUT_GAIN.37"), "4");
    EXPECT_EQ(Get("AUDIO.QUIET"), "0");
    EXPECT_EQ(received(8).back(), Sent(37, 0, 4));
    EXPECT_EQ(Sleeps(), std::vector<uint32_t>{100u});
    EXPECT_EQ(AudGetMainOutMute(), 0u);
    AudSvcSetSshFuns(nullptr);
    ctrl.reset();
}

TEST(ConfigKeysFresh, DebugShellVolumeAndHdmiSettingsStoreAndPost)
{
    AUDSVC_FRESH(DebugSettings());
}

// The configuration and inspection calls other libraries use are exported by the built library.
TEST(ConfigKeysExports, TheLibraryExportsItsConfigurationAndInspectionCalls)
{
    void *lib = dlopen(vyra_test_path(AUDIO_SERVICE), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name : {"AudioOmConfigReInit", "AudioApplyLastConfig", "AudioApplyConfig", "AudioConfigSaveValue",
                             "AudInspectExitUninit", "AudSetUltraInspect", "AudDealEchoDetect",
                             "AudInspectOutNotSpkFt"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    // Internal helpers stay inside.
    EXPECT_EQ(dlsym(lib, "AudioOnConfigUpdate"), nullptr);
    dlclose(lib);
}

TEST(ConfigKeysExports, TheLibraryExportsTheMainOutputModelStartUpSoundAndDebugCalls)
{
    void *lib = dlopen(vyra_test_path(AUDIO_SERVICE), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name :
         {"AudSetMainOutMute", "AudGetMainOutMute", "AudSetMainOutVolume", "AudGetMainOutVolume", "AudSetEngineVolume",
          "AudSyncMainOutInfo", "AudIsSwitchOutputMode", "AudSetSwitchOutputMode", "AudGetIsVyraUISetVolume",
          "AudSetIsVyraUISetVolume", "AudioSetSignalSourcePort", "AudioIsOpsSignalSource", "AudReadingInputVolume",
          "AudSetReadingInputVolume", "AudSetAudioSystemMode", "AudGetAudioSystemMode", "AudPlayStartUpCompound",
          "AudRePlayStartUpCompoundTimer", "AudEnableAudioProxyTrace", "AudSetQuillonVolume", "AudSetQuillonMute",
          // the debug commands
          "AudioOmSshInit", "AudioRegisterCommands", "AudioGetDebugList", "AudioDebugSlaveGetCommands",
          "AudioDbgCmdToIAE", "OnIAEDebugRespond", "AudioSendTextToSSH", "GetNameOfFunc", "CallGcovFlush",
          "AudDbgSetAuxLocalPlay", "AudSerDebugGetCommands", "AudSerDbgGetoutPutMode", "AudioDbgSetHdmiForceOut",
          "AudioGetCodecReportInfo"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    EXPECT_EQ(dlsym(lib, "AudMsgProPlayCompound"), nullptr);
    EXPECT_EQ(dlsym(lib, "AudDbgGetJittInfo"), nullptr);  // a forwarder is reached through its table
    dlclose(lib);
}

}  // namespace
}  // namespace audsvc
