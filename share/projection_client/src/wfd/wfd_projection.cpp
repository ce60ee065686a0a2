// Wi-Fi Direct projection: whether this PC may use it, the client started in the background,
// the nearby codes reported every second, a typed code's device found and either reached over
// the ordinary network or paired, the link's loss ending the projection, and TCP port 7236
// held while a pairing is set up.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "code_lookup.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "vyra_wlan.h"
#include "wfd_loader.h"

namespace {

// Runs Wi-Fi Direct on worker threads around the WifiDirectClientLoad singleton.
// ProjectionClientWfdInit starts InitThread, which waits for a wireless adapter, starts the client
// and then starts the radio monitor and the code reporter. ProjectionClientWfdFindDeviceByCode
// stores a matched device in the loader and starts DetectThread, which probes the ordinary network
// and pairs only if that fails, with the port guard running. Stop sets the flags and wakes the
// sleepers; Uninit also joins every worker before the library is unloaded.
constexpr uint32_t kInitTries = 4u;
// The wait follows each failed try, the last included, so InitThread gives up after 4 x 30 s, two
// minutes.
constexpr uint32_t kInitWaitS = 30u;
constexpr uint32_t kMonitorWaitS = 5u;
constexpr uint32_t kCodesWaitS = 1u;
// Counts the codes and their commas, but not the closing NUL.
constexpr uint32_t kCodeListMax = 102400u;
constexpr uint16_t kDetectPort = 1444u;
constexpr uint32_t kDetectWaitMs = 2000u;
constexpr uint16_t kMiracastPort = 7236u;
// 900 rounds of 50 ms hold the port for about 45 s after a connection was accepted.
constexpr uint32_t kGuardRounds = 900u;
constexpr uint32_t kGuardStepMs = 50u;
constexpr uint32_t kAirStatusEnd = 4u;
constexpr uint32_t kDiscoverPairFailed = 30u;
constexpr uint32_t kCodeMaskLen = 9u;
constexpr uint32_t kAddrMaskLen = 40u;

// Every worker thread is joined before the client library is unloaded: none runs inside it then.
struct Workers {
    // Guards the thread list only; the flags and the round counter are atomic and are used without
    // it.
    std::mutex mu;
    std::list<std::thread> threads;
    std::atomic<bool> running{true};
    // Claimed by ProjectionClientWfdStartGuard before the thread exists, and released by the guard
    // itself when it ends or by the starter when the thread could not be created.
    std::atomic<bool> guardRunning{false};
    std::atomic<uint32_t> guardRounds{0};
};
// Never destroyed: destroying a list that still holds a joinable std::thread would terminate the
// process.
Workers &W()
{
    static Workers *w = new Workers;
    return *w;
}

// Starts that the tests make fail, as the system does when it has no thread left to give.
std::atomic<uint32_t> g_failStarts{0};

// A finished thread stays in the list until ProjectionClientWfdUninit joins it. Workers call this
// too, so nobody may join them while holding the mutex.
bool Spawn(void (*fn)())
{
    Workers &w = W();
    std::lock_guard<std::mutex> hold(w.mu);
    uint32_t fail = g_failStarts.load();
    // Takes one from the counter without going below zero; a lost race reloads fail and tries
    // again. With a count of 2, the next two starts fail and the third runs.
    while (fail > 0u && !g_failStarts.compare_exchange_weak(fail, fail - 1u)) {
    }
    try {
        if (fail > 0u) {
            // Thrown inside the try block, so a simulated failure takes the same path as a real
            // one from the thread constructor.
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        w.threads.emplace_back(fn);
    } catch (...) {
        PC_LOGE("create thread failed");
        return false;
    }
    return true;
}

// The buffer starts zeroed, so the result is an empty text if the masking call writes nothing.
std::string MaskCode(const std::string &code)
{
    char out[kCodeMaskLen] = {0};
    (void)ProjectionClientMaskCodeForLog(code.c_str(), static_cast<uint32_t>(code.size()), out, sizeof(out));
    return out;
}

std::string MaskAddr(const std::string &addr)
{
    char out[kAddrMaskLen] = {0};
    (void)ProjectionClientMaskAddressForLog(addr.c_str(), static_cast<uint32_t>(addr.size()), out, sizeof(out));
    return out;
}

bool SupportCheck()
{
    struct utsname u;
    unsigned major = 0;
    unsigned minor = 0;
    // Release "5.15.0-91" gives 5 and 15. The version is only logged; failing to read it does not
    // rule the computer out.
    if (uname(&u) == 0 && std::sscanf(u.release, "%u.%u", &major, &minor) == 2) {
        PC_LOGI("platform name [%s], version [%u.%u], arch [%u], page [%u]", u.sysname, major, minor,
                static_cast<unsigned>(sizeof(void *) * 8u), static_cast<unsigned>(sysconf(_SC_PAGESIZE)));
    } else {
        PC_LOGE("result error");
    }
    // Wi-Fi Direct needs the system's wireless support.
    if (VyraWlanFeatureLevel() == 0u) {
        PC_LOGE("This computer system is not supported");
        return false;
    }
    std::string text;
    if (GetHardwareAndAdapterText(&text)) {
        PC_LOGE("This computer is in black List%s", text.c_str());
        return false;
    }
    PC_LOGI("%s", text.c_str());
    return true;
}

// Runs when the client reports a link change. On a loss it asks for the connection to be closed,
// disables the virtual devices, reports the share status and lets the watcher resume. A request
// that cannot be posted is only logged, so the remaining steps still run.
int LinkStatus(bool connected)
{
    if (connected) {
        PC_LOGI("Wifi direct connection status change true");
        return 0;
    }
    PC_LOGI("Wifi direct connection status change false");
    PC_LOGI("App notify to disconnect projection.");
    uint32_t ret = ProjectionClientPostRequest(PROJECTION_MSG_CLOSE_CONNECTION, 0u, nullptr, 0u, 1u);
    if (ret != 0u) {
        PC_LOGE("send msg fail: %u", ret);
    }
    ProjectionClientDisableVirtualDevices();
    (void)ProjectionClientNotifyShareStatus(3u, 2u);
    WifiDirectClientLoad *l = WifiDirectClientLoad::GetInstance();
    if (l != nullptr && l->IsInitialized()) {
        l->ResumeWatcher();
    }
    return 0;
}

// Publishes the radio state every 5 s for the code reporter and the code search, and logs only
// changes. While monitoring is disabled, the last published state stays in force.
void MonitorThread()
{
    WifiDirectClientLoad *l = WifiDirectClientLoad::GetInstance();
    bool first = true;
    bool last = false;
    while (W().running.load()) {
        if (l->MonitorEnabled()) {
            const bool on = ProjectionClientWlanIsOn();
            if (on != last || (first && on)) {
                PC_LOGI("wifi turn %s", on ? "on" : "off");
            }
            first = false;
            last = on;
            l->SetWifiOn(on);
        }
        l->WaitFor(kWfdThreadMonitor, kMonitorWaitS);
    }
}

void CodeListThread()
{
    WifiDirectClientLoad *l = WifiDirectClientLoad::GetInstance();
    while (W().running.load()) {
        if (l->NearbySearch()) {
            std::vector<std::string> codes;
            // With the radio off the list stays empty but is still posted, so the application is
            // told that there are no codes.
            if (l->WifiOn()) {
                l->CheckWatcher();
                codes = l->GetCodes();
            }
            const std::string text = ProjectionClientWfdJoinCodes(codes);
            // Includes the NUL, so an empty list is posted with length 1.
            const uint32_t len = static_cast<uint32_t>(text.size() + 1u);
            (void)ProjectionClientPostEvent(CORVALINK_ON_WFD_CODE_LIST, len, 0u, 0u, text.c_str(), len, 0u);
        }
        l->WaitFor(kWfdThreadCodes, kCodesWaitS);
    }
}

void InitThread()
{
    WifiDirectClientLoad *l = WifiDirectClientLoad::GetInstance();
    // Stop clears the running flag and cuts the wait short, so the loop ends without using up its
    // tries.
    for (uint32_t n = 1; n <= kInitTries && W().running.load(); ++n) {
        PC_LOGI("App inits Wi-Fi Direct %u times.", n);
        if (ProjectionClientWlanInterfaceCount() == 0u) {
            PC_LOGI("Wireless adapter isn't available.");
            l->WaitFor(kWfdThreadInit, kInitWaitS);
            continue;
        }
        PC_LOGI("Wireless adapter is available.");
        l->Init();
        l->SetStatusFunc(LinkStatus);
        // Both threads start whatever Init achieved; while the client is not initialised, the
        // loader answers them with empty results.
        Spawn(MonitorThread);
        Spawn(CodeListThread);
        return;
    }
}

// The window the system shows while a display is projected to over Wi-Fi Direct: this
// platform has none, so there is nothing to close.
bool CloseWirelessDisplayToolbar() { return false; }

// Occupies the Miracast port: it accepts a single connection and keeps that and the listener open
// until the rounds run out, the air status reaches its end value or a stop comes. If the socket
// cannot be set up, accepted stays false, the counting loop is skipped and only the cleanup runs.
void GuardThread()
{
    Workers &w = W();
    w.guardRounds.store(0u);
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int conn = -1;
    bool accepted = false;
    if (listener < 0) {
        PC_LOGE("Create socket failed.");
    } else {
        // SO_REUSEADDR lets the bind succeed while connections of an earlier guard still linger in
        // TIME_WAIT.
        int one = 1;
        (void)setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(kMiracastPort);
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0) {
            PC_LOGE("Bind socket failed.");
        } else if (listen(listener, SOMAXCONN) != 0) {
            PC_LOGE("Listen socket failed.");
        } else {
            PC_LOGI("Listening on port 7236... begin");
            // One incoming connection, waited for without a limit but never past a stop.
            while (w.running.load() && !accepted) {
                pollfd p{listener, POLLIN, 0};
                // Polling in steps of 100 ms lets the thread notice a stop soon, where a blocking
                // accept would hold up the join in Uninit. The time divisor does not shorten this
                // step.
                if (poll(&p, 1, 100) > 0) {
                    conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                    accepted = conn >= 0;
                    if (!accepted) {
                        PC_LOGE("Accept socket failed.");
                        break;
                    }
                }
            }
            if (accepted) {
                PC_LOGI("Listening on port 7236... Success");
            }
        }
    }
    // A new pairing sets the counter back to 0 from another thread: at round 600, 30 s in, the
    // guard then has its full 45 s again.
    while (accepted && w.running.load() && w.guardRounds.load() < kGuardRounds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ProjectionClientWfdScaledMs(kGuardStepMs)));
        w.guardRounds.fetch_add(1u);
        if (CloseWirelessDisplayToolbar()) {
            PC_LOGI("The window is closed...");
            break;
        }
        if (ProjectionClientGetAirStatus() == kAirStatusEnd) {
            // Filling the counter makes the loop condition false at its next test.
            w.guardRounds.store(kGuardRounds);
        }
    }
    PC_LOGI("Jump out of the loop");
    if (conn >= 0) {
        close(conn);
    }
    if (listener >= 0) {
        close(listener);
    }
    // Cleared only after both sockets are closed, so the next guard does not meet this one's
    // listener on the port.
    w.guardRunning.store(false);
}

}  // namespace

