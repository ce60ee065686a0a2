/*
 * Single and group runs: what the service does for messages 0, 6, 19 and 20, on top of the
 * result store and the run tasks.
 */
#ifndef INSPECT_RUNS_H
#define INSPECT_RUNS_H

#include <memory>
#include <string>
#include <vector>

#include "inspect_common.h"
#include "inspect_result.h"
#include "vyra_os_msg.h"

namespace inspect {

// What a message handler answers: the bytes (none for an empty answer); deferred when a run
// task answers the request itself later.
struct Response {
    std::unique_ptr<uint8_t[]> buf;
    uint32_t len = 0;
    bool deferred = false;
    bool Set(const void *data, uint32_t n);
};

struct GroupDef {
    const char *name;
    std::vector<const char *> items;
};
const std::vector<GroupDef> &GroupTable();

// The group of a group request's texts; "unknown_group" when none, or at once when a text
// has no readable name.
std::string FindGroup(const std::vector<std::string> &texts);
// Splits a group request's data into its texts, up to the first empty one, within len.
std::vector<std::string> SplitGroupTexts(const void *data, uint32_t len);
// Runs or commands one item for a request text; true when the result is final.
bool InspectSingle(ResultMgr &store, const std::string &text, InspectResultTimes *result);

// Message handlers.
void DealSingle(TagMsgBlock *msg, Response &resp);
void ASyncDealSingle(TagMsgBlock *msg, Response &resp);
void ASyncDealGroup(TagMsgBlock *msg, Response &resp);
void StopGroup(TagMsgBlock *msg, Response &resp);

// The requester of a message: its sending process and the reply task it named.
Requester RequesterOf(const TagMsgBlock *msg);

}  // namespace inspect

#endif
