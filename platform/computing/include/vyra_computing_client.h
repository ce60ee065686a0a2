/*
 * The computing engine: tasks that run a plug-in library's inference on input buffers the task
 * hands out, each result given back through the caller's callback on the task's own thread, in
 * the order the buffers were given.
 *
 * A task is made from its parameters (VyraComputingTaskParams: the plug-in's file name, the
 * model, the input size), started, stopped and started again, and destroyed. The plug-in for
 * video, libvyra_computing_video_plugin.so, works out a person mask (one float a pixel, 0.0 to
 * 1.0, at the input size) of a B, G, R picture.
 */
#ifndef VYRA_COMPUTING_CLIENT_H
#define VYRA_COMPUTING_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_computing_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_COMPUTING_OK 0
#define VYRA_COMPUTING_ERR 1
#define VYRA_COMPUTING_NO_TASK 2      /* no task of that id */
#define VYRA_COMPUTING_NO_PLUGIN 3    /* the plug-in cannot be opened or lacks a name */
#define VYRA_COMPUTING_NOT_STARTED 4  /* the task is not started */
#define VYRA_COMPUTING_BUSY 101       /* every input buffer of the task is in use */

/* A task's parameters, 4572 bytes with no pointer: the same record on every platform. */
typedef struct VyraComputingTaskParams {
    char taskName[100];
    char pluginName[100]; /* the plug-in's file name */
    uint32_t version;     /* 1 */
    char modelPath[300];  /* the plug-in's model; a plug-in without one ignores it */
    uint8_t reserved0[2740];
    uint32_t layout[4]; /* the plug-in's input and output layout: 12, 2, 12, 2 for video */
    uint8_t reserved1[1212];
    uint32_t inputSize; /* width in the low 16 bits, height in the high 16 bits */
    uint8_t useEngine;  /* 1: the caller uses this engine */
    uint8_t reserved2[95];
} VyraComputingTaskParams;

/* One buffer: the input the task hands out (VyraComputingGetBuffer), filled and given to
 * VyraComputingInference; in a callback, the result, valid during the call. */
typedef struct VyraComputingBufferParams {
    uint8_t *buffer;
    uint32_t size;     /* bytes in use */
    uint32_t capacity; /* bytes the buffer holds */
    uint8_t flag;      /* 1: filled */
} VyraComputingBufferParams;

/* status 0 with the result, or non-zero (the inference failed; result names the input). */
typedef void (*VyraComputingCallback)(unsigned status, int handle, VyraComputingBufferParams result);

/* 0 ready (again 0 when already); procName 1..63 characters. */
VYRA_COMPUTING_CLIENT_API int VyraComputingClientInit(const char *procName, uint32_t flags);
/* A new task over the plug-in the parameters name: 0 with *taskId (never 0), or a code. inputs
 * and outputs: 1 each; frameRate the caller's rate (1..240). */
VYRA_COMPUTING_CLIENT_API int VyraComputingCreateTask(VyraComputingTaskParams params, uint32_t inputs,
                                                      uint32_t outputs, uint32_t frameRate, uint32_t *taskId);
VYRA_COMPUTING_CLIENT_API int VyraComputingStartTask(uint32_t taskId);
/* Ends the task's thread (no callback runs after it returns); buffers given and not worked on are
 * taken back without a callback. */
VYRA_COMPUTING_CLIENT_API int VyraComputingStopTask(uint32_t taskId);
VYRA_COMPUTING_CLIENT_API int VyraComputingDestroyTask(uint32_t taskId);
/* A free input buffer of the task's input size x 3 bytes: 0, or VYRA_COMPUTING_BUSY. */
VYRA_COMPUTING_CLIENT_API int VyraComputingGetBuffer(uint32_t taskId, VyraComputingBufferParams *buffer);
/* A buffer not used after all. */
VYRA_COMPUTING_CLIENT_API int VyraComputingReturnBuffer(uint32_t taskId, VyraComputingBufferParams buffer);
/* Queues a filled buffer of VyraComputingGetBuffer; callback with the handle taskId later. */
VYRA_COMPUTING_CLIENT_API int VyraComputingInference(VyraComputingBufferParams buffer, uint32_t reserved,
                                                     VyraComputingCallback callback, uint32_t outputs,
                                                     uint32_t taskId);
/* The tasks' share of one processor's time since the last query, in percent. */
VYRA_COMPUTING_CLIENT_API int VyraComputingQueryResourceUsage(uint32_t *percent);
/* New parameters for a stopped task (the plug-in stays). */
VYRA_COMPUTING_CLIENT_API int VyraComputingUpdateTaskParams(uint32_t taskId, VyraComputingTaskParams params);

#ifdef __cplusplus
}
#endif

#endif
