/*
 * Virtual camera and audio output, and the virtual-device service's socket.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vdev_internal.h"
#include "vyra_vdev.h"

// Answers whether the virtual camera and audio sinks exist by reading sysfs and the sound tool's
// output, and carries single-line requests to the virtual-device service over a Unix socket. A
// request is built as text first, then sent under one deadline to a peer whose uid has been
// checked, and the answer is parsed into an int32. The parsing of requests and the writing of
// replies, the service's half of the protocol, sit next to the client's half so that both keep to
// one format. The state shared between calls is the set of overrides under g_lock; descriptors and
// child processes belong to the call that made them.
extern char **environ;

namespace {

constexpr char kPactl[] = "/usr/bin/pactl";
constexpr int kSinkListWaitMs = 500;
constexpr size_t kSinkListMax = 64 * 1024; // a longer answer is cut there

// Guards the three overrides below. AudioPresent copies its override out and releases the lock
// before the slow work starts.
std::mutex g_lock;
// Empty means the real "/sys"; SysRoot makes that choice on each call.
std::string g_sysRoot;
std::string g_systemRoot;  // prefix of the system service's socket path (tests)
std::function<bool(std::vector<std::string> *)> g_sinkList;

std::string SysRoot()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_sysRoot.empty() ? std::string("/sys") : g_sysRoot;
}

// Monotonic time, so a change of the wall clock neither stretches nor cuts a deadline. 12 s and
// 345678901 ns give 12345.
int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// An empty result stands for a failed open, a failed read and an empty file alike, so callers can
// only compare the text. At most 127 bytes are read. O_NOFOLLOW refuses a link only as the last
// path component; linked directories on the way, as sysfs has for its devices, are still followed.
std::string ReadSmall(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return {};
    }
    char buf[128];
    ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (n <= 0) {
        return {};
    }
    std::string s(buf, static_cast<size_t>(n));
    // The kernel ends the attribute with a newline; without this trim the comparison with the
    // label would never match.
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

bool CameraPresent()
{
    const std::string dir = SysRoot() + "/class/video4linux";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return false;
    }
    bool found = false;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        // The whole label must be equal, so "VyraCamera(App) 2" is not taken for the camera. An
        // unreadable entry gives an empty string and the scan goes on.
        if (ReadSmall(dir + "/" + e->d_name + "/name") == VYRA_VDEV_CAMERA_LABEL) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

/* Runs "pactl list short sinks" with a bounded wait; its output into *out. */
bool PactlSinks(std::vector<std::string> *names)
{
    if (access(kPactl, X_OK) != 0) {
        return false;
    }
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy that dup2 puts on
    // its standard output does not carry the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawn takes pointers to non-const char, hence local arrays instead of string literals.
    char a0[] = "pactl", a1[] = "list", a2[] = "short", a3[] = "sinks";
    char *argv[] = {a0, a1, a2, a3, nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, kPactl, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its write end before reading: while it stays open, the pipe never
    // reports end of file and every run would end in the timeout.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    std::string text;
    // One deadline covers the whole output. The time left is worked out again before each poll, so
    // a tool that trickles bytes or a run of signals cannot extend the wait.
    const int64_t end = NowMs() + kSinkListWaitMs;
    bool done = false;
    while (!done) {
        int64_t left = end - NowMs();
        if (left <= 0) {
            break;
        }
        pollfd p = {fds[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0) {
            // Only end of file counts as a complete answer; a read error leaves done false and
            // leads to the kill below.
            done = n == 0;
            break;
        }
        // The size is checked before the append, so the text may end up to 4095 bytes over the
        // limit: 65535 plus a full buffer of 4096 gives 69631. Later output is still read and
        // dropped, which keeps the tool from blocking on a full pipe before it can finish.
        if (text.size() < kSinkListMax) {
            text.append(buf, static_cast<size_t>(n));
        }
    }
    close(fds[0]);
    // Without end of file the child may still be running, and waitpid has no timeout of its own,
    // so it is killed first.
    if (!done) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    // The child is reaped on success and failure alike, otherwise it would stay as a zombie; a
    // signal only restarts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A partial list is discarded rather than parsed, because a sink missing from it would look
    // absent. *names is untouched on every failure.
    if (!done || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return false;
    }
    *names = vyra::vdev::ParseShortSinkList(text);
    return true;
}

bool AudioPresent()
{
    // The function is copied under the lock and called without it, so it may run long or call the
    // setters itself without a deadlock.
    std::function<bool(std::vector<std::string> *)> list;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        list = g_sinkList;
    }
    std::vector<std::string> names;
    // A list that cannot be obtained counts as no audio device; the caller sees no separate error.
    if (!(list ? list(&names) : PactlSinks(&names))) {
        return false;
    }
    // The speaker alone cannot carry the room's microphone: the device is whole with both sinks.
    bool speaker = false;
    bool microphone = false;
    for (const std::string &n : names) {
        speaker = speaker || n == VYRA_VDEV_AUDIO_SINK;
        microphone = microphone || n == VYRA_VDEV_AUDIO_MIC_SINK;
    }
    return speaker && microphone;
}

// VYRA_VDEV_SOCKET; else this user's own service's socket when it is there; else the system
// service's.
std::string SocketPath()
{
    const char *env = getenv("VYRA_VDEV_SOCKET");
    // An empty variable counts as unset. A set one is returned as it stands, without a look at
    // whether the socket exists.
    if (env != nullptr && env[0] != '\0') {
        return env;
    }
    const char *run = getenv("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is ignored, since it would depend on the working directory. For
    // uid 1000 the fallback is "/run/user/1000".
    std::string base = (run != nullptr && run[0] == '/') ? std::string(run)
                                                         : "/run/user/" + std::to_string(getuid());
    std::string perUser = base + "/Corvalink/vdev.sock";
    struct stat st;
    // lstat does not follow a final link, so a symbolic link at this place is passed over even
    // when it leads to a socket.
    if (lstat(perUser.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        return perUser;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    return g_systemRoot + vyra::vdev::kSystemSocketPath;
}

}  // namespace

namespace vyra::vdev {

// An empty root brings back "/sys".
void SetSysRootForTest(const std::string &root)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_sysRoot = root;
}

void SetSystemRootForTest(const std::string &root)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_systemRoot = root;
}

// An empty function brings back the run of pactl, as AudioPresent tests the copy before calling
// it.
void SetSinkListForTest(std::function<bool(std::vector<std::string> *)> list)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_sinkList = std::move(list);
}

// Takes the second tab-separated field of each line. In "1\tCorvalinkVAudio\tx" the tabs are at 1
// and 17, so 15 characters from position 2 are the name. A line without a tab is skipped; with a
// single tab the rest of the line is the name. A last line without a newline counts too.
std::vector<std::string> ParseShortSinkList(const std::string &text)
{
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) {
            eol = text.size();
        }
        std::string line = text.substr(pos, eol - pos);
        size_t t1 = line.find('\t');
        if (t1 != std::string::npos) {
            size_t t2 = line.find('\t', t1 + 1);
            names.push_back(line.substr(t1 + 1, t2 == std::string::npos ? std::string::npos : t2 - t1 - 1));
        }
        pos = eol + 1;
    }
    return names;
}

}  // namespace vyra::vdev

