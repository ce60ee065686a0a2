/* What the HID layer's tests reach besides its interface (hidden). */
#ifndef VYRA_HID_INTERNAL_H
#define VYRA_HID_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace vyra::hid {

typedef std::map<std::string, std::string> Uevent;

enum class KeyEvent { None, Arrival, Removal };

/* Whether a device event concerns the key's interface 0 (its first collection): an "add" or
 * "remove" of subsystem "hidraw" whose HID_ID, or else whose device path, names the vendor and
 * product id, and whose path lies below USB interface 0. */
KeyEvent MatchUevent(const Uevent &event, uint16_t vendorId, uint16_t productId);

/* A kernel-style uevent datagram ("ACTION@DEVPATH" or "KEY=VALUE", each NUL-ended) into its
 * properties; false for one without ACTION. */
bool ParseUevent(const char *data, size_t length, Uevent *event);

/* What the monitor thread does with one event: its log lines, the match and the notification. */
void HandleUevent(const Uevent &event);

/* The next Init watches this descriptor (uevent datagrams, as ParseUevent reads them) instead of
 * udev; -1 gives udev back. */
void SetEventSourceForTest(int fd);
/* Lets the next Init run again, as in a new process. */
void ResetInitOnceForTest();
/* Whether the monitor thread is running. */
bool MonitorRunningForTest();

}  // namespace vyra::hid

#endif
