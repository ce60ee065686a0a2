// The switch handlers beside its FEC code: FEC capability, decoded payload type and frame rate
// of a channel, the encoded packets of the local encoders (0x8000) on their way into the
// remote channel's share queue, the MJPEG frames, and the data channel setters.
#include "swhv_internal.h"
#include "switch_seam.h"
#include "vyra_video_buffer.h"

namespace {

// Added to a switch channel number to form the channel number used in FEC commands, so channel 3
// is addressed as 0x10003.
constexpr uint32_t kFecChanBase = 0x10000u;
// Bytes taken off a reported packet length before forwarding: 1016 becomes 1000, and anything
// below 16 becomes 0, because the unsigned subtraction would otherwise wrap round to a huge
// length.
constexpr uint32_t kSendTrailerLen = 16u;
// The high byte of a sub id is the stream number, so the accepted ids run from 0x6000 (stream 96)
// to 0x6BFF (stream 107). Both bounds are themselves refused.
constexpr uint16_t kFirstLocSub = 0x5FFFu;  // sub ids above it name streams 96..
constexpr uint16_t kPastLocSub = 0x6C00u;   // .. below 108
constexpr uint32_t kMjpegBufType = 8u;
// Serves both as the exclusive upper bound on a frame's length and as the size named when the
// buffer is given back.
constexpr uint32_t kMjpegBufLen = 345856u;

// Byte `n` of a word.
uint32_t ByteOf(uintptr_t word, unsigned n)
{
    // Byte 0 is the lowest one: for the word 0x00120001, byte 0 is 1 and byte 2 is 0x12 (18).
    return static_cast<uint32_t>((word >> (8u * n)) & 0xFFu);
}

// The common start of the three change handlers: the trace of the message and its channel.
SWHV_CHAN_INFO_S *ChangedChan(const JBXV_S_MESSAGE *msg, int32_t *chanNo)
{
    // The message is read here without a null test, so each caller must have made that test first.
    SWHV_TRACE_INFO("MsgID(%u);SubMsgID(%u);%u_%u_%u_%u--%u_%u_%u_%u", static_cast<uint32_t>(msg->usMsgID),
                    static_cast<uint32_t>(msg->usSubMsgID), ByteOf(msg->ulParam1, 0), ByteOf(msg->ulParam1, 1),
                    ByteOf(msg->ulParam1, 2), ByteOf(msg->ulParam1, 3), ByteOf(msg->ulParam2, 0),
                    ByteOf(msg->ulParam2, 1), ByteOf(msg->ulParam2, 2), ByteOf(msg->ulParam2, 3));
    *chanNo = SWHV_GetSwhvChanNoByStrmNo(static_cast<uint8_t>(ByteOf(msg->ulParam1, 0)), msg->usSubMsgID);
    // A null result has two causes, an unknown channel number or a channel without a record.
    // Callers look at the number first to tell them apart.
    return *chanNo >= 0 ? SWHV_GetSwhvChanInfoByChanNo(static_cast<uint32_t>(*chanNo)) : nullptr;
}

// A forwarded packet's buffer goes back to its channel; one the channel refuses (a queue already
// at its allotment cannot be owed it) goes to the video-to-switch pool rather than nowhere.
void ReturnFull(const SWHV_V2S_DATA_CHAN_S *data, void *buffer)
{
    // The dirty buffer of a channel that is not sending is refused by design and stays where it is.
    if (data->pfnReturnFull(buffer, static_cast<int32_t>(SWHV_PACKET_BUF_SIZE)) == 0 ||
        buffer == SWHV_GetVidToSwhDirtyBuf()) {
        // Nothing more to do: the channel took the buffer, or it is the shared dirty buffer, which
        // must not enter the pool.
        return;
    }
    if (SwhReturnBufToBufPool(SwhGetVidToSwhBufPoolHandle(), buffer) != 0u) {
        SWHV_TRACE_ERR("Return buf fail.");
        return;
    }
    SWHV_TRACE_ERR("a buffer its channel refused given back to the pool");
}

// A packet refused before its data channel was looked at goes back to the channel its sub id
// names, else to the video-to-switch pool, so that no buffer is kept out for good.
void GiveBackRefused(const JBXV_S_MESSAGE *msg)
{
    // In packet messages the first parameter is the buffer's address, not the packed bytes that
    // the change handlers read from it.
    void *buffer = reinterpret_cast<void *>(msg->ulParam1);
    const uint32_t stream = static_cast<uint32_t>(msg->usSubMsgID) >> 8;
    // The range is tested before the subtraction because the values are unsigned; a smaller stream
    // would wrap to a large index.
    if (stream >= SWHV_FIRST_LOC_STREAM && stream < SWHV_FIRST_LOC_STREAM + SWHV_LOC_CHAN_NUM) {
        SWHV_V2S_DATA_CHAN_S *data = SwhvGetV2SDataChan(stream - SWHV_FIRST_LOC_STREAM);
        if (data != nullptr && data->pfnReturnFull != nullptr) {
            ReturnFull(data, buffer);
            return;
        }
    }
    // Reached when the stream is no local one, or its channel is absent or has no return function.
    if (SwhReturnBufToBufPool(SwhGetVidToSwhBufPoolHandle(), buffer) != 0u) {
        SWHV_TRACE_ERR("Return buf fail.");
    }
    SWHV_TRACE_ERR("refused packet of sub id[0x%x] given back to the pool", static_cast<uint32_t>(msg->usSubMsgID));
}

}  // namespace

