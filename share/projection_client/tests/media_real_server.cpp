/*
 * Runs the real media-control server inside the test process and lets tests steer and observe the
 * plug-in module it loaded. Environment::SetUp prepares a configuration folder, starts the
 * services in order and fills one global table with the module's functions, looked up by name. The
 * setters, TakeCalls, Script and Raise forward through that table, so they need a SetUp that got
 * as far as the lookups. What the server asks of the module comes back as text, which Record::Add
 * sorts into lines, requests and parsed documents while RecordUntil polls for more. TearDown stops
 * the server first, then the bus, then the video service.
 */
#include "media_real_server.h"

#include <dlfcn.h>
#include <libgen.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <vector>

#include "media_module.h"
#include "media_server.h"
#include "projtest_share_media.h"
#include "server_task_hand_over.h"
#include "video_service_boot.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_test_wait.h"

namespace projtest {
namespace realmedia {
namespace {

// Holds the entry points found in the loaded module. A pointer is null until SetUp has looked it
// up, and the wrappers below call through it without a test of their own.
struct ModuleFunctions {
    ProjtestShareMediaSetScreensFn setScreens = nullptr;
    ProjtestShareMediaTakeCallsFn takeCalls = nullptr;
    ProjtestShareMediaScriptFn script = nullptr;
    ProjtestShareMediaRaiseFn raise = nullptr;
    ProjtestShareMediaSetStatisticsFn statistics = nullptr;
    ProjtestShareMediaSetEncoderReportFn encoderReport = nullptr;
    ProjtestShareMediaLastLocalAddressFn lastLocalAddress = nullptr;
    ProjtestShareMediaSetMicrophonesFn microphones = nullptr;
    ProjtestShareMediaSetEncoderCapabilityFn encoderCapability = nullptr;
    ProjtestShareMediaSetSpeakersFn speakers = nullptr;
    ProjtestShareMediaSetVirtualCamerasFn virtualCameras = nullptr;
    ProjtestShareMediaSetSnapshotFn snapshot = nullptr;
    ProjtestShareMediaRecordMicEnablesFn recordMicEnables = nullptr;
};
ModuleFunctions g_module;

// Looks a function up and casts it to the caller's type. Nothing ties the name to Fn, so both must
// be changed together at a call. A name the module does not export gives null, which the
// assertions in SetUp catch.
template <typename Fn> Fn Find(void *handle, const char *name)
{
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

uint8_t VideoCapabilityByte(uint32_t type)
{
    return realvideo::AskCapability(type);
}

// A failed ASSERT returns at once and leaves the later steps undone. Google Test then skips the
// tests but still calls TearDown, which therefore has to cope with a server that is only partly
// up.
void Environment::SetUp()
{
    const std::string cfg = dir_.path() + "/cfg";
    // An ofstream creates no folders, so the path has to exist before the list is written.
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // list is complete on disk before the server starts.
    std::ofstream(cfg + "/mediacontrol/library/library.xml") << "<r><lib>projtest_share_media</lib></r>";
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    ASSERT_EQ(OsMsgInit(bus_.c_str()), 0u);
    // The video service is up before the server asks it anything.
    realvideo::Boot(cfg);
    ASSERT_EQ(MediaSrvMsgInit(), 0);
    ASSERT_EQ(MediaInitialize("./"), 0);
    // The module the server loaded, from its plug-in folder (the media library's own).
    Dl_info where{};
    // Asks the dynamic linker which shared object holds this function; dli_fname is then that
    // object's path.
    ASSERT_NE(dladdr(reinterpret_cast<const void *>(&MediaStartInitializer), &where), 0);
    // dirname may write into its argument, so it gets a writable copy, with the extra byte for the
    // terminating null. A path /a/b/libx.so yields the folder /a/b.
    std::vector<char> path(where.dli_fname, where.dli_fname + std::strlen(where.dli_fname) + 1);
    const std::string module = std::string(dirname(path.data())) + "/projtest_share_media.so";
    // RTLD_NOLOAD only returns a handle for a library that is already loaded. Null thus shows that
    // the server did not load the module, and a handle leads to the same instance, with the same
    // state, that the server is using.
    void *handle = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "the server did not load " << module;
    g_module.setScreens = Find<ProjtestShareMediaSetScreensFn>(handle, "ProjtestShareMediaSetScreens");
    g_module.takeCalls = Find<ProjtestShareMediaTakeCallsFn>(handle, "ProjtestShareMediaTakeCalls");
    g_module.script = Find<ProjtestShareMediaScriptFn>(handle, "ProjtestShareMediaScript");
    g_module.raise = Find<ProjtestShareMediaRaiseFn>(handle, "ProjtestShareMediaRaise");
    ASSERT_NE(g_module.setScreens, nullptr);
    ASSERT_NE(g_module.takeCalls, nullptr);
    ASSERT_NE(g_module.script, nullptr);
    g_module.statistics = Find<ProjtestShareMediaSetStatisticsFn>(handle, "ProjtestShareMediaSetStatistics");
    ASSERT_NE(g_module.raise, nullptr);
    g_module.encoderReport = Find<ProjtestShareMediaSetEncoderReportFn>(handle, "ProjtestShareMediaSetEncoderReport");
    ASSERT_NE(g_module.statistics, nullptr);
    ASSERT_NE(g_module.encoderReport, nullptr);
    g_module.lastLocalAddress = Find<ProjtestShareMediaLastLocalAddressFn>(handle, "ProjtestShareMediaLastLocalAddress");
    ASSERT_NE(g_module.lastLocalAddress, nullptr);
    g_module.microphones = Find<ProjtestShareMediaSetMicrophonesFn>(handle, "ProjtestShareMediaSetMicrophones");
    ASSERT_NE(g_module.microphones, nullptr);
    g_module.encoderCapability =
        Find<ProjtestShareMediaSetEncoderCapabilityFn>(handle, "ProjtestShareMediaSetEncoderCapability");
    ASSERT_NE(g_module.encoderCapability, nullptr);
    g_module.speakers = Find<ProjtestShareMediaSetSpeakersFn>(handle, "ProjtestShareMediaSetSpeakers");
    g_module.virtualCameras = Find<ProjtestShareMediaSetVirtualCamerasFn>(handle, "ProjtestShareMediaSetVirtualCameras");
    ASSERT_NE(g_module.speakers, nullptr);
    ASSERT_NE(g_module.virtualCameras, nullptr);
    g_module.snapshot = Find<ProjtestShareMediaSetSnapshotFn>(handle, "ProjtestShareMediaSetSnapshot");
    ASSERT_NE(g_module.snapshot, nullptr);
    g_module.recordMicEnables = Find<ProjtestShareMediaRecordMicEnablesFn>(handle, "ProjtestShareMediaRecordMicEnables");
    ASSERT_NE(g_module.recordMicEnables, nullptr);
    // The handle stays open: the module's functions are used until the server unloads it.
}

void Environment::TearDown()
{
    // Taken down on the server task, behind whatever it still handles, as the service's own
    // uninitialise request does: a request still queued or running when the last test ends is
    // served before the unload frees its stream. A server that never came up takes no hand-over.
    const auto takeDown = [] {
        (void)MediaUninitialize();
        (void)MediaStartUnInitializer();
    };
    // When the hand-over reports false, the same two calls are made on this thread instead. The
    // lambda captures nothing, so it can run on either.
    if (!server_test::RunOnServerTask(takeDown, 3)) {
        takeDown();
    }
    (void)MediaSrvMsgDestory();
    // Ends every task loop of the program, the video service's too.
    (void)OsMsgDestroy(bus_.c_str());
    // Comes after the bus is destroyed, because that is what ends the video service's loops;
    // joining earlier would wait for loops that had not been told to stop.
    realvideo::Join();
}

void SetScreens(const std::string &list)
{
    g_module.setScreens(list.c_str());
}

// Each call yields only what was recorded since the one before, so a caller that needs the whole
// story has to collect the pieces, as RecordUntil does. The buffer holds 1,048,576 bytes; a length
// that reaches this size fails the test, though the text is still returned.
std::string TakeCalls()
{
    std::vector<char> text(1u << 20);
    const size_t length = g_module.takeCalls(text.data(), text.size());
    EXPECT_LT(length, text.size()) << "the record was cut";
    return text.data();
}

void Script(const char *kind, int result, unsigned port)
{
    g_module.script(kind, result, port);
}

void SetStatistics(const unsigned *values)
{
    g_module.statistics(values);
}

void SetEncoderReport(unsigned width, unsigned height, unsigned fps)
{
    g_module.encoderReport(width, height, fps);
}

// Splits the pairs into two parallel arrays, so entry i of ids belongs to entry i of names. The
// name pointers borrow from list, and the arrays themselves end with this call.
void SetMicrophones(const std::vector<std::pair<uint32_t, std::string>> &list, unsigned failReads)
{
    std::vector<unsigned> ids;
    std::vector<const char *> names;
    for (const auto &m : list) {
        ids.push_back(m.first);
        names.push_back(m.second.c_str());
    }
    g_module.microphones(ids.data(), names.data(), list.size(), failReads);
}

void SetSpeakers(const std::vector<std::pair<uint32_t, std::string>> &list)
{
    std::vector<unsigned> ids;
    std::vector<const char *> names;
    for (const auto &m : list) {
        ids.push_back(m.first);
        names.push_back(m.second.c_str());
    }
    g_module.speakers(ids.data(), names.data(), list.size());
}

void RecordMicEnables(bool on)
{
    g_module.recordMicEnables(on ? 1 : 0);
}

void SetVirtualCameras(const std::string &list)
{
    g_module.virtualCameras(list.c_str());
}

// The last argument tells a null buffer (0) from an empty one (1 with size 0), which the size
// alone could not do.
void SetSnapshot(const std::vector<uint8_t> *buffer)
{
    g_module.snapshot(buffer != nullptr ? buffer->data() : nullptr, buffer != nullptr ? buffer->size() : 0u,
                      buffer != nullptr ? 1 : 0);
}

// Flattens each entry into four consecutive words: type, width, height, blocksPs. The count passed
// is that of entries, not words, so two entries send eight words and a count of 2.
void SetEncoderCapability(const std::vector<EncoderEntry> &entries)
{
    std::vector<unsigned> words;
    for (const EncoderEntry &e : entries) {
        words.insert(words.end(), {e.type, e.width, e.height, e.blocksPs});
    }
    g_module.encoderCapability(words.data(), entries.size());
}

void SetEncoderCapabilityUnreadable()
{
    g_module.encoderCapability(nullptr, 0u);
}

std::vector<uint8_t> LastLocalAddress()
{
    // Filled with zeros first, so bytes that the module does not write read as 0.
    std::vector<uint8_t> record(112u, 0u);
    g_module.lastLocalAddress(record.data(), record.size());
    return record;
}

int Raise(const char *what, uint32_t deviceId, uint32_t a, uint32_t b, const std::string &text)
{
    return g_module.raise(what, deviceId, a, b, text.c_str());
}

// Appends to what the record already holds, so it can be called once for each piece taken. A line
// "param 0x1170001 0x5 {...}" goes to lines in full, to script as "param 0x1170001 0x5", and its
// parsed document to docs under {0x1170001, 0x5}.
void Record::Add(const std::string &text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start of the line. Lines dropped here are in
        // none of the lists, so Count cannot find them and waiting for them would time out.
        if (line.rfind("encoder capability", 0) == 0 || line.rfind("device info", 0) == 0) {
            continue;
        }
        lines.push_back(line);
        if (line.rfind("param ", 0) == 0) {
            std::istringstream words(line);
            std::string word, id, type;
            words >> word >> id >> type;
            std::string doc;
            // Takes all that remains of the line, so spaces inside the document are kept. The
            // document itself must be on one line, since the record is split at line ends.
            std::getline(words, doc);
            Json::Value value;
            Json::CharReaderBuilder builder;
            std::string errors;
            std::istringstream docIn(doc);
            // A document that does not parse fails the test, but the value is still stored, which
            // keeps the positions of later documents in step with their requests.
            EXPECT_TRUE(Json::parseFromStream(builder, docIn, &value, &errors)) << line;
            docs[{std::stoul(id, nullptr, 16), std::stoul(type, nullptr, 16)}].push_back(value);
            script.push_back("param " + id + " " + type);
        } else if (line.rfind("crypto ", 0) == 0) {
            crypto.push_back(line);
            // The search starts at 7, just past "crypto ", and so finds the space after the id:
            // "crypto 0x12 abc" is cut at 11 to "crypto 0x12". Without a second space the whole
            // line is kept.
            script.push_back(line.substr(0, line.find(' ', 7)));
        } else {
            script.push_back(line);
        }
    }
}

size_t Record::Count(const std::string &prefix) const
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; }));
}

// Returns a reference: either to a shared null value, for an unknown key or an index past the end,
// or into docs, where a later Add may move the documents and leave it dangling.
const Json::Value &Record::Doc(uint32_t id, uint32_t type, size_t i) const
{
    static const Json::Value none;
    auto found = docs.find({id, type});
    return found != docs.end() && i < found->second.size() ? found->second[i] : none;
}

std::vector<Json::Value> Record::Docs(uint32_t id, uint32_t type) const
{
    auto found = docs.find({id, type});
    return found != docs.end() ? found->second : std::vector<Json::Value>{};
}

// Polls for up to 30 seconds and adds each piece to the same record, since the module hands out a
// line only once. Lines that arrive with the last piece are kept too, so there may be more than n
// matches. On a timeout the test fails but what was collected is returned.
Record RecordUntil(const std::string &prefix, size_t n)
{
    Record r;
    EXPECT_TRUE(vyra::test::WaitFor([&] {
        r.Add(TakeCalls());
        return r.Count(prefix) >= n;
    }, 30000)) << prefix << " x " << n;
    return r;
}

Record RecordUntilStarts(size_t n)
{
    return RecordUntil("start ", n);
}

}  // namespace realmedia
}  // namespace projtest
