// The virtual camera device: the video4linux loopback node, a file of frames, and a test's
// in-process driver.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "vcam_internal.h"
#include "vyra_vcam.h"
#include "vyra_vdev.h"

namespace {
enum class Backend { kFake, kLoopback, kFile };
}  // namespace

struct VyraVcam {
    Backend backend = Backend::kFake;
    uint64_t seenGeneration = 0;  // fake: the status generation of the last read
    bool woken = false;
    int fd = -1;                  // loopback: the node; file: the file
    int wakeFd = -1;              // loopback, file: what VyraVcamWake signals
    std::string node;             // loopback: its device path
    bool usageEvents = false;     // loopback: the module reports its consumers
    uint32_t consumers = 0;
    vyra::vcam::ProducerFormat format{};
};

namespace {

struct FakeDriver {
    std::mutex lock;
    std::condition_variable changed;
    bool present = true;
    uint8_t status[VYRA_VCAM_STATUS_SIZE] = {};
    uint64_t generation = 0;
    int visibilityResult = 0;
    bool holdVisibility = false;
    int visibility = -1;
    uint32_t frames = 0;
    std::vector<uint8_t> lastFrame;
    uint32_t open = 0;
};

FakeDriver &Fake()
{
    static FakeDriver *d = new FakeDriver;  // outlives every device of the process
    return *d;
}

bool UseFake()
{
    const char *b = std::getenv("VYRA_VCAM_BACKEND");
    return b != nullptr && std::strcmp(b, "fake") == 0;
}

// "file:<path>": frames are appended to that file.
std::string FilePath()
{
    const char *b = std::getenv("VYRA_VCAM_BACKEND");
    if (b == nullptr || std::strncmp(b, "file:", 5) != 0 || b[5] == '\0') {
        return {};
    }
    return b + 5;
}

// ---- The system calls, the roots --------------------------------------------------------------
int SysOpen(const char *path, int flags) { return ::open(path, flags); }
int SysClose(int fd) { return ::close(fd); }
int SysIoctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }
ssize_t SysWrite(int fd, const void *data, size_t len) { return ::write(fd, data, len); }
int SysPoll(pollfd *fds, unsigned long count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }

std::mutex g_sysLock;
vyra::vcam::SysOps g_sys{SysOpen, SysClose, SysIoctl, SysWrite, SysPoll};
std::string g_sysRoot;
std::string g_devRoot;
std::string g_procRoot;

vyra::vcam::SysOps Sys()
{
    std::lock_guard<std::mutex> g(g_sysLock);
    return g_sys;
}

std::string SysRoot() { std::lock_guard<std::mutex> g(g_sysLock); return g_sysRoot; }
std::string DevRoot() { std::lock_guard<std::mutex> g(g_sysLock); return g_devRoot; }
std::string ProcRoot() { std::lock_guard<std::mutex> g(g_sysLock); return g_procRoot; }

int Ioctl(int fd, unsigned long request, void *arg)
{
    int rc;
    do {
        rc = Sys().ioctl(fd, request, arg);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

std::string FirstLine(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "re");
    if (f == nullptr) {
        return {};
    }
    char buf[128];
    std::string line;
    if (std::fgets(buf, sizeof buf, f) != nullptr) {
        line = buf;
    }
    std::fclose(f);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

constexpr char kLabel[] = VYRA_VDEV_CAMERA_LABEL;
constexpr uint32_t kFourccYuy2 = 0x32595559u;
constexpr uint32_t kFourccMjpg = 0x47504A4Du;
// Without the module's consumer events the node's openers are counted this often.
constexpr int kScanPeriodMs = 1000;

// The processes other than this one that hold the node open, from the process tree.
uint32_t CountOpeners(const std::string &node)
{
    const std::string proc = ProcRoot() + "/proc";
    DIR *d = opendir(proc.c_str());
    if (d == nullptr) {
        return 0;
    }
    const std::string self = std::to_string(getpid());
    uint32_t n = 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9' || self == e->d_name) {
            continue;
        }
        const std::string fdDir = proc + "/" + e->d_name + "/fd";
        DIR *fds = opendir(fdDir.c_str());
        if (fds == nullptr) {
            continue;
        }
        bool holds = false;
        while (dirent *f = readdir(fds)) {
            char target[512];
            ssize_t len = readlink((fdDir + "/" + f->d_name).c_str(), target, sizeof target - 1);
            if (len > 0 && node == std::string(target, static_cast<size_t>(len))) {
                holds = true;
                break;
            }
        }
        closedir(fds);
        n += holds ? 1u : 0u;
    }
    closedir(d);
    return n;
}