// Byte 0 of the first parameter selects the side, the sub id names the stream and byte 2 carries
// the new capability. Only the channel's record is changed here; no FEC handle is commanded.
uint32_t SWHV_ProModifySecCap(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_TRACE_ERR("pMsg is NULL");
        return 1;
    }
    int32_t chanNo = -1;
    SWHV_CHAN_INFO_S *chan = ChangedChan(msg, &chanNo);
    if (chanNo < 0) {
        SWHV_TRACE_ERR("Modify Sec Capacity, site[%d]  isLocOrRemp[%d] is not in conference",
                       static_cast<int>(msg->usSubMsgID), static_cast<int>(ByteOf(msg->ulParam1, 0)));
        return 1;
    }
    if (chan == nullptr) {
        SWHV_TRACE_ERR("Modify Sec Capacity, pstSwhvChan[%u] is NULL!", static_cast<uint32_t>(chanNo));
        return 1;
    }
    const uint32_t value = ByteOf(msg->ulParam1, 2);
    SWHV_TRACE_INFO("Modify Sec Capacity, pstSwhvChan[%u] udwEcCap[%u]!", static_cast<uint32_t>(chanNo), value);
    SWHV_DebugLog(__func__, __LINE__, "INFO: Modify Sec Capacity, pstSwhvChan[%u] udwEcCap[%u]!",
                  static_cast<uint32_t>(chanNo), value);
    chan->udwEcCap = value;
    return 0;
}

// Takes the new protocol from byte 2 of the first parameter. A live restore handle is told about
// it only when the value differs from the stored one, so a repeated message does not switch the
// handle off and on again.
uint32_t SWHV_ProModifyDecVidPT(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_TRACE_ERR("pMsg is NULL");
        return 1;
    }
    SWHV_DebugLog(__func__, __LINE__, "INFO: Modify decoded video protocol");
    int32_t chanNo = -1;
    SWHV_CHAN_INFO_S *chan = ChangedChan(msg, &chanNo);
    if (chanNo < 0) {
        SWHV_TRACE_ERR("Modify dec udwVidPT, strmNO[%d] isLocOrRem[%d] is not in conference",
                       static_cast<int>(msg->usSubMsgID), static_cast<int>(ByteOf(msg->ulParam1, 0)));
        return 1;
    }
    if (chan == nullptr) {
        SWHV_TRACE_ERR("Modify dec udwVidPT, pstSwhvChan[%d] is NULL!", chanNo);
        return 1;
    }
    const uint32_t value = ByteOf(msg->ulParam1, 2);
    if (chan->pstSecRstRcvHandle != nullptr && value != chan->stSndAttrib.udwProtocol) {
        const int fecChan = static_cast<int>(static_cast<uint32_t>(chanNo) + kFecChanBase);
        // Off, the new protocol, on: all three are issued whatever one of them answers.
        uint32_t rc = SWHV_StmSecSetDecSwitch(chan->pstSecRstRcvHandle, fecChan, 0);
        rc |= SWHV_SecSetDecVidPtl(chan->pstSecRstRcvHandle, fecChan, static_cast<int>(value));
        rc |= SWHV_StmSecSetDecSwitch(chan->pstSecRstRcvHandle, fecChan, 1);
        if (rc != 0u) {
            SWHV_TRACE_ERR("Sec update VidPtl failed. SwhvChanNo %d, VidPtl %d.\n", fecChan, static_cast<int>(value));
        }
    }
    // Stored last, since the comparison above needs the old protocol. It is also stored when the
    // channel has no restore handle.
    chan->stSndAttrib.udwProtocol = value;
    return 0;
}

