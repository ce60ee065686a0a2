// The video4linux backend: capture nodes from sysfs, their formats, sizes and intervals, and a
// streaming thread over four mapped driver buffers.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "camera_internal.h"
#include "vyra_vdev.h"

namespace vyra::camera {

namespace {

// These wrappers give the calls the exact signatures of SysOps; open and ioctl are variadic and do
// not fit its pointers directly. The added flag keeps a camera from staying open in a program the
// process starts.
int SysOpen(const char *path, int flags) { return ::open(path, flags | O_CLOEXEC); }
int SysClose(int fd) { return ::close(fd); }
int SysIoctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }
void *SysMmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    return ::mmap(addr, length, prot, flags, fd, offset);
}
int SysMunmap(void *addr, size_t length) { return ::munmap(addr, length); }
int SysPoll(struct pollfd *fds, unsigned long count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }

const SysOps kRealOps{SysOpen, SysClose, SysIoctl, SysMmap, SysMunmap, SysPoll};
// Atomic because stream threads read it through Sys on each call while a test may exchange it.
std::atomic<const SysOps *> g_ops{&kRealOps};
// Guards both roots. Readers get a copy, so no reference outlives the lock.
std::mutex g_rootLock;
std::string g_sysRoot;
std::string g_devRoot;

std::string SysRoot()
{
    std::lock_guard<std::mutex> g(g_rootLock);
    return g_sysRoot.empty() ? std::string("/sys") : g_sysRoot;
}
std::string DevRoot()
{
    std::lock_guard<std::mutex> g(g_rootLock);
    return g_devRoot.empty() ? std::string("/dev") : g_devRoot;
}

// ioctl again after a signal.
int Xioctl(int fd, unsigned long request, void *arg)
{
    int rc;
    do {
        rc = Sys().ioctl(fd, request, arg);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

constexpr const char *kOwnVirtualCamera = VYRA_VDEV_CAMERA_LABEL;
constexpr uint32_t kFourccYu12 = v4l2_fourcc('Y', 'U', '1', '2');
constexpr uint32_t kFourccBgr3 = v4l2_fourcc('B', 'G', 'R', '3');

struct LadderSize {
    uint32_t width;
    uint32_t height;
};
// Sizes offered for a driver that reports a range instead of single sizes.
constexpr LadderSize kLadder[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};

// Cuts the text to fit and always ends it. The room must be at least 1, or room - 1 would wrap.
// V4l2Enumerate checks a link's length beforehand, so only friendly names are ever shortened.
void CopyText(char *dst, size_t room, const std::string &text)
{
    size_t n = std::min(text.size(), room - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// The link in dir (a by-id or by-path directory) that names node; empty when none does.
std::string StableLink(const std::string &dir, const std::string &node)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return {};
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] != '.') {
            names.emplace_back(e->d_name);
        }
    }
    closedir(d);
    // readdir gives no fixed order; sorting makes a node with several links get the same one each
    // time.
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        char target[512];
        // readlink does not end the text, so one byte is kept back for the NUL.
        ssize_t len = readlink((dir + "/" + n).c_str(), target, sizeof target - 1);
        if (len <= 0) {
            continue;
        }
        target[len] = '\0';
        // Links are usually relative: "../../video0" is compared as "video0". The match is on the
        // whole name, so video1 does not take the link of video10.
        const char *base = std::strrchr(target, '/');
        base = base == nullptr ? target : base + 1;
        if (node == base) {
            return dir + "/" + n;
        }
    }
    return {};
}

// The plain capabilities cover the whole physical device. Where the driver fills device_caps,
// these describe the opened node, which tells a camera's capture node from its metadata node.
uint32_t CapsOf(const v4l2_capability &cap)
{
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
}

// Adds one media type for each frame interval of a format and size, stopping at max entries in the
// list as a whole.
void AddIntervals(int fd, uint32_t deviceFourcc, uint32_t w, uint32_t h, std::vector<VyraCameraMediaType> &types,
                  uint32_t max)
{
    bool any = false;
    for (uint32_t k = 0; types.size() < max; ++k) {
        v4l2_frmivalenum iv{};
        iv.index = k;
        iv.pixel_format = deviceFourcc;
        iv.width = w;
        iv.height = h;
        if (Xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) < 0) {
            break;
        }
        any = true;
        // An interval is time per frame: the rate is its inverse.
        if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            // An interval of 1/30 s has numerator 1 and denominator 30 and becomes the rate 30/1;
            // 1001/30000 becomes 30000/1001.
            types.push_back({TableFourcc(deviceFourcc), deviceFourcc, w, h, iv.discrete.denominator,
                             iv.discrete.numerator});
        } else {
            // The shortest interval of a range is its highest rate, and only that one is listed. A
            // range is a single answer, so there is no next index to ask for.
            types.push_back({TableFourcc(deviceFourcc), deviceFourcc, w, h, iv.stepwise.min.denominator,
                             iv.stepwise.min.numerator});
            break;
        }
    }
    if (!any && types.size() < max) {
        // A driver that lists no intervals streams at its default, taken as 30 frames a second.
        types.push_back({TableFourcc(deviceFourcc), deviceFourcc, w, h, 30, 1});
    }
}

