// Pairing and connection: a push-button P2P connection with this machine as the client, its
// group's two addresses, and the group's end reported to the projection library.
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "devm_server_internal.h"
#include "wfd_client.h"
#include "wfd_text.h"

namespace wfd {
namespace {

constexpr uint32_t kPairWaitMs = 10000u;
constexpr uint32_t kCustomConnectWaitMs = 10000u;
constexpr uint32_t kCustomConnectMaxTries = 10u;
constexpr uint64_t kCustomConnectSeconds = 9u;  // "below 9.9 s" in whole seconds
constexpr uint32_t kPollMs = 100u;
constexpr uint32_t kPollMax = 601u;
constexpr uint64_t kFromIdSeconds = 15u;
constexpr uint32_t kFromIdPauseMs = 1000u;
constexpr uint32_t kUnconnectPauseMs = 100u;
constexpr uint32_t kGoIntent = 0u;
constexpr int kPairingConfirmOnly = 1;

std::atomic<void (*)(uint32_t)> g_sleep{nullptr};
std::atomic<uint64_t (*)()> g_clock{nullptr};

void Sleep(uint32_t ms)
{
    void (*s)(uint32_t) = g_sleep.load();
    if (s != nullptr) {
        s(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t Seconds()
{
    uint64_t (*c)() = g_clock.load();
    if (c != nullptr) {
        return c();
    }
    return static_cast<uint64_t>(time(nullptr));
}

// This machine's address on a group interface.
std::string InterfaceAddress(const std::string &ifname)
{
    ifaddrs *list = nullptr;
    if (ifname.empty() || getifaddrs(&list) != 0) {
        return std::string();
    }
    std::string out;
    for (ifaddrs *a = list; a != nullptr && out.empty(); a = a->ifa_next) {
        if (a->ifa_addr == nullptr || ifname != a->ifa_name || a->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char host[NI_MAXHOST];
        if (getnameinfo(a->ifa_addr, sizeof(sockaddr_in), host, sizeof(host), nullptr, 0, NI_NUMERICHOST) == 0) {
            out = host;
        }
    }
    freeifaddrs(list);
    return out;
}

}  // namespace

void SetSleepForTest(void (*sleeper)(uint32_t ms)) { g_sleep.store(sleeper); }
void SetClockForTest(uint64_t (*seconds)()) { g_clock.store(seconds); }

std::string WifiDirectClient::GetConnectedCode()
{
    std::lock_guard<std::mutex> hold(connMu_);
    return connection_.connected ? connection_.code : std::string();
}

std::string WifiDirectClient::GetLocalHostName()
{
    std::lock_guard<std::mutex> hold(connMu_);
    return connection_.connected ? localHost_ : std::string();
}

std::string WifiDirectClient::GetRemoteHostName()
{
    std::lock_guard<std::mutex> hold(connMu_);
    return connection_.connected ? remoteHost_ : std::string();
}

int WifiDirectClient::CheckConnectedId(const std::string &deviceId)
{
    std::string connected;
    {
        std::lock_guard<std::mutex> hold(connMu_);
        if (!connection_.connected) {
            return 0;
        }
        connected = connection_.deviceId;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "[connectedId]: %s, [targetPairId]: %s", MaskText(connected).c_str(),
                 MaskText(deviceId).c_str());
    return connected == deviceId ? 1 : 2;
}

bool WifiDirectClient::IsConnectedToSameDevice(const std::string &deviceId)
{
    switch (CheckConnectedId(deviceId)) {
        case 1:
            DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "p2p has connected same device: %s", MaskText(deviceId).c_str());
            return true;
        case 2:
            Unconnect();
            return false;
        default:
            return false;
    }
}

DeviceRef WifiDirectClient::FindDevice(const std::string &deviceId)
{
    std::lock_guard<std::mutex> table(tableMu_);
    auto it = table_.find(deviceId);
    return it != table_.end() ? it->second : DeviceRef();
}

void WifiDirectClient::PairingRequestedHandler(int kind)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "PairingRequestedHandler(1:confirmonly): %d", kind);
    if (kind == kPairingConfirmOnly) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "accept ConfirmOnly kind");
        return;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "not support pairing kind");
}

bool WifiDirectClient::RequestPairDeviceAsync(const DeviceRef &info)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start method: RequestPairDeviceAsync");
    VyraP2p *p2p = nullptr;
    {
        std::lock_guard<std::mutex> hold(watcherMu_);
        p2p = p2p_;
    }
    {
        std::lock_guard<std::mutex> hold(opMu_);
        provAddr_ = info->addr;
        provResult_ = -1;
    }
    // Push button asks for a confirmation only: the request is accepted as it comes.
    PairingRequestedHandler(kPairingConfirmOnly);
    if (p2p == nullptr || VyraP2pProvisionPbc(p2p, info->addr.c_str()) != VYRA_P2P_OK) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "PairAsync fail errorcode: %d, operation status: %d",
                     static_cast<int>(kErrFail), 3);
        return false;
    }
    std::unique_lock<std::mutex> lock(opMu_);
    const bool done = provCv_.wait_for(lock, std::chrono::milliseconds(kPairWaitMs), [&] { return provResult_ >= 0; });
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "after get PairAsync");
    if (!done) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "PairAsync fail errorcode: %d, operation status: %d", 0, 0);
        provAddr_.clear();
        return false;
    }
    provAddr_.clear();
    if (provResult_ != 0) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "PairAsync failed status: %d", provResult_);
        return false;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "PairAsync success: %d", 0);
    return true;
}

