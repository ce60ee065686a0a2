/*
 * The oneVPL dispatcher as this library opens it at run time ("libvpl.so.2"): the calls of the
 * hardware probe and of the hardware encoder's session helpers, in one table. A machine without
 * the dispatcher gets a null table and no hardware encoding.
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
} VyraVplTable;

/* The table, filled on first use; null when the dispatcher or one of its calls is missing. */
VYRA_VIDEO_ADAPT_COMMON_API const VyraVplTable *VyraVplGetTable(void);

#ifdef __cplusplus
}
#endif

#endif
