/*
 * Runs the projection library, the media-control server and the media-process service in one
 * process on one bus, and gives test programs the helpers to drive them. StartServices brings the
 * parts up in dependency order, StartSession then puts the run's addresses and ports into the
 * session, and OpenMirror and WriteByomCameraCaps write the state a device would leave. The log
 * sinks feed one locked list through KeepLine, which PrintLinesOnFailure prints. Server records
 * are read by running a function on the server's own task, and UDP ports are probed by trial binds
 * and through the process's descriptors.
 */
#include "road_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "loopback_service.h"
#include "media_capability.h"
#include "media_logger.h"
#include "media_server.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "mediapro_toolkit_internal.h"
#include "mirror_cast.h"
#include "mirror_session.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "session_values.h"
#include "share_session_setup.h"
#include "vyra_crypto_rtp.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediaprocess_proc_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_msg.h"
#include "vyra_test_wait.h"

namespace projtest {
namespace road {
namespace {

constexpr char kBusName[] = "sysctrl";
constexpr size_t kMostLines = 200000u;

// Guards both the kept lines and the report list.
std::mutex g_linesLock;
// A heap object behind a reference has no destructor run at exit, so the detached service thread
// can still add lines while the process ends.
std::vector<std::string> &g_lines = *new std::vector<std::string>;   // written until exit
std::vector<void (*)(FILE *)> &g_reports = *new std::vector<void (*)(FILE *)>;

void ServerLine(MediaLogger::Level, const char *function, const char *, int, const char *text)
{
    KeepLine(std::string("server ") + function + "|" + text);
}

void ServiceLine(uint16_t, const char *text)
{
    KeepLine(std::string("service ") + text);
}

void CryptoLine(const char *format, ...)
{
    // Longer messages are cut to 1023 characters, and vsnprintf still terminates them.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    KeepLine(std::string("crypto ") + text);
}

void LibraryLine(uint32_t, const char *, uint32_t, const char *text)
{
    // SawLibraryLine recognises the library's lines by this exact prefix, so the two must change
    // together.
    KeepLine(std::string("client ") + text);
}

int IgnoreEvent(uint32_t, const char *)
{
    return 0;
}

// Whether a UDP socket can have the port on the wildcard address: false while anyone holds it on
// any address (no address reuse asked, so a holder with it does not pass either).
bool FreeEverywhere(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A failure to create the socket counts as not free, which makes the caller try another port.
    if (fd < 0) {
        return false;
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_ANY);
    // The probe socket is closed right away, so the answer holds for this moment only and reserves
    // nothing.
    const bool free = bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)) == 0;
    close(fd);
    return free;
}

}  // namespace

void KeepLine(std::string line)
{
    std::lock_guard<std::mutex> guard(g_linesLock);
    if (g_lines.size() < kMostLines) {
        g_lines.push_back(std::move(line));
    }
}

void TapLibraryLines(bool on)
{
    ProjectionClientLogSeamSetTap(on ? LibraryLine : nullptr);
}