// Owns the descriptor, the mappings and one thread. Flush and Close set flags under m_lock and
// signal the eventfd; the thread polls that together with the device, makes all callbacks and,
// while it runs, is the one that stops the streaming.
class V4l2Stream : public Stream {
public:
    // A failed eventfd leaves -1 here, which Start refuses. It is non-blocking so that the read
    // that empties it cannot hold up the thread.
    explicit V4l2Stream(int fd) : m_fd(fd), m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~V4l2Stream() override { Close(); }

    // The order is the driver's: format and rate first, then buffers, each mapped and queued, then
    // streaming on. A failure on the way releases the buffers but keeps the descriptor open, so
    // Start may be tried again.
    int Start(const VyraCameraMediaType &type, VyraCameraSampleFunc onSample, VyraCameraFlushFunc onFlush,
              void *context) override
    {
        if (m_thread.joinable() || m_fd < 0 || m_wake < 0 || onSample == nullptr) {
            return VYRA_CAMERA_ERR_PARAM;
        }
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = type.width;
        fmt.fmt.pix.height = type.height;
        fmt.fmt.pix.pixelformat = type.deviceFourcc;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        if (Xioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0) {
            return errno == ENODEV ? VYRA_CAMERA_ERR_NODEV : VYRA_CAMERA_ERR_FORMAT;
        }
        // V4L2 wants time per frame, so the rate goes in inverted: 30/1 is set as 1/30. With
        // either part zero the driver keeps its own rate.
        if (type.rateNumerator != 0 && type.rateDenominator != 0) {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            parm.parm.capture.timeperframe.numerator = type.rateDenominator;
            parm.parm.capture.timeperframe.denominator = type.rateNumerator;
            (void)Xioctl(m_fd, VIDIOC_S_PARM, &parm); // a driver with a fixed rate refuses; it streams anyway
        }
        v4l2_requestbuffers req{};
        req.count = kBuffers;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(m_fd, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) {
            return VYRA_CAMERA_ERR_IO;
        }
        // The driver may grant fewer or more buffers than asked; m_buffers has room for kBuffers.
        // Set before the loop because Unmap uses a count above zero as the sign that the driver
        // holds buffers to release.
        m_count = std::min<uint32_t>(req.count, kBuffers);
        for (uint32_t i = 0; i < m_count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (Xioctl(m_fd, VIDIOC_QUERYBUF, &b) < 0) {
                Unmap();
                return VYRA_CAMERA_ERR_IO;
            }
            // The offset from QUERYBUF is a token by which the driver finds the buffer, not a
            // position in a file.
            void *p = Sys().mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, b.m.offset);
            if (p == MAP_FAILED) {
                Unmap();
                return VYRA_CAMERA_ERR_IO;
            }
            m_buffers[i] = {static_cast<uint8_t *>(p), b.length};
            // Buffers are handed over empty; the driver can fill only those that are queued.
            if (Xioctl(m_fd, VIDIOC_QBUF, &b) < 0) {
                Unmap();
                return VYRA_CAMERA_ERR_IO;
            }
        }
        int kind = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(m_fd, VIDIOC_STREAMON, &kind) < 0) {
            Unmap();
            return errno == ENODEV ? VYRA_CAMERA_ERR_NODEV : VYRA_CAMERA_ERR_IO;
        }
        // Set before the thread exists, so Loop sees them without taking a lock.
        m_onSample = onSample;
        m_onFlush = onFlush;
        m_context = context;
        m_streaming = true;
        try {
            m_thread = std::thread([this] { Loop(); });
        } catch (const std::system_error &) {
            // No thread to take the frames: the stream is stopped again and the start fails.
            (void)Xioctl(m_fd, VIDIOC_STREAMOFF, &kind);
            m_streaming = false;
            Unmap();
            m_onSample = nullptr;
            m_onFlush = nullptr;
            m_context = nullptr;
            return VYRA_CAMERA_ERR_IO;
        }
        return VYRA_CAMERA_OK;
    }

    // Only asks: the thread stops the driver and then calls onFlush. Returns 1 when no thread runs
    // or the stream is closing. A Close seen first drops the request.
    int Flush() override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_thread.joinable() || m_closing) {
            return 1;
        }
        m_flushAsked = true;
        Wake();
        return 0;
    }

    // Ends the thread before touching what it uses, then stops streaming, releases the buffers and
    // closes the descriptor. Each step resets its field, so the destructor may call it again. It
    // must not be called from a callback, since the thread would join itself.
    void Close() override
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_closing = true;
            Wake();
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_streaming) {
            int kind = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            (void)Xioctl(m_fd, VIDIOC_STREAMOFF, &kind);
            m_streaming = false;
        }
        Unmap();
        if (m_fd >= 0) {
            Sys().close(m_fd);
            m_fd = -1;
        }
        if (m_wake >= 0) {
            ::close(m_wake);
            m_wake = -1;
        }
    }

