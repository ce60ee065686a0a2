// A test double of a video4linux camera driver behind a layer's device calls: a sysfs and /dev
// tree (with by-id and by-path links) in a temporary directory, and open, close, ioctl, mmap,
// munmap and poll that play the capture nodes in process as the kernel does: the capability,
// format, size and interval lists of a recorded enumeration file, S_FMT refusing what the node
// does not list, four mapped buffers that cycle through QBUF and DQBUF, a frame the test pushes
// filling the first queued buffer (none queued: the frame is dropped, as a driver drops it), and a
// node that goes away answering ENODEV and POLLERR.
//
// Enumeration files are text, one statement a line ('#' starts a comment):
//   name <text>              the node's sysfs name
//   by-id <link>             the node's /dev/v4l/by-id link (by-path <link> likewise)
//   caps capture|meta        a capture node, or a metadata node
//   fmt <FOURCC>             a pixel format
//   size <W>x<H>             a discrete size of the last format
//   stepwise <W>x<H> <W>x<H> a size range of the last format (minimum, maximum)
//   interval <N>/<D>         a discrete frame interval of the last size (time per frame)
#ifndef VYRA_TEST_V4L2_CAMERA_H
#define VYRA_TEST_V4L2_CAMERA_H

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/videodev2.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vyra_test_temp_dir.h"

namespace vyra::test {

// Turns an enumeration text into a description of one camera node, then plays that node in process
// for code that makes device calls. A test calls Reset first, adds cameras, and then drives frames
// and failures from its side, while the code under test goes through the static calls Open, Ioctl,
// Mmap, Poll and Close. Both sides meet in one shared object, whose maps of nodes and open
// descriptors sit behind a single mutex. An open device is an eventfd: the test's calls write to
// it, which wakes a waiting Poll, and the node's queues then decide what Poll and DQBUF answer.
// Buffer indexes travel from the queued list to the done list and back to the application.
struct V4l2CameraDescription {
    // A discrete size uses width and height alone and leaves the maxima at 0. With stepwise set,
    // width and height are the minimum and the maxima bound the range.
    struct Size {
        uint32_t width = 0;
        uint32_t height = 0;
        bool stepwise = false;
        uint32_t maxWidth = 0;
        uint32_t maxHeight = 0;
        std::vector<std::pair<uint32_t, uint32_t>> intervals; // numerator, denominator
    };
    struct Format {
        uint32_t fourcc = 0;
        std::vector<Size> sizes;
    };
    std::string name;
    std::string byId;
    std::string byPath;
    // A text without a caps line therefore describes a capture node.
    bool capture = true;
    std::vector<Format> formats;
};

// Reads an enumeration file's text; false (description unchanged) for a text it cannot take.
// Bounded: 64 formats, 64 sizes a format, 64 intervals a size, lines of 256 characters.
inline bool ParseV4l2CameraDescription(std::string_view text, V4l2CameraDescription &out)
{
    // Parsed into a local copy, so a text refused halfway leaves out untouched.
    V4l2CameraDescription d;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // The last line may lack its newline: find then gives npos, substr takes the rest, and the
        // whole remainder is removed, which ends the loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // Measured before comments and blanks are cut, so a long comment line refuses the text
        // too.
        if (line.size() > 256) {
            return false;
        }
        // A '#' cuts the line wherever it stands, also inside a value: "name Cam #2" becomes the
        // name "Cam".
        size_t hash = line.find('#');
        if (hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        // Dropping '\r' as well lets files with CRLF line ends parse the same.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (line.empty()) {
            continue;
        }
        // The key ends at the first space. A tab there is no separator: it stays part of the key,
        // which then matches no statement and refuses the text.
        size_t sp = line.find(' ');
        std::string_view key = line.substr(0, sp);
        std::string value(sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1));
        unsigned a = 0, b = 0, c = 0, e = 0;
        // Catches trailing characters: "640x480" fills two fields and passes, while "640x480p"
        // also fills tail, so sscanf returns 3 and the line is refused.
        char tail = 0;
        if (key == "name") {
            d.name = value;
        } else if (key == "by-id") {
            d.byId = value;
        } else if (key == "by-path") {
            d.byPath = value;
        } else if (key == "caps") {
            if (value != "capture" && value != "meta") {
                return false;
            }
            d.capture = value == "capture";
        } else if (key == "fmt") {
            if (value.size() != 4 || d.formats.size() >= 64) {
                return false;
            }
            V4l2CameraDescription::Format f;
            f.fourcc = v4l2_fourcc(value[0], value[1], value[2], value[3]);
            d.formats.push_back(f);
        } else if (key == "size") {
            // A size belongs to the latest fmt line, so one must come before it.
            if (d.formats.empty() || d.formats.back().sizes.size() >= 64 ||
                std::sscanf(value.c_str(), "%ux%u%c", &a, &b, &tail) != 2 || a == 0 || b == 0) {
                return false;
            }
            V4l2CameraDescription::Size s;
            s.width = a;
            s.height = b;
            d.formats.back().sizes.push_back(s);
        } else if (key == "stepwise") {
            // All four numbers are needed, and the maximum may equal the minimum but not lie below
            // it in either direction.
            if (d.formats.empty() || d.formats.back().sizes.size() >= 64 ||
                std::sscanf(value.c_str(), "%ux%u %ux%u%c", &a, &b, &c, &e, &tail) != 4 || a == 0 || b == 0 ||
                c < a || e < b) {
                return false;
            }
            V4l2CameraDescription::Size s;
            s.width = a;
            s.height = b;
            s.maxWidth = c;
            s.maxHeight = e;
            s.stepwise = true;
            d.formats.back().sizes.push_back(s);
        } else if (key == "interval") {
            // An interval belongs to the last size of the last format. After a new fmt line a size
            // has to follow first, because the new format's size list is still empty.
            if (d.formats.empty() || d.formats.back().sizes.empty() ||
                d.formats.back().sizes.back().intervals.size() >= 64 ||
                std::sscanf(value.c_str(), "%u/%u%c", &a, &b, &tail) != 2) {
                return false;
            }
            d.formats.back().sizes.back().intervals.emplace_back(a, b);
        } else {
            // An unknown key refuses the whole text, so a misspelt statement cannot pass
            // unnoticed.
            return false;
        }
    }
    out = d;
    return true;
}

