/*
 * The three inspection items of the projection library: reachability of the room device (a ping
 * through the diagnostics service, then the device's two TCP ports), multicast reception (the
 * device's own test, then a datagram received from the group it names) and BYOM readiness.
 *
 * Handlers run on the inspection client's thread, the ping result on the diagnostics client's
 * thread, the device's multicast answer on the control channel's reader thread and the reception
 * test on a thread of its own; the target address and its resolution are shared under one lock.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/json.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ctrl_frame.h"
#include "diagnosis_manager.h"
#include "projection_client_internal.h"
#include "session_records.h"
#include "vyra_om_devm_client.h"
#include "vyra_om_diag_client.h"
#include "vyra_om_inspect_client.h"

namespace {

// Answers three kinds of inspection request with an item name, a status word and a JSON text. A
// result travels by one of two routes: written into the caller's message while the handler runs,
// or sent through SendAsync when it is ready later. Network diagnosis and multicast detection can
// answer "running" first and finish in OnNetDiagResult or in MulticastDetectResultProc and
// ReceptionTest, while BYOM readiness is settled within its handler. The run index ties a ping
// result to the current run, and the shared target and resolution carry addresses from the start
// request to the port tests and the JSON.
constexpr char kMulticastItem[] = "dp_client_multicast_detect_ft";
constexpr char kNetDiagItem[] = "dp_client_net_diag_ft";
constexpr char kByomItem[] = "dp_client_byom_diag_ft";

// Value of g_runIdx while no run is current. OnNetDiagResult refuses a result then, even one whose
// own slot is 255.
constexpr uint8_t kNoRun = 255u;
constexpr uint32_t kPingCount = 8u;
constexpr uint16_t kDiagPorts[] = {1444u, 4999u};
constexpr int kPortWaitMs = 3000;
// An exclusive bound: a group text of 45 characters passes, one of 46 does not. The two limits
// below are inclusive.
constexpr uint32_t kMulticastAddrMax = 46u;
constexpr size_t kCastCodeMax = 63u;
constexpr size_t kEuaAddrMax = 256u;
constexpr size_t kDatagramMax = 1023u;

// The values index kStatusWords, so both lists must keep the same order; Fill refuses 4 and above.
enum InspectStatus : uint32_t { kSuccess = 0, kFail = 1, kRunning = 2, kStop = 3 };
const char *const kStatusWords[] = {"success", "fail", "running", "stop"};

// MulticastCodes holds positions in this table and the code writes them as plain numbers, so a
// word inserted in the middle would change the meaning of every later one. Position 8, "other",
// also stands for any code out of range.
const char *const kMulticastCodes[] = {"supported",      "not_connected", "mirror_control_err",
                                       "multicast_detect_err", "unicast_err", "proj_network_err",
                                       "network_err",    "no_abnormal",   "other"};

// A state of 0 means every tested port accepted a connection; 1 means one did not, or that no port
// was tested. The map holds true for a reachable port and stays empty until the ports are tried.
struct NetDiagResult {
    uint32_t status;
    int32_t netDiagState;
    int32_t portDiagState;
    std::map<uint32_t, bool> ports;
};

// Each field is an index into kMulticastCodes: {0, 5, 4} reads "supported", "proj_network_err",
// "unicast_err".
struct MulticastCodes {
    uint32_t detect;
    uint32_t multicast;
    uint32_t network;
};

std::atomic<uint8_t> g_runIdx{kNoRun};
std::mutex g_targetLock; /* guards the target and its resolution */
std::string g_target;
// Filled only when a projection code was resolved. With an address given directly it stays zeroed,
// and the JSON then reports no addresses.
DiscoverResult g_resolved{};

std::atomic<uint32_t> g_recvTimeoutMs{5000u};
std::atomic<DiagnosisItemsResultTap> g_tap{nullptr};
// Raised before a reception thread is created and lowered as its last step, so a thread that is
// about to start is already counted.
std::atomic<uint32_t> g_receivers{0};

// Target and resolution are cleared together so that one run's addresses do not appear beside
// another's target. It takes g_targetLock itself, and a std::mutex is not recursive, so the caller
// must not hold it.
void ClearTarget()
{
    std::lock_guard<std::mutex> guard(g_targetLock);
    g_target.clear();
    std::memset(&g_resolved, 0, sizeof(g_resolved));
}

