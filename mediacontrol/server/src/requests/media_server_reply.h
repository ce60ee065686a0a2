// Answers and texts the request handlers of the layout, platform and history parts share.
#ifndef MEDIA_SERVER_REPLY_H
#define MEDIA_SERVER_REPLY_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "vyra_os_msg.h"

// The formatted text when it fits into room bytes with its terminator, else failure.
std::string MediaSrvTextOf(size_t room, const char *failure, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Answers the request; a failed answer is logged under resp with the source file's name.
void MediaSrvReply(TagMsgBlock *msg, const char *file, const char *resp, const void *data, uint32_t len);
void MediaSrvReplyI32(TagMsgBlock *msg, const char *file, const char *resp, int32_t value);
// The text with its terminator.
void MediaSrvReplyText(TagMsgBlock *msg, const char *file, const char *resp, const std::string &text);
// The styled JSON {"result": result} with its terminator.
void MediaSrvReplyResult(TagMsgBlock *msg, const char *file, const char *resp, int32_t result);

#endif
