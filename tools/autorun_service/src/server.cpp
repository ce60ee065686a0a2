/*
 * The service's socket: request lines in, one reply line for each, the caller known only by
 * the kernel's credentials of its connection.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "autorun_service.h"
#include "vdev_internal.h"

namespace vyra::autorun {

namespace {

// Milliseconds on the monotonic clock, so setting the system time neither shortens nor stretches a
// deadline. 12 s and 345678901 ns give 12345.
int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The text goes through "%s", so a percent sign in it is printed and not taken as a format.
void Say(const std::string &text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    syslog(LOG_INFO, "%s", text.c_str());
}

}  // namespace

// The unfinished tail stays in partial_ between calls: "ab" followed by "c\nd" appends "abc" and
// leaves "d" pending. Lines completed before an oversized one are in *lines even when the result
// is false, so the caller handles them before it drops the client.
bool RequestReader::Feed(const char *data, size_t len, std::vector<std::string> *lines)
{
    // Once broken, the reader stays broken; otherwise the rest of an oversized line could pass for
    // a new request.
    if (broken_) {
        return false;
    }
    // The limit counts the end of line too: with a maximum of 8, seven characters and the newline
    // pass, and an eighth character breaks the reader.
    for (size_t i = 0; i < len; ++i) {
        if (data[i] == '\n') {
            lines->push_back(partial_);
            partial_.clear();
        } else if (partial_.size() + 1 >= vyra::vdev::kServiceRequestMax) {
            broken_ = true;  // the end of line would not fit the longest request
            partial_.clear();
            return false;
        } else {
            partial_.push_back(data[i]);
        }
    }
    return true;
}

// Keeps its own copy of the options but only a pointer to the devices, which must outlive the
// server. The idle clock starts here, so a server that never gets a client also ends after idleMs.
Server::Server(Devices *devices, const Options &options) : devices_(devices), options_(options)
{
    // Non-blocking, because Stop may write from a signal handler and must not hang there. With
    // both ends at -1, Stop writes nothing and poll skips the entry.
    if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        stopPipe_[0] = stopPipe_[1] = -1;
    }
    idleSince_ = NowMs();
}

// The order matters: Stop wakes the connection threads, the wait lets the last of them finish with
// this object, and only then are the descriptors they poll closed.
Server::~Server()
{
    Stop();
    {
        std::unique_lock<std::mutex> g(threadsLock_);
        threadsDone_.wait(g, [this] { return threads_ == 0; });
    }
    if (listenFd_ >= 0) {
        close(listenFd_);
    }
    // Only a path bound by Listen is removed; the file of an adopted socket is left alone.
    if (ownPath_) {
        unlink(path_.c_str());
    }
    for (int fd : stopPipe_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool Server::Listen()
{
    path_ = options_.socket.empty() ? std::string(vyra::vdev::kSystemSocketPath) : options_.socket;
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The comparison keeps one byte for the terminating zero, which the memset above has already
    // put there.
    if (path_.size() >= sizeof addr.sun_path || path_[0] != '/') {
        std::fprintf(stderr, "socket path not usable: %s\n", path_.c_str());
        return false;
    }
    std::memcpy(addr.sun_path, path_.c_str(), path_.size());
    // "/run/x/s.sock" gives "/run/x". "/s.sock" gives an empty string, and both folder checks are
    // skipped because the root always exists.
    const std::string dir = path_.substr(0, path_.rfind('/'));
    struct stat st;
    if (!dir.empty() && lstat(dir.c_str(), &st) != 0) {
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
            return false;
        }
        (void)chmod(dir.c_str(), 0755);  // whatever the umask made of it
    } else if (!dir.empty() && (!S_ISDIR(st.st_mode) || (st.st_uid != 0 && st.st_uid != geteuid()))) {
        // A link, a file, or another user's folder: the socket is not made there.
        std::fprintf(stderr, "not a folder of this service: %s\n", dir.c_str());
        return false;
    }
    // A socket left by an earlier run is replaced; anything else there, or anyone else's, stays.
    if (lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || (st.st_uid != 0 && st.st_uid != geteuid())) {
            std::fprintf(stderr, "%s is in the way: not a socket of this service\n", path_.c_str());
            return false;
        }
        // bind refuses a name that exists, even when no process listens on it any more.
        unlink(path_.c_str());
    }
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "cannot bind %s: %s\n", path_.c_str(), std::strerror(errno));
        return false;
    }
    // Set as soon as bind has made the file, so a failure in chmod or listen below still has it
    // removed by the destructor.
    ownPath_ = true;
    // Every local user may call; the socket is never reachable from the network.
    if (chmod(path_.c_str(), 0666) != 0 || listen(listenFd_, kMaxClients) != 0) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", path_.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Takes ownership of fd, which the destructor closes. The socket must already be bound and
// listening, since neither is done here.
void Server::Adopt(int fd)
{
    listenFd_ = fd;
    (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The byte is never read back, so the pipe stays readable and one call wakes Run and each
// connection thread, including those that poll later.
void Server::Stop()
{
    if (stopPipe_[1] >= 0) {
        const char b = 's';
        (void)!write(stopPipe_[1], &b, 1);  // async-signal-safe; a full pipe is stopped already
    }
}

// May return while clients are still being served; the destructor waits for them. Without idleExit
// the poll has no timeout and only a connection, a signal or Stop wakes it.
void Server::Run(bool idleExit)
{
    for (;;) {
        int timeout = -1;
        if (idleExit) {
            // A connection thread stores idleSince_ before it lowers active_, so a count of 0 seen
            // here comes with an up-to-date time. Left at 10000 with idleMs 5000, a look at 12000
            // gives 3000 ms to wait.
            if (active_.load() == 0) {
                const int64_t left = idleSince_.load() + options_.idleMs - NowMs();
                // A client waiting in the queue is served: ending would leave it unanswered.
                pollfd waiting = {listenFd_, POLLIN, 0};
                if (left <= 0 && poll(&waiting, 1, 0) <= 0) {
                    Say("no client left: the server ends");
                    return;
                }
                timeout = static_cast<int>(left > 0 ? left : 0);
            } else {
                timeout = 200;  // look again once the clients have gone
            }
        }
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int r = poll(p, 2, timeout);
        // After EINTR the revents are still the zeros set above, so the loop goes round and the
        // next poll sees a byte written by the signal handler.
        if (r < 0 && errno != EINTR) {
            return;
        }
        if ((p[1].revents & POLLIN) != 0) {
            return;
        }
        if (r <= 0 || (p[0].revents & POLLIN) == 0) {
            continue;
        }
        // Serve depends on the non-blocking mode: recv and send return EAGAIN instead of holding
        // the thread past its deadline.
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        // Only this thread raises active_, so the check and the increment below cannot be
        // overtaken and the limit holds.
        if (active_.load() >= kMaxClients) {
            Say("too many clients: connection closed");
            close(fd);
            continue;
        }
        // Both counts rise before the thread exists; otherwise the idle check or the destructor
        // could miss a client that was just accepted.
        ++active_;
        {
            std::lock_guard<std::mutex> g(threadsLock_);
            ++threads_;
        }
        // threads_ drops last because the destructor may finish as soon as it reads 0. Notifying
        // under the lock keeps the condition variable alive until the call is done.
        std::thread([this, fd] {
            Serve(fd);
            close(fd);
            idleSince_ = NowMs();
            --active_;
            std::lock_guard<std::mutex> g(threadsLock_);
            if (--threads_ == 0) {
                threadsDone_.notify_all();
            }
        }).detach();
    }
}

// Returning is how a connection ends; the thread that called closes fd.
void Server::Serve(int fd)
{
    ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
        Say("client without credentials: connection closed");
        return;
    }
    const Peer peer{cred.pid, cred.uid, cred.gid};
    Say("client uid " + std::to_string(peer.uid) + " pid " + std::to_string(peer.pid));
    RequestReader reader;
    // The time covers a whole line and not each read: with readMs 2000, a byte that arrives after
    // 1900 ms leaves 100 ms for the rest.
    int64_t deadline = NowMs() + options_.readMs;
    for (;;) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            if (reader.Pending()) {
                Say("client pid " + std::to_string(peer.pid) + " too slow: connection closed");
            }
            return;
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int r = poll(p, 2, static_cast<int>(left));
        if (r < 0 && errno != EINTR) {
            return;
        }
        if ((p[1].revents & POLLIN) != 0) {
            return;
        }
        if (r <= 0) {
            continue;
        }
        char buf[1024];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n == 0) {
            if (reader.Pending()) {
                Say("client pid " + std::to_string(peer.pid) + " sent a cut request: connection closed");
            }
            return;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return;
        }
        std::vector<std::string> lines;
        const bool fits = reader.Feed(buf, static_cast<size_t>(n), &lines);
        // Complete lines are answered in order before the oversized remainder ends the connection.
        for (const std::string &line : lines) {
            std::string reply;
            if (!Handle(line, peer, &reply)) {
                return;
            }
            size_t sent = 0;
            // send may take only part of the reply. MSG_NOSIGNAL turns a departed client into an
            // error return instead of a SIGPIPE, and a full buffer is waited on for at most readMs
            // at a time.
            while (sent < reply.size()) {
                const ssize_t k = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (k <= 0) {
                    if (k < 0 && (errno == EAGAIN || errno == EINTR)) {
                        pollfd w = {fd, POLLOUT, 0};
                        if (poll(&w, 1, options_.readMs) > 0) {
                            continue;
                        }
                    }
                    return;
                }
                sent += static_cast<size_t>(k);
            }
            deadline = NowMs() + options_.readMs;  // the next request has its own time
        }
        if (!fits) {
            Say("client pid " + std::to_string(peer.pid) + " sent an oversized request: connection closed");
            return;
        }
    }
}

// False means drop the client without a reply. A device failure is not such a case: it returns
// true and its code travels in the reply line.
bool Server::Handle(const std::string &line, const Peer &peer, std::string *reply)
{
    vyra::vdev::ServiceRequest request;
    if (!vyra::vdev::ParseServiceRequest(line.data(), line.size(), &request)) {
        Say("client pid " + std::to_string(peer.pid) + " sent an unknown or malformed request: connection closed");
        return false;
    }
    int32_t result = 0;
    {
        // Held across the device call, so a second client's request waits here until the first
        // one's display child has ended. Parsing and replying stay outside.
        std::lock_guard<std::mutex> g(deviceLock_);
        switch (request.operation) {
        case vyra::vdev::kSetVisibility:
            result = devices_->SetVisibility(request.visible);
            break;
        case vyra::vdev::kCreateVirtualDisplay:
            result = devices_->CreateVirtualDisplay(request.name, peer);
            break;
        case vyra::vdev::kDestroyVirtualDisplay:
            result = devices_->DestroyVirtualDisplay(peer);  // the name is not used
            break;
        }
    }
    *reply = vyra::vdev::ServiceReplyLine(result);
    return true;
}

}  // namespace vyra::autorun
