/*
 * Runs the speaker and microphone plug-ins in a real server while the audio client's queries are
 * answered from a scripted Engine. The answer functions read that Engine and Script changes it,
 * both under one lock. SetUp starts the server once per process, then resets the script, the
 * speaker selection, the log and the request mark, so tests share the server but start from a
 * known state. A test then works through OnServer or RaiseEvent and compares the log lines, the
 * requests received and the calls an Observer noted. Reads that could race with the server or the
 * service are preceded by a barrier: an empty job, a marker event or a later query.
 */
#include "speaker_env.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "media_logger.h"
#include "media_module.h"
#include "media_server.h"
#include "media_sync_callback.h"
#include "server_env.h"
#include "vyra_audio_msg.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_line_log.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace spk_test {
namespace {

vyra::test::LineLog &Log()
{
    // Allocated once and not deleted, so a logger call made while statics are being destroyed
    // still finds a live log.
    static auto *log = new vyra::test::LineLog(200000);
    return *log;
}

// Keeps level, function and text, so a test can match a prefix such as
// "1|OnAudioEngineConnect|unsupported inputType 0x63.". The two sinks below put S or T in front of
// the level to tell the sources apart.
void Sink(MediaLogger::Level level, const char *function, const char *, int, const char *text)
{
    Log().Add((std::to_string(static_cast<int>(level)) + "|" + function + "|" + text).c_str());
}
void SysSink(MediaLogger::Level level, const char *function, const char *, int, const char *text)
{
    Log().Add(("S" + std::to_string(static_cast<int>(level)) + "|" + function + "|" + text).c_str());
}
// LoggedCount tells trace lines by this leading T, so the prefix and that check must change
// together.
void TraceSink(MediaLogger::Level level, const char *function, const char *, int, const char *text)
{
    Log().Add(("T" + std::to_string(static_cast<int>(level)) + "|" + function + "|" + text).c_str());
}

// Held by the answer functions and by Script around every use of TheEngine. It is not recursive.
std::mutex &EngineLock()
{
    static auto *m = new std::mutex;
    return *m;
}
Engine &TheEngine()
{
    static auto *e = new Engine;
    return *e;
}

// The reply has exactly count records, whatever the list holds: with three records, a count of 5
// gives those three and two zeroed ones, and a count of 2 gives the first two.
template <typename Record> audtest::Bytes Records(const std::vector<Record> &list, uint64_t count)
{
    audtest::Bytes b(static_cast<size_t>(count) * sizeof(Record), 0);
    for (size_t i = 0; i < list.size() && i < count; ++i) {
        std::memcpy(b.data() + i * sizeof(Record), &list[i], sizeof(Record));
    }
    return b;
}

// Device queries: p1 the kind (0 input count, 1 output count, 2 input records, 3 output
// records, 4 one input record by port, 5 one output record by port).
audtest::Bytes DeviceCaps(const audtest::Received &r)
{
    std::lock_guard<std::mutex> guard(EngineLock());
    const Engine &e = TheEngine();
    if (r.param1 == 0u) {
        return audtest::U32s({static_cast<uint32_t>(e.inputs.size())});
    }
    if (r.param1 == 2u) {
        return Records(e.inputs, r.param2);
    }
    if (r.param1 == 4u) {
        for (const VyraAudioInDevCap &in : e.inputs) {
            if (in.portId == static_cast<uint32_t>(r.param2)) {
                const auto *p = reinterpret_cast<const uint8_t *>(&in);
                return audtest::Bytes(p, p + sizeof in);
            }
        }
        // A port that is not in the script is refused with a single zero byte, too short to be a
        // record.
        return audtest::Bytes(1, 0);
    }
    if (r.param1 == 1u) {
        if (e.refuseCount) {
            return audtest::Bytes(1, 0);
        }
        // A count of 0 or more replaces the real number, and -1 means the list's size. Only this
        // answer changes: with three outputs and count 5, a client that then asks for five records
        // gets two zeroed ones from Records.
        const uint32_t n = e.count >= 0 ? static_cast<uint32_t>(e.count) : static_cast<uint32_t>(e.outputs.size());
        return audtest::U32s({n});
    }
    if (r.param1 == 3u) {
        return Records(e.outputs, r.param2);
    }
    // Reached for kind 5 and for any kind not tested above.
    for (const VyraAudioOutDevCaps &o : e.outputs) {
        if (o.portId == static_cast<uint32_t>(r.param2)) {
            const auto *p = reinterpret_cast<const uint8_t *>(&o);
            return audtest::Bytes(p, p + sizeof o);
        }
    }
    return audtest::Bytes(1, 0);
}

// The link state of an input port: 1 unless the script says otherwise.
audtest::Bytes InputStatus(const audtest::Received &r)
{
    std::lock_guard<std::mutex> guard(EngineLock());
    const uint32_t port = static_cast<uint32_t>(r.param1);
    auto it = TheEngine().inputStatus.find(port);
    // The reply is port, state, 0: a port 7 without an entry gives 7, 1, 0, and with an entry of 0
    // it gives 7, 0, 0.
    return audtest::U32s({port, it != TheEngine().inputStatus.end() ? it->second : 1u, 0});
}

audtest::Bytes Capability(const audtest::Received &)
{
    std::lock_guard<std::mutex> guard(EngineLock());
    const std::vector<uint32_t> &words = TheEngine().capability;
    // The size follows the script, so the default 16 words make 64 bytes, copied in the machine's
    // own byte order.
    audtest::Bytes b(words.size() * 4);
    std::memcpy(b.data(), words.data(), b.size());
    return b;
}

audtest::Bytes ModeNum(const audtest::Received &)
{
    std::lock_guard<std::mutex> guard(EngineLock());
    return audtest::U32s({static_cast<uint32_t>(TheEngine().modes.size())});
}

audtest::Bytes ModeList(const audtest::Received &r)
{
    std::lock_guard<std::mutex> guard(EngineLock());
    const auto &modes = TheEngine().modes;
    // The wanted number of modes comes in param1 here, whereas the device record queries carry it
    // in param2. Entries past the scripted modes stay zero.
    audtest::Bytes b(static_cast<size_t>(r.param1) * sizeof(VyraAudioOutputMode), 0);
    for (size_t i = 0; i < modes.size() && i < r.param1; ++i) {
        std::memcpy(b.data() + i * sizeof(VyraAudioOutputMode), &modes[i], sizeof(VyraAudioOutputMode));
    }
    return b;
}

audtest::Bytes GainRange(const audtest::Received &)
{
    std::lock_guard<std::mutex> guard(EngineLock());
    return audtest::U32s({TheEngine().gainMin, TheEngine().gainMax});
}

audtest::Bytes Statistics(const audtest::Received &)
{
    std::lock_guard<std::mutex> guard(EngineLock());
    return TheEngine().statistics.empty() ? audtest::Bytes(1, 0) : TheEngine().statistics;
}

// Index into AudioCtrl::All() where the current test's requests begin. The list itself is not
// emptied; ClearRequests only moves this mark forward.
size_t g_requestMark = 0;
// Created in StartOnce and deleted in ServerEnv::TearDown, so CfgDir can be used only between the
// two.
vyra::test::ProgramTempDir *g_dir = nullptr;
// Stays false in a run that never reached MediaInitialize, for example when a filter left out the
// speaker tests; TearDown then has no server to shut down.
bool g_serverUp = false;

// Unloads the plug-ins before the server's own environment takes its task off the bus.
class ServerEnv : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (g_serverUp) {
            server_test::UninitializeOnServerTask();
        }
        // Deleted after the server is uninitialised, because the configuration path set in
        // StartOnce points into this directory.
        delete g_dir;
        g_dir = nullptr;
    }
};
// Registered during static initialisation. GoogleTest owns the object and tears environments down
// in the reverse order of their registration.
const auto *g_serverEnv = ::testing::AddGlobalTestEnvironment(new ServerEnv);