// Failures to look up a device show as a cleared bit, not as an error code; both devices present
// give 3.
extern "C" int VyraVdevInstalled(uint32_t *mask)
{
    if (mask == nullptr) {
        return VYRA_VDEV_ERR_PARAM;
    }
    *mask = (AudioPresent() ? VYRA_VDEV_AUDIO : 0u) | (CameraPresent() ? VYRA_VDEV_CAMERA : 0u);
    return VYRA_VDEV_OK;
}

extern "C" int VyraVdevServiceSocketPath(char *buf, size_t size)
{
    std::string path = SocketPath();
    // The path needs its NUL as well: 24 characters want a size of at least 25. On failure nothing
    // is written, not even a shortened path.
    if (buf == nullptr || path.size() + 1 > size) {
        return VYRA_VDEV_ERR_PARAM;
    }
    std::memcpy(buf, path.c_str(), path.size() + 1);
    return VYRA_VDEV_OK;
}

// The result is a positive errno value or 0, not one of the VYRA_VDEV_ERR codes, so it does not
// belong in VyraVdevStrError.
extern "C" int VyraVdevServiceProbe(uint32_t timeoutMs)
{
    const std::string path = SocketPath();
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    // Equality is refused too, which leaves one byte for the NUL that memset has already put
    // there.
    if (path.size() >= sizeof(addr.sun_path)) {
        return ENAMETOOLONG;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return errno;
    }
    int err = 0;
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        err = errno;
        if (err == EINPROGRESS || err == EAGAIN) {
            // A full backlog: wait for the service to accept, within the bound.
            pollfd p = {fd, POLLOUT, 0};
            int r = poll(&p, 1, static_cast<int>(timeoutMs));
            if (r == 0) {
                err = ETIMEDOUT;
            } else if (r < 0) {
                err = errno;
            } else {
                socklen_t len = sizeof(err);
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
                    err = errno;
                }
            }
        }
    }
    close(fd);
    return err;
}

