// A test double of the v4l2loopback module behind a layer's device calls: a sysfs and /dev tree
// in a temporary directory with the nodes it has made, and open, close, ioctl, write and poll
// that play the nodes and the module's control node in process. A test sets the number of
// consumers of a node (the module's client-usage event goes to every subscriber), reads the
// format the producer set and the frames it wrote, and counts the nodes added and removed.
//
// The descriptors it gives are real (eventfds), so a waiter can poll them beside its own; its
// poll turns a pending event into POLLPRI as the module does.
#ifndef VYRA_TEST_V4L2_LOOPBACK_H
#define VYRA_TEST_V4L2_LOOPBACK_H

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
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
#include <string>
#include <vector>

#include "vyra_test_temp_dir.h"

namespace vyra::test {

class V4l2LoopbackDouble {
public:
    // The module's interface as the layer uses it.
    static constexpr uint32_t kClientUsageEvent = V4L2_EVENT_PRIVATE_START + 0x08E00000u + 1u;
    static constexpr unsigned long kCtlAdd = 0x4C80u;
    static constexpr unsigned long kCtlRemove = 0x4C81u;

    struct Node {
        std::string label;
        uint32_t consumers = 0;
        v4l2_pix_format format{};
        bool formatSet = false;
        std::vector<std::vector<uint8_t>> frames;
    };

    static V4l2LoopbackDouble &Get()
    {
        static V4l2LoopbackDouble *d = new V4l2LoopbackDouble;  // used by threads until the end
        return *d;
    }

    // The device calls as a layer's table of them (its open, close, ioctl, write and poll).
    template <class Ops>
    static Ops As()
    {
        return Ops{Open, Close, Ioctl, Write, Poll};
    }

