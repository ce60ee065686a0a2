// A room device's control port for the control-connection tests: a TLS server on 127.0.0.N:4999
// (N chosen so that parallel test programs do not collide) that reads the client's frames with
// its own decoder, written from the wire tables, answers heartbeats when told to, and sends what
// the test gives it. One connection at a time, as the client keeps one channel.
#ifndef PROJECTION_CLIENT_CTRLCONN_DEVICE_H
#define PROJECTION_CLIENT_CTRLCONN_DEVICE_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ctrl_frame_test_wire.h"
#include "vyra_test_tls.h"
#include "vyra_test_wait.h"

namespace ctrlconntest {

using ctrltest::Bytes;

constexpr uint16_t kCtrlPort = 4999;

struct ClientMsg {
    uint16_t id = 0;
    uint16_t sub = 0;
    std::string tag;
    Bytes idField;  // the session identifier bytes in front of the body
    Bytes body;
};

inline uint32_t Be32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline uint32_t Le32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Client frames out of a byte stream: tag (4), LE length L, then "dddd", BE id, BE sub, BE N,
// N bytes (the identifier of idBytes bytes, then the body). False when the stream is no such
// frame sequence.
class ClientFrameReader {
public:
    explicit ClientFrameReader(size_t idBytes) : idBytes_(idBytes) {}

    bool Feed(const uint8_t *data, size_t len, std::vector<ClientMsg> *out)
    {
        buf_.insert(buf_.end(), data, data + len);
        while (buf_.size() >= 8) {
            const uint32_t blockLen = Le32(buf_.data() + 4);
            if (buf_.size() < 8u + blockLen) {
                return true;
            }
            const uint8_t *b = buf_.data() + 8;
            if (blockLen < 12 || std::string(reinterpret_cast<const char *>(b), 4) != "dddd") {
                return false;
            }
            const uint32_t n = Be32(b + 8);
            if (12u + n != blockLen || n < idBytes_) {
                return false;
            }
            ClientMsg m;
            m.tag.assign(reinterpret_cast<const char *>(buf_.data()), 4);
            m.id = uint16_t((b[4] << 8) | b[5]);
            m.sub = uint16_t((b[6] << 8) | b[7]);
            m.idField.assign(b + 12, b + 12 + idBytes_);
            m.body.assign(b + 12 + idBytes_, b + 12 + n);
            out->push_back(std::move(m));
            buf_.erase(buf_.begin(), buf_.begin() + 8 + blockLen);
        }
        return true;
    }

private:
    size_t idBytes_;
    Bytes buf_;
};

class CtrlDevice {
public:
    CtrlDevice(X509 *cert, EVP_PKEY *key, size_t idBytes = 31) : idBytes_(idBytes)
    {
        ctx_ = MakeContext(cert, key);
        for (int i = 0; i < 250 && listen_ < 0; ++i) {
            const int n = 2 + int((NextSlot() + i) % 250);
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
            // A small fixed receive buffer: a device that stops reading fills up after a few
            // hundred kilobytes instead of the system's largest autotuned window.
            int rcv = 65536;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof(rcv));
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(kCtrlPort);
            a.sin_addr.s_addr = htonl(0x7F000000u | uint32_t(n));
            if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 && listen(fd, 8) == 0) {
                listen_ = fd;
                address_ = "127.0.0." + std::to_string(n);
            } else {
                ::close(fd);
            }
        }
        thread_ = std::thread([this] { Run(); });
    }

    ~CtrlDevice()
    {
        stop_.store(true);
        thread_.join();
        if (listen_ >= 0) {
            ::close(listen_);
        }
        SSL_CTX_free(ctx_);
    }
    CtrlDevice(const CtrlDevice &) = delete;
    CtrlDevice &operator=(const CtrlDevice &) = delete;

    // The only certificate and key of the connections accepted from now on.
    void UseCertificate(X509 *cert, EVP_PKEY *key)
    {
        SSL_CTX *fresh = MakeContext(cert, key);
        std::lock_guard<std::mutex> lock(sslLock_);
        SSL_CTX_free(ctx_);
        ctx_ = fresh;
    }

    bool ok() const { return listen_ >= 0; }
    const std::string &address() const { return address_; }
    int connections() const { return connections_.load(); }
    int failedHandshakes() const { return failedHandshakes_.load(); }
    bool connected() const { return connected_.load(); }
    bool malformed() const { return malformed_.load(); }

    void SetAnswerHeartbeat(bool on) { answerHeartbeat_.store(on); }

    // Sends bytes on the current connection; false without one.
    bool Send(const Bytes &bytes)
    {
        std::lock_guard<std::mutex> lock(sslLock_);
        if (ssl_ == nullptr) {
            return false;
        }
        // The client may have closed already: that is a failed write here, not a signal. The
        // mask is restored, so threads started later by this thread see the default.
        sigset_t pipe;
        sigset_t old;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &old);
        const bool ok = SSL_write(ssl_, bytes.data(), int(bytes.size())) == int(bytes.size());
        const timespec none{0, 0};
        while (sigtimedwait(&pipe, nullptr, &none) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return ok;
    }

    // While stalled the device reads nothing: the client's sends pile up in the socket.
    void Stall(bool on) { stall_.store(on); }

    // Ends the current connection with a TLS close.
    void Drop() { drop_.store(true); }
    // Ends the current connection with a TCP reset, without a TLS close.
    void Reset()
    {
        reset_.store(true);
        drop_.store(true);
    }

    std::vector<ClientMsg> Messages()
    {
        std::lock_guard<std::mutex> lock(msgLock_);
        return msgs_;
    }
    std::vector<ClientMsg> MessagesWithId(uint16_t id)
    {
        std::vector<ClientMsg> out;
        for (const ClientMsg &m : Messages()) {
            if (m.id == id) {
                out.push_back(m);
            }
        }
        return out;
    }
    bool WaitForMessages(uint16_t id, size_t n, int ms = 10000)
    {
        return vyra::test::WaitFor([&] { return MessagesWithId(id).size() >= n; }, ms);
    }
    bool WaitForConnections(int n, int ms = 10000)
    {
        return vyra::test::WaitFor([&] { return connections() >= n; }, ms);
    }
    // Waits until the current connection has ended (the client closed it or it was dropped).
    bool WaitForDisconnect(int ms = 10000)
    {
        return vyra::test::WaitFor([&] { return !connected(); }, ms);
    }