// Same message layout as the other two change handlers, with the rate in byte 2. The value is
// stored as received, with no range check.
uint32_t SWHV_UpdateFrameRate(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        SWHV_TRACE_ERR("pMsg is NULL");
        return 1;
    }
    int32_t chanNo = -1;
    SWHV_CHAN_INFO_S *chan = ChangedChan(msg, &chanNo);
    const uint32_t side = ByteOf(msg->ulParam1, 0);
    if (chanNo < 0) {
        SWHV_TRACE_ERR("UPdate frame rate, strmNO[%u] is not in conference", static_cast<uint32_t>(msg->usSubMsgID));
        return 1;
    }
    if (chan == nullptr) {
        SWHV_TRACE_ERR("UPdate frame rate, swhvChan[%d] is NULL!", chanNo);
        return 1;
    }
    const uint32_t value = ByteOf(msg->ulParam1, 2);
    chan->udwFrameRate = value;
    SWHV_DebugLog(__func__, __LINE__, "INFO: Update framerate[%d] strmNO[%u] isLocOrRem[%u]", static_cast<int>(value),
                  static_cast<uint32_t>(msg->usSubMsgID), side);
    return 0;
}

// Forwards one encoded packet: the high byte of the sub id is the stream, the first parameter the
// buffer and the second its length in bytes. This handler has to hand the buffer back itself, so
// the refusals that follow the null test go through GiveBackRefused or the channel's own return
// function.
uint32_t SWHV_ProcReportVideoH323Packet(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    const uint32_t stream = static_cast<uint32_t>(msg->usSubMsgID) >> 8;
    // Tested before anything else, because without a buffer there is nothing to give back.
    if (msg->ulParam1 == 0u) {
        SWHV_TRACE_ERR("ChnNo[%d]: Param 1 is null.", static_cast<int>(stream));
        return 1;
    }
    if (msg->usSubMsgID <= kFirstLocSub) {
        SWHV_TRACE_ERR("ChnNo[%d] is too small.", static_cast<int>(stream));
        GiveBackRefused(msg);
        return 1;
    }
    if (msg->usSubMsgID >= kPastLocSub) {
        SWHV_TRACE_ERR("ChnNo[%d] is too big.", static_cast<int>(stream));
        GiveBackRefused(msg);
        return 1;
    }
    // The length must stay below the buffer size; a length equal to it is refused as well.
    if (msg->ulParam2 >= SWHV_PACKET_BUF_SIZE) {
        SWHV_TRACE_ERR("ChnNo[%d]: packet length[%u] is too long.", static_cast<int>(stream), msg->ulParam2);
        GiveBackRefused(msg);
        return 1;
    }
    const uint32_t index = stream - SWHV_FIRST_LOC_STREAM;
    // The sub id range above is fixed, while this limit is asked for at run time and may be lower.
    // The index is unsigned, so one that had wrapped below zero would fail here too.
    if (index >= JBXV_GetMaxLocChanNum()) {
        SWHV_TRACE_ERR("Fatal error, PrcoMsgFromVid, chanNO[%u] error!", index);
        GiveBackRefused(msg);
        return 1;
    }
    // The trailer stays in the buffer; the packet ends before it.
    const uint32_t length = msg->ulParam2 >= kSendTrailerLen ? msg->ulParam2 - kSendTrailerLen : 0u;
    void *buffer = reinterpret_cast<void *>(msg->ulParam1);
    SWHV_V2S_DATA_CHAN_S *data = SwhvGetV2SDataChan(index);
    if (data == nullptr) {
        SWHV_TRACE_ERR("pstVidToSwhDataChan is null, ChanNO[%u]!", index);
        GiveBackRefused(msg);
        return 1;
    }
    // A zero queue handle marks a channel that has not been created. Its packet is not sent, but
    // the buffer is still offered back first.
    if (data->stEmptyQueInfo.QueHandle == 0u) {
        if (data->pfnReturnFull != nullptr) {
            ReturnFull(data, buffer);
        }
        SWHV_TRACE_ERR("PrcoMsgFromVid, vid channel[%d] not create!", static_cast<int>(index));
        return 1;
    }
    const int32_t remote = SWHV_GetRemChanNoByStreamNo(stream);
    if (remote < 0) {
        SWHV_TRACE_ERR("Get remote ChanNo from stmNo[%u] Fail!!!", stream);
    }
    const uint32_t rc = SwhvProcSendOnePacket(static_cast<uint32_t>(remote), buffer, length);
    if (rc != 0u) {
        SWHV_TRACE_ERR("SWHV_ProcSendOnePacket failed! chnNo[%u]", static_cast<uint32_t>(remote));
    }
    // Must come after the send, which reads from this buffer. A failed send does not skip it, and
    // the caller still receives the send's own result.
    if (data->pfnReturnFull != nullptr) {
        ReturnFull(data, buffer);
    }
    return rc;
}

