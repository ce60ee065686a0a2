// The Wi-Fi Direct client's object, its device watcher and the table of discovered devices.
#include "wfd_client.h"

#include <new>

#include "devm_server_internal.h"
#include "wfd_text.h"

namespace wfd {
namespace {

constexpr uint32_t kFindSeconds = 10u;   // one enumeration of the nearby devices
constexpr uint32_t kTokenStopped = 1u;   // a stop the watcher asked for has taken effect

std::mutex g_pathMu;
std::string g_path;

// The last status CheckWatcherStatus reported, process-wide.
std::atomic<int> g_lastStatus{kCreated};

std::string ControlPath()
{
    std::lock_guard<std::mutex> hold(g_pathMu);
    return g_path;
}

}  // namespace

void SetControlPathForTest(const char *path)
{
    std::lock_guard<std::mutex> hold(g_pathMu);
    g_path = path != nullptr ? path : "";
}

WifiDirectClient::WifiDirectClient()
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Enter WifiDirectClient");
}

WifiDirectClient::~WifiDirectClient()
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Leave WifiDirectClient");
    Stop();
}

void WifiDirectClient::Stop()
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "WifiDirectClient::Stop");
    bool connected = false;
    {
        std::lock_guard<std::mutex> hold(connMu_);
        connected = connection_.connected;
    }
    if (connected) {
        Unconnect();
    }
    {
        std::lock_guard<std::mutex> table(tableMu_);
        table_.clear();
    }
    {
        std::lock_guard<std::mutex> list(listMu_);
        list_.clear();
    }
    (void)StopWatcher();
}

void WifiDirectClient::SetEventHandler(NotifyUser *handler)
{
    if (handler == nullptr) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "handler is null");
        return;
    }
    handler_.store(handler);
}

void WifiDirectClient::SetLogPath(const std::string &, int) {}

int WifiDirectClient::WatcherStatusForTest() { return status_.load(); }

// ---- The watcher ------------------------------------------------------------------------------

void WifiDirectClient::StartWatcherLocked()
{
    // A new enumeration; the daemon reports its end as "find stopped".
    status_.store(VyraP2pFind(p2p_, kFindSeconds) == VYRA_P2P_OK ? kStarted : kAborted);
}

void WifiDirectClient::StopWatcherLocked()
{
    const int s = status_.load();
    if (s != kStarted && s != kEnumerationCompleted) {
        return;
    }
    (void)VyraP2pStopFind(p2p_);
    status_.store(kStopping);
    // The stopped report comes on the event thread, as the platform's watcher reports it.
    if (VyraP2pPost(p2p_, kTokenStopped) != VYRA_P2P_OK) {
        status_.store(kStopped);
    }
}

bool WifiDirectClient::Start()
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "WifiDirectClient::Start");
    const bool ok = StartWatcher();
    if (!ok) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "StartWatcher failed");
    }
    return ok;
}

bool WifiDirectClient::StartWatcher()
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "client start watcher");
    std::lock_guard<std::mutex> hold(watcherMu_);
    if (p2p_ != nullptr) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "deviceWatcher is already start");
        return true;
    }
    const std::string path = ControlPath();
    p2p_ = VyraP2pOpen(path.empty() ? nullptr : path.c_str());
    if (p2p_ == nullptr) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "deviceWatcher create false");
        return false;
    }
    status_.store(kCreated);
    subscribed_ = VyraP2pSubscribe(p2p_, OnEvent, this, &subscription_) == VYRA_P2P_OK;
    StartWatcherLocked();
    if (status_.load() == kStarted) {
        return true;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "deviceWatcher start false");
    return false;
}

bool WifiDirectClient::StopWatcher()
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Start method: StopWatcher");
    VyraP2p *gone = nullptr;
    {
        std::lock_guard<std::mutex> hold(watcherMu_);
        if (p2p_ == nullptr) {
            return false;
        }
        if (subscribed_) {
            (void)VyraP2pUnsubscribe(p2p_, subscription_);
            subscribed_ = false;
        }
        const int s = status_.load();
        if (s != kStopping && s != kStopped) {
            (void)VyraP2pStopFind(p2p_);
        }
        gone = p2p_;
        p2p_ = nullptr;
        status_.store(kStopped);
    }
    // The event thread is waited for without the watcher lock: an event being delivered may
    // still want it.
    VyraP2pClose(gone);
    return true;
}

