/*
 * What every part of the inspection service shares: its log macro, the time seam of its
 * one-second polls, requesters and the item request record.
 */
#ifndef INSPECT_COMMON_H
#define INSPECT_COMMON_H

#include <stdint.h>

#include <string>

#include "vyra_om_inspect_engine_client.h"
#include "vyra_om_log_client.h"

// The service's own name of the item result record.
typedef InspectItemResult InspectResult;

#define INSPECT_LOG_ERROR 1u
#define INSPECT_LOG_WARNING 2u
#define INSPECT_LOG_INFO 3u

#define INSPECT_STATE_IDLE "idle"
#define INSPECT_STATE_RUNNING "running"
#define INSPECT_DEFAULT_GROUP "unknown_group"
#define INSPECT_LOG_DIR_ITEM "vyra_om_get_log_dir"
#define INSPECT_LOG_DIR_TEXT "/var/log/com.tarvek.corvalink"
#define INSPECT_POLL_MS 1000u

extern "C" {
// Test seams: a tap that sees every service log line; the sleep of every one-second poll (null
// restores the real sleep); the time-out of the run request to an item's process (0 restores
// INSPECT_SYNC_TIMEOUT_MS).
void InspectServerSetLogTapForTest(VyraOmLogTap tap);
void InspectServerSetSleepForTest(void (*sleeper)(uint32_t ms));
void InspectServerSetRunTimeoutForTest(uint32_t ms);
}

VyraOmLogTap InspectServerLogTap();
uint16_t InspectServerLogType();
void InspectServerSetLogId(uint16_t logId);
void InspectSleep(uint32_t ms);
uint32_t InspectRunTimeout();

#define INSPECT_LOG(level, ...) \
    VYRA_OM_LIB_LOG(InspectServerLogTap(), InspectServerLogType(), (level), __VA_ARGS__)

namespace inspect {

// Whom a result goes to: the sender's process and the reply task it named.
struct Requester {
    std::string proc;
    std::string task;
    bool operator==(const Requester &o) const { return proc == o.proc && task == o.task; }
};

// One run of an item: its name, the request text (without its NUL) whose length on the wire
// counts the NUL.
struct ItemRequest {
    char name[INSPECT_NAME_LEN];
    std::string text;
};

// Copies text into a fixed field with its NUL; false (field left empty) when it does not fit.
bool CopyField(char *field, size_t width, const std::string &text);
// Fills a result record; texts that do not fit are cut.
void FillResult(InspectResult *r, const char *name, const char *state, const char *info);
bool IsFinal(const InspectResult &r);
// The stop request text for an item: {"name":"<item>", "cmd":"stop"}, the name JSON-escaped.
std::string StopText(const char *name);
// Reads the string members "name" and "cmd" of a request text; a member that is missing, not
// a string or does not fit its field is left empty. false when the text is no JSON object.
bool ParseRequest(const char *text, size_t len, char name[INSPECT_NAME_LEN], char cmd[INSPECT_DETAIL_LEN]);
// The text of a message's data up to its first NUL, never beyond its length.
std::string DataText(const void *data, uint32_t len);
// Sends a notification (message id, record) to a requester.
void SendASyncResult(const Requester &to, uint32_t msgId, const void *data, uint32_t len);

}  // namespace inspect

#endif
