// The monitor's exported interface: records, Init's results and flags, the name and format
// tables, requests before a manager exists, and the routing of device-control records to the
// manager (a recording one standing in for the real).
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "devmon_internal.h"
#include "vyra_audio_dev_monitor.h"

// Pins the layout of the exported records at compile time, then drives the exported calls and
// compares results, log lines and the calls that reach a manager. RecordLog appends to a
// mutex-guarded list that Logged searches. Nothing empties that list between tests, so a check
// that a line is absent needs text no earlier test has logged. The routing tests publish a
// RecordingManager for the length of one test, while the first test needs to run before any
// manager is published.
static_assert(offsetof(AudMonitEventInfo, direct) == 20 && offsetof(AudMonitEventInfo, hasRate) == 25 &&
                  offsetof(AudMonitEventInfo, streamState) == 26,
              "event record");
// A field added or resized ahead of one of these offsets stops the build here, before a caller
// using the old layout could read the wrong bytes.
static_assert(offsetof(AudMonitPcmConfig, name) == 48 && offsetof(AudMonitPcmConfig, addr) == 560, "pcm config");
static_assert(offsetof(AudMonitCtrlInfo, name) == 16, "control record");
// isMuted at 1684 and isDefault at 1685 leave exactly one byte for the mute flag; widening it
// would move everything behind it.
static_assert(offsetof(AudIMMDeviceInfo, id) == 16 && offsetof(AudIMMDeviceInfo, isMuted) == 1684 &&
                  offsetof(AudIMMDeviceInfo, isDefault) == 1685 && offsetof(AudIMMDeviceInfo, rate) == 1692,
              "endpoint record");
static_assert(offsetof(AudioWinDevConfig, active) == 20 && offsetof(AudioWinDevConfig, format) == 24, "session format");
// The ids in these tests are built from u'' literals, which are 16-bit units; wchar_t has four
// bytes on Linux and would not match.
static_assert(sizeof(AudWChar) == 2, "UTF-16 ids");

namespace {

// Held for each append and each search, so a log call from another thread cannot reallocate the
// vector while Logged walks it.
std::mutex g_logMu;
std::vector<std::string> g_logs;

// Keeps (source, format, text): the library always passes its text as the one argument.
void RecordLog(const char *source, int32_t, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // Reading a const char * is valid only while the format takes a single string. The text is
    // copied at once, so nothing kept here points into the caller's buffer.
    std::string text = va_arg(args, const char *);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_logMu);
    // The format is stored unexpanded, which is why the expected lines contain a literal %s
    // between the source and the text.
    g_logs.push_back(std::string(source) + "|" + format + "|" + text);
}

// Compares whole lines, so a trailing newline or one character too many counts as a miss; the
// length check in the last test depends on this.
bool Logged(const std::string &line)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    for (const std::string &l : g_logs) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// Null gives an empty string. Each unit is cut to a char, so only ASCII ids come out unchanged,
// and the id must end in a zero unit.
std::string Narrow(const AudWChar *id)
{
    std::string s;
    for (; id != nullptr && *id != 0; ++id) {
        s += static_cast<char>(*id);
    }
    return s;
}

// Writes down every call as text.
class RecordingManager : public devmon::Manager {
public:
    // Kept in call order and compared as a whole, so an extra, missing or reordered call fails a
    // test.
    std::vector<std::string> calls;
    AudWChar micId[4] = {u'm', u'i', u'c', 0};

