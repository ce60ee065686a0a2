// Endpoints of the PulseAudio server: one connection and threaded main loop per monitor, and a
// dispatcher thread that delivers what the loop thread learnt. Handlers run on the dispatcher
// with no lock of ours or of the loop held, so they may call back into the layer, which waits on
// the loop from their thread.
#include "vyra_audiodev_endpoint.h"

#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "audiodev_loop.h"
#include "audiodev_modules.h"

using audiodev::LoopLock;
using audiodev::ServerDeadline;

namespace {

// What the loop thread hands to the dispatcher.
struct Pending {
    bool forWatch = false;
    AudioDevEventType type = AUDIODEV_EVENT_ADDED;
    AudioDevWatchReason reason = AUDIODEV_WATCH_REMOVED;
    uint64_t watchId = 0;
    AudioDevEndpoint endpoint{};
};

uint64_t KeyOf(uint32_t flow, uint32_t index)
{
    return (static_cast<uint64_t>(flow) << 32) | index;
}

void CopyName(char (&to)[AUDIODEV_NAME_LEN], const char *from)
{
    const size_t n = from != nullptr ? strnlen(from, AUDIODEV_NAME_LEN - 1) : 0;
    if (n != 0) {
        memcpy(to, from, n);
    }
    to[n] = '\0';
}

float VolumeOf(const pa_cvolume &v)
{
    if (!pa_cvolume_valid(&v)) {
        return 0.0f;
    }
    float f = static_cast<float>(pa_cvolume_avg(&v)) / static_cast<float>(PA_VOLUME_NORM);
    return std::min(1.0f, std::max(0.0f, f));
}

template <typename Info>
void FillEndpoint(AudioDevEndpoint *e, const Info *info, uint32_t flow)
{
    memset(e, 0, sizeof(*e));
    CopyName(e->name, info->name);
    CopyName(e->description, info->description);
    e->flow = flow;
    e->state = (info->active_port != nullptr && info->active_port->available == PA_PORT_AVAILABLE_NO)
                   ? AUDIODEV_STATE_UNPLUGGED
                   : AUDIODEV_STATE_ACTIVE;
    e->volume = VolumeOf(info->volume);
    e->muted = info->mute != 0 ? 1 : 0;
    e->rate = info->sample_spec.rate;
    e->channels = info->sample_spec.channels;
}

bool IsMonitorSource(const pa_sink_info *) { return false; }
bool IsMonitorSource(const pa_source_info *info) { return info->monitor_of_sink != PA_INVALID_INDEX; }
uint32_t FlowOf(const pa_sink_info *) { return AUDIODEV_FLOW_RENDER; }
uint32_t FlowOf(const pa_source_info *) { return AUDIODEV_FLOW_CAPTURE; }

}  // namespace

struct AudioDevWatch {
    AudioDevMonitor *monitor = nullptr;
    uint64_t id = 0;
    std::string name;
    uint32_t flow = AUDIODEV_FLOW_RENDER;
    AudioDevWatchFunc handler = nullptr;
    void *user = nullptr;
    // The volume and mute the watch was last told (at its opening, then by each report), under
    // the monitor's mu: an endpoint that comes back at another volume has changed its volume.
    float volume = 0.0f;
    int32_t muted = 0;
};

struct AudioDevMonitor {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    AudioDevEventFunc handler = nullptr;
    void *user = nullptr;

    // Loop-thread state: the endpoints and defaults as last read.
    std::map<uint64_t, AudioDevEndpoint> known;
    // The endpoints known when the server went: those the next server lacks are reported removed.
    std::vector<AudioDevEndpoint> knownAtLoss;
    std::string defaultName[2];
    // The default last told to the handler ("" with defaultToldOnce: no default endpoint).
    std::string defaultTold[2];
    bool defaultToldOnce[2] = {false, false};
    // This process's own streams (sink inputs and source outputs) as last read, by flow and index.
    struct OwnStreamState {
        uint32_t device = 0;
        float volume = 0.0f;
        int32_t muted = 0;
        uint32_t state = 0;
        std::string name;
    };
    std::map<uint64_t, OwnStreamState> ownStreams;
    std::string pid;
    // Loop-thread state: the connection is up and subscribed; cleared when the server goes.
    bool connected = false;

    // Shared with the dispatcher and the callers, under mu.
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Pending> queue;
    std::map<uint64_t, AudioDevWatch *> watches;
    uint64_t nextWatchId = 1;
    uint64_t runningWatch = 0;
    bool stopping = false;
    bool reconnectWanted = false;
    std::thread dispatcher;
    // Connects again after the server went (a restart of the sound server is ordinary).
    std::thread reconnector;
};