void ProjectionClientWfdStartGuard(void)
{
    PC_LOGI("Enter createMiracastCheckThread");
    Workers &w = W();
    // The exchange tests and claims the flag in one step, so two pairings at the same moment
    // cannot both start a guard.
    if (w.guardRunning.exchange(true)) {
        w.guardRounds.store(0u);
        return;
    }
    PC_LOGI("Start ban miracast thread.");
    // A guard that never started must not hold back the next pairing's guard.
    if (!Spawn(GuardThread)) {
        PC_LOGE("Start ban miracast thread failed.");
        w.guardRunning.store(false);
    }
}

void ProjectionClientWfdSeamFailThreadStarts(uint32_t count)
{
    g_failStarts.store(count);
}

namespace {

// A TCP connection to the code's address on port 1444 within 2 s: the device is on this network.
bool DetectNetwork(const std::string &addr)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(kDetectPort);
    // Accepts a dotted IPv4 address only; a host name, an IPv6 address or an empty text ends the
    // probe here.
    if (inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1) {
        PC_LOGE("DetectNetwork fail");
        return false;
    }
    // Non-blocking, so connect returns at once with EINPROGRESS and the poll below sets the time
    // limit, not the system's much longer connect timeout.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) {
        PC_LOGE("Network detecting socket creates failed: 0x%x", static_cast<unsigned>(errno));
        return false;
    }
    bool ok = false;
    if (connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        int r = poll(&p, 1, static_cast<int>(ProjectionClientWfdScaledMs(kDetectWaitMs)));
        int err = 0;
        socklen_t len = sizeof(err);
        // A failed connect makes the socket writable as well, so SO_ERROR decides: a refused
        // connection has r > 0 but a non-zero err.
        if (r > 0 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
            ok = true;
        } else if (r == 0) {
            PC_LOGE("Detecting socket selects timeout ret:%d errorno:0x%x", r, static_cast<unsigned>(errno));
        } else {
            PC_LOGE("Detecting socket selects failed, ret:%d errorno:0x%x", r, static_cast<unsigned>(err));
        }
    }
    if (ok) {
        PC_LOGI("Detecting socket %d can write", s);
    } else {
        PC_LOGE("DetectNetwork timeout");
    }
    // The connection was only a probe and is closed on either outcome; nothing is sent over it.
    close(s);
    if (ok) {
        PC_LOGI("Detecting socket close suscess");
    }
    return ok;
}