    void ActivateDevice(const AudWChar *id, uint32_t port, uint32_t direct, bool on) override
    {
        Add("Activate " + Narrow(id) + " " + std::to_string(port) + " " + std::to_string(direct) + " " + B(on));
    }
    void ActivateCorvalink(bool on, uint32_t port, bool withByom) override
    {
        Add("Corvalink " + B(on) + " " + std::to_string(port) + " " + B(withByom));
    }
    void OpenShareSpeaker(bool on) override { Add("OpenShareSpk " + B(on)); }
    void OpenByomDevice(uint32_t port, uint32_t direct, bool on) override
    {
        Add("OpenByom " + std::to_string(port) + " " + std::to_string(direct) + " " + B(on));
    }
    void SetUltraOpen(bool on) override { Add("UltraOpen " + B(on)); }
    void SetDeviceMute(const AudWChar *id, uint32_t port, uint32_t direct, bool mute) override
    {
        Add("Mute " + Narrow(id) + " " + std::to_string(port) + " " + std::to_string(direct) + " " + B(mute));
    }
    void SetDeviceGain(const AudWChar *id, uint32_t port, uint32_t direct, uint32_t gain) override
    {
        Add("Gain " + Narrow(id) + " " + std::to_string(port) + " " + std::to_string(direct) + " " +
            std::to_string(gain));
    }
    void UnInitializeSession(uint32_t flow, const AudWChar *id) override
    {
        Add("UnInit " + std::to_string(flow) + " " + Narrow(id));
    }
    // Points into this object, so the id is valid only as long as the manager lives.
    const AudWChar *DefaultMicrophoneId() override { return micId; }
    // The fixed answers 44100 and 1 differ from the 0 given without a manager, so a test can tell
    // a forwarded query from the fallback.
    uint32_t GetDeviceSampleRate(const AudWChar *) override { return 44100; }
    uint32_t GetDeviceMute(const AudWChar *) override { return 1; }

private:
    static std::string B(bool b) { return b ? "1" : "0"; }
    void Add(const std::string &s) { calls.push_back(s); }
};

// Only its address matters: the stored callback is null after the refused Inits and equals &Nop
// after the accepted one.
void Nop(AudMonitEventInfo *) {}

// Runs first: nothing has made a manager yet.
TEST(AudioDevMonitor, RequestsBeforeInitDoNothing)
{
    // Stops the test if a manager exists, since the zero and null answers expected below belong to
    // the state without one.
    ASSERT_EQ(devmon::CurrentManager(), nullptr);
    const AudWChar id[] = {u's', 0};
    AudioMonActivateDevice(id, 23, 2, 1);
    AudioMonOpenDevice(id, 20, 2, 1);
    AudioMonSetDeviceMute(id, 20, 2, 1);
    AudioMonSetDeviceGain(id, 23, 2, 50);
    AudMonitCtrlInfo ctrl{};
    AudioMonDevControl(&ctrl);
    AudioMonDevControl(nullptr);
    EXPECT_EQ(AudioGetUltraDeviceId(), nullptr);
    EXPECT_EQ(AudioGetDeviceSampleRate(id), 0u);
    EXPECT_EQ(AudioGetDeviceMute(id), 0u);
    EXPECT_EQ(AudioGetDeviceSoftType(), 0u);
    EXPECT_EQ(AudioDeviceMonitorDeInit(), 0);
}

