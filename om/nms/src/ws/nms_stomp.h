// STOMP frames of the service's websocket links: encoding from a frame record, each
// connection's queue of encoded messages, header lookup in a frame text and the subscription
// ids of the "id" headers.
#ifndef NMS_STOMP_H
#define NMS_STOMP_H

#include <stdint.h>

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#define NMS_STOMP_HEADER_MAX 8u
#define NMS_STOMP_CMD_LEN 24u
#define NMS_STOMP_BUF_LEN 34816u
#define NMS_STOMP_QUEUE_MAX 500u

struct RestStompHeader {
    char name[128];
    char value[256];
};
static_assert(sizeof(RestStompHeader) == 384, "STOMP header");

struct RestStompFrame {
    char cmd[NMS_STOMP_CMD_LEN];
    const RestStompHeader *headers;
    uint32_t headerNum;
    uint8_t hasBody;
    const char *body;
    uint32_t bodyLen;
};

// One connection's encoded messages, oldest first; at most NMS_STOMP_QUEUE_MAX.
class RestStompSendQueue {
public:
    size_t Size();

private:
    friend void RestStompSendQueuePush(RestStompSendQueue *queue, const char *text);
    friend uint32_t RestClientSendStompMsg(RestStompSendQueue *queue, char *dest, uint32_t size, uint32_t *outLen,
                                           uint32_t *writeType);
    std::recursive_mutex mu_;
    std::deque<std::string> msgs_;
};

uint32_t CpyStrToDestOffset(char *dest, uint32_t size, uint32_t *offset, const char *src, uint32_t count);
uint32_t RestStompEncHeader(char *buf, const RestStompFrame *frame, uint32_t *offset, uint32_t cmdLen);
// The encoders allocate *out (free with std::free); 0 or 1.
uint32_t RestStompEncWithBody(const RestStompFrame *frame, char **out, uint32_t *outLen);
uint32_t RestStompEncWithOutBody(const RestStompFrame *frame, char **out, uint32_t *outLen);
uint32_t RestStompEncWithCmdLineOnly(const char *cmd, char **out, uint32_t *outLen);
uint32_t RestStompStdEnc(RestStompSendQueue *queue, const RestStompFrame *frame);
uint32_t RestStompNonstdEnc(RestStompSendQueue *queue, const char *cmd);
void RestStompSendQueuePush(RestStompSendQueue *queue, const char *text);
// The oldest message into dest (with its NUL; write type 0, text). A message that can never
// fit dest is dropped, so that it cannot hold up the ones behind it: 1 then, as for an empty
// queue (*outLen unchanged); 0 when a message was taken.
uint32_t RestClientSendStompMsg(RestStompSendQueue *queue, char *dest, uint32_t size, uint32_t *outLen,
                                uint32_t *writeType);
uint32_t RestStompGetHeaderStrval(const char *frame, const char *prefix, char *dest, uint32_t size);

// Subscription ids shared by every link of the process: from 1, never reused.
class DestinationManager {
public:
    static DestinationManager &Instance();
    uint32_t Add(const std::string &destination);
    // 0 and *id, or 1 for an unknown destination.
    uint32_t Get(const std::string &destination, uint32_t *id);
    void Remove(const std::string &destination);

private:
    std::mutex mu_;
    std::unordered_map<std::string, uint32_t> ids_;
    uint32_t next_ = 1u;
};

#endif