// Works on its own copy of the lookup. If the address answers, the mode is 0 and no pairing takes
// place; otherwise the device is paired and the mode becomes 1. Either success ends in
// ProjectionClientAddP2pAddress, and a failed pairing is reported as a discover result.
void DetectThread()
{
    WifiDirectClientLoad *l = WifiDirectClientLoad::GetInstance();
    const WifiDirectClientLoad::Lookup look = l->GetLookup();
    if (DetectNetwork(look.codeAddress)) {
        l->SetNetworkMode(0u);
        PC_LOGI("App will not connect Wi-Fi Direct.");
        ProjectionClientAddP2pAddress();
    } else {
        // Started before the pairing call, so the guard is already being set up while RunPair
        // works.
        ProjectionClientWfdStartGuard();
        if (l->RunPair(look.deviceId, look.code)) {
            /* The mode is in place before the lines that report it. */
            l->SetNetworkMode(1u);
            PC_LOGI("RunPair Successful");
            PC_LOGI("App connects Wi-Fi Direct successfully.");
            ProjectionClientAddP2pAddress();
        } else {
            PC_LOGI("App connects Wi-Fi Direct failed.");
            // The code search paused the watcher, so a failed pairing has to let it run again.
            l->ResumeWatcher();
            DiscoverResult rec;
            // The failure has no device to describe, so the record goes out with every field zero.
            std::memset(&rec, 0, sizeof(rec));
            (void)ProjectionClientNotifyDiscoverResult(kDiscoverPairFailed, &rec, CORVALINK_ON_DISCOVER_RESULT);
        }
    }
    l->SetLookup(WifiDirectClientLoad::Lookup());
}

