// The control channel with the room device: the outer frame around one message block, the two
// inner message forms, the sender every part of the library calls, and the receive path that
// cuts the TLS byte stream into frames and runs the handler of each device message.
//
// Outer frame:  tag (4: the first four characters of "[%02u]" of the session serial),
//               little-endian u32 length L of the inner block, the inner block.
// Data form:    "dddd", BE u16 id, BE u16 sub id, BE u32 N, N data bytes.
// Compact form: "cccc", BE u16 id, BE u16 sub id, BE u32 param 1, BE u32 param 2 (16 bytes).
// Client messages always use the data form; their data starts with the session identifier.
#ifndef PROJECTION_CLIENT_CTRL_FRAME_H
#define PROJECTION_CLIENT_CTRL_FRAME_H

#include <atomic>
#include <cstddef>
#include <cstdint>

// Client-to-device message ids.
enum CtrlClientMsgId : uint16_t {
    PROJECTION_C_TCP_CLT_2_SRV_CONNECT = 20000,
    PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION = 20001,
    PROJECTION_C_TCP_CLT_2_SRV_HEART = 20003,
    PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA = 20004,
    PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX = 20005,
    PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX = 20006,
    PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER = 20007,
    PROJECTION_C_TCP_CLT_2_SRV_KEY_UPDATE_CFM = 20008,
    CTRL_MSG_CLT_BYOM_AUDIO_PARAMETER = 20014,
    CTRL_MSG_CLT_MULTICAST_DETECT_REQ = 20017,
    PROJECTION_C_TCP_CLT_2_SRV_SET_EVENT_INFO = 20018,
    PROJECTION_C_TCP_CLT_2_SRV_VERSION_INFO_REQ = 30000,
    PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ = 30002,
    PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT = 30003,
    PROJECTION_C_TCP_CLT_2_SRV_FRAME_MOVE_STATE = 30004,
    PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP = 30005,
    CTRL_MSG_CLT_ANNOTATION_NOTICE = 30006,
    CTRL_MSG_CLT_CAST_PERMISSION_NOTICE = 30009,
    CTRL_MSG_CLT_CAST_CLIENT_LIST_REQ = 30010,
    PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ = 40001,
    PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ = 40002,
    PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30 = 40003,
    PROJECTION_C_TCP_CLT_2_SRV_SYNC_TIME_REQ = 40005,
    PROJECTION_C_TCP_CLT_2_SRV_NOTIFY_DP_INFO = 40006,
    CTRL_MSG_CLT_PEN_TYPE_REPORT = 43000,
    CTRL_MSG_CLT_MIRROR_KEY_UPDATE_RSP = 44000,
    CTRL_MSG_CLT_MIRROR_CONTROL = 45000,
    CTRL_MSG_CLT_BYOM_DEVICE_REQ = 50001,
    PROJECTION_C_TCP_CLT_2_SRV_IMAGE_CTL_BOARD_REQ = 50003,
    CTRL_MSG_CLT_MIRROR_STREAM_REQ = 50005,
    CTRL_MSG_CLT_TRUST_REQ = 60000,
    CTRL_MSG_CLT_TRUST_ACK = 60001,
};