void StartOnce()
{
    // The lambda runs on the first call only and its result is kept, so after a failed start later
    // tests fail at the assertion below without waiting for the time-out again.
    static const bool started = [] {
        server_test::StartConfigService();
        audtest::AudioCtrl::Start();
        // The answers are in place before MediaInitialize, since the service's start event makes
        // the plug-ins query the engine straight away.
        audtest::AudioCtrl::AnswerWith(AUD_SER_MSG_SYS_GET_DEVICE_CAPS, DeviceCaps);
        audtest::AudioCtrl::AnswerWith(AUD_SER_MSG_GET_OUTPUT_MODE_NUM, ModeNum);
        audtest::AudioCtrl::AnswerWith(AUD_SER_MSG_GET_OUTPUT_MODE_LIST, ModeList);
        audtest::AudioCtrl::AnswerWith(AUD_SER_MSG_SYS_GET_VOLUME_RANGE, GainRange);
        audtest::AudioCtrl::AnswerWith(AUD_SER_MSG_GET_STATISTICS, Statistics);
        audtest::AudioCtrl::AnswerWith(AUD_SER_MSG_GET_INPUT_DEV_STATUS, InputStatus);
        audtest::AudioCtrl::AnswerWith(AUD_SER_MSG_GET_AUDIO_CAP, Capability);
        g_dir = new vyra::test::ProgramTempDir("spk_cfg");
        const std::string cfg = g_dir->path() + "/cfg";
        std::filesystem::create_directories(cfg + "/mediacontrol/library");
        // The temporary stream is closed at the end of this statement, so the list is complete on
        // disk before MediaInitialize loads the libraries it names.
        std::ofstream(cfg + "/mediacontrol/library/library.xml")
            << "<r><lib>libvyra_mediacontrol_init_module</lib><lib>libvyra_mediacontrol_device_speaker</lib><lib>libvyra_mediacontrol_device_mic</lib>"
               "<lib>libvyra_mediacontrol_codecs_audio</lib></r>";
        EXPECT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        EXPECT_EQ(MediaInitialize("./"), 0);
        g_serverUp = true;
        // The client finds the service on its own timer; the service's start event then
        // rebuilds the table and loads the sounds.
        const bool up = vyra::test::WaitFor(
            [] { return audtest::AudioCtrl::Count(AUD_SER_MSG_FLASH_DATA) >= 27u; }, 30000);
        EXPECT_TRUE(up);
        if (!up) {
            // SetUp clears the log only after StartOnce, so the whole start-up is still there to
            // print, trace lines included.
            for (const std::string &line : Log().Lines()) {
                std::printf("%s\n", line.c_str());
            }
        }
        return up;
    }();
    ASSERT_TRUE(started);
}
} // namespace

