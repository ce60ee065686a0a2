// What the server's fuzz targets share: the log goes nowhere, and the first input byte picks
// what the rest of the input is fed to.
#ifndef SERVER_FUZZ_COMMON_H
#define SERVER_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media_logger.h"
#include "media_server_internal.h"

// Silences the media-control log once; false for an empty input, which selects nothing.
inline bool ServerFuzzInput(const uint8_t *data, size_t size, uint8_t &mode)
{
    static const bool quiet = [] {
        MediaLogger::LogInit([](MediaLogger::Level, const char *, const char *, int, const char *) {});
        return true;
    }();
    (void)quiet;
    if (size == 0) {
        return false;
    }
    mode = data[0];
    return true;
}

// The same, with exactly the bytes after the mode byte in a buffer of their own size.
inline bool ServerFuzzInput(const uint8_t *data, size_t size, uint8_t &mode, std::vector<uint8_t> &body)
{
    if (!ServerFuzzInput(data, size, mode)) {
        return false;
    }
    body.assign(data + 1, data + size);
    return true;
}

// A request to the server task carrying exactly data.
inline TagMsgBlock ServerFuzzRequest(uint32_t id, uint32_t type, std::vector<uint8_t> &data)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgType = type;
    msg.msgId = id;
    std::strcpy(msg.recvProcName, MEDIA_CTL_SRV_PROC_NAME);
    std::strcpy(msg.recvTaskName, MEDIA_CTL_SRV_TASK_NAME);
    msg.dataLen = static_cast<uint32_t>(data.size());
    msg.data = data.empty() ? nullptr : data.data();
    return msg;
}

#endif
