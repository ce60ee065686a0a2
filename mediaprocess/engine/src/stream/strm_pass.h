// The passes that move packets between the codecs' queues and the network: the send pass of a
// user (send groups, video and aux pacing, copies for streams sharing a queue, the send-rate
// limit), the receive pass of a transport group (socket wait and read, ordered packets handed
// to the consumers' queues), and the threads and tick that drive them.
#ifndef STRM_PASS_H
#define STRM_PASS_H

#include <stdint.h>

#include "strm_model.h"
#include "vyra_os_queue.h"

#define STRM_SEND_GROUPS 64u
#define STRM_GROUP_STREAMS 12u
#define STRM_BULK_MAX 64u
#define STRM_RECV_ROUNDS 10u
#define STRM_RECV_TRANSPORTS 256u
#define STRM_RECV_SOCKETS 64u
#define STRM_RECV_TIMEOUT_US 10000u
#define STRM_RECV_UNTIL_WOKEN 0xFFFFFFFFu
#define STRM_SCREEN_TIMEOUT_US 5000u
#define STRM_PACING_ELAPSED_MAX 9000u
#define STRM_PACING_STEP_US 10000u
#define STRM_SENDRECV_SLEEP_US 2000u
#define STRM_SEND_IDLE_SLEEP_US 10000u
#define STRM_SEND_QUIET_SLEEP_US 100000u
#define STRM_SEND_TICK_MS 10u

// The send pass of one user after elapsedUs.
void strmUserQueueSendDataProc(StrmUser *user, uint32_t elapsedUs);
// One send tick after elapsedUs: the ports' ticks of every transport, the send pass of every
// user in use in id order (after at most STRM_SEND_IDLE_SLEEP_US), then the receive pass of
// group 1 without waiting.
void StrmSendTickElapsed(uint32_t elapsedUs);
// The same, the elapsed time measured since the previous tick.
void StrmSendTick();
// The screen send pass: every "screen" user's send pass, the elapsed time measured since the
// previous screen pass.
void StrmScreenSendPass();
// The receive pass of a transport group (0 "conti", 1 "cycle"), waiting up to timeoutUs; group 0
// (the receive thread's) also ends its wait when woken, and with STRM_RECV_UNTIL_WOKEN waits for
// its sockets or its wake-up without a limit while every transport of the group has a socket
// (STRM_RECV_TIMEOUT_US otherwise).
void StrmWriteNetToRecv(uint32_t group, uint32_t timeoutUs);
// One ordered packet of the stream's receive instance: 0 with *out, 1 none.
uint32_t StrmChannelRead(uint32_t strmNo, QueueBuffer **out);
// Checks a delivered packet's sequence number against the last one and reports a gap the
// instance skipped by its forced read as lost packets; *last becomes the packet's number.
void StrmCheckSeqContinuity(uint32_t strmNo, uint32_t rtpInstance, uint16_t *last, const QueueBuffer *buf);
// Set while the "screen" user sends and the "conf" user has fewer than 4 send streams enabled.
bool StrmScreenPriority();

// ---- Threads ----
// Ends the receive thread's wait and the send thread's idle sleep: what they wait for may have
// changed.
void StrmWakeRecvThread();
// Starts "RTP_RECV" once (from the stream task's start).
void StrmStartRecvThread();
// At a user's initialisation and a stream's enabling: "RTP_SENDRECV" for product modes 1 and 2,
// the 10 ms stream timer for mode 0, each only when not running. Either ends of its own accord
// once no stream is enabled and no transport has a port to notify. The thread passes every 2 ms
// while its passes find work; after a pass that moved nothing, with no received packet waiting
// in an instance for a later pass (the receive thread wakes it for one) and no transport of its
// own to read, it sleeps until a write into a queue of this process, the next paced read or
// STRM_SEND_QUIET_SLEEP_US; STRM_SEND_IDLE_SLEEP_US while a writer the process does not hear of
// (another process's) has given a pass buffers in the last seconds.
void StrmStartSendMachinery();
// An application-control queue gave the pass buffers: their writers are not heard of.
void StrmNoteAppCtrlRead();
// At a user's release: stops the send machinery when no transport is left in the engine.
void StrmStopSendMachineryIfIdle();

// ---- Tests ----
// A monotonic microsecond clock in place of the system's (null: the system's).
typedef uint64_t (*StrmPassClock)();
void StrmSetPassClockForTest(StrmPassClock clock);
// Off: the threads and the tick are stopped (and joined) and never started, so a test drives
// the passes itself; on: they run as the engine runs them (the receive thread starts at once
// when the stream task runs).
void StrmSetPassThreadsForTest(bool on);
// Whether the receive thread sits in a wait without a time limit now.
bool StrmRecvWaitsUntilWokenForTest();
// Whether "RTP_SENDRECV" or the 10 ms tick is running.
bool StrmSendMachineryRunningForTest();
// Whether the 10 ms tick is running.
bool StrmSendTickTimerRunningForTest();
// Whether the send thread is in its idle sleep now; the passes it ran, counted for the process.
bool StrmSendThreadAsleepForTest();
uint64_t StrmSendPassesForTest();
// The longest idle sleep in microseconds (0: STRM_SEND_QUIET_SLEEP_US).
void StrmSetSendIdleSleepForTest(uint32_t us);
// The bound of the send thread's last idle sleep in microseconds (0: none yet).
uint32_t StrmSendIdleBoundForTest();
// Forgets the writers not heard of seen so far.
void StrmForgetUnheardWritersForTest();
// On: this process's writes into the send queues reach the passes (as once the send thread has
// started); off: they are not heard of, as a writer's in another process.
void StrmHearQueueWritesForTest(bool on);

#endif
