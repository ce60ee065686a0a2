// Inside the service start-up: the table the start list copies from and the seams the tests
// reach the start-up through.
#ifndef VIDEO_SERVICE_INTERNAL_H
#define VIDEO_SERVICE_INTERNAL_H

#include <cstdint>
#include <string>

#include "vyra_video_service.h"

namespace tinyxml2 {
class XMLDocument;
}

TASK_INFO *VideoServiceStaticTasks();
// The start list's records from a parsed file: the master chip's list, at most max records.
int ReadStartListDoc(const tinyxml2::XMLDocument &doc, TASK_INFO *list, uint32_t max);
// The 1 ms sleep of the queue wait and the 1 s sleeps of the side threads.
void VideoServiceSleepMs(uint32_t ms);
uint32_t VideoServiceStartedTaskCount();
// The OS video layer and the device manager told the terminal (the task main's steps between
// the chip description and the task start).
void VideoServiceInitDevices();

// The terminal type and OS kind the device manager reports (a test may set its own pair).
uint32_t VideoServiceVdmTerminalType();
uint32_t VideoServiceVdmSystemOs();

// ---- Seams for the tests ---------------------------------------------------------------------
using VideoServiceSleepFn = void (*)(uint32_t ms);
VideoServiceSleepFn VideoServiceSeamSetSleep(VideoServiceSleepFn fn);
void VideoServiceSeamClearQueueInit();
// Side threads of COMMON: when set, called with the thread's name instead of starting it;
// a non-zero result is what the thread creation answers.
using VideoServiceThreadStartFn = int (*)(const char *name);
VideoServiceThreadStartFn VideoServiceSeamSetThreadStart(VideoServiceThreadStartFn fn);
void VideoServiceSeamSetStartedCount(uint32_t count);
void VideoServiceSeamResetReady();
// What the device manager reports as terminal type and OS kind (201 and 2 on this platform).
void VideoServiceSeamSetVdmTerminal(uint32_t terminalType, uint32_t systemOs);

#endif
