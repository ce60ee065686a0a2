/*
 * The screen, layout and view records of the media-control client: what every screen of the
 * device shows (a tree of layouts whose nodes hold views of streams or application windows),
 * layout requests, the available and triple-screen layouts, and the bodies of the view requests.
 * Pointers inside a record own what they point to; the records the library hands out are
 * released with its free calls.
 */
#ifndef VYRA_MEDIACONTROL_LAYOUT_TYPES_H
#define VYRA_MEDIACONTROL_LAYOUT_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_mediacontrol_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t VyraMediaLayoutMode; /* 0 to 3840; 256 marks a node that holds only content */
typedef int32_t VyraMediaViewType;   /* 0 to 1282 */
typedef int32_t VyraMediaDisplayAttr; /* 0 to 3 */
typedef int32_t VyraMediaViewAppType; /* 1: meeting-room applications of other vendors */

#define VYRA_MEDIA_LAYOUT_MODE_CONTENT 256
#define VYRA_MEDIA_LAYOUT_MODE_MAX 3840
#define VYRA_MEDIA_VIEW_TYPE_MAX 1282
#define VYRA_MEDIA_MAX_BACKGROUND_VIEWS 1000
/* Layout trees deeper than this (the screen's own layout is level 1) are refused. */
#define VYRA_MEDIA_MAX_LAYOUT_DEPTH 32
/* Screen information holding more layout nodes than this (all screens together) is refused. */
#define VYRA_MEDIA_MAX_LAYOUT_NODES 4096

typedef struct VyraMediaScaleSize {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} VyraMediaScaleSize;

typedef struct VyraMediaApplicationInfo {
    char *packageName; /* owned, may be null */
    char *className;   /* owned, may be null */
} VyraMediaApplicationInfo;

typedef struct VyraMediaViewAttr {
    VyraMediaViewType viewType;
    int32_t scaleMode; /* 0 to 3 */
    int32_t horizontalOff;
    int32_t verticalOff;
    int32_t horizontalFactor;
    int32_t verticalFactor;
} VyraMediaViewAttr;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaViewAttr) == 24, "VyraMediaViewAttr size");

typedef struct VyraMediaViewInfo {
    VyraMediaViewAttr viewAttr;
    uint32_t streamId;
    uint8_t isLocked : 1;
    uint8_t isDisplayReady : 1; /* read, never written */
    uint8_t reserved : 6;
} VyraMediaViewInfo;

typedef struct VyraMediaLayoutContent {
    VyraMediaScaleSize scaleSize;
    VyraMediaDisplayAttr displayAttr;
    uint32_t displayRestriction;
    int32_t renderMode; /* 0 or 1 */
    VyraMediaApplicationInfo applicationInf;
    int32_t taskId;
    VyraMediaViewInfo viewInfo;
} VyraMediaLayoutContent;

/* One node of a layout tree: content, or a large sub-layout and a grid of sub-layouts. The grid
 * is maxGridRow row arrays of maxGridColumn cells; the first gridNum cells in row-major order are
 * present, the others null. */
typedef struct tagVyraMediaLayout {
    uint32_t viewId;
    VyraMediaLayoutMode mode;
    struct tagVyraMediaLayout *largeLayout;
    uint8_t maxGridRow;
    uint8_t maxGridColumn;
    uint8_t gridNum;
    struct tagVyraMediaLayout ***gridLayout;
    VyraMediaLayoutContent *content;
} VyraMediaLayout;

typedef struct VyraMediaScreen {
    uint32_t screenId;
    uint32_t screenWidth;
    uint32_t screenHeight;
    uint8_t isSwitched : 1;
    uint8_t isCloned : 1;
    uint8_t isEnable : 1;
    uint8_t isOperable : 1;
    uint8_t canSwitch : 1;
    uint8_t reserved : 3;
    VyraMediaLayout foregroundLayout;
    VyraMediaLayout *floatingLayout;
} VyraMediaScreen;

