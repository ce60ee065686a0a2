// The SEC6 objects of stream processing: one encoder per send channel and one decoder per
// receive channel, constructed empty when the library is loaded and living for the process.
// Their working memory is made when a channel initialises them.
#ifndef SEC6_OBJECTS_H
#define SEC6_OBJECTS_H

#include <cstdint>

#include "sec6_dec_adapt.h"
#include "sec6_enc_adapt.h"

constexpr uint32_t kSec6EncObjects = 12;
constexpr uint32_t kSec6DecObjects = 50;

// Object index of send channel index (below 12), else null.
sec6::JbxvSec6EncAdapt *JBXVStmProcGetOneSec6Chn(uint32_t index);
// Object index of receive channel index (below 50), else null.
sec6::JbxvSec6DecAdapt *JBXVStmProcGetOneSec6DecChn(uint32_t index);
// Stream processing's start: every encoder object back to its empty state.
void JBXVStmProcClearSec6EncObjs();

#endif
