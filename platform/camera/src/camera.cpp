// The camera layer's calls: the backend PLAT_CAMERA names, then the backend's own.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "camera_internal.h"

// Puts the public C calls in front of two interchangeable backends, a file camera and video4linux.
// Each call that takes or lists symbolic links first copies the configured file path: a non-empty
// one selects the file camera alone, an empty one video4linux. No device list is kept between
// calls, so a video4linux link is looked up again whenever it is used. Opening a stream fixes the
// backend in the handle; starting, flushing and closing then go straight through it.
struct VyraCameraStream {
    vyra::camera::Stream *impl;
};

namespace {

constexpr const char *kFilePrefix = "file:";

// The file camera's path when PLAT_CAMERA names one; empty otherwise. Read once when the
// library is loaded: the calls run on monitor and capture threads, and reading the environment
// there would race with a setenv elsewhere in the process.
std::mutex g_fileLock;
std::string g_filePath;
// Declared after g_filePath because objects in one source file are initialised in order, so the
// string exists before the lambda assigns it. "file:/tmp/a.yuv" stores "/tmp/a.yuv"; "file:" alone
// stores an empty path and so leaves video4linux selected.
const bool g_fileRead = [] {
    const char *v = std::getenv("PLAT_CAMERA");
    if (v != nullptr && std::strncmp(v, kFilePrefix, std::strlen(kFilePrefix)) == 0) {
        g_filePath = v + std::strlen(kFilePrefix);
    }
    return true;
}();

std::string FileCameraPath()
{
    std::lock_guard<std::mutex> g(g_fileLock);
    return g_filePath;
}

// The device node of a camera by its exact symbolic link.
int FindNode(const char *link, std::string &node)
{
    std::vector<vyra::camera::V4l2Device> devices;
    int rc = vyra::camera::V4l2Enumerate(devices);
    if (rc != VYRA_CAMERA_OK) {
        return rc;
    }
    for (const auto &d : devices) {
        if (std::strcmp(d.device.symbolicLink, link) == 0) {
            node = d.nodePath;
            return VYRA_CAMERA_OK;
        }
    }
    return VYRA_CAMERA_ERR_NODEV;
}

bool IsFileLink(const char *link, const std::string &path)
{
    // The prefix comparison comes before the offset: it proves the link has at least five
    // characters, so stepping past them stays inside the string.
    return !path.empty() && std::strncmp(link, kFilePrefix, std::strlen(kFilePrefix)) == 0 &&
           path == link + std::strlen(kFilePrefix);
}

} // namespace

void vyra::camera::SetFileCameraForTest(const std::string &path)
{
    std::lock_guard<std::mutex> g(g_fileLock);
    g_filePath = path;
}

extern "C" {

int VyraCameraEnumerate(VyraCameraDevice *devices, uint32_t max, uint32_t *count)
{
    if (count == nullptr || (devices == nullptr && max != 0)) {
        return VYRA_CAMERA_ERR_PARAM;
    }
    *count = 0;
    const std::string file = FileCameraPath();
    if (!file.empty()) {
        VyraCameraDevice d{};
        VyraCameraMediaType t{};
        // A file that cannot be described gives an empty list and success, not an error.
        if (vyra::camera::FileCameraDescribe(file, d, t) == VYRA_CAMERA_OK) {
            if (max > 0) {
                devices[0] = d;
            }
            *count = 1;
        }
        return VYRA_CAMERA_OK;
    }
    std::vector<vyra::camera::V4l2Device> list;
    int rc = vyra::camera::V4l2Enumerate(list);
    if (rc != VYRA_CAMERA_OK) {
        return rc;
    }
    // Copies no more than max but reports the full number: with three cameras and max 2, two are
    // written and *count is 3.
    for (uint32_t i = 0; i < list.size() && i < max; ++i) {
        devices[i] = list[i].device;
    }
    *count = static_cast<uint32_t>(list.size());
    return VYRA_CAMERA_OK;
}

int VyraCameraQueryMediaTypes(const char *symbolicLink, VyraCameraMediaType *types, uint32_t max, uint32_t *count)
{
    if (symbolicLink == nullptr || count == nullptr || (types == nullptr && max != 0)) {
        return VYRA_CAMERA_ERR_PARAM;
    }
    *count = 0;
    const std::string file = FileCameraPath();
    if (!file.empty()) {
        if (!IsFileLink(symbolicLink, file)) {
            return VYRA_CAMERA_ERR_NODEV;
        }
        VyraCameraDevice d{};
        VyraCameraMediaType t{};
        int rc = vyra::camera::FileCameraDescribe(file, d, t);
        // Unlike in VyraCameraEnumerate, *count here is the number written, so max 0 leaves it at
        // 0.
        if (rc == VYRA_CAMERA_OK && max > 0) {
            types[0] = t;
            *count = 1;
        }
        return rc;
    }
    std::string node;
    int rc = FindNode(symbolicLink, node);
    if (rc != VYRA_CAMERA_OK) {
        return rc;
    }
    std::vector<VyraCameraMediaType> list;
    // The limit passed down also bounds the copy below, which has no check of its own: max 5000
    // asks for at most 1000 types. A failing query still hands over what the list holds, along
    // with its code.
    rc = vyra::camera::V4l2QueryMediaTypes(node, list, std::min(max, VYRA_CAMERA_TYPES_MAX));
    for (size_t i = 0; i < list.size(); ++i) {
        types[i] = list[i];
    }
    *count = static_cast<uint32_t>(list.size());
    return rc;
}

int VyraCameraStreamOpen(const char *symbolicLink, VyraCameraStream **stream)
{
    if (symbolicLink == nullptr || stream == nullptr) {
        return VYRA_CAMERA_ERR_PARAM;
    }
    *stream = nullptr;
    int error = VYRA_CAMERA_OK;
    vyra::camera::Stream *impl = nullptr;
    const std::string file = FileCameraPath();
    if (!file.empty()) {
        if (!IsFileLink(symbolicLink, file)) {
            return VYRA_CAMERA_ERR_NODEV;
        }
        impl = vyra::camera::FileOpenStream(file, &error);
    } else {
        std::string node;
        error = FindNode(symbolicLink, node);
        if (error != VYRA_CAMERA_OK) {
            return error;
        }
        impl = vyra::camera::V4l2OpenStream(node, &error);
    }
    if (impl == nullptr) {
        return error;
    }
    auto *s = new (std::nothrow) VyraCameraStream{impl};
    if (s == nullptr) {
        // No handle took ownership of the backend stream, so it is released here; *stream stays
        // null.
        delete impl;
        return VYRA_CAMERA_ERR_IO;
    }
    *stream = s;
    return VYRA_CAMERA_OK;
}

int VyraCameraStreamStart(VyraCameraStream *stream, const VyraCameraMediaType *type, VyraCameraSampleFunc onSample,
                          VyraCameraFlushFunc onFlush, void *context)
{
    if (stream == nullptr || type == nullptr) {
        return VYRA_CAMERA_ERR_PARAM;
    }
    return stream->impl->Start(*type, onSample, onFlush, context);
}

int VyraCameraStreamFlush(VyraCameraStream *stream) { return stream == nullptr ? 1 : stream->impl->Flush(); }

void VyraCameraStreamClose(VyraCameraStream *stream)
{
    if (stream == nullptr) {
        return;
    }
    // Close joins the delivery thread, so it must come before the deletes and must not be reached
    // from a sample callback.
    stream->impl->Close();
    delete stream->impl;
    delete stream;
}

} // extern "C"
