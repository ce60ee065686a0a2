/* The endpoint side of the sound-server layer: the sinks (render endpoints) and the sources that
 * are not a sink's monitor (capture endpoints) of the PulseAudio server, their volume, mute and
 * sample rate, the default endpoints, and notifications of changes.
 *
 * A monitor owns one connection and one threaded main loop, and one dispatcher thread of its
 * own. Every notification is delivered on the dispatcher thread, never on the main loop's, and
 * never while the main loop's lock is held: a handler may call any function of this header
 * (except closing the monitor that delivers it) without waiting on itself. Endpoints are known
 * by their server name; the friendly name is the server's description. */
#ifndef VYRA_AUDIODEV_ENDPOINT_H
#define VYRA_AUDIODEV_ENDPOINT_H

#include <stdint.h>

#include "libvyra_audiodev_export.h"
#include "vyra_audiodev.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDIODEV_NAME_LEN 512u

/* A record stream on a sink's monitor carries what the sink plays after its volume and mute:
 * muting a sink silences every recording of it. (The loopback capture of the platform this layer
 * stands in for records the mix before the endpoint's volume and mute.) */
#define AUDIODEV_MONITOR_FOLLOWS_MUTE 1

/* Data flow of an endpoint. */
#define AUDIODEV_FLOW_RENDER 0u
#define AUDIODEV_FLOW_CAPTURE 1u

/* Endpoint states, the values the device code uses for them. PulseAudio has no disabled
 * endpoint: present is active, a sink or source whose active port is unplugged is unplugged; an
 * endpoint hidden by AudioDevSetVisible (its recorded module unloaded) is disabled, and only
 * AudioDevListHidden lists it. */
#define AUDIODEV_STATE_ACTIVE 1u
#define AUDIODEV_STATE_DISABLED 2u
#define AUDIODEV_STATE_UNPLUGGED 8u

typedef struct AudioDevEndpoint {
    char name[AUDIODEV_NAME_LEN];        /* the server's name: the endpoint id */
    char description[AUDIODEV_NAME_LEN]; /* the friendly name */
    uint32_t flow;                       /* AUDIODEV_FLOW_* */
    uint32_t state;                      /* AUDIODEV_STATE_* */
    float volume;                        /* 0..1, the channels' average */
    int32_t muted;
    uint32_t rate;
    uint32_t channels;
} AudioDevEndpoint;

typedef enum AudioDevEventType {
    AUDIODEV_EVENT_ADDED = 1,
    AUDIODEV_EVENT_REMOVED = 2,
    AUDIODEV_EVENT_STATE = 3,   /* the state changed */
    AUDIODEV_EVENT_VOLUME = 4,  /* the volume or the mute changed */
    AUDIODEV_EVENT_DEFAULT = 5, /* a new default endpoint of the flow, or none (see below) */
    AUDIODEV_EVENT_SERVER_LOST = 6
} AudioDevEventType;

/* endpoint: the endpoint as it stands after the event (for a removal, as it last stood); for
 * AUDIODEV_EVENT_SERVER_LOST zeroed. An AUDIODEV_EVENT_DEFAULT whose endpoint has an empty name
 * (only its flow set) says the flow's default is no endpoint now: a sink's monitor was made the
 * default source, or the server has no default of that flow. It comes once when the default
 * leaves the endpoints, not again while it moves among what is no endpoint. After a server lost, the monitor connects again (soon, then
 * at most 400 ms apart) and, once a server answers, reports each of its endpoints as added and its
 * defaults as new; the watches hear of their endpoint's return as a format change. */
typedef void (*AudioDevEventFunc)(AudioDevEventType type, const AudioDevEndpoint *endpoint, void *user);

typedef struct AudioDevMonitor AudioDevMonitor;

/* Connects and, with a non-null handler, subscribes to the server's changes; handler and user
 * stay fixed for the monitor's life. Null with *error set on failure. */
VYRA_AUDIODEV_API AudioDevMonitor *AudioDevMonitorOpen(AudioDevEventFunc handler, void *user, int32_t *error);
/* The same for a program that lives with the server's comings and goings: a server that cannot be
 * reached yet, or does not answer within the layer's wait, is no failure. The monitor is returned
 * with *error AUDIODEV_E_CONNECT and goes on trying as after a server lost (soon, then at most
 * 400 ms apart); once a server answers it reports each of its endpoints as added and its defaults
 * as new. Until then its requests answer AUDIODEV_E_INVALIDATED. Null, with *error set, only
 * without a handler or when the monitor cannot be made at all. */
VYRA_AUDIODEV_API AudioDevMonitor *AudioDevMonitorOpenAwaiting(AudioDevEventFunc handler, void *user,
                                                               int32_t *error);
/* Ends the subscription, the watches left open and the connection; no handler runs after it
 * returns. Must not be called from the monitor's own handlers. */
VYRA_AUDIODEV_API void AudioDevMonitorClose(AudioDevMonitor *monitor);

/* The endpoints of a flow in the server's order; *count gets how many there are, at most
 * capacity of them are copied. */
VYRA_AUDIODEV_API int32_t AudioDevListEndpoints(AudioDevMonitor *monitor, uint32_t flow, AudioDevEndpoint *list,
                                           uint32_t capacity, uint32_t *count);