namespace {

// Loop thread: an endpoint event and what the watches on that endpoint make of it.
void Post(AudioDevMonitor *m, AudioDevEventType type, const AudioDevEndpoint &e, bool toHandler,
          bool formatChanged = false)
{
    std::lock_guard<std::mutex> lock(m->mu);
    if (toHandler && m->handler != nullptr) {
        Pending p;
        p.type = type;
        p.endpoint = e;
        m->queue.push_back(p);
    }
    for (const auto &w : m->watches) {
        const bool all = type == AUDIODEV_EVENT_SERVER_LOST;
        if (!all && (w.second->name != e.name || w.second->flow != e.flow)) {
            continue;
        }
        Pending p;
        p.forWatch = true;
        p.watchId = w.first;
        p.endpoint = e;
        if (all) {
            p.reason = AUDIODEV_WATCH_SERVER_LOST;
        } else if (type == AUDIODEV_EVENT_REMOVED) {
            p.reason = AUDIODEV_WATCH_REMOVED;
        } else if (type == AUDIODEV_EVENT_ADDED || formatChanged) {
            p.reason = AUDIODEV_WATCH_FORMAT_CHANGED;
        } else if (type == AUDIODEV_EVENT_VOLUME) {
            p.reason = AUDIODEV_WATCH_VOLUME;
        } else {
            continue;
        }
        m->queue.push_back(p);
        // The endpoint back (the same name again, or the server again) is read whole, with the
        // volume it has now: set by another client before the reading, that volume comes in no
        // change of its own, so the return is the watch's only word of it.
        const bool backAtAnotherVolume =
            type == AUDIODEV_EVENT_ADDED && (e.volume != w.second->volume || e.muted != w.second->muted);
        if (backAtAnotherVolume) {
            p.reason = AUDIODEV_WATCH_VOLUME;
            m->queue.push_back(p);
        }
        if (p.reason == AUDIODEV_WATCH_VOLUME) {
            w.second->volume = e.volume;
            w.second->muted = e.muted;
        }
    }
    m->cv.notify_all();
}

void PostDefault(AudioDevMonitor *m, uint32_t flow);

// Loop thread: a fresh reading of an endpoint. An endpoint already known (a second "new" for
// it, or a change) reports only what differs.
void Apply(AudioDevMonitor *m, uint32_t index, const AudioDevEndpoint &e, bool silent)
{
    auto it = m->known.find(KeyOf(e.flow, index));
    if (it == m->known.end()) {
        m->known[KeyOf(e.flow, index)] = e;
        if (!silent) {
            Post(m, AUDIODEV_EVENT_ADDED, e, true);
            if (m->defaultToldOnce[e.flow] && m->defaultTold[e.flow] != e.name && m->defaultName[e.flow] == e.name) {
                PostDefault(m, e.flow);
            }
        }
        return;
    }
    AudioDevEndpoint old = it->second;
    it->second = e;
    if (silent) {
        return;
    }
    if (old.state != e.state) {
        Post(m, AUDIODEV_EVENT_STATE, e, true);
    }
    if (old.volume != e.volume || old.muted != e.muted) {
        Post(m, AUDIODEV_EVENT_VOLUME, e, true);
    }
    if (old.rate != e.rate || old.channels != e.channels) {
        Post(m, AUDIODEV_EVENT_STATE, e, false, true);
    }
}

template <typename Info>
void OnInfo(pa_context *, const Info *info, int eol, void *user, bool silent)
{
    auto *m = static_cast<AudioDevMonitor *>(user);
    if (eol == 0 && info != nullptr && !IsMonitorSource(info)) {
        AudioDevEndpoint e;
        FillEndpoint(&e, info, FlowOf(info));
        Apply(m, info->index, e, silent);
    }
    pa_threaded_mainloop_signal(m->loop, 0);
}

template <typename Info>
void OnInfoLoud(pa_context *c, const Info *info, int eol, void *user)
{
    OnInfo(c, info, eol, user, false);
}

template <typename Info>
void OnInfoSilent(pa_context *c, const Info *info, int eol, void *user)
{
    OnInfo(c, info, eol, user, true);
}

// Loop thread: the flow's default as last read, told to the handler. A default that is no
// endpoint (a sink's monitor made the default source, or none at all) is told as a default with
// no endpoint: the flow has lost the default its users knew. A default endpoint not read yet is
// told once its reading comes in.
void PostDefault(AudioDevMonitor *m, uint32_t flow)
{
    const std::string &name = m->defaultName[flow];
    for (const auto &k : m->known) {
        if (k.second.flow == flow && name == k.second.name) {
            m->defaultTold[flow] = name;
            Post(m, AUDIODEV_EVENT_DEFAULT, k.second, true);
            return;
        }
    }
    if (m->defaultTold[flow].empty() && m->defaultToldOnce[flow]) {
        return;  // already told that there is no default endpoint
    }
    m->defaultTold[flow].clear();
    m->defaultToldOnce[flow] = true;
    AudioDevEndpoint none{};
    none.flow = flow;
    Post(m, AUDIODEV_EVENT_DEFAULT, none, true);
}

void OnServerInfo(pa_context *, const pa_server_info *info, void *user, bool silent)
{
    auto *m = static_cast<AudioDevMonitor *>(user);
    if (info != nullptr) {
        const char *names[2] = {info->default_sink_name, info->default_source_name};
        for (uint32_t flow = 0; flow < 2; ++flow) {
            std::string name = names[flow] != nullptr ? names[flow] : "";
            if (name == m->defaultName[flow]) {
                continue;
            }
            m->defaultName[flow] = name;
            if (silent) {
                // What the caller reads now is what it knows.
                m->defaultToldOnce[flow] = true;
                m->defaultTold[flow].clear();
                for (const auto &k : m->known) {
                    if (k.second.flow == flow && name == k.second.name) {
                        m->defaultTold[flow] = name;
                    }
                }
                continue;
            }
            PostDefault(m, flow);
        }
    }
    pa_threaded_mainloop_signal(m->loop, 0);
}

void OnServerInfoLoud(pa_context *c, const pa_server_info *info, void *user)
{
    OnServerInfo(c, info, user, false);
}

void OnServerInfoSilent(pa_context *c, const pa_server_info *info, void *user)
{
    OnServerInfo(c, info, user, true);
}

void Forget(pa_operation *op)
{
    if (op != nullptr) {
        pa_operation_unref(op);
    }
}

// Loop thread: this process's stream on an endpoint changed (or ended: state 2); the watches
// on that endpoint hear of it.
void PostOwnStream(AudioDevMonitor *m, uint32_t flow, const AudioDevMonitor::OwnStreamState &st)
{
    auto endpoint = m->known.find(KeyOf(flow, st.device));
    if (endpoint == m->known.end()) {
        return;
    }
    AudioDevEndpoint e{};
    CopyName(e.name, endpoint->second.name);
    CopyName(e.description, st.name.c_str());
    e.flow = flow;
    e.state = st.state;
    e.volume = st.volume;
    e.muted = st.muted;
    std::lock_guard<std::mutex> lock(m->mu);
    for (const auto &w : m->watches) {
        if (w.second->name == e.name && w.second->flow == flow) {
            Pending p;
            p.forWatch = true;
            p.watchId = w.first;
            p.reason = AUDIODEV_WATCH_STREAM;
            p.endpoint = e;
            m->queue.push_back(p);
        }
    }
    m->cv.notify_all();
}

template <typename Info>
void OnOwnStreamInfo(AudioDevMonitor *m, const Info *info, uint32_t flow, uint32_t device, int corked)
{
    const char *pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (pid == nullptr || m->pid != pid) {
        return;
    }
    AudioDevMonitor::OwnStreamState st;
    st.device = device;
    st.volume = VolumeOf(info->volume);
    st.muted = info->mute != 0 ? 1 : 0;
    st.state = corked != 0 ? AUDIODEV_STREAM_INACTIVE : AUDIODEV_STREAM_ACTIVE;
    const char *name = pa_proplist_gets(info->proplist, PA_PROP_MEDIA_NAME);
    st.name = name != nullptr ? name : "";
    auto it = m->ownStreams.find(KeyOf(flow, info->index));
    if (it != m->ownStreams.end() && it->second.device == st.device && it->second.volume == st.volume &&
        it->second.muted == st.muted && it->second.state == st.state && it->second.name == st.name) {
        return;
    }
    m->ownStreams[KeyOf(flow, info->index)] = st;
    PostOwnStream(m, flow, st);
}

void OnOwnSinkInputChange(pa_context *, const pa_sink_input_info *info, int eol, void *user)
{
    if (eol == 0 && info != nullptr) {
        OnOwnStreamInfo(static_cast<AudioDevMonitor *>(user), info, AUDIODEV_FLOW_RENDER, info->sink, info->corked);
    }
}

void OnOwnSourceOutputChange(pa_context *, const pa_source_output_info *info, int eol, void *user)
{
    if (eol == 0 && info != nullptr) {
        OnOwnStreamInfo(static_cast<AudioDevMonitor *>(user), info, AUDIODEV_FLOW_CAPTURE, info->source,
                        info->corked);
    }
}

void OnSubscription(pa_context *c, pa_subscription_event_type_t t, uint32_t index, void *user)
{
    auto *m = static_cast<AudioDevMonitor *>(user);
    const unsigned facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        Forget(pa_context_get_server_info(c, OnServerInfoLoud, m));
        return;
    }
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT || facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
        const bool render = facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT;
        const uint32_t flow = render ? AUDIODEV_FLOW_RENDER : AUDIODEV_FLOW_CAPTURE;
        if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            auto it = m->ownStreams.find(KeyOf(flow, index));
            if (it != m->ownStreams.end()) {
                AudioDevMonitor::OwnStreamState st = it->second;
                m->ownStreams.erase(it);
                st.state = AUDIODEV_STREAM_ENDED;
                PostOwnStream(m, flow, st);
            }
        } else if (render) {
            Forget(pa_context_get_sink_input_info(c, index, OnOwnSinkInputChange, m));
        } else {
            Forget(pa_context_get_source_output_info(c, index, OnOwnSourceOutputChange, m));
        }
        return;
    }
    if (facility != PA_SUBSCRIPTION_EVENT_SINK && facility != PA_SUBSCRIPTION_EVENT_SOURCE) {
        return;
    }
    const uint32_t flow = facility == PA_SUBSCRIPTION_EVENT_SINK ? AUDIODEV_FLOW_RENDER : AUDIODEV_FLOW_CAPTURE;
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        auto it = m->known.find(KeyOf(flow, index));
        if (it != m->known.end()) {
            AudioDevEndpoint e = it->second;
            m->known.erase(it);
            Post(m, AUDIODEV_EVENT_REMOVED, e, true);
        }
        return;
    }
    if (flow == AUDIODEV_FLOW_RENDER) {
        Forget(pa_context_get_sink_info_by_index(c, index, OnInfoLoud<pa_sink_info>, m));
    } else {
        Forget(pa_context_get_source_info_by_index(c, index, OnInfoLoud<pa_source_info>, m));
    }
}

