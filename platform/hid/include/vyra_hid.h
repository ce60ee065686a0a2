/*
 * The projection key's HID access and its plug events.
 *
 * HidInit .. HidWrite reach the key through a table of operations; the table starts as the
 * hidraw back end of hidapi and may be replaced (VyraHidSetBackend), e.g. by a simulated key.
 * HidOpen opens, among the devices with the vendor and product id, the key's first top-level
 * collection, which on Linux is its HID interface 0.
 *
 * LinuxHIDEvent follows the key's arrival and removal: a thread of its own watches the udev
 * events of the subsystems "hidraw" and "usb" and reports plug-in (1) and plug-out (0) of the
 * key's interface 0 to the event callback while the enable flag is set.
 */
#ifndef VYRA_HID_H
#define VYRA_HID_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "libvyra_hid_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An open device of the back end. */
typedef struct VyraHidDevice VyraHidDevice;

/* The back end's operations, with hidapi's results: init and exit 0 / -1, open a device or null,
 * read and write the bytes moved or -1 (a read that timed out moves 0). */
typedef struct VyraHidBackend {
    int (*init)(void);
    int (*exit)(void);
    VyraHidDevice *(*open)(uint16_t vendorId, uint16_t productId, const wchar_t *serial);
    void (*close)(VyraHidDevice *device);
    int (*readTimeout)(VyraHidDevice *device, unsigned char *data, size_t length, int milliseconds);
    int (*write)(VyraHidDevice *device, const unsigned char *data, size_t length);
} VyraHidBackend;

/* Installs a copy of the table (every operation must be set); null gives hidapi back. */
VYRA_HID_API void VyraHidSetBackend(const VyraHidBackend *backend);

VYRA_HID_API int HidInit(void);
VYRA_HID_API int HidExit(void);
VYRA_HID_API VyraHidDevice *HidOpen(unsigned short vendorId, unsigned short productId, const wchar_t *serial);
VYRA_HID_API void HidClose(VyraHidDevice *device);
VYRA_HID_API int HidReadTimeout(VyraHidDevice *device, unsigned char *data, size_t length, int milliseconds);
VYRA_HID_API int HidWrite(VyraHidDevice *device, const unsigned char *data, size_t length);

/* Where the plug-event lines go: level 1 error, 3 progress; the tag names the function. */
typedef void (*VyraHidLogSink)(int level, const char *tag, const char *text);
VYRA_HID_API void VyraHidSetLogSink(VyraHidLogSink sink);

#ifdef __cplusplus
}

/* The source of device plug events. */
class VYRA_HID_API HIDEvent {
public:
    virtual ~HIDEvent();
    virtual int Init() = 0;
    virtual int UnInit() = 0;
};

/* The plug events of the key from udev. One instance per process. */
class VYRA_HID_API LinuxHIDEvent : public HIDEvent {
public:
    typedef void (*EventCallback)(int plugState);

    ~LinuxHIDEvent() override;
    /* Starts the monitor thread, once per process; 0, or 1. */
    int Init() override;
    /* Ends the monitor thread and waits for it; 0, or 1 when none runs. */
    int UnInit() override;

    /* The instance, created and initialised on the first call; null when it cannot be made. */
    static LinuxHIDEvent *GetInstance();
    /* Ends and deletes the instance. */
    static void ReleaseInstance();

    /* Passes a plug state to the event callback while enabled. */
    static void Notify(int plugState);
    static void SetEventCallback(EventCallback callback);
    static void SetEnable(bool enable);
    static bool IsEnabled();
    /* The key's ids that the events are matched against. */
    static void SetKeyIds(uint16_t vendorId, uint16_t productId);

private:
    LinuxHIDEvent() = default;
    LinuxHIDEvent(const LinuxHIDEvent &) = delete;
    LinuxHIDEvent &operator=(const LinuxHIDEvent &) = delete;
    friend struct LinuxHIDEventFactory;
};
#endif

#endif