private:
    static constexpr uint32_t kBuffers = 4;
    struct Mapped {
        uint8_t *data = nullptr;
        size_t length = 0;
    };

    // The counter keeps its value until read, so a signal sent before the thread reaches poll is
    // not lost, and several signals are taken by one read.
    void Wake()
    {
        uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

    // Mappings go first, because a driver may refuse to free buffers that are still mapped. Also
    // used halfway through Start, when only some entries are mapped; the others hold null and are
    // passed over.
    void Unmap()
    {
        for (Mapped &m : m_buffers) {
            if (m.data != nullptr) {
                Sys().munmap(m.data, m.length);
                m = Mapped{};
            }
        }
        if (m_count != 0 && m_fd >= 0) {
            v4l2_requestbuffers req{};
            // A request for zero buffers frees those the driver holds. It needs the descriptor, so
            // Close calls this before closing it.
            req.count = 0;
            req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            req.memory = V4L2_MEMORY_MMAP;
            (void)Xioctl(m_fd, VIDIOC_REQBUFS, &req);
        }
        m_count = 0;
    }

    // Reports the end of the stream as a sample with an error status and no data. The answer does
    // not matter, since m_ended is already set.
    void Lost(int status)
    {
        m_ended = true;
        (void)m_onSample(m_context, status, nullptr, 0);
    }

    void Loop()
    {
        for (;;) {
            bool flush = false;
            {
                // The flags are copied out and the lock dropped before any callback or blocking
                // call, so Flush stays quick and may be called from a callback.
                std::lock_guard<std::mutex> g(m_lock);
                if (m_closing) {
                    return;
                }
                flush = m_flushAsked;
                m_flushAsked = false;
            }
            if (flush) {
                // Streaming is stopped before onFlush, so no sample can follow it. A second flush
                // finds it stopped and only calls back.
                if (m_streaming) {
                    int kind = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                    (void)Xioctl(m_fd, VIDIOC_STREAMOFF, &kind);
                    m_streaming = false;
                }
                m_ended = true;
                if (m_onFlush != nullptr) {
                    m_onFlush(m_context);
                }
                continue;
            }
            pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_fd, POLLIN, 0}};
            // After the end only the eventfd is polled. A lost device would report its error at
            // once on every poll and keep the thread spinning.
            int n = Sys().poll(fds, m_ended ? 1 : 2, -1);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Lost(VYRA_CAMERA_ERR_IO);
                continue;
            }
            // Looked at before the device, so a flush or close goes ahead of a frame that is
            // ready. The read resets the counter, without which poll would return immediately each
            // time.
            if ((fds[0].revents & POLLIN) != 0) {
                uint64_t v;
                (void)!::read(m_wake, &v, sizeof v);
                continue;
            }
            if (m_ended) {
                continue;
            }
            // An error outranks a readable frame: once the device is reported gone, what it still
            // holds is not delivered.
            if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                Lost(VYRA_CAMERA_ERR_NODEV);
                continue;
            }
            if ((fds[1].revents & POLLIN) == 0) {
                continue;
            }
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (Xioctl(m_fd, VIDIOC_DQBUF, &b) < 0) {
                // The descriptor is non-blocking, so a frame that is not there after all sends the
                // thread back to poll instead of leaving it stuck where a close could not reach
                // it.
                if (errno == EAGAIN) {
                    continue;
                }
                Lost(errno == ENODEV ? VYRA_CAMERA_ERR_NODEV : VYRA_CAMERA_ERR_IO);
                continue;
            }
            // The index comes from the driver and selects an entry of m_buffers, so it is checked
            // against the number mapped.
            if (b.index >= m_count) {
                Lost(VYRA_CAMERA_ERR_IO);
                continue;
            }
            const Mapped &m = m_buffers[b.index];
            // Compressed frames fill only part of a buffer. The cap keeps the reported size inside
            // the mapping: 700000 used of 614400 mapped is given as 614400.
            uint32_t used = static_cast<uint32_t>(std::min<size_t>(b.bytesused, m.length));
            // The sample is the driver's own memory, not a copy. It is valid only until the
            // callback returns, because the buffer is then queued and filled again.
            int more = m_onSample(m_context, VYRA_CAMERA_OK, m.data, used);
            if (Xioctl(m_fd, VIDIOC_QBUF, &b) < 0) {
                Lost(errno == ENODEV ? VYRA_CAMERA_ERR_NODEV : VYRA_CAMERA_ERR_IO);
                continue;
            }
            if (more == 0) {
                // The receiver wants no more. The driver is left streaming until a flush or Close
                // stops it.
                m_ended = true;
            }
        }
    }

    int m_fd;
    int m_wake;
    std::thread m_thread;
    std::mutex m_lock;
    bool m_flushAsked = false;
    bool m_closing = false;
    bool m_streaming = false; // the stream's thread's own after start
    bool m_ended = false;     // the stream's thread's own
    uint32_t m_count = 0;
    Mapped m_buffers[kBuffers];
    VyraCameraSampleFunc m_onSample = nullptr;
    VyraCameraFlushFunc m_onFlush = nullptr;
    void *m_context = nullptr;
};

} // namespace

