/*
 * The media-process toolkit: the three log files of a media-process library in the log service
 * (module log, "MediaProStream.log", "MediaProCallBack.log"), the two in-memory rings of recent
 * lines for the debug shell, and the platform answers the engine asks for (one process or
 * several, socket buffer sizes, how to sleep and send) with the masking of IP addresses for log
 * lines.
 *
 * The code is built once into a static library that the client library, the engine and the
 * service entry each link: every copy keeps its own log ids and rings. Only the client library
 * exports these names; the others keep their copy to themselves.
 *
 * Logging never fails its caller: an error inside these functions is itself logged and dropped.
 */
#ifndef VYRA_MEDIAPROCESS_TOOLKIT_H
#define VYRA_MEDIAPROCESS_TOOLKIT_H

#include <stdint.h>
#include <sys/socket.h>
#include <netinet/in.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MEDIAPROCESS_TOOLKIT_API __attribute__((visibility("default")))

/* ---- Logs ----------------------------------------------------------------------------------- */

#define MEDIAPRO_LOG_ERROR 1u
#define MEDIAPRO_LOG_INFO 3u
#define MEDIAPRO_STREAM_LOG_NAME "MediaProStream.log"
#define MEDIAPRO_CALLBACK_LOG_NAME "MediaProCallBack.log"
#define MEDIAPRO_LOG_LINE_LEN 380u       /* MediaProLog: at most 379 characters */
#define MEDIAPRO_LONG_LINE_LEN 10240u    /* stream and callback log: at most 10239 */
#define MEDIAPRO_STREAM_RECORD_LEN 380u  /* a long stream line is written in records of this */

/* Starts the log client for procName and creates the module log logName (512, 6, 0x300000),
 * then the stream and callback logs (512, 2, 0x80000). 0, or 1 when the client or the module
 * log fails; a failed stream or callback log is only logged. */
MEDIAPROCESS_TOOLKIT_API uint32_t MediaProLogInit(const char *procName, const char *logName);
/* The module log id; 0 until MediaProLogInit succeeded (lines then go to log id 0). */
MEDIAPROCESS_TOOLKIT_API uint16_t MediaProGetLogId(void);
/* One record of at most 379 characters to the module log. */
MEDIAPROCESS_TOOLKIT_API void MediaProLog(uint8_t level, const char *module, const char *file, uint32_t line,
                                          const char *format, ...) __attribute__((format(printf, 5, 6)));
/* Up to 10239 characters to the stream log, in records of 380 characters ("\n%.*s"). */
MEDIAPROCESS_TOOLKIT_API void MediaProStreamLog(uint8_t level, const char *module, const char *file, uint32_t line,
                                                const char *format, ...) __attribute__((format(printf, 5, 6)));
/* Up to 10239 characters as one record to the callback log, only while it exists. */
MEDIAPROCESS_TOOLKIT_API void MediaProCallBackLog(uint8_t level, const char *module, const char *file, uint32_t line,
                                                  const char *format, ...) __attribute__((format(printf, 5, 6)));

/* ---- Command rings -------------------------------------------------------------------------- */

#define MEDIAPRO_RING_NORMAL 0u
#define MEDIAPRO_RING_PARAM 1u
#define MEDIAPRO_RING_SLOTS 1000
#define MEDIAPRO_RING_LINE_LEN 256u

/* A line of level 0..4 into ring 0 or 1: "[%04d][%12s] %-6s [%s:%u]%s" (slot + 1, UTC time,
 * level name, file name after its last '/', line, text), at most 255 characters. */
MEDIAPROCESS_TOOLKIT_API void MediaProSshLog(uint32_t level, uint32_t ring, const char *file, uint32_t line,
                                             const char *format, ...) __attribute__((format(printf, 5, 6)));
/* The UTC time of day as "h:m:s:ms". */
MEDIAPROCESS_TOOLKIT_API void GetLocalString(char *text, uint32_t size);
/* The walks over a ring without its lock: count slots forward ending at newest, or backward
 * from newest; each non-empty slot appended with "\n". Return the lines appended. */