// Consumer events queued by the module: the last count wins.
void DrainUsageEvents(VyraVcam *cam)
{
    v4l2_event ev;
    for (;;) {
        std::memset(&ev, 0, sizeof ev);
        if (Ioctl(cam->fd, VIDIOC_DQEVENT, &ev) != 0) {
            return;
        }
        if (ev.type == vyra::vcam::kLoopbackEventClientUsage) {
            uint32_t count = 0;
            std::memcpy(&count, ev.u.data, sizeof count);
            cam->consumers = count;
        }
    }
}

int OpenLoopback(VyraVcam *cam)
{
    const std::string name = vyra::vcam::FindLoopbackNode();
    if (name.empty()) {
        return VYRA_VCAM_ERR_NODEV;
    }
    cam->node = "/dev/" + name;
    const std::string path = DevRoot() + cam->node;
    cam->fd = Sys().open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (cam->fd < 0) {
        return errno == ENOENT || errno == ENODEV ? VYRA_VCAM_ERR_NODEV : VYRA_VCAM_ERR_IO;
    }
    // The producer sets the format; consumers take it.
    v4l2_format fmt;
    std::memset(&fmt, 0, sizeof fmt);
    fmt.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    fmt.fmt.pix.width = cam->format.width;
    fmt.fmt.pix.height = cam->format.height;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    if (cam->format.fourcc == kFourccMjpg) {
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;
        fmt.fmt.pix.sizeimage = cam->format.width * cam->format.height * 2;
    } else {
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        fmt.fmt.pix.bytesperline = cam->format.width * 2;
        fmt.fmt.pix.sizeimage = cam->format.width * cam->format.height * 2;
    }
    fmt.fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
    if (Ioctl(cam->fd, VIDIOC_S_FMT, &fmt) != 0) {
        return VYRA_VCAM_ERR_IO;
    }
    v4l2_event_subscription sub;
    std::memset(&sub, 0, sizeof sub);
    sub.type = vyra::vcam::kLoopbackEventClientUsage;
    sub.flags = V4L2_EVENT_SUB_FL_SEND_INITIAL;
    cam->usageEvents = Ioctl(cam->fd, VIDIOC_SUBSCRIBE_EVENT, &sub) == 0;
    if (cam->usageEvents) {
        DrainUsageEvents(cam);
    } else {
        cam->consumers = CountOpeners(cam->node);
    }
    return VYRA_VCAM_OK;
}

void FillStatus(const VyraVcam *cam, uint8_t *rec)
{
    std::memset(rec, 0, VYRA_VCAM_STATUS_SIZE);
    const uint32_t state = cam->consumers > 0u ? 2u : 0u;
    const uint64_t interval = cam->format.fps != 0u ? 10000000ull / cam->format.fps : 0u;
    std::memcpy(rec + 512, &state, 4);
    std::memcpy(rec + 520, &cam->format.width, 4);
    std::memcpy(rec + 524, &cam->format.height, 4);
    std::memcpy(rec + 532, &cam->format.fourcc, 4);
    std::memcpy(rec + 536, &interval, 8);
}

}  // namespace