/* Fills a result; a text that does not fit is a copy failure and leaves the result unset. */
bool Fill(InspectItemResult *out, const char *name, uint32_t status, const std::string &data)
{
    if (status >= sizeof(kStatusWords) / sizeof(kStatusWords[0])) {
        PC_LOGE("no valid status %d", static_cast<int>(status));
        return false;
    }
    // Zeroing the whole result supplies the terminators: the copies below move text without its
    // NUL, and the >= checks on name and detail keep one byte free for it.
    std::memset(out, 0, sizeof(*out));
    if (std::strlen(name) >= sizeof(out->itemName)) {
        PC_LOGE("set inspect name fail ret(%d)", -1);
        return false;
    }
    std::memcpy(out->itemName, name, std::strlen(name));
    std::memcpy(out->result, kStatusWords[status], std::strlen(kStatusWords[status]));
    // The name and status word are already written at this point, so a caller that gets false has
    // to fill the result again. SendAsync and Answer do so with "fail" and an empty detail.
    if (data.size() >= sizeof(out->detail)) {
        PC_LOGE("set inspect data fail ret(%d)", -1);
        return false;
    }
    std::memcpy(out->detail, data.data(), data.size());
    return true;
}

// A detail that is too long is not cut: the result goes out as "fail" with no detail, so the
// receiver still gets an answer.
void SendAsync(const char *name, uint32_t status, const std::string &data)
{
    InspectItemResult res;
    if (!Fill(&res, name, status, data)) {
        PC_LOGE("cp inspect result error");
        (void)Fill(&res, name, kFail, std::string());
    }
    // Loaded once, so that the null check and the call use the same pointer even if the tap is
    // changed meanwhile.
    DiagnosisItemsResultTap tap = g_tap.load();
    if (tap != nullptr) {
        tap(&res);
    }
    (void)VyraOmInspectSendResult(&res);
}

// The text need not be NUL-terminated: parsing ends at len or at the first NUL, whichever comes
// first. A root that is not an object, such as [1], is refused, because the callers look up keys
// in it and JsonCpp does not allow that on an array.
bool ParseStrict(const char *text, uint32_t len, Json::Value *root)
{
    Json::CharReaderBuilder b;
    Json::CharReaderBuilder::strictMode(&b.settings_);
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    const size_t n = strnlen(text, len);
    std::string errs;
    return reader->parse(text, text + n, root, &errs) && root->isObject();
}

/* ---- network diagnosis ---- */

std::string NetDiagJson(const NetDiagResult &r)
{
    Json::Value root(Json::objectValue);
    root["netDiagState"] = r.netDiagState;
    root["portDiagState"] = r.portDiagState;
    Json::Value detail(Json::arrayValue);
    // Only the ports that failed are listed: with 1444 reachable and 4999 not, the detail is one
    // entry, {"port": 4999}.
    for (const auto &p : r.ports) {
        if (!p.second) {
            Json::Value item(Json::objectValue);
            item["port"] = p.first;
            detail.append(item);
        }
    }
    root["portDiagDetail"] = detail;
    Json::Value ip(Json::objectValue);
    Json::Value list(Json::arrayValue);
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(g_targetLock);
        // The count is capped at the size of the address array, so neither the loop nor the
        // reported addressNum can exceed it. Holding the lock across the loop keeps count and
        // addresses from the same resolution.
        count = g_resolved.addrNum < DISCOVER_ADDR_NUM ? g_resolved.addrNum : DISCOVER_ADDR_NUM;
        for (uint32_t i = 0; i < count; ++i) {
            Json::Value a(Json::objectValue);
            a["addr"] = std::string(g_resolved.addr[i], strnlen(g_resolved.addr[i], DISCOVER_ADDR_LEN));
            list.append(a);
        }
    }
    ip["addressNum"] = count;
    ip["addrList"] = list;
    root["terminalIp"] = ip;
    return root.toStyledString();
}

// With sync set, the result goes into msg and nothing is sent, so a null msg then means no answer
// at all. Without sync, msg is ignored and may be null.
void Answer(InspectItemResult *msg, const char *name, uint32_t status, const std::string &data, bool sync)
{
    if (!sync) {
        SendAsync(name, status, data);
        return;
    }
    if (msg != nullptr && !Fill(msg, name, status, data)) {
        PC_LOGE("cp inspect result error");
        (void)Fill(msg, name, kFail, std::string());
    }
}

