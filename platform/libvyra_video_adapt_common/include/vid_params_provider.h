/*
 * Default parameter blocks of the hardware encoder and its video pre-processing, by memory kind.
 *
 * The blocks are made over oneVPL's parameter records, which come with the encoder's oneVPL
 * support; until then the getters answer "no defaults" (null) and the encoder goes on with the
 * parameters it fills itself. AsyncInitDefaultParams, asked at start-up when the engine preloads
 * hardware encoder resources, records the request.
 */
#ifndef VID_PARAMS_PROVIDER_H
#define VID_PARAMS_PROVIDER_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "libvyra_video_adapt_common_export.h"

/* Memory kind of an encoder session and its surfaces. */
enum TagMemType : uint32_t {
    MEM_TYPE_SYSTEM = 0,       /* system memory */
    MEM_TYPE_VIDEO = 1,        /* video memory */
    MEM_TYPE_VIDEO_SHARED = 2, /* video memory shared with the capturer */
};

/* The encode block (oneVPL video parameters with their extension buffers, among them the bit-rate
 * controller) and the pre-processing block; defined with the encoder's oneVPL support. */
struct VidEncParamsBlock;
struct VidVppParamsBlock;

class VYRA_VIDEO_ADAPT_COMMON_API VidParamsProviderFactory {
public:
    /* Starts preparing the default blocks in the background. */
    void AsyncInitDefaultParams();
    /* Times AsyncInitDefaultParams was asked. */
    uint32_t InitRequests() const;
    /* A fresh copy of the default block for memType, or null when there is none. */
    std::shared_ptr<VidEncParamsBlock> GetDefaultEncParams(TagMemType memType);
    std::shared_ptr<VidVppParamsBlock> GetDefaultVppParams(TagMemType memType);

private:
    std::atomic<uint32_t> m_initRequests{0};
};

VYRA_VIDEO_ADAPT_COMMON_API extern VidParamsProviderFactory g_paramsProviderFactory;

#endif