namespace vyra::vcam {

void SetSysOpsForTest(const SysOps *ops)
{
    std::lock_guard<std::mutex> g(g_sysLock);
    g_sys = ops != nullptr ? *ops : SysOps{SysOpen, SysClose, SysIoctl, SysWrite, SysPoll};
}

void SetRootsForTest(const std::string &sysRoot, const std::string &devRoot, const std::string &procRoot)
{
    std::lock_guard<std::mutex> g(g_sysLock);
    g_sysRoot = sysRoot;
    g_devRoot = devRoot;
    g_procRoot = procRoot;
}

ProducerFormat ReadProducerFormat(const char *text)
{
    ProducerFormat f{1280u, 720u, 30u, kFourccYuy2};
    if (text == nullptr || text[0] == '\0') {
        return f;
    }
    unsigned w = 0;
    unsigned h = 0;
    unsigned fps = 0;
    char kind[5] = {};
    int used = 0;
    if (std::sscanf(text, "%4ux%4u@%3u:%4[A-Z0-9]%n", &w, &h, &fps, kind, &used) != 4 || text[used] != '\0' ||
        w < 2 || h < 2 || w > 4096 || h > 4096 || w % 2 != 0 || fps == 0 || fps > 240) {
        return f;
    }
    uint32_t fourcc;
    if (std::strcmp(kind, "YUY2") == 0) {
        fourcc = kFourccYuy2;
    } else if (std::strcmp(kind, "MJPG") == 0) {
        fourcc = kFourccMjpg;
    } else {
        return f;
    }
    return ProducerFormat{w, h, fps, fourcc};
}

std::string FindLoopbackNode()
{
    const std::string dir = SysRoot() + "/sys/class/video4linux";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return {};
    }
    std::string found;
    while (dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, "video", 5) != 0) {
            continue;
        }
        if (FirstLine(dir + "/" + e->d_name + "/name") == kLabel) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

namespace {

// Every node labelled as ours, by number.
std::vector<long> LabelledNodes()
{
    std::vector<long> numbers;
    const std::string dir = SysRoot() + "/sys/class/video4linux";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return numbers;
    }
    while (dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, "video", 5) == 0 && FirstLine(dir + "/" + e->d_name + "/name") == kLabel) {
            numbers.push_back(std::strtol(e->d_name + 5, nullptr, 10));
        }
    }
    closedir(d);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

vyra::vcam::LoopbackConfig LabelledConfig()
{
    vyra::vcam::LoopbackConfig cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.outputNr = -1;
    cfg.unused = -1;
    std::snprintf(cfg.cardLabel, sizeof cfg.cardLabel, "%s", kLabel);
    cfg.maxBuffers = 2;
    cfg.maxOpeners = 10;
    cfg.announceAllCaps = 0;
    return cfg;
}

}  // namespace

int SwitchResult(int err)
{
    switch (err) {
    case 0:
        return 0;
    case EBUSY:
        return 23;
    case EPERM:
    case EACCES:
        return 51;
    case ENODEV:
    case ENOENT:
    case ENXIO:
        return 13;
    default:
        return 19;
    }
}

bool SwitchLabelledNodes(int visible, std::vector<int> *results)
{
    results->clear();
    if (UseFake()) {
        // The in-process driver: one device, present while its control device is; a positive
        // visibility result is taken as the control request's errno, a negative one as EIO.
        FakeDriver &f = Fake();
        std::unique_lock<std::mutex> g(f.lock);
        if (!f.present) {
            return false;
        }
        f.changed.wait(g, [&] { return !f.holdVisibility; });
        f.visibility = visible != 0 ? 1 : 0;
        results->push_back(f.visibilityResult > 0 ? f.visibilityResult : (f.visibilityResult < 0 ? EIO : 0));
        return true;
    }
    const std::string control = DevRoot() + "/dev/v4l2loopback";
    int ctl = Sys().open(control.c_str(), O_RDWR | O_CLOEXEC);
    if (ctl < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENODEV || err == ENXIO) {
            return false;  // no module
        }
        results->push_back(err);  // there, but not for this caller (a service run as a user)
        return true;
    }
    const std::vector<long> nodes = LabelledNodes();
    if (visible != 0) {
        if (nodes.empty()) {
            vyra::vcam::LoopbackConfig cfg = LabelledConfig();
            results->push_back(Ioctl(ctl, kLoopbackCtlAdd, &cfg) < 0 ? errno : 0);
        }
    } else {
        for (long number : nodes) {
            results->push_back(Ioctl(ctl, kLoopbackCtlRemove, reinterpret_cast<void *>(number)) < 0 ? errno : 0);
        }
    }
    (void)Sys().close(ctl);
    return true;
}

}  // namespace vyra::vcam

