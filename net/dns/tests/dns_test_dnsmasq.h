// A dnsmasq of the tests' own on a loopback address, serving the records it is given (A, AAAA,
// CNAME and SRV through its command line); stopped with the object.
#ifndef VYRA_DNS_TEST_DNSMASQ_H
#define VYRA_DNS_TEST_DNSMASQ_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vyra_test_exec.h"
#include "vyra_test_udp_table.h"

inline const char *DnsmasqBinary()
{
    for (const char *p : {"/usr/sbin/dnsmasq", "/usr/bin/dnsmasq", "/sbin/dnsmasq"}) {
        if (access(p, X_OK) == 0) {
            return p;
        }
    }
    return nullptr;
}

// True while a UDP socket of this network namespace is bound to port 53 of ip.
inline bool PortTaken(const char *ip)
{
    return vyra::test::UdpBound(53u, ip);
}

class Dnsmasq {
public:
    Dnsmasq(const std::string &ip, const std::vector<std::string> &records)
    {
        const char *bin = DnsmasqBinary();
        if (bin == nullptr) {
            return;
        }
        std::vector<std::string> args = {bin,
                                         "--keep-in-foreground",
                                         "--conf-file=/dev/null",
                                         "--no-resolv",
                                         "--no-hosts",
                                         "--bind-interfaces",
                                         "--listen-address=" + ip,
                                         "--port=53",
                                         "--pid-file=",
                                         "--user=root",
                                         "--local-ttl=300",
                                         "--local=/zone.test/"};
        args.insert(args.end(), records.begin(), records.end());
        const vyra::test::ExecList argv(std::move(args));
        pid_ = fork();
        if (pid_ == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 2);
            }
            execv(bin, argv.data());
            _exit(127);
        }
        for (int i = 0; i < 5000 && !PortTaken(ip.c_str()); ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        int status = 0;
        // Up only when our own server holds the port (and has not exited).
        ready_ = PortTaken(ip.c_str()) && waitpid(pid_, &status, WNOHANG) == 0;
    }
    ~Dnsmasq()
    {
        vyra::test::EndChild(&pid_);
    }
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

#endif