void StopNetDiag(InspectItemResult *msg, bool sync)
{
    PC_LOGI("net diag stop");
    // The index is reset before the service is told to stop, so a ping result that arrives in
    // between no longer matches and is dropped.
    g_runIdx.store(kNoRun);
    ClearTarget();
    NetDiagRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    const int ret = VyraOmDiagNetDiag(0u, &rec);
    if (ret != 0) {
        PC_LOGE("VyraOmDiagNetDiag failed, ret %u", static_cast<uint32_t>(ret));
    } else {
        // The target was cleared above, so a stop answer carries an empty address list, and both
        // states read 1.
        Answer(msg, kNetDiagItem, kStop, NetDiagJson({kStop, 1, 1, {}}), sync);
    }
    PC_LOGI("StopNetDiag isSync %d, ret %d", sync ? 1 : 0, ret);
}

/* The target of a start request: the address given, else the first the projection code stands
 * for. Empty when there is none. */
std::string StartTarget(const Json::Value &cmd)
{
    // On a const Json::Value a missing key reads as null, so an absent "ip" simply fails isString
    // and the projection code is tried next.
    if (cmd["ip"].isString()) {
        return cmd["ip"].asString();
    }
    if (!cmd["castcode"].isString() || cmd["castcode"].asString().size() > kCastCodeMax) {
        return std::string();
    }
    const std::string code = cmd["castcode"].asString();
    uint32_t port = cmd["euaPort"].isUInt() ? cmd["euaPort"].asUInt() : 0u;
    std::string host;
    // An address over the limit is treated as absent: host stays empty and the resolver is passed
    // a null pointer.
    if (cmd["euaAddr"].isString() && cmd["euaAddr"].asString().size() <= kEuaAddrMax) {
        host = cmd["euaAddr"].asString();
    }
    DiscoverResult rec{};
    const uint32_t ret = ProjectionClientCodeResolveInto(code.c_str(), host.empty() ? nullptr : host.c_str(), port, &rec);
    if (ret != 0u) {
        PC_LOGE("ProjectionClientResolveCodeIP failed, ret %u", ret);
        return std::string();
    }
    if (rec.addrNum == 0u) {
        PC_LOGE("addressResult.addressNum == 0");
        return std::string();
    }
    std::string first(rec.addr[0], strnlen(rec.addr[0], DISCOVER_ADDR_LEN));
    // The lock is taken only to store a successful result, not during the resolve call, so other
    // users of the target do not wait for it.
    std::lock_guard<std::mutex> guard(g_targetLock);
    g_resolved = rec;
    return first;
}

void StartNetDiag(const Json::Value &cmd, InspectItemResult *msg)
{
    // This must come before StartTarget, which may store the new resolution; clearing afterwards
    // would lose the address list for the JSON.
    ClearTarget();
    const std::string target = StartTarget(cmd);
    NetDiagRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    // The target must be shorter than ipStr: the record is zeroed, so the byte left over
    // terminates the copied text.
    if (target.empty() || target.size() >= sizeof(rec.ipStr)) {
        Answer(msg, kNetDiagItem, kFail, std::string(), true);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_targetLock);
        // Stored before the service is started, because the result arrives on another thread and
        // needs the target for its port tests.
        g_target = target;
    }
    PC_LOGI("net diag start");
    char masked[PROJECTION_ADDR_TEXT_LEN] = {0};
    (void)ProjectionClientMaskAddressForLog(target.c_str(), static_cast<uint32_t>(target.size()), masked,
                                            sizeof(masked));
    PC_LOGI("start net diag ip %s", masked);
    std::memcpy(rec.ipStr, target.data(), target.size());
    rec.diagTimes = kPingCount;
    const int ret = VyraOmDiagNetDiag(1u, &rec);
    if (ret != 0) {
        PC_LOGE("VyraOmDiagNetDiag failed, ret %u", static_cast<uint32_t>(ret));
        Answer(msg, kNetDiagItem, kFail, std::string(), true);
        return;
    }
    // The service hands the run's index back in rec.state; OnNetDiagResult compares it with the
    // slot of each ping result.
    g_runIdx.store(rec.state);
    PC_LOGI("net diag VyraOmDiagNetDiag idx %u", static_cast<uint32_t>(rec.state));
    // Nothing has been measured yet, so both states read 1 and no port is listed, but addresses
    // found through a projection code are already included.
    Answer(msg, kNetDiagItem, kRunning, NetDiagJson({kRunning, 1, 1, {}}), true);
}