// Pairs with the release store in SetSysOpsForTest, so a table is seen with its contents complete.
const SysOps &Sys() { return *g_ops.load(std::memory_order_acquire); }

// Keeps the pointer, not a copy: the table must live for as long as it is set or a thread may
// still be using it.
void SetSysOpsForTest(const SysOps *ops) { g_ops.store(ops == nullptr ? &kRealOps : ops, std::memory_order_release); }

std::string SysClassDir()
{
    return SysRoot() + "/class/video4linux";
}

void SetRootsForTest(const std::string &sysRoot, const std::string &devRoot)
{
    std::lock_guard<std::mutex> g(g_rootLock);
    g_sysRoot = sysRoot;
    g_devRoot = devRoot;
}

// Translates only codes whose memory layout matches an entry of the table, so frames need no
// conversion; "YUYV" and "YUY2" are two names for the same bytes.
uint32_t TableFourcc(uint32_t deviceFourcc)
{
    switch (deviceFourcc) {
    case kFourccYu12:
        return VYRA_CAMERA_FOURCC_I420;
    case V4L2_PIX_FMT_MJPEG:
        return VYRA_CAMERA_FOURCC_MJPG;
    case V4L2_PIX_FMT_YUYV:
        return VYRA_CAMERA_FOURCC_YUY2;
    case V4L2_PIX_FMT_NV12:
        return VYRA_CAMERA_FOURCC_NV12;
    case kFourccBgr3:
        return VYRA_CAMERA_FOURCC_RGB24; // the table's 24-bit RGB is B, G, R in memory
    default:
        return deviceFourcc; // "RGB3" (R, G, B) among them: no table entry
    }
}