// Loop thread, or under the loop lock: the endpoints, streams and defaults as last read are
// forgotten, so that the next reading reports them all as new.
void ForgetReading(AudioDevMonitor *m)
{
    m->known.clear();
    m->ownStreams.clear();
    for (uint32_t flow = 0; flow < 2; ++flow) {
        m->defaultName[flow].clear();
        m->defaultTold[flow].clear();
        m->defaultToldOnce[flow] = false;
    }
}

void OnContextState(pa_context *c, void *user)
{
    auto *m = static_cast<AudioDevMonitor *>(user);
    pa_context_state_t st = pa_context_get_state(c);
    if (c == m->context && m->connected && !PA_CONTEXT_IS_GOOD(st)) {
        // What the server held is gone with it: the endpoints are read again, and reported
        // again, once a server answers on the socket.
        m->connected = false;
        for (const auto &k : m->known) {
            m->knownAtLoss.push_back(k.second);
        }
        ForgetReading(m);
        Post(m, AUDIODEV_EVENT_SERVER_LOST, AudioDevEndpoint{}, true);
        std::lock_guard<std::mutex> lock(m->mu);
        m->reconnectWanted = true;
        m->cv.notify_all();
    }
    pa_threaded_mainloop_signal(m->loop, 0);
}

void OnSuccess(pa_context *, int success, void *user)
{
    auto *m = static_cast<std::pair<AudioDevMonitor *, int> *>(user);
    m->second = success;
    pa_threaded_mainloop_signal(m->first->loop, 0);
}

void Dispatch(AudioDevMonitor *m)
{
    std::unique_lock<std::mutex> lock(m->mu);
    for (;;) {
        m->cv.wait(lock, [m] { return m->stopping || !m->queue.empty(); });
        if (m->stopping) {
            return;
        }
        Pending p = m->queue.front();
        m->queue.pop_front();
        if (!p.forWatch) {
            lock.unlock();
            m->handler(p.type, &p.endpoint, m->user);
            lock.lock();
            continue;
        }
        auto it = m->watches.find(p.watchId);
        if (it == m->watches.end()) {
            continue;  // closed meanwhile
        }
        AudioDevWatchFunc handler = it->second->handler;
        void *user = it->second->user;
        m->runningWatch = p.watchId;
        lock.unlock();
        handler(p.reason, &p.endpoint, user);
        lock.lock();
        m->runningWatch = 0;
        m->cv.notify_all();
    }
}