void ProjectionClientNetDiag(const char *param, uint32_t len, InspectItemResult *msg)
{
    PC_LOGI("ProjectionClientNetDiag in");
    if (param == nullptr || msg == nullptr) {
        PC_LOGE("param or inspectionMsg is nullptr");
        Answer(msg, kNetDiagItem, kFail, std::string(), true);
        return;
    }
    Json::Value root;
    if (!ParseStrict(param, len, &root)) {
        PC_LOGE("json parse failed");
        Answer(msg, kNetDiagItem, kFail, std::string(), true);
        return;
    }
    if (!root["name"].isString() || root["name"].asString() != kNetDiagItem) {
        PC_LOGE("no necessary key name");
        Answer(msg, kNetDiagItem, kFail, std::string(), true);
        return;
    }
    // On a non-const Json::Value a missing key is created as null, so the reference is valid
    // either way and isNull covers both an absent and an explicit null cmd.
    const Json::Value &cmd = root["cmd"];
    if (cmd.isNull()) {
        PC_LOGE("no necessary key cmd");
        Answer(msg, kNetDiagItem, kFail, std::string(), true);
        return;
    }
    // A stop comes in two forms. The plain string is answered through SendAsync and leaves msg
    // untouched; an object whose action is "stop" is answered in msg.
    if (cmd.isString() && cmd.asString() == "stop") {
        StopNetDiag(nullptr, false);
        return;
    }
    if (!cmd.isObject()) {
        PC_LOGE("cmd is not object");
        Answer(msg, kNetDiagItem, kFail, std::string(), true);
        return;
    }
    if (!cmd["action"].isString()) {
        PC_LOGE("no necessary key action");
        Answer(msg, kNetDiagItem, kFail, std::string(), true);
        return;
    }
    const std::string action = cmd["action"].asString();
    if (action == "stop") {
        StopNetDiag(msg, true);
    } else if (action == "start") {
        StartNetDiag(cmd, msg);
    } else {
        PC_LOGE("no necessary key action");
        Answer(msg, kNetDiagItem, kFail, std::string(), true);
    }
}

/* A TCP connection to the target's port, waiting at most kPortWaitMs for it. */
bool PortReachable(const std::string &target, uint16_t port)
{
    PC_LOGI("start diag port %u", static_cast<uint32_t>(port));
    struct sockaddr_storage ss;
    std::memset(&ss, 0, sizeof(ss));
    socklen_t sl = 0;
    auto *v4 = reinterpret_cast<struct sockaddr_in *>(&ss);
    auto *v6 = reinterpret_cast<struct sockaddr_in6 *>(&ss);
    // IPv4 is tried first, then IPv6. No name lookup is done, so a host name fails both and counts
    // as unreachable.
    if (inet_pton(AF_INET, target.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        sl = sizeof(*v4);
    } else if (inet_pton(AF_INET6, target.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        sl = sizeof(*v6);
    } else {
        PC_LOGE("Inet_Pton failed");
        return false;
    }
    const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        PC_LOGE("Create socket failed.");
        return false;
    }
    bool reachable = false;
    const int flags = fcntl(fd, F_GETFL, 0);
    // In non-blocking mode connect returns at once with EINPROGRESS and poll sets the limit. A
    // blocking connect would wait as long as the system's own timeout.
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        PC_LOGE("KSOP_IoctlSocket failed");
    } else if (connect(fd, reinterpret_cast<struct sockaddr *>(&ss), sl) == 0) {
        PC_LOGI("connect succeed");
        reachable = true;
    } else if (errno != EINPROGRESS) {
        PC_LOGE("connect failed");
    } else {
        struct pollfd p = {fd, POLLOUT, 0};
        const int n = poll(&p, 1, kPortWaitMs);
        // A writable socket only means that the attempt has ended; a refused connection wakes poll
        // too. SO_ERROR tells the two apart, with 0 for an established connection.
        int err = 0;
        socklen_t el = sizeof(err);
        if (n <= 0) {
            PC_LOGE("select timeout ret %d", n);
        } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el) != 0) {
            PC_LOGE("get sock failed");
        } else if (err != 0) {
            PC_LOGE("connect failed");
        } else {
            PC_LOGI("connect succeed");
            reachable = true;
        }
    }
    (void)close(fd);
    PC_LOGI("diag reachable is %d", reachable ? 1 : 0);
    return reachable;
}

