// The virtual camera device: the backend of a test's in-process driver, and the loopback device
// this build does not drive.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "vyra_vcam.h"

struct VyraVcam {
    uint64_t seenGeneration = 0;  // the status generation of the last read
    bool woken = false;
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

}  // namespace

extern "C" {

int VyraVcamOpen(VyraVcam **cam)
{
    if (cam == nullptr) {
        return VYRA_VCAM_ERR_PARAM;
    }
    *cam = nullptr;
    if (!UseFake()) {
        return VYRA_VCAM_ERR_NODEV;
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
    FakeDriver &f = Fake();
    {
        std::lock_guard<std::mutex> g(f.lock);
        cam->woken = true;
    }
    f.changed.notify_all();
}

int VyraVcamWrite(VyraVcam *cam, const void *data, uint32_t len)
{
    if (cam == nullptr || (data == nullptr && len > 0)) {
        return VYRA_VCAM_ERR_PARAM;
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
        return VYRA_VCAM_ERR_NODEV;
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