// A request from a caller's thread. Never from the loop's own thread: it would wait on itself.
bool Usable(AudioDevMonitor *m)
{
    return m != nullptr && !pa_threaded_mainloop_in_thread(m->loop);
}

// Under the loop lock: collects the endpoints the operation's replies carry.
struct Collector {
    AudioDevMonitor *monitor;
    std::vector<AudioDevEndpoint> found;
};

template <typename Info>
void OnCollect(pa_context *, const Info *info, int eol, void *user)
{
    auto *c = static_cast<Collector *>(user);
    if (eol == 0 && info != nullptr && !IsMonitorSource(info)) {
        AudioDevEndpoint e;
        FillEndpoint(&e, info, FlowOf(info));
        c->found.push_back(e);
    }
    pa_threaded_mainloop_signal(c->monitor->loop, 0);
}

int32_t Finish(AudioDevMonitor *m, pa_operation *op)
{
    if (pa_context_get_state(m->context) != PA_CONTEXT_READY) {
        Forget(op);
        return AUDIODEV_E_INVALIDATED;
    }
    return audiodev::WaitOperation(m->loop, m->context, op, ServerDeadline()) ? AUDIODEV_OK : AUDIODEV_E_INVALIDATED;
}

// One source as a recording sees it: its rate and the source it is made of, if any.
struct SourceHop {
    AudioDevMonitor *monitor = nullptr;
    bool found = false;
    uint32_t rate = 0;
    std::string master;
};

void OnSourceHop(pa_context *, const pa_source_info *info, int eol, void *user)
{
    auto *h = static_cast<SourceHop *>(user);
    if (eol == 0 && info != nullptr) {
        h->found = true;
        h->rate = info->sample_spec.rate;
        const char *master = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_MASTER_DEVICE);
        h->master = master != nullptr ? master : "";
    }
    pa_threaded_mainloop_signal(h->monitor->loop, 0);
}

// Under the loop lock: the rate a source really records at. A virtual source (a remap, a filter)
// states a rate of its own, but carries no more than the lowest rate along the sources it is made
// of: a 48 kHz remap of a 44.1 kHz microphone holds nothing above 22.05 kHz.
uint32_t RecordedRate(AudioDevMonitor *m, const char *name, uint32_t rate)
{
    constexpr int kMostHops = 8;  // a loop of masters, which the server refuses anyway, ends here
    std::string at = name;
    for (int hop = 0; hop < kMostHops; ++hop) {
        SourceHop h;
        h.monitor = m;
        if (Finish(m, pa_context_get_source_info_by_name(m->context, at.c_str(), OnSourceHop, &h)) != AUDIODEV_OK ||
            !h.found) {
            break;
        }
        if (h.rate != 0) {
            rate = std::min(rate, h.rate);
        }
        if (h.master.empty() || h.master == at) {
            break;
        }
        at = h.master;
    }
    return rate;
}

// Under the loop lock: an endpoint by name, a sink first.
int32_t Lookup(AudioDevMonitor *m, const char *name, AudioDevEndpoint *out)
{
    Collector c{m, {}};
    int32_t rc = Finish(m, pa_context_get_sink_info_by_name(m->context, name, OnCollect<pa_sink_info>, &c));
    if (rc == AUDIODEV_OK && c.found.empty()) {
        rc = Finish(m, pa_context_get_source_info_by_name(m->context, name, OnCollect<pa_source_info>, &c));
    }
    if (rc != AUDIODEV_OK) {
        return rc;
    }
    if (c.found.empty()) {
        return AUDIODEV_E_NOT_FOUND;
    }
    *out = c.found.front();
    if (out->flow == AUDIODEV_FLOW_CAPTURE) {
        out->rate = RecordedRate(m, name, out->rate);
    }
    return AUDIODEV_OK;
}

uint32_t IndexOf(AudioDevMonitor *m, const std::string &name, uint32_t flow);

