// Test-only seam for the engine modules the stream open and close call that are not in this
// build yet: the conference channel and codec set-up of the engine manager and the output port
// plug state. The stream tests script their results and read the calls they saw.
#ifndef IAE_STREAM_SEAM_H
#define IAE_STREAM_SEAM_H

#include <cstdint>
#include <mutex>
#include <vector>

namespace audtest {

struct ConfSeam {
    std::mutex mu;
    uint32_t nextChannel = 1;     // the channel AudCreateChannel hands out
    int32_t createResult = 0;
    int32_t codecResult = 0;
    struct Create {
        uint32_t direct, track;
    };
    std::vector<Create> creates;
    struct Codec {
        bool send;
        uint32_t channel;
        std::vector<uint8_t> desc; // the 56 description bytes
    };
    std::vector<Codec> codecs;
    struct Plug {
        uint32_t adapter, state;
    };
    std::vector<Plug> plugs;
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mu);
        nextChannel = 1;
        createResult = 0;
        codecResult = 0;
        creates.clear();
        codecs.clear();
        plugs.clear();
    }
};
ConfSeam &Conf();

}  // namespace audtest

#endif
