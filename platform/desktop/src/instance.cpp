// One running copy per user (with messages from later copies) and machine-wide names.
//
// Both are abstract local sockets: the kernel frees the name when its holder ends, however it
// ends, so no stale file can keep a new copy from starting. Abstract names are visible to every
// user and carry no permissions, so the per-user name carries the user id, and each side checks
// the other's credentials: a message is taken only from the same user, and sent only to the
// same user. Another user can still bind the name first; a name held by anyone but this user
// is therefore no running copy, and the copy moves on to the next of a few numbered names.
#include "instance_frame.h"
#include "vyra_desktop.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

namespace vyra::desktop {

bool EncodeInstanceFrame(const char *text, size_t length, std::string *out)
{
    if (length > VYRA_DESK_MESSAGE_MAX) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        out->push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    }
    out->append(text, length);
    return true;
}

long DecodeInstanceFrame(const uint8_t *data, size_t size, const char **text, size_t *length)
{
    if (size < 4) {
        return 0;
    }
    uint32_t n = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                 static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    if (n > VYRA_DESK_MESSAGE_MAX) {
        return -1;
    }
    if (size - 4 < n) {
        return 0;
    }
    *text = reinterpret_cast<const char *>(data + 4);
    *length = n;
    return static_cast<long>(4 + n);
}

}  // namespace vyra::desktop

using namespace vyra::desktop;

