/*
 * Value groups of the control-connection manager that belong to one handler family each.
 * Each family fills in its own record here; the manager holds one of each.
 */
#ifndef PROJECTION_CLIENT_SESSION_VALUES_H
#define PROJECTION_CLIENT_SESSION_VALUES_H

#include <stdint.h>

#include <atomic>

/* Device capability values of message 40004, the BYOM switch and driver status, the device serial
 * number (capability negotiation). */
struct DeviceCapValues {
    char deviceSn[32] = {0};
};

/* Mirror and BYOM trust statuses, trust command, trust timer and cast permission bits (trust). */
struct TrustValues {
    std::atomic<uint32_t> byomTrustStatus{0};
    std::atomic<uint32_t> mirrorTrustStatus{0};
};

/* BYOM flags, decode timers, display mode and status callback (BYOM control). */
struct ByomValues {
    std::atomic<uint32_t> flags{0};
};

/* Mirroring values of the media side. */
struct MirrorValues {
    std::atomic<uint32_t> mirrorToKey{0};
};

#endif /* PROJECTION_CLIENT_SESSION_VALUES_H */