// Here the whole sub id is the local channel index, unlike the packet handler above, where the
// stream sits in the high byte.
uint32_t SwhvProcMjpegStream(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    const uint32_t stream = static_cast<uint32_t>(msg->usSubMsgID) + SWHV_FIRST_LOC_STREAM;
    void *buffer = reinterpret_cast<void *>(msg->ulParam1);
    if (buffer == nullptr) {
        SWHV_TRACE_ERR("stmNo[%d]: Param 1 is null.", static_cast<int>(stream));
        return 1;
    }
    // Starts as refused. Both refusals and the accepted case run on to the single buffer return
    // below, so a non-null buffer is handed back exactly once.
    uint32_t rc = 1;
    if (msg->usSubMsgID >= SWHV_LOC_CHAN_NUM) {
        SWHV_TRACE_ERR("stmNo[%d] is too big.", static_cast<int>(stream));
    } else if (msg->ulParam2 >= kMjpegBufLen) {
        SWHV_TRACE_ERR("stmNo[%d]:Package length[%d] is too big.", static_cast<int>(stream),
                       static_cast<int>(msg->ulParam2));
    } else {
        SWHV_TRACE_INFO("recv mjpet stream, stmNo=%u", stream);
        (void)SwhvSendMjpegStream(stream, static_cast<const char *>(buffer), msg->ulParam2);
        // Means that the frame was handed on; the result of the MJPEG send is deliberately not
        // looked at.
        rc = 0;
    }
    (void)JBXV_ReturnBuffer_FuncLine(buffer, kMjpegBufLen, kMjpegBufType, __func__, __LINE__);
    return rc;
}

// Both numbers must lie below SWHV_REM_CHAN_NUM. Nothing is written unless every check passes, and
// a refusal shows only in the trace, as there is no result.
void SWHV_SetSwhvChanNoToS2VInfo(unsigned s2vNo, unsigned swhvChanNo)
{
    if (s2vNo >= SWHV_REM_CHAN_NUM) {
        SWHV_TRACE_ERR("Invalid S2VChanNo[%d]!", static_cast<int>(s2vNo));
        return;
    }
    SWHV_S2V_DATA_CHAN_S *data = SwhvGetS2VDataChan(s2vNo);
    if (data == nullptr) {
        SWHV_TRACE_ERR("pS2VDataChan[%d] is NULL.", static_cast<int>(s2vNo));
        return;
    }
    if (swhvChanNo >= SWHV_REM_CHAN_NUM) {
        SWHV_TRACE_ERR("Invalid SwhvChanNo[%d]!", static_cast<int>(swhvChanNo));
        return;
    }
    SwhvStore(data->udwSwhvChanNo, swhvChanNo);
}

// Counterpart for the local side, with two different limits: the data channel must be below
// SWHV_LOC_CHAN_NUM, the switch channel below SWHV_CHAN_NUM.
void SWHV_SetSwhvChanNoToV2SInfo(unsigned v2sNo, unsigned swhvChanNo)
{
    if (v2sNo >= SWHV_LOC_CHAN_NUM) {
        SWHV_TRACE_ERR("Invalid V2SChanNo[%d]!", static_cast<int>(v2sNo));
        return;
    }
    SWHV_V2S_DATA_CHAN_S *data = SwhvGetV2SDataChan(v2sNo);
    if (data == nullptr) {
        SWHV_TRACE_ERR("pV2SDataChan[%d] is NULL.", static_cast<int>(v2sNo));
        return;
    }
    if (swhvChanNo >= SWHV_CHAN_NUM) {
        SWHV_TRACE_ERR("Invalid SwhvChanNo[%d]!", static_cast<int>(swhvChanNo));
        return;
    }
    SwhvStore(data->udwSwhvChanNo, swhvChanNo);
}