namespace {

constexpr int kReadWaitMs = 2000;  // a sender that stalls mid-frame is dropped after this
constexpr int kInstanceSlots = 8;  // numbered names tried when another user holds one
constexpr int kHolderTries = 3;    // a holder between its bind and its listen gets this many looks

// Binds an abstract name; the socket on success, -1 with errno otherwise.
int BindAbstract(const std::string &name)
{
    struct sockaddr_un addr;
    if (name.size() + 1 > sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<struct sockaddr *>(&addr), len) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int ConnectAbstract(const std::string &name)
{
    struct sockaddr_un addr;
    if (name.size() + 1 > sizeof addr.sun_path) {
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(fd, reinterpret_cast<struct sockaddr *>(&addr), len) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string InstanceName(const char *appId, int slot)
{
    std::string name = "vyra-desk-instance/" + std::to_string(::getuid()) + "/" + appId;
    if (slot > 0) {
        name += "#" + std::to_string(slot);
    }
    return name;
}

// Whether the holder of a bound name is this user: asked of the listening socket itself,
// without waiting (a holder that never accepts may have a full queue).
bool HeldBySameUser(const std::string &name)
{
    struct sockaddr_un addr;
    if (name.size() + 1 > sizeof addr.sun_path) {
        return false;
    }
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size());
    for (int attempt = 0; attempt < kHolderTries; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return false;
        }
        if (::connect(fd, reinterpret_cast<struct sockaddr *>(&addr), len) == 0) {
            struct ucred cred;
            socklen_t credLen = sizeof cred;
            bool same = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0 && cred.uid == ::getuid();
            ::close(fd);
            return same;
        }
        ::close(fd);
        struct timespec pause = {0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

bool SameUser(int fd)
{
    struct ucred cred;
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

long long NowMs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for `events` on fd until the deadline; false on time-out or error.
bool WaitFd(int fd, short events, long long deadline)
{
    for (;;) {
        long long left = deadline - NowMs();
        if (left <= 0) {
            return false;
        }
        struct pollfd pfd = {fd, events, 0};
        int r = ::poll(&pfd, 1, static_cast<int>(left));
        if (r > 0) {
            return true;
        }
        if (r == 0 || errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

struct VyraDeskInstance {
    std::string name;   // the name the first copy of this user holds; empty when none found
    bool running = false;
    int listenFd = -1;  // held by the first copy only
    int wake[2] = {-1, -1};
    std::thread receiver;
    VyraDeskMessageCallback callback = nullptr;
    void *ctx = nullptr;

    void Serve(int fd);
    void Receive();
};

void VyraDeskInstance::Serve(int fd)
{
    if (!SameUser(fd)) {
        return;
    }
    std::string buffer;
    long long deadline = NowMs() + kReadWaitMs;
    for (;;) {
        const char *text = nullptr;
        size_t length = 0;
        long used = DecodeInstanceFrame(reinterpret_cast<const uint8_t *>(buffer.data()), buffer.size(), &text,
                                        &length);
        if (used < 0) {
            return;
        }
        if (used > 0) {
            callback(ctx, text, length);
            char ack = 1;
            (void)::send(fd, &ack, 1, MSG_NOSIGNAL);
            return;
        }
        if (!WaitFd(fd, POLLIN, deadline)) {
            return;
        }
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

void VyraDeskInstance::Receive()
{
    for (;;) {
        struct pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            return;
        }
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            Serve(fd);
            ::close(fd);
        }
    }
}

extern "C" int VyraDeskInstanceCreate(const char *appId, VyraDeskInstance **instance)
{
    if (appId == nullptr || appId[0] == '\0' || instance == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    *instance = nullptr;
    auto inst = std::unique_ptr<VyraDeskInstance>(new (std::nothrow) VyraDeskInstance);
    if (!inst) {
        return VYRA_DESK_ERR_RESOURCE;
    }
    for (int slot = 0; slot < kInstanceSlots; ++slot) {
        const std::string name = InstanceName(appId, slot);
        int fd = BindAbstract(name);
        if (fd >= 0) {
            // Listening from the start lets later copies ask who holds the name.
            if (::listen(fd, 8) != 0) {
                ::close(fd);
                return VYRA_DESK_ERR_RESOURCE;
            }
            inst->name = name;
            inst->listenFd = fd;
            break;
        }
        if (errno != EADDRINUSE) {
            return errno == ENAMETOOLONG ? VYRA_DESK_ERR_PARAM : VYRA_DESK_ERR_RESOURCE;
        }
        if (HeldBySameUser(name)) {
            inst->name = name;
            inst->running = true;
            break;
        }
    }
    *instance = inst.release();
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskInstanceIsRunning(const VyraDeskInstance *instance)
{
    return instance != nullptr && instance->running ? 1 : 0;
}

extern "C" int VyraDeskInstanceReceive(VyraDeskInstance *instance, VyraDeskMessageCallback callback, void *ctx)
{
    if (instance == nullptr || callback == nullptr || instance->listenFd < 0 || instance->receiver.joinable()) {
        return VYRA_DESK_ERR_PARAM;
    }
    if (::pipe2(instance->wake, O_CLOEXEC) != 0) {
        return VYRA_DESK_ERR_RESOURCE;
    }
    instance->callback = callback;
    instance->ctx = ctx;
    try {
        instance->receiver = std::thread([instance] { instance->Receive(); });
    } catch (...) {
        return VYRA_DESK_ERR_RESOURCE;
    }
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskInstanceSend(VyraDeskInstance *instance, const char *text, int32_t timeoutMs)
{
    std::string frame;
    if (instance == nullptr || text == nullptr || instance->name.empty() ||
        !EncodeInstanceFrame(text, std::strlen(text), &frame)) {
        return 0;
    }
    long long deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    int fd = ConnectAbstract(instance->name);
    if (fd < 0) {
        return 0;
    }
    bool delivered = false;
    if (SameUser(fd)) {
        size_t sent = 0;
        while (sent < frame.size() && WaitFd(fd, POLLOUT, deadline)) {
            ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EINTR && errno != EAGAIN) {
                break;
            }
            sent += n > 0 ? static_cast<size_t>(n) : 0;
        }
        char ack = 0;
        delivered = sent == frame.size() && WaitFd(fd, POLLIN, deadline) && ::recv(fd, &ack, 1, 0) == 1 && ack == 1;
    }
    ::close(fd);
    return delivered ? 1 : 0;
}

extern "C" void VyraDeskInstanceDestroy(VyraDeskInstance *instance)
{
    if (instance == nullptr) {
        return;
    }
    if (instance->receiver.joinable()) {
        char one = 1;
        while (::write(instance->wake[1], &one, 1) < 0 && errno == EINTR) {
        }
        instance->receiver.join();
    }
    for (int fd : {instance->listenFd, instance->wake[0], instance->wake[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    delete instance;
}

struct VyraDeskGuard {
    int fd = -1;
};

extern "C" int VyraDeskGuardCreate(const char *name, VyraDeskGuard **guard)
{
    if (name == nullptr || name[0] == '\0' || guard == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    *guard = nullptr;
    int fd = BindAbstract(std::string("vyra-desk-guard/") + name);
    if (fd < 0) {
        return errno == EADDRINUSE ? VYRA_DESK_ERR_EXISTS : errno == ENAMETOOLONG ? VYRA_DESK_ERR_PARAM
                                                                                 : VYRA_DESK_ERR_RESOURCE;
    }
    auto *g = new (std::nothrow) VyraDeskGuard;
    if (g == nullptr) {
        ::close(fd);
        return VYRA_DESK_ERR_RESOURCE;
    }
    g->fd = fd;
    *guard = g;
    return VYRA_DESK_OK;
}

extern "C" void VyraDeskGuardClose(VyraDeskGuard *guard)
{
    if (guard != nullptr) {
        ::close(guard->fd);
        delete guard;
    }
}
