// Sending control messages: every client message goes out in the data form, carrying the
// session identifier in front of its body, wrapped in one outer frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "ctrl_frame.h"
#include "ctrl_frame_bytes.h"
#include "ctrl_frame_glue.h"

namespace {

// Client messages are turned into wire frames here and handed to whichever channel is currently
// bound. The public send calls differ only in whether they may wait; all of them end in SendFrame,
// which takes a context from the channel, checks the message, sizes and fills a heap frame, writes
// it and wipes it. Binding a channel has to come first, since sends fail while the pointer is
// null.
std::atomic<const CtrlFrameChannel *> g_channel{nullptr};
std::atomic<void (*)(uint8_t *, uint32_t)> g_release{nullptr};

// Every frame holds the session identifier and some the trust token: nothing of it stays in the
// heap once it went out.
void ReleaseFrame(uint8_t *frame, uint32_t length)
{
    // The wipe comes before the hook, so a release hook sees only cleared bytes and takes over
    // freeing the malloc'ed block.
    OPENSSL_cleanse(frame, length);
    void (*release)(uint8_t *, uint32_t) = g_release.load();
    if (release != nullptr) {
        release(frame, length);
    } else {
        std::free(frame);
    }
}

// Sizing and encoding both take the identifier length from here, so the buffer and what is written
// into it agree for the same context.
uint32_t TransmitIdBytes(const CtrlFrameSendContext &ctx)
{
    return ctx.useStandEncrypt != 0 ? kCtrlTransmitIdStandard : kCtrlTransmitIdShort;
}

}  // namespace

void CtrlFrameSeamSetFrameRelease(void (*release)(uint8_t *frame, uint32_t length))
{
    g_release.store(release);
}

// The pointer is kept, not the struct, so the channel must outlive its sends. The release store
// pairs with the acquire load in SendFrame, making fields filled in before the bind visible there.
void CtrlFrameBindChannel(const CtrlFrameChannel *channel)
{
    g_channel.store(channel, std::memory_order_release);
}

bool CtrlFrameIsQuietClientMsg(uint16_t messageId)
{
    // The encoder parameters and the presentation state go out many times a second.
    return messageId == PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER || messageId == PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT;
}

