// TLS connections and listeners of the room-device peer, and its HTTP/1.1 request loop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <chrono>
#include <cstdio>

#include "room_peer_internal.h"

namespace roompeer {

namespace {

// Accepts TCP connections on one thread, and gives each a worker thread that does the TLS
// handshake and then runs the serve callback; a separate loop answers HTTP requests over such a
// connection. The order is Bind, Start, Stop. Sockets of connections are non-blocking, and waiting
// is done in poll slices of this length, after which the loops look again at the stop flag shared
// by listener and connections. A connection's mutex guards its SSL object, and the listener's
// mutex guards the lists of workers and connections.
constexpr int kPollSliceMs = 20;
constexpr size_t kMaxHead = 64 * 1024;
// Compared with the announced Content-Length, so a body that is too large is refused before it is
// collected.
constexpr size_t kMaxBody = 2 * 1024 * 1024;

}  // namespace

void NoBrokenPipeSignal()
{
    struct sigaction current {};
    // A null new action only asks for the current one. SA_SIGINFO is tested first because
    // sa_handler is not the valid member when it is set.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        (void)sigaction(SIGPIPE, &ignore, nullptr);
    }
}

// Runs when the last shared_ptr goes, so no thread that still holds the connection can meet its
// descriptor number reused for another socket.
TlsConn::~TlsConn()
{
    if (abrupt_.load()) {
        // Linger on with zero seconds makes the close below send a reset instead of a FIN.
        linger l{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    }
    // SSL_set_fd leaves the descriptor with the caller, so freeing the SSL object does not close
    // it and the close below is the only one.
    SSL_free(ssl_);
    ::close(fd_);
}

bool TlsConn::WaitFd(short events, int timeoutMs)
{
    pollfd p{fd_, events, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

// Repeats the handshake step until it completes, fails, or time runs out. The mutex is held for
// each step but not while waiting, and the deadline can be passed by about one slice.
bool TlsConn::Accept(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stop_->load() && std::chrono::steady_clock::now() < deadline) {
        int r;
        int err;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // SSL_get_error also looks at this thread's error queue; an entry left by an earlier
            // call would turn a plain "want read" into a failure.
            ERR_clear_error();
            r = SSL_accept(ssl_);
            err = SSL_get_error(ssl_, r);
        }
        if (r == 1) {
            return true;
        }
        if (err == SSL_ERROR_WANT_READ) {
            WaitFd(POLLIN, kPollSliceMs);
        } else if (err == SSL_ERROR_WANT_WRITE) {
            WaitFd(POLLOUT, kPollSliceMs);
        } else {
            return false;
        }
    }
    return false;
}

std::pair<std::string, std::string> TlsConn::Negotiated()
{
    std::lock_guard<std::mutex> lock(mu_);
    const char *cipher = SSL_get_cipher_name(ssl_);
    return {SSL_get_version(ssl_), cipher != nullptr ? cipher : ""};
}

bool TlsConn::SawClientBytes()
{
    std::lock_guard<std::mutex> lock(mu_);
    // Counts raw bytes taken from the socket, so a client whose handshake failed still counts as
    // having sent something.
    return BIO_number_read(SSL_get_rbio(ssl_)) > 0;
}

int TlsConn::Read(char *buf, int size)
{
    while (!stop_->load() && !closed_.load()) {
        int r;
        int err;
        {
            std::lock_guard<std::mutex> lock(mu_);
            ERR_clear_error();
            r = SSL_read(ssl_, buf, size);
            err = SSL_get_error(ssl_, r);
        }
        if (r > 0) {
            return r;
        }
        if (err == SSL_ERROR_WANT_READ) {
            // Waits without the mutex, so a writer can get in between two reads and a Close is
            // noticed after one slice at the latest.
            WaitFd(POLLIN, kPollSliceMs);
        } else if (err == SSL_ERROR_WANT_WRITE) {
            WaitFd(POLLOUT, kPollSliceMs);
        } else if (err == SSL_ERROR_ZERO_RETURN) {
            return 0;
        } else {
            // A plain FIN without close_notify ends the connection as well.
            return err == SSL_ERROR_SYSCALL || err == SSL_ERROR_SSL ? 0 : -1;
        }
    }
    return -1;
}

// Holds the mutex until all bytes are out, so writes from two threads never mix. Reads and Close
// wait meanwhile, for about 10 seconds at most when the client takes nothing. Empty input succeeds
// without a record.
bool TlsConn::Write(const Bytes &bytes)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_.load()) {
        return false;
    }
    size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done < bytes.size()) {
        ERR_clear_error();
        // After a "want" result the next round passes the same pointer and length, as done has not
        // moved; OpenSSL requires that of a repeated write.
        int r = SSL_write(ssl_, bytes.data() + done, int(bytes.size() - done));
        if (r > 0) {
            done += size_t(r);
            continue;
        }
        int err = SSL_get_error(ssl_, r);
        if ((err != SSL_ERROR_WANT_WRITE && err != SSL_ERROR_WANT_READ) || stop_->load() ||
            std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        WaitFd(err == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN, kPollSliceMs);
    }
    return true;
}

void TlsConn::Close(bool abrupt)
{
    std::lock_guard<std::mutex> lock(mu_);
    // Only the first call counts: the worker's Close(false) after serve does not undo an abrupt
    // close made earlier, and a later abrupt one does not turn an orderly end into a reset.
    if (closed_.exchange(true)) {
        return;
    }
    if (abrupt) {
        // The reset goes out when the descriptor is closed with a zero linger.
        abrupt_.store(true);
        ::shutdown(fd_, SHUT_RD);
        return;
    }
    // Called once: it sends our close_notify and does not wait for the client's.
    SSL_shutdown(ssl_);
    ::shutdown(fd_, SHUT_RDWR);
}

