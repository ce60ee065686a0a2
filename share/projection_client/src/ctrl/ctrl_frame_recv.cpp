// Receiving control messages: reassembly of the TLS byte stream into frames, decoding of a
// frame and dispatch of every message of its block to the device message table.
//
// The device is trusted only as far as the TLS channel is; every length it sends is checked
// before it is used: no handler sees a byte outside its block, every message moves the offset
// forward, and a frame that can never fit the reassembly buffer ends the protocol instead of
// wedging the stream.
#include <algorithm>
#include <iterator>
#include <cstring>

#include "ctrl_frame.h"
#include "ctrl_frame_bytes.h"
#include "ctrl_frame_glue.h"

namespace {

enum class BodyKind : uint8_t { kCompact, kData, kJson, kAny };

struct TableEntry {
    uint16_t id;
    BodyKind body;
};

// The device message table, in search order (ascending ids). The handlers themselves live with
// the parts of the library that own each message and are put into g_handlers when those start.
constexpr TableEntry kTable[kCtrlDeviceHandlerCount] = {
    {PROJECTION_C_TCP_SRV_2_CLT_CONNECT, BodyKind::kCompact},
    {PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT, BodyKind::kCompact},
    {PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, BodyKind::kData},
    {PROJECTION_C_TCP_SRV_2_CLT_QUIT_CONNECTION_IND, BodyKind::kCompact},
    {PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND, BodyKind::kCompact},
    {PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND, BodyKind::kCompact},
    {PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND, BodyKind::kData},
    {PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND, BodyKind::kCompact},
    {PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, BodyKind::kCompact},
    {PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE, BodyKind::kCompact},
    {PROJECTION_C_TCP_SRV_2_CLT_CHANGE_MTU, BodyKind::kAny},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE, BodyKind::kCompact},
    {PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE, BodyKind::kCompact},
    {CTRL_MSG_DEV_MULTICAST_DETECT_RESULT, BodyKind::kJson},
    {PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT, BodyKind::kAny},
    {PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO, BodyKind::kData},
    {PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, BodyKind::kCompact},
    {PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND, BodyKind::kAny},
    {PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, BodyKind::kJson},
    {CTRL_MSG_DEV_CAST_CLIENT_LIST, BodyKind::kJson},
    {PROJECTION_C_TCP_SRV_2_CLT_HID_DATA, BodyKind::kData},
    {CTRL_MSG_DEV_LATEST_PROJECTION_CODE, BodyKind::kData},
    {CTRL_MSG_DEV_CAST_PERMISSION_VALUES, BodyKind::kJson},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE, BodyKind::kData},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT, BodyKind::kData},
    {PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT, BodyKind::kData},
    {PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, BodyKind::kJson},
    {CTRL_MSG_DEV_PRESENTATION_PEN_EVENT, BodyKind::kCompact},
    {PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE, BodyKind::kJson},
    {PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS, BodyKind::kJson},
    {CTRL_MSG_DEV_MIRROR_KEY_UPDATE, BodyKind::kJson},
    {CTRL_MSG_DEV_BYOM_DEVICE_RESULT, BodyKind::kJson},
    {CTRL_MSG_DEV_BYOM_DEVICE_NOTICE, BodyKind::kJson},
    {PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT, BodyKind::kJson},
    {PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE, BodyKind::kJson},
    {CTRL_MSG_DEV_MIRROR_STREAM_PARAMETERS, BodyKind::kJson},
    {CTRL_MSG_DEV_TRUST_RESULT, BodyKind::kAny},
    {PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE, BodyKind::kJson},
};

constexpr bool TableIsSorted()
{
    for (uint32_t i = 1; i < kCtrlDeviceHandlerCount; ++i) {
        if (kTable[i - 1].id >= kTable[i].id) {
            return false;
        }
    }
    return true;
}
static_assert(TableIsSorted(), "the table is searched by halving");

constexpr uint16_t kTableIds[kCtrlDeviceHandlerCount] = {
    kTable[0].id,  kTable[1].id,  kTable[2].id,  kTable[3].id,  kTable[4].id,  kTable[5].id,  kTable[6].id,
    kTable[7].id,  kTable[8].id,  kTable[9].id,  kTable[10].id, kTable[11].id, kTable[12].id, kTable[13].id,
    kTable[14].id, kTable[15].id, kTable[16].id, kTable[17].id, kTable[18].id, kTable[19].id, kTable[20].id,
    kTable[21].id, kTable[22].id, kTable[23].id, kTable[24].id, kTable[25].id, kTable[26].id, kTable[27].id,
    kTable[28].id, kTable[29].id, kTable[30].id, kTable[31].id, kTable[32].id, kTable[33].id, kTable[34].id,
    kTable[35].id, kTable[36].id, kTable[37].id,
};

