// Helpers of the HTTP client's session tests: the library started once per program, a session
// that records its events, and a scripted loopback server that answers byte for byte.
#ifndef HTTP_TEST_UTIL_H
#define HTTP_TEST_UTIL_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "http_internal.h"
#include "vyra_https_tls.h"
#include "vyra_test_wait.h"

namespace httptest {

// Starts the TLS layer and the client for the whole program (and stops the client at its end).
class LibraryEnv : public ::testing::Environment {
public:
    // Gives session tests both ends of a connection: a client session that logs its events and a
    // loopback server that answers from a handler. The environment starts the TLS layer and then
    // the client library before any test runs. Client callbacks store events, statuses and body
    // under a mutex and wake the test, which waits on event counts. ScriptServer runs one
    // accepting thread and one thread per connection, each watching a shared stop pipe. Ok and Url
    // build the usual reply and address.
    void SetUp() override
    {
        HttpSetPausesForTest(0, 0);
        ASSERT_EQ(VQSP_HTTPS_Init(), 0u);
        ASSERT_EQ(VQSP_HTTP_ClientInit(nullptr), 0u);
    }
    void TearDown() override { EXPECT_EQ(VQSP_HTTP_ClientUnInit(), 0u); }
};

// A session that records its events. Event 10 reads the status and the body, event 9 the
// chunk data, event 8 empties the registered buffer; a hook may act first (on the TCP thread).
class Client {
public:
    Client()
    {
        // The session keeps this object's address for its callbacks, which is why copying is
        // deleted and the object must outlive the session.
        EXPECT_EQ(VQSP_HTTP_ClientCreat(&handle, &Client::Callback, reinterpret_cast<uintptr_t>(this)), 0u);
        alive_ = true;
    }
    ~Client() { Stop(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Stops the session and waits until it is gone.
    void Stop()
    {
        // Lets a test stop the session itself and the destructor call Stop again without effect.
        if (!alive_) {
            return;
        }
        if (VQSP_HTTP_ClientStop(handle) == 0) {
            // Without this wait a late callback could reach a Client that is already destroyed.
            EXPECT_TRUE(WaitEvent(VQSP_HTTP_EVT_STOPPED)) << "no event 15";
        }
        alive_ = false;
    }
    // For a session that has ended some other way: Stop and the destructor then leave the handle
    // alone.
    void Forget() { alive_ = false; }

    void UseBuffer(uint32_t size)
    {
        // storage_ owns the memory that userBuf.base points to, so it must not be resized while
        // the buffer is registered.
        storage_.assign(size, 0);
        userBuf = HttpRecvBuf{storage_.data(), size, 0};
        ASSERT_EQ(VQSP_HTTP_ClientRegBuf(handle, &userBuf), 0u);
    }

    // Waits until event ev has been seen count times.
    bool WaitEvent(uint32_t ev, size_t count = 1, int ms = 15000)
    {
        std::unique_lock<std::mutex> lock(mu_);
        // Counts over the whole event log, so an event that came before the call is not missed.
        // Counts never restart: the second answer on one Client needs count 2.
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return static_cast<size_t>(std::count(events_.begin(), events_.end(), ev)) >= count;
        });
    }
    size_t Count(uint32_t ev)
    {
        std::lock_guard<std::mutex> lock(mu_);
        return static_cast<size_t>(std::count(events_.begin(), events_.end(), ev));
    }
    std::vector<uint32_t> Events()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return events_;
    }
    std::string Body()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return body_;
    }
    void ClearBody()
    {
        std::lock_guard<std::mutex> lock(mu_);
        body_.clear();
    }
    std::vector<uint32_t> Statuses()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return statuses_;
    }
    // The library's own record, not guarded by mu_.
    HttpSession *Record() { return static_cast<HttpSession *>(HTTPINST_GetArg(handle)); }

    // Connects and waits for event 0.
    bool Connect(const std::string &url, const char *method = "GET")
    {
        // The first step that fails ends the chain, so nothing is waited for unless the connect
        // was started.
        return VQSP_HTTP_ClientSetRequestLine(handle, method, url.c_str(), "HTTP/1.1") == 0 &&
               VQSP_HTTP_ClientConnectTo(handle) == 0 && WaitEvent(VQSP_HTTP_EVT_CONNECTED);
    }
    // Sends a head and waits for the n-th event 10.
    bool Request(size_t n)
    {
        // n counts from the creation of the Client, so the first request passes 1 and the next one
        // 2.
        return VQSP_HTTP_ClientSendHead(handle) == 0 && WaitEvent(VQSP_HTTP_EVT_COMPLETE, n);
    }

    uint32_t handle = 0;
    HttpRecvBuf userBuf{};
    // Read by the callback without a lock, so set it before events can arrive.
    std::function<void(Client &, uint32_t)> hook;
    bool drainChunks = true; // read chunk data at event 9