    // A fresh tree with no node; the module's control node is there when withControl.
    void Reset(bool withControl = true)
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto &o : open_) {
            ::close(o.first);
        }
        open_.clear();
        nodes_.clear();
        adds_ = 0;
        removes_ = 0;
        usageEvents_ = true;
        removeErrors_.clear();
        RemoveTree(root_);
        root_ = MakeTempDir("v4l2loopback");
        mkdir((root_ + "/sys").c_str(), 0755);
        mkdir((root_ + "/sys/class").c_str(), 0755);
        mkdir((root_ + "/sys/class/video4linux").c_str(), 0755);
        mkdir((root_ + "/dev").c_str(), 0755);
        if (withControl) {
            std::ofstream(root_ + "/dev/v4l2loopback");
        }
    }
    const std::string &Root() const { return root_; }

    // Removals of node videoN fail with err (0: they succeed again), as the module refuses to
    // remove a node that a consumer holds (EBUSY).
    void SetRemoveError(int number, int err)
    {
        std::lock_guard<std::mutex> g(lock_);
        removeErrors_[number] = err;
    }

    // A node videoN labelled label, as the module makes it.
    void AddNode(int number, const std::string &label)
    {
        std::lock_guard<std::mutex> g(lock_);
        AddNodeLocked(number, label);
    }
    // Whether the module sends client-usage events (older modules do not).
    void SetUsageEvents(bool on)
    {
        std::lock_guard<std::mutex> g(lock_);
        usageEvents_ = on;
    }
    // Consumers of node videoN: every subscribed descriptor of it gets an event.
    void SetConsumers(int number, uint32_t count)
    {
        std::lock_guard<std::mutex> g(lock_);
        Node &n = nodes_[number];
        n.consumers = count;
        for (auto &o : open_) {
            if (o.second.node == number && o.second.subscribed) {
                o.second.events.push_back(count);
                uint64_t one = 1;
                (void)!::write(o.first, &one, sizeof one);
            }
        }
    }
    bool HasNode(int number)
    {
        std::lock_guard<std::mutex> g(lock_);
        return nodes_.count(number) != 0;
    }
    Node NodeState(int number)
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = nodes_.find(number);
        return it == nodes_.end() ? Node{} : it->second;
    }
    size_t OpenCount()
    {
        std::lock_guard<std::mutex> g(lock_);
        return open_.size();
    }
    int Adds()
    {
        std::lock_guard<std::mutex> g(lock_);
        return adds_;
    }
    int Removes()
    {
        std::lock_guard<std::mutex> g(lock_);
        return removes_;
    }

    // ---- The device calls ------------------------------------------------------------------------
    static int Open(const char *path, int flags)
    {
        (void)flags;
        V4l2LoopbackDouble &d = Get();
        std::lock_guard<std::mutex> g(d.lock_);
        std::string p(path);
        int node = -2;  // the control node
        const std::string dev = d.root_ + "/dev/";
        if (p.rfind(dev, 0) != 0) {
            errno = ENOENT;
            return -1;
        }
        std::string name = p.substr(dev.size());
        if (name.rfind("video", 0) == 0) {
            node = std::atoi(name.c_str() + 5);
            if (d.nodes_.count(node) == 0) {
                errno = ENODEV;
                return -1;
            }
        } else if (name != "v4l2loopback" || access(p.c_str(), F_OK) != 0) {
            errno = ENOENT;
            return -1;
        }
        int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd >= 0) {
            d.open_[fd].node = node;
        }
        return fd;
    }
    static int Close(int fd)
    {
        V4l2LoopbackDouble &d = Get();
        std::lock_guard<std::mutex> g(d.lock_);
        if (d.open_.erase(fd) == 0) {
            errno = EBADF;
            return -1;
        }
        return ::close(fd);
    }
    static int Ioctl(int fd, unsigned long request, void *arg)
    {
        V4l2LoopbackDouble &d = Get();
        std::lock_guard<std::mutex> g(d.lock_);
        auto it = d.open_.find(fd);
        if (it == d.open_.end()) {
            errno = EBADF;
            return -1;
        }
        Open_ &o = it->second;
        if (o.node == -2) {
            return d.Control(request, arg);
        }
        auto nit = d.nodes_.find(o.node);
        if (nit == d.nodes_.end()) {
            errno = ENODEV;
            return -1;
        }
        Node &n = nit->second;
        switch (request) {
        case VIDIOC_S_FMT: {
            auto *f = static_cast<v4l2_format *>(arg);
            if (f->type != V4L2_BUF_TYPE_VIDEO_OUTPUT ||
                (f->fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV && f->fmt.pix.pixelformat != V4L2_PIX_FMT_MJPEG) ||
                f->fmt.pix.width == 0 || f->fmt.pix.height == 0) {
                errno = EINVAL;
                return -1;
            }
            f->fmt.pix.sizeimage = f->fmt.pix.width * f->fmt.pix.height * 2;
            n.format = f->fmt.pix;
            n.formatSet = true;
            return 0;
        }
        case VIDIOC_SUBSCRIBE_EVENT: {
            auto *s = static_cast<v4l2_event_subscription *>(arg);
            if (!d.usageEvents_ || s->type != kClientUsageEvent) {
                errno = EINVAL;
                return -1;
            }
            o.subscribed = true;
            if ((s->flags & V4L2_EVENT_SUB_FL_SEND_INITIAL) != 0) {
                o.events.push_back(n.consumers);
                uint64_t one = 1;
                (void)!::write(fd, &one, sizeof one);
            }
            return 0;
        }
        case VIDIOC_DQEVENT: {
            if (o.events.empty()) {
                uint64_t v;
                (void)!::read(fd, &v, sizeof v);
                errno = ENOENT;
                return -1;
            }
            auto *e = static_cast<v4l2_event *>(arg);
            std::memset(e, 0, sizeof *e);
            e->type = kClientUsageEvent;
            uint32_t count = o.events.front();
            o.events.pop_front();
            std::memcpy(e->u.data, &count, sizeof count);
            e->pending = static_cast<uint32_t>(o.events.size());
            return 0;
        }
        default:
            errno = ENOTTY;
            return -1;
        }
    }
    static ssize_t Write(int fd, const void *data, size_t len)
    {
        V4l2LoopbackDouble &d = Get();
        std::lock_guard<std::mutex> g(d.lock_);
        auto it = d.open_.find(fd);
        if (it == d.open_.end() || it->second.node < 0) {
            errno = EBADF;
            return -1;
        }
        Node &n = d.nodes_[it->second.node];
        if (!n.formatSet || len > n.format.sizeimage) {
            errno = EINVAL;
            return -1;
        }
        const auto *p = static_cast<const uint8_t *>(data);
        n.frames.emplace_back(p, p + len);
        return static_cast<ssize_t>(len);
    }
    static int Poll(struct pollfd *fds, unsigned long count, int timeoutMs)
    {
        // A pending event of a node is POLLPRI; the node never reads as readable.
        std::vector<short> asked(count);
        std::vector<bool> ours(count, false);
        {
            V4l2LoopbackDouble &d = Get();
            std::lock_guard<std::mutex> g(d.lock_);
            for (unsigned long i = 0; i < count; ++i) {
                asked[i] = fds[i].events;
                ours[i] = d.open_.count(fds[i].fd) != 0;
                if (ours[i]) {
                    fds[i].events = (asked[i] & POLLPRI) != 0 ? POLLIN : 0;
                }
            }
        }
        int r = ::poll(fds, count, timeoutMs);
        for (unsigned long i = 0; i < count; ++i) {
            if (ours[i]) {
                short got = fds[i].revents;
                fds[i].revents = static_cast<short>(((got & POLLIN) != 0 ? POLLPRI : 0) | (got & (POLLERR | POLLNVAL)));
                fds[i].events = asked[i];
            }
        }
        return r;
    }