// Pause stops a running enumeration and keeps it from restarting; resume starts a stopped one.
void WifiDirectClient::SwitchWatcher(bool resume)
{
    autoRestart_.store(resume);
    std::lock_guard<std::mutex> hold(watcherMu_);
    if (p2p_ == nullptr) {
        return;
    }
    const int s = status_.load();
    if (resume) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "ResumeDeviceWatcher: %d", s);
        if (s == kStopped || s == kAborted) {
            StartWatcherLocked();
        }
    } else {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "PauseDeviceWatcher: %d", s);
        if (s == kStarted || s == kEnumerationCompleted) {
            StopWatcherLocked();
        }
    }
}

void WifiDirectClient::PauseDeviceWatcher() { SwitchWatcher(false); }

void WifiDirectClient::ResumeDeviceWatcher() { SwitchWatcher(true); }

void WifiDirectClient::CheckWatcherStatus()
{
    std::lock_guard<std::mutex> hold(watcherMu_);
    if (p2p_ == nullptr) {
        return;
    }
    const int s = status_.load();
    const int last = g_lastStatus.load();
    switch (s) {
        case kStarted:
            if (last != kStarted) {
                DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Started");
            }
            break;
        case kStopping:
            if (last != kStopping) {
                DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Stopping");
            }
            break;
        case kStopped:
            if (autoRestart_.load()) {
                DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Stopped");
                StartWatcherLocked();
            }
            break;
        case kAborted:
            DEVM_SRV_LOG(DEVM_SRV_LOG_ERROR, "device watcher status is Aborted");
            if (autoRestart_.load()) {
                StartWatcherLocked();
            }
            break;
        default:
            break;
    }
    g_lastStatus.store(s);
}

void WifiDirectClient::OnEnumerationCompleted()
{
    std::lock_guard<std::mutex> hold(watcherMu_);
    if (p2p_ != nullptr) {
        StopWatcherLocked();
    }
}

void WifiDirectClient::OnWatcherStopped()
{
    std::lock_guard<std::mutex> hold(watcherMu_);
    // A resume between the stopped report and this call has already started a new enumeration;
    // a second one would run two searches.
    if (p2p_ != nullptr && autoRestart_.load() && status_.load() == kStopped) {
        StartWatcherLocked();
    }
}

void WifiDirectClient::OnEvent(void *context, const VyraP2pEvent *e)
{
    WifiDirectClient *self = static_cast<WifiDirectClient *>(context);
    switch (e->kind) {
        case VYRA_P2P_EV_DEVICE_FOUND: {
            const std::string id = std::string("p2p:") + e->addr;
            bool known = false;
            {
                std::lock_guard<std::mutex> hold(self->tableMu_);
                known = self->table_.count(id) != 0u;
            }
            if (known && e->isNew == 0u) {
                self->OnDeviceUpdated(id, e->name);
            } else {
                DeviceRef info = std::make_shared<DeviceInformation>();
                info->id = id;
                info->addr = e->addr;
                info->name = e->name;
                self->OnDeviceAdded(info);
            }
            break;
        }
        case VYRA_P2P_EV_DEVICE_LOST:
            self->OnDeviceRemoved(std::string("p2p:") + e->addr);
            break;
        case VYRA_P2P_EV_FIND_STOPPED:
            if (self->status_.load() == kStarted) {
                self->status_.store(kEnumerationCompleted);
                self->OnEnumerationCompleted();
            }
            break;
        case VYRA_P2P_EV_POSTED:
            if (e->token == kTokenStopped && self->status_.load() == kStopping) {
                self->status_.store(kStopped);
                self->OnWatcherStopped();
            }
            break;
        case VYRA_P2P_EV_LINK_LOST:
            self->status_.store(kAborted);
            break;
        default:
            self->OnConnectEvent(*e);
            break;
    }
}

// ---- The table ---------------------------------------------------------------------------------

void WifiDirectClient::OnDeviceAdded(const DeviceRef &info)
{
    std::lock_guard<std::mutex> table(tableMu_);
    std::lock_guard<std::mutex> list(listMu_);
    auto it = table_.find(info->id);
    if (it == table_.end()) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "OnDeviceAddedTable [name]: %s, [id]: %s", MaskText(info->name).c_str(),
                     MaskText(info->id).c_str());
        list_.push_back(info);
        table_[info->id] = info;
        return;
    }
    for (DeviceRef &d : list_) {
        if (d->id == info->id) {
            DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "OnDeviceAddedList [name]: %s, [id]: %s", MaskText(info->name).c_str(),
                         MaskText(info->id).c_str());
            d = info;
            it->second = info;
        }
    }
}

void WifiDirectClient::OnDeviceRemoved(const std::string &id)
{
    std::unique_lock<std::mutex> table(tableMu_);
    std::lock_guard<std::mutex> list(listMu_);
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "OnDeviceRemoved [id]: %s", MaskText(id).c_str());
    table_.erase(id);
    table.unlock();
    for (auto it = list_.begin(); it != list_.end(); ++it) {
        if ((*it)->id == id) {
            list_.erase(it);
            break;
        }
    }
}