// The port tests run on the calling thread, so this can hold it for about 6 seconds: two ports at
// up to 3000 ms each.
void OnNetDiagResult(const void *data)
{
    if (data == nullptr) {
        PC_LOGE("OnNetDiagResult:data is nullptr");
        return;
    }
    DiagPingResult r;
    std::memcpy(&r, data, sizeof(r));
    const uint8_t stillRunning = r.reserved[0];
    const uint8_t idx = g_runIdx.load();
    // After a stop the index is 255, so a late result for slot 3 is dropped here, as is one from
    // an earlier run with a different index.
    if (r.slot != idx || idx == kNoRun) {
        PC_LOGW("idx not match %u %u", static_cast<uint32_t>(r.slot), static_cast<uint32_t>(idx));
        return;
    }
    if (stillRunning != 0u) {
        PC_LOGI("diagResulting...");
        return;
    }
    // Without a single ping reply the ports are not tried: the item fails with both states 1 and
    // an empty port list.
    if (r.recvNum == 0u) {
        SendAsync(kNetDiagItem, kFail, NetDiagJson({kFail, 1, 1, {}}));
        g_runIdx.store(kNoRun);
        PC_LOGI("net diag result idx %u sendNum %u recvNum %u", static_cast<uint32_t>(idx), r.sendNum, r.recvNum);
        return;
    }
    std::string target;
    {
        // Copied so that the lock is not held during the connection waits; NetDiagJson also takes
        // this lock further down.
        std::lock_guard<std::mutex> guard(g_targetLock);
        target = g_target;
    }
    NetDiagResult res{kSuccess, 0, 0, {}};
    bool allReachable = true;
    for (uint16_t port : kDiagPorts) {
        // The test runs before the && below, so the second port is tried even when the first has
        // failed and the detail covers both.
        const bool ok = PortReachable(target, port);
        res.ports[port] = ok;
        allReachable = allReachable && ok;
    }
    // Both states follow the ports, while the item's status stays "success" because the diagnosis
    // ran: with 4999 closed, the answer is "success" with both states 1.
    res.netDiagState = allReachable ? 0 : 1;
    res.portDiagState = res.netDiagState;
    PC_LOGI("net diag result idx %u connect %d, port %d", static_cast<uint32_t>(idx), allReachable ? 1 : 0,
            res.portDiagState);
    // The JSON reads the shared resolution, so it has to be built before ClearTarget below.
    SendAsync(kNetDiagItem, kSuccess, NetDiagJson(res));
    g_runIdx.store(kNoRun);
    ClearTarget();
}

/* ---- multicast detection ---- */

std::string MulticastJson(const MulticastCodes &c)
{
    auto word = [](uint32_t code) {
        return kMulticastCodes[code < sizeof(kMulticastCodes) / sizeof(kMulticastCodes[0]) ? code : 8u];
    };
    Json::Value root(Json::objectValue);
    root["detectAbi"] = word(c.detect);
    root["multicastAbi"] = word(c.multicast);
    root["networkAbi"] = word(c.network);
    return root.toStyledString();
}

// The status must be 0 to 3, since the log line uses it as an index into kStatusWords.
void SendMulticast(uint32_t status, const MulticastCodes &c)
{
    const std::string text = MulticastJson(c);
    PC_LOGI("set multicast detect result %s", kStatusWords[status]);
    SendAsync(kMulticastItem, status, text);
}

// Runs only the checks that need no traffic, then asks the device to start its own test. The
// device's answer comes back through MulticastDetectResultProc, which sends the final result.
void MulticastDetect(const char *, uint32_t, InspectItemResult *msg)
{
    PC_LOGI("Multicast detect begin");
    if (msg == nullptr) {
        PC_LOGE("Inspect param is null");
        return;
    }
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("StartMirrorControl pointer is null");
        Answer(msg, kMulticastItem, kFail, std::string(), true);
        return;
    }
    const uint32_t air = ProjectionClientGetAirStatus();
    // Only states 3 to 6 count as connected. Otherwise the item still ends as "success", with
    // "not_connected" in all three fields, as the check itself was completed.
    if (air < 3u || air > 6u) {
        PC_LOGI("Multicast detect end, not connected.");
        Answer(msg, kMulticastItem, kSuccess, MulticastJson({1, 1, 1}), true);
        return;
    }
    if (m->devCap.imageCtl0.load() == 0u) {
        Answer(msg, kMulticastItem, kSuccess, MulticastJson({2, 2, 2}), true);
        return;
    }
    if (m->devCap.supportMultiDetection.load() == 0u) {
        Answer(msg, kMulticastItem, kSuccess, MulticastJson({3, 3, 3}), true);
        return;
    }
    Answer(msg, kMulticastItem, kRunning, std::string(), true);
    (void)ProjectionClientPostRequest(PROJECTION_MSG_MULTICAST_DETECT, 0u, nullptr, 0u, 1u);
}

