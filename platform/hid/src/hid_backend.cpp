/*
 * The key's HID operations: a table whose default entries are hidapi's hidraw back end.
 */
#include <hidapi/hidapi.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "vyra_hid.h"

namespace {

int RealInit()
{
    return hid_init();
}

int RealExit()
{
    return hid_exit();
}

// Among the devices with the ids, the interface that carries the key's first top-level
// collection: hidraw gives one node per interface, so it is interface 0.
VyraHidDevice *RealOpen(uint16_t vendorId, uint16_t productId, const wchar_t *serial)
{
    hid_device_info *list = hid_enumerate(vendorId, productId);
    hid_device *device = nullptr;
    for (hid_device_info *info = list; info != nullptr && device == nullptr; info = info->next) {
        if (info->interface_number != 0 || info->path == nullptr) {
            continue;
        }
        if (serial != nullptr && (info->serial_number == nullptr || wcscmp(serial, info->serial_number) != 0)) {
            continue;
        }
        device = hid_open_path(info->path);
    }
    hid_free_enumeration(list);
    return reinterpret_cast<VyraHidDevice *>(device);
}

void RealClose(VyraHidDevice *device)
{
    if (device != nullptr) {
        hid_close(reinterpret_cast<hid_device *>(device));
    }
}

int RealReadTimeout(VyraHidDevice *device, unsigned char *data, size_t length, int milliseconds)
{
    if (device == nullptr || data == nullptr) {
        return -1;
    }
    return hid_read_timeout(reinterpret_cast<hid_device *>(device), data, length, milliseconds);
}

int RealWrite(VyraHidDevice *device, const unsigned char *data, size_t length)
{
    if (device == nullptr || data == nullptr) {
        return -1;
    }
    return hid_write(reinterpret_cast<hid_device *>(device), data, length);
}

const VyraHidBackend kHidapi = {RealInit, RealExit, RealOpen, RealClose, RealReadTimeout, RealWrite};

// A replaced table is copied here; it is installed while the link is closed, so no call is
// under way through the old one.
VyraHidBackend g_custom;
std::mutex g_setLock;
std::atomic<const VyraHidBackend *> g_active{&kHidapi};

const VyraHidBackend &Active()
{
    return *g_active.load(std::memory_order_acquire);
}

}  // namespace

extern "C" {

void VyraHidSetBackend(const VyraHidBackend *backend)
{
    std::lock_guard<std::mutex> hold(g_setLock);
    if (backend == nullptr || backend->init == nullptr || backend->exit == nullptr || backend->open == nullptr ||
        backend->close == nullptr || backend->readTimeout == nullptr || backend->write == nullptr) {
        g_active.store(&kHidapi, std::memory_order_release);
        return;
    }
    g_active.store(&kHidapi, std::memory_order_release);
    g_custom = *backend;
    g_active.store(&g_custom, std::memory_order_release);
}

int HidInit(void)
{
    return Active().init();
}

int HidExit(void)
{
    return Active().exit();
}

VyraHidDevice *HidOpen(unsigned short vendorId, unsigned short productId, const wchar_t *serial)
{
    return Active().open(vendorId, productId, serial);
}

void HidClose(VyraHidDevice *device)
{
    Active().close(device);
}

int HidReadTimeout(VyraHidDevice *device, unsigned char *data, size_t length, int milliseconds)
{
    return Active().readTimeout(device, data, length, milliseconds);
}

int HidWrite(VyraHidDevice *device, const unsigned char *data, size_t length)
{
    return Active().write(device, data, length);
}

}  // extern "C"