// ---- Requests to the service --------------------------------------------------------------------

namespace vyra::vdev {

// Takes exactly one line that need not be NUL-terminated. The shortest has 8 bytes: prefix, one
// digit, newline. An earlier newline fails the digit check, and *result is written only on
// success.
bool ParseServiceReply(const char *data, size_t len, int32_t *result)
{
    static const char kPrefix[] = "VDEV1 ";
    const size_t prefix = sizeof(kPrefix) - 1;
    if (data == nullptr || result == nullptr || len < prefix + 2 || len > kServiceReplyMax ||
        std::memcmp(data, kPrefix, prefix) != 0 || data[len - 1] != '\n') {
        return false;
    }
    size_t i = prefix;
    bool negative = false;
    if (data[i] == '-') {
        negative = true;
        ++i;
    }
    // Refuses a sign without digits: in "VDEV1 -\n" i is 7 and so is len - 1.
    if (i >= len - 1) {
        return false;
    }
    int64_t value = 0;
    for (; i < len - 1; ++i) {
        if (data[i] < '0' || data[i] > '9') {
            return false;
        }
        value = value * 10 + (data[i] - '0');
        // Checked at every digit, so value cannot overflow however many digits come. The bound is
        // one above INT32_MAX to let the magnitude of INT32_MIN through; the range check after the
        // sign then accepts -2147483648 and refuses 2147483648.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            return false;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX || value < INT32_MIN) {
        return false;
    }
    *result = static_cast<int32_t>(value);
    return true;
}

// Builds the line including its newline; "CreateVirtualDisplay" with "Room 2" gives "VDEV1
// CreateVirtualDisplay Room 2\n". An empty string means a refused argument, which Request turns
// into VYRA_VDEV_ERR_PARAM. A null argument means the operation has none.
std::string ServiceRequestLine(const char *operation, const char *argument)
{
    std::string line = std::string("VDEV1 ") + operation;
    if (argument != nullptr) {
        size_t n = std::strlen(argument);
        // The length is in bytes, so a character of two UTF-8 bytes counts twice.
        if (n == 0 || n > VYRA_VDEV_NAME_MAX || argument[0] == ' ' || argument[n - 1] == ' ') {
            return {};
        }
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(argument[i]);
            // A line break inside the name would end the request early. Bytes from 0x80 up pass
            // here; whether they form valid UTF-8 is decided by ValidName on the receiving side.
            if (c < 0x20 || c == 0x7F) {
                return {};
            }
        }
        line += ' ';
        line += argument;
    }
    line += '\n';
    return line;
}