// Returns a copy made under the lock, or an empty string when there is no manager; ReceptionTest
// reports an empty address as a failure.
std::string LocalAddress()
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    if (h == nullptr) {
        return std::string();
    }
    std::lock_guard<std::mutex> guard(h->textLock);
    return std::string(h->localAddr, strnlen(h->localAddr, sizeof(h->localAddr)));
}

/* Receives one datagram sent to the group. The socket is bound to the group and the port (a
 * socket bound to a unicast address never sees the group's datagrams here) and joins the group
 * on the interface of the local address. */
void ReceptionTest(std::string group, uint32_t port)
{
    // Sent when the test could not be set up on this side: "supported", "supported" and "other",
    // so no network error is claimed.
    const MulticastCodes broken{0, 0, 8};
    const std::string local = LocalAddress();
    struct in_addr localAddr {};
    struct in_addr groupAddr {};
    if (local.empty() || inet_pton(AF_INET, local.c_str(), &localAddr) != 1) {
        PC_LOGE("Failed to get local addr");
        SendMulticast(kFail, broken);
        return;
    }
    if (inet_pton(AF_INET, group.c_str(), &groupAddr) != 1) {
        PC_LOGE("invalid multicast addr");
        SendMulticast(kFail, broken);
        return;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        PC_LOGE("Create socket failed.");
        SendMulticast(kFail, broken);
        return;
    }
    const int on = 1;
    (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    struct sockaddr_in sin;
    std::memset(&sin, 0, sizeof(sin));
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(port));
    sin.sin_addr = groupAddr;
    struct ip_mreq mreq;
    std::memset(&mreq, 0, sizeof(mreq));
    mreq.imr_multiaddr = groupAddr;
    mreq.imr_interface = localAddr;
    const uint32_t waitMs = g_recvTimeoutMs.load();
    struct timeval tv;
    tv.tv_sec = static_cast<time_t>(waitMs / 1000u);
    // The wait is split because tv_usec must stay below one million: 1500 ms becomes 1 s and
    // 500000 us. A wait of 0 would mean no limit to SO_RCVTIMEO, and recv could block forever.
    tv.tv_usec = static_cast<suseconds_t>((waitMs % 1000u) * 1000u);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&sin), sizeof(sin)) != 0) {
        PC_LOGE("Bind socket failed.");
        SendMulticast(kFail, broken);
    } else if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) != 0) {
        PC_LOGE("KSOP_SetSockOpt(IP_ADD_MEMBERSHIP) failed");
        SendMulticast(kFail, broken);
    } else if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) {
        PC_LOGE("KSOP_SetSockOpt(KSOP_SO_RCVTIMEO) failed");
        SendMulticast(kFail, broken);
    } else {
        char buf[kDatagramMax];
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        // Arrival alone is tested, so an empty datagram (n of 0) counts as well. A negative n
        // covers the timeout and any other receive error, and is reported as "network_err".
        if (n >= 0) {
            PC_LOGI("recv data from multiport succeed.");
            SendMulticast(kSuccess, {0, 0, 7});
        } else {
            PC_LOGE("cannot recv data from multiport in 5s.");
            SendMulticast(kFail, {0, 0, 6});
        }
    }
    (void)close(fd);
}

// Turns the device's error into an index of kMulticastCodes: 2 becomes 5, "proj_network_err", and
// anything unknown becomes 4, "unicast_err".
uint32_t MapDeviceError(uint32_t err)
{
    switch (err) {
        case 0u:
            return 0u;
        case 2u:
            return 5u;
        default:
            return 4u;
    }
}