extern "C" {

int VyraVcamPresent(void)
{
    if (UseFake()) {
        FakeDriver &f = Fake();
        std::lock_guard<std::mutex> g(f.lock);
        return f.present ? 1 : 0;
    }
    if (!FilePath().empty()) {
        return 1;
    }
    return vyra::vcam::FindLoopbackNode().empty() ? 0 : 1;
}

int VyraVcamOpen(VyraVcam **cam)
{
    if (cam == nullptr) {
        return VYRA_VCAM_ERR_PARAM;
    }
    *cam = nullptr;
    if (!UseFake()) {
        VyraVcam *c = new (std::nothrow) VyraVcam;
        if (c == nullptr) {
            return VYRA_VCAM_ERR_IO;
        }
        c->format = vyra::vcam::ReadProducerFormat(std::getenv("VYRA_VCAM_FORMAT"));
        c->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        int rc = c->wakeFd < 0 ? VYRA_VCAM_ERR_IO : VYRA_VCAM_OK;
        const std::string file = FilePath();
        if (rc == VYRA_VCAM_OK && !file.empty()) {
            // A file takes every frame: it is a consumer from the start.
            c->backend = Backend::kFile;
            c->fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            rc = c->fd < 0 ? VYRA_VCAM_ERR_IO : VYRA_VCAM_OK;
            c->consumers = 1u;
        } else if (rc == VYRA_VCAM_OK) {
            c->backend = Backend::kLoopback;
            rc = OpenLoopback(c);
        }
        if (rc != VYRA_VCAM_OK) {
            VyraVcamClose(c);
            return rc;
        }
        *cam = c;
        return VYRA_VCAM_OK;
    }
    FakeDriver &f = Fake();
    std::lock_guard<std::mutex> g(f.lock);
    if (!f.present) {
        return VYRA_VCAM_ERR_NODEV;
    }
    VyraVcam *c = new (std::nothrow) VyraVcam;
    if (c == nullptr) {
        return VYRA_VCAM_ERR_IO;
    }
    c->seenGeneration = f.generation;
    ++f.open;
    *cam = c;
    return VYRA_VCAM_OK;
}

void VyraVcamClose(VyraVcam *cam)
{
    if (cam == nullptr) {
        return;
    }
    if (cam->backend != Backend::kFake) {
        if (cam->fd >= 0) {
            if (cam->backend == Backend::kLoopback) {
                (void)Sys().close(cam->fd);
            } else {
                (void)::close(cam->fd);
            }
        }
        if (cam->wakeFd >= 0) {
            (void)::close(cam->wakeFd);
        }
        delete cam;
        return;
    }
    FakeDriver &f = Fake();
    {
        std::lock_guard<std::mutex> g(f.lock);
        --f.open;
    }
    delete cam;
}

int VyraVcamReadStatus(VyraVcam *cam, void *buf, uint32_t size)
{
    if (cam == nullptr || buf == nullptr || size < VYRA_VCAM_STATUS_SIZE) {
        return VYRA_VCAM_ERR_PARAM;
    }
    if (cam->backend != Backend::kFake) {
        FillStatus(cam, static_cast<uint8_t *>(buf));
        return static_cast<int>(VYRA_VCAM_STATUS_SIZE);
    }
    FakeDriver &f = Fake();
    std::lock_guard<std::mutex> g(f.lock);
    std::memcpy(buf, f.status, VYRA_VCAM_STATUS_SIZE);
    cam->seenGeneration = f.generation;
    return static_cast<int>(VYRA_VCAM_STATUS_SIZE);
}

int VyraVcamWait(VyraVcam *cam)
{
    if (cam == nullptr) {
        return VYRA_VCAM_ERR_PARAM;
    }
    if (cam->backend != Backend::kFake) {
        for (;;) {
            pollfd p[2] = {{cam->wakeFd, POLLIN, 0}, {cam->fd, POLLPRI, 0}};
            const bool device = cam->backend == Backend::kLoopback;
            const int timeout = device && !cam->usageEvents ? kScanPeriodMs : -1;
            int r = device ? Sys().poll(p, 2, timeout) : ::poll(p, 1, timeout);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r < 0) {
                return VYRA_VCAM_ERR_IO;
            }
            if ((p[0].revents & POLLIN) != 0) {
                uint64_t v = 0;
                (void)!::read(cam->wakeFd, &v, sizeof v);
                return 1;
            }
            if (!device) {
                continue;
            }
            if ((p[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return VYRA_VCAM_ERR_IO;
            }
            const uint32_t before = cam->consumers;
            if (cam->usageEvents) {
                DrainUsageEvents(cam);
            } else {
                cam->consumers = CountOpeners(cam->node);
            }
            if ((cam->consumers > 0u) != (before > 0u) || (p[1].revents & POLLPRI) != 0) {
                return 0;
            }
        }
    }
    FakeDriver &f = Fake();
    std::unique_lock<std::mutex> g(f.lock);
    f.changed.wait(g, [&] { return cam->woken || f.generation != cam->seenGeneration; });
    if (cam->woken) {
        cam->woken = false;
        return 1;
    }
    return 0;
}

void VyraVcamWake(VyraVcam *cam)
{
    if (cam == nullptr) {
        return;
    }
    if (cam->backend != Backend::kFake) {
        uint64_t one = 1;
        (void)!::write(cam->wakeFd, &one, sizeof one);
        return;
    }
    FakeDriver &f = Fake();
    {
        std::lock_guard<std::mutex> g(f.lock);
        cam->woken = true;
    }
    f.changed.notify_all();
}

int VyraVcamWrite(VyraVcam *cam, const void *data, uint32_t len)
{
    if (cam == nullptr || (data == nullptr && len > 0) || len > 0x7FFFFFFFu) {
        return VYRA_VCAM_ERR_PARAM;
    }
    if (cam->backend != Backend::kFake) {
        // One write per frame: the node takes a frame whole or not at all; a file gets it whole.
        const auto *p = static_cast<const uint8_t *>(data);
        size_t done = 0;
        while (done < len) {
            ssize_t n = cam->backend == Backend::kLoopback ? Sys().write(cam->fd, p + done, len - done)
                                                           : ::write(cam->fd, p + done, len - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0 || cam->backend == Backend::kLoopback) {
                done += n > 0 ? static_cast<size_t>(n) : 0u;
                break;
            }
            done += static_cast<size_t>(n);
        }
        return done == 0 && len > 0 ? VYRA_VCAM_ERR_IO : static_cast<int>(done);
    }
    FakeDriver &f = Fake();
    std::lock_guard<std::mutex> g(f.lock);
    const auto *p = static_cast<const uint8_t *>(data);
    f.lastFrame.assign(p, p + len);
    ++f.frames;
    return static_cast<int>(len);
}

int VyraVcamSetVisibility(int visible)
{
    if (!UseFake()) {
        if (!FilePath().empty()) {
            return VYRA_VCAM_OK;  // a file is seen by nobody
        }
        // The loopback node exists exactly while the camera is visible: made and removed
        // through the module's control node.
        const std::string node = vyra::vcam::FindLoopbackNode();
        if ((visible != 0) == !node.empty()) {
            return VYRA_VCAM_OK;
        }
        const std::string control = DevRoot() + "/dev/v4l2loopback";
        int ctl = Sys().open(control.c_str(), O_RDWR | O_CLOEXEC);
        if (ctl < 0) {
            return VYRA_VCAM_ERR_NODEV;
        }
        int rc;
        if (visible != 0) {
            vyra::vcam::LoopbackConfig cfg = vyra::vcam::LabelledConfig();
            rc = Ioctl(ctl, vyra::vcam::kLoopbackCtlAdd, &cfg);
        } else {
            long number = std::strtol(node.c_str() + 5, nullptr, 10);
            rc = Ioctl(ctl, vyra::vcam::kLoopbackCtlRemove, reinterpret_cast<void *>(number));
        }
        const int err = errno;
        (void)Sys().close(ctl);
        if (rc < 0) {
            return err == EPERM || err == EACCES ? VYRA_VCAM_ERR_PERM : VYRA_VCAM_ERR_IO;
        }
        return VYRA_VCAM_OK;
    }
    FakeDriver &f = Fake();
    std::unique_lock<std::mutex> g(f.lock);
    f.changed.wait(g, [&] { return !f.holdVisibility; });
    f.visibility = visible != 0 ? 1 : 0;
    return f.visibilityResult;
}

const char *VyraVcamStrError(int code)
{
    switch (code) {
    case VYRA_VCAM_OK:
        return "success";
    case VYRA_VCAM_ERR_PARAM:
        return "invalid argument";
    case VYRA_VCAM_ERR_NODEV:
        return "no virtual camera device";
    case VYRA_VCAM_ERR_IO:
        return "device I/O failed";
    case VYRA_VCAM_ERR_PERM:
        return "not permitted";
    default:
        return "unknown error";
    }
}

void VyraVcamFakeSetPresent(int present)
{
    std::lock_guard<std::mutex> g(Fake().lock);
    Fake().present = present != 0;
}

void VyraVcamFakeSetStatus(const void *record, uint32_t size)
{
    FakeDriver &f = Fake();
    {
        std::lock_guard<std::mutex> g(f.lock);
        std::memset(f.status, 0, sizeof f.status);
        if (record != nullptr) {
            std::memcpy(f.status, record, std::min<uint32_t>(size, VYRA_VCAM_STATUS_SIZE));
        }
        ++f.generation;
    }
    f.changed.notify_all();
}

void VyraVcamFakeSetVisibilityResult(int result)
{
    std::lock_guard<std::mutex> g(Fake().lock);
    Fake().visibilityResult = result;
}

void VyraVcamFakeHoldVisibility(int hold)
{
    FakeDriver &f = Fake();
    {
        std::lock_guard<std::mutex> g(f.lock);
        f.holdVisibility = hold != 0;
    }
    f.changed.notify_all();
}

int VyraVcamFakeVisibility(void)
{
    std::lock_guard<std::mutex> g(Fake().lock);
    return Fake().visibility;
}

uint32_t VyraVcamFakeFramesWritten(void)
{
    std::lock_guard<std::mutex> g(Fake().lock);
    return Fake().frames;
}

void VyraVcamFakeLastFrame(void *buf, uint32_t size, uint32_t *len)
{
    std::lock_guard<std::mutex> g(Fake().lock);
    const std::vector<uint8_t> &l = Fake().lastFrame;
    if (buf != nullptr) {
        std::memcpy(buf, l.data(), std::min<size_t>(size, l.size()));
    }
    if (len != nullptr) {
        *len = static_cast<uint32_t>(l.size());
    }
}

uint32_t VyraVcamFakeOpenCount(void)
{
    std::lock_guard<std::mutex> g(Fake().lock);
    return Fake().open;
}

}  // extern "C"
