// The receive jitter buffer of a receiving RTP instance: it orders the received packets by
// their extended sequence number, recognises duplicates, late packets and gaps, keeps recovery
// entries for packets that FEC rebuilds or is expected to rebuild, and frees what has waited
// longer than its time window.
//
// Packets are RTP pool buffers and are linked, never copied. A received datagram lies in one
// buffer, so while a packet is held here the buffer's chain fields are its list link: chainNext
// and chainPrev point at the neighbours' chainNext (null at the ends) as in a chain, and
// chainHead names the owning list. A packet handed back to the caller is alone again. The
// arrival time is kept in the descriptor's time word (allocTimeMs), in the engine's ms clock.
//
// A recovery entry is a pool buffer of its own whose data holds its RtpJbRecoverHolder.
//
// Nothing here takes a lock: the owning RTP instance's lock covers every call.
#ifndef RTP_JITTER_H
#define RTP_JITTER_H

#include <stdint.h>

#include "vyra_os_queue.h"
#include "vyra_rtp_list.h"

// Numbers a buffer sorts: a held packet lies less than this (minus the margin) above the first.
#define RTP_JB_INDEX_SIZE 4000u
// Index entries: a power of two above the sorting range, so that the entry of a number (its low
// bits) stays unique among the numbers held also where they cross 2^32, which 4000 does not divide.
#define RTP_JB_INDEX_SLOTS 4096u
#define RTP_JB_RING_SIZE 5000u
// The release point's value while none is set (0xFFFFFFFF is also a number: releaseSet tells).
#define RTP_JB_NO_SEQ 0xFFFFFFFFu
#define RTP_JB_JITTER_MS_DEFAULT 60u
#define RTP_JB_RATE_WINDOW_US_DEFAULT 60000u
#define RTP_JB_MARK_MAX 2u
#define RTP_JB_HANDLE_MASK 0x0FFFFFFFu
// Below the first packet, a packet is still put in front while no more than this many are held.
#define RTP_JB_REFRESH_MAX 4u


// In a recovery entry's data: the caller's value and the data packet that arrived later for the
// same number. Sized by the native pointer.
typedef struct RtpJbRecoverHolder {
    uint32_t reserved;
    uint32_t value;
    QueueBuffer *data;
} RtpJbRecoverHolder;

typedef void (*RtpJbGapFunc)(void *user, uint32_t firstMissing, uint32_t count);
typedef void (*RtpJbPacketFunc)(void *user, QueueBuffer *packet);

typedef struct RtpJbCallbacks {
    RtpJbGapFunc onGap;
    RtpJbPacketFunc onFill;
    RtpJbPacketFunc onDuplicate;
    RtpJbPacketFunc onNew;
    RtpJbPacketFunc onLate;
} RtpJbCallbacks;

typedef struct RtpJbTick {
    uint32_t seq;
    uint32_t elapsedUs;
    uint32_t inserted;
} RtpJbTick;

typedef struct RtpJitterBuffer {
    uint32_t jitterMs;
    void *user; // the owning RTP instance
    RtpJbCallbacks callbacks;
    uint32_t latePackets;
    uint32_t lateBytes;
    uint32_t markCount[RTP_JB_MARK_MAX]; // entries of marks 1 and 2
    uint32_t releaseSeq;                 // RTP_JB_NO_SEQ when none
    uint32_t margin;
    RtpJbTick ring[RTP_JB_RING_SIZE];
    uint32_t windowStart;
    uint32_t writeIdx;
    uint32_t windowCount;
    uint32_t windowSumUs;
    uint32_t inserted; // since the last tick entry
    uint32_t ringPackets;
    uint32_t ringUs;
    uint32_t rateStart;
    uint32_t ratePackets;
    uint32_t rateUs;
    uint32_t rateLimitUs;
    RtpPacketList *dataList;
    RtpPacketList *recoverList;
    uint32_t index[RTP_JB_INDEX_SLOTS]; // mark << 28 | buffer handle; handle 0: empty
    uint32_t flushPending;              // a tick trimmed the window since the last flush
    QueueBuffer *resolved[RTP_JB_INDEX_SLOTS]; // per entry: the buffer its handle named when stored
    uint8_t releaseSet;                 // releaseSeq holds a release point
    uint8_t ringUsed;                   // the tick ring holds an entry since the last reset
} RtpJitterBuffer;

typedef struct RtpJbPlacement {
    uint32_t refused;   // 0 inserted, 1 refused (the caller keeps the packet)
    QueueBuffer *before; // the packet it now stands in front of; null when appended
} RtpJbPlacement;

// An empty list head.
void RtpJbInitList(RtpPacketList *list);
// Appends a lone buffer to a list; takes the first buffer off a list (null when empty), alone again.
void RtpJbListAppend(RtpPacketList *list, QueueBuffer *buf);
QueueBuffer *RtpJbListTakeFirst(RtpPacketList *list);

// 0, or 1 ("malloc error"; also for missing lists or a margin that leaves no sorting range).
uint32_t RtpCreateJitterBuffer(void *instance, RtpPacketList *dataList, RtpPacketList *recoverList,
                               const RtpJbCallbacks *callbacks, uint32_t margin, RtpJitterBuffer **out);