// Device-to-client message ids.
enum CtrlDeviceMsgId : uint16_t {
    PROJECTION_C_TCP_SRV_2_CLT_CONNECT = 21000,
    PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT = 21003,
    PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA = 21004,
    PROJECTION_C_TCP_SRV_2_CLT_QUIT_CONNECTION_IND = 21005,
    PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND = 21006,
    PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND = 21007,
    PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND = 21008,
    PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND = 21009,
    PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX = 21010,
    PROJECTION_C_TCP_SRV_2_CLT_FLOW_CTRL_IND = 21011,
    PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE = 21012,
    PROJECTION_C_TCP_SRV_2_CLT_CHANGE_MTU = 21013,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE = 21014,
    PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE = 21015,
    CTRL_MSG_DEV_QUIET_21016 = 21016,
    CTRL_MSG_DEV_MULTICAST_DETECT_RESULT = 21017,
    PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT = 22000,
    PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO = 31000,
    PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST = 31002,
    PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND = 31003,
    PROJECTION_C_TCP_SRV_2_CLT_SEND_DEBUG_CMD_IND = 31004,
    PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT = 31005,
    CTRL_MSG_DEV_CAST_CLIENT_LIST = 31010,
    PROJECTION_C_TCP_SRV_2_CLT_HID_DATA = 36102,
    CTRL_MSG_DEV_LATEST_PROJECTION_CODE = 36103,
    CTRL_MSG_DEV_CAST_PERMISSION_VALUES = 36104,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE = 40001,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT = 40002,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT = 40003,
    PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP = 40004,
    PROJECTION_C_TCP_CLT_2_SRV_SYNC_TIME_RSP = 41005,
    CTRL_MSG_DEV_PRESENTATION_PEN_EVENT = 41006,
    PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE = 42000,
    PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS = 42001,
    CTRL_MSG_DEV_MIRROR_KEY_UPDATE = 43000,
    CTRL_MSG_DEV_BYOM_DEVICE_RESULT = 51001,
    CTRL_MSG_DEV_BYOM_DEVICE_NOTICE = 51002,
    PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT = 51003,
    PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE = 52001,
    CTRL_MSG_DEV_MIRROR_STREAM_PARAMETERS = 52002,
    CTRL_MSG_DEV_TRUST_RESULT = 61000,
    PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE = 62000,
};

// Sizes of the wire format.
constexpr uint32_t kCtrlFrameHeadSize = 8;         // tag + little-endian length
constexpr uint32_t kCtrlDataHeadSize = 12;         // "dddd", id, sub id, N
constexpr uint32_t kCtrlCompactSize = 16;          // "cccc", id, sub id, p1, p2
constexpr uint32_t kCtrlRecvBufferSize = 4096;     // reassembly buffer: no longer frame can arrive
constexpr uint32_t kCtrlTransmitIdFieldSize = 68;  // NUL-padded session identifier field
constexpr uint32_t kCtrlTransmitIdStandard = 64;   // bytes of it sent in standard encryption mode
constexpr uint32_t kCtrlTransmitIdShort = 31;      // bytes of it sent otherwise
constexpr uint32_t kCtrlJsonBodyMax = 8192;        // a device JSON body: NUL-terminated, at most this
constexpr uint16_t kCtrlClientMsgIdMin = 20000;
constexpr uint16_t kCtrlClientMsgIdMax = 60001;
constexpr uint32_t kCtrlDeviceHandlerCount = 38;

// Results of the sender.
constexpr uint32_t CTRL_SEND_OK = 0;
constexpr uint32_t CTRL_SEND_FAILED = 1;          // no manager, or the frame could not be assembled
constexpr uint32_t CTRL_SEND_NO_SOCKET = 8;       // socket handle 0 or -1
constexpr uint32_t CTRL_SEND_NO_MEMORY = 19;
constexpr uint32_t CTRL_SEND_BUSY = 20;  // the no-wait send found the writer busy
constexpr uint32_t CTRL_SEND_BAD_MSG_ID = 21;     // id outside 20000..60001

// Results of the receive path.
constexpr uint32_t CTRL_RECV_OK = 0;
// The stream can no longer be followed (a frame longer than the reassembly buffer was
// announced): the buffer has been emptied and the caller must treat the connection as lost and
// ask for a reconnect.
constexpr uint32_t CTRL_RECV_PROTOCOL_LOST = 1;

// What the sender needs of the control-connection manager, read fresh for every message.
struct CtrlFrameSendContext {
    int32_t ctrlSocket;                       // 0 or -1: no socket
    uint32_t serial;                          // session serial printed into the tag
    uint32_t useStandEncrypt;                 // non-zero: 64 identifier bytes, else 31
    char transmitId[kCtrlTransmitIdFieldSize];
};

// The control connection as the sender sees it. The connection code binds it once its manager
// exists and unbinds it (null) before the manager goes away.
struct CtrlFrameChannel {
    // Fills the context from the manager; false when there is no manager.
    bool (*getContext)(CtrlFrameSendContext *ctx);
    // The TLS writer: takes one whole frame; its failures are its own business.
    void (*write)(const uint8_t *frame, uint32_t length);
    // The same without waiting: false, and nothing written, while another frame is going out or
    // the socket takes nothing now. Null: the channel has only the waiting writer.
    bool (*tryWrite)(const uint8_t *frame, uint32_t length);
    // getContext without waiting for the channel: false while it is busy. Null: getContext.
    bool (*tryGetContext)(CtrlFrameSendContext *ctx);
};
void CtrlFrameBindChannel(const CtrlFrameChannel *channel);

