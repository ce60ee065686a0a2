/*
 * Default parameter blocks of the hardware encoder and its video pre-processing, by memory kind.
 *
 * Each getter call makes a fresh block over oneVPL's parameter records, its extension list
 * pointing into the block itself. The encode block carries a bit-rate controller when the encoder
 * plug-in has registered a controller factory: one new controller per block, so two channels
 * never share rate-control state; the controller ends with its block. AsyncInitDefaultParams,
 * asked at start-up when the engine preloads hardware encoder resources, records the request
 * (the blocks are cheap to make on demand).
 */
#ifndef VID_PARAMS_PROVIDER_H
#define VID_PARAMS_PROVIDER_H

#include <vpl/mfxbrc.h>
#include <vpl/mfxstructures.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "libvyra_video_adapt_common_export.h"

/* Memory kind of an encoder session and its surfaces. */
enum TagMemType : uint32_t {
    MEM_TYPE_SYSTEM = 0,       /* system memory */
    MEM_TYPE_VIDEO = 1,        /* video memory */
    MEM_TYPE_VIDEO_SHARED = 2, /* video memory shared with the capturer */
};

/* A bit-rate controller for one encode block: fills the block's "EBRC" buffer and answers the
 * controller (null: none made); the destroy call ends it. */
typedef void *(*VidBrcControllerCreateFn)(mfxExtBRC *buffer);
typedef void (*VidBrcControllerDestroyFn)(void *controller);

/* The encode block: video parameters whose extension list holds the coding options and, with a
 * controller, the "EBRC" buffer. Not copyable: the list points into the block. */
struct VYRA_VIDEO_ADAPT_COMMON_API VidEncParamsBlock {
    VidEncParamsBlock();
    ~VidEncParamsBlock();
    VidEncParamsBlock(const VidEncParamsBlock &) = delete;
    VidEncParamsBlock &operator=(const VidEncParamsBlock &) = delete;

    mfxVideoParam param;
    mfxExtCodingOption codingOption;
    mfxExtCodingOption2 codingOption2;
    mfxExtCodingOption3 codingOption3;
    mfxExtBRC extBrc;
    mfxExtBuffer *extList[4];
    void *controller;
    VidBrcControllerDestroyFn destroyController;
};

/* The pre-processing block: video parameters with the list of filters not to use. */
struct VYRA_VIDEO_ADAPT_COMMON_API VidVppParamsBlock {
    VidVppParamsBlock();
    VidVppParamsBlock(const VidVppParamsBlock &) = delete;
    VidVppParamsBlock &operator=(const VidVppParamsBlock &) = delete;

    mfxVideoParam param;
    mfxExtVPPDoNotUse doNotUse;
    mfxU32 doNotUseList[4];
    mfxExtBuffer *extList[1];
};

class VYRA_VIDEO_ADAPT_COMMON_API VidParamsProviderFactory {
public:
    /* Starts preparing the default blocks in the background. */
    void AsyncInitDefaultParams();
    /* Times AsyncInitDefaultParams was asked. */
    uint32_t InitRequests() const;
    /* A fresh copy of the default block for memType, or null when there is none. */
    std::shared_ptr<VidEncParamsBlock> GetDefaultEncParams(TagMemType memType);
    std::shared_ptr<VidVppParamsBlock> GetDefaultVppParams(TagMemType memType);
    /* The encoder plug-in's controller factory (null calls: none); blocks made before keep
     * theirs. */
    void SetBrcControllerFactory(VidBrcControllerCreateFn create, VidBrcControllerDestroyFn destroy);

private:
    std::atomic<uint32_t> m_initRequests{0};
    std::mutex m_factoryMutex;
    VidBrcControllerCreateFn m_createController = nullptr;
    VidBrcControllerDestroyFn m_destroyController = nullptr;
};

VYRA_VIDEO_ADAPT_COMMON_API extern VidParamsProviderFactory g_paramsProviderFactory;

#endif