WifiDirectClientLoad *Loader()
{
    WifiDirectClientLoad *l = WifiDirectClientLoad::GetInstance();
    if (l == nullptr) {
        PC_LOGE("wfdClient is null.");
    }
    return l;
}

}  // namespace

// Codes "12" and "345" give "12,345,". A code is never cut: after 102394 bytes one of 5 characters
// still fits exactly, while one of 6 ends the list, even if a shorter one follows.
std::string ProjectionClientWfdJoinCodes(const std::vector<std::string> &codes)
{
    std::string text;
    for (const std::string &c : codes) {
        if (text.size() + c.size() + 1u > kCodeListMax) {
            PC_LOGI("Code list len is %u.", static_cast<unsigned>(text.size()));
            break;
        }
        text += c + ",";
    }
    return text;
}

// Returns before the client is up, since InitThread does the work; IsInitialized turns true only
// once the client has started.
void ProjectionClientWfdInit(void)
{
    WifiDirectClientLoad *l = Loader();
    if (l == nullptr || !SupportCheck()) {
        return;
    }
    if (l->IsInitialized()) {
        PC_LOGI("App has inited Wi-Fi Direct");
        return;
    }
    PC_LOGI("App starts to init Wi-Fi Direct");
    // Both flags must be reset before the thread starts, because an earlier Stop left them set to
    // end every loop and wait.
    W().running.store(true);
    l->SetStopping(false);
    Spawn(InitThread);
}

// Zero opens the search and any other value closes it. The result is 0 even when the client is not
// initialised; the flag is then kept for later.
uint32_t ProjectionClientWfdSetNearbySearch(uint32_t value)
{
    WifiDirectClientLoad *l = Loader();
    if (l == nullptr) {
        return 1u;
    }
    if (value == 0u) {
        // The flag goes first, because ResumeWatcher does nothing while nearby search is closed.
        l->SetNearbySearch(true);
        l->ResumeWatcher();
    } else {
        l->SetNearbySearch(false);
        l->PauseWatcher();
    }
    return 0u;
}

uint32_t ProjectionClientWfdSetNetworkMode(uint32_t value)
{
    WifiDirectClientLoad *l = Loader();
    if (l == nullptr) {
        return 1u;
    }
    // Sets the P2P network flag only. ProjectionClientWfdGetNetworkMode reads a different value,
    // the one that DetectThread and the code search set.
    l->SetP2pNetworkMode(value == 1u);
    return 0u;
}

uint32_t ProjectionClientWfdGetNetworkMode(void)
{
    WifiDirectClientLoad *l = Loader();
    return l != nullptr ? l->NetworkMode() : 0u;
}

