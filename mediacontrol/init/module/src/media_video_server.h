// The binding of the video client: notifications of the video service handed to the server
// task and turned into calls on the media objects they concern.
#ifndef MEDIA_VIDEO_SERVER_H
#define MEDIA_VIDEO_SERVER_H

#include <cstddef>
#include <cstdint>
#include <string>

// The name of the shared-memory queue server the clients attach to ("" until the plug-in is loaded).
void SetQueueServerName(const std::string &name);
const std::string &QueueServerName();

// The little-endian word at offset of a notification record, read without alignment.
uint32_t MediaNotifyWord(const void *data, size_t offset);

// The video client's notification function: runs on the client's task and returns once the
// server task has handled the notification (or the hand-over gave up).
int VideoCallBack(uint32_t eventId, void *data, uint32_t length);
// Runs the handler of one notification; on the server task.
void OnVideoCallBack(uint32_t eventId, const void *data, uint32_t length);

#endif
