// The history of the requests the server task served, kept where several processes share the
// service: the newest 200 requests, and for some of them a longer detail text.
#ifndef MEDIA_SERVER_HISTORY_H
#define MEDIA_SERVER_HISTORY_H

#include <cstdint>
#include <string>
#include <unordered_map>

#include "media_server_internal.h"

constexpr uint32_t kMsgHistorySize = 200;
constexpr uint32_t kMsgDetailMaxLen = 6143;

// Request id to the formatter of its detail text.
const std::unordered_map<uint32_t, MediaSrvFormatter> &MediaSrvMsgDetailTable();
// The plain text of a request's data.
std::string MediaSrvDetailText(const TagMsgBlock *msg);

// Records a request its handler served (result 0); enabled: whether the history is kept,
// which the dispatcher takes from the platform.
void MediaSrvRecordMsg(const TagMsgBlock *msg, const MediaSrvMsgInfo &entry, int result, bool enabled);
void MediaSrvClearHistoryForTest();

#endif
