/*
 * The oneVPL dispatcher as this library opens it at run time ("libvpl.so.2"): the calls of the
 * hardware probe, of the hardware encoder's session helpers and of the encoder itself, in one
 * table. A machine without the dispatcher gets a null table and no hardware encoding.
 *
 * For tests the environment variable VYRA_VPL_LIBRARY names another library with the same calls
 * (the oneVPL simulator of the encoder's tests). Only a bare file name is taken, found by the
 * loader's own search; a name with a path is refused and the dispatcher is opened.
 */
#ifndef VYRA_VIDEO_VPL_H
#define VYRA_VIDEO_VPL_H

#include <vpl/mfx.h>

#include "vyra_video_adapt_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VyraVplTable {
    mfxLoader (*Load)(void);
    void (*Unload)(mfxLoader loader);
    mfxConfig (*CreateConfig)(mfxLoader loader);
    mfxStatus (*SetConfigFilterProperty)(mfxConfig config, const mfxU8 *name, mfxVariant value);
    mfxStatus (*CreateSession)(mfxLoader loader, mfxU32 index, mfxSession *session);
    mfxStatus (*Close)(mfxSession session);
    /* The encoder's calls. */
    mfxStatus (*SetFrameAllocator)(mfxSession session, mfxFrameAllocator *allocator);
    mfxStatus (*SyncOperation)(mfxSession session, mfxSyncPoint syncp, mfxU32 wait);
    mfxStatus (*EncodeQuery)(mfxSession session, mfxVideoParam *in, mfxVideoParam *out);
    mfxStatus (*EncodeQueryIOSurf)(mfxSession session, mfxVideoParam *par, mfxFrameAllocRequest *request);
    mfxStatus (*EncodeInit)(mfxSession session, mfxVideoParam *par);
    mfxStatus (*EncodeReset)(mfxSession session, mfxVideoParam *par);
    mfxStatus (*EncodeClose)(mfxSession session);
    mfxStatus (*EncodeGetVideoParam)(mfxSession session, mfxVideoParam *par);
    mfxStatus (*EncodeFrameAsync)(mfxSession session, mfxEncodeCtrl *ctrl, mfxFrameSurface1 *surface,
                                  mfxBitstream *bs, mfxSyncPoint *syncp);
    mfxStatus (*VppQuery)(mfxSession session, mfxVideoParam *in, mfxVideoParam *out);
    mfxStatus (*VppQueryIOSurf)(mfxSession session, mfxVideoParam *par, mfxFrameAllocRequest request[2]);
    mfxStatus (*VppInit)(mfxSession session, mfxVideoParam *par);
    mfxStatus (*VppReset)(mfxSession session, mfxVideoParam *par);
    mfxStatus (*VppClose)(mfxSession session);
    mfxStatus (*RunFrameVPPAsync)(mfxSession session, mfxFrameSurface1 *in, mfxFrameSurface1 *out,
                                  mfxExtVppAuxData *aux, mfxSyncPoint *syncp);
} VyraVplTable;

/* The table, filled on first use; null when the dispatcher or one of its calls is missing. */
VYRA_VIDEO_ADAPT_COMMON_API const VyraVplTable *VyraVplGetTable(void);

#ifdef __cplusplus
}
#endif

#endif