uint32_t ProjectionClientWfdGetPeerAddress(char *buf, uint32_t size)
{
    if (buf == nullptr || size == 0u) {
        return 1u;
    }
    buf[0] = '\0';
    WifiDirectClientLoad *l = Loader();
    if (l == nullptr || !l->IsInitialized()) {
        return 1u;
    }
    const std::string peer = l->GetPeerAddress();
    // An address that does not fit is refused, not cut: 15 characters need a buffer of 16. The
    // caller then finds the empty text set above.
    if (peer.empty() || peer.size() >= size) {
        return 1u;
    }
    std::memcpy(buf, peer.c_str(), peer.size() + 1u);
    return 0u;
}

void ProjectionClientWfdResumeWatcher(void)
{
    WifiDirectClientLoad *l = Loader();
    if (l != nullptr && l->IsInitialized()) {
        l->ResumeWatcher();
    }
}

void ProjectionClientWfdUnconnect(void)
{
    WifiDirectClientLoad *l = Loader();
    if (l != nullptr && l->IsInitialized()) {
        l->Unconnect();
    }
}

// True means that a detection thread was started, not that the device was reached; that outcome
// follows later from DetectThread. False means that nothing was started.
bool ProjectionClientWfdFindDeviceByCode(const char *addr, const char *code)
{
    WifiDirectClientLoad *l = Loader();
    if (l == nullptr) {
        return false;
    }
    const std::string a = addr != nullptr ? addr : "";
    const std::string c = code != nullptr ? code : "";
    if (a.empty() || c.empty()) {
        PC_LOGE("param1 or param2 is empty. %u, %u.", static_cast<unsigned>(a.size()), static_cast<unsigned>(c.size()));
        return false;
    }
    if (!l->IsInitialized()) {
        PC_LOGE("wfdClient did not init.");
        return false;
    }
    if (!l->WifiOn()) {
        PC_LOGE("wifi is close.");
        return false;
    }
    PC_LOGI("InputCode[%s] CodeAddress[%s]", MaskCode(c).c_str(), MaskAddr(a).c_str());
    WifiDirectClientLoad::Lookup look;
    look.code = c;
    look.codeAddress = a;
    const WifiDirectMatch m = l->MatchDevice(c);
    // Paused whether or not a device matched. A failed thread start, a failed pairing or a lost
    // link resumes it, as does ProjectionClientWfdResumeWatcher.
    l->PauseWatcher();
    if (m.deviceId.empty()) {
        l->SetNetworkMode(0u);
        PC_LOGI("App doesn't find nearby devices.");
        return false;
    }
    PC_LOGI("App finds nearby devices.");
    look.deviceId = m.deviceId;
    look.deviceName = m.deviceName;
    // Stored before the thread starts, because DetectThread reads it as its first step.
    l->SetLookup(look);
    if (!Spawn(DetectThread)) {
        // Nothing will detect or pair this device: found but not usable, the same as not found.
        PC_LOGE("App can't start Wi-Fi Direct detection.");
        l->SetLookup(WifiDirectClientLoad::Lookup());
        l->SetNetworkMode(0u);
        l->ResumeWatcher();
        return false;
    }
    return true;
}

// Does not wait for the workers. The flags are set before WakeAll, so a woken thread finds its
// loop condition false and ends.
void ProjectionClientWfdStop(void)
{
    W().running.store(false);
    WifiDirectClientLoad *l = WifiDirectClientLoad::GetInstance();
    if (l != nullptr) {
        l->SetStopping(true);
        l->RequestCancelPair();
        l->WakeAll();
    }
}

// Must not run on one of the worker threads, since a thread cannot join itself.
void ProjectionClientWfdUninit(void)
{
    PC_LOGI("App starts to uninit Wi-Fi Direct");
    ProjectionClientWfdStop();
    // Every worker has ended before the client and its library go.
    for (;;) {
        std::list<std::thread> threads;
        {
            std::lock_guard<std::mutex> hold(W().mu);
            // The threads are moved out under the lock and joined without it, because a worker
            // being joined may call Spawn and need the lock. The first round may take InitThread
            // while it adds the monitor and code threads; the next round joins those, and an empty
            // list ends the loop.
            threads.swap(W().threads);
        }
        if (threads.empty()) {
            break;
        }
        for (std::thread &t : threads) {
            if (t.joinable()) {
                t.join();
            }
        }
    }
    WifiDirectClientLoad *l = WifiDirectClientLoad::GetInstance();
    if (l != nullptr) {
        l->Uninit();
    }
}