// The trace sees every log line too: a part counts trace lines only when it names them.
size_t LoggedCount(const std::string &part)
{
    // A message that reaches both Sink and TraceSink counts once for a part like "ret[0]." and its
    // trace copy is found with "T1|". Any part that begins with T lets trace lines in, even if the
    // T belongs to ordinary text.
    const bool trace = !part.empty() && part[0] == 'T';
    size_t n = 0;
    for (const std::string &line : Log().Lines()) {
        if ((trace || line[0] != 'T') && line.find(part) != std::string::npos) {
            ++n;
        }
    }
    return n;
}
bool Logged(const std::string &part)
{
    return LoggedCount(part) > 0;
}
void ClearLog()
{
    Log().Clear();
}
std::vector<std::string> LogLines()
{
    return Log().Lines();
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    return audtest::U32s(words);
}

MediaStreamGroup &RawAudioGroup()
{
    static MediaStreamGroup *group = [] {
        // Made and registered once, then kept until the process ends, so streams of any test can
        // refer to it.
        auto *made = new MediaStreamGroup(0x4090000, 8);
        EXPECT_EQ(MediaStreamGroup::RegisterGroup(*made), 0);
        return made;
    }();
    return *group;
}

VyraAudioOutDevCaps Output(uint32_t port, const char *name, uint32_t type, uint32_t subDevices)
{
    VyraAudioOutDevCaps d;
    // Zeroed first because the whole record is later copied as raw bytes, and because strncpy
    // stops one byte short of the end, which leaves a long name terminated.
    std::memset(&d, 0, sizeof d);
    d.devType = type;
    d.portId = port;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.subDevNum = subDevices;
    // Every slot is filled whatever subDevices is, and subDevNum alone says how many count: with
    // 2, these are 0x500 "sub0" and 0x501 "sub1".
    for (uint32_t i = 0; i < VYRA_AUDIO_SUB_DEV_NUM; ++i) {
        d.subDevIds[i] = 0x500u + i;
        std::snprintf(d.subDevNames[i], sizeof d.subDevNames[i], "sub%u", i);
    }
    return d;
}