// Under the loop lock: connects the monitor's context, subscribes and reads the endpoints and
// defaults. The first reading is silent; a reading after a reconnect reports every endpoint
// and default as new, so that their users take them up again.
int32_t Attach(AudioDevMonitor *m, bool loud)
{
    pa_context_set_state_callback(m->context, OnContextState, m);
    if (!audiodev::ConnectContext(m->loop, m->context)) {
        return AUDIODEV_E_CONNECT;
    }
    int32_t err = AUDIODEV_OK;
    // Subscribed before the first reading: what changes meanwhile is read again after it.
    if (m->handler != nullptr) {
        pa_context_set_subscribe_callback(m->context, OnSubscription, m);
        err = Finish(m, pa_context_subscribe(m->context,
                                             static_cast<pa_subscription_mask_t>(
                                                 PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                 PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                 PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
                                             nullptr, nullptr));
    }
    if (err == AUDIODEV_OK) {
        err = Finish(m, pa_context_get_sink_info_list(m->context, loud ? OnInfoLoud<pa_sink_info> : OnInfoSilent<pa_sink_info>, m));
    }
    if (err == AUDIODEV_OK) {
        err = Finish(m, pa_context_get_source_info_list(
                            m->context, loud ? OnInfoLoud<pa_source_info> : OnInfoSilent<pa_source_info>, m));
    }
    if (err == AUDIODEV_OK) {
        err = Finish(m, pa_context_get_server_info(m->context, loud ? OnServerInfoLoud : OnServerInfoSilent, m));
    }
    if (err != AUDIODEV_OK) {
        return AUDIODEV_E_CONNECT;
    }
    for (const AudioDevEndpoint &gone : m->knownAtLoss) {
        if (IndexOf(m, gone.name, gone.flow) == PA_INVALID_INDEX) {
            Post(m, AUDIODEV_EVENT_REMOVED, gone, true);
        }
    }
    m->knownAtLoss.clear();
    m->connected = true;
    return AUDIODEV_OK;
}

// Under the loop lock: a fresh context in place of the one the server ended.
bool RenewContext(AudioDevMonitor *m)
{
    if (m->context != nullptr) {
        pa_context_set_state_callback(m->context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m->context, nullptr, nullptr);
        pa_context_disconnect(m->context);
        pa_context_unref(m->context);
    }
    m->context = pa_context_new(pa_threaded_mainloop_get_api(m->loop), "Corvalink");
    return m->context != nullptr;
}

// The reconnector thread: after the server went, tries again at growing intervals (the first
// soon, then at most kReconnectMaxMs apart, so that a server back on the socket is found within
// that) until a connection stands or the monitor closes.
constexpr int64_t kReconnectFirstMs = 50;
constexpr int64_t kReconnectMaxMs = 400;

void Reconnect(AudioDevMonitor *m)
{
    std::unique_lock<std::mutex> lock(m->mu);
    for (;;) {
        m->cv.wait(lock, [m] { return m->stopping || m->reconnectWanted; });
        if (m->stopping) {
            return;
        }
        m->reconnectWanted = false;
        int64_t delayMs = kReconnectFirstMs;
        for (;;) {
            if (m->cv.wait_for(lock, std::chrono::milliseconds(delayMs), [m] { return m->stopping; })) {
                return;
            }
            lock.unlock();
            bool done;
            {
                LoopLock loopLock(m->loop);
                done = RenewContext(m) && Attach(m, true) == AUDIODEV_OK;
            }
            lock.lock();
            if (done) {
                break;
            }
            delayMs = std::min(delayMs * 2, kReconnectMaxMs);
        }
    }
}

}  // namespace

namespace {

// awaitServer: a first connection that fails leaves the monitor to the reconnector instead of
// failing the open.
AudioDevMonitor *OpenMonitor(AudioDevEventFunc handler, void *user, int32_t *error, bool awaitServer)
{
    int32_t dummy = 0;
    int32_t *err = (error != nullptr) ? error : &dummy;
    auto *m = new (std::nothrow) AudioDevMonitor;
    if (m == nullptr) {
        *err = AUDIODEV_E_PARAM;
        return nullptr;
    }
    m->handler = handler;
    m->user = user;
    if (!audiodev::StartLoop("audiodev_monitor", &m->loop, &m->context)) {
        AudioDevMonitorClose(m);
        *err = AUDIODEV_E_CONNECT;
        return nullptr;
    }
    m->pid = std::to_string(getpid());
    m->dispatcher = std::thread(Dispatch, m);
    *err = AUDIODEV_OK;
    {
        LoopLock lock(m->loop);
        *err = Attach(m, false);
        if (*err != AUDIODEV_OK && awaitServer) {
            // What a reading cut short took in silence was told to nobody: the reconnector's
            // first whole reading reports the server's endpoints and defaults, all of them.
            ForgetReading(m);
        }
    }
    if (*err != AUDIODEV_OK && !awaitServer) {
        AudioDevMonitorClose(m);
        return nullptr;
    }
    if (*err != AUDIODEV_OK) {
        std::lock_guard<std::mutex> lock(m->mu);
        m->reconnectWanted = true;
    }
    m->reconnector = std::thread(Reconnect, m);
    return m;
}

}  // namespace

extern "C" AudioDevMonitor *AudioDevMonitorOpen(AudioDevEventFunc handler, void *user, int32_t *error)
{
    return OpenMonitor(handler, user, error, false);
}

extern "C" AudioDevMonitor *AudioDevMonitorOpenAwaiting(AudioDevEventFunc handler, void *user, int32_t *error)
{
    if (handler == nullptr) {
        if (error != nullptr) {
            *error = AUDIODEV_E_PARAM;
        }
        return nullptr;
    }
    return OpenMonitor(handler, user, error, true);
}

extern "C" void AudioDevMonitorClose(AudioDevMonitor *m)
{
    if (m == nullptr) {
        return;
    }
    // The dispatcher first: a handler it is running may still talk to the server. What the loop
    // posts after that waits in the queue and goes with the monitor.
    {
        std::lock_guard<std::mutex> lock(m->mu);
        m->stopping = true;
        m->cv.notify_all();
    }
    if (m->reconnector.joinable()) {
        m->reconnector.join();
    }
    if (m->dispatcher.joinable()) {
        m->dispatcher.join();
    }
    if (m->loop != nullptr) {
        pa_threaded_mainloop_lock(m->loop);
        if (m->context != nullptr) {
            pa_context_set_state_callback(m->context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m->context, nullptr, nullptr);
            pa_context_disconnect(m->context);
            pa_context_unref(m->context);
            m->context = nullptr;
        }
        pa_threaded_mainloop_unlock(m->loop);
        pa_threaded_mainloop_stop(m->loop);
        pa_threaded_mainloop_free(m->loop);
        m->loop = nullptr;
    }
    for (auto &w : m->watches) {
        delete w.second;
    }
    delete m;
}

extern "C" int32_t AudioDevListEndpoints(AudioDevMonitor *m, uint32_t flow, AudioDevEndpoint *list, uint32_t capacity,
                                         uint32_t *count)
{
    if (!Usable(m) || count == nullptr || (list == nullptr && capacity != 0) ||
        (flow != AUDIODEV_FLOW_RENDER && flow != AUDIODEV_FLOW_CAPTURE)) {
        return AUDIODEV_E_PARAM;
    }
    *count = 0;
    Collector c{m, {}};
    LoopLock lock(m->loop);
    int32_t rc = Finish(m, flow == AUDIODEV_FLOW_RENDER
                               ? pa_context_get_sink_info_list(m->context, OnCollect<pa_sink_info>, &c)
                               : pa_context_get_source_info_list(m->context, OnCollect<pa_source_info>, &c));
    if (rc != AUDIODEV_OK) {
        return rc;
    }
    *count = static_cast<uint32_t>(c.found.size());
    for (uint32_t i = 0; i < capacity && i < c.found.size(); ++i) {
        list[i] = c.found[i];
    }
    return AUDIODEV_OK;
}

