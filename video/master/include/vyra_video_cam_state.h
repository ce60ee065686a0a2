/*
 * The state of each vi port's camera, shared by the camera start-up and the camera control: the
 * start-up sets the PTZ flag, whether its initialisation is still owed and whether later plug-ins
 * initialise the camera again; the plug events set the link flag. The lock serialises all control of
 * one camera (initialisation, PTZF commands, preset saving and recall). Every flag is 0 at start;
 * the flags are read without the lock, so they are read and written as atomic bytes.
 */
#ifndef VYRA_VIDEO_CAM_STATE_H
#define VYRA_VIDEO_CAM_STATE_H

#include <pthread.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_video_config.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t reserved;
    uint8_t isPtzPort;       /* 1: the port was started as a PTZ camera port */
    uint8_t linkUp;          /* 1 after a plug-in, 0 after a plug-out of a camera that is not inner */
    uint8_t bootInitPending; /* 1: the start-up initialisation failed and is still owed */
    uint8_t reinitOnPlug;    /* 1 once the start-up has run: every later plug-in initialises again */
    pthread_mutex_t lock;
} VyraVideoCamStatus;

/* One per vi port, indexed by the port number. */
VYRA_VIDEO_MASTER_API extern VyraVideoCamStatus g_camerasStatus[VIDEO_CAM_PORT_NUM];

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_CAM_STATE_H */