// Returns 1 for an answer that cannot be used and 0 for one that was understood, including a
// device's report that multicast is not supported.
uint32_t MulticastDetectResultProc(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    if (data == nullptr || length == 0u || data[0] == '\0') {
        PC_LOGE("json string is null");
        return 1u;
    }
    Json::Value root;
    if (!ParseStrict(reinterpret_cast<const char *>(data), length, &root)) {
        PC_LOGE("json parse failed");
        return 1u;
    }
    if (!root["isSupportMulticast"].isInt()) {
        PC_LOGE("fail to get isSupportMulticast json");
        SendMulticast(kFail, {0, 0, 8});
        return 1u;
    }
    if (root["isSupportMulticast"].asInt() == 0) {
        // A missing errCode becomes a value that MapDeviceError does not know, so it is reported
        // as "unicast_err" and not as 0, "supported".
        const uint32_t err = root["errCode"].isUInt() ? root["errCode"].asUInt() : 0xFFFFFFFFu;
        SendMulticast(kFail, {0, MapDeviceError(err), 4});
        return 0u;
    }
    if (!root["multiIp"].isString()) {
        PC_LOGE("fail to get multiIp json");
    }
    if (!root["multiPort"].isUInt()) {
        PC_LOGE("fail to get multiPort json");
    }
    const std::string group = root["multiIp"].isString() ? root["multiIp"].asString() : std::string();
    const uint32_t port = root["multiPort"].isUInt() ? root["multiPort"].asUInt() : 0u;
    // Keeping the port below 65536 means that the cast to uint16_t in ReceptionTest loses nothing.
    if (group.empty() || group.size() >= kMulticastAddrMax || port >= 65536u) {
        PC_LOGE("invalid multicast addr");
        SendMulticast(kFail, {0, 0, 8});
        return 1u;
    }
    g_receivers.fetch_add(1u);
    // The test may wait for the whole receive timeout, so it must not run on the control channel's
    // reader thread. The lambda holds its own copies because the detached thread outlives this
    // call.
    std::thread([group, port] {
        ReceptionTest(group, port);
        g_receivers.fetch_sub(1u);
    }).detach();
    return 0u;
}

/* ---- BYOM readiness ---- */

void ProjectionClientByomDiag(const char *param, uint32_t len, InspectItemResult *msg)
{
    PC_LOGI("ProjectionClientByomDiag in");
    Json::Value root;
    // Failures of this item go out through SendAsync; only the successful answer is written into
    // msg.
    if (param == nullptr) {
        PC_LOGE("param is nullptr");
        SendAsync(kByomItem, kFail, std::string());
        return;
    }
    if (!ParseStrict(param, len, &root)) {
        PC_LOGE("json parse failed");
        SendAsync(kByomItem, kFail, std::string());
        return;
    }
    if (!root["name"].isString() || root["name"].asString() != kByomItem) {
        PC_LOGE("no necessary key name");
        SendAsync(kByomItem, kFail, std::string());
        return;
    }
    DevmSystemInfo info;
    std::memset(&info, 0, sizeof(info));
    std::string osName = "Unknown";
    std::string osVersion = "Unknown";
    int bitType = 0;
    // If the query fails, both texts stay "Unknown" and the bit count 0, and the item can still
    // succeed.
    if (VyraDevmGetSystemInfo(&info) == 0) {
        osName.assign(info.osName, strnlen(info.osName, sizeof(info.osName)));
        osVersion.assign(info.version, strnlen(info.version, sizeof(info.version)));
        bitType = info.bits;
    }
    int client = 0;
    // -1 means not known: without a connection (states 3 to 6) nothing can be said about the
    // device. Once connected, the value is 0 or 1.
    int terminal = -1;
    int coop = -1;
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m != nullptr) {
        client = m->devCap.byomSwitchStatus.load() == 1u ? 1 : 0;
        const uint32_t air = ProjectionClientGetAirStatus();
        if (air >= 3u && air <= 6u) {
            terminal = m->devCap.isSupportBYOM.load() != 0u ? 1 : 0;
            /* The device announces no multi-device cooperation this client takes part in. */
            coop = 0;
        }
    }
    Json::Value data(Json::objectValue);
    data["osName"] = osName;
    data["osVersion"] = osVersion;
    data["bitType"] = bitType;
    data["clientByomCapability"] = client;
    data["terminalByomCapability"] = terminal;
    data["terminalMultiDeviceCoop"] = coop;
    if (msg == nullptr || !Fill(msg, kByomItem, kSuccess, data.toStyledString())) {
        PC_LOGE("cp inspect result error");
        SendAsync(kByomItem, kFail, std::string());
    }
}

