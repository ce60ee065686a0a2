/*
 * Value groups of the control-connection manager that belong to one handler family each.
 * Each family fills in its own record here; the manager holds one of each.
 */
#ifndef PROJECTION_CLIENT_SESSION_VALUES_H
#define PROJECTION_CLIENT_SESSION_VALUES_H

#include <stdint.h>

#include <atomic>
#include <mutex>

/* Device capability values of message 40004, the BYOM switch and driver status, the device serial
 * number (capability negotiation). */
struct DeviceCapValues {
    char deviceSn[32] = {0};
};

/* Mirror and BYOM trust statuses, trust command, trust timer and cast permission bits (trust). */
struct TrustValues {
    std::atomic<uint32_t> byomTrustStatus{0};   /* 0 none, 1 busy, 2 trusted, 3 refused */
    std::atomic<uint32_t> mirrorTrustStatus{0}; /* used only when the device declared a mirror control type */
    std::atomic<uint32_t> trustBusyCmd{0};      /* the request that waits for its answer: 1 BYOM, 2 mirroring */
    std::mutex timerLock;                       /* guards trustTimer */
    void *trustTimer = nullptr;                 /* the 35 s one-shot trust timer; null when none runs */
};

/* BYOM flags, decode timers, display mode and status callback (BYOM control). */
struct ByomValues {
    std::atomic<uint32_t> flags{0};        /* 1 camera, 2 microphone, 4 speaker open on the device */
    std::atomic<uint32_t> displayMode{0};  /* virtual camera: 0 none, 1 placeholder, 2 device picture */
    std::recursive_mutex lock;             /* the BYOM lock: picture switching, status callback, watch */
    void *camWatchTimer = nullptr;         /* 1 s camera reception watch; under lock */
    void *frameRateDecTimer = nullptr;     /* decode frame-rate timer of the camera stream; under lock */
    uint32_t noPacketTicks = 0;            /* watch ticks in a row without camera packets; under lock */
    uint32_t bandwidth = 0;                /* last computed receive bandwidth, 0 before the first; under lock */
    uint32_t requestedBandwidth = 0;       /* last bandwidth asked of the device; under lock */
};

/* Mirroring values of the media side. */
struct MirrorValues {
    std::atomic<uint32_t> mirrorToKey{0};
};

#endif /* PROJECTION_CLIENT_SESSION_VALUES_H */