void WifiDirectClient::OnDeviceUpdated(const std::string &id, const std::string &name)
{
    std::unique_lock<std::mutex> table(tableMu_);
    std::lock_guard<std::mutex> list(listMu_);
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "OnDeviceUpdated [id]:%s", MaskText(id).c_str());
    // An update makes a new record: readers holding the old one keep a whole one.
    auto it = table_.find(id);
    if (it != table_.end()) {
        DeviceRef fresh = std::make_shared<DeviceInformation>(*it->second);
        fresh->name = name;
        it->second = fresh;
    }
    table.unlock();
    for (DeviceRef &d : list_) {
        if (d->id == id) {
            DeviceRef fresh = std::make_shared<DeviceInformation>(*d);
            fresh->name = name;
            d = fresh;
            break;
        }
    }
}

void WifiDirectClient::ForceRemoveDevice()
{
    std::string id;
    {
        std::lock_guard<std::mutex> hold(connMu_);
        if (!connection_.connected) {
            DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Is not Connected");
            return;
        }
        id = connection_.deviceId;
    }
    std::unique_lock<std::mutex> table(tableMu_);
    std::lock_guard<std::mutex> list(listMu_);
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "force RemoveDevice [id]:%s", MaskText(id).c_str());
    table_.erase(id);
    table.unlock();
    for (auto it = list_.begin(); it != list_.end(); ++it) {
        if ((*it)->id == id) {
            list_.erase(it);
            break;
        }
    }
}

std::vector<std::string> WifiDirectClient::GetDiscoveredCodes()
{
    std::vector<std::string> out;
    std::lock_guard<std::mutex> list(listMu_);
    for (const DeviceRef &d : list_) {
        std::string code;
        if (!ExtractCodeSuffix(d->name, &code) || !IsProjectionCode(code)) {
            continue;
        }
        bool seen = false;
        for (const std::string &c : out) {
            seen = seen || c == code;
        }
        if (seen) {
            DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "ignored duplicate code: %s", MaskText(d->name).c_str());
            continue;
        }
        out.push_back(code);
    }
    return out;
}

bool WifiDirectClient::MatchDeviceByCode(const std::string &code, const std::string &name)
{
    std::string suffix;
    if (code.empty() || name.empty() || !ExtractCodeSuffix(name, &suffix) || !IsProjectionCode(suffix)) {
        return false;
    }
    if (suffix == code) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Matched device: %s", MaskText(name).c_str());
        return true;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "not Matched device: %s", MaskText(name).c_str());
    return false;
}

bool WifiDirectClient::MatchDeviceByIp(const std::string &address, const std::string &name)
{
    std::string suffix;
    if (address.empty() || name.empty() || !ExtractCodeSuffix(name, &suffix) || !IsProjectionCode(suffix)) {
        return false;
    }
    const std::string decoded = DecodeLetterCode(suffix);
    if (decoded == address) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "Matched ip: %s", MaskText(decoded).c_str());
        return true;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "not Matched ip: %s", MaskText(decoded).c_str());
    return false;
}

WifiDirectMatch WifiDirectClient::MatchDevice(const std::string &code)
{
    const std::string address = DecodeLetterCode(code);
    WifiDirectMatch byCode;
    WifiDirectMatch byIp;
    int codes = 0;
    int ips = 0;
    {
        std::lock_guard<std::mutex> table(tableMu_);
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "discoverDeviceTable size is: %d", static_cast<int>(table_.size()));
        for (const auto &entry : table_) {
            const std::string &name = entry.second->name;
            DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "traversal device name is: %s", MaskText(name).c_str());
            if (MatchDeviceByCode(code, name)) {
                byCode = {entry.first, name};
                ++codes;
            }
            if (MatchDeviceByIp(address, name)) {
                byIp = {entry.first, name};
                ++ips;
            }
        }
    }
    if (codes >= 2) {
        DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "App matches: %d devices", codes);
        return WifiDirectMatch();
    }
    if (codes == 1) {
        return byCode;
    }
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "App matches: %d ips", ips);
    return ips == 1 ? byIp : WifiDirectMatch();
}

}  // namespace wfd

extern "C" IWifiDirectClient *WifiDirectManagerCreate(void)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "WifiDirectManagerCreate");
    return new (std::nothrow) wfd::WifiDirectClient();
}

extern "C" void WifiDirectManagerDelete(IWifiDirectClient *client)
{
    DEVM_SRV_LOG(DEVM_SRV_LOG_INFO, "WifiDirectManagerDelete");
    delete client;
}
