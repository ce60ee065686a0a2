// The camera entry points of the layer that the input/output logic calls, over its own records:
// this header carries none of the graph library's records, so the logic's sources can include it.
#ifndef OSV_EPTZ_ENTRY_H
#define OSV_EPTZ_ENTRY_H

#include <cstdint>

// The boundary flags of a cut-out, each 1 or 0.
struct TagOsSEptzState {
    uint32_t isLeft;
    uint32_t isTop;
    uint32_t isRight;
    uint32_t isBottom;
    uint32_t isZoomMax;
    uint32_t isZoomMin;
};

// The cut-out operations these build on. rect and ltrb: left, top, right, bottom.
int OSV_SetEptzRect(unsigned viPort, const uint32_t *rect, uint32_t force);
int OsvGetCurrentLocationLtrb(unsigned viPort, uint32_t *ltrb);
int OSV_GetEptzBoundaryState(unsigned viPort, TagOsSEptzState *state);

// Pan/tilt and zoom for the slave's camera; decoder anti-jitter locally and on the slave.
int OsvSetEptzPanTiltParam(unsigned viPort, uint32_t value);
int OsvSetEptzZoomParam(unsigned viPort, uint32_t value);
// location: non-null when the caller has a cut-out (the move then goes to the slave only).
int OsvSetEptzMoveCmd(unsigned viPort, const void *location, uint32_t move);
int OsvSetEptzSpeedCmd(unsigned viPort, uint32_t speed);
int OsvSetDecAntiJitterSwitch(uint32_t decPort, uint32_t status);
int OsvNotifyWindowDestroyed(uint32_t voPort, uintptr_t winHandle);
// Over the logic's own records (its cut-out record with the window in the first entry, its six
// boundary flags) and pass-throughs: each checks that the layer is initialised and calls the
// layer's operation (OSV_SetEptzRect, OSV_GetCurrentLocation, OSV_GetEptzBoundaryState, the run
// control's camera swap and encoder error).
struct tagOS_S_CUTOUT;
struct tagVIO_S_EPTZ_STATE;
int OsvSetCutoutSrcRect(unsigned viPort, const tagOS_S_CUTOUT *cutout);
// On success the record holds one entry: the window, its flag word cleared.
int OsvGetCutoutLocation(unsigned viPort, tagOS_S_CUTOUT *cutout);
int OsvGetEptzBoundaryFlags(unsigned viPort, tagVIO_S_EPTZ_STATE *state);
int OsvChangeCameraStatus(unsigned viPort, uint32_t enableOpen);
int OsvReportEncError(unsigned encPort, int error);
// Display parameters of an output port, passed on unchanged (no initialisation check).
int OsvSetDispParam(uint32_t voPort, uint32_t p1, uint32_t p2, uint32_t p3);
// Absolute pan/tilt/zoom values cannot be read back: always 1.
int OsvGetEptzAbsParam();
// Nothing else to do on this layer for the next two: 0.
int OS_GetCurrentCamera();
int OS_NotifyPrivacyCoverReady();
// Does nothing.
void SetSlaveRealTimeCalibrateState();

#endif