uint32_t CtrlFrameClientFrameSize(const CtrlFrameSendContext &ctx, uint32_t bodyLength)
{
    // The leading 64-bit operand widens the whole sum, so an oversized body yields 0 instead of a
    // small wrapped size.
    uint64_t size = uint64_t{kCtrlFrameHeadSize} + kCtrlDataHeadSize + TransmitIdBytes(ctx) + bodyLength;
    return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

// The caller provides at least CtrlFrameClientFrameSize bytes at out and has ruled out a size of
// 0; nothing is checked here.
void CtrlFrameEncodeClient(const CtrlFrameSendContext &ctx, uint16_t messageId, uint16_t subId,
                           const uint8_t *body, uint32_t bodyLength, uint8_t *out)
{
    const uint32_t idBytes = TransmitIdBytes(ctx);
    const uint32_t dataLength = idBytes + bodyLength;
    // A serial of 100 or more prints as "[" and three digits; the tag keeps the first four.
    char tag[16];
    // Serial 5 becomes "[05]"; the copy leaves out the terminating null.
    std::snprintf(tag, sizeof tag, "[%02u]", ctx.serial);
    std::memcpy(out, tag, 4);
    // The outer length is little-endian and counts the data head; the inner one below is
    // big-endian and leaves it out.
    CtrlWriteLe32(out + 4, dataLength + kCtrlDataHeadSize);
    uint8_t *block = out + kCtrlFrameHeadSize;
    std::memcpy(block, "dddd", 4);
    CtrlWriteBe16(block + 4, messageId);
    CtrlWriteBe16(block + 6, subId);
    CtrlWriteBe32(block + 8, dataLength);
    std::memcpy(block + kCtrlDataHeadSize, ctx.transmitId, idBytes);
    // An empty message may come with a null body, which memcpy must not be given even for zero
    // bytes.
    if (bodyLength != 0) {
        std::memcpy(block + kCtrlDataHeadSize + idBytes, body, bodyLength);
    }
}

namespace {

uint32_t SendFrame(uint32_t messageId, uint32_t subId, uint32_t bodyLength, const void *body, bool noWait)
{
    const CtrlFrameChannel *channel = g_channel.load(std::memory_order_acquire);
    CtrlFrameSendContext ctx;
    if (channel == nullptr) {
        return CTRL_SEND_FAILED;
    }
    // Without a tryGetContext callback, a no-wait send falls back to getContext.
    if (noWait && channel->tryGetContext != nullptr) {
        if (!channel->tryGetContext(&ctx)) {
            return CTRL_SEND_BUSY;
        }
    } else if (!channel->getContext(&ctx)) {
        return CTRL_SEND_FAILED;
    }
    // From here on, every return wipes the local copy of the identifier.
    struct WipeId {
        CtrlFrameSendContext &c;
        ~WipeId() { OPENSSL_cleanse(c.transmitId, sizeof(c.transmitId)); }
    } wipeId{ctx};
    const uint16_t id = static_cast<uint16_t>(messageId);
    const uint16_t sub = static_cast<uint16_t>(subId);
    if (id < kCtrlClientMsgIdMin || id > kCtrlClientMsgIdMax) {
        return CTRL_SEND_BAD_MSG_ID;
    }
    if (ctx.ctrlSocket == 0 || ctx.ctrlSocket == -1) {
        CTRL_FRAME_LOG(CTRL_LOG_ERROR, "ctrl socket is invalid");
        return CTRL_SEND_NO_SOCKET;
    }
    if (!CtrlFrameIsQuietClientMsg(id)) {
        CTRL_FRAME_LOG(CTRL_LOG_INFO, "[pre_research] Send [%u] [%u] to terminal, socketid: %d len %u",
                       unsigned{id}, unsigned{sub}, ctx.ctrlSocket, bodyLength);
    }
    const uint32_t frameSize = CtrlFrameClientFrameSize(ctx, bodyLength);
    if (frameSize == 0 || (body == nullptr && bodyLength != 0)) {
        CTRL_FRAME_LOG(CTRL_LOG_ERROR, "Encrypt failed: %u", CTRL_SEND_FAILED);
        return CTRL_SEND_FAILED;
    }
    uint8_t *frame = static_cast<uint8_t *>(std::malloc(frameSize));
    if (frame == nullptr) {
        return CTRL_SEND_NO_MEMORY;
    }
    CtrlFrameEncodeClient(ctx, id, sub, static_cast<const uint8_t *>(body), bodyLength, frame);
    uint32_t ret = CTRL_SEND_OK;
    if (noWait && channel->tryWrite != nullptr) {
        ret = channel->tryWrite(frame, frameSize) ? CTRL_SEND_OK : CTRL_SEND_BUSY;
    } else {
        // OK on this path means only that the frame was handed over. The buffer is wiped right
        // afterwards, so the channel must not keep the pointer.
        channel->write(frame, frameSize);
    }
    ReleaseFrame(frame, frameSize);
    return ret;
}

}  // namespace

uint32_t ProjectionClientSentTlsCtrlMessage(uint32_t messageId, uint32_t subId, uint32_t bodyLength,
                                            const void *body)
{
    return SendFrame(messageId, subId, bodyLength, body, false);
}

uint32_t CtrlFrameSendNoWait(uint32_t messageId, uint32_t subId, uint32_t bodyLength, const void *body)
{
    return SendFrame(messageId, subId, bodyLength, body, true);
}

uint32_t SendCtrlMessageToDev(uint32_t messageId, uint32_t subId, uint32_t bodyLength, const void *body,
                              uint32_t flag)
{
    (void)flag;
    return ProjectionClientSentTlsCtrlMessage(messageId, subId, bodyLength, body);
}
