// A stand-in of the virtual-device service for tests: it listens on a socket of its own in a
// temporary directory (VYRA_VDEV_SOCKET points there while it lives), answers each request line
// of the service's protocol with a handler of the test, and records the lines it got. The
// handlers run on the stand-in's thread, one connection at a time, as the service runs them.
#ifndef VYRA_TEST_VDEV_SERVICE_H
#define VYRA_TEST_VDEV_SERVICE_H

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vyra_test_temp_dir.h"

namespace vyra::test {

class VdevStandInService {
public:
    // Answers a request: its operation ("SetVisibility", "CreateVirtualDisplay",
    // "DestroyVirtualDisplay", or what else came) and argument text; the result sent back.
    using Handler = std::function<int32_t(const std::string &operation, const std::string &argument)>;

    explicit VdevStandInService(Handler handler) : handler_(std::move(handler))
    {
        dir_ = MakeTempDir("vdev_service");
        path_ = dir_ + "/vdev.sock";
        const char *old = std::getenv("VYRA_VDEV_SOCKET");
        hadOld_ = old != nullptr;
        old_ = old != nullptr ? old : "";
        setenv("VYRA_VDEV_SOCKET", path_.c_str(), 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr;
        std::memset(&addr, 0, sizeof addr);
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && listen(fd_, 8) == 0;
        if (ok_) {
            thread_ = std::thread([this] { Serve(); });
        }
    }
    ~VdevStandInService()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
        }
        if (hadOld_) {
            setenv("VYRA_VDEV_SOCKET", old_.c_str(), 1);
        } else {
            unsetenv("VYRA_VDEV_SOCKET");
        }
        RemoveTree(dir_);
    }
    VdevStandInService(const VdevStandInService &) = delete;
    VdevStandInService &operator=(const VdevStandInService &) = delete;

    bool Ok() const { return ok_; }
    const std::string &Path() const { return path_; }

    // The request lines received so far, without their end of line.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> g(lock_);
        return requests_;
    }

    // Replies with this raw text instead of the handler's answer (empty: the handler's).
    void SetRawReply(const std::string &raw)
    {
        std::lock_guard<std::mutex> g(lock_);
        raw_ = raw;
    }

private:
    void Serve()
    {
        while (!stop_.load()) {
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                continue;
            }
            std::string line;
            char ch;
            while (line.size() < 256 && recv(c, &ch, 1, 0) == 1 && ch != '\n') {
                line += ch;
            }
            std::string raw;
            {
                std::lock_guard<std::mutex> g(lock_);
                requests_.push_back(line);
                raw = raw_;
            }
            std::string operation;
            std::string argument;
            if (line.rfind("VDEV1 ", 0) == 0) {
                std::string rest = line.substr(6);
                size_t sp = rest.find(' ');
                operation = rest.substr(0, sp);
                argument = sp == std::string::npos ? std::string() : rest.substr(sp + 1);
            }
            std::string reply = raw;
            if (reply.empty()) {
                reply = "VDEV1 " + std::to_string(handler_(operation, argument)) + "\n";
            }
            (void)send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        }
    }

    Handler handler_;
    std::string dir_;
    std::string path_;
    bool hadOld_ = false;
    std::string old_;
    int fd_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::string raw_;
};

}  // namespace vyra::test

#endif
