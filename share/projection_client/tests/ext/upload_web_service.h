// A small HTTPS web service on 127.0.0.1 for the diagnosis upload's tests: each request (head
// and Content-Length body) is recorded and answered by the test's script, or held unanswered
// until the service ends. Certificates come from the caller.
#ifndef PROJECTION_UPLOAD_WEB_SERVICE_H
#define PROJECTION_UPLOAD_WEB_SERVICE_H

#include <arpa/inet.h>
#include <netinet/in.h>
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

namespace uploadtest {

// Runs a scripted TLS server inside the test process: one thread accepts connections, and a worker
// thread per connection reads one request, stores it and sends what the script returns. The
// constructor binds, listens and starts accepting, so Url() is usable as soon as it returns. The
// destructor raises a stop flag that the waiting loops poll, then joins the threads. The list of
// recorded requests is shared by the workers and the test under one mutex, and the script runs on
// the worker's thread outside that lock.
struct Request {
    std::string method;
    std::string target;
    std::string head;
    std::string body;
};

// The answer's whole text, or empty to hold the request unanswered.
using Script = std::function<std::string(const Request &)>;

// extraHeaders goes in right before the blank line that ends the head, so a non-empty value must
// end in \r\n itself. Content-Length counts the body's bytes: Reply(200, "ok") announces 2.
inline std::string Reply(int status, const std::string &body, const std::string &extraHeaders = std::string())
{
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

class WebService {
public:
    WebService(X509 *cert, EVP_PKEY *key, Script script) : script_(std::move(script))
    {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert);
        SSL_CTX_use_PrivateKey(ctx_, key);
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed sin_port lets the kernel choose a free port, which getsockname reads back
        // below for Url().
        bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        listen(listen_, 16);
        socklen_t len = sizeof(a);
        getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~WebService()
    {
        stop_.store(true);
        // The accept thread is joined first because it is the one that appends to workers_; after
        // that the vector can be walked without a lock.
        thread_.join();
        for (std::thread &t : workers_) {
            t.join();
        }
        ::close(listen_);
        SSL_CTX_free(ctx_);
    }
    WebService(const WebService &) = delete;
    WebService &operator=(const WebService &) = delete;

    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> hold(mu_);
        return requests_;
    }

private:
    bool Readable(int fd)
    {
        while (!stop_.load()) {
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, 20);
            // Zero means the 20 ms slice ran out, so the stop flag is looked at again; a positive
            // result also covers a hang-up, which the following read then reports.
            if (r != 0) {
                return r > 0;
            }
        }
        return false;
    }
    void Run()
    {
        while (Readable(listen_)) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd >= 0) {
                workers_.emplace_back([this, fd] { Serve(fd); });
            }
        }
    }
    // Reads until want bytes are buffered (or the peer is gone).
    bool Fill(SSL *ssl, int fd, std::string &buf, size_t want)
    {
        char chunk[16384];
        while (buf.size() < want) {
            // Bytes that OpenSSL has already decrypted no longer show on the socket, so polling
            // while some are pending could wait for data that is already here.
            if (SSL_pending(ssl) == 0 && !Readable(fd)) {
                return false;
            }
            const int n = SSL_read(ssl, chunk, sizeof(chunk));
            if (n <= 0) {
                return false;
            }
            buf.append(chunk, static_cast<size_t>(n));
        }
        return true;
    }
    void Serve(int fd)
    {
        SSL *ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (Readable(fd) && SSL_accept(ssl) == 1) {
            std::string buf;
            size_t end = std::string::npos;
            while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
                // Asking for one byte more than is buffered forces at least one read; it may bring
                // body bytes too, which stay in buf once the head is erased.
                if (!Fill(ssl, fd, buf, buf.size() + 1u)) {
                    break;
                }
            }
            if (end != std::string::npos) {
                Request r;
                r.head = buf.substr(0, end + 4u);
                buf.erase(0, end + 4u);
                r.method = r.head.substr(0, r.head.find(' '));
                // For "POST /up HTTP/1.1" the first space is at 4, so t is 5, the next space is at
                // 8 and the target is the 3 characters "/up".
                const size_t t = r.head.find(' ') + 1u;
                r.target = r.head.substr(t, r.head.find(' ', t) - t);
                size_t length = 0;
                const size_t cl = Lower(r.head).find("content-length:");
                if (cl != std::string::npos) {
                    // 15 is the length of "content-length:"; strtoul skips the space after it.
                    // Without the header, length stays 0 and Fill returns at once with an empty
                    // body.
                    length = std::strtoul(r.head.c_str() + cl + 15u, nullptr, 10);
                }
                if (Lower(r.head).find("expect: 100-continue") != std::string::npos) {
                    const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
                    SSL_write(ssl, cont, sizeof(cont) - 1);
                }
                if (Fill(ssl, fd, buf, length)) {
                    r.body = buf.substr(0, length);
                    {
                        std::lock_guard<std::mutex> hold(mu_);
                        // Stored before the script runs, so a client that has its answer can rely
                        // on the request being in Requests().
                        requests_.push_back(r);
                    }
                    const std::string answer = script_(r);
                    if (answer.empty()) {
                        while (Readable(fd)) {
                            char sink[4096];
                            if (SSL_read(ssl, sink, sizeof(sink)) <= 0) {
                                break;
                            }
                        }
                    } else {
                        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
                    }
                }
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }
    static std::string Lower(std::string s)
    {
        for (char &c : s) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    }

    Script script_;
    SSL_CTX *ctx_ = nullptr;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> workers_;
    std::mutex mu_;
    std::vector<Request> requests_;
};

}  // namespace uploadtest

#endif
