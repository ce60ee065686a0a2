/* Inside the camera layer: the system calls every device access goes through (a test plays the
 * camera behind them), the roots the device trees are read under, the two backends and the
 * readers of the file camera's inputs. Hidden. */
#ifndef VYRA_CAMERA_INTERNAL_H
#define VYRA_CAMERA_INTERNAL_H

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vyra_camera.h"

namespace vyra::camera {

struct SysOps {
    int (*open)(const char *path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void *arg);
    void *(*mmap)(void *addr, size_t length, int prot, int flags, int fd, off_t offset);
    int (*munmap)(void *addr, size_t length);
    int (*poll)(struct pollfd *fds, unsigned long count, int timeoutMs);
};
const SysOps &Sys();
/* The system's own calls again with null; the roots under which "/sys/class/video4linux" and
 * "/dev" are read (empty: the real ones). */
void SetSysOpsForTest(const SysOps *ops);
void SetRootsForTest(const std::string &sysRoot, const std::string &devRoot);
/* The directory of the capture nodes' sysfs entries ("<sys root>/class/video4linux"). */
std::string SysClassDir();
/* The names of the camera a kernel-form udev event (fields ended by NUL) removes: its device
 * node, each of its links, its sysfs path; false (names empty) for any other event. */
bool ParseRemovalEvent(const char *data, size_t length, std::vector<std::string> &names);
/* The removal watcher reads its events from this datagram socket instead of udev (-1: udev);
 * takes effect at the watcher's next start. */
void SetRemovalSourceForTest(int fd);
/* The file camera's path as PLAT_CAMERA "file:<path>" gives it at load; empty: none. */
void SetFileCameraForTest(const std::string &path);

/* One opened camera. */
class Stream {
public:
    virtual ~Stream() = default;
    virtual int Start(const VyraCameraMediaType &type, VyraCameraSampleFunc onSample, VyraCameraFlushFunc onFlush,
                      void *context) = 0;
    virtual int Flush() = 0;
    /* Joins the thread. */
    virtual void Close() = 0;
};

/* ---- video4linux ---------------------------------------------------------------------------- */
struct V4l2Device {
    VyraCameraDevice device;
    std::string nodePath; /* "<dev root>/videoN" */
};
int V4l2Enumerate(std::vector<V4l2Device> &devices);
int V4l2QueryMediaTypes(const std::string &nodePath, std::vector<VyraCameraMediaType> &types, uint32_t max);
Stream *V4l2OpenStream(const std::string &nodePath, int *error);
/* The capture table's FourCC of a device format (0x14 for "BGR3"); the format itself otherwise. */
uint32_t TableFourcc(uint32_t deviceFourcc);

/* ---- The file camera ------------------------------------------------------------------------ */
struct FileCameraFormat {
    uint32_t fourcc; /* I420, YUY2, NV12 or MJPG */
    uint32_t width;
    uint32_t height;
    uint32_t fps;
};
/* The sidecar's JSON object: 0, or VYRA_CAMERA_ERR_PARAM for a text that does not describe a
 * frame format (unknown format, a size above 8192 or odd, a rate outside 1..240). */
int ParseSidecar(std::string_view text, FileCameraFormat &format);
/* The pictures of an MJPEG stream as (offset, length), each from its start to its end marker;
 * at most max. 0, or VYRA_CAMERA_ERR_FORMAT when the data is no such stream. */
int SplitJpegStream(const uint8_t *data, size_t size, std::vector<std::pair<size_t, size_t>> &pictures, size_t max);
/* The whole file camera for a "file:<path>" link: its device, its one media type. */
int FileCameraDescribe(const std::string &path, VyraCameraDevice &device, VyraCameraMediaType &type);
Stream *FileOpenStream(const std::string &path, int *error);
/* The memory the last opened file camera delivers from, for a test that checks nothing is
 * copied. */
std::pair<const uint8_t *, size_t> FileCameraMemoryForTest();

}  // namespace vyra::camera

#endif