typedef struct VyraMediaBackgroundView {
    uint32_t streamId;
    VyraMediaViewType viewType;
    VyraMediaApplicationInfo applicationInf;
    int32_t taskId;
} VyraMediaBackgroundView;

typedef struct VyraMediaScreenInfo {
    VyraMediaScreen *primaryScreen;
    VyraMediaScreen *secondaryScreen;
    int32_t backgroundViewCount;
    VyraMediaBackgroundView *backgroundView;
} VyraMediaScreenInfo;

/* A layout request: its mode and its JSON text (owned). */
typedef struct VyraMediaLayoutRequest {
    VyraMediaLayoutMode mode;
    int32_t reserved;
    char *json;
} VyraMediaLayoutRequest;

typedef struct VyraMediaAvailableModeInfo {
    uint32_t mode;
    uint8_t isEnable;
    uint32_t viewCount;
    VyraMediaViewInfo *contentInfo; /* viewCount views, null when there are none */
} VyraMediaAvailableModeInfo;

typedef struct VyraMediaAvailableLayoutInfo {
    uint32_t screenId;
    uint32_t modeCount;
    VyraMediaAvailableModeInfo *availableModeInfo;
    uint32_t userDefineLayoutCount;
    VyraMediaAvailableModeInfo *userDefineLayout;
} VyraMediaAvailableLayoutInfo;

/* A layout of a three-screen peer; also sent in the triple-screen view request. */
#define VYRA_MEDIA_TRIPLE_VIEW_SLOTS 32u
typedef struct VyraMediaTripleViewSlot {
    uint32_t viewType;
    uint8_t reserved[28]; /* sent as the caller filled it */
} VyraMediaTripleViewSlot;
typedef struct VyraMediaTripleScreenInfo {
    uint32_t layoutMode;
    uint32_t viewCount; /* may exceed the slots */
    VyraMediaTripleViewSlot views[VYRA_MEDIA_TRIPLE_VIEW_SLOTS];
} VyraMediaTripleScreenInfo;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaTripleScreenInfo) == 1032, "VyraMediaTripleScreenInfo size");

/* How a stream's view is drawn, as the view attribute request carries it. */
typedef struct VyraMediaViewAttribute {
    VyraMediaViewAttr attr;
    uint8_t reserved0[12];
    uint8_t isSelectScreen;
    uint8_t reserved1[3];
    uint32_t screenId;
} VyraMediaViewAttribute;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaViewAttribute) == 44, "VyraMediaViewAttribute size");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaViewAttribute, isSelectScreen) == 36, "isSelectScreen");
VYRA_MEDIA_STATIC_ASSERT(offsetof(VyraMediaViewAttribute, screenId) == 40, "screenId");

/* One byte per output capability of the service, each 0 or 1. */
typedef struct VyraMediaOutputCapabilities {
    uint8_t capability[5];
} VyraMediaOutputCapabilities;
VYRA_MEDIA_STATIC_ASSERT(sizeof(VyraMediaOutputCapabilities) == 5, "VyraMediaOutputCapabilities size");

typedef enum VyraMediaOutputPolicy {
    VYRA_MEDIA_OUTPUT_POLICY_FIXED = 0,
    VYRA_MEDIA_OUTPUT_POLICY_LARGE_SMALL = 1,
    VYRA_MEDIA_OUTPUT_POLICY_CLONE = 2,
    VYRA_MEDIA_OUTPUT_POLICY_SINGLE = 3,
    VYRA_MEDIA_OUTPUT_POLICY_AUX_PRIORITY = 4,
    VYRA_MEDIA_OUTPUT_POLICY_NONE = 5
} VyraMediaOutputPolicy;

/* An application window; the names belong to the caller. */
typedef struct VyraMediaApplicationTask {
    const char *packageName;
    const char *className;
    int32_t taskId;
} VyraMediaApplicationTask;

#ifdef __cplusplus
}
#endif

#endif /* VYRA_MEDIACONTROL_LAYOUT_TYPES_H */