std::atomic<CtrlMsgHandler> g_handlers[kCtrlDeviceHandlerCount];

// Frequent device messages whose arrival is not logged.
constexpr uint16_t kQuietDeviceIds[] = {
    PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND, PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE,   CTRL_MSG_DEV_QUIET_21016,
    CTRL_MSG_DEV_MULTICAST_DETECT_RESULT,    PROJECTION_C_TCP_SRV_2_CLT_HID_DATA,
    CTRL_MSG_DEV_LATEST_PROJECTION_CODE,     PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP,
    PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE, CTRL_MSG_DEV_MIRROR_KEY_UPDATE,
    PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT, CTRL_MSG_DEV_TRUST_RESULT,
};

int FindEntry(uint16_t id)
{
    const uint16_t *end = kTableIds + kCtrlDeviceHandlerCount;
    const uint16_t *it = std::lower_bound(kTableIds, end, id);
    return (it != end && *it == id) ? static_cast<int>(it - kTableIds) : -1;
}

// What runs for a message whose owner has not put its handler into the table yet: the message
// is logged and skipped; its length has already been checked against the block.
void NoHandlerYet(uint16_t id, BodyKind body, const uint8_t *data, uint32_t length)
{
    if (body == BodyKind::kJson && !CtrlFrameBodyIsText(data, length)) {
        CTRL_FRAME_LOG(CTRL_LOG_ERROR, "check pData failed");
        return;
    }
    CTRL_FRAME_LOG(CTRL_LOG_WARNING, "no handler for device message %u yet, %u bytes skipped", unsigned{id}, length);
}

enum class BlockForm { kData, kCompact, kNeither };

BlockForm FormOf(const uint8_t *block, uint32_t length)
{
    if (length < 4) {
        return BlockForm::kNeither;
    }
    if (std::memcmp(block, "dddd", 4) == 0) {
        return BlockForm::kData;
    }
    if (std::memcmp(block, "cccc", 4) == 0) {
        return BlockForm::kCompact;
    }
    return BlockForm::kNeither;
}

}  // namespace

uint32_t CtrlFrameRegisterHandler(uint16_t messageId, CtrlMsgHandler handler)
{
    int index = FindEntry(messageId);
    if (index < 0) {
        return 1;
    }
    g_handlers[index].store(handler, std::memory_order_release);
    return 0;
}

bool CtrlFrameHasEntry(uint16_t messageId)
{
    return FindEntry(messageId) >= 0;
}

const uint16_t *CtrlFrameTableIds()
{
    return kTableIds;
}

bool CtrlFrameIsQuietDeviceMsg(uint16_t messageId)
{
    return std::find(std::begin(kQuietDeviceIds), std::end(kQuietDeviceIds), messageId) != std::end(kQuietDeviceIds);
}

