// The one implementation of the Wi-Fi Direct client: discovery (the device watcher and the
// table of discovered devices) and pairing and connection, over the P2P layer.
#ifndef WFD_CLIENT_H
#define WFD_CLIENT_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vyra_p2p.h"
#include "wifi_direct_client.h"

namespace wfd {

// Watcher states, as the platform numbers them.
enum WatcherStatus : int {
    kCreated = 0,
    kStarted = 1,
    kEnumerationCompleted = 2,
    kStopping = 3,
    kStopped = 4,
    kAborted = 5,
};

// One discovered device: its id ("p2p:" and its device address) and name.
struct DeviceInformation {
    std::string id;
    std::string addr;
    std::string name;
    bool paired = false;
};
using DeviceRef = std::shared_ptr<DeviceInformation>;

// A connection to one device: a P2P group this machine joined.
struct WifiDirectDevice {
    std::string addr;
    std::string ifname;
    std::string localIp;
    std::string remoteIp;
    std::atomic<bool> connected{false};
};
using DeviceConn = std::shared_ptr<WifiDirectDevice>;

// One connect attempt: running until the group starts or the negotiation fails.
struct ConnectOp {
    std::mutex mu;
    std::condition_variable cv;
    int status = 0;  // 0 running, 1 completed, 2 cancelled, 3 error
    uint32_t error = 0;
    std::string addr;
    DeviceConn device;
};
using ConnectOpRef = std::shared_ptr<ConnectOp>;

// Operation results, as the platform reports them.
constexpr uint32_t kErrTimeout = 0x800705B4u;  // the peer never answered the negotiation
constexpr uint32_t kErrFail = 0x80004005u;

struct P2pConnection {
    std::string deviceId;
    std::string deviceName;
    std::string code;
    DeviceConn device;
    bool connected = false;
};

// Time seams of the pairing loops: the sleep and the whole seconds of the wall clock.
void SetSleepForTest(void (*sleeper)(uint32_t ms));
void SetClockForTest(uint64_t (*seconds)());
// The control socket the watcher opens (empty: the P2P layer's default).
void SetControlPathForTest(const char *path);

class WifiDirectClient : public IWifiDirectClient {
public:
    WifiDirectClient();
    ~WifiDirectClient() override;

    std::string GetConnectedCode() override;
    WifiDirectMatch MatchDevice(const std::string &code) override;
    bool Start() override;
    std::string GetLocalHostName() override;
    std::string GetRemoteHostName() override;
    void CheckWatcherStatus() override;
    std::vector<std::string> GetDiscoveredCodes() override;
    bool PairByCustomPair(const std::string &deviceId, const std::string &code) override;
    bool PairByFromIdAsync(const std::string &deviceId, const std::string &code) override;
    void Unconnect() override;
    void SetLogPath(const std::string &path, int value) override;
    void PauseDeviceWatcher() override;
    void ResumeDeviceWatcher() override;
    void RequestCancelPair() override;
    void SetEventHandler(NotifyUser *handler) override;

    // The watcher's state (tests).
    int WatcherStatusForTest();

private:
    friend struct Access;
    void Stop();
    bool StartWatcher();
    bool StopWatcher();
    void StartWatcherLocked();
    void SwitchWatcher(bool resume);
    void StopWatcherLocked();
    void ForceRemoveDevice();

    static void OnEvent(void *context, const VyraP2pEvent *event);
    void OnDeviceAdded(const DeviceRef &info);
    void OnDeviceRemoved(const std::string &id);
    void OnDeviceUpdated(const std::string &id, const std::string &name);
    void OnEnumerationCompleted();
    void OnWatcherStopped();
    void OnConnectEvent(const VyraP2pEvent &e);
    void OnConnectionStatusChanged(const DeviceConn &device);

    bool MatchDeviceByCode(const std::string &code, const std::string &name);
    bool MatchDeviceByIp(const std::string &address, const std::string &name);

    int CheckConnectedId(const std::string &deviceId);
    bool IsConnectedToSameDevice(const std::string &deviceId);
    DeviceRef FindDevice(const std::string &deviceId);
    bool RequestPairDeviceAsync(const DeviceRef &info);
    void PairingRequestedHandler(int kind);
    ConnectOpRef FromIdAsync(const DeviceRef &info);
    // The common start of both pairings: true with done set when already connected to the
    // device, false when it is not in the table; else info holds it.
    bool BeginPair(const char *method, const std::string &deviceId, const std::string &code, DeviceRef *info,
                   bool *done);
    // An attempt that did not connect: a running one is cancelled; its status and error.
    void EndAttempt(const ConnectOpRef &op, int *status, uint32_t *error);
    bool ConnectionSteps(const DeviceRef &info, const DeviceConn &device, const std::string &code);
    void CloseRecordLocked();

    std::mutex watcherMu_;
    VyraP2p *p2p_ = nullptr;  // the watcher: the P2P connection it enumerates on
    uint32_t subscription_ = 0;
    bool subscribed_ = false;
    std::atomic<int> status_{kCreated};

    std::mutex tableMu_;
    std::map<std::string, DeviceRef> table_;
    std::mutex listMu_;
    std::list<DeviceRef> list_;

    // The connection record and host names: written by the pairing operations, Unconnect and
    // the status events, read by the projection library's threads; copies are handed out.
    std::mutex connMu_;
    P2pConnection connection_;
    std::string localHost_;
    std::string remoteHost_;

    std::mutex opMu_;
    ConnectOpRef op_;                 // the attempt waiting for its group
    std::string provAddr_;            // the device a provision discovery waits for
    int provResult_ = -1;             // -1 waiting, 0 paired, 1 failed
    std::condition_variable provCv_;

    std::atomic<bool> autoRestart_{true};
    std::atomic<NotifyUser *> handler_{nullptr};
    std::atomic<bool> pairingAllowed_{true};
};

}  // namespace wfd

#endif