private:
    static SSL_CTX *MakeContext(X509 *cert, EVP_PKEY *key)
    {
        SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, cert);
        SSL_CTX_use_PrivateKey(ctx, key);
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        return ctx;
    }

    static uint32_t NextSlot()
    {
        static std::atomic<uint32_t> next{uint32_t(getpid()) * 7u};
        return next.fetch_add(1);
    }

    bool Readable(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    void Run()
    {
        // Writes to a client that has just closed fail here instead of raising a signal.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!stop_.load() && listen_ >= 0) {
            if (!Readable(listen_, 20)) {
                continue;
            }
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                Serve(fd);
            }
        }
    }

    void Serve(int fd)
    {
        timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        SSL *ssl = nullptr;
        {
            std::lock_guard<std::mutex> lock(sslLock_);
            ssl = SSL_new(ctx_);
        }
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            ++failedHandshakes_;
            SSL_free(ssl);
            ::close(fd);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(sslLock_);
            ssl_ = ssl;
        }
        drop_.store(false);
        connected_.store(true);
        ++connections_;
        ClientFrameReader reader(idBytes_);
        bool open = true;
        while (open && !stop_.load() && !drop_.load()) {
            if (stall_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            if (SSL_pending(ssl) == 0 && !Readable(fd, 20)) {
                continue;
            }
            uint8_t buf[4096];
            int n;
            {
                std::lock_guard<std::mutex> lock(sslLock_);
                n = SSL_read(ssl, buf, sizeof(buf));
            }
            if (n <= 0) {
                open = false;
                break;
            }
            std::vector<ClientMsg> got;
            if (!reader.Feed(buf, size_t(n), &got)) {
                malformed_.store(true);
            }
            for (ClientMsg &m : got) {
                const bool heart = m.id == 20003;
                {
                    std::lock_guard<std::mutex> lock(msgLock_);
                    msgs_.push_back(std::move(m));
                }
                if (heart && answerHeartbeat_.load()) {
                    std::lock_guard<std::mutex> lock(sslLock_);
                    const Bytes answer = ctrltest::Frame(ctrltest::CompactMsg(21003, 0, 0));
                    SSL_write(ssl, answer.data(), int(answer.size()));
                }
            }
        }
        {
            std::lock_guard<std::mutex> lock(sslLock_);
            ssl_ = nullptr;
            if (reset_.exchange(false)) {
                linger hard{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
            } else {
                SSL_shutdown(ssl);
            }
        }
        SSL_free(ssl);
        ::close(fd);
        connected_.store(false);
    }

    size_t idBytes_;
    SSL_CTX *ctx_ = nullptr;
    int listen_ = -1;
    std::string address_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> drop_{false};
    std::atomic<bool> reset_{false};
    std::atomic<bool> stall_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> malformed_{false};
    std::atomic<bool> answerHeartbeat_{true};
    std::atomic<int> connections_{0};
    std::atomic<int> failedHandshakes_{0};
    std::mutex sslLock_;
    SSL *ssl_ = nullptr;
    std::mutex msgLock_;
    std::vector<ClientMsg> msgs_;
};

}  // namespace ctrlconntest

#endif  // PROJECTION_CLIENT_CTRLCONN_DEVICE_H
