// Whether other programs use a sink: every change of a sink, source or stream reads the server's
// sources and streams again on the watch's loop thread; the answer is kept in an atomic for the
// data paths that ask it every period.
#include "vyra_audiodev_use.h"

#include <unistd.h>

#include <atomic>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "audiodev_loop.h"
#include "audiodev_use_internal.h"

using audiodev::LoopLock;

struct AudioDevUseWatch {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    std::string sink;
    AudioDevUse use = AUDIODEV_USE_PLAYED;
    AudioDevUseFunc handler = nullptr;
    void *user = nullptr;
    std::string pid;  // this process's, as its clients give it to the server
    std::atomic<int32_t> inUse{0};
    bool answered = false;  // the first answer was given

    // One reading of the server, on the loop thread. A change during a reading reads again once
    // it is over: the reading that follows the last change decides.
    int pending = 0;               // list operations of the reading not yet ended
    bool again = false;
    uint64_t started = 0;          // readings begun, and the number of the last one that gave an answer
    uint64_t answeredReading = 0;
    uint32_t sinkIndex = PA_INVALID_INDEX;
    std::map<uint32_t, audiodev::UseSource> sources;
    std::vector<audiodev::UseStream> streams;
};

namespace {

// A stream of another program: its client is not a module of the server, and that client's
// process is not this one (a client that names no process is not this process's either).
bool OfOthers(const AudioDevUseWatch *w, uint32_t client, pa_proplist *props)
{
    if (client == PA_INVALID_INDEX) {
        return false;
    }
    const char *pid = props != nullptr ? pa_proplist_gets(props, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    return pid == nullptr || w->pid != pid;
}

void ReadServer(AudioDevUseWatch *w);

void Answer(AudioDevUseWatch *w, int32_t used)
{
    const int32_t before = w->inUse.exchange(used);
    const bool first = !w->answered;
    w->answered = true;
    if ((first || before != used) && w->handler != nullptr) {
        w->handler(used, w->user);
    }
    pa_threaded_mainloop_signal(w->loop, 0);
}

// The end of one list operation; the last one of a reading decides the answer.
void OneDone(AudioDevUseWatch *w)
{
    if (--w->pending > 0) {
        return;
    }
    if (w->again) {
        ReadServer(w);
        return;
    }
    w->answeredReading = w->started;
    Answer(w, audiodev::DecideUse(w->use, w->sinkIndex, w->sources, w->streams));
}

void OnSink(pa_context *, const pa_sink_info *info, int eol, void *user)
{
    auto *w = static_cast<AudioDevUseWatch *>(user);
    if (eol == 0 && info != nullptr) {
        w->sinkIndex = info->index;
        return;
    }
    OneDone(w);  // the end of the list, or no sink of that name
}

void OnSource(pa_context *, const pa_source_info *info, int eol, void *user)
{
    auto *w = static_cast<AudioDevUseWatch *>(user);
    if (eol == 0 && info != nullptr) {
        audiodev::UseSource &s = w->sources[info->index];
        s.name = info->name != nullptr ? info->name : "";
        const char *master = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_MASTER_DEVICE);
        s.master = master != nullptr ? master : "";
        s.monitorOf = info->monitor_of_sink;
        return;
    }
    OneDone(w);
}

void OnSinkInput(pa_context *, const pa_sink_input_info *info, int eol, void *user)
{
    auto *w = static_cast<AudioDevUseWatch *>(user);
    if (eol == 0 && info != nullptr) {
        w->streams.push_back({info->sink, info->corked != 0, OfOthers(w, info->client, info->proplist)});
        return;
    }
    OneDone(w);
}

void OnSourceOutput(pa_context *, const pa_source_output_info *info, int eol, void *user)
{
    auto *w = static_cast<AudioDevUseWatch *>(user);
    if (eol == 0 && info != nullptr) {
        w->streams.push_back({info->source, info->corked != 0, OfOthers(w, info->client, info->proplist)});
        return;
    }
    OneDone(w);
}

// Starts a reading; the operations' callbacks run on the loop thread in the order asked.
void ReadServer(AudioDevUseWatch *w)
{
    w->again = false;
    ++w->started;
    w->sinkIndex = PA_INVALID_INDEX;
    w->sources.clear();
    w->streams.clear();
    std::vector<pa_operation *> ops;
    ops.push_back(pa_context_get_sink_info_by_name(w->context, w->sink.c_str(), OnSink, w));
    if (w->use == AUDIODEV_USE_PLAYED) {
        ops.push_back(pa_context_get_sink_input_info_list(w->context, OnSinkInput, w));
    } else {
        ops.push_back(pa_context_get_source_info_list(w->context, OnSource, w));
        ops.push_back(pa_context_get_source_output_info_list(w->context, OnSourceOutput, w));
    }
    for (pa_operation *op : ops) {
        if (op != nullptr) {
            ++w->pending;
            pa_operation_unref(op);
        }
    }
    // Nothing asked (the connection is ending): the state callback gives the answer.
}

// A reading now, or once the one under way is over.
void Refresh(AudioDevUseWatch *w)
{
    if (w->pending > 0) {
        w->again = true;
    } else {
        ReadServer(w);
    }
}

void OnChange(pa_context *, pa_subscription_event_type_t, uint32_t, void *user)
{
    Refresh(static_cast<AudioDevUseWatch *>(user));
}

void OnState(pa_context *c, void *user)
{
    auto *w = static_cast<AudioDevUseWatch *>(user);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && w->answered) {
        Answer(w, 0);  // the server went, and every stream with it
    }
    pa_threaded_mainloop_signal(w->loop, 0);
}