private:
    struct Open_ {
        int node = -1;
        bool subscribed = false;
        std::deque<uint32_t> events;
    };

    void AddNodeLocked(int number, const std::string &label)
    {
        const std::string dir = root_ + "/sys/class/video4linux/video" + std::to_string(number);
        mkdir(dir.c_str(), 0755);
        std::ofstream(dir + "/name") << label << "\n";
        std::ofstream(root_ + "/dev/video" + std::to_string(number));
        Node &n = nodes_[number];
        n = Node{};
        n.label = label;
    }

    int Control(unsigned long request, void *arg)
    {
        if (request == kCtlAdd) {
            struct Config {
                int32_t outputNr;
                int32_t unused;
                char cardLabel[32];
            };
            const auto *c = static_cast<const Config *>(arg);
            int number = c->outputNr >= 0 ? c->outputNr : 0;
            while (c->outputNr < 0 && nodes_.count(number) != 0) {
                ++number;
            }
            if (nodes_.count(number) != 0) {
                errno = EEXIST;
                return -1;
            }
            AddNodeLocked(number, std::string(c->cardLabel, strnlen(c->cardLabel, sizeof c->cardLabel)));
            ++adds_;
            return number;
        }
        if (request == kCtlRemove) {
            int number = static_cast<int>(reinterpret_cast<intptr_t>(arg));
            auto refused = removeErrors_.find(number);
            if (refused != removeErrors_.end() && refused->second != 0 && nodes_.count(number) != 0) {
                errno = refused->second;
                return -1;
            }
            if (nodes_.erase(number) == 0) {
                errno = ENODEV;
                return -1;
            }
            const std::string dir = root_ + "/sys/class/video4linux/video" + std::to_string(number);
            RemoveTree(dir);
            std::remove((root_ + "/dev/video" + std::to_string(number)).c_str());
            ++removes_;
            return 0;
        }
        errno = ENOTTY;
        return -1;
    }

    std::mutex lock_;
    std::string root_;
    std::map<int, Node> nodes_;
    std::map<int, Open_> open_;
    int adds_ = 0;
    int removes_ = 0;
    bool usageEvents_ = true;
    std::map<int, int> removeErrors_;
};

}  // namespace vyra::test

#endif
