// Inside the debug shell: how the device-manager commands relay a text answer.
#ifndef JBXV_DEBUG_VDM_H
#define JBXV_DEBUG_VDM_H

#include <cstdint>
#include <string>

#include "vyra_video_debug_dev.h"

// The largest piece of a relayed answer.
#define JBXV_VDM_PIECE_LEN 3500u

// Sends the text in pieces of at most JBXV_VDM_PIECE_LEN characters (nothing when it is empty).
void JbxvVdmSendPieces(uint32_t replyA, uint32_t replyB, const std::string &text);

#endif