// Holds the nodes by number and the open descriptors by the number they were opened on.
// Descriptors refer to a node by number rather than by pointer, which is how they outlive
// RemoveCamera and can still report the loss.
class V4l2CameraDouble {
public:
    // A snapshot copied out under the lock. The counters run on through stream stops and new
    // buffer requests, and start again at 0 when the node is added anew.
    struct NodeState {
        uint32_t streamOns = 0;
        uint32_t streamOffs = 0;
        bool streaming = false;
        v4l2_pix_format format{};
        v4l2_fract timePerFrame{};
        size_t framesDelivered = 0;
        size_t framesDropped = 0;
    };

    // Created on first use. Its root is empty until Reset has run, so Reset has to come before
    // cameras are added.
    static V4l2CameraDouble &Get()
    {
        static V4l2CameraDouble *d = new V4l2CameraDouble; // used by threads until the end
        return *d;
    }

    // Starts a new, empty tree with no nodes. Descriptors still open are closed and the nodes'
    // buffers freed, so neither descriptors nor Mmap pointers from before may be used afterwards.
    void Reset()
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto &o : open_) {
            ::close(o.first);
        }
        open_.clear();
        nodes_.clear();
        RemoveTree(root_);
        root_ = MakeTempDir("v4l2camera");
        // Parents stand before their children, since mkdir makes one level at a time.
        for (const char *dir : {"/sys", "/sys/class", "/sys/class/video4linux", "/dev", "/dev/v4l", "/dev/v4l/by-id",
                                "/dev/v4l/by-path"}) {
            mkdir((root_ + dir).c_str(), 0755);
        }
    }
    const std::string &Root() const { return root_; }
    std::string SysRoot() const { return root_ + "/sys"; }
    std::string DevRoot() const { return root_ + "/dev"; }

    // Node videoN from a description; false when the file cannot be read.
    bool AddCameraFromFile(int number, const std::string &path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        V4l2CameraDescription d;
        // A file that opens but does not parse is refused too. An empty file parses, giving a
        // nameless capture node without formats.
        if (!in || !ParseV4l2CameraDescription(text.str(), d)) {
            return false;
        }
        AddCamera(number, d);
        return true;
    }
    // Adding a number that exists replaces the node: its state, buffers and counters start afresh,
    // and descriptors already open on that number then reach the new node.
    void AddCamera(int number, const V4l2CameraDescription &d)
    {
        std::lock_guard<std::mutex> g(lock_);
        const std::string node = "video" + std::to_string(number);
        const std::string dir = root_ + "/sys/class/video4linux/" + node;
        mkdir(dir.c_str(), 0755);
        std::ofstream(dir + "/name") << d.name << "\n";
        // An empty plain file, there for code that lists the directory. Open compares the path and
        // never opens this file.
        std::ofstream(root_ + "/dev/" + node);
        // The link target is relative: from /dev/v4l/by-id, "../../video0" leads to /dev/video0
        // inside the temporary tree, not to the machine's own /dev.
        if (!d.byId.empty()) {
            (void)!symlink(("../../" + node).c_str(), (root_ + "/dev/v4l/by-id/" + d.byId).c_str());
        }
        if (!d.byPath.empty()) {
            (void)!symlink(("../../" + node).c_str(), (root_ + "/dev/v4l/by-path/" + d.byPath).c_str());
        }
        Node &n = nodes_[number];
        n = Node{};
        n.description = d;
    }
    // The node goes away: its tree entries, and every open descriptor answers ENODEV / POLLERR.
    void RemoveCamera(int number)
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = nodes_.find(number);
        if (it == nodes_.end()) {
            return;
        }
        const std::string node = "video" + std::to_string(number);
        RemoveTree(root_ + "/sys/class/video4linux/" + node);
        std::remove((root_ + "/dev/" + node).c_str());
        if (!it->second.description.byId.empty()) {
            std::remove((root_ + "/dev/v4l/by-id/" + it->second.description.byId).c_str());
        }
        if (!it->second.description.byPath.empty()) {
            std::remove((root_ + "/dev/v4l/by-path/" + it->second.description.byPath).c_str());
        }
        // The node goes but its entries in open_ stay: NodeOf then finds no node, which Ioctl
        // turns into ENODEV and Poll into POLLERR, and Close still works. The buffers' memory ends
        // here too.
        nodes_.erase(it);
        // Wakes a Poll that is already waiting, which would otherwise sleep until its timeout and
        // notice the loss late.
        for (auto &o : open_) {
            if (o.second == number) {
                Signal(o.first);
            }
        }
    }
    // The next DQBUF of node videoN fails with this errno (the node stays).
    void FailNextDequeue(int number, int error)
    {
        std::lock_guard<std::mutex> g(lock_);
        // Poll counts a pending error as readable, so a caller that waits before dequeuing gets to
        // the DQBUF that fails.
        nodes_[number].dequeueError = error;
        for (auto &o : open_) {
            if (o.second == number) {
                Signal(o.first);
            }
        }
    }
    // A frame from the sensor: into the first queued buffer (bytes beyond it cut), false when
    // the node does not stream or no buffer is queued.
    bool PushFrame(int number, const std::vector<uint8_t> &bytes)
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = nodes_.find(number);
        // A push to a missing or stopped node is not counted as a dropped frame; the drop counter
        // covers a streaming node with no buffer queued.
        if (it == nodes_.end() || !it->second.streaming) {
            return false;
        }
        Node &n = it->second;
        if (n.queued.empty()) {
            ++n.framesDropped;
            return false;
        }
        // Buffers fill in the order they were queued. The index is valid because QBUF checked it
        // and REQBUFS empties the queues whenever it replaces the buffers.
        uint32_t index = n.queued.front();
        n.queued.pop_front();
        Buffer &b = n.buffers[index];
        // With a 614400-byte buffer, a push of 700000 bytes keeps the first 614400. A shorter
        // frame leaves older bytes behind it, so a reader must go by bytesused.
        size_t len = std::min(bytes.size(), b.data.size());
        std::memcpy(b.data.data(), bytes.data(), len);
        b.used = static_cast<uint32_t>(len);
        n.done.push_back(index);
        ++n.framesDelivered;
        for (auto &o : open_) {
            if (o.second == number) {
                Signal(o.first);
            }
        }
        return true;
    }
    // An unknown or removed node gives a state of zeros, so read the counters before removing the
    // camera.
    NodeState State(int number)
    {
        std::lock_guard<std::mutex> g(lock_);
        NodeState s;
        auto it = nodes_.find(number);
        if (it != nodes_.end()) {
            const Node &n = it->second;
            s.streamOns = n.streamOns;
            s.streamOffs = n.streamOffs;
            s.streaming = n.streaming;
            s.format = n.format;
            s.timePerFrame = n.timePerFrame;
            s.framesDelivered = n.framesDelivered;
            s.framesDropped = n.framesDropped;
        }
        return s;
    }
    // The mapped memory of node videoN's buffers: whether p lies in one.
    bool InBuffers(int number, const void *p)
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = nodes_.find(number);
        if (it == nodes_.end()) {
            return false;
        }
        for (const Buffer &b : it->second.buffers) {
            const auto *q = static_cast<const uint8_t *>(p);
            // Half-open range: the address just past a buffer's last byte does not count as
            // inside.
            if (q >= b.data.data() && q < b.data.data() + b.data.size()) {
                return true;
            }
        }
        return false;
    }
    // Descriptors of a removed node count until they are closed, so 0 means every successful Open
    // was matched by a Close or cleared by Reset.
    size_t OpenCount()
    {
        std::lock_guard<std::mutex> g(lock_);
        return open_.size();
    }

    // ---- The device calls ------------------------------------------------------------------------
    static int Open(const char *path, int flags)
    {
        (void)flags;
        V4l2CameraDouble &d = Get();
        std::lock_guard<std::mutex> g(d.lock_);
        std::string p(path);
        const std::string dev = d.root_ + "/dev/video";
        // A plain prefix comparison that follows no links: a by-id or by-path name answers ENOENT,
        // so callers resolve the link to the video node first.
        if (p.rfind(dev, 0) != 0) {
            errno = ENOENT;
            return -1;
        }
        int node = std::atoi(p.c_str() + dev.size());
        if (d.nodes_.count(node) == 0) {
            errno = ENODEV;
            return -1;
        }
        // A real descriptor, so that ::poll can wait on it along with the caller's others.
        // Non-blocking matters because Poll and DQBUF read it while holding the lock; an empty
        // counter must not stall them.
        int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd >= 0) {
            d.open_[fd] = node;
        }
        return fd;
    }
    // Closing touches only the descriptor. The node keeps its streaming flag, buffers and queues,
    // so a missing STREAMOFF remains visible in State.
    static int Close(int fd)
    {
        V4l2CameraDouble &d = Get();
        std::lock_guard<std::mutex> g(d.lock_);
        if (d.open_.erase(fd) == 0) {
            errno = EBADF;
            return -1;
        }
        return ::close(fd);
    }
    // Maps nothing: the result points into the node's own buffer memory. The offset from QUERYBUF
    // selects the buffer, for example 33554432 / 16777216 = 2. A length shorter than the buffer is
    // accepted, a longer one is EINVAL, as is a descriptor whose node is gone.
    static void *Mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset)
    {
        (void)addr;
        (void)prot;
        (void)flags;
        V4l2CameraDouble &d = Get();
        std::lock_guard<std::mutex> g(d.lock_);
        Node *n = d.NodeOf(fd);
        size_t index = static_cast<size_t>(offset) / kOffsetStep;
        if (n == nullptr || index >= n->buffers.size() || length > n->buffers[index].data.size()) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        return n->buffers[index].data.data();
    }
    // Nothing to undo, since the node owns the memory. It lasts until REQBUFS, a replaced or
    // removed camera, or Reset frees it.
    static int Munmap(void *addr, size_t length)
    {
        (void)addr;
        (void)length;
        return 0;
    }
    static int Ioctl(int fd, unsigned long request, void *arg)
    {
        V4l2CameraDouble &d = Get();
        std::lock_guard<std::mutex> g(d.lock_);
        // Checked apart from the node because NodeOf gives null in both cases: a descriptor that
        // is not open is EBADF, an open one whose node went away is ENODEV.
        if (d.open_.count(fd) == 0) {
            errno = EBADF;
            return -1;
        }
        Node *n = d.NodeOf(fd);
        if (n == nullptr) {
            errno = ENODEV;
            return -1;
        }
        return d.Request(fd, *n, request, arg);
    }
    // Waits with the real poll, then corrects the answer from the node's state. Descriptors that
    // are not the double's pass through with their own events, so a caller can wait on a camera
    // and a wake-up descriptor together.
    static int Poll(struct pollfd *fds, unsigned long count, int timeoutMs)
    {
        std::vector<short> asked(count);
        std::vector<bool> ours(count, false);
        {
            // The lock is released before the wait. Held through it, PushFrame and RemoveCamera
            // could not get in to signal, and the wait would last its full timeout.
            V4l2CameraDouble &d = Get();
            std::lock_guard<std::mutex> g(d.lock_);
            for (unsigned long i = 0; i < count; ++i) {
                asked[i] = fds[i].events;
                ours[i] = d.open_.count(fds[i].fd) != 0;
                if (ours[i]) {
                    // Only reading carries a signal here: an eventfd is normally writable at once,
                    // so passing on a request for POLLOUT would end the wait immediately.
                    fds[i].events = POLLIN;
                }
            }
        }
        int r = ::poll(fds, count, timeoutMs);
        V4l2CameraDouble &d = Get();
        std::lock_guard<std::mutex> g(d.lock_);
        for (unsigned long i = 0; i < count; ++i) {
            if (!ours[i]) {
                continue;
            }
            // The caller gets its own events field back, as poll leaves that field alone.
            fds[i].events = asked[i];
            if ((fds[i].revents & POLLIN) == 0) {
                continue;
            }
            // Looked up again, because the node may have been removed during the wait.
            Node *n = d.NodeOf(fds[i].fd);
            if (n == nullptr) {
                fds[i].revents = POLLERR;
            } else if (!n->done.empty() || n->dequeueError != 0) {
                fds[i].revents = POLLIN;
            } else {
                // The signal was left over from a frame already dequeued. Reading resets the
                // counter, without which the next wait would return at once again. The entry is
                // then taken out of the result, so the call can return 0 before its timeout.
                uint64_t v;
                (void)!::read(fds[i].fd, &v, sizeof v); // nothing ready after all
                fds[i].revents = 0;
                --r;
            }
        }
        return r;
    }

