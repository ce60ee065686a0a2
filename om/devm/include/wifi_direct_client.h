/*
 * The Wi-Fi Direct client of the device-management library: the projection library loads
 * libvyra_om_devm_server.so by name, makes one client with WifiDirectManagerCreate and drives
 * it through IWifiDirectClient; the client reports connection changes to the NotifyUser the
 * projection library hands it.
 *
 * A C++ interface: both libraries are built by the same compiler with the same standard
 * library (std::string and std::vector cross by value), and the virtual operations keep this
 * order, which is the object layout both sides rely on.
 */
#ifndef WIFI_DIRECT_CLIENT_H
#define WIFI_DIRECT_CLIENT_H

#include <string>
#include <vector>

#include "libvyra_om_devm_server_export.h"

// The device a projection code belongs to; both empty when none matched.
struct WifiDirectMatch {
    std::string deviceId;
    std::string deviceName;
};

// Implemented by the projection library; the client never owns or deletes it.
class NotifyUser {
public:
    virtual ~NotifyUser() = default;
    virtual int OnConnectionStatusChange(bool connected) = 0;
};

class IWifiDirectClient {
public:
    virtual ~IWifiDirectClient() = default;                                           // slots 0, 1
    virtual std::string GetConnectedCode() = 0;                                       // 2
    virtual WifiDirectMatch MatchDevice(const std::string &code) = 0;                 // 3
    virtual bool Start() = 0;                                                         // 4
    virtual std::string GetLocalHostName() = 0;                                       // 5
    virtual std::string GetRemoteHostName() = 0;                                      // 6
    virtual void CheckWatcherStatus() = 0;                                            // 7
    virtual std::vector<std::string> GetDiscoveredCodes() = 0;                        // 8
    virtual bool PairByCustomPair(const std::string &deviceId, const std::string &code) = 0;   // 9
    virtual bool PairByFromIdAsync(const std::string &deviceId, const std::string &code) = 0;  // 10
    virtual void Unconnect() = 0;                                                     // 11
    virtual void SetLogPath(const std::string &path, int value) = 0;                  // 12
    virtual void PauseDeviceWatcher() = 0;                                            // 13
    virtual void ResumeDeviceWatcher() = 0;                                           // 14
    virtual void RequestCancelPair() = 0;                                             // 15
    virtual void SetEventHandler(NotifyUser *handler) = 0;                            // 16
};

extern "C" {
// A new client, or null when memory is short; the caller owns it.
VYRA_OM_DEVM_SERVER_API IWifiDirectClient *WifiDirectManagerCreate(void);
// Destroys a client (disconnects, clears its tables, stops its watcher); null does nothing.
VYRA_OM_DEVM_SERVER_API void WifiDirectManagerDelete(IWifiDirectClient *client);
}

#endif /* WIFI_DIRECT_CLIENT_H */
