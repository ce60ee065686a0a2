// Inside the codec thread pool: the time seam of the keep-alive wait.
#ifndef VIDEO_CODEC_THREAD_POOL_INTERNAL_H
#define VIDEO_CODEC_THREAD_POOL_INTERNAL_H

#include <cstdint>

// The keep-alive wait actually waited for a keep-alive time of ms (null: ms itself).
void CodecPoolSeamSetKeepAliveWait(uint32_t (*fn)(uint32_t ms));

#endif