TEST(AudioDevMonitor, InitResultsAndFlags)
{
    AudioDeviceMonitorRegLog(RecordLog);
    AudMonitCallbacks table{};
    table.onDevEvent = Nop;
    const uint32_t one[] = {20};
    uint32_t all[27];
    for (uint32_t i = 0; i < 27; ++i) {
        // The values run 0 to 25 and then 0 again, all below the refused port 27, so this list is
        // turned down for its 27 entries and not for a port.
        all[i] = i % 26;
    }
    const uint32_t withBad[] = {22, 27, 24};
    struct Case {
        const AudMonitCallbacks *table;
        const uint32_t *list;
        uint32_t count;
        int32_t result;
    } cases[] = {
        {nullptr, one, 1, AUD_MONIT_INIT_E_PARAM}, {&table, nullptr, 1, AUD_MONIT_INIT_E_PARAM},
        {&table, one, 0, AUD_MONIT_INIT_E_PARAM},  {&table, all, 27, AUD_MONIT_INIT_E_PARAM},
        {&table, withBad, 3, AUD_MONIT_INIT_E_PORT},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AudioDeviceMonitorInit("MONITOR_TASK", c.table, 1, c.list, c.count), c.result);
    }
    // The entry before the bad one stays set, the one after it was never reached.
    EXPECT_TRUE(devmon::PortListed(22));
    EXPECT_FALSE(devmon::PortListed(24));
    // A bad port leaves the earlier ports listed, but the callback table of a refused Init is not
    // taken over.
    EXPECT_EQ(devmon::Callbacks().onDevEvent, nullptr);

    const uint32_t ports[] = {26, 9, 20, 0, 14, 21};
    ASSERT_EQ(AudioDeviceMonitorInit("MONITOR_TASK", &table, 0, ports, 6), AUD_MONIT_INIT_OK);
    for (uint32_t p : ports) {
        EXPECT_TRUE(devmon::PortListed(p)) << p;
    }
    EXPECT_FALSE(devmon::PortListed(23));
    EXPECT_FALSE(devmon::PortListed(27));
    // The list above gives 9 before 0; the result comes back ascending and without 20, 21 and 26.
    EXPECT_EQ(devmon::BspPortsForTest(), (std::vector<uint32_t>{0, 9, 14}));
    EXPECT_EQ(devmon::Callbacks().onDevEvent, &Nop);
    EXPECT_EQ(AudioGetDeviceSoftType(), 0u);
    EXPECT_TRUE(Logged("audio_monitor_adapter|[AUDIO_MONIT] %s|AudInitBspClient ret=0\n"));
    // No USB or UAC port listed: neither part was started.
    EXPECT_FALSE(Logged("audio_monitor_adapter|[AUDIO_MONIT] %s|AudioUsbManagerInit ret=0"));
    const uint32_t usb[] = {16, 8};
    // A second Init is accepted with no DeInit in between, and its soft type 2 replaces the
    // earlier 0.
    ASSERT_EQ(AudioDeviceMonitorInit("MONITOR_TASK", &table, 2, usb, 2), AUD_MONIT_INIT_OK);
    EXPECT_TRUE(Logged("audio_monitor_adapter|[AUDIO_MONIT] %s|AudioUsbManagerInit ret=0"));
    EXPECT_TRUE(Logged("audio_monitor_adapter|[AUDIO_MONIT] %s|AudioUacManagerInit ret=0"));
    EXPECT_EQ(AudioGetDeviceSoftType(), 2u);
    EXPECT_EQ(AudioDeviceMonitorDeInit(), 0);
}

