// A small HTTPS server of the tests on 127.0.0.1: TLS with a certificate made at test time,
// HTTP/1.1 keep-alive, each request read whole (head and Content-Length body) and answered by a
// script the test gives (the request number counts from 0 over all connections). A client that
// asks to be told to go on with its body is told so; a script answering kHold leaves the request
// unanswered until the server ends.
#ifndef HTTPSESS_TLS_SERVER_H
#define HTTPSESS_TLS_SERVER_H

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vyra_test_tls.h"

namespace httpsesstest {

// head keeps its closing blank line; body holds exactly as many bytes as Content-Length named,
// none when that header is absent.
struct Request {
    std::string head;
    std::string body;
};

// The script's answer that holds the request unanswered.
inline const std::string &kHold()
{
    // An HTTP answer starts with "HTTP/", so the control byte in front keeps this marker from ever
    // equaling one.
    static const std::string hold("\x01hold");
    return hold;
}

// One thread accepts and each connection is served on a thread of its own, so a held request does
// not stall the others. The script runs on those threads with no lock held; a script that keeps
// state across connections has to guard it.
class TlsHttpServer {
public:
    using Script = std::function<std::string(size_t n, const Request &r)>;

    TlsHttpServer(X509 *cert, EVP_PKEY *key, Script script) : script_(std::move(script))
    {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert);
        SSL_CTX_use_PrivateKey(ctx_, key);
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port is still zero here, so the system picks a free port, which getsockname reads
        // back below.
        bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        listen(listen_, 16);
        socklen_t len = sizeof(a);
        getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because Run and Serve read listen_ and ctx_.
        thread_ = std::thread([this] { Run(); });
    }
    ~TlsHttpServer()
    {
        // The accept thread is joined first: only it adds to workers_, so the loop after it walks
        // a list that no longer changes.
        stop_.store(true);
        thread_.join();
        for (std::thread &t : workers_) {
            t.join();
        }
        ::close(listen_);
        SSL_CTX_free(ctx_);
    }
    TlsHttpServer(const TlsHttpServer &) = delete;
    TlsHttpServer &operator=(const TlsHttpServer &) = delete;

    uint16_t port() const { return port_; }
    int handshakes() const { return handshakes_.load(); }
    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> g(mu_);
        return requests_;
    }
    std::string Url(const std::string &path = "/") const
    {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    bool WaitReadable(int fd)
    {
        // Polls in steps of 20 ms so that a waiting thread notices stop_ soon after the destructor
        // sets it. False means the server is ending or poll failed.
        while (!stop_.load()) {
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, 20);
            if (r > 0) {
                return true;
            }
            if (r < 0) {
                return false;
            }
        }
        return false;
    }
    void Run()
    {
        while (WaitReadable(listen_)) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd >= 0) {
                workers_.emplace_back([this, fd] { Serve(fd); });
            }
        }
    }
    // Reads more bytes into buf; false at the end of the connection.
    bool ReadMore(SSL *ssl, int fd, std::string &buf)
    {
        char chunk[16384];
        // Bytes already decrypted inside the session do not make the socket readable, so they are
        // asked for before polling.
        while (SSL_pending(ssl) == 0 && !WaitReadable(fd)) {
            return false;
        }
        const int n = SSL_read(ssl, chunk, sizeof(chunk));
        if (n <= 0) {
            return false;
        }
        buf.append(chunk, static_cast<size_t>(n));
        return true;
    }
    void Serve(int fd)
    {
        SSL *ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (WaitReadable(fd) && SSL_accept(ssl) == 1) {
            ++handshakes_;
            std::string buf;
            for (;;) {
                size_t end;
                while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
                    if (!ReadMore(ssl, fd, buf)) {
                        goto done;
                    }
                }
                Request r;
                r.head = buf.substr(0, end + 4);
                // What follows the head stays in buf: the start of this body, or a next request
                // sent early.
                buf.erase(0, end + 4);
                size_t length = 0;
                const size_t cl = r.head.find("Content-Length:");
                if (cl != std::string::npos) {
                    // 15 is the length of "Content-Length:", and strtoul skips the blank after it.
                    length = std::strtoul(r.head.c_str() + cl + 15, nullptr, 10);
                }
                if (r.head.find("Expect: 100-continue") != std::string::npos) {
                    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                    // Sent before the body is read, as the client may be waiting for it; the minus
                    // 1 leaves out the terminating zero.
                    SSL_write(ssl, kContinue, static_cast<int>(sizeof(kContinue) - 1));
                }
                while (buf.size() < length) {
                    if (!ReadMore(ssl, fd, buf)) {
                        goto done;
                    }
                }
                r.body = buf.substr(0, length);
                buf.erase(0, length);
                size_t n;
                {
                    // Number and entry are taken under one lock, so n is also the request's index
                    // in Requests(). It is stored before the script runs, so a held request is
                    // visible too.
                    std::lock_guard<std::mutex> g(mu_);
                    n = requests_.size();
                    requests_.push_back(r);
                }
                const std::string answer = script_(n, r);
                if (answer.empty()) {
                    break;  // the script closes the connection
                }
                if (answer == kHold()) {
                    // Keeps the connection open, dropping whatever arrives, until the client
                    // closes it or the server ends.
                    while (WaitReadable(fd) && ReadMore(ssl, fd, buf)) {
                    }
                    break;
                }
                SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
            }
        done:
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }

    Script script_;
    SSL_CTX *ctx_ = nullptr;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> handshakes_{0};
    std::mutex mu_;
    std::vector<Request> requests_;
    std::thread thread_;
    std::vector<std::thread> workers_;
};

// extra must be whole header lines, each with its line end. Answer(200, "ok") gives the status
// line "HTTP/1.1 200 X", then "Content-Length: 2", a blank line and "ok".
inline std::string Answer(int status, const std::string &body, const std::string &extra = "")
{
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

}  // namespace httpsesstest

#endif  // HTTPSESS_TLS_SERVER_H