extern "C" int32_t AudioDevGetEndpoint(AudioDevMonitor *m, const char *name, AudioDevEndpoint *endpoint)
{
    if (!Usable(m) || name == nullptr || name[0] == '\0' || endpoint == nullptr) {
        return AUDIODEV_E_PARAM;
    }
    LoopLock lock(m->loop);
    return Lookup(m, name, endpoint);
}

namespace {

struct ServerNames {
    AudioDevMonitor *monitor;
    std::string names[2];
};

void OnServerNames(pa_context *, const pa_server_info *info, void *user)
{
    auto *s = static_cast<ServerNames *>(user);
    if (info != nullptr) {
        s->names[0] = info->default_sink_name != nullptr ? info->default_sink_name : "";
        s->names[1] = info->default_source_name != nullptr ? info->default_source_name : "";
    }
    pa_threaded_mainloop_signal(s->monitor->loop, 0);
}

}  // namespace

extern "C" int32_t AudioDevGetDefault(AudioDevMonitor *m, uint32_t flow, AudioDevEndpoint *endpoint)
{
    if (!Usable(m) || endpoint == nullptr || (flow != AUDIODEV_FLOW_RENDER && flow != AUDIODEV_FLOW_CAPTURE)) {
        return AUDIODEV_E_PARAM;
    }
    LoopLock lock(m->loop);
    ServerNames s{m, {}};
    int32_t rc = Finish(m, pa_context_get_server_info(m->context, OnServerNames, &s));
    if (rc != AUDIODEV_OK) {
        return rc;
    }
    if (s.names[flow].empty()) {
        return AUDIODEV_E_NOT_FOUND;
    }
    AudioDevEndpoint e;
    rc = Lookup(m, s.names[flow].c_str(), &e);
    if (rc == AUDIODEV_OK && e.flow != flow) {
        rc = AUDIODEV_E_NOT_FOUND;
    }
    if (rc == AUDIODEV_OK) {
        *endpoint = e;
    }
    return rc;
}

namespace {

// A setter's request, started once the endpoint is known.
using StartFunc = std::function<pa_operation *(const AudioDevEndpoint &e, pa_context_success_cb_t cb, void *user)>;

int32_t SetOnEndpoint(AudioDevMonitor *m, const char *name, const StartFunc &start)
{
    if (!Usable(m) || name == nullptr || name[0] == '\0') {
        return AUDIODEV_E_PARAM;
    }
    LoopLock lock(m->loop);
    AudioDevEndpoint e;
    int32_t rc = Lookup(m, name, &e);
    if (rc != AUDIODEV_OK) {
        return rc;
    }
    std::pair<AudioDevMonitor *, int> result{m, 0};
    rc = Finish(m, start(e, OnSuccess, &result));
    if (rc != AUDIODEV_OK) {
        return rc;
    }
    return result.second != 0 ? AUDIODEV_OK : AUDIODEV_E_STREAM;
}

}  // namespace

extern "C" int32_t AudioDevSetDefault(AudioDevMonitor *m, const char *name)
{
    return SetOnEndpoint(m, name, [m](const AudioDevEndpoint &e, pa_context_success_cb_t cb, void *user) {
        return e.flow == AUDIODEV_FLOW_RENDER ? pa_context_set_default_sink(m->context, e.name, cb, user)
                                              : pa_context_set_default_source(m->context, e.name, cb, user);
    });
}

extern "C" int32_t AudioDevSetVolume(AudioDevMonitor *m, const char *name, float volume)
{
    return SetOnEndpoint(m, name, [m, volume](const AudioDevEndpoint &e, pa_context_success_cb_t cb, void *user) {
        pa_cvolume v;
        const float f = std::min(1.0f, std::max(0.0f, volume));
        pa_cvolume_set(&v, e.channels, static_cast<pa_volume_t>(f * PA_VOLUME_NORM + 0.5f));
        return e.flow == AUDIODEV_FLOW_RENDER ? pa_context_set_sink_volume_by_name(m->context, e.name, &v, cb, user)
                                              : pa_context_set_source_volume_by_name(m->context, e.name, &v, cb, user);
    });
}

extern "C" int32_t AudioDevSetMute(AudioDevMonitor *m, const char *name, int32_t muted)
{
    const int mute = muted != 0 ? 1 : 0;
    return SetOnEndpoint(m, name, [m, mute](const AudioDevEndpoint &e, pa_context_success_cb_t cb, void *user) {
        return e.flow == AUDIODEV_FLOW_RENDER ? pa_context_set_sink_mute_by_name(m->context, e.name, mute, cb, user)
                                              : pa_context_set_source_mute_by_name(m->context, e.name, mute, cb, user);
    });
}

