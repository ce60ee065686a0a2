// One step of a thread that serves a private session-bus connection: it sleeps on the
// connection's descriptor and on a wake descriptor of its own instead of waking on a period,
// so an idle listener costs nothing and a stop is seen at once.
#pragma once

#include <dbus/dbus.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vyra_desktop {

// True for the screen saver's signal that it became active (the session was locked), whatever
// else a message on the bus says.
bool ScreenSaverActivated(DBusMessage *message);

// Dispatches one message the connection holds, or else waits until the bus has data (or can
// take queued output) or wakeFd is written, and then reads and writes what is ready. Returns
// false once the connection is closed. wakeFd is an eventfd; the caller checks its own stop
// condition between steps.
inline bool BusDispatchOrWait(DBusConnection *c, int wakeFd)
{
    if (dbus_connection_get_dispatch_status(c) == DBUS_DISPATCH_DATA_REMAINS) {
        return dbus_connection_read_write_dispatch(c, 0) != FALSE;
    }
    int busFd = -1;
    if (!dbus_connection_get_unix_fd(c, &busFd) || wakeFd < 0) {
        return dbus_connection_read_write_dispatch(c, 100) != FALSE;   // no descriptor to block on
    }
    short events = POLLIN;
    if (dbus_connection_has_messages_to_send(c)) {
        events |= POLLOUT;
    }
    pollfd fds[2] = {{busFd, events, 0}, {wakeFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) {
        return dbus_connection_read_write_dispatch(c, 100) != FALSE;
    }
    if ((fds[1].revents & POLLIN) != 0) {
        uint64_t drained = 0;
        (void)read(wakeFd, &drained, sizeof(drained));
    }
    return dbus_connection_read_write_dispatch(c, 0) != FALSE;
}

// Wakes a thread blocked in BusDispatchOrWait on wakeFd.
inline void BusWake(int wakeFd)
{
    if (wakeFd >= 0) {
        uint64_t one = 1;
        (void)write(wakeFd, &one, sizeof(one));
    }
}

}  // namespace vyra_desktop
