// Inside the media-process client: the notification handler of its task and the seams its
// tests use.
#ifndef MEDIAPROCESS_CLIENT_INTERNAL_H
#define MEDIAPROCESS_CLIENT_INTERNAL_H

#include <stdint.h>

#include "vyra_mediaprocess_client.h"
#include "vyra_os_msg.h"

// The handler of "MediaProCliTsk": checks the notification and hands it to the callback; 0
// when the callback ran, else 1.
int MediaProcessCliMsgHandler(TagMsgBlock *msg);

// Receives each log line of the client (level, text) before the log client does.
typedef void (*MediaProcessClientLogTap)(uint8_t level, const char *text);
void MediaProcessClientSetLogTapForTest(MediaProcessClientLogTap tap);
// Maps the 3000 ms reply wait to another (null: the real wait), so tests of the no-reply
// cases need not wait it out.
typedef uint32_t (*MediaProcessClientTimeout)(uint32_t ms);
void MediaProcessClientSetTimeoutForTest(MediaProcessClientTimeout timeout);
// Sets the notification callback without a client task.
void MediaProcessClientSetCallbackForTest(MediaProcessNotifyCallback callback);
// Makes the next n header allocations fail (0: none).
void MediaProcessClientFailAllocForTest(uint32_t n);

#endif
