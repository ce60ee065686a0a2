/*
 * Runs the real configuration service inside the test program and puts a recorder in the place of
 * the functions the video service calls in its neighbours. The first suite writes a generated
 * table of defaults to a temporary directory, starts the service on it and waits until a key can
 * be read. Before each test SetUp clears the recorder, installs it as the hook, resets the video
 * state and loads a small device description. Tests then change keys through the client or call
 * handlers directly with a Change, and read back what the recorder saw. TearDown lets late
 * handlers and camera threads finish before it takes the hook away.
 */
#include "config_service_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device_info_internal.h"
#include "master_test_support.h"
#include "video_config_internal.h"
#include "video_service_internal.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_timer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace video_master_test {

namespace {

// Only the keys a test changes to see the notice reach the service are sent to it: a notice
// of another key would reach the handlers while a later test runs.
std::string Cfg(const std::string &name, const std::vector<std::string> &vals, bool notify = false)
{
    std::string s = "<cfg name=\"" + name + "\"";
    // The count is written only for several instances: values 31 and 32 give a count of 2, a
    // single value gives none.
    if (vals.size() > 1u) {
        s += " count=\"" + std::to_string(vals.size()) + "\"";
    }
    s += notify ? " notify=\"video\">" : ">";
    for (const std::string &v : vals) {
        // Values go into the XML as they are, so they must not contain characters that XML
        // reserves.
        s += "<val>" + v + "</val>";
    }
    return s + "</cfg>\n";
}

std::vector<std::string> Record41(const std::string &fill)
{
    return std::vector<std::string>(VIDEO_PRESET_VALUE_NUM, fill);
}

std::string Defaults()
{
    std::string t = "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v1\">\n";
    // This key has to keep its notice: TearDown writes it and waits until the handler has stored
    // the new value.
    t += Cfg("CONF.CONFPARAM.SECSMALLLOSTENABLE", {"1"}, true);
    t += Cfg("Mediactrl.Vi.mainStreamSrc", {"3"});
    t += Cfg("Video.ViEdidCompatibilityMode", std::vector<std::string>(VIDEO_CAM_PORT_NUM, "0"), true);
    t += Cfg("MEDIACTRL.OPS.BYOM.USB.CHANNEL", {"2"});
    t += Cfg("Video.Aux.Low.Framerate.Mode", {"5"});
    t += Cfg("Video.VI.HDMI.QuantizationRangeMode", {"2"});
    // Only instance 3 is not 0, so a 7 seen by a test shows which instance was read.
    t += Cfg("VIDEO.VO.MONITOR.COLORSPACE", {"0", "0", "0", "7", "0", "0", "0", "0"});
    t += Cfg("Video.Aux.PageDetect.Enable", {"1"});
    t += Cfg("Video.Cam.ThirdParty.APP.Use.Ptz", {"1"});
    // Starts at 0 on each port, so the 255 that the start test reads back must have been written
    // during the start.
    t += Cfg("Video.Cam.Preset.Set", std::vector<std::string>(VIDEO_CAM_PORT_NUM, "0"));
    t += Cfg("Video.Cam.Remote.Preset.Set", {"255"});
    t += Cfg("VIDEO.PRESET.AF_MODE", {"1"});
    // The other video items: monitor settings of 8 outputs, the correction angle, interlace, MTU,
    // the terminal role with two sub-terminals and the main stream's source.
    for (const char *k : {"VIDEO.VO.MONITOR.VOLUME", "VIDEO.VO.MONITOR.BRIGHTNESS", "VIDEO.VO.MONITOR.LAYOUTMODE",
                          "VIDEO.VO.MONITOR.HUE"}) {
        t += Cfg(k, std::vector<std::string>(8u, "0"));
    }
    t += Cfg("VIDEO.CORRECTION_ANGLES", {"0"});
    t += Cfg("VIDEO.VO.ENINTERLACE", {"0"});
    t += Cfg("DEVM.NET.LAN1.MTU", {"1500"});
    t += Cfg("DEVM.DEVICE.TERMINALROLE", {"2"});
    t += Cfg("DEVM.DEVICE.SUBTERMINAL.IPV4ADDR", {"", ""});
    t += Cfg("Mediactrl.Vi.mainStreamSrcName", {"0"});
    t += Cfg("Video.Camera.PrivacyCoverMode", {"1"});
    // The 25 camera parameters, one instance per vi port, and the camera position.
    for (const char *k : {"VIDEO.AF_MODE", "VIDEO.AE_MODE", "VIDEO.AE_SENSOR_GAIN", "VIDEO.AE_SHUTTER", "VIDEO.AE_IRIS",
                          "VIDEO.AE_EV", "VIDEO.AWB_MODE", "VIDEO.AWB_RED_GAIN", "VIDEO.AWB_BLUE_GAIN",
                          "VIDEO.PICTURE_MODE", "VIDEO.SHARPNESS", "VIDEO.BRIGHT", "VIDEO.CONTRAST", "VIDEO.HUE",
                          "VIDEO.SATURATION", "VIDEO.HDR_MODE", "VIDEO.NOISE_REDUCE", "VIDEO.NOISE_REDUCE2D",
                          "VIDEO.NOISE_REDUCE3D", "VIDEO.FLIP_MODE", "VIDEO.MIRROR_MODE", "VIDEO.ANTI_FLICKER",
                          "VIDEO.POWER_FREQ", "VIDEO.VIDEO_FORMAT", "VIDEO.AF_SENSITIVITY", "Video.CamPosition"}) {
        t += Cfg(k, std::vector<std::string>(VIDEO_CAM_PORT_NUM, "0"));
    }
    t += Cfg("VIDEO.DEC.FREEZPOLICY", {"2"});
    // The debug shell's setting commands.
    t += Cfg("VIDEO.ENC.ENH264BPCIFFMT", {"0"});
    t += Cfg("VIDEO.DEC.ENTIMINGIFRAMEREQ", {"1"});
    t += Cfg("VIDEO.DEC.IFRAMEINTERVAL", {"30"});
    // Keys of the accessor tests: one value, and four instances.
    t += Cfg("Video.Test.Number", {"21"});
    t += Cfg("Video.Test.Instances", {"31", "32", "33", "34"});
    for (uint32_t p = 0; p < VIDEO_CAM_PORT_NUM; ++p) {
        const std::string base = "Mediactrl.Vi.viport" + std::to_string(p);
        // Ports 0 to 4 get their own number and the later ones share 9: port 3 has "3", port 7 has
        // "9".
        t += Cfg(base + ".comId", {std::to_string(p < 5u ? p : 9u)});
        t += Cfg(base + ".camType", {"cam" + std::to_string(p)});
        t += Cfg(base + ".camSpeed", {"3"});
        t += Cfg(base + ".isMirror", {"0"});
        t += Cfg(base + ".resetPrePos", {"0"});
    }
    // Nine ports with 30 positions each make 270 keys, each with a full record of zeros.
    for (uint32_t vi = 0; vi < 9u; ++vi) {
        for (uint32_t p = 0; p < 30u; ++p) {
            t += Cfg("Video.Viport" + std::to_string(vi) + ".Prepos" + std::to_string(p), Record41("0"));
        }
    }
    for (uint32_t id = 0; id < VIDEO_PRESET_ID_NUM; ++id) {
        t += Cfg("Video.Camera.Local.Prepos" + std::to_string(id), Record41("0"));
        // The last remote preset is short of one instance.
        std::vector<std::string> remote = Record41("0");
        if (id + 1u == VIDEO_PRESET_ID_NUM) {
            remote.pop_back();
        }
        t += Cfg("Video.Camera.Remote.Prepos" + std::to_string(id), remote);
    }
    return t + "</ConfigTable>\n";
}

void WriteFile(const std::filesystem::path &path, const std::string &text)
{
    // An output stream does not create directories, so they have to exist first. The temporary
    // stream is closed at the end of its statement, which leaves the file complete for the reader
    // that follows.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

bool HandleCall(NeighbourCall &call, int *result)
{
    return Neighbours().Handle(call, result);
}

// Stands in for the service's sleep, so its waits cost a test no time.
void NoSleep(uint32_t)
{
}

// The directory is made on first use and shared by the configuration, the store and the device
// files until the program ends.
vyra::test::TempDir &Root()
{
    static vyra::test::TempDir dir;
    return dir;
}

}  // namespace

// ---- Recorder ------------------------------------------------------------------------------------

NeighbourRecorder &Neighbours()
{
    static NeighbourRecorder r;
    return r;
}

// Drops the prepared answers, texts and values along with the calls, so a test has to prepare them
// after a reset, not before it.
void NeighbourRecorder::Reset()
{
    std::lock_guard<std::mutex> g(lock_);
    calls_.clear();
    answers_.clear();
    texts_.clear();
    values_.clear();
}

std::vector<SeenCall> NeighbourRecorder::Calls()
{
    // The result is a copy taken under the lock, so a test can walk through it while service
    // threads go on recording.
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
}

std::vector<SeenCall> NeighbourRecorder::Calls(const std::string &name)
{
    std::vector<SeenCall> out;
    // The lock is taken inside Calls() alone. The mutex is not recursive, so holding it here as
    // well would deadlock.
    for (const SeenCall &c : Calls()) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

// Keeps the order in which the calls came, not that of the list: calls B, A, B filtered by A and B
// give B, A, B.
std::vector<std::string> NeighbourRecorder::Names(const std::vector<std::string> &only)
{
    std::vector<std::string> out;
    for (const SeenCall &c : Calls()) {
        for (const std::string &o : only) {
            if (c.name == o) {
                out.push_back(c.name);
            }
        }
    }
    return out;
}

// The answer is not used up by a call; it holds until it is replaced or Reset drops it.
void NeighbourRecorder::Answer(const std::string &name, int result)
{
    std::lock_guard<std::mutex> g(lock_);
    answers_[name] = result;
}

// The first argument is part of the key, so one function can give a different text for each port,
// for example.
void NeighbourRecorder::Text(const std::string &name, int64_t arg0, const std::string &text)
{
    std::lock_guard<std::mutex> g(lock_);
    texts_[{name, arg0}] = text;
}

void NeighbourRecorder::Values(const std::string &name, std::vector<int32_t> values)
{
    std::lock_guard<std::mutex> g(lock_);
    values_[name] = std::move(values);
}

// Records the call, fills the outputs the test prepared and returns true only when a result was
// prepared too. On false the result is left untouched, although text, values or flag may already
// be filled. The lock is held throughout, as calls can come from several threads.
bool NeighbourRecorder::Handle(NeighbourCall &call, int *result)
{
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back({call.name, {call.args[0], call.args[1], call.args[2], call.args[3]}, call.text});
    auto t = texts_.find({call.name, call.args[0]});
    // The text is appended, so whatever the caller's string already holds stays in front of it.
    if (t != texts_.end() && call.out != nullptr) {
        *call.out += t->second;
    }
    auto v = values_.find(call.name);
    if (v != values_.end() && call.values != nullptr) {
        // Copies as many values as the test prepared; the caller's array needs room for them all.
        std::copy(v->second.begin(), v->second.end(), call.values);
    }
    // A call that carries a flag gets true even when nothing was prepared for it.
    if (call.flag != nullptr) {
        *call.flag = true;
    }
    auto a = answers_.find(call.name);
    if (a == answers_.end()) {
        return false;
    }
    *result = a->second;
    return true;
}

// ---- Configuration ---------------------------------------------------------------------------------

std::string CfgGet(const std::string &key)
{
    // A failed read comes back as its return code in angle brackets, so it cannot pass for a plain
    // number and a failing check shows the code. The start loop relies on this while the service
    // is not answering yet.
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof item);
    EXPECT_EQ(VyraOmConfigcopyStr2Key(&item, key.c_str()), 0);
    uint32_t ret = VyraOmConfigStringGet(&item);
    return ret == 0u ? std::string(item.value.data) : "<" + std::to_string(ret) + ">";
}

// A failed ASSERT leaves only this helper; the calling test runs on, already marked as failed.
void CfgSet(const std::string &key, const std::string &value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof item);
    ASSERT_EQ(VyraOmConfigcopyStr2Key(&item, key.c_str()), 0);
    ASSERT_EQ(VyraOmConfigcopyStr2Val(&item.value, value.c_str()), 0);
    ASSERT_EQ(VyraOmConfigStringSet(item), 0u) << key;
}

