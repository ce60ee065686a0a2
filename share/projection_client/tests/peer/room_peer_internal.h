// Pieces of the room-device peer shared by its sources: the wire helpers behind the public codec,
// one TLS connection served on a thread, and a TLS listener on one loopback address and port.
#ifndef PROJECTION_ROOM_PEER_INTERNAL_H
#define PROJECTION_ROOM_PEER_INTERNAL_H

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "room_peer.h"

namespace roompeer {

uint16_t GetBe16(const char *p);
uint32_t GetBe32(const char *p);
uint32_t GetLe32(const char *p);

// Request head (without the blank line) into req; false with a reason when malformed.
bool ParseHttpHead(const std::string &head, HttpRequest &req, std::string &error);
// A Content-Length value (blanks around the digits allowed).
bool ParseContentLength(const std::string &value, size_t &length);
// Member of a flat JSON text found by "name":"... / "name":<digits> (backslash escapes undone).
std::optional<std::string> JsonTextMember(const std::string &json, const std::string &name);
std::optional<uint32_t> JsonNumberMember(const std::string &json, const std::string &name);

// TLS writes go through write(), which raises SIGPIPE on a connection the client has closed or
// reset; left at its default that signal ends the whole test program that hosts the peer. Sets
// it aside for the process unless the program handles it itself.
void NoBrokenPipeSignal();

// One accepted TLS connection. The socket is non-blocking; every SSL call happens under mu_ so
// the reading thread and writers from test threads never use the SSL object at once.
class TlsConn {
public:
    // stop is the listener's flag; shared so a connection a test still holds may outlive it.
    TlsConn(int fd, SSL *ssl, std::shared_ptr<const std::atomic<bool>> stop)
        : fd_(fd), ssl_(ssl), stop_(std::move(stop))
    {
        NoBrokenPipeSignal();
    }
    ~TlsConn();
    TlsConn(const TlsConn &) = delete;
    TlsConn &operator=(const TlsConn &) = delete;

    // Server handshake, at most timeoutMs.
    bool Accept(int timeoutMs);
    // Whether any byte came from the client (false: a bare TCP connect, e.g. a reachability test).
    bool SawClientBytes();
    // Some bytes into buf: > 0 count, 0 the client closed, -1 error, stop or Close().
    int Read(char *buf, int size);
    // The whole of bytes as one TLS record per call (records of at most 16 KiB).
    bool Write(const Bytes &bytes);
    // Ends the connection from our side: close_notify and FIN, or a reset when abrupt. The
    // reading thread sees the end; the descriptor is closed by the destructor.
    void Close(bool abrupt);
    bool closed() const { return closed_.load(); }
    // Protocol version and cipher once the handshake is done.
    std::pair<std::string, std::string> Negotiated();

private:
    bool WaitFd(short events, int timeoutMs);

    int fd_;
    SSL *ssl_;
    std::shared_ptr<const std::atomic<bool>> stop_;
    std::mutex mu_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> abrupt_{false};
};

// Key and certificate one listener presents.
struct ServerCert {
    EVP_PKEY *key = nullptr;  // owned by the caller
    X509 *cert = nullptr;     // owned by the caller
};

// A TLS listener: a thread accepts connections and gives each to serve on a thread of its own.
class TlsListener {
public:
    using Serve = std::function<void(const std::shared_ptr<TlsConn> &conn, uint64_t number)>;

    TlsListener() = default;
    ~TlsListener() { Stop(); }
    TlsListener(const TlsListener &) = delete;
    TlsListener &operator=(const TlsListener &) = delete;

    // Binds address:port (port 0: any) without starting; false when the bind failed.
    bool Bind(const std::string &address, uint16_t port);
    // Starts accepting with that certificate; serve runs on a new thread per handshaken connection.
    // onFailure (optional) hears of every connection that ended without a handshake, with
    // whether the client sent anything at all (false: it only connected and closed).
    using Failure = std::function<void(bool sawClientBytes)>;
    bool Start(const ServerCert &cert, Serve serve, Failure onFailure = nullptr);
    void Stop();
    uint16_t port() const { return port_; }
    bool bound() const { return fd_ >= 0; }

private:
    void Run();

    int fd_ = -1;
    uint16_t port_ = 0;
    SSL_CTX *ctx_ = nullptr;
    Serve serve_;
    Failure onFailure_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
    std::mutex mu_;
    std::vector<std::thread> workers_;
    std::vector<std::weak_ptr<TlsConn>> conns_;
    uint64_t accepted_ = 0;
};

// bytes as several TLS records cut at the given offsets (ascending; others are skipped).
bool WriteInPieces(TlsConn &conn, const Bytes &bytes, const std::vector<size_t> &cuts);

// Reads HTTP/1.1 requests from conn and answers each with handle(request) until the client
// closes. A body is read when Content-Length says so (a body-less request has none).
void ServeHttp(const std::shared_ptr<TlsConn> &conn, uint64_t number,
               const std::function<HttpAnswer(const HttpRequest &)> &handle);

}  // namespace roompeer

#endif  // PROJECTION_ROOM_PEER_INTERNAL_H
