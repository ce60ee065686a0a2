// The use watch's answer over what a sound server lists (sources with their masters, streams),
// against a plain search of the same lists: any sources, names, loops of remapped sources and
// streams the server may report.
#include <pulse/def.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audiodev_use_internal.h"

namespace {

// The sources a sink feeds, found one at a time from its monitors.
std::set<uint32_t> Reached(uint32_t sink, const std::map<uint32_t, audiodev::UseSource> &sources)
{
    std::set<uint32_t> reached;
    std::deque<std::string> names;
    for (const auto &s : sources) {
        if (s.second.monitorOf == sink) {
            reached.insert(s.first);
            names.push_back(s.second.name);
        }
    }
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        for (const auto &s : sources) {
            if (s.second.master == name && !name.empty() && reached.insert(s.first).second) {
                names.push_back(s.second.name);
            }
        }
    }
    return reached;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const AudioDevUse use = (data[0] & 1) != 0 ? AUDIODEV_USE_PLAYED : AUDIODEV_USE_RECORDED;
    const uint32_t sink = data[1] == 0xff ? PA_INVALID_INDEX : data[1] & 7u;
    std::map<uint32_t, audiodev::UseSource> sources;
    std::vector<audiodev::UseStream> streams;
    for (size_t i = 2; i + 1 < size; i += 2) {
        const uint8_t a = data[i];
        const uint8_t b = data[i + 1];
        if ((a & 1) != 0) {
            audiodev::UseSource &s = sources[(a >> 1) & 15u];
            s.name = "s" + std::to_string(b & 7u);
            s.master = ((b >> 3) & 7u) == 7u ? std::string() : "s" + std::to_string((b >> 3) & 7u);
            s.monitorOf = (b & 0xc0u) == 0xc0u ? PA_INVALID_INDEX : (a >> 5) & 7u;
        } else {
            streams.push_back({static_cast<uint32_t>(b & 15u), (a & 2) != 0, (a & 4) != 0});
        }
    }
    const int32_t got = audiodev::DecideUse(use, sink, sources, streams);
    int32_t want = 0;
    if (sink != PA_INVALID_INDEX) {
        const std::set<uint32_t> fed = Reached(sink, sources);
        for (const audiodev::UseStream &s : streams) {
            const bool on = use == AUDIODEV_USE_PLAYED ? s.device == sink : fed.count(s.device) != 0;
            want |= (on && !s.corked && s.others) ? 1 : 0;
        }
    }
    if (got != want) {
        __builtin_trap();
    }
    return 0;
}
