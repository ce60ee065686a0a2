// An HTTPS server of the tests on a loopback address and port of their choosing (the lookup
// server, the device's port 443): certificates made at test time, one connection at a time, each
// request answered with the bytes the test's handler returns (a whole answer, a cut one, or none).
#ifndef LOOKUPCA_SERVER_H
#define LOOKUPCA_SERVER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <random>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "vyra_test_tls.h"

namespace lookupca {

struct Request {
    std::string head; // request line and headers
    std::string Target() const
    {
        size_t a = head.find(' ');
        size_t b = head.find(' ', a + 1);
        return a == std::string::npos || b == std::string::npos ? std::string() : head.substr(a + 1, b - a - 1);
    }
    std::string Header(const std::string &name) const
    {
        std::string key = "\r\n" + name + ":";
        size_t p = head.find(key);
        if (p == std::string::npos) {
            return std::string();
        }
        p += key.size();
        size_t e = head.find("\r\n", p);
        return head.substr(p, e == std::string::npos ? std::string::npos : e - p);
    }
};

// What the handler sends back: the raw bytes; silent holds the connection without answering.
struct Reply {
    std::string bytes;
    bool silent = false;
    bool trickle = false; // after the bytes, one more byte every few ms until the client goes
};

inline std::string HttpReply(int status, const std::string &body, size_t announced = std::string::npos)
{
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
           std::to_string(announced == std::string::npos ? body.size() : announced) +
           "\r\nConnection: close\r\n\r\n" + body;
}

class TlsServer {
public:
    using Handler = std::function<Reply(const Request &)>;

    // Listens on addr:port (port 0: chosen by the system) with a certificate for addr issued by
    // issuer (the server's own CA when null).
    TlsServer(const std::string &addr, uint16_t port, Handler handler, const vyra::test::TestPki *issuer = nullptr)
        : addr_(addr), handler_(std::move(handler))
    {
        // A client that hangs up on a trickling answer must not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        vyra::test::CertSpec spec;
        spec.commonName = addr;
        spec.subjectAltName = "IP:" + addr;
        spec.serial = 7;
        pki_ = vyra::test::TestPki::Make(spec, "Lookup Test CA");
        if (issuer != nullptr) {
            pki_.server = vyra::test::MakeCert(spec, pki_.serverKey.get(), issuer->ca.get(), issuer->caKey.get());
        }
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, pki_.server.get());
        SSL_CTX_use_PrivateKey(ctx_, pki_.serverKey.get());
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
        socklen_t len = sizeof a;
        ok_ = bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(fd_, 8) == 0 &&
              getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0;
        bindErrno_ = ok_ ? 0 : errno;
        port_ = ntohs(a.sin_port);
        if (ok_) {
            thread_ = std::thread([this] { Serve(); });
        }
    }
    ~TlsServer()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        for (int fd : held_) {
            close(fd);
        }
        close(fd_);
        SSL_CTX_free(ctx_);
    }
    TlsServer(const TlsServer &) = delete;
    TlsServer &operator=(const TlsServer &) = delete;

    bool Ok() const { return ok_; }
    int BindErrno() const { return bindErrno_; }
    uint16_t Port() const { return port_; }
    const std::string &Addr() const { return addr_; }
    // The CA that issued the server certificate (for the client's CA folder).
    X509 *Ca() const { return pki_.ca.get(); }
    X509 *Cert() const { return pki_.server.get(); }
    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return seen_;
    }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                continue;
            }
            int conn = accept(fd_, nullptr, nullptr);
            if (conn < 0) {
                continue;
            }
            timeval limit{5, 0};
            setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            SSL *ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, conn);
            bool hold = false;
            if (SSL_accept(ssl) == 1) {
                hold = ServeOne(ssl);
            }
            if (hold) {
                held_.push_back(conn);
                heldSsl_.push_back(ssl);
                continue;
            }
            SSL_shutdown(ssl);
            SSL_free(ssl);
            close(conn);
        }
        for (SSL *s : heldSsl_) {
            SSL_free(s);
        }
    }
    bool ServeOne(SSL *ssl)
    {
        std::string data;
        char buf[4096];
        while (data.find("\r\n\r\n") == std::string::npos) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) {
                return false;
            }
            data.append(buf, static_cast<size_t>(n));
        }
        Request req{data.substr(0, data.find("\r\n\r\n") + 2)};
        {
            std::lock_guard<std::mutex> lock(mu_);
            seen_.push_back(req);
        }
        Reply r = handler_(req);
        if (r.silent) {
            return true;
        }
        if (SSL_write(ssl, r.bytes.data(), static_cast<int>(r.bytes.size())) <= 0) {
            return false;
        }
        while (r.trickle && !stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (SSL_write(ssl, "x", 1) <= 0) {
                break;
            }
        }
        return false;
    }

    std::string addr_;
    Handler handler_;
    vyra::test::TestPki pki_;
    SSL_CTX *ctx_ = nullptr;
    int fd_ = -1;
    uint16_t port_ = 0;
    bool ok_ = false;
    int bindErrno_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<Request> seen_;
    std::vector<int> held_;
    std::vector<SSL *> heldSsl_;
    std::thread thread_;
};

// A loopback address 127.b.c.d of its own for a test, so test programs running side by side never
// want the same address and port.
inline std::string RandomLoopback()
{
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> byte(1, 254);
    return "127." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng));
}

}  // namespace lookupca

#endif  // LOOKUPCA_SERVER_H