void CfgSetInstances(const std::string &key, const std::vector<std::string> &values)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof item);
    ASSERT_EQ(VyraOmConfigcopyStr2Key(&item, key.c_str()), 0);
    // The position in the list is the instance: values[8] becomes instance 8. All instances go
    // over in one request.
    std::vector<ConfigValueRecord> recs(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        std::memset(&recs[i], 0, sizeof recs[i]);
        ASSERT_EQ(VyraOmConfigcopyStr2Val(&recs[i], values[i].c_str()), 0);
    }
    ASSERT_EQ(VyraOmConfigStringInstSet(item.keyRec, recs.data(), static_cast<uint32_t>(recs.size())), 0u) << key;
}

// Builds what a change handler receives. The result points into this object, so it is valid only
// while the object lives and until the next Get, which builds it anew.
const VyraOmConfigItemCollection *Change::Get()
{
    std::memset(&item, 0, sizeof item);
    // One byte less than the array is copied over zeroed memory, so the text stays terminated. The
    // length below is taken from the whole string, so a key has to fit its array.
    std::strncpy(item.key, key.c_str(), sizeof item.key - 1u);
    item.keyLen = static_cast<uint8_t>(key.size());
    vals.assign(values.size(), VyraOmConfigCollectionVal{});
    for (size_t i = 0; i < values.size(); ++i) {
        std::memset(&vals[i], 0, sizeof vals[i]);
        std::strncpy(vals[i].data, values[i].first.c_str(), sizeof vals[i].data - 1u);
        vals[i].len = static_cast<uint32_t>(values[i].first.size());
        // The index is the instance the test named, not the place in the list: the pair "0" and 8
        // alone gives vals[0] with index 8.
        vals[i].index = values[i].second;
    }
    item.valueCount = static_cast<uint8_t>(values.size());
    // Without values the handler gets a null pointer and a count of 0, the case in which the
    // small-loss handler is expected to answer 1.
    item.vals = vals.empty() ? nullptr : vals.data();
    return &item;
}