void OnSubscribed(pa_context *, int, void *user)
{
    pa_threaded_mainloop_signal(static_cast<AudioDevUseWatch *>(user)->loop, 0);
}

}  // namespace

int32_t audiodev::DecideUse(AudioDevUse use, uint32_t sinkIndex, const std::map<uint32_t, UseSource> &sources,
                            const std::vector<UseStream> &streams)
{
    if (sinkIndex == PA_INVALID_INDEX) {
        return 0;
    }
    std::set<uint32_t> fed;  // the sources the sink feeds, for a recording
    if (use == AUDIODEV_USE_RECORDED) {
        std::set<std::string> names;
        for (const auto &s : sources) {
            if (s.second.monitorOf == sinkIndex) {
                fed.insert(s.first);
                names.insert(s.second.name);
            }
        }
        // Each pass takes the sources remapped from those found so far; a pass that finds none
        // ends it, so a chain (or a loop) of any length ends.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto &s : sources) {
                if (fed.count(s.first) == 0 && !s.second.master.empty() && names.count(s.second.master) != 0) {
                    fed.insert(s.first);
                    names.insert(s.second.name);
                    grew = true;
                }
            }
        }
    }
    for (const UseStream &s : streams) {
        const bool on = use == AUDIODEV_USE_PLAYED ? s.device == sinkIndex : fed.count(s.device) != 0;
        if (on && !s.corked && s.others) {
            return 1;
        }
    }
    return 0;
}

extern "C" AudioDevUseWatch *AudioDevUseWatchOpen(const char *sink, AudioDevUse use, AudioDevUseFunc handler,
                                                  void *user, int32_t *error)
{
    int32_t dummy = 0;
    int32_t *err = error != nullptr ? error : &dummy;
    if (sink == nullptr || sink[0] == '\0' || (use != AUDIODEV_USE_PLAYED && use != AUDIODEV_USE_RECORDED)) {
        *err = AUDIODEV_E_PARAM;
        return nullptr;
    }
    auto *w = new (std::nothrow) AudioDevUseWatch;
    if (w == nullptr) {
        *err = AUDIODEV_E_PARAM;
        return nullptr;
    }
    w->sink = sink;
    w->use = use;
    w->handler = handler;
    w->user = user;
    w->pid = std::to_string(getpid());
    *err = AUDIODEV_E_CONNECT;
    if (!audiodev::StartLoop("audiodev_use", &w->loop, &w->context)) {
        AudioDevUseWatchClose(w);
        return nullptr;
    }
    bool ready = false;
    {
        LoopLock lock(w->loop);
        pa_context_set_state_callback(w->context, OnState, w);
        if (audiodev::ConnectContext(w->loop, w->context)) {
            // Subscribed before the first reading: a change meanwhile is read again after it.
            pa_context_set_subscribe_callback(w->context, OnChange, w);
            pa_operation *op = pa_context_subscribe(
                w->context,
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                    PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                    PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
                OnSubscribed, w);
            const int64_t deadline = audiodev::ServerDeadline();
            if (audiodev::WaitOperation(w->loop, w->context, op, deadline)) {
                Refresh(w);
                while (!w->answered && pa_context_get_state(w->context) == PA_CONTEXT_READY &&
                       audiodev::Wait(w->loop, w->context, deadline)) {
                }
                ready = w->answered && pa_context_get_state(w->context) == PA_CONTEXT_READY;
            }
        }
    }
    if (!ready) {
        AudioDevUseWatchClose(w);
        return nullptr;
    }
    *err = AUDIODEV_OK;
    return w;
}

int32_t AudioDevUseWatchReadNow(AudioDevUseWatch *w)
{
    if (w == nullptr || w->loop == nullptr) {
        return 0;
    }
    LoopLock lock(w->loop);
    if (pa_context_get_state(w->context) != PA_CONTEXT_READY) {
        return 0;
    }
    // The reading under way may have begun before what the caller made: the next one decides.
    const uint64_t wanted = w->started + 1;
    Refresh(w);
    const int64_t deadline = audiodev::ServerDeadline();
    while (w->answeredReading < wanted && pa_context_get_state(w->context) == PA_CONTEXT_READY &&
           audiodev::Wait(w->loop, w->context, deadline)) {
    }
    return w->inUse.load();
}

extern "C" int32_t AudioDevUseWatchInUse(AudioDevUseWatch *watch)
{
    return watch != nullptr ? watch->inUse.load() : 0;
}

extern "C" void AudioDevUseWatchClose(AudioDevUseWatch *w)
{
    if (w == nullptr) {
        return;
    }
    if (w->loop != nullptr) {
        pa_threaded_mainloop_lock(w->loop);
        if (w->context != nullptr) {
            pa_context_set_state_callback(w->context, nullptr, nullptr);
            pa_context_set_subscribe_callback(w->context, nullptr, nullptr);
            pa_context_disconnect(w->context);
            pa_context_unref(w->context);
            w->context = nullptr;
        }
        pa_threaded_mainloop_unlock(w->loop);
        pa_threaded_mainloop_stop(w->loop);
        pa_threaded_mainloop_free(w->loop);
        w->loop = nullptr;
    }
    delete w;
}