bool TlsListener::Bind(const std::string &address, uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // Reuse lets a new peer take an address whose last connections are still in TIME_WAIT; a
    // listening socket of another process still makes the bind fail, which is what keeps
    // parallel test programs apart.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    // With port 0 the system picks the port, so the real one is read back. fd_ is set only after
    // everything succeeded, which keeps bound() false after a failure.
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    fd_ = fd;
    port_ = ntohs(a.sin_port);
    return true;
}

bool TlsListener::Start(const ServerCert &cert, Serve serve, Failure onFailure)
{
    if (fd_ < 0) {
        return false;
    }
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (ctx_ == nullptr || SSL_CTX_use_certificate(ctx_, cert.cert) != 1 || SSL_CTX_use_PrivateKey(ctx_, cert.key) != 1) {
        std::fprintf(stderr, "room peer: TLS context with the certificate failed\n");
        return false;
    }
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    // The callbacks must be in place before the thread starts, since the accept loop and the
    // workers read them without a lock.
    serve_ = std::move(serve);
    onFailure_ = std::move(onFailure);
    thread_ = std::thread([this] { Run(); });
    return true;
}

// The accept thread is joined first, so no connection can be added after the list is walked.
// Closing the connections then wakes workers blocked in a read, and the context goes last. A
// second call finds nothing left to do. It must not run on a worker thread, which would then join
// itself.
void TlsListener::Stop()
{
    stop_->store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (auto &w : conns_) {
            if (auto c = w.lock()) {
                c->Close(false);
            }
        }
        // Taken out under the lock but joined outside it: a worker needs mu_ to get its number and
        // would otherwise never finish.
        workers.swap(workers_);
    }
    for (std::thread &t : workers) {
        t.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    SSL_CTX_free(ctx_);
    ctx_ = nullptr;
}

void TlsListener::Run()
{
    while (!stop_->load()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kPollSliceMs) <= 0) {
            continue;
        }
        // Non-blocking, so that SSL calls return "want read" or "want write" instead of holding
        // the connection's mutex while the client is quiet.
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        SSL *ssl = SSL_new(ctx_);
        if (ssl == nullptr) {
            ::close(fd);
            continue;
        }
        SSL_set_fd(ssl, fd);
        auto conn = std::make_shared<TlsConn>(fd, ssl, stop_);
        std::lock_guard<std::mutex> lock(mu_);
        // Kept as a weak reference, so this list does not hold a finished connection's descriptor
        // open.
        conns_.push_back(conn);
        workers_.emplace_back([this, conn] {
            if (!conn->Accept(5000)) {
                if (onFailure_) {
                    onFailure_(conn->SawClientBytes());
                }
                conn->Close(false);
                return;
            }
            uint64_t number;
            {
                std::lock_guard<std::mutex> l(mu_);
                // Numbers start at 1 and follow the order in which handshakes complete; a failed
                // handshake uses none. The lock ends before serve, which may run for long.
                number = ++accepted_;
            }
            serve_(conn, number);
            conn->Close(false);
        });
    }
}

bool WriteInPieces(TlsConn &conn, const Bytes &bytes, const std::vector<size_t> &cuts)
{
    size_t from = 0;
    for (size_t cut : cuts) {
        // Skipping these avoids empty pieces: 10 bytes with cuts 3, 3, 12, 7 go out as 3, 4 and 3
        // bytes.
        if (cut <= from || cut >= bytes.size()) {
            continue;
        }
        if (!conn.Write(bytes.substr(from, cut - from))) {
            return false;
        }
        from = cut;
    }
    return conn.Write(bytes.substr(from));
}

void ServeHttp(const std::shared_ptr<TlsConn> &conn, uint64_t number,
               const std::function<HttpAnswer(const HttpRequest &)> &handle)
{
    // Lives across requests: bytes of a next request that arrived with this one stay here for the
    // next round.
    std::string buf;
    char chunk[4096];
    for (;;) {
        size_t headEnd;
        while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos) {
            if (buf.size() > kMaxHead) {
                conn->Write(BuildHttpAnswer(HttpAnswer::Status(400)));
                return;
            }
            int n = conn->Read(chunk, sizeof(chunk));
            if (n <= 0) {
                return;
            }
            buf.append(chunk, size_t(n));
        }
        HttpRequest req;
        req.connection = number;
        std::string error;
        if (!ParseHttpHead(buf.substr(0, headEnd), req, error)) {
            std::fprintf(stderr, "room peer: bad request head: %s\n", error.c_str());
            conn->Write(BuildHttpAnswer(HttpAnswer::Status(400)));
            return;
        }
        buf.erase(0, headEnd + 4);
        size_t length = 0;
        if (auto cl = req.Header("Content-Length")) {
            req.hadContentLength = true;
            // A value that is not a number gets the same 413 as one over the limit.
            if (!ParseContentLength(*cl, length) || length > kMaxBody) {
                conn->Write(BuildHttpAnswer(HttpAnswer::Status(413)));
                return;
            }
        }
        while (buf.size() < length) {
            int n = conn->Read(chunk, sizeof(chunk));
            if (n <= 0) {
                return;
            }
            buf.append(chunk, size_t(n));
        }
        req.body = buf.substr(0, length);
        buf.erase(0, length);
        HttpAnswer answer = handle(req);
        // A silent answer sends nothing, yet the loop goes on to the next request unless
        // closeAfter is set. Returning does not close the connection; that is left to the caller,
        // as the listener's worker does after serve.
        if (!answer.silent && !WriteInPieces(*conn, BuildHttpAnswer(answer), answer.cuts)) {
            return;
        }
        if (answer.closeAfter) {
            return;
        }
    }
}

}  // namespace roompeer