private:
    static void Callback(uint32_t handle, uintptr_t userData, uint32_t event)
    {
        auto *c = reinterpret_cast<Client *>(userData);
        // Runs before mu_ is taken, so a hook may call Count, Body or Events without blocking
        // itself. The event is not in the log yet at this point.
        if (c->hook) {
            c->hook(*c, event);
        }
        std::string data;
        uint32_t status = 0;
        if (event == VQSP_HTTP_EVT_COMPLETE || (event == VQSP_HTTP_EVT_CHUNK_DATA && c->drainChunks)) {
            // At most 16384 bytes are taken per event; if the read fails, data stays empty.
            std::vector<uint8_t> buffer(16384);
            uint32_t length = 0;
            if (event == VQSP_HTTP_EVT_COMPLETE) {
                (void)VQSP_HTTP_ClientGetStatusLine(handle, nullptr, 0, &status, nullptr, 0);
            }
            if (VQSP_HTTP_ClientGetBody(handle, buffer.data(), static_cast<uint32_t>(buffer.size()), &length) == 0) {
                data.assign(reinterpret_cast<char *>(buffer.data()), length);
            }
        }
        if (event == VQSP_HTTP_EVT_BUFFER_FULL || (event == VQSP_HTTP_EVT_COMPLETE && c->userBuf.base != nullptr)) {
            data.append(reinterpret_cast<char *>(c->userBuf.base), c->userBuf.used);
            // Hands the whole buffer back for refilling, once its bytes have been copied.
            c->userBuf.used = 0;
        }
        // Body, status and event are published under one lock, so a test woken by WaitEvent finds
        // the matching body already there. The library calls above stay outside it.
        std::lock_guard<std::mutex> lock(c->mu_);
        c->body_ += data;
        if (event == VQSP_HTTP_EVT_COMPLETE) {
            c->statuses_.push_back(status);
        }
        c->events_.push_back(event);
        c->cv_.notify_all();
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<uint32_t> events_;
    std::vector<uint32_t> statuses_;
    std::string body_;
    std::vector<uint8_t> storage_;
    bool alive_ = false;
};

// A loopback server that reads each request (head and Content-Length body) and answers with
// the bytes its handler gives, optionally closing the connection afterwards.
class ScriptServer {
public:
    struct Reply {
        // Not explicit, so a handler can return a plain std::string, or {text, true} to close
        // afterwards.
        Reply(std::string b = std::string(), bool c = false) : bytes(std::move(b)), close(c) {}
        std::string bytes;
        bool close = false;
        // Sent after the bytes once beforeMore has returned (it may wait for the client).
        std::string more;
        std::function<void()> beforeMore;
    };
    // conn: index of the connection; request: the whole request as received.
    using Handler = std::function<Reply(size_t conn, const std::string &request)>;

    explicit ScriptServer(Handler handler, bool ipv6 = false, int rcvBuf = 0) : handler_(std::move(handler))
    {
        listen_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (rcvBuf != 0) {
            // Set on the listening socket before listen, so that accepted connections inherit the
            // small buffer from the start.
            setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof rcvBuf);
        }
        sockaddr_storage a{};
        socklen_t length;
        if (ipv6) {
            auto *a6 = reinterpret_cast<sockaddr_in6 *>(&a);
            a6->sin6_family = AF_INET6;
            a6->sin6_addr = in6addr_loopback;
            length = sizeof *a6;
        } else {
            auto *a4 = reinterpret_cast<sockaddr_in *>(&a);
            a4->sin_family = AF_INET;
            a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *a4;
        }
        // The port is left at 0, so the system picks a free one and getsockname reads it back.
        EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr *>(&a), length), 0);
        EXPECT_EQ(listen(listen_, 64), 0);
        getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &length);
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 *>(&a)->sin6_port : reinterpret_cast<sockaddr_in *>(&a)->sin_port);
        EXPECT_EQ(pipe(stop_), 0);
        // Comes last, because the thread uses the listening socket and the stop pipe at once.
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    // One byte is enough for every thread: nobody reads it, so the pipe stays readable. A handler
    // or beforeMore that never returns would block the joins here.
    ~ScriptServer()
    {
        (void)write(stop_[1], "x", 1);
        // Joined first, since only the accepting thread adds to workers_; after that the list can
        // be walked without a lock.
        acceptor_.join();
        for (std::thread &t : workers_) {
            t.join();
        }
        close(listen_);
        close(stop_[0]);
        close(stop_[1]);
    }

    uint16_t port() const { return port_; }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return requests_;
    }
    size_t Connections()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return connections_;
    }
    // Seconds the connection thread waits before it starts reading (to let the client's writes
    // fill the socket buffers).
    void DelayReadsMs(int ms) { delayMs_ = ms; }