ConnectOpRef WifiDirectClient::FromIdAsync(const DeviceRef &info)
{
    ConnectOpRef op = std::make_shared<ConnectOp>();
    op->addr = info->addr;
    VyraP2p *p2p = nullptr;
    {
        std::lock_guard<std::mutex> hold(watcherMu_);
        p2p = p2p_;
    }
    {
        std::lock_guard<std::mutex> hold(opMu_);
        op_ = op;
    }
    if (p2p == nullptr || VyraP2pConnectPbc(p2p, info->addr.c_str(), kGoIntent) != VYRA_P2P_OK) {
        std::lock_guard<std::mutex> hold(op->mu);
        op->status = 3;
        op->error = kErrFail;
    }
    return op;
}

void WifiDirectClient::OnConnectEvent(const VyraP2pEvent &e)
{
    if (e.kind == VYRA_P2P_EV_PROV_DISC_PBC_RESP || e.kind == VYRA_P2P_EV_PROV_DISC_FAILURE) {
        std::lock_guard<std::mutex> hold(opMu_);
        if (!provAddr_.empty() && provAddr_ == e.addr) {
            provResult_ = e.kind == VYRA_P2P_EV_PROV_DISC_PBC_RESP ? 0 : 1;
            provCv_.notify_all();
        }
        return;
    }
    if (e.kind == VYRA_P2P_EV_GROUP_REMOVED) {
        DeviceConn device;
        {
            std::lock_guard<std::mutex> hold(connMu_);
            if (connection_.device && connection_.device->ifname == e.ifname) {
                device = connection_.device;
            }
        }
        if (device) {
            device->connected.store(false);
            OnConnectionStatusChanged(device);
        }
        return;
    }
    ConnectOpRef op;
    {
        std::lock_guard<std::mutex> hold(opMu_);
        op = op_;
    }
    if (!op) {
        return;
    }
    std::lock_guard<std::mutex> hold(op->mu);
    if (op->status != 0) {
        return;
    }
    if (e.kind == VYRA_P2P_EV_GROUP_STARTED && e.isGo == 0u && (e.addr[0] == '\0' || op->addr == e.addr)) {
        DeviceConn d = std::make_shared<WifiDirectDevice>();
        d->addr = op->addr;
        d->ifname = e.ifname;
        d->localIp = e.ip[0] != '\0' ? std::string(e.ip) : InterfaceAddress(e.ifname);
        d->remoteIp = e.goIp;
        d->connected.store(true);
        op->device = d;
        op->status = 1;
    } else if (e.kind == VYRA_P2P_EV_GO_NEG_FAILURE) {
        op->status = 3;
        op->error = e.status == VYRA_P2P_STATUS_NO_RESPONSE ? kErrTimeout : kErrFail;
    } else if (e.kind == VYRA_P2P_EV_GROUP_FORMATION_FAILURE) {
        op->status = 3;
        op->error = kErrFail;
    } else {
        return;
    }
    op->cv.notify_all();
}

void WifiDirectClient::CloseRecordLocked()
{
    if (connection_.device) {
        VyraP2p *p2p = nullptr;
        {
            std::lock_guard<std::mutex> hold(watcherMu_);
            p2p = p2p_;
        }
        if (p2p != nullptr && !connection_.device->ifname.empty()) {
            (void)VyraP2pGroupRemove(p2p, connection_.device->ifname.c_str());
        }
        connection_.device->connected.store(false);
    }
    connection_.connected = false;
    connection_.device.reset();
    connection_.deviceId.clear();
    connection_.deviceName.clear();
    connection_.code.clear();
}

bool WifiDirectClient::ConnectionSteps(const DeviceRef &info, const DeviceConn &device, const std::string &code)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Wifi device success");
    if (!device->connected.load()) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "Wifi device connect fail");
        return false;
    }
    std::string local;
    std::string remote;
    {
        std::lock_guard<std::mutex> hold(connMu_);
        CloseRecordLocked();
        connection_.connected = true;
        connection_.device = device;
        connection_.deviceId = info->id;
        connection_.deviceName = info->name;
        connection_.code = code;
        if (device->localIp.empty() || device->remoteIp.empty()) {
            DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "point pair size 0");
            return false;
        }
        localHost_ = device->localIp;
        remoteHost_ = device->remoteIp;
        local = localHost_;
        remote = remoteHost_;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "local host name: %s, remote host name: %s", MaskText(local).c_str(),
                 MaskText(remote).c_str());
    return true;
}

