// The WLAN radio, the hardware and adapter text, and the loader of the Wi-Fi Direct client.
#include "wfd_loader.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <new>

#include "projection_client_internal.h"
#include "vyra_iphlpapi.h"
#include "vyra_om_devm_client.h"
#include "vyra_wlan.h"

namespace {

// Loads the Wi-Fi Direct client from a shared library, forwards calls to it, and answers questions
// about the WLAN radio and the adapters. Init loads the library, registers the singleton as the
// client's event handler and starts the client; until that start succeeds, Ready turns the
// forwarding calls into empty or false results. The singleton also holds the state that the worker
// threads share, and the conditions they sleep on. Uninit deletes the client and unloads its code,
// so threads that forward calls must have ended before it runs.
const char kDefaultLibrary[] = "libvyra_om_devm_server.so";
const char kLogFile[] = "WifiDirect.log";

// Adapters on which Wi-Fi Direct is refused, by their whole description. (Descriptions here are
// the kernel's interface names: no Linux adapter carries these driver texts.)
const char *const kRefusedAdapters[] = {"Realtek 8821CE Wireless LAN 802.11ac PCI-E NIC",
                                        "Realtek 8822CE Wireless LAN 802.11ac PCI-E NIC"};

std::mutex g_libMu;
std::string g_library = kDefaultLibrary;
std::atomic<uint32_t> g_divisor{1u};

std::mutex g_logDirMu;
std::string g_logDir;

std::string LogDir()
{
    std::lock_guard<std::mutex> hold(g_logDirMu);
    return g_logDir;
}

std::string Library()
{
    std::lock_guard<std::mutex> hold(g_libMu);
    return g_library;
}

// An empty field is shown as "Null String"; the pointer itself must not be null.
std::string OrNull(const char *text) { return text[0] != '\0' ? std::string(text) : std::string("Null String"); }

}  // namespace

void ProjectionClientWfdSetLogDir(const char *dir)
{
    std::lock_guard<std::mutex> hold(g_logDirMu);
    g_logDir = dir != nullptr ? dir : "";
}

void ProjectionClientWfdSeamSetLibrary(const char *name)
{
    std::lock_guard<std::mutex> hold(g_libMu);
    g_library = name != nullptr ? name : kDefaultLibrary;
}

// Zero is stored as 1, so ProjectionClientWfdScaledMs never divides by zero.
void ProjectionClientWfdSeamSetTimeDivisor(uint32_t divisor) { g_divisor.store(divisor == 0u ? 1u : divisor); }

// Rounds down but never to 0, so a polling loop still sleeps: with divisor 100, 5000 ms becomes 50
// ms, and 50 ms becomes 1 ms instead of 0.
uint32_t ProjectionClientWfdScaledMs(uint32_t ms)
{
    const uint32_t d = g_divisor.load();
    return ms / d != 0u ? ms / d : 1u;
}

// ---- WLAN ----

uint32_t ProjectionClientWlanInterfaceCount(void)
{
    uint32_t count = 0;
    if (VyraWlanInterfaceCount(&count) != VYRA_WLAN_OK) {
        PC_LOGE("WlanEnumInterfaces failed with error");
        count = 0;
    }
    PC_LOGI("Wifi interface num is %u", count);
    return count;
}

bool ProjectionClientWlanSwitch(uint32_t state)
{
    // Only 1 switches the radio on; every other value, not just 2, switches it off.
    const uint32_t want = state == 1u ? VYRA_WLAN_RADIO_ON : VYRA_WLAN_RADIO_OFF;
    const bool ok = VyraWlanSetRadioState(want) == VYRA_WLAN_OK;
    if (ok) {
        PC_LOGI("on/off wifi success");
    } else {
        PC_LOGE("on/off wifi failed");
    }
    return ok;
}

bool ProjectionClientWlanIsOn(void)
{
    uint32_t state = VYRA_WLAN_RADIO_UNKNOWN;
    if (VyraWlanGetRadioState(&state) != VYRA_WLAN_OK) {
        PC_LOGE("interfaceInfoList is null");
        return false;
    }
    // An unknown radio state counts as on, whereas a failed query above counts as off.
    return state != VYRA_WLAN_RADIO_OFF;
}