namespace {

// The next code point of valid UTF-8 at text[*i] (no overlong forms, surrogates or values above
// U+10FFFF), *i moved past it; false at a bad sequence.
bool NextCodePoint(const unsigned char *text, size_t len, size_t *i, uint32_t *cp)
{
    const unsigned char c = text[*i];
    size_t extra = 0;
    uint32_t v = 0;
    uint32_t min = 0;
    if (c < 0x80) {
        *cp = c;
        ++*i;
        return true;
    } else if ((c & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this many bytes. C0 AF decodes to 0x2F, below
        // 0x80, and is refused as overlong.
        extra = 1, v = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, v = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, v = c & 0x07, min = 0x10000;
    } else {
        return false;
    }
    // The bytes left include the lead byte, so they must exceed extra: a three-byte form with two
    // bytes left is refused before anything past the end is read. *i must be below len on entry.
    if (len - *i <= extra) {
        return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char d = text[*i + k];
        if ((d & 0xC0) != 0x80) {
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        v = (v << 6) | (d & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        return false;
    }
    *cp = v;
    *i += extra + 1;
    return true;
}

// A name of a request: 1..kServiceNameMax bytes of valid UTF-8 without control characters.
bool ValidName(const char *text, size_t len)
{
    if (len == 0 || len > kServiceNameMax) {
        return false;
    }
    const auto *u = reinterpret_cast<const unsigned char *>(text);
    size_t i = 0;
    while (i < len) {
        uint32_t cp = 0;
        // Besides the ASCII controls this refuses DEL and 0x80 to 0x9F, which a test on single
        // bytes would miss because they arrive as two bytes, such as C2 85.
        if (!NextCodePoint(u, len, &i, &cp) || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            return false;
        }
    }
    return true;
}

// A decimal int32, the whole text.
bool ParseInt32(const char *text, size_t len, int32_t *out)
{
    size_t i = 0;
    bool negative = false;
    if (i < len && text[i] == '-') {
        negative = true;
        ++i;
    }
    // With ten digits at most, value stays within 9999999999 and one range check at the end is
    // enough. Leading zeros count towards the ten.
    if (i == len || len - i > 10) {
        return false;
    }
    int64_t value = 0;
    for (; i < len; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN) {
        return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

// Expects the line without its newline; one left at the end would make the number, name or
// operation word invalid. *out changes only when the whole line is accepted.
bool ParseServiceRequest(const char *line, size_t len, ServiceRequest *out)
{
    static const char kPrefix[] = "VDEV1 ";
    const size_t prefix = sizeof(kPrefix) - 1;
    if (line == nullptr || out == nullptr || len < prefix || len > kServiceRequestMax ||
        std::memcmp(line, kPrefix, prefix) != 0) {
        return false;
    }
    const char *rest = line + prefix;
    const size_t restLen = len - prefix;
    // Only the first blank separates, so a name may contain more of them: "CreateVirtualDisplay
    // Room 2" has 27 characters with the blank at 20, leaving 27 - 21 = 6 for "Room 2".
    const char *space = static_cast<const char *>(std::memchr(rest, ' ', restLen));
    const std::string word(rest, space != nullptr ? static_cast<size_t>(space - rest) : restLen);
    const char *arg = space != nullptr ? space + 1 : nullptr;
    const size_t argLen = space != nullptr ? restLen - (static_cast<size_t>(space - rest) + 1) : 0;
    ServiceRequest r;
    if (word == "SetVisibility") {
        r.operation = kSetVisibility;
        // A blank with nothing after it gives a non-null arg of length 0, which ParseInt32
        // refuses. Any int32 is stored, not just 0 and 1.
        if (arg == nullptr || !ParseInt32(arg, argLen, &r.visible)) {
            return false;
        }
    } else if (word == "CreateVirtualDisplay") {
        r.operation = kCreateVirtualDisplay;
        if (arg == nullptr || !ValidName(arg, argLen)) {
            return false;
        }
        r.name.assign(arg, argLen);
    } else if (word == "DestroyVirtualDisplay") {
        r.operation = kDestroyVirtualDisplay;
        // The name is optional here, but a blank after the word promises one, and an empty name is
        // refused.
        if (arg != nullptr) {
            if (!ValidName(arg, argLen)) {
                return false;
            }
            r.name.assign(arg, argLen);
        }
    } else {
        return false;
    }
    *out = std::move(r);
    return true;
}

// The counterpart of ParseServiceReply: -3 becomes "VDEV1 -3\n".
std::string ServiceReplyLine(int32_t result)
{
    return "VDEV1 " + std::to_string(result) + "\n";
}

}  // namespace vyra::vdev

namespace {

// Waits for fd to become ready for events until deadline (monotonic ms): true when it is.
bool WaitReady(int fd, short events, int64_t deadline)
{
    for (;;) {
        int64_t left = deadline - NowMs();
        if (left <= 0) {
            return false;
        }
        pollfd p = {fd, events, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        // poll also returns above 0 for an error or hangup, so true means only that the next call
        // on fd will not block; that call then reports the failure.
        if (r > 0) {
            return true;
        }
        if (r < 0 && errno != EINTR) {
            return false;
        }
    }
}

// One request: connect, check the peer, send the line, read the reply line.
int Request(const std::string &line, int32_t *result)
{
    if (line.empty() || result == nullptr) {
        return VYRA_VDEV_ERR_PARAM;
    }
    // One budget for connecting, sending and reading together: if connecting takes 3000 ms, 2000
    // ms remain for the rest.
    const int64_t deadline = NowMs() + VYRA_VDEV_REQUEST_TIMEOUT_MS;
    const std::string path = SocketPath();
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        return VYRA_VDEV_ERR_SERVICE;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return VYRA_VDEV_ERR_SERVICE;
    }
    int rc = VYRA_VDEV_OK;
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        int err = errno;
        int soErr = 0;
        socklen_t len = sizeof(soErr);
        if ((err != EINPROGRESS && err != EAGAIN) || !WaitReady(fd, POLLOUT, deadline) ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0 || soErr != 0) {
            close(fd);
            return VYRA_VDEV_ERR_SERVICE;
        }
    }
    // Only the system's service (root) or one of this user's own may answer for the devices.
    ucred peer;
    socklen_t peerLen = sizeof(peer);
    // Done before the first byte goes out, so a foreign process neither sees the request nor gets
    // to answer it. Credentials that cannot be read count as a wrong peer.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLen) != 0 || peerLen != sizeof(peer) ||
        (peer.uid != 0 && peer.uid != geteuid())) {
        close(fd);
        return VYRA_VDEV_ERR_PEER;
    }
    size_t sent = 0;
    while (rc == VYRA_VDEV_OK && sent < line.size()) {
        // A stream socket may take only part of the line, hence the offset. MSG_NOSIGNAL turns a
        // closed peer into an error return instead of a SIGPIPE that would end the calling
        // program.
        ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitReady(fd, POLLOUT, deadline)) {
                rc = VYRA_VDEV_ERR_SERVICE;
            }
        } else {
            rc = VYRA_VDEV_ERR_SERVICE;
        }
    }
    char reply[vyra::vdev::kServiceReplyMax];
    size_t got = 0;
    // Reading stops once the last byte received is a newline. Bytes that follow a newline in the
    // same chunk keep the loop going, and such a reply does not pass as one line.
    while (rc == VYRA_VDEV_OK && (got == 0 || reply[got - 1] != '\n')) {
        if (got == sizeof(reply)) {
            rc = VYRA_VDEV_ERR_REPLY;  // no end of line within the longest reply
            break;
        }
        ssize_t n = recv(fd, reply + got, sizeof(reply) - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0) {
            // A peer that closes without a word counts as an unreachable service; one that stops
            // in the middle of a line has sent a malformed reply.
            rc = got == 0 ? VYRA_VDEV_ERR_SERVICE : VYRA_VDEV_ERR_REPLY;
        } else if (errno == EAGAIN || errno == EINTR) {
            if (!WaitReady(fd, POLLIN, deadline)) {
                rc = VYRA_VDEV_ERR_SERVICE;
            }
        } else {
            rc = VYRA_VDEV_ERR_SERVICE;
        }
    }
    close(fd);
    if (rc == VYRA_VDEV_OK && !vyra::vdev::ParseServiceReply(reply, got, result)) {
        rc = VYRA_VDEV_ERR_REPLY;
    }
    return rc;
}

}  // namespace

extern "C" int VyraVdevSetVisibility(int visible, int32_t *result)
{
    // The digit is part of the operation text, so the name checks are not involved; any non-zero
    // visible is sent as 1.
    return Request(vyra::vdev::ServiceRequestLine(visible != 0 ? "SetVisibility 1" : "SetVisibility 0", nullptr),
                   result);
}

extern "C" int VyraVdevCreateVirtualDisplay(const char *name, int32_t *result)
{
    // Needed here because ServiceRequestLine reads null as "no argument" and would build a request
    // without a name.
    if (name == nullptr) {
        return VYRA_VDEV_ERR_PARAM;
    }
    return Request(vyra::vdev::ServiceRequestLine("CreateVirtualDisplay", name), result);
}

extern "C" int VyraVdevDestroyVirtualDisplay(int32_t *result)
{
    return Request(vyra::vdev::ServiceRequestLine("DestroyVirtualDisplay", nullptr), result);
}

// Returns string literals, which the caller must not free.
extern "C" const char *VyraVdevStrError(int code)
{
    switch (code) {
    case VYRA_VDEV_OK:
        return "success";
    case VYRA_VDEV_ERR_PARAM:
        return "invalid argument";
    case VYRA_VDEV_ERR_SERVICE:
        return "virtual-device service not reachable";
    case VYRA_VDEV_ERR_PEER:
        return "virtual-device service socket owned by another user";
    case VYRA_VDEV_ERR_REPLY:
        return "malformed reply of the virtual-device service";
    default:
        return "unknown error";
    }
}
