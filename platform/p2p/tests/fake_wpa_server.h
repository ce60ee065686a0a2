// A control server of the tests' own on a temporary datagram socket, speaking wpa_supplicant's
// control protocol: it answers commands from a script (OK by default, PONG to a PING), keeps the
// transcript, remembers the clients that attached and sends them the events a test pushes. Like
// the daemon it tells the attached clients it terminates when it ends.
#ifndef VYRA_FAKE_WPA_SERVER_H
#define VYRA_FAKE_WPA_SERVER_H

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vyra_test_temp_dir.h"

namespace p2ptest {

class FakeWpaServer {
public:
    // answer: the reply to a command (null: "OK\n"); it may push events too.
    using Answer = std::function<std::string(const std::string &cmd)>;

    FakeWpaServer()
    {
        dir_ = vyra::test::MakeTempDir("vyra_wpa");
        path_ = dir_ + "/p2p-dev-wlan0";
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        snprintf(sa.sun_path, sizeof(sa.sun_path), "%s", path_.c_str());
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0;
        if (ok_) {
            thread_ = std::thread([this] { Run(); });
        }
    }
    ~FakeWpaServer() { Stop(); }
    // Ends the server as the daemon ends: the terminating event to every attached client first.
    void Stop()
    {
        if (fd_ >= 0 && !stop_) {
            Push("CTRL-EVENT-TERMINATING");
        }
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    // Stops answering anything, PING included, as a daemon that hangs.
    void SetSilent(bool silent) { silent_ = silent; }
    size_t Pings() const { return pings_.load(); }
    bool Ok() const { return ok_; }
    const std::string &Path() const { return path_; }
    void SetAnswer(Answer a)
    {
        std::lock_guard<std::mutex> hold(mu_);
        answer_ = std::move(a);
    }
    // Sends "<3>" + text to every attached client.
    void Push(const std::string &text)
    {
        std::vector<sockaddr_un> to;
        {
            std::lock_guard<std::mutex> hold(mu_);
            for (const auto &a : attached_) {
                to.push_back(a.second);
            }
        }
        const std::string msg = "<3>" + text;
        for (const sockaddr_un &a : to) {
            (void)sendto(fd_, msg.data(), msg.size(), 0, reinterpret_cast<const sockaddr *>(&a), sizeof(a));
        }
    }
    std::vector<std::string> Commands()
    {
        std::lock_guard<std::mutex> hold(mu_);
        return commands_;
    }
    size_t Count(const std::string &cmd)
    {
        size_t n = 0;
        for (const std::string &c : Commands()) {
            n += c == cmd ? 1u : 0u;
        }
        return n;
    }
    size_t Attached()
    {
        std::lock_guard<std::mutex> hold(mu_);
        return attached_.size();
    }

private:
    void Run()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            char buf[4096];
            sockaddr_un from{};
            socklen_t len = sizeof(from);
            ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &len);
            if (n <= 0) {
                continue;
            }
            const std::string cmd(buf, static_cast<size_t>(n));
            if (silent_) {
                continue;
            }
            if (cmd == "PING") {
                ++pings_;
                (void)sendto(fd_, "PONG\n", 5, 0, reinterpret_cast<sockaddr *>(&from), len);
                continue;
            }
            std::string reply = "OK\n";
            Answer a;
            {
                std::lock_guard<std::mutex> hold(mu_);
                if (cmd == "ATTACH") {
                    attached_[from.sun_path] = from;
                } else if (cmd == "DETACH") {
                    attached_.erase(from.sun_path);
                } else {
                    commands_.push_back(cmd);
                    a = answer_;
                }
            }
            if (a) {
                reply = a(cmd);
            }
            (void)sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
        }
    }

    std::string dir_;
    std::string path_;
    int fd_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::atomic<size_t> pings_{0};
    std::thread thread_;
    std::mutex mu_;
    Answer answer_;
    std::vector<std::string> commands_;
    std::map<std::string, sockaddr_un> attached_;
};

}  // namespace p2ptest

#endif
