// The test encoder library's own controls, reached with dlsym("RecordingGet").
#ifndef RECORDING_IQV264E_H
#define RECORDING_IQV264E_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RecordingScript {
    static constexpr uint32_t kMaxBytes = 3110400 + 16; // one unit more than a frame buffer holds
    uint32_t slices = 1;
    uint32_t sliceBytes = 200;
    uint32_t priorities[4] = {0, 0, 0, 0}; // temporal id of pictures 0, 1, 2, 3, 4, ...
    bool withSei = false;                  // SEI and a type-14 unit ahead of each picture
    uint32_t oversizeAt = 0;               // picture number (from 1) whose first unit is too big
    uint32_t dropAtFrameControl = 0;       // frame-control call (from 1) that drops its picture
    uint32_t failAt = 0;                   // picture number (from 1) whose encoding fails, no output
    uint32_t skipAt = 0;                   // picture number (from 1) the library skips: 0, no output
};

struct RecordingControl {
    void (*setScript)(RecordingScript script);
    void (*reset)();
    std::vector<std::string> (*calls)();
    bool (*waitCalls)(size_t count, int ms);
    void (*setGate)(bool open); // closed: Encode waits inside the call
    bool (*waitInEncode)(int ms);
    const uint8_t *(*lastLuma)(); // the luma plane of the last picture encoded
};

extern "C" typedef RecordingControl *(*RecordingGetFunc)(void);

#endif
