// A small HTTPS server on loopback for the transfer tests: certificates made at test time, one
// connection at a time, each request answered by the test's handler and kept for inspection.
#ifndef HTTPS_TEST_SERVER_H
#define HTTPS_TEST_SERVER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <strings.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <csignal>
#include <vector>

#include "vyra_test_tls.h"

namespace httptrans_test {

struct HttpRequestSeen {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string Header(const std::string &name) const
    {
        for (const auto &h : headers) {
            if (strcasecmp(h.first.c_str(), name.c_str()) == 0) {
                return h.second;
            }
        }
        return std::string();
    }
};

struct HttpAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    size_t announced = std::string::npos; // the Content-Length sent; npos: the body's size
    bool trickle = false;                 // after the body, one more byte every few ms until the peer goes
    // A server too slow to finish but never stalled: after the status line, header lines that never
    // end (Head), or the head and then the body (Body), one byte every few ms until the peer goes.
    enum class Drip { None, Head, Body } drip = Drip::None;
};

class HttpsTestServer {
public:
    using Handler = std::function<HttpAnswer(const HttpRequestSeen &)>;

    // Makes the test CA and the server certificate for 127.0.0.1, writes the CA into caFile.
    explicit HttpsTestServer(const std::string &caFile, Handler handler) : handler_(std::move(handler))
    {
        // A client that hangs up on a trickling answer must not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        vyra::test::CertSpec server;
        server.commonName = "127.0.0.1";
        server.subjectAltName = "IP:127.0.0.1,DNS:localhost";
        server.serial = 2;
        pki_ = vyra::test::TestPki::Make(server, "Transfer Test CA");
        ok_ = vyra::test::WriteCertPem(pki_.ca.get(), caFile);
        ctx_ = SSL_CTX_new(TLS_server_method());
        ok_ = ok_ && SSL_CTX_use_certificate(ctx_, pki_.server.get()) == 1 &&
              SSL_CTX_use_PrivateKey(ctx_, pki_.serverKey.get()) == 1;
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ok_ = ok_ && bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && listen(fd_, 8) == 0 &&
              getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0;
        port_ = ntohs(addr.sin_port);
        if (ok_) {
            thread_ = std::thread([this] { Serve(); });
        }
    }

    ~HttpsTestServer()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        close(fd_);
        SSL_CTX_free(ctx_);
    }

    bool Ok() const { return ok_; }
    uint16_t Port() const { return port_; }
    X509 *ServerCert() const { return pki_.server.get(); }
    X509 *CaCert() const { return pki_.ca.get(); }
    std::string Url(const std::string &path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

    std::vector<HttpRequestSeen> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

    // A handler may wait on this (returns when released or the server stops).
    void WaitGate()
    {
        while (!gateOpen_ && !stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void OpenGate() { gateOpen_ = true; }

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
            SSL *ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, conn);
            if (SSL_accept(ssl) == 1) {
                ServeOne(ssl);
            }
            SSL_shutdown(ssl);
            SSL_free(ssl);
            close(conn);
        }
    }

    static bool ReadMore(SSL *ssl, std::string &data)
    {
        char buf[4096];
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) {
            return false;
        }
        data.append(buf, static_cast<size_t>(n));
        return true;
    }

    void ServeOne(SSL *ssl)
    {
        std::string data;
        size_t end;
        while ((end = data.find("\r\n\r\n")) == std::string::npos) {
            if (!ReadMore(ssl, data)) {
                return;
            }
        }
        HttpRequestSeen req;
        std::string head = data.substr(0, end);
        std::string rest = data.substr(end + 4);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        req.method = first.substr(0, first.find(' '));
        req.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
        while (lineEnd != std::string::npos) {
            size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                size_t v = line.find_first_not_of(' ', colon + 1);
                req.headers.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
            }
        }
        if (strcasecmp(req.Header("Expect").c_str(), "100-continue") == 0) {
            const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
            SSL_write(ssl, cont, sizeof cont - 1);
        }
        size_t length = std::strtoul(req.Header("Content-Length").c_str(), nullptr, 10);
        while (rest.size() < length && ReadMore(ssl, rest)) {
        }
        req.body = rest.substr(0, length);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(req);
        }
        HttpAnswer answer = handler_(req);
        std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\n";
        for (const auto &h : answer.headers) {
            out += h.first + ": " + h.second + "\r\n";
        }
        const size_t announced = answer.announced != std::string::npos ? answer.announced : answer.body.size();
        if (answer.drip == HttpAnswer::Drip::Head) {
            Drip(ssl, out, [] { return std::string("X-Drip: y\r\n"); });
            return;
        }
        out += "Content-Length: " + std::to_string(announced) + "\r\nConnection: close\r\n\r\n";
        if (answer.drip == HttpAnswer::Drip::Body) {
            Drip(ssl, out + answer.body, [] { return std::string("d"); });
            return;
        }
        out += answer.body;
        if (SSL_write(ssl, out.data(), static_cast<int>(out.size())) <= 0) {
            return;
        }
        while (answer.trickle && !stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (SSL_write(ssl, "x", 1) <= 0) {
                return;
            }
        }
    }

    // Writes first, then what more() gives again and again, one byte every few ms, until the
    // peer hangs up or the server stops.
    void Drip(SSL *ssl, std::string pending, const std::function<std::string()> &more)
    {
        for (size_t at = 0; !stop_; ++at) {
            if (at == pending.size()) {
                pending = more();
                at = 0;
            }
            if (SSL_write(ssl, &pending[at], 1) <= 0) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Handler handler_;
    vyra::test::TestPki pki_;
    SSL_CTX *ctx_ = nullptr;
    int fd_ = -1;
    uint16_t port_ = 0;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> gateOpen_{false};
    std::mutex mutex_;
    std::vector<HttpRequestSeen> seen_;
    std::thread thread_;
};

}  // namespace httptrans_test

#endif  // HTTPS_TEST_SERVER_H