void CtrlFrameDispatch(const CtrlFrameSessionFlags &flags, const uint8_t *block, uint32_t length)
{
    const BlockForm form = FormOf(block, length);
    if (form == BlockForm::kNeither) {
        CTRL_FRAME_LOG(CTRL_LOG_ERROR, "message block of %u bytes is of no known form, dropped", length);
        return;
    }
    uint32_t offset = 0;
    while (offset < length) {
        const uint32_t left = length - offset;
        const uint8_t *msg = block + offset;
        const uint32_t head = form == BlockForm::kData ? kCtrlDataHeadSize : kCtrlCompactSize;
        if (left < head) {
            CTRL_FRAME_LOG(CTRL_LOG_ERROR, "message cut short at offset %u of a %u-byte block", offset, length);
            return;
        }
        uint16_t id = CtrlReadBe16(msg + 4);
        const uint8_t *data = nullptr;
        uint32_t dataLength = 0;
        uint32_t param1 = 0;
        uint32_t param2 = 0;
        uint32_t step = kCtrlCompactSize;
        if (form == BlockForm::kData) {
            dataLength = CtrlReadBe32(msg + 8);
            if (dataLength > left - kCtrlDataHeadSize) {
                CTRL_FRAME_LOG(CTRL_LOG_ERROR, "message %u announces %u bytes, %u left in its block", unsigned{id},
                               dataLength, left - kCtrlDataHeadSize);
                return;
            }
            data = msg + kCtrlDataHeadSize;
            step = kCtrlDataHeadSize + dataLength;
        } else {
            param1 = CtrlReadBe32(msg + 8);
            param2 = CtrlReadBe32(msg + 12);
        }
        const bool quiet = CtrlFrameIsQuietDeviceMsg(id);
        if (!quiet) {
            CTRL_FRAME_LOG(CTRL_LOG_INFO, "[SIG IN] rcv[%u]. p1:%u, p2:%u", unsigned{id}, param1, param2);
        }
        if (id == PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA && flags.shareDataSubmitted->load() != 0) {
            id = PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND;
        } else if (id == PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT) {
            flags.heartMissCount->store(0);
            flags.heartAcked->store(1);
        }
        const int index = FindEntry(id);
        if (index >= 0) {
            CtrlMsgHandler handler = g_handlers[index].load(std::memory_order_acquire);
            if (handler != nullptr) {
                handler(data, dataLength, param1, param2);
            } else {
                NoHandlerYet(id, kTable[index].body, data, dataLength);
            }
        }
        if (!quiet) {
            // Only the text up to the first NUL inside the data is shown: the data need not be
            // terminated at all.
            const int shown = data == nullptr ? 0 : static_cast<int>(strnlen(reinterpret_cast<const char *>(data), dataLength));
            CTRL_FRAME_LOG(CTRL_LOG_INFO, "[SIG OUT] rcv[%u]. p1:%u, p2:%u, data:%.*s", unsigned{id}, param1, param2,
                           shown, data == nullptr ? "" : reinterpret_cast<const char *>(data));
        }
        if (index < 0) {
            // The messages behind an unknown one are not read: its length need not mean anything.
            CTRL_FRAME_LOG(CTRL_LOG_ERROR, "unknown device message %u ends its block", unsigned{id});
            return;
        }
        offset += step;
    }
}

uint32_t CtrlFrameDecode(const CtrlFrameSessionFlags &flags, const uint8_t *frame, uint32_t length)
{
    if (length <= kCtrlFrameHeadSize || CtrlReadLe32(frame + 4) > length - kCtrlFrameHeadSize) {
        CTRL_FRAME_LOG(CTRL_LOG_ERROR, "Decode failed: %u", 1u);
        return 1;
    }
    // The tag carries the session serial; nothing depends on it on this side.
    CtrlFrameDispatch(flags, frame + kCtrlFrameHeadSize, CtrlReadLe32(frame + 4));
    return 0;
}

uint32_t CtrlFrameReceive(CtrlFrameReassembly *rx, const CtrlFrameSessionFlags &flags, const uint8_t *data,
                          uint32_t length)
{
    // The bytes are taken in as much as fits at a time, and the complete frames are cut out
    // before more is taken: a read of several frames larger than the buffer loses nothing.
    uint32_t taken = 0;
    for (;;) {
        const uint32_t room = kCtrlRecvBufferSize - rx->fill;
        const uint32_t chunk = std::min(room, length - taken);
        if (chunk != 0) {
            std::memcpy(rx->buffer + rx->fill, data + taken, chunk);
            rx->fill += chunk;
            taken += chunk;
        }
        uint32_t start = 0;
        while (rx->fill - start >= kCtrlFrameHeadSize) {
            const uint64_t frameLength = uint64_t{CtrlReadLe32(rx->buffer + start + 4)} + kCtrlFrameHeadSize;
            if (frameLength > kCtrlRecvBufferSize) {
                CTRL_FRAME_LOG(CTRL_LOG_ERROR, "buffer's len [%u] is too long, reset the manager",
                               CtrlReadLe32(rx->buffer + start + 4));
                rx->fill = 0;
                return CTRL_RECV_PROTOCOL_LOST;
            }
            const uint32_t buffered = rx->fill - start;
            if (buffered <= kCtrlFrameHeadSize || buffered < frameLength) {
                break;
            }
            uint32_t ret = CtrlFrameDecode(flags, rx->buffer + start, static_cast<uint32_t>(frameLength));
            if (ret != 0) {
                CTRL_FRAME_LOG(CTRL_LOG_ERROR, "decode failed ulRet:%u", ret);
            }
            start += static_cast<uint32_t>(frameLength);
        }
        if (start != 0) {
            std::memmove(rx->buffer, rx->buffer + start, rx->fill - start);
            rx->fill -= start;
        }
        if (taken == length) {
            return CTRL_RECV_OK;
        }
    }
}
