// The virtual-device service's server run in the test's own process, on a socket in a folder
// of the test, served on a thread until the object goes (every way out of a test ends it);
// VYRA_VDEV_SOCKET names its socket meanwhile, so the device layer's calls reach it.
#ifndef AUTORUN_SERVICE_RUNNING_SERVICE_H
#define AUTORUN_SERVICE_RUNNING_SERVICE_H

#include <cstdlib>
#include <string>
#include <thread>

#include "autorun_service.h"

namespace vyra::autorun {

class RunningService {
public:
    RunningService(Devices *devices, Options o, const std::string &dir) : server_(devices, WithSocket(o, dir))
    {
        ok_ = server_.Listen();
        if (ok_) {
            thread_ = std::thread([this] { server_.Run(false); });
            setenv("VYRA_VDEV_SOCKET", server_.Path().c_str(), 1);
        }
    }
    ~RunningService()
    {
        server_.Stop();
        if (thread_.joinable()) {
            thread_.join();
        }
        unsetenv("VYRA_VDEV_SOCKET");
    }
    RunningService(const RunningService &) = delete;
    RunningService &operator=(const RunningService &) = delete;
    bool Ok() const { return ok_; }
    Server &Get() { return server_; }

private:
    static Options WithSocket(Options o, const std::string &dir)
    {
        o.socket = dir + "/run/vdev.sock";
        return o;
    }
    Server server_;
    bool ok_ = false;
    std::thread thread_;
};

}  // namespace vyra::autorun

#endif