bool GetHardwareAndAdapterText(std::string *text)
{
    std::vector<std::string> adapters;
    uint32_t size = 0;
    // The first call passes no buffer and only learns the size; the second fills the list. If the
    // second fails, for instance because the list grew in between, no adapter is listed and none
    // is refused.
    if (GetAdaptersAddresses(AF_UNSPEC, 0u, nullptr, nullptr, &size) == ERROR_BUFFER_OVERFLOW && size != 0u) {
        std::vector<uint8_t> buf(size);
        auto *list = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buf.data());
        if (GetAdaptersAddresses(AF_UNSPEC, 0u, nullptr, list, &size) == NO_ERROR) {
            for (const IP_ADAPTER_ADDRESSES *a = list; a != nullptr; a = a->next) {
                adapters.emplace_back(a->description);
            }
        }
    }
    DevmSystemProduct product;
    if (VyraDevmGetSystemProduct(&product) != 0) {
        // Zeroed fields are empty texts, which OrNull then prints as "Null String".
        std::memset(&product, 0, sizeof(product));
    }
    bool refused = false;
    std::string out = "\nThis computer's network adapters are :\n";
    for (const std::string &a : adapters) {
        out += a + "\n";
        for (const char *r : kRefusedAdapters) {
            // The loop goes on after a hit, so the text still lists every adapter.
            refused = refused || a == r;
        }
    }
    out += "This computer's hardware info is :\n";
    out += "    manufacturer:" + OrNull(product.manufacturer);
    out += "\n    productName:" + OrNull(product.productName);
    out += "\n    version:" + OrNull(product.version);
    *text = out;
    return refused;
}

// ---- The loader ----

WifiDirectClientLoad *WifiDirectClientLoad::GetInstance()
{
    // Created once and never deleted. If the allocation fails, the result is null and stays null,
    // because the static is initialised only once.
    static WifiDirectClientLoad *instance = new (std::nothrow) WifiDirectClientLoad();
    return instance;
}

int WifiDirectClientLoad::OnConnectionStatusChange(bool connected)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if SetStatusFunc
    // runs in between.
    StatusFunc f = status_.load();
    return f != nullptr ? f(connected) : 0;
}

// True only when this very call loaded the client. An already loaded client also gives false,
// which is why Init looks at instance_ and not at this result.
bool WifiDirectClientLoad::Load()
{
    std::lock_guard<std::mutex> hold(loadMu_);
    if (module_ != nullptr) {
        PC_LOGI("App has loaded wfd client dll");
        return false;
    }
    const std::string name = Library();
    // RTLD_NOW makes an unresolved symbol fail here and not in a later call; RTLD_LOCAL keeps the
    // library's symbols from serving other libraries' lookups.
    void *module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        PC_LOGE("App failed to load wfd client dll");
        const char *why = dlerror();
        PC_LOGE("%s", why != nullptr ? why : "");
        return false;
    }
    auto create = reinterpret_cast<IWifiDirectClient *(*)()>(dlsym(module, "WifiDirectManagerCreate"));
    auto destroy = reinterpret_cast<void (*)(IWifiDirectClient *)>(dlsym(module, "WifiDirectManagerDelete"));
    // Both functions are required, because the object must be destroyed by the library that
    // created it. Each failure closes the module and leaves the members unset, so a later Load can
    // try again.
    if (create == nullptr || destroy == nullptr) {
        PC_LOGE("App failed to get WifiDirectManagerCreate");
        dlclose(module);
        return false;
    }
    IWifiDirectClient *client = create();
    if (client == nullptr) {
        PC_LOGE("App failed to get wfd instance");
        dlclose(module);
        return false;
    }
    module_ = module;
    create_ = create;
    delete_ = destroy;
    instance_.store(client);
    const std::string dir = LogDir();
    // "/var/log" and "/var/log/" both give "/var/log/WifiDirect.log"; an empty folder gives the
    // bare file name, relative to the working directory.
    const std::string path = dir + (!dir.empty() && dir.back() != '/' ? "/" : "") + kLogFile;
    PC_LOGI("wifi direct log path : %s", path.c_str());
    client->SetLogPath(path, 0);
    PC_LOGI("App loaded wfd client dll successfully");
    return true;
}

void WifiDirectClientLoad::Init()
{
    (void)Load();
    IWifiDirectClient *c = instance_.load();
    if (c != nullptr) {
        // Registered before Start, so events raised while the client starts already have a
        // receiver.
        c->SetEventHandler(this);
        if (c->Start()) {
            initialized_.store(true);
        } else {
            PC_LOGE("start client fialed");
        }
    }
    PC_LOGI("App initializes Wi-Fi Direct");
}

void WifiDirectClientLoad::Uninit()
{
    std::lock_guard<std::mutex> hold(loadMu_);
    // The pointer is taken out and the flag cleared before the deletion, so Ready refuses calls
    // from here on. The client must be deleted before dlclose, since its code lies in the module.
    IWifiDirectClient *c = instance_.exchange(nullptr);
    initialized_.store(false);
    if (c != nullptr && delete_ != nullptr) {
        delete_(c);
    }
    if (module_ != nullptr && dlclose(module_) != 0) {
        PC_LOGE("unload wfd client failed");
    }
    module_ = nullptr;
    create_ = nullptr;
    delete_ = nullptr;
    // No Wi-Fi Direct connection outlives the client.
    networkMode_.store(0u);
    PC_LOGI("App uninitializes Wi-Fi Direct");
}