private:
    // Spacing of the offsets that stand for buffers, 16777216 each. The offset only encodes an
    // index: QUERYBUF multiplies and Mmap divides, so both must use this constant. Index 3 gives
    // 50331648, well within the 32-bit offset field.
    static constexpr size_t kOffsetStep = 1u << 24;
    struct Buffer {
        std::vector<uint8_t> data;
        uint32_t used = 0;
    };
    // One node's driver state. A buffer index waits in queued for a frame, moves to done once
    // filled, and is in neither list while the application holds it.
    struct Node {
        V4l2CameraDescription description;
        v4l2_pix_format format{};
        v4l2_fract timePerFrame{};
        // Mmap hands out pointers into this memory, so its size may change only where the
        // application expects to lose its mappings, as in REQBUFS.
        std::vector<Buffer> buffers;
        std::deque<uint32_t> queued;
        std::deque<uint32_t> done;
        bool streaming = false;
        uint32_t streamOns = 0;
        uint32_t streamOffs = 0;
        int dequeueError = 0;
        size_t framesDelivered = 0;
        size_t framesDropped = 0;
    };

    // Adds 1 to the descriptor's counter, which stays readable until read. One read takes the
    // whole sum, so several pushes need a single drain.
    static void Signal(int fd)
    {
        uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }

    // Null both for a descriptor that is not open and for one whose node is gone. The caller holds
    // lock_, and the pointer is good only while it does.
    Node *NodeOf(int fd)
    {
        auto o = open_.find(fd);
        if (o == open_.end()) {
            return nullptr;
        }
        auto it = nodes_.find(o->second);
        return it == nodes_.end() ? nullptr : &it->second;
    }

    static const V4l2CameraDescription::Format *FindFormat(const Node &n, uint32_t fourcc)
    {
        for (const auto &f : n.description.formats) {
            if (f.fourcc == fourcc) {
                return &f;
            }
        }
        return nullptr;
    }

    // Both ends of a range belong to it: 160x120 to 1920x1080 takes 160x120 and 1920x1080
    // themselves. The first matching entry wins, and its intervals are the ones enumerated.
    static const V4l2CameraDescription::Size *FindSize(const V4l2CameraDescription::Format &f, uint32_t w, uint32_t h)
    {
        for (const auto &s : f.sizes) {
            if ((!s.stepwise && s.width == w && s.height == h) ||
                (s.stepwise && w >= s.width && w <= s.maxWidth && h >= s.height && h <= s.maxHeight)) {
                return &s;
            }
        }
        return nullptr;
    }

    // Gives the ioctl convention of -1 with the reason in errno, so a case can refuse in one
    // statement.
    int Fail(int e)
    {
        errno = e;
        return -1;
    }

    // Runs with lock_ held by Ioctl. Helpers called from here must not lock again, as std::mutex
    // is not recursive.
    int Request(int fd, Node &n, unsigned long request, void *arg)
    {
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto *c = static_cast<v4l2_capability *>(arg);
            std::memset(c, 0, sizeof *c);
            std::snprintf(reinterpret_cast<char *>(c->driver), sizeof c->driver, "uvcvideo");
            std::snprintf(reinterpret_cast<char *>(c->card), sizeof c->card, "%s", n.description.name.c_str());
            // device_caps speaks for this node, while capabilities below covers the whole device
            // and names capture and metadata for both kinds. A caller has to read device_caps to
            // tell a metadata node apart.
            c->device_caps = n.description.capture ? (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING)
                                                   : (V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING);
            c->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING |
                              V4L2_CAP_DEVICE_CAPS;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto *f = static_cast<v4l2_fmtdesc *>(arg);
            // EINVAL past the last index is how enumeration ends; a metadata node ends at index 0.
            if (!n.description.capture || f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE ||
                f->index >= n.description.formats.size()) {
                return Fail(EINVAL);
            }
            f->pixelformat = n.description.formats[f->index].fourcc;
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto *s = static_cast<v4l2_frmsizeenum *>(arg);
            const auto *f = FindFormat(n, s->pixel_format);
            if (f == nullptr || s->index >= f->sizes.size()) {
                return Fail(EINVAL);
            }
            const auto &z = f->sizes[s->index];
            if (z.stepwise) {
                // A range is a single entry at index 0, after which enumeration ends.
                if (s->index != 0) {
                    return Fail(EINVAL);
                }
                s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                // The fields run minimum, maximum, step for the width and then for the height,
                // whereas the description keeps both minima first.
                s->stepwise = {z.width, z.maxWidth, 2, z.height, z.maxHeight, 2};
            } else {
                s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                s->discrete = {z.width, z.height};
            }
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto *iv = static_cast<v4l2_frmivalenum *>(arg);
            const auto *f = FindFormat(n, iv->pixel_format);
            const auto *z = f == nullptr ? nullptr : FindSize(*f, iv->width, iv->height);
            // A size without interval lines answers EINVAL already at index 0.
            if (z == nullptr || iv->index >= z->intervals.size()) {
                return Fail(EINVAL);
            }
            iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            iv->discrete = {z->intervals[iv->index].first, z->intervals[iv->index].second};
            return 0;
        }
        case VIDIOC_S_FMT: {
            auto *f = static_cast<v4l2_format *>(arg);
            const auto *fmt = FindFormat(n, f->fmt.pix.pixelformat);
            // Refused while streaming, because the buffers in use were sized for the current
            // format.
            if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || fmt == nullptr || n.streaming ||
                FindSize(*fmt, f->fmt.pix.width, f->fmt.pix.height) == nullptr) {
                return Fail(EINVAL);
            }
            uint32_t area = f->fmt.pix.width * f->fmt.pix.height;
            // Bytes a frame buffer needs, written back to the caller. For 640x480 the area is
            // 307200: MJPEG and YUYV get 614400, BGR3 gets 921600, and other formats get 460800,
            // or 12 bits a pixel.
            f->fmt.pix.sizeimage = f->fmt.pix.pixelformat == V4L2_PIX_FMT_MJPEG ? area * 2
                                   : f->fmt.pix.pixelformat == v4l2_fourcc('B', 'G', 'R', '3') ? area * 3
                                   : f->fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV ? area * 2 : area * 3 / 2;
            n.format = f->fmt.pix;
            return 0;
        }
        case VIDIOC_S_PARM: {
            auto *p = static_cast<v4l2_streamparm *>(arg);
            // Kept for State to report. It sets no pace: frames arrive when the test pushes them.
            n.timePerFrame = p->parm.capture.timeperframe;
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto *r = static_cast<v4l2_requestbuffers *>(arg);
            // S_FMT must come first: until then sizeimage is 0 and there is no size to give the
            // buffers.
            if (r->memory != V4L2_MEMORY_MMAP || n.streaming || n.format.sizeimage == 0) {
                return Fail(EINVAL);
            }
            // The queues hold indexes into the old buffers, so they are emptied along with them.
            n.queued.clear();
            n.done.clear();
            n.buffers.clear();
            // The granted count goes back to the caller: asking for 8 gives 4, asking for 2 gives
            // 2. A count of 0 frees the buffers, after which STREAMON is refused.
            r->count = std::min<uint32_t>(r->count, 4);
            n.buffers.resize(r->count);
            for (Buffer &b : n.buffers) {
                b.data.assign(n.format.sizeimage, 0);
            }
            return 0;
        }
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF: {
            auto *b = static_cast<v4l2_buffer *>(arg);
            if (b->index >= n.buffers.size()) {
                return Fail(EINVAL);
            }
            b->length = static_cast<uint32_t>(n.buffers[b->index].data.size());
            b->m.offset = static_cast<uint32_t>(b->index * kOffsetStep);
            // Queuing does not require a running stream, so buffers can be handed over before
            // STREAMON and the first frame finds a place.
            if (request == VIDIOC_QBUF) {
                n.queued.push_back(b->index);
            }
            return 0;
        }
        case VIDIOC_DQBUF: {
            auto *b = static_cast<v4l2_buffer *>(arg);
            // Comes before the checks on stream and frames, so the planned error shows even when a
            // frame is ready. Clearing it makes it strike once; the waiting frame is still there
            // for the next call.
            if (n.dequeueError != 0) {
                int e = n.dequeueError;
                n.dequeueError = 0;
                return Fail(e);
            }
            if (!n.streaming || n.done.empty()) {
                // Drains the signal only when there is nothing to hand out. While filled buffers
                // remain the counter is left alone, so Poll keeps reporting them.
                uint64_t v;
                (void)!::read(fd, &v, sizeof v);
                return Fail(EAGAIN);
            }
            // Oldest frame first. From here the buffer is the application's and receives no frame
            // until it is queued again.
            b->index = n.done.front();
            n.done.pop_front();
            b->bytesused = n.buffers[b->index].used;
            b->length = static_cast<uint32_t>(n.buffers[b->index].data.size());
            return 0;
        }
        case VIDIOC_STREAMON:
            // Needs buffers but not queued ones: a stream started with none queued runs and counts
            // its frames as dropped.
            if (n.buffers.empty()) {
                return Fail(EINVAL);
            }
            n.streaming = true;
            ++n.streamOns;
            return 0;
        case VIDIOC_STREAMOFF:
            // Off: every buffer comes back to the application, none queued.
            n.streaming = false;
            n.queued.clear();
            // Frames filled but not yet dequeued are lost here. The buffers themselves remain, so
            // a restart needs only QBUF and STREAMON.
            n.done.clear();
            ++n.streamOffs;
            return 0;
        default:
            // ENOTTY is the kernel's usual answer to a request that a driver does not support.
            return Fail(ENOTTY);
        }
    }

    // Guards nodes_ and open_. The public calls take it, and the private helpers rely on it being
    // held.
    std::mutex lock_;
    std::string root_;
    std::map<int, Node> nodes_;
    std::map<int, int> open_; // descriptor -> node number
};

}  // namespace vyra::test

#endif
