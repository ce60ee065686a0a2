#include "media_server_reply.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "media_json.h"
#include "media_server_internal.h"

std::string MediaSrvTextOf(size_t room, const char *failure, const char *format, ...)
{
    std::vector<char> line(room);
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line.data(), room, format, args);
    va_end(args);
    return n < 0 || static_cast<size_t>(n) >= room ? std::string(failure) : std::string(line.data(), static_cast<size_t>(n));
}

void MediaSrvReply(TagMsgBlock *msg, const char *file, const char *resp, const void *data, uint32_t len)
{
    if (OsMsgSynSendResp(msg, data, len) != 0) {
        MEDIA_SRV_LOG(ERROR, resp, file, "resp failed:%#x!", msg->msgId);
    }
}

void MediaSrvReplyI32(TagMsgBlock *msg, const char *file, const char *resp, int32_t value)
{
    MediaSrvReply(msg, file, resp, &value, sizeof(value));
}

void MediaSrvReplyText(TagMsgBlock *msg, const char *file, const char *resp, const std::string &text)
{
    MediaSrvReply(msg, file, resp, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

void MediaSrvReplyResult(TagMsgBlock *msg, const char *file, const char *resp, int32_t result)
{
    MediaJson answer;
    answer["result"] = MediaJson(result);
    MediaSrvReplyText(msg, file, resp, answer.ToStyledString());
}
