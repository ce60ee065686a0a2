/*
 * The virtual-device service: a daemon on a Unix socket that lets local users who are not
 * administrators show or hide the virtual camera and create or remove the virtual display, and
 * registers itself with systemd (or removes itself). Hidden: the program and its tests only.
 */
#ifndef CORVALINK_AUTORUN_SERVICE_H
#define CORVALINK_AUTORUN_SERVICE_H

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vyra::autorun {

constexpr char kServiceName[] = "CorvalinkAutorunService";
/* The only virtual display there is: every create makes it and every destroy removes it. */
constexpr char kDisplayName[] = "VyraDisplay(App)";

/* ---- Command line --------------------------------------------------------------------------- */

enum class Verb { kNone, kUnregServer, kRegServer, kUnregServerPerUser, kRegServerPerUser, kService };

struct Options {
    std::string root;        /* --root DIR: unit files under DIR, no systemctl run against the manager */
    std::string socket;      /* --socket PATH: the socket served instead of the system's */
    int idleMs = 5000;       /* --idle-ms N: a socket-activated server's grace after its last client */
    int readMs = 2000;       /* --read-ms N: how long a client may take over its request line */
    std::string helper;      /* the program that runs display requests ("" : this program) */
    Verb verb = Verb::kNone;
};

/* The words of the command line: tokens introduced by '-' or '/', the word up to the token's end
 * compared case-insensitively with "UnregServer", "RegServer", "UnregServerPerUser",
 * "RegServerPerUser" in that order, then in a second pass with "Service"; the first that
 * matches. The options above are taken out first. False for an option without its value. */
bool ParseCommandLine(const std::vector<std::string> &args, Options *out);

/* ---- Devices -------------------------------------------------------------------------------- */

/* The caller as the kernel reports it for its connection. */
struct Peer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

/* What the three requests do; replaced in tests that only record. */
class Devices {
public:
    virtual ~Devices() = default;
    /* The result of the last switch made, 0 when none was (no device, no module). */
    virtual int32_t SetVisibility(int32_t visible) = 0;
    /* 0 when the display request succeeded, else 1. */
    virtual int32_t CreateVirtualDisplay(const std::string &name, const Peer &peer) = 0;
    virtual int32_t DestroyVirtualDisplay(const Peer &peer) = 0;
};

/* The camera through the loopback module, the display through a child that takes the caller's
 * credentials and display (helper: the program run for it, by absolute path). */
std::unique_ptr<Devices> MakeSystemDevices(const std::string &helper);

/* The display child's work (run as the caller): reads DISPLAY, XAUTHORITY and HOME of process pid
 * from procfs, then creates or removes the virtual display there. Exit status: 0 done, 2 no
 * display offering monitors, 3 the server refused. */
int RunDisplayRequest(const std::string &what, const std::string &pid, const std::string &name);
constexpr char kDisplayRequestWord[] = "--display-request";

/* ---- Server --------------------------------------------------------------------------------- */

/* Splits a client's bytes into request lines, each at most the protocol's longest. */
class RequestReader {
public:
    /* Takes bytes; the complete lines so far (without their end of line) go to *lines. False once
     * a line is longer than the longest request (the client is dropped). */
    bool Feed(const char *data, size_t len, std::vector<std::string> *lines);
    bool Pending() const { return !partial_.empty(); }

private:
    std::string partial_;
    bool broken_ = false;
};

/* One thread accepts; each connection has a thread of its own with a deadline per request line,
 * so a slow or silent client holds only its own thread. Device work runs one request at a time. */
class Server {
public:
    Server(Devices *devices, const Options &options);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    /* Binds options.socket (or the system path): the directory made 0755 when absent, a stale
     * socket of this user (or root) replaced, the socket mode 0666. False with a line on stderr. */
    bool Listen();
    /* Serves a socket handed over by the service manager. */
    void Adopt(int fd);
    /* Serves until Stop; with idleExit, also ends once no client has been connected for
     * options.idleMs. */
    void Run(bool idleExit);
    /* From any thread or a signal handler. */
    void Stop();
    /* Connections being served now (tests). */
    int Active() const { return active_.load(); }
    const std::string &Path() const { return path_; }

private:
    void Serve(int fd);
    bool Handle(const std::string &line, const Peer &peer, std::string *reply);

    Devices *devices_;
    Options options_;
    std::string path_;
    int listenFd_ = -1;
    bool ownPath_ = false;
    int stopPipe_[2] = {-1, -1};
    std::atomic<int> active_{0};
    std::atomic<int64_t> idleSince_{0};  // monotonic ms at which the last client left
    std::mutex deviceLock_;  // one device request at a time: the last switch wins, as it always did
    std::mutex threadsLock_;
    std::condition_variable threadsDone_;
    int threads_ = 0;
};

/* Connections served at once; more are closed as they come. */
constexpr int kMaxClients = 64;

/* ---- Registration --------------------------------------------------------------------------- */

/* The unit folder of the system or of this user (under options.root when set). */
std::string UnitDir(const Options &options, bool perUser);
/* Carries out a registration verb: 0 or an HRESULT-like failure code (0x80004005). */
uint32_t Register(const Options &options, const std::string &program);
/* How a start without a verb runs, from the units written. */
enum class Mode { kService, kLocalServer, kUnregistered };
Mode RegisteredMode(const Options &options);

/* The whole program (main): the destroy request first, then the verb or the serving. */
int Main(int argc, char **argv, Devices *devices);

}  // namespace vyra::autorun

#endif