// Lists the nodes that can capture, in number order. A node that cannot be opened or queried is
// left out without failing the whole list.
int V4l2Enumerate(std::vector<V4l2Device> &devices)
{
    devices.clear();
    const std::string sysDir = SysRoot() + "/class/video4linux";
    const std::string devDir = DevRoot();
    DIR *d = opendir(sysDir.c_str());
    if (d == nullptr) {
        // Without any video driver the class directory does not exist; that is a system with no
        // cameras, not an error.
        return errno == ENOENT ? VYRA_CAMERA_OK : VYRA_CAMERA_ERR_IO;
    }
    std::vector<std::pair<int, std::string>> nodes;
    while (struct dirent *e = readdir(d)) {
        // Takes "video0" and passes over entries such as "v4l-subdev0", which are not video nodes.
        if (std::strncmp(e->d_name, "video", 5) == 0 && e->d_name[5] >= '0' && e->d_name[5] <= '9') {
            nodes.emplace_back(std::atoi(e->d_name + 5), e->d_name);
        }
    }
    closedir(d);
    // Pairs sort by number first, so video2 comes before video10, which sorting by name would
    // reverse.
    std::sort(nodes.begin(), nodes.end());
    for (const auto &node : nodes) {
        std::string name;
        {
            std::ifstream in(sysDir + "/" + node.second + "/name");
            std::getline(in, name);
        }
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ' || name.back() == '\r')) {
            name.pop_back();
        }
        if (name == kOwnVirtualCamera) {
            continue; // our own output must never come back as a local camera
        }
        const std::string path = devDir + "/" + node.second;
        int fd = Sys().open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            continue;
        }
        v4l2_capability cap{};
        int rc = Xioctl(fd, VIDIOC_QUERYCAP, &cap);
        Sys().close(fd);
        if (rc < 0 || (CapsOf(cap) & V4L2_CAP_VIDEO_CAPTURE) == 0) {
            continue; // metadata and output nodes
        }
        // The by-id link follows the camera itself from port to port, the by-path link follows the
        // port. Either is steadier than the node number, which can change when devices are plugged
        // in again.
        std::string link = StableLink(devDir + "/v4l/by-id", node.second);
        if (link.empty()) {
            link = StableLink(devDir + "/v4l/by-path", node.second);
        }
        if (link.empty()) {
            // The same text RemovalNames builds from a removal's sysfs path, so a camera without
            // links can still be matched when it goes away.
            link = sysDir + "/" + node.second;
        }
        if (link.size() >= VYRA_CAMERA_LINK_MAX) {
            continue; // a link that cannot be given whole would open another camera
        }
        V4l2Device dev{};
        CopyText(dev.device.friendlyName, sizeof dev.device.friendlyName, name);
        CopyText(dev.device.symbolicLink, sizeof dev.device.symbolicLink, link);
        dev.nodePath = path;
        devices.push_back(dev);
    }
    return VYRA_CAMERA_OK;
}

// Asks for formats, the sizes of each format and the intervals of each size, every list by rising
// index until the driver refuses one. A format for which it lists no sizes adds nothing.
int V4l2QueryMediaTypes(const std::string &nodePath, std::vector<VyraCameraMediaType> &types, uint32_t max)
{
    types.clear();
    int fd = Sys().open(nodePath.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT || errno == ENODEV ? VYRA_CAMERA_ERR_NODEV : VYRA_CAMERA_ERR_IO;
    }
    for (uint32_t i = 0; types.size() < max; ++i) {
        v4l2_fmtdesc fmt{};
        fmt.index = i;
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(fd, VIDIOC_ENUM_FMT, &fmt) < 0) {
            break;
        }
        for (uint32_t j = 0; types.size() < max; ++j) {
            v4l2_frmsizeenum fs{};
            fs.index = j;
            fs.pixel_format = fmt.pixelformat;
            if (Xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) < 0) {
                break;
            }
            if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                AddIntervals(fd, fmt.pixelformat, fs.discrete.width, fs.discrete.height, types, max);
                continue;
            }
            // A range: the fixed ladder within it keeps the list discrete.
            for (const LadderSize &s : kLadder) {
                // Both sides must fit. A range of 160x120 to 1280x720 gives 320x240, 640x480 and
                // 1280x720, but not 1920x1080.
                if (s.width >= fs.stepwise.min_width && s.width <= fs.stepwise.max_width &&
                    s.height >= fs.stepwise.min_height && s.height <= fs.stepwise.max_height) {
                    AddIntervals(fd, fmt.pixelformat, s.width, s.height, types, max);
                }
            }
            // A range is the driver's only answer for the format, so there is no next index to ask
            // for.
            break;
        }
    }
    Sys().close(fd);
    if (types.size() > max) {
        types.resize(max);
    }
    return VYRA_CAMERA_OK;
}

// Opens without blocking, on which Loop relies when it takes a buffer. The caller owns the stream
// and, through it, the descriptor; on success error is not written.
Stream *V4l2OpenStream(const std::string &nodePath, int *error)
{
    int fd = Sys().open(nodePath.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        *error = VYRA_CAMERA_ERR_NODEV;
        return nullptr;
    }
    auto *s = new (std::nothrow) V4l2Stream(fd);
    if (s == nullptr) {
        // No stream took over the descriptor, so it has to be closed here.
        Sys().close(fd);
        *error = VYRA_CAMERA_ERR_IO;
    }
    return s;
}

}  // namespace vyra::camera