// Resets (freeing every packet), frees the buffer and clears the pointer.
void RtpDestroyJitterBuffer(RtpJitterBuffer **jb);
// Frees every recovery entry, frees the data packets (or, with a hand-over list, moves those
// above a set release point to its end) and starts over.
void RtpResetJitterBuffer(RtpJitterBuffer *jb, RtpPacketList *handover);

// 0 inserted, 1 refused: the caller keeps (and frees) a refused packet.
uint32_t RtpAddData2SeqBuff(RtpJitterBuffer *jb, QueueBuffer *packet);
RtpJbPlacement RtpAddData2SeqBuffWithoutCallback(RtpJitterBuffer *jb, QueueBuffer *packet);
// A new recovery entry for seq holding value, or null.
QueueBuffer *RtpAddRecover2SeqBuff(RtpJitterBuffer *jb, uint32_t seq, uint32_t value);

// The tick: records elapsedUs and frees what fell behind the window.
void RtpFlushJitterBuffer(RtpJitterBuffer *jb, uint32_t elapsedUs);
// Frees everything below seq (at most the newest ring number; RTP_JB_NO_SEQ means that
// number) and forgets the release point.
void RtpDiscardJitterBuffer(RtpJitterBuffer *jb, uint32_t reason, uint32_t seq);

void RtpJbSetJitterLength(RtpJitterBuffer *jb, uint32_t ms);
uint32_t RtpJbGetJitterLength(const RtpJitterBuffer *jb);
void RtpJbSetRateWindow(RtpJitterBuffer *jb, uint32_t us);
// Mean interval between packets (µs) over the rate window; over the whole ring.
uint32_t RtpJbMeanInterval(const RtpJitterBuffer *jb);
uint32_t RtpJbLongMeanInterval(const RtpJitterBuffer *jb);
uint32_t RtpJbOldestRingSeq(const RtpJitterBuffer *jb);
uint32_t RtpJbNewestRingSeq(const RtpJitterBuffer *jb);
uint32_t RtpJbDataCount(const RtpJitterBuffer *jb);

// The packet of the release point (a recovery entry's data packet stands for it), else the first
// data packet; without peek the release point moves to the packet returned.
QueueBuffer *RtpJbGetReleasePacket(RtpJitterBuffer *jb, uint8_t peek);
QueueBuffer *RtpJbGetExactReleasePacket(RtpJitterBuffer *jb);
QueueBuffer *RtpJbFirstPacket(RtpJitterBuffer *jb);
QueueBuffer *RtpJbPacketOfSeq(RtpJitterBuffer *jb, uint32_t seq);
QueueBuffer *RtpJbRecoverOfSeq(RtpJitterBuffer *jb, uint32_t seq);
// The recovery entry of the first number missing after the run of numbers that begins at packet.
QueueBuffer *RtpJbNextRecover(RtpJitterBuffer *jb, QueueBuffer *packet);
// The newer and the older neighbour of a packet in its list, or null.
QueueBuffer *RtpJbNextPacket(QueueBuffer *packet);
QueueBuffer *RtpJbPrevPacket(QueueBuffer *packet);
// The holder of a recovery entry, copied out; 0, or 1 when the buffer is not one.
uint32_t RtpJbGetHolder(RtpJitterBuffer *jb, QueueBuffer *entry, RtpJbRecoverHolder *out);
// Rewrites the two words of a recovery entry's holder, keeping its data packet; 0, or 1 when the
// buffer is not one.
uint32_t RtpJbSetHolderWords(RtpJitterBuffer *jb, QueueBuffer *entry, uint32_t reserved, uint32_t value);
// Entries marked 1 or 2.
uint32_t RtpJbMarkCount(const RtpJitterBuffer *jb, uint32_t mark);

// 0, or 1 for a mark above 2.
uint32_t RtpJbSetMark(RtpJitterBuffer *jb, uint32_t seq, uint32_t mark);
uint32_t RtpJbGetMark(const RtpJitterBuffer *jb, uint32_t seq);
// Unlinks the packet of seq (a recovery entry's data packet) and hands it to the caller.
QueueBuffer *RtpJbTakePacket(RtpJitterBuffer *jb, uint32_t seq);
// Takes back the newest packet, of seq, when it has not been read: it arrived alone ahead of the
// numbers that follow it. The tick entries that named it as the newest name the newest packet
// left instead, so that its time releases nothing below it; the placeholders of its gap stay, as
// the numbers are still missing. The packet (the buffer's reference), or null.
QueueBuffer *RtpJbWithdrawNewest(RtpJitterBuffer *jb, uint32_t seq);
// Frees the packet of seq and its data packet, clears the entry; the old mark.
uint32_t RtpJbFreeSeq(RtpJitterBuffer *jb, uint32_t seq);
// Frees a held packet or recovery entry (with its data packet) and clears its entry.
void RtpJbReleasePacket(RtpJitterBuffer *jb, QueueBuffer *packet);

#endif
