// The settings face of the layer: the camera cut-out (electronic pan-tilt-zoom) of an input as
// the graph library keeps it, its boundary state, and the overlay ("viblend") record the library
// hands to the service through the overlay callback.
#ifndef OSV_EPTZ_H
#define OSV_EPTZ_H

#include <cstdint>

#include "osv_eptz_entry.h"
#include "vlink_records.h"
#include "vyra_os_sem.h"

#define OSV_EPTZ_FRAME_W 3840u
#define OSV_EPTZ_FRAME_H 2160u
#define OSV_EPTZ_SLAVE_PORT 67u
#define OSV_OVERLAY_SLOT_NUM 15u
#define OSV_OVERLAY_TIME_LEN 64u
#define OSV_OVERLAY_HEAD_LEN 40u
#define OSV_OVERLAY_BUFF_TYPE 21u
#define OSV_CAP_MOV_NUM 3u

#define OSV_MSG_EPTZ_PAN_TILT 0xA00Bu
#define OSV_MSG_EPTZ_ZOOM 0xA00Cu
#define OSV_MSG_EPTZ_MOVE 0xA00Fu
#define OSV_MSG_EPTZ_MOVE_SPEED 0xA010u
#define OSV_MSG_DEC_ANTI_JITTER 0xA013u
#define OSV_MSG_OVERLAY_CFG 0xA008u

// The overlay configuration as the library hands it over: a packed little-endian head of 40
// bytes, then dataLen bytes of picture data.
#pragma pack(push, 1)
struct OsvOverlayCfg {
    uint8_t enable;
    uint8_t refreshData;
    uint8_t refreshParam;
    uint8_t reserved;
    uint32_t id;
    uint32_t overlayType;
    uint32_t w;
    uint32_t h;
    uint32_t L;
    uint32_t T;
    uint32_t R;
    uint32_t B;
    uint32_t dataLen;
};
#pragma pack(pop)
static_assert(sizeof(OsvOverlayCfg) == OSV_OVERLAY_HEAD_LEN, "overlay head is 40 bytes");

// The first eleven fields of an overlay configuration, as a slot keeps them.
struct OsvOverlayParam {
    uint8_t enable;
    uint8_t refreshData;
    uint8_t refreshParam;
    uint8_t reserved;
    uint32_t id;
    uint32_t overlayType;
    uint32_t w;
    uint32_t h;
    uint32_t L;
    uint32_t T;
    uint32_t R;
    uint32_t B;
};

struct OsvCapMovParam {
    uint32_t MovType;
    uint32_t MovSpeed;
};

struct OsvRollMidCapParam {
    uint32_t Run;
    uint32_t NewCap;
    uint32_t MovSpeed;
    uint32_t Rf1;
    uint32_t Rf2;
    uint32_t Rf3;
    uint32_t Width;
    uint32_t Height;
    uint32_t RectL;
    uint32_t RectT;
    uint32_t RectR;
    uint32_t RectB;
    char srcAddr[3][1024];
};

struct OsvViblendCfg {
    uint32_t overlayVi;
    uint32_t reserved;
    uint32_t overlayCfgCnt;
    OsvOverlayParam overlayParam[OSV_OVERLAY_SLOT_NUM];
    char cfgTime[OSV_OVERLAY_TIME_LEN];
    OsSem sem[3];
    OsvCapMovParam capMov[OSV_CAP_MOV_NUM];
    OsvRollMidCapParam rollMidCap;
};

// Layer-level cut-out operations on the graph library.
int OSV_GetEptzRect(unsigned viPort, tagVyraVideoRect *rect);
int OSV_GetCurrentLocation(unsigned viPort, tagVyraVideoRect *rect);
int OSV_SetEptzMove(unsigned viPort, uint32_t move);
int OSV_SetEptzMoveSpeed(unsigned viPort, uint32_t speed);

// Where the terminal model comes from (the device-management client unless a test sets one), and
// forgetting a model once read.
using OsvTermModelSource = const char *(*)();
void OsvSetTermModelSource(OsvTermModelSource source);
void OsvResetTermModel();


// The overlay record.
int OsvInitViblendCfg();
int OsvSetOverlayConfig(uint32_t inEngNo, const OsvOverlayCfg *cfg);
const OsvOverlayParam *OsvGetOverlayParamByIdx(uint32_t index);
// A copy of slot index taken under the record's lock (all zero for an index out of range).
OsvOverlayParam OsvCopyOverlayParam(uint32_t index);
uint32_t OsvGetOverlayVi();
uint32_t OSV_GetOverlayCfgCnt();
void VlinkAddOverlayCfgCnt();
void OSV_UpdateOverlayCfgTime();
void OSV_GetOverlayCfgTime(char *dest, uint32_t size);
const OsvCapMovParam *OsvGetCapMovParamByIdx(uint32_t index);
const OsvRollMidCapParam *OsvGetRollMidCapParam();
OsvViblendCfg *OsvGetViblendCfg();

#endif