// Sends one control message to the device. The id and sub id are taken as 16-bit values; body
// may be null when bodyLength is 0. Returns one of the CTRL_SEND_* results. Any thread.
uint32_t ProjectionClientSentTlsCtrlMessage(uint32_t messageId, uint32_t subId, uint32_t bodyLength,
                                            const void *body);
// The same; the last argument is not used. The heartbeat, the version request and the 4K report
// send through it.
uint32_t SendCtrlMessageToDev(uint32_t messageId, uint32_t subId, uint32_t bodyLength, const void *body,
                              uint32_t flag);
// As ProjectionClientSentTlsCtrlMessage, but never waits for the writer (timer callbacks send
// this way): CTRL_SEND_BUSY when the frame could not go out at once.
uint32_t CtrlFrameSendNoWait(uint32_t messageId, uint32_t subId, uint32_t bodyLength, const void *body);

// Test seam: replaces the release of a sent frame's buffer (null: free). The buffer is wiped
// before it is handed over, since every frame carries the session identifier and some the trust
// token.
void CtrlFrameSeamSetFrameRelease(void (*release)(uint8_t *frame, uint32_t length));

// Frame length of a client message with this body under ctx (0 when it would not fit 32 bits).
uint32_t CtrlFrameClientFrameSize(const CtrlFrameSendContext &ctx, uint32_t bodyLength);
// Writes the whole client frame into out (at least CtrlFrameClientFrameSize bytes).
void CtrlFrameEncodeClient(const CtrlFrameSendContext &ctx, uint16_t messageId, uint16_t subId,
                           const uint8_t *body, uint32_t bodyLength, uint8_t *out);

// A device-message handler: (data or null, data length, parameter 1, parameter 2). Data-form
// messages give their data and two zero parameters; compact ones null, 0 and their parameters.
// The data lies inside the block and is only valid during the call. The result is not used.
using CtrlMsgHandler = uint32_t (*)(const uint8_t *data, uint32_t length, uint32_t param1, uint32_t param2);

// Puts handler into the table entry of a device message id; null restores the stand-in that
// logs the message and skips it. Returns 0, or 1 when the table has no entry for the id (those
// ids end the block they arrive in).
uint32_t CtrlFrameRegisterHandler(uint16_t messageId, CtrlMsgHandler handler);
// True when the device message table has an entry for the id.
bool CtrlFrameHasEntry(uint16_t messageId);
// The table's ids in search order (kCtrlDeviceHandlerCount of them).
const uint16_t *CtrlFrameTableIds();

bool CtrlFrameIsQuietClientMsg(uint16_t messageId);
bool CtrlFrameIsQuietDeviceMsg(uint16_t messageId);

// The manager values the dispatch reads and sets (the manager owns them; they are shared with
// the heartbeat timer, the share handlers and the close path).
struct CtrlFrameSessionFlags {
    std::atomic<uint32_t> *shareDataSubmitted;  // while set, 21004 is handled as 21008
    std::atomic<uint32_t> *heartMissCount;      // cleared by every 21003
    std::atomic<uint32_t> *heartAcked;          // set by every 21003
};

// The reassembly buffer of the reader thread and its fill count.
struct CtrlFrameReassembly {
    uint8_t buffer[kCtrlRecvBufferSize];
    uint32_t fill;
};

// Receive entry (reader thread only): appends the bytes read from the connection and dispatches
// every complete frame. Returns CTRL_RECV_OK or CTRL_RECV_PROTOCOL_LOST.
uint32_t CtrlFrameReceive(CtrlFrameReassembly *rx, const CtrlFrameSessionFlags &flags, const uint8_t *data,
                          uint32_t length);
// Decodes one whole frame (tag, length, block) and dispatches its block. Returns 0, or 1 when
// the frame is 8 bytes or shorter or announces more bytes than it has.
uint32_t CtrlFrameDecode(const CtrlFrameSessionFlags &flags, const uint8_t *frame, uint32_t length);
// Runs the handlers of every message of one inner block.
void CtrlFrameDispatch(const CtrlFrameSessionFlags &flags, const uint8_t *block, uint32_t length);

#endif  // PROJECTION_CLIENT_CTRL_FRAME_H
