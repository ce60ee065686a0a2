// The name tables of the message-record printers.
#ifndef JBXV_MSG_NAMES_H
#define JBXV_MSG_NAMES_H

#include <cstdint>

#include "vyra_video_msg_record.h"

// The name of a client request id, null for an id not in the table.
const char *JbxvNorthMsgName(uint32_t id);

#endif