MEDIAPROCESS_TOOLKIT_API int32_t PrintForwardSeq(uint32_t ring, int32_t newest, int32_t count, char *text,
                                                 uint32_t size);
MEDIAPROCESS_TOOLKIT_API int32_t PrintBackwardSeq(uint32_t ring, int32_t newest, int32_t count, char *text,
                                                  uint32_t size);
/* start 0 means the ring's next slot (the newest line is the one before start); a negative
 * count walks backward. A start above 1000 or a count beyond +-1000 gives 0 lines. */
MEDIAPROCESS_TOOLKIT_API int32_t PrintAllCommandLog(uint32_t ring, int32_t start, int32_t count, char *text,
                                                    uint32_t size);

/* ---- Platform answers ----------------------------------------------------------------------- */

MEDIAPROCESS_TOOLKIT_API int MediaProIsMultiProcess(void);
/* True when received equals expected, or names this process on the bus. */
MEDIAPROCESS_TOOLKIT_API int CheckProcName(const char *received, const char *expected);
MEDIAPROCESS_TOOLKIT_API int MediaProIsExternal(void);
MEDIAPROCESS_TOOLKIT_API int MediaProIsNeedRecreateSocket(void);
MEDIAPROCESS_TOOLKIT_API int IsMultiCastBindAny(void);
MEDIAPROCESS_TOOLKIT_API int MediaProIsCtrlBitRateByQueueSize(void);
MEDIAPROCESS_TOOLKIT_API uint32_t GetSystemPlantform(void);
MEDIAPROCESS_TOOLKIT_API uint32_t GetSigList(void);
MEDIAPROCESS_TOOLKIT_API uint32_t IsBigEndian(void);
MEDIAPROCESS_TOOLKIT_API uint32_t GetSocketBuffLen(void);     /* send socket buffer, 0x500000 */
MEDIAPROCESS_TOOLKIT_API uint32_t GetRevcSokcetBuffLen(void); /* receive socket buffer, 0x100000 */
MEDIAPROCESS_TOOLKIT_API uint32_t GetBandwidthDetectTime(void); /* ms */
MEDIAPROCESS_TOOLKIT_API int ProcessUpdataAddrBySocket(void);
/* Sleeps microseconds / 1000 milliseconds; below 1000 does not sleep. */
MEDIAPROCESS_TOOLKIT_API void CycleDelayWaitTime(uint32_t microseconds);
MEDIAPROCESS_TOOLKIT_API int InitSocket(void);
MEDIAPROCESS_TOOLKIT_API int CloseSocket(int sock);
MEDIAPROCESS_TOOLKIT_API int ProcessGetScoektName(int sock, struct sockaddr *addr, socklen_t *len);
MEDIAPROCESS_TOOLKIT_API ssize_t ProcessSendTo(int sock, const void *data, size_t len, int flags,
                                               const struct sockaddr *addr, socklen_t addrLen);
/* The control codes of ioctl (FIONBIO: input points at an int, non-zero for non-blocking). */
MEDIAPROCESS_TOOLKIT_API int ProcessDeviceIoCtrl(int sock, unsigned long code, void *input, uint32_t inputLen);
MEDIAPROCESS_TOOLKIT_API int IsIpv6AddrZero(const struct sockaddr_in6 *addr);
/* Writes the n source bytes into dest in reverse order (the two must not overlap). */
MEDIAPROCESS_TOOLKIT_API void MediaByteOrderConversion(const void *src, void *dest, uint32_t n);
/* Logs the 1st, 1001st, 2001st... dropped packet with the socket error. */
MEDIAPROCESS_TOOLKIT_API void PrintTxDropRet(uint32_t dropCount, int32_t sendResult);
/* Masks an address for a log line; out needs 46 bytes or more. */
MEDIAPROCESS_TOOLKIT_API void MediaIpAdapterFilterIpStr(const char *address, char *out, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