extern "C" AudioDevWatch *AudioDevWatchOpen(AudioDevMonitor *m, const char *name, AudioDevWatchFunc handler, void *user,
                                            AudioDevEndpoint *now, int32_t *error)
{
    int32_t dummy = 0;
    int32_t *err = (error != nullptr) ? error : &dummy;
    if (!Usable(m) || name == nullptr || name[0] == '\0' || handler == nullptr || now == nullptr ||
        m->handler == nullptr) {
        *err = AUDIODEV_E_PARAM;
        return nullptr;
    }
    auto *w = new (std::nothrow) AudioDevWatch;
    if (w == nullptr) {
        *err = AUDIODEV_E_PARAM;
        return nullptr;
    }
    w->monitor = m;
    w->name = name;
    w->handler = handler;
    w->user = user;
    LoopLock lock(m->loop);
    *err = Lookup(m, name, now);
    if (*err != AUDIODEV_OK) {
        delete w;
        return nullptr;
    }
    w->flow = now->flow;
    // The reading let the loop lock go while it waited on the server: a change the loop thread
    // took meanwhile was told to the watches there were, this one not yet among them. The state
    // and volume the monitor holds now are where the watch starts, and every later change is the
    // watch's too: registered under the same lock, nothing between the two is lost. (Should the
    // monitor still be reading a change the reading already saw, that change comes to the watch.)
    const uint32_t index = IndexOf(m, now->name, now->flow);
    if (index != PA_INVALID_INDEX) {
        const AudioDevEndpoint &known = m->known[KeyOf(now->flow, index)];
        now->state = known.state;
        now->volume = known.volume;
        now->muted = known.muted;
    }
    std::lock_guard<std::mutex> guard(m->mu);
    w->volume = now->volume;
    w->muted = now->muted;
    w->id = m->nextWatchId++;
    m->watches[w->id] = w;
    return w;
}

extern "C" void AudioDevWatchClose(AudioDevWatch *w)
{
    if (w == nullptr) {
        return;
    }
    AudioDevMonitor *m = w->monitor;
    {
        std::unique_lock<std::mutex> lock(m->mu);
        m->watches.erase(w->id);
        // A handler of this watch running on the dispatcher ends before the watch does, unless
        // the handler is the one closing it.
        if (m->dispatcher.get_id() != std::this_thread::get_id()) {
            m->cv.wait(lock, [m, w] { return m->runningWatch != w->id; });
        }
    }
    delete w;
}

namespace {

struct OwnStream {
    AudioDevMonitor *monitor;
    uint32_t device;
    std::string pid;
    bool found = false;
    uint32_t index = PA_INVALID_INDEX;
    pa_cvolume channels{};
    float volume = 0.0f;
    int32_t muted = 0;
};

template <typename Info>
void OnOwnStream(pa_context *, const Info *info, int eol, void *user, uint32_t device)
{
    auto *s = static_cast<OwnStream *>(user);
    if (eol == 0 && info != nullptr && !s->found && device == s->device) {
        const char *pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (pid != nullptr && s->pid == pid) {
            s->found = true;
            s->index = info->index;
            s->channels = info->volume;
            s->volume = VolumeOf(info->volume);
            s->muted = info->mute != 0 ? 1 : 0;
        }
    }
    pa_threaded_mainloop_signal(s->monitor->loop, 0);
}

void OnOwnSinkInput(pa_context *c, const pa_sink_input_info *info, int eol, void *user)
{
    OnOwnStream(c, info, eol, user, info != nullptr ? info->sink : PA_INVALID_INDEX);
}

void OnOwnSourceOutput(pa_context *c, const pa_source_output_info *info, int eol, void *user)
{
    OnOwnStream(c, info, eol, user, info != nullptr ? info->source : PA_INVALID_INDEX);
}

// Under the loop lock: the server index of a known endpoint.
uint32_t IndexOf(AudioDevMonitor *m, const std::string &name, uint32_t flow)
{
    for (const auto &k : m->known) {
        if (k.second.flow == flow && name == k.second.name) {
            return static_cast<uint32_t>(k.first & 0xffffffffu);
        }
    }
    return PA_INVALID_INDEX;
}

}  // namespace

namespace {

// Under the loop lock: this process's stream on the watched endpoint.
int32_t FindOwnStream(AudioDevWatch *w, OwnStream *s)
{
    AudioDevMonitor *m = w->monitor;
    s->device = IndexOf(m, w->name, w->flow);
    if (s->device == PA_INVALID_INDEX) {
        return AUDIODEV_E_NOT_FOUND;
    }
    int32_t rc = Finish(m, w->flow == AUDIODEV_FLOW_RENDER
                               ? pa_context_get_sink_input_info_list(m->context, OnOwnSinkInput, s)
                               : pa_context_get_source_output_info_list(m->context, OnOwnSourceOutput, s));
    if (rc != AUDIODEV_OK) {
        return rc;
    }
    return s->found ? AUDIODEV_OK : AUDIODEV_E_NOT_FOUND;
}

}  // namespace

extern "C" int32_t AudioDevWatchStreamVolume(AudioDevWatch *w, float *volume, int32_t *muted)
{
    if (w == nullptr || volume == nullptr || muted == nullptr || !Usable(w->monitor)) {
        return AUDIODEV_E_PARAM;
    }
    AudioDevMonitor *m = w->monitor;
    LoopLock lock(m->loop);
    OwnStream s{m, PA_INVALID_INDEX, std::to_string(getpid())};
    int32_t rc = FindOwnStream(w, &s);
    if (rc != AUDIODEV_OK) {
        return rc;
    }
    *volume = s.volume;
    *muted = s.muted;
    return AUDIODEV_OK;
}

namespace {

// Sets the volume (setMute false) or the mute of this process's stream on the watched endpoint.
int32_t SetOwnStream(AudioDevWatch *w, bool setMute, float volume, int32_t muted)
{
    if (w == nullptr || !Usable(w->monitor)) {
        return AUDIODEV_E_PARAM;
    }
    AudioDevMonitor *m = w->monitor;
    LoopLock lock(m->loop);
    OwnStream s{m, PA_INVALID_INDEX, std::to_string(getpid())};
    int32_t rc = FindOwnStream(w, &s);
    if (rc != AUDIODEV_OK) {
        return rc;
    }
    const bool render = w->flow == AUDIODEV_FLOW_RENDER;
    std::pair<AudioDevMonitor *, int> result{m, 0};
    if (setMute) {
        const int mute = muted != 0 ? 1 : 0;
        rc = Finish(m, render ? pa_context_set_sink_input_mute(m->context, s.index, mute, OnSuccess, &result)
                              : pa_context_set_source_output_mute(m->context, s.index, mute, OnSuccess, &result));
    } else {
        pa_cvolume v;
        const float f = std::min(1.0f, std::max(0.0f, volume));
        pa_cvolume_set(&v, s.channels.channels, static_cast<pa_volume_t>(f * PA_VOLUME_NORM + 0.5f));
        rc = Finish(m, render ? pa_context_set_sink_input_volume(m->context, s.index, &v, OnSuccess, &result)
                              : pa_context_set_source_output_volume(m->context, s.index, &v, OnSuccess, &result));
    }
    return rc != AUDIODEV_OK ? rc : (result.second != 0 ? AUDIODEV_OK : AUDIODEV_E_STREAM);
}

}  // namespace