// Gate for the forwarding methods. It holds no lock, and they read instance_ again after it
// returns, so it does not protect a call that overlaps Uninit.
bool WifiDirectClientLoad::Ready(const char *what)
{
    (void)what;
    if (!initialized_.load()) {
        PC_LOGE("instance is not initialized");
        return false;
    }
    if (instance_.load() == nullptr) {
        PC_LOGE("instance is nullptr");
        return false;
    }
    return true;
}

bool WifiDirectClientLoad::RunPair(const std::string &deviceId, const std::string &code)
{
    if (!Ready("RunPair")) {
        return false;
    }
    PC_LOGI("run pair begin");
    return instance_.load()->PairByFromIdAsync(deviceId, code);
}

void WifiDirectClientLoad::Unconnect()
{
    if (Ready("Unconnect")) {
        PC_LOGI("run unconnect");
        instance_.load()->Unconnect();
    }
}

void WifiDirectClientLoad::RequestCancelPair()
{
    if (Ready("RequestCancelPair")) {
        instance_.load()->RequestCancelPair();
    }
}

WifiDirectMatch WifiDirectClientLoad::MatchDevice(const std::string &code)
{
    return Ready("MatchDevice") ? instance_.load()->MatchDevice(code) : WifiDirectMatch();
}

std::string WifiDirectClientLoad::GetPeerAddress()
{
    return Ready("GetPeerAddress") ? instance_.load()->GetRemoteHostName() : std::string();
}

void WifiDirectClientLoad::CheckWatcher()
{
    if (Ready("CheckWatcher")) {
        instance_.load()->CheckWatcherStatus();
    }
}

std::vector<std::string> WifiDirectClientLoad::GetCodes()
{
    return Ready("GetCodes") ? instance_.load()->GetDiscoveredCodes() : std::vector<std::string>();
}

void WifiDirectClientLoad::PauseWatcher()
{
    if (Ready("PauseWatcher")) {
        PC_LOGI("App pauses device watcher.");
        instance_.load()->PauseDeviceWatcher();
    }
}

void WifiDirectClientLoad::ResumeWatcher()
{
    if (!Ready("ResumeWatcher")) {
        return;
    }
    // The watcher resumes only while nearby search is open, so callers may ask after a failed
    // pairing or a lost link without checking first.
    if (!nearbySearch_.load()) {
        PC_LOGI("App nearby search is not open");
        return;
    }
    PC_LOGI("App resumes device watcher.");
    instance_.load()->ResumeDeviceWatcher();
}

void WifiDirectClientLoad::SetNearbySearch(bool open)
{
    PC_LOGI("App sets p2pNearbySearch %s", open ? "open" : "close");
    nearbySearch_.store(open);
}

void WifiDirectClientLoad::SetP2pNetworkMode(bool on)
{
    PC_LOGI("App sets p2pNetworkMode %s", on ? "open" : "close");
    p2pNetworkMode_.store(on);
}

// The four texts are replaced together, so a reader never sees one lookup's code with another's
// address.
void WifiDirectClientLoad::SetLookup(const Lookup &l)
{
    std::lock_guard<std::mutex> hold(textMu_);
    lookup_ = l;
}

WifiDirectClientLoad::Lookup WifiDirectClientLoad::GetLookup()
{
    std::lock_guard<std::mutex> hold(textMu_);
    return lookup_;
}

void WifiDirectClientLoad::WaitForMs(uint32_t kind, uint32_t ms)
{
    // The kind indexes the arrays of three mutexes and conditions, so a larger value must not get
    // past this point.
    if (kind > kWfdThreadCodes) {
        PC_LOGE("Thread type is %u.", kind);
        return;
    }
    // Woken early only by a stop: a wake-up before the deadline otherwise waits again.
    std::unique_lock<std::mutex> lock(waitMu_[kind]);
    (void)waitCv_[kind].wait_for(lock, std::chrono::milliseconds(ProjectionClientWfdScaledMs(ms)),
                                 [this] { return stopping_.load(); });
}

// The product is 32 bits wide: up to 4294967 seconds fit, and more would wrap to a short wait.
void WifiDirectClientLoad::WaitFor(uint32_t kind, uint32_t seconds) { WaitForMs(kind, seconds * 1000u); }

// Call SetStopping(true) first, or the woken threads find their condition false and sleep again.
// Taking each mutex before notifying closes the gap in which a thread has tested the flag but is
// not yet asleep and would miss the wake-up.
void WifiDirectClientLoad::WakeAll()
{
    for (uint32_t k = 0; k < 3u; ++k) {
        std::lock_guard<std::mutex> hold(waitMu_[k]);
        waitCv_[k].notify_all();
    }
    PC_LOGI("App wakes all thread");
}

// Must be false again before new workers start, otherwise their waits return at once and their
// loops spin.
void WifiDirectClientLoad::SetStopping(bool stopping) { stopping_.store(stopping); }
