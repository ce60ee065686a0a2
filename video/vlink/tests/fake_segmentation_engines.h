// What a test sets and reads of the segmentation engines' stand-ins (fake_segmentation_engines.cpp),
// reached through the library the node opened.
#ifndef FAKE_SEGMENTATION_ENGINES_H
#define FAKE_SEGMENTATION_ENGINES_H

#include <cstdint>

struct FakeEngineControl {
    int createGpu = 2; // MattingCreate(0): no GPU
    int createCpu = 0; // MattingCreate(2), VyraComputingCreateTask
    int init = 0;
    int start = 0;
    int process = 0; // 0 accepted, 101 time-out, other refused
    int stop = 0;
};

struct FakeEngineCounts {
    int create = 0;
    int init = 0;
    int start = 0;
    int process = 0;
    int stop = 0;
    int remove = 0;
    uint32_t lastFrameRate = 0;
    uint32_t lastInputSize = 0;
    char lastPlugin[100] = {};
};

#endif