TEST(AudioDevMonitor, NamesAndFormatTables)
{
    // Port 13 yields null, not the fallback text. 27 still has a name although Init refuses it as
    // a port, and the fallback starts at 28.
    struct Port {
        uint32_t value;
        const char *name;
    } ports[] = {{0, "AI_HDAI"},        {12, "AO_HDMI3"},   {13, nullptr},         {14, "AI_TYPEC3"},
                 {20, "AUDIO_SHARE"},   {23, "AUDIO_PORT_SOFT_SPK"}, {25, "SOFT_VIRTURE"}, {27, "BUTT"},
                 {28, "unknow"},        {0xffffffffu, "unknow"}};
    for (const Port &p : ports) {
        const char *got = MonitPortTypeName(p.value);
        if (p.name == nullptr) {
            EXPECT_EQ(got, nullptr);
        } else {
            EXPECT_STREQ(got, p.name) << p.value;
        }
    }
    const char *events[] = {"CONNECT_CHANGE", "SAMPLE_CHANGE", "UAC_STREAM_STATE", "SET_MUTE", "unkown"};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(MonitEventTypeName(i), events[i]);
    }
    // Most sizes are 8 ms of frames, for example 48000 * 0.008 = 384, but 44100 gives 441, which
    // is 10 ms. Rates are matched exactly: 22050 and 88200 yield 0, with no rounding to a
    // neighbour.
    const uint32_t periods[][2] = {{8000, 64},    {16000, 128},   {32000, 256}, {44100, 441}, {48000, 384},
                                   {96000, 768},  {192000, 1536}, {22050, 0},   {0, 0},       {88200, 0}};
    for (const auto &p : periods) {
        EXPECT_EQ(AudioGetPeriodSizeByRate(p[0]), p[1]) << p[0];
    }
    // 0 is the answer for 16 bits and also for the unlisted widths 8 and 0, so the result alone
    // does not tell them apart.
    const uint32_t bits[][2] = {{16, 0}, {24, 4}, {32, 1}, {8, 0}, {0, 0}};
    for (const auto &b : bits) {
        EXPECT_EQ(AudioFormatSampleBit(b[0]), b[1]) << b[0];
    }
    EXPECT_EQ(AudioGetChipTemp(), -1.0f);
    // Starts at a nonzero value so that the 0 checked below proves the call wrote to it.
    uint8_t gain = 7;
    EXPECT_EQ(AudioBspNeedMicGain(&gain), 0);
    EXPECT_EQ(gain, 0);
    AudMonitIoCallback io{};
    for (uint8_t i = 0; i < 16; ++i) {
        // Filling with i + 1 puts 16 in the last byte, so checking that byte shows the record was
        // kept to its end.
        io.bytes[i] = static_cast<uint8_t>(i + 1);
    }
    AudioMonSetAioCallback(&io);
    EXPECT_EQ(AudioMonGetIoCallbackParam().bytes[15], 16);
}

// gtest builds a new fixture for each test, so every test starts with an empty call list.
class AudioDevMonitorRouting : public ::testing::Test {
protected:
    void SetUp() override { devmon::PublishManager(&manager_); }
    // Withdraws the pointer before manager_ is destroyed with the fixture; otherwise later
    // requests would reach a dead object.
    void TearDown() override { devmon::PublishManager(nullptr); }
    RecordingManager manager_;
};

TEST_F(AudioDevMonitorRouting, DeviceControlByCommandAndPort)
{
    AudioDeviceMonitorRegLog(RecordLog);
    // Command 0 ends the session whatever the port, passing direct as the flow. Command 1 treats
    // port 20 apart and sends the others on with their id: 1/21 becomes "Activate dev 21 3 1",
    // that is id, port, direct 3, enable 1. Command 2 picks a different call for each of 20, 21
    // and 26, and port 99 is only logged.
    struct Case {
        uint32_t cmd;
        uint32_t port;
        const char *call;  // null: nothing reaches the manager
    } cases[] = {
        {0, 20, "UnInit 3 dev"},          {0, 21, "UnInit 3 dev"},           {0, 26, "UnInit 3 dev"},
        {0, 99, "UnInit 3 dev"},          {1, 20, "Corvalink 1 20 0"},       {1, 21, "Activate dev 21 3 1"},
        {1, 26, "Activate dev 26 3 1"},   {1, 99, "Activate dev 99 3 1"},    {2, 20, "OpenShareSpk 1"},
        {2, 21, "OpenByom 21 3 1"},       {2, 26, "UltraOpen 1"},            {2, 99, nullptr},
        {3, 20, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cmd) + "/" + std::to_string(c.port));
        manager_.calls.clear();
        // Zeroing the record also supplies the terminator after the three id units set below.
        AudMonitCtrlInfo ctrl{};
        ctrl.portType = c.port;
        ctrl.cmd = c.cmd;
        ctrl.direct = 3;
        ctrl.enable = 1;
        ctrl.id[0] = u'd';
        ctrl.id[1] = u'e';
        ctrl.id[2] = u'v';
        AudioMonDevControl(&ctrl);
        if (c.call == nullptr) {
            EXPECT_TRUE(manager_.calls.empty());
        } else {
            EXPECT_EQ(manager_.calls, std::vector<std::string>{c.call});
        }
    }
    EXPECT_TRUE(Logged("audio_monitor_adapter|[AUDIO_MONIT] %s|OpenDevice err:Unsupported device type:99"));
}

