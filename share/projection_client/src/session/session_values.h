/*
 * Value groups of the control-connection manager that belong to one handler family each.
 * Each family fills in its own record here; the manager holds one of each.
 */
#ifndef PROJECTION_CLIENT_SESSION_VALUES_H
#define PROJECTION_CLIENT_SESSION_VALUES_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "corvalink_projection_records.h"

#define DEVICE_SN_LEN CORVALINK_DEVICE_SN_LEN
#define DEVICE_CAP_RECORD_LEN 92u

/* The device capability record as the application receives it (event 24), defined with the
 * library's other application records. */
using DeviceCapRecord = RemoteDeviceCapabilitys;
static_assert(sizeof(DeviceCapRecord) == DEVICE_CAP_RECORD_LEN, "device capability record");

/* One audio setting of the BYOM receive parameters (also the Opus and PCM presets). */
struct ByomAudioParams {
    uint32_t codecType;
    uint32_t channels;
    uint32_t sampleRate;
    uint32_t bits;
    uint32_t pcm;
    uint32_t netAte;
};

/* What the client asks of the device's camera and microphone, as negotiated from message 31005. */
struct ByomRecvParams {
    uint32_t videoCodecType;
    uint32_t profile;
    uint32_t level;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t bandwidth;
    uint32_t fecs;
    ByomAudioParams audio;
};

/* Device capability values of message 40004, the BYOM switch and driver status, the device serial
 * number, and the BYOM receive parameters negotiated from 31005 (capability negotiation). The
 * reader thread writes them; the dispatcher, timers and the BYOM threads read them. */
struct DeviceCapValues {
    std::atomic<uint32_t> camera{0};
    std::atomic<uint32_t> microphone{0};
    std::atomic<uint32_t> isSupportBYOM{0};
    std::atomic<uint32_t> volume{0};
    std::atomic<uint32_t> transcode{0};
    std::atomic<uint32_t> byomSwitchStatus{0};
    std::atomic<uint32_t> byomDriverStatus{0};
    std::atomic<uint32_t> imageCtl0{0}; /* mirror control supported */
    std::atomic<uint32_t> imageCtl1{0}; /* mirror control switched on */
    std::atomic<uint32_t> supportMultiDetection{0};
    std::atomic<uint32_t> maxBrightness{0};
    std::atomic<uint32_t> mirrorSupportAnnotate{0};
    std::atomic<uint32_t> isBYOMDriverError{0};
    std::mutex snLock; /* guards deviceSn */
    char deviceSn[DEVICE_SN_LEN] = {0};
    /* negotiation flags of 31005 */
    std::atomic<uint32_t> byomCapsPresent{0};
    std::atomic<uint32_t> mirrorCapsPresent{0};
    std::atomic<uint32_t> projectionControlTypePresent{0};
    std::atomic<uint32_t> mirrorControlTypePresent{0};
    std::atomic<uint32_t> deviceSupportsOpus{0};
    std::atomic<uint32_t> deviceSupportsNetAte{0};
    std::mutex byomLock; /* guards byomRecv */
    ByomRecvParams byomRecv{};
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
    std::atomic<uint32_t> mirrorTool{0}; /* the media service's mirror tool is up */
};

#endif /* PROJECTION_CLIENT_SESSION_VALUES_H */