/* One endpoint by name: AUDIODEV_E_NOT_FOUND when no endpoint has it (a monitor source neither).
 * A capture endpoint made of another source (a remap, a filter) has the lowest rate along the
 * sources it is made of: what it can carry, whatever rate it states. */
VYRA_AUDIODEV_API int32_t AudioDevGetEndpoint(AudioDevMonitor *monitor, const char *name, AudioDevEndpoint *endpoint);
/* The default endpoint of a flow; AUDIODEV_E_NOT_FOUND when the server has none. */
VYRA_AUDIODEV_API int32_t AudioDevGetDefault(AudioDevMonitor *monitor, uint32_t flow, AudioDevEndpoint *endpoint);
VYRA_AUDIODEV_API int32_t AudioDevSetDefault(AudioDevMonitor *monitor, const char *name);
/* volume 0..1 on every channel. */
VYRA_AUDIODEV_API int32_t AudioDevSetVolume(AudioDevMonitor *monitor, const char *name, float volume);
VYRA_AUDIODEV_API int32_t AudioDevSetMute(AudioDevMonitor *monitor, const char *name, int32_t muted);

/* Hides (visible 0) or shows an endpoint by unloading, or loading again as it was, the module
 * that made it; only a module the installer recorded in its state file (one module a line,
 * "<module> <arguments>") qualifies, every other endpoint gives AUDIODEV_E_UNSUPPORTED, a
 * state file that cannot be read or is malformed AUDIODEV_E_PARAM. Hiding a hidden endpoint or
 * showing a shown one changes nothing. */
VYRA_AUDIODEV_API int32_t AudioDevSetVisible(AudioDevMonitor *monitor, const char *stateFile, const char *name,
                                        int32_t visible);

/* The endpoints of a flow that the state file records and the server does not have now (hidden,
 * or not loaded yet), in the file's order, as they will be when shown: name, friendly name (the
 * module's device.description), flow, state AUDIODEV_STATE_DISABLED, nothing else. *count gets
 * how many there are, at most capacity of them are copied. A state file that cannot be read or is
 * malformed gives AUDIODEV_E_PARAM. */
VYRA_AUDIODEV_API int32_t AudioDevListHidden(AudioDevMonitor *monitor, const char *stateFile, uint32_t flow,
                                        AudioDevEndpoint *list, uint32_t capacity, uint32_t *count);

/* Reasons a watch reports. */
typedef enum AudioDevWatchReason {
    AUDIODEV_WATCH_REMOVED = 0,        /* the endpoint went away */
    AUDIODEV_WATCH_SERVER_LOST = 1,    /* the connection to the server ended */
    AUDIODEV_WATCH_FORMAT_CHANGED = 2, /* the endpoint came back or its sample spec changed */
    AUDIODEV_WATCH_VOLUME = 3,         /* the endpoint's volume or mute changed */
    AUDIODEV_WATCH_STREAM = 4          /* this process's own stream on the endpoint changed */
} AudioDevWatchReason;

/* For AUDIODEV_WATCH_STREAM the endpoint record describes this process's stream on the watched
 * endpoint: name is the endpoint's, description the stream's media name, volume and muted the
 * stream's, state one of these. */
#define AUDIODEV_STREAM_INACTIVE 0u /* corked */
#define AUDIODEV_STREAM_ACTIVE 1u
#define AUDIODEV_STREAM_ENDED 2u

typedef struct AudioDevWatch AudioDevWatch;
typedef void (*AudioDevWatchFunc)(AudioDevWatchReason reason, const AudioDevEndpoint *endpoint, void *user);

/* Watches one endpoint by name, on the monitor's dispatcher thread. The endpoint must exist
 * (*now gets it); AUDIODEV_E_NOT_FOUND otherwise. Removal, a return under the same name, a
 * change of rate or channels, volume or mute, changes of this process's own stream on it, and the
 * end of the connection are reported. */
VYRA_AUDIODEV_API AudioDevWatch *AudioDevWatchOpen(AudioDevMonitor *monitor, const char *name, AudioDevWatchFunc handler,
                                              void *user, AudioDevEndpoint *now, int32_t *error);
/* No handler of the watch runs after it returns; may be called from a handler. */
VYRA_AUDIODEV_API void AudioDevWatchClose(AudioDevWatch *watch);
/* The volume and mute of this process's own stream on the watched endpoint (a playback stream
 * on a sink, a record stream on a source); AUDIODEV_E_NOT_FOUND when it has none. */
VYRA_AUDIODEV_API int32_t AudioDevWatchStreamVolume(AudioDevWatch *watch, float *volume, int32_t *muted);
/* Set that stream's volume (0..1 on every channel) or its mute; AUDIODEV_E_NOT_FOUND without one. */
VYRA_AUDIODEV_API int32_t AudioDevWatchSetStreamVolume(AudioDevWatch *watch, float volume);
VYRA_AUDIODEV_API int32_t AudioDevWatchSetStreamMute(AudioDevWatch *watch, int32_t muted);

#ifdef __cplusplus
}
#endif

#endif