VyraAudioInDevCap Input(uint32_t port, const char *name, uint32_t type, uint32_t plugDetect, uint32_t subDevices)
{
    VyraAudioInDevCap d;
    std::memset(&d, 0, sizeof d);
    d.devType = type;
    d.portId = port;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.plugDetect = plugDetect;
    d.subDevNum = subDevices;
    // The ids start at 0x700 and the names with "in", so an input's sub-device can't be mistaken
    // for one made by Output.
    for (uint32_t i = 0; i < VYRA_AUDIO_SUB_DEV_NUM; ++i) {
        d.subDevIds[i] = 0x700u + i;
        std::snprintf(d.subDevNames[i], sizeof d.subDevNames[i], "in%u", i);
    }
    return d;
}

VyraAudioOutputMode Mode(uint32_t type, uint32_t port, uint32_t active, const char *name)
{
    VyraAudioOutputMode m;
    std::memset(&m, 0, sizeof m);
    m.type = type;
    m.portId = port;
    m.active = active;
    std::strncpy(m.name, name, sizeof m.name - 1);
    return m;
}

void Script(const std::function<void(Engine &)> &change)
{
    // Held while change runs, so an answer sees a change of several members as a whole. Calling
    // Script again from inside change would lock the same mutex twice.
    std::lock_guard<std::mutex> guard(EngineLock());
    change(TheEngine());
}

// ---- observer ----

Observer::Observer(uint32_t observerKind)
{
    kind = observerKind;
}
Observer::~Observer() = default;

// Callbacks arrive on the server task while the test thread reads the list, hence the lock.
void Observer::Note(const std::string &call)
{
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(call);
}
void Observer::OnOutputVolume(const std::vector<uint32_t> &values)
{
    // Values 10 and 20 are noted as "volume 10 20", and an empty list as "volume" alone.
    std::string text = "volume";
    for (uint32_t v : values) {
        text += " " + std::to_string(v);
    }
    Note(text);
}
void Observer::OnDiagnoseStatusChange(int32_t k, uint8_t status)
{
    Note("diagnose " + std::to_string(k) + " " + std::to_string(status));
}
void Observer::OnSpeakerEvent(const std::string &json)
{
    Note("event " + json);
}
void Observer::OnMuteStateChange(uint32_t mediaType, int32_t state)
{
    char text[64];
    // With %#x a media type of 2 is written 0x2, but a type of zero is written plain 0, which
    // matters for the expected text.
    std::snprintf(text, sizeof text, "mute %#x %d", mediaType, state);
    Note(text);
}
void Observer::OnPortStateChange(uint32_t deviceId, uint32_t state, uint32_t inUse, const std::string &name)
{
    // A connected port reads like "port 0x10f0003 1 0 SUBMIX". Text that does not fit the buffer
    // is cut by snprintf.
    char text[600];
    std::snprintf(text, sizeof text, "port %#x %u %u %s", deviceId, state, inUse, name.c_str());
    Note(text);
}
void Observer::OnDefaultDeviceChange(int32_t type, uint32_t deviceId)
{
    char text[64];
    std::snprintf(text, sizeof text, "default %d %#x", type, deviceId);
    Note(text);
}
void Observer::OnSpeakerModeChange(const SpeakerModeInfo &mode)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Stored in a scope of its own, because Note takes the same mutex. Storing before noting
        // means that whoever sees "mode" in the calls also finds its entry in Modes.
        modes_.push_back(mode);
    }
    Note("mode");
}
void Observer::OnOutGainChange(const std::string &json)
{
    Note("gain " + json);
}
void Observer::OnAudioServerReady()
{
    Note("ready");
}
std::vector<std::string> Observer::Calls()
{
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}
std::vector<std::string> Observer::Take()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> out;
    // The swap leaves calls_ empty under the lock, so no call is lost or returned twice between
    // two Takes. The modes are not cleared.
    out.swap(calls_);
    return out;
}
std::vector<SpeakerModeInfo> Observer::Modes()
{
    std::lock_guard<std::mutex> guard(lock_);
    return modes_;
}

// ---- fixture ----