bool WifiDirectClient::BeginPair(const char *method, const std::string &deviceId, const std::string &code,
                                 DeviceRef *info, bool *done)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start method: %s", method);
    *done = IsConnectedToSameDevice(deviceId);
    if (*done) {
        return true;
    }
    *info = FindDevice(deviceId);
    if (!*info) {
        return false;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Wifi device connecting!");
    (void)code;
    return true;
}

void WifiDirectClient::EndAttempt(const ConnectOpRef &op, int *status, uint32_t *error)
{
    {
        std::lock_guard<std::mutex> hold(op->mu);
        *status = op->status;
        *error = op->error;
    }
    if (*status == 0) {
        std::lock_guard<std::mutex> hold(watcherMu_);
        if (p2p_ != nullptr) {
            (void)VyraP2pCancel(p2p_);
        }
    }
}

bool WifiDirectClient::PairByCustomPair(const std::string &deviceId, const std::string &code)
{
    DeviceRef info;
    bool done = false;
    if (!BeginPair("PairByCustomPair", deviceId, code, &info, &done) || done) {
        return done;
    }
    if (!info->paired && !RequestPairDeviceAsync(info)) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "RequestPairDeviceAsync failed");
        return false;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Wifi device FromIdAsync! device ID is: %s, proCode: %s",
                 MaskText(info->id).c_str(), MaskText(code).c_str());
    const uint64_t first = Seconds();
    for (uint32_t tries = 0;;) {
        ConnectOpRef op = FromIdAsync(info);
        std::unique_lock<std::mutex> lock(op->mu);
        (void)op->cv.wait_for(lock, std::chrono::milliseconds(kCustomConnectWaitMs), [&] { return op->status != 0; });
        if (op->status == 1 && op->device) {
            DeviceConn device = op->device;
            lock.unlock();
            return ConnectionSteps(info, device, code);
        }
        lock.unlock();
        int status = 0;
        uint32_t error = 0;
        EndAttempt(op, &status, &error);
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "FromIdAsync fail errorcode: %d, status: %d", static_cast<int>(error),
                     status);
        ++tries;
        const uint64_t cost = Seconds() - first;
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "fromId %d times, cost: %ds", static_cast<int>(tries), static_cast<int>(cost));
        if (!(cost < kCustomConnectSeconds + 1u && tries < kCustomConnectMaxTries)) {
            return false;
        }
    }
}

bool WifiDirectClient::PairByFromIdAsync(const std::string &deviceId, const std::string &code)
{
    DeviceRef info;
    bool done = false;
    if (!BeginPair("PairByFromIdAsync", deviceId, code, &info, &done) || done) {
        return done;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Wifi device FromIdAsync! device ID is: %s, proCode: %s",
                 MaskText(info->id).c_str(), MaskText(code).c_str());
    const uint64_t first = Seconds();
    uint32_t tries = 0;
    while (Seconds() - first < kFromIdSeconds) {
        ConnectOpRef op = FromIdAsync(info);
        auto running = [&] {
            std::lock_guard<std::mutex> hold(op->mu);
            return op->status == 0;
        };
        for (uint32_t i = 0; i < kPollMax && running() && pairingAllowed_.load(); ++i) {
            Sleep(kPollMs);
        }
        if (!pairingAllowed_.load()) {
            DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "App Request Cancel Pair");
            pairingAllowed_.store(true);
            std::lock_guard<std::mutex> hold(watcherMu_);
            if (p2p_ != nullptr && running()) {
                (void)VyraP2pCancel(p2p_);
            }
            return false;
        }
        std::unique_lock<std::mutex> lock(op->mu);
        if (op->status == 1 && op->device) {
            DeviceConn device = op->device;
            lock.unlock();
            return ConnectionSteps(info, device, code);
        }
        lock.unlock();
        int status = 0;
        uint32_t error = 0;
        EndAttempt(op, &status, &error);
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "FromIdAsync fail errorcode: 0x%X, status: %d", error, status);
        if (error == kErrTimeout) {
            DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "peer terminal reject client request");
            return false;
        }
        ++tries;
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "fromId %d times, cost: %ds", static_cast<int>(tries),
                     static_cast<int>(Seconds() - first));
        Sleep(kFromIdPauseMs);
    }
    return false;
}

void WifiDirectClient::OnConnectionStatusChanged(const DeviceConn &device)
{
    NotifyUser *h = handler_.load();
    if (device->connected.load()) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "p2p connection built");
        if (h != nullptr) {
            (void)h->OnConnectionStatusChange(true);
        } else {
            DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "eventHandler is null");
        }
        return;
    }
    ForceRemoveDevice();
    Unconnect();
    DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "p2p connection broken");
    if (h != nullptr) {
        (void)h->OnConnectionStatusChange(false);
    } else {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "eventHandler is null");
    }
}

void WifiDirectClient::Unconnect()
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start method: Unconnect");
    {
        std::lock_guard<std::mutex> hold(connMu_);
        if (!connection_.connected) {
            return;
        }
        CloseRecordLocked();
    }
    Sleep(kUnconnectPauseMs);
}

void WifiDirectClient::RequestCancelPair()
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start method: RequestCancelPair");
    pairingAllowed_.store(false);
}

}  // namespace wfd