// The name must be shorter than itemName, so that the zeroed field still ends it; the
// static_assert in DiagnosisItemsRegister checks this, as sizeof counts the NUL.
InspectItemInfo Item(const char *name, InspectItemHandler handler, uint32_t timeout)
{
    InspectItemInfo item;
    std::memset(&item, 0, sizeof(item));
    std::memcpy(item.itemName, name, std::strlen(name));
    item.handler = handler;
    item.timeout = timeout;
    return item;
}

}  // namespace

const char *const kDiagnosisInspectClientName = "Dp_Client_inspect";

// The client is initialised before its handlers are registered, and a failure of either step is
// returned. A missing table entry for the device's multicast answer is only logged, since the
// other two items do not depend on it.
uint32_t DiagnosisItemsRegister(void)
{
    static_assert(sizeof(kMulticastItem) <= INSPECT_NAME_LEN && sizeof(kNetDiagItem) <= INSPECT_NAME_LEN &&
                      sizeof(kByomItem) <= INSPECT_NAME_LEN,
                  "item names fit their field");
    int ret = VyraOmInspectClientInit(kDiagnosisInspectClientName,
                                      static_cast<uint32_t>(std::strlen(kDiagnosisInspectClientName)));
    if (ret != 0) {
        PC_LOGE("VyraOmInspectClientInit failed, ret[%u]", static_cast<uint32_t>(ret));
        return static_cast<uint32_t>(ret);
    }
    const InspectItemInfo items[] = {
        Item(kMulticastItem, MulticastDetect, 6000u),
        Item(kNetDiagItem, ProjectionClientNetDiag, 20000u),
        Item(kByomItem, ProjectionClientByomDiag, 5000u),
    };
    ret = VyraOmInspectRegHandler(items, 3u);
    if (ret != 0) {
        PC_LOGE("VyraOmInspectRegHandler failed, ret[%u]", static_cast<uint32_t>(ret));
        return static_cast<uint32_t>(ret);
    }
    if (CtrlFrameRegisterHandler(CTRL_MSG_DEV_MULTICAST_DETECT_RESULT, MulticastDetectResultProc) != 0u) {
        PC_LOGE("no table entry for device message %u", unsigned{CTRL_MSG_DEV_MULTICAST_DETECT_RESULT});
    }
    return 0u;
}

uint32_t DiagnosisItemsUnregister(void)
{
    const int ret = VyraOmInspectClientUnInit(kDiagnosisInspectClientName,
                                              static_cast<uint32_t>(std::strlen(kDiagnosisInspectClientName)));
    if (ret != 0) {
        PC_LOGE("VyraOmInspectClientUnInit failed, ret[%u]", static_cast<uint32_t>(ret));
    }
    return static_cast<uint32_t>(ret);
}

// Data must be null or point to a whole DiagPingResult, because that many bytes are copied from
// it.
void DiagnosisNetDiagResult(const void *data)
{
    OnNetDiagResult(data);
}

void DiagnosisItemHandlers(InspectItemHandler *multicast, InspectItemHandler *netDiag, InspectItemHandler *byom)
{
    *multicast = MulticastDetect;
    *netDiag = ProjectionClientNetDiag;
    *byom = ProjectionClientByomDiag;
}

uint32_t DiagnosisMulticastAnswer(const uint8_t *data, uint32_t length)
{
    return MulticastDetectResultProc(data, length, 0u, 0u);
}

void DiagnosisItemsSetResultTapForTest(DiagnosisItemsResultTap tap)
{
    g_tap.store(tap);
}

// Applies to reception tests that read the wait after this call; one already in recv keeps its old
// limit.
void DiagnosisItemsSetReceiveWaitForTest(uint32_t ms)
{
    g_recvTimeoutMs.store(ms);
}

// Zero means that every reception test started so far has returned, and so has already sent its
// result.
uint32_t DiagnosisItemsReceiversForTest(void)
{
    return g_receivers.load();
}

uint8_t DiagnosisNetDiagRunIndex(void)
{
    return g_runIdx.load();
}

// The target is set before the index, so a result that matches the new index also finds the new
// target. A null target is stored as an empty text.
void DiagnosisNetDiagSetRunForTest(uint8_t idx, const char *target)
{
    {
        std::lock_guard<std::mutex> guard(g_targetLock);
        g_target = target != nullptr ? target : "";
    }
    g_runIdx.store(idx);
}