void SpeakerTest::SetUp()
{
    // The sinks are installed before StartOnce so that the start-up is logged as well.
    MediaLogger::LogInit(Sink);
    MediaLogger::SysLogInit(SysSink);
    MediaLogger::TraceInit(TraceSink);
    MediaLogger::TraceSwitch(true);
    StartOnce();
    // Every test starts from a quiet, unselected speaker and the engine of three outputs.
    Script([](Engine &e) {
        // Assigning a fresh Engine also drops the counts, modes, inputs and refusals an earlier
        // test scripted.
        e = Engine();
        e.outputs = {Output(0xBB000001, "HDMI OUT", 1), Output(0xBB000002, "Built-in", 3),
                     Output(0xBB000003, "USB SPK", 2)};
    });
    OnServer([] {
        (void)Spk().SelectSpeaker(0xFFFFFFFFu);
        (void)Spk().StopCompound();
    });
    // Comes after Script, because the rebuild reads the scripted outputs. The log and requests are
    // cleared last, so that the traffic of this reset is not taken for the test's own.
    Restart();
    ClearLog();
    ClearRequests();
}

// Empty because SetUp does the resetting; the server stays up for the next test.
void SpeakerTest::TearDown() {}

Media &SpeakerTest::SpeakerMedia()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceSpeaker));
    EXPECT_NE(media, nullptr);
    return *media;
}

SpeakerManagerInterface &SpeakerTest::Spk()
{
    auto *spk = static_cast<SpeakerManagerInterface *>(SpeakerMedia().Interfaces());
    return *spk;
}

void SpeakerTest::OnServer(const std::function<void()> &work)
{
    // Callers capture locals by reference and read the results as soon as this returns, so Run has
    // to block until work is finished on the server task.
    SyncCallback callback;
    callback.SetCallback(work);
    callback.Run();
}

void SpeakerTest::Restart()
{
    OnServer([] { Spk().OnAudioServerStart(); });
}

std::string SpeakerTest::CfgDir()
{
    return g_dir->path() + "/cfg";
}

void SpeakerTest::SetConfig(const std::string &key, const std::string &value)
{
    ASSERT_EQ(server_test::SetConfig(key, value), 0) << key;
}

void SpeakerTest::WaitLogged(const std::string &part)
{
    // A line already in the log satisfies this at once; to wait for a new occurrence, call
    // ClearLog before triggering it.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Logged(part); }, 30000)) << part;
    // The line is written on the server task: once a later call has run there, the handler
    // that wrote it is done.
    OnServer([] {});
}

void SpeakerTest::RaiseEvent(uint32_t eventId, const std::vector<uint8_t> &data)
{
    // Events keep their order: a marker event after this one has been handed on once the
    // handlers of this one are done (the marker's own handler finds no speaker port).
    const std::string marker = "no such speaker id[0x4d41524b]";
    // Counted before sending, because markers of earlier calls stay in the log: if one is there
    // already, the wait ends at the second. The marker's id must not be the port of a scripted
    // output.
    const size_t before = LoggedCount(marker);
    audtest::AudioCtrl::Event(eventId, data);
    audtest::AudioCtrl::Event(2, Words({0x4D41524B, 0, 0}));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return LoggedCount(marker) > before; }, 30000));
}

std::vector<audtest::Received> SpeakerTest::Requests(uint32_t msgId)
{
    std::vector<audtest::Received> all = audtest::AudioCtrl::All();
    std::vector<audtest::Received> out;
    // Does not wait, so a request still on its way is missed; Posted puts a query in front for
    // that reason.
    for (size_t i = g_requestMark; i < all.size(); ++i) {
        if (all[i].msgId == msgId) {
            out.push_back(all[i]);
        }
    }
    return out;
}

std::vector<std::pair<uint32_t, uint32_t>> SpeakerTest::Posted(uint32_t msgId)
{
    // The client's messages reach the service in order: once a query sent after them is
    // answered, the earlier requests are in.
    uint32_t count = 0;
    // The query serves only as a barrier and its count is not used.
    EXPECT_EQ(VyraAudioGetOutputModeListNum(&count), 0u);
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const audtest::Received &r : Requests(msgId)) {
        out.emplace_back(static_cast<uint32_t>(r.param1), static_cast<uint32_t>(r.param2));
    }
    return out;
}

void SpeakerTest::ClearRequests()
{
    // Requests already sent are taken in first: a query sent after them is answered after they
    // arrived.
    uint32_t count = 0;
    EXPECT_EQ(VyraAudioGetOutputModeListNum(&count), 0u);
    // Read after the query has been answered, so the requests sent before this call fall behind
    // the mark and are not reported to the test.
    g_requestMark = audtest::AudioCtrl::All().size();
}

} // namespace spk_test
