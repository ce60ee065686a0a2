/* Inside the virtual camera layer: the system calls every device access goes through (a test
 * plays the loopback module behind them), the loopback module's control interface and the
 * producer format. Hidden. */
#ifndef VYRA_VCAM_INTERNAL_H
#define VYRA_VCAM_INTERNAL_H

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include <linux/videodev2.h>

namespace vyra::vcam {

/* The device calls: open, close, ioctl, write and poll of the loopback nodes and of the module's
 * control node (the waits poll a node beside descriptors of the layer's own). */
struct SysOps {
    int (*open)(const char *path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void *arg);
    ssize_t (*write)(int fd, const void *data, size_t len);
    int (*poll)(struct pollfd *fds, unsigned long count, int timeoutMs);
};

/* The system's own calls again with null; the roots under which "/sys/class/video4linux",
 * "/dev" and "/proc" are read (empty: the real ones). */
void SetSysOpsForTest(const SysOps *ops);
void SetRootsForTest(const std::string &sysRoot, const std::string &devRoot, const std::string &procRoot);

/* The loopback module (v4l2loopback): its client-usage event, whose data starts with the number
 * of consumers as u32, and the control node's requests with their configuration record. */
constexpr uint32_t kLoopbackEventClientUsage = V4L2_EVENT_PRIVATE_START + 0x08E00000u + 1u;
constexpr unsigned long kLoopbackCtlAdd = 0x4C80u;
constexpr unsigned long kLoopbackCtlRemove = 0x4C81u;
struct LoopbackConfig {
    int32_t outputNr;  /* -1: the module picks the number */
    int32_t unused;
    char cardLabel[32];
    uint32_t minWidth;
    uint32_t maxWidth;
    uint32_t minHeight;
    uint32_t maxHeight;
    int32_t maxBuffers;
    int32_t maxOpeners;
    int32_t debug;
    uint8_t announceAllCaps; /* 0: an output node until a producer writes (exclusive caps) */
};

/* What the producer offers; a consumer takes it as it is (V4L2 consumers do not ask). From
 * VYRA_VCAM_FORMAT "<w>x<h>@<fps>:<YUY2|MJPG>", else 1280x720@30 YUY2. */
struct ProducerFormat {
    uint32_t width;
    uint32_t height;
    uint32_t fps;
    uint32_t fourcc; /* "YUY2" 0x32595559 or "MJPG" 0x47504A4D */
};
ProducerFormat ReadProducerFormat(const char *text);

/* The loopback node labelled VYRA_VDEV_CAMERA_LABEL ("videoN") under the sysfs root; empty when none. */
std::string FindLoopbackNode();

/* The virtual-device service's switch over every labelled loopback node: hiding removes each
 * of them, showing adds one labelled node (exclusive caps) when none is there. The errno of each
 * control request made (0 for success), in order, into *results; false, with nothing done, when
 * the module's control node is not there (the module is not loaded); a control node this caller
 * may not open gives its errno as the one result. With the "fake" backend
 * the in-process driver is switched instead. */
bool SwitchLabelledNodes(int visible, std::vector<int> *results);
/* A control request's errno as the small result the device tools report: 0, 23 (busy), 51 (access
 * denied), 13 (no such node), 19 (any other failure). */
int SwitchResult(int err);

}  // namespace vyra::vcam

#endif