private:
    bool WaitReadable(int fd)
    {
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        // A poll cut short by a signal is simply repeated.
        while (poll(p, 2, -1) < 0) {
        }
        // Stopping wins over data: false even if fd is readable too. A hang-up on fd returns true
        // and shows up in the read that follows.
        return (p[1].revents & POLLIN) == 0;
    }

    void AcceptLoop()
    {
        for (;;) {
            if (!WaitReadable(listen_)) {
                return;
            }
            const int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            size_t index;
            {
                std::lock_guard<std::mutex> lock(mu_);
                // Connections are numbered from 0 in the order they are accepted.
                index = connections_++;
            }
            workers_.emplace_back([this, fd, index] { Serve(fd, index); });
        }
    }

    static size_t ContentLength(const std::string &head)
    {
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const size_t at = lower.find("\r\ncontent-length:");
        // 17 is the length of the search text, CRLF included. The leading CRLF keeps a name such
        // as X-Content-Length from matching. Without the header the body counts as empty.
        return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
    }

    static void SendAll(int fd, const std::string &bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal
            // that would end the test program. send may take only part, hence the loop.
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
    }

    void Serve(int fd, size_t index)
    {
        if (delayMs_ != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        }
        // Outlives a single request, so bytes of the next one that arrive early are kept.
        std::string pending;
        char buffer[65536];
        for (;;) {
            size_t end;
            // Waits for the head and then for its body. "POST / HTTP/1.1" with "Content-Length: 5"
            // has end at 34, so 38 + 5 = 43 bytes must be there.
            while ((end = pending.find("\r\n\r\n")) == std::string::npos ||
                   pending.size() < end + 4 + ContentLength(pending.substr(0, end + 4))) {
                if (!WaitReadable(fd)) {
                    close(fd);
                    return;
                }
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fd);
                    return;
                }
                pending.append(buffer, static_cast<size_t>(n));
            }
            const size_t total = end + 4 + ContentLength(pending.substr(0, end + 4));
            const std::string request = pending.substr(0, total);
            pending.erase(0, total);
            {
                std::lock_guard<std::mutex> lock(mu_);
                // Recorded before the handler runs, so a test that has seen the answer also finds
                // its request.
                requests_.push_back(request);
            }
            const Reply reply = handler_(index, request);
            SendAll(fd, reply.bytes);
            if (reply.beforeMore) {
                reply.beforeMore();
            }
            SendAll(fd, reply.more);
            if (reply.close) {
                // Closing with unread input could reset the connection and lose the reply on its
                // way. Only the sending side ends here; what the client still sends is read and
                // dropped, not recorded.
                shutdown(fd, SHUT_WR);
                // Let the client see the end before the socket goes away.
                while (WaitReadable(fd) && read(fd, buffer, sizeof buffer) > 0) {
                }
                close(fd);
                return;
            }
        }
    }

    Handler handler_;
    int listen_ = -1;
    int stop_[2] = {-1, -1};
    uint16_t port_ = 0;
    // Atomic because the test may set it while connection threads read it.
    std::atomic<int> delayMs_{0};
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    // Guards requests_ and connections_, which server threads write and the test reads.
    std::mutex mu_;
    std::vector<std::string> requests_;
    size_t connections_ = 0;
};

// Each extra header must bring its own CRLF. They stand before Content-Length, so a
// Transfer-Encoding passed here comes first.
inline std::string Ok(const std::string &body, const std::string &headers = "")
{
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// An IPv6 host has to be passed with its brackets, as in "[::1]", because the port follows after a
// colon.
inline std::string Url(uint16_t port, const std::string &path = "/", const char *host = "127.0.0.1")
{
    return std::string("http://") + host + ":" + std::to_string(port) + path;
}

} // namespace httptest

#endif
