// Inside the software H.264 encoder: the encoder library's calls, the output dispatch shared by
// the plug-in's encoders, and small helpers of the encoder's files.
#ifndef H264_SW_INTERNAL_H
#define H264_SW_INTERNAL_H

#include <cstdint>
#include <functional>

#include "iqv264e.h"

/* The library's calls, bound by name on first use; an entry point that does not resolve fails
 * the call (-1). */
int LibCreate(void **handle, IQV264E_INIT_PARAM *init);
int LibControl(void *handle, IQV264E_CTRL_PARAM *ctrl);
int LibFrameControl(void *handle, IQV264E_OUTARGS *out, IQV264E_FC_INFO *fc);
int LibEncode(void *handle, IQV264E_INARGS *in, IQV264E_OUTARGS *out);
int LibDelete(void *handle);

/* The output dispatch: which encoder gets the NAL units of a channel. An entry present for the
 * channel is kept. */
using H264SeOutputEntry = std::function<void(uint64_t, IQV264E_NAL *)>;
void H264SeDispatchAdd(uint32_t channel, H264SeOutputEntry entry);
void H264SeDispatchRemove(uint32_t channel);

inline uint32_t AlignUp16(uint32_t v)
{
    return (v + 15u) & ~15u;
}

#endif