extern "C" int32_t AudioDevWatchSetStreamVolume(AudioDevWatch *w, float volume)
{
    return SetOwnStream(w, false, volume, 0);
}

extern "C" int32_t AudioDevWatchSetStreamMute(AudioDevWatch *w, int32_t muted)
{
    return SetOwnStream(w, true, 0.0f, muted);
}

namespace {

// The installer's state file, read whole within its bound.
bool ReadModuleState(const char *path, std::vector<audiodev::ModuleEntry> *entries)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string text;
    char buffer[4096];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 || text.size() + static_cast<size_t>(std::max<ssize_t>(n, 0)) > audiodev::kModuleStateMaxBytes) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return ok && audiodev::ParseModuleState(text.data(), text.size(), entries);
}

struct ModuleSearch {
    AudioDevMonitor *monitor;
    const audiodev::ModuleEntry *entry;
    uint32_t index = PA_INVALID_INDEX;
};

void OnModule(pa_context *, const pa_module_info *info, int eol, void *user)
{
    auto *s = static_cast<ModuleSearch *>(user);
    if (eol == 0 && info != nullptr && s->index == PA_INVALID_INDEX && info->name != nullptr &&
        s->entry->module == info->name && s->entry->args == (info->argument != nullptr ? info->argument : "")) {
        s->index = info->index;
    }
    pa_threaded_mainloop_signal(s->monitor->loop, 0);
}

void OnLoaded(pa_context *, uint32_t index, void *user)
{
    auto *s = static_cast<ModuleSearch *>(user);
    s->index = index;
    pa_threaded_mainloop_signal(s->monitor->loop, 0);
}

}  // namespace

extern "C" int32_t AudioDevSetVisible(AudioDevMonitor *m, const char *stateFile, const char *name, int32_t visible)
{
    if (!Usable(m) || stateFile == nullptr || name == nullptr || name[0] == '\0') {
        return AUDIODEV_E_PARAM;
    }
    std::vector<audiodev::ModuleEntry> entries;
    if (!ReadModuleState(stateFile, &entries)) {
        return AUDIODEV_E_PARAM;
    }
    const audiodev::ModuleEntry *entry = nullptr;
    for (const audiodev::ModuleEntry &e : entries) {
        if (e.endpoint == name) {
            entry = &e;
            break;
        }
    }
    if (entry == nullptr) {
        return AUDIODEV_E_UNSUPPORTED;
    }
    LoopLock lock(m->loop);
    ModuleSearch found{m, entry};
    int32_t rc = Finish(m, pa_context_get_module_info_list(m->context, OnModule, &found));
    if (rc != AUDIODEV_OK) {
        return rc;
    }
    if (visible == 0) {
        if (found.index == PA_INVALID_INDEX) {
            return AUDIODEV_OK;
        }
        std::pair<AudioDevMonitor *, int> result{m, 0};
        rc = Finish(m, pa_context_unload_module(m->context, found.index, OnSuccess, &result));
        return rc != AUDIODEV_OK ? rc : (result.second != 0 ? AUDIODEV_OK : AUDIODEV_E_STREAM);
    }
    if (found.index != PA_INVALID_INDEX) {
        return AUDIODEV_OK;
    }
    ModuleSearch loaded{m, entry};
    rc = Finish(m, pa_context_load_module(m->context, entry->module.c_str(), entry->args.c_str(), OnLoaded, &loaded));
    return rc != AUDIODEV_OK ? rc : (loaded.index != PA_INVALID_INDEX ? AUDIODEV_OK : AUDIODEV_E_STREAM);
}

extern "C" int32_t AudioDevListHidden(AudioDevMonitor *m, const char *stateFile, uint32_t flow, AudioDevEndpoint *list,
                                      uint32_t capacity, uint32_t *count)
{
    if (!Usable(m) || stateFile == nullptr || count == nullptr || (list == nullptr && capacity != 0) ||
        (flow != AUDIODEV_FLOW_RENDER && flow != AUDIODEV_FLOW_CAPTURE)) {
        return AUDIODEV_E_PARAM;
    }
    *count = 0;
    std::vector<audiodev::ModuleEntry> entries;
    if (!ReadModuleState(stateFile, &entries)) {
        return AUDIODEV_E_PARAM;
    }
    LoopLock lock(m->loop);
    uint32_t n = 0;
    for (const audiodev::ModuleEntry &e : entries) {
        if (e.sink != (flow == AUDIODEV_FLOW_RENDER) || e.endpoint.size() >= AUDIODEV_NAME_LEN) {
            continue;
        }
        AudioDevEndpoint present;
        const int32_t rc = Lookup(m, e.endpoint.c_str(), &present);
        if (rc == AUDIODEV_OK) {
            continue;
        }
        if (rc != AUDIODEV_E_NOT_FOUND) {
            return rc;
        }
        if (n < capacity) {
            AudioDevEndpoint &out = list[n];
            std::memset(&out, 0, sizeof(out));
            std::snprintf(out.name, sizeof(out.name), "%s", e.endpoint.c_str());
            std::snprintf(out.description, sizeof(out.description), "%s", e.description.c_str());
            out.flow = flow;
            out.state = AUDIODEV_STATE_DISABLED;
        }
        ++n;
    }
    *count = n;
    return AUDIODEV_OK;
}