// ---- Fixture -------------------------------------------------------------------------------------------

void ConfigServiceTest::SetUpTestSuite()
{
    VideoBusTest::SetUpTestSuite();
    static std::once_flag once;
    // The service is started once for the whole program, however many suites use the fixture. A
    // failed ASSERT returns normally from the lambda, so the start counts as done and is not tried
    // again.
    std::call_once(once, [] {
        const std::string cfg = Root().path() + "/cfg";
        const std::string store = Root().path() + "/store";
        WriteFile(cfg + "/om/config_default.xml", Defaults());
        WriteFile(cfg + "/om/config_capability.xml", "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>");
        std::filesystem::create_directories(store);
        // Both paths are set and the files written before the service task starts, so it comes up
        // on the generated table.
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
        ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
        StartBusService([] { (void)VyraConfigTaskMain(); });
        bool up = false;
        std::string last;
        // The task starts on its own, so the first reads may fail. At 5 ms a try, 4000 tries allow
        // at least 20 seconds, and the last answer is shown if none of them gives "1".
        for (int i = 0; i < 4000 && !up; ++i) {
            last = CfgGet("Video.Aux.PageDetect.Enable");
            up = last == "1";
            if (!up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ASSERT_TRUE(up) << last;
    });
}

// Replaces the loaded device description, also in the middle of a test. The two variants have
// directories of their own, and SetUp returns to the one without 4K60.
void ConfigServiceTest::LoadDevice(bool support4K60)
{
    VideoDeviceInfoSeamReset();
    const std::string dir = Root().path() + "/video" + (support4K60 ? "4k" : "");
    std::filesystem::create_directories(dir);
    WriteText(dir + "/" + VIDEO_TERMINAL_INFO_FILE,
              std::string("<terminal_info terminal=\"201\"><chip isMaster=\"true\">0</chip>") +
                  "<mainStreamSupport4K60>" + (support4K60 ? "1" : "0") + "</mainStreamSupport4K60></terminal_info>");
    auto port = [](int id, const std::string &body) {
        return "<in_port id=\"" + std::to_string(id) + "\" count=\"1\"><support>1</support>" + body + "</in_port>";
    };
    // Ports 0, 2, 3, 5, 8 and 12 are described, and only port 8 has the EDID capability. This is
    // why a compatibility change on port 3 leads to no device call, while one on port 8 does.
    WriteText(dir + "/" + VIDEO_CHIP_CAP_FILE,
              "<chip_cap><chip id=\"0\">" +
                  port(0, "<port_type>0</port_type><camctrl_type>0</camctrl_type><camctrl_ptzf_cap>65809"
                          "</camctrl_ptzf_cap>") +
                  port(2, "<port_type>4</port_type><camctrl_type>1</camctrl_type><camctrl_ptzf_cap>69905"
                          "</camctrl_ptzf_cap>") +
                  port(3, "<port_type>3</port_type><camctrl_type>1</camctrl_type>") +
                  port(5, "<port_type>5</port_type><camctrl_type>1</camctrl_type>") +
                  port(8, "<port_type>1</port_type><camctrl_type>1</camctrl_type><edid_capa>1</edid_capa>") +
                  port(12, "<port_type>6</port_type><camctrl_type>1</camctrl_type>") + "</chip></chip_cap>");
    // The two readers that follow take no path, so it has to be set before them.
    ASSERT_EQ(InitVideoConfigPath(dir.c_str()), 0);
    ASSERT_EQ(VyraVideoInitTerminalInfo(), 0);
    ASSERT_EQ(VyraVideoInitChipPortInfo(), 0);
    ASSERT_TRUE(IsMasterCpu());
}

void ConfigServiceTest::SetUp()
{
    VideoBusTest::SetUp();
    Neighbours().Reset();
    // The hook is in place before the resets and the device load, so a neighbour call made by them
    // reaches the recorder as well.
    VideoNeighbourSeamSetHook(HandleCall);
    (void)VideoServiceSeamSetSleep(NoSleep);
    VideoCfgSeamResetState();
    VideoCamSeamResetPorts();
    LoadDevice(false);
}

// Set by a test that registers for changes. TearDown does not clear it, so later tests in the same
// process wait for their changes too.
bool &ConfigServiceTest::ChangesReachTheService()
{
    static bool registered = false;
    return registered;
}

void ConfigServiceTest::TearDown()
{
    // Changes a test made reach the service's handlers on the client's thread later: a marker
    // change, handled after them, ends the test only once they have run.
    if (ChangesReachTheService()) {
        // Answers prepared by the test, such as a failing device manager, must not reach the
        // handlers that still run.
        Neighbours().Reset();
        // The switch is stored by the media control while the service does not run.
        (void)JBXV_SetSecSmallLostEnable(7u);
        // The default is 1, so writing 0 first makes the second write a real change, and the key
        // ends at its default again. The stored switch goes from 7 to 0 to 1, and only the last
        // value ends the wait.
        CfgSet("CONF.CONFPARAM.SECSMALLLOSTENABLE", "0");
        CfgSet("CONF.CONFPARAM.SECSMALLLOSTENABLE", "1");
        bool settled = false;
        for (int i = 0; i < 30000 && !settled; ++i) {
            settled = JBXV_GetSecSmallLostEnable() == 1u;
            if (!settled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // An EXPECT lets the rest of the cleanup run even when the marker did not arrive within
        // the 30000 tries.
        EXPECT_TRUE(settled);
    }
    // Camera threads of a test end before the next one starts.
    for (int i = 0; i < 20000 && VideoCamBootThreadsRunning() != 0u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Comes after both waits, so calls from late handlers and camera threads still end in the
    // recorder.
    VideoNeighbourSeamSetHook(nullptr);
    (void)VideoServiceSeamSetSleep(nullptr);
    VideoServiceSeamSetVdmTerminal(201u, 2u);
    VideoDeviceInfoSeamReset();
    VideoBusTest::TearDown();
}

}  // namespace video_master_test
