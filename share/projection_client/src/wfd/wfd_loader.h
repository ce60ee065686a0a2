/*
 * Wi-Fi Direct's building blocks in the projection library: the PC's WLAN radio, its hardware
 * and adapter description, and the loader of the Wi-Fi Direct client, which lives in the
 * device-management library and is loaded by name when Wi-Fi Direct starts.
 */
#ifndef WFD_LOADER_H
#define WFD_LOADER_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "wifi_direct_client.h"

// ---- WLAN ----
uint32_t ProjectionClientWlanInterfaceCount(void);
bool ProjectionClientWlanSwitch(uint32_t state);  // 1 on, 2 off
bool ProjectionClientWlanIsOn(void);

// The hardware and adapter text; true when an adapter of the PC is one Wi-Fi Direct refuses.
bool GetHardwareAndAdapterText(std::string *text);

// Worker-thread kinds of WaitFor.
enum WfdThreadKind : uint32_t { kWfdThreadInit = 0, kWfdThreadMonitor = 1, kWfdThreadCodes = 2 };

class WifiDirectClientLoad : public NotifyUser {
public:
    using StatusFunc = int (*)(bool connected);
    static WifiDirectClientLoad *GetInstance();

    int OnConnectionStatusChange(bool connected) override;

    bool Load();
    void Init();
    void Uninit();
    bool IsInitialized() const { return initialized_.load(); }

    bool RunPair(const std::string &deviceId, const std::string &code);
    void Unconnect();
    void RequestCancelPair();
    WifiDirectMatch MatchDevice(const std::string &code);
    std::string GetPeerAddress();
    void CheckWatcher();
    std::vector<std::string> GetCodes();
    void PauseWatcher();
    void ResumeWatcher();

    void SetNearbySearch(bool open);
    bool NearbySearch() const { return nearbySearch_.load(); }
    void SetP2pNetworkMode(bool on);
    bool P2pNetworkMode() const { return p2pNetworkMode_.load(); }
    void SetNetworkMode(uint8_t mode) { networkMode_.store(mode); }
    uint8_t NetworkMode() const { return networkMode_.load(); }
    void SetWifiOn(bool on) { wifiOn_.store(on); }
    bool WifiOn() const { return wifiOn_.load(); }
    void SetMonitorEnabled(bool on) { monitorEnabled_.store(on); }
    bool MonitorEnabled() const { return monitorEnabled_.load(); }
    void SetStatusFunc(StatusFunc f) { status_.store(f); }

    // The texts of one code lookup, copied in and out under their lock.
    struct Lookup {
        std::string code;
        std::string codeAddress;
        std::string deviceId;
        std::string deviceName;
    };
    void SetLookup(const Lookup &l);
    Lookup GetLookup();

    // Waits up to the given seconds on the kind's condition; returns early once stopping.
    void WaitFor(uint32_t kind, uint32_t seconds);
    void WaitForMs(uint32_t kind, uint32_t ms);
    void WakeAll();
    void SetStopping(bool stopping);
    bool Stopping() const { return stopping_.load(); }

private:
    WifiDirectClientLoad() = default;
    bool Ready(const char *what);

    std::mutex loadMu_;
    void *module_ = nullptr;
    IWifiDirectClient *(*create_)() = nullptr;
    void (*delete_)(IWifiDirectClient *) = nullptr;
    std::atomic<IWifiDirectClient *> instance_{nullptr};
    std::atomic<bool> initialized_{false};
    std::atomic<bool> wifiOn_{false};
    std::atomic<bool> monitorEnabled_{true};
    std::atomic<StatusFunc> status_{nullptr};
    std::mutex waitMu_[3];
    std::condition_variable waitCv_[3];
    std::atomic<bool> stopping_{false};
    std::mutex textMu_;
    Lookup lookup_;
    std::atomic<uint8_t> networkMode_{0};
    std::atomic<bool> nearbySearch_{false};
    std::atomic<bool> p2pNetworkMode_{false};
};

// The codes of event 27: each followed by a comma, at most 102400 bytes in all.
std::string ProjectionClientWfdJoinCodes(const std::vector<std::string> &codes);

// The application's log folder; the Wi-Fi Direct client's log file goes there.
void ProjectionClientWfdSetLogDir(const char *dir);

// Test seams: the name the client library is loaded by (null: "libvyra_om_devm_server.so"), and
// a divisor for every wait of Wi-Fi Direct (30 s, 5 s, 1 s, 2 s, 50 ms; 1: real time).
void ProjectionClientWfdSeamSetLibrary(const char *name);
void ProjectionClientWfdSeamSetTimeDivisor(uint32_t divisor);
uint32_t ProjectionClientWfdScaledMs(uint32_t ms);

// The Miracast port guard's start (a pairing runs it): a guard already running only has its
// rounds reset. Seam: the next `count` worker starts fail as when the system refuses a thread.
void ProjectionClientWfdStartGuard(void);
void ProjectionClientWfdSeamFailThreadStarts(uint32_t count);

#endif /* WFD_LOADER_H */