// An id that fills the record's 64 units without a terminator reaches the manager cut to 63.
TEST_F(AudioDevMonitorRouting, UnterminatedIdIsBounded)
{
    AudMonitCtrlInfo ctrl{};
    ctrl.cmd = AUD_MONIT_CMD_ACTIVATE;
    ctrl.portType = 23;
    ctrl.direct = 2;
    for (AudWChar &c : ctrl.id) {
        c = u'x';
    }
    AudioMonDevControl(&ctrl);
    ASSERT_EQ(manager_.calls.size(), 1u);
    // 63 units and a terminator fill 64. The last 0 is enable, which the zeroed record left unset.
    EXPECT_EQ(manager_.calls[0], "Activate " + std::string(63, 'x') + " 23 2 0");
}

TEST_F(AudioDevMonitorRouting, RequestsReachTheManager)
{
    AudioDeviceMonitorRegLog(RecordLog);
    const AudWChar id[] = {u's', u'p', u'k', 0};
    AudioMonActivateDevice(id, 22, 1, 1);
    AudioMonOpenDevice(id, 21, 4, 0);
    AudioMonOpenDevice(id, 25, 2, 1);
    AudioMonSetDeviceMute(id, 20, 2, 1);
    AudioMonSetDeviceGain(id, 20, 2, 50);  // only the soft ports take a gain
    AudioMonSetDeviceGain(nullptr, 23, 2, 50);
    AudioMonSetDeviceGain(id, 23, 2, 50);
    // Seven requests leave four calls: opening port 25, the gain on port 20 and the gain with a
    // null id never get this far.
    EXPECT_EQ(manager_.calls, (std::vector<std::string>{"Activate spk 22 1 1", "OpenByom 21 4 0", "Mute spk 20 2 1",
                                                        "Gain spk 23 2 50"}));
    EXPECT_TRUE(Logged("audio_monitor_adapter|[AUDIO_MONIT] %s|OpenDevice err:Unsupported device type:25"));
    EXPECT_EQ(Narrow(AudioGetUltraDeviceId()), "mic");
    EXPECT_EQ(AudioGetDeviceSampleRate(id), 44100u);
    EXPECT_EQ(AudioGetDeviceMute(id), 1u);
    // The recording manager would answer 44100 for any id, so the 0 shows that a null id is
    // stopped before it.
    EXPECT_EQ(AudioGetDeviceSampleRate(nullptr), 0u);
}

TEST(AudioDevMonitorLog, FormatsIntoOneBoundedTextAndNeedsAFunction)
{
    AudioDeviceMonitorRegLog(nullptr);
    devmon::Log(devmon::kManagerSource, 1, "%s", "dropped");
    EXPECT_FALSE(Logged("audio_dev_manager|[AUDIO_MONIT] %s|dropped"));
    // Registering returns the function now in force, not the one it replaced.
    EXPECT_EQ(AudioDeviceMonitorRegLog(RecordLog), &RecordLog);
    devmon::Log(devmon::kManagerSource, 1, "%s", std::string(3000, 'a').c_str());
    // The 3000 characters are cut to 1023, which with a terminator makes 1024. The prefix sits in
    // the format and does not use up any of that length.
    EXPECT_TRUE(Logged("audio_dev_manager|[AUDIO_MONIT] %s|" + std::string(1023, 'a')));
    EXPECT_EQ(AudioDeviceMonitorRegErrLog(RecordLog), &RecordLog);
    // The arguments are expanded first, so the error function also receives one finished text,
    // "err 5", behind the same %s format.
    devmon::ErrLog(devmon::kAdapterSource, 2, "err %d", 5);
    EXPECT_TRUE(Logged("audio_monitor_adapter|[AUDIO_MONIT] %s|err 5"));
    AudioDeviceMonitorRegErrLog(nullptr);
}

}  // namespace