bool SawLibraryLine(const std::string &part)
{
    std::lock_guard<std::mutex> guard(g_linesLock);
    for (const std::string &l : g_lines) {
        // rfind with position 0 matches only at the start of the line, so the same text in a line
        // tagged "server " does not count.
        if (l.rfind("client ", 0) == 0 && l.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void AddToReport(void (*print)(FILE *to))
{
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_reports.push_back(print);
}

void PrintLinesOnFailure(const char *anyRunVariable, bool toFile)
{
    const char *anyRun = anyRunVariable != nullptr ? std::getenv(anyRunVariable) : nullptr;
    // A passing run prints only if the variable exists, and an empty value counts as existing.
    // HasFailure covers non-fatal failures too.
    if (!::testing::Test::HasFailure() && anyRun == nullptr) {
        return;
    }
    // The file is opened only when asked for and named. If it cannot be opened, or a failed run
    // has no variable set, the output goes to stderr.
    FILE *out = toFile && anyRun != nullptr ? std::fopen(anyRun, "w") : nullptr;
    FILE *to = out != nullptr ? out : stderr;
    std::lock_guard<std::mutex> guard(g_linesLock);
    for (const std::string &l : g_lines) {
        std::fprintf(to, "%s\n", l.c_str());
    }
    // Reports run while the lines' lock is held, so a report function must not call KeepLine,
    // SawLibraryLine or AddToReport: the mutex is not recursive and the call would hang.
    for (void (*print)(FILE *) : g_reports) {
        print(to);
    }
    if (out != nullptr) {
        std::fclose(out);
    }
}

void StartServices(const vyra::test::TempDir &dir, const Services &services)
{
    // The sinks are installed before anything starts, so the start-up lines are in the report as
    // well.
    MediaLogger::LogInit(ServerLine);
    MediaProLogSetTapForTest(ServiceLine);
    CryptoSetPrintFunc(CryptoLine);
    const int waitMs = services.waitMs;
    ASSERT_EQ(OsMsgInit(kBusName), 0u);
    // Nothing joins this thread; the service runs in it until the process ends. The wait below
    // keeps the rest of the start from running before the service answers.
    std::thread([] { (void)VyraMediaProcessTaskMain(); }).detach();
    ASSERT_TRUE(vyra::test::WaitFor(rtp_test::ServiceAnswers, waitMs)) << "the media-process service";
    const std::string cfg = dir / "cfg";
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    {
        // The inner scope closes the stream, which flushes the list to disk before the server is
        // started. Plug-ins a.so and b.so give <r><lib>a.so</lib><lib>b.so</lib></r>; names are
        // written unescaped, so they must not contain XML special characters.
        std::ofstream list(cfg + "/mediacontrol/library/library.xml");
        list << "<r>";
        for (const std::string &p : services.plugins) {
            list << "<lib>" << p << "</lib>";
        }
        list << "</r>";
    }
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    if (services.video) {
        services.video(cfg);
        // A fatal assertion inside the callback returns only from the callback, so the failure has
        // to be checked here to stop the start.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    ASSERT_EQ(MediaSrvMsgInit(), 0);
    MediaCapabilityInit(0);
    ASSERT_EQ(MediaInitialize("./"), 0);
    // Each poll calls the initialisation again until it answers 2.
    ASSERT_TRUE(vyra::test::WaitFor([] { return VyraMediaInitialize(IgnoreEvent) == 2; }, waitMs));
}

void StartSession(const char *localAddr, uint16_t localPort, const char *deviceAddr, uint16_t devicePort)
{
    uint32_t id = 0u;
    projtest::InitAndStartShareSession(&id);
    // The helper's fatal assertions end only the helper. Without this check the code below would
    // go on with a session that did not start.
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    // Held over all the writes, so a reader that takes the same lock sees the addresses and ports
    // of one run together.
    std::lock_guard<std::mutex> guard(h->textLock);
    std::snprintf(h->localAddr, sizeof(h->localAddr), "%s", localAddr);
    std::snprintf(h->connectAddr.addrText, sizeof(h->connectAddr.addrText), "%s", deviceAddr);
    if (localPort != 0u) {
        h->localRtpPort = localPort;
    }
    h->remoteRtpPort = devicePort;
}

// CountingKeys(0x10, 0x80, 0xA0) gives a key of 0x10 to 0x2F, an IV of 0x80 to 0x8F and an AAD of
// 0xA0 to 0xAF. The cast wraps past 0xFF, so a key from 0xF8 continues with 0x00 at its ninth
// byte.
roompeer::AirKeys CountingKeys(uint8_t key0, uint8_t iv0, uint8_t aad0)
{
    roompeer::AirKeys k;
    k.cipher = roompeer::kAirGcm;
    for (uint32_t i = 0; i < 32u; ++i) {
        k.key.push_back(uint8_t(key0 + i));
    }
    for (uint32_t i = 0; i < 16u; ++i) {
        k.iv.push_back(uint8_t(iv0 + i));
        k.aad.push_back(uint8_t(aad0 + i));
    }
    return k;
}

void WriteKeyBlock(MediaKeyBlock &block, const roompeer::AirKeys &keys)
{
    // The copies have fixed sizes and no length check: the caller must supply at least 32 key
    // bytes and 16 each of IV and AAD, as CountingKeys does. The block's index is left as it was.
    std::memcpy(block.key[0], keys.key.data(), 32u);
    std::memcpy(block.key[1], keys.key.data(), 32u);
    std::memcpy(block.iv, keys.iv.data(), 16u);
    std::memcpy(block.aad, keys.aad.data(), 16u);
}

uint16_t OpenMirror(const roompeer::AirKeys &keys, uint8_t sessionIndex)
{
    const uint16_t mux = roompeer::MakeMuxId(false, 1u, sessionIndex, false);
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    {
        // Keys and index change under one hold of the lock, so a reader that takes it never sees
        // new keys with the old index.
        std::lock_guard<std::mutex> lock(ProjectionClientCtrlChannelLock());
        WriteKeyBlock(m->mirrorKeyBlock, keys);
        m->mirrorKeyBlock.index = 0;
    }
    ProjectionClientInitCapabilities();
    // EXPECT is used because googletest's ASSERT macros need a void function and this one returns
    // the id. The steps after a failure therefore still run.
    EXPECT_EQ(AirCM_SetMirrorCastCommonCaps(), 0u);
    EXPECT_TRUE(ProjectionClientWithMirrorBlock([mux](MirrorBasic &b) {
        b.decoder.rtpMultiplexId = mux;
        // Setting the lowest bit gives the neighbouring id: 0x1A40 becomes 0x1A41. The two differ
        // only when the RTP id is even.
        b.decoder.rtcpMultiplexId = uint16_t(mux | 1u);
    }));
    EXPECT_EQ(ProjectionClientOpenMirrorChannel(), 0u);
    return mux;
}

void WriteByomCameraCaps()
{
    // Zeroed first, so fields not named below are passed as 0.
    ByomRecvParams p{};
    p.videoCodecType = 1u;
    p.profile = 100u;  // H.264 High
    p.level = 301u;
    p.width = kByomCameraWidth;
    p.height = kByomCameraHeight;
    p.frameRate = 30u;
    p.bandwidth = 4096u;
    p.fecs = 0u;
    p.audio.codecType = 4u;
    p.audio.channels = 2u;
    p.audio.sampleRate = 48000u;
    WriteByomCapsParam(&p);
}

void OnServerTask(const std::function<void()> &read)
{
    SyncCallback callback;
    callback.SetCallback(read);
    callback.Run();
}

int StreamState(uint32_t stream)
{
    int state = -1;
    OnServerTask([&] {
        // The stream pointer is used only inside the task and just the number leaves it. Capturing
        // state by reference works because OnServerTask returns after the function has run.
        MediaStream *s = IMediaStream::QueryStreamById(stream);
        state = s != nullptr ? static_cast<int>(s->RunStatus()) : -1;
    });
    return state;
}

bool StepUntilRunning(uint32_t stream, const std::function<void()> &step, int waitMs)
{
    return vyra::test::WaitFor(
        [&] {
            // The step comes before the check, so the device is stepped at least once even if the
            // stream already runs.
            step();
            return StreamState(stream) == static_cast<int>(IMediaStream::RUNNING);
        },
        waitMs);
}

uint16_t FreePair()
{
    // The loopback pair drawn below the ephemeral range, then held on no other address either.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The qualification matters: an unqualified call would be this function calling itself. A
        // candidate of 20000 is accepted only if 20000 and 20001 can both be bound on the wildcard
        // address. After 200 failed draws the result is 0, which callers have to check for.
        const uint16_t port = rtp_test::FreePair();
        if (port != 0u && FreeEverywhere(port) && FreeEverywhere(static_cast<uint16_t>(port + 1u))) {
            return port;
        }
    }
    return 0u;
}

bool ProgramHoldsPort(uint16_t port)
{
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop and the answer false
    // instead of an exception.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        int type = 0;
        socklen_t typeLen = sizeof(type);
        // Descriptors that are not sockets fail the call, among them the one the iterator itself
        // holds on the folder, and stream sockets fail the type test.
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) != 0 || type != SOCK_DGRAM) {
            continue;
        }
        sockaddr_storage name{};
        socklen_t nameLen = sizeof(name);
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&name), &nameLen) != 0) {
            continue;
        }
        // Stays 0 for other address families, and an unbound socket reports 0 as well, so the
        // question only makes sense for a non-zero port.
        uint16_t bound = 0u;
        if (name.ss_family == AF_INET) {
            bound = ntohs(reinterpret_cast<const sockaddr_in *>(&name)->sin_port);
        } else if (name.ss_family == AF_INET6) {
            bound = ntohs(reinterpret_cast<const sockaddr_in6 *>(&name)->sin6_port);
        }
        if (bound == port) {
            return true;
        }
    }
    return false;
}

}  // namespace road
}  // namespace projtest
