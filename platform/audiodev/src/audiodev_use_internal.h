// What the tests of the use watch reach beyond its interface.
#ifndef AUDIODEV_USE_INTERNAL_H
#define AUDIODEV_USE_INTERNAL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vyra_audiodev_use.h"

namespace audiodev {

// What one reading of the server holds: its sources by index, and the streams of the kind the
// watch looks at (playback streams for AUDIODEV_USE_PLAYED, record streams otherwise).
struct UseSource {
    std::string name;
    std::string master;  // the source it is remapped from, when the server says
    uint32_t monitorOf;  // the sink it is the monitor of, or PA_INVALID_INDEX
};
struct UseStream {
    uint32_t device;  // the sink a playback stream plays into, the source a record stream reads
    bool corked;
    bool others;      // owned by a client of another process
};

// The answer of a reading: 1 when an uncorked stream of another program plays into the sink
// (sinkIndex, PA_INVALID_INDEX when there is none) or records a source it feeds (its monitor, or
// a source remapped from one it feeds, however deep), else 0.
int32_t DecideUse(AudioDevUse use, uint32_t sinkIndex, const std::map<uint32_t, UseSource> &sources,
                  const std::vector<UseStream> &streams);

}  // namespace audiodev

// Reads the server afresh, after whatever reading is under way, and waits for that reading's
// answer (bounded by the layer's wait for the server); the answer then. What the server held when
// this was called is in it.
int32_t AudioDevUseWatchReadNow(AudioDevUseWatch *watch);

#endif
