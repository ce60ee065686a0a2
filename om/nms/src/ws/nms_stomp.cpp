// STOMP frames as the service's websocket links send them: COMMAND "\n", name ":" value "\n"
// per header, "\n", the body, one NUL. Header texts go on the wire unescaped, so texts that
// would end a line or a header early are refused rather than sent.
#include "nms_stomp.h"

#include <cstdlib>
#include <cstring>

#include "nms_internal.h"

namespace {

// A field of width bytes holding a terminated text without CR or LF (and without ':' for a
// header name).
bool CleanField(const char *field, size_t width, bool name)
{
    const size_t n = strnlen(field, width);
    if (n == width) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (field[i] == '\r' || field[i] == '\n' || (name && field[i] == ':')) {
            return false;
        }
    }
    return true;
}

bool CleanFrame(const RestStompFrame *frame)
{
    if (strnlen(frame->cmd, sizeof(frame->cmd)) == sizeof(frame->cmd) || !CleanField(frame->cmd, sizeof(frame->cmd), true)) {
        return false;
    }
    if (frame->headers != nullptr) {
        if (frame->headerNum > NMS_STOMP_HEADER_MAX) {
            return false;
        }
        for (uint32_t i = 0; i < frame->headerNum; ++i) {
            if (!CleanField(frame->headers[i].name, sizeof(frame->headers[i].name), true) ||
                !CleanField(frame->headers[i].value, sizeof(frame->headers[i].value), false)) {
                NMS_LOG(NMS_LOG_ERROR, "<RestStomp>: header %u refused", i);
                return false;
            }
        }
    }
    // The queue keeps a message up to its first NUL: a body holding one would be cut.
    if (frame->hasBody != 0u && frame->body != nullptr && std::memchr(frame->body, '\0', frame->bodyLen) != nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStomp>: body holds a NUL");
        return false;
    }
    return true;
}

char *NewBuffer()
{
    return static_cast<char *>(std::calloc(1u, NMS_STOMP_BUF_LEN));
}

}  // namespace

size_t RestStompSendQueue::Size()
{
    std::lock_guard<std::recursive_mutex> hold(mu_);
    return msgs_.size();
}

uint32_t CpyStrToDestOffset(char *dest, uint32_t size, uint32_t *offset, const char *src, uint32_t count)
{
    if (dest == nullptr || offset == nullptr || (src == nullptr && count != 0u)) {
        NMS_LOG(NMS_LOG_ERROR, "<CpyStrToDestOffset>: invalid input!");
        return 1u;
    }
    if (*offset >= size) {
        NMS_LOG(NMS_LOG_ERROR, "<CpyStrToDestOffset>: offSet is exceed desContentSize");
        return 1u;
    }
    if (count > size - *offset) {
        NMS_LOG(NMS_LOG_ERROR, "<CpyStrToDestOffset>: memcpy failed!");
        return 1u;
    }
    if (count != 0u) {
        std::memcpy(dest + *offset, src, count);
    }
    *offset += count;
    return 0u;
}

uint32_t RestStompEncHeader(char *buf, const RestStompFrame *frame, uint32_t *offset, uint32_t cmdLen)
{
    if (CpyStrToDestOffset(buf, NMS_STOMP_BUF_LEN, offset, frame->cmd, cmdLen) != 0u ||
        CpyStrToDestOffset(buf, NMS_STOMP_BUF_LEN, offset, "\n", 1u) != 0u) {
        return 1u;
    }
    if (frame->headers == nullptr || frame->headerNum == 0u) {
        NMS_LOG(NMS_LOG_DEBUG, "<RestStompEncHeader>: RestStomp: headers is null!");
        return 0u;
    }
    for (uint32_t i = 0; i < frame->headerNum; ++i) {
        const RestStompHeader &h = frame->headers[i];
        const uint32_t n = static_cast<uint32_t>(strnlen(h.name, sizeof(h.name)));
        const uint32_t v = static_cast<uint32_t>(strnlen(h.value, sizeof(h.value)));
        if (CpyStrToDestOffset(buf, NMS_STOMP_BUF_LEN, offset, h.name, n) != 0u ||
            CpyStrToDestOffset(buf, NMS_STOMP_BUF_LEN, offset, ":", 1u) != 0u ||
            CpyStrToDestOffset(buf, NMS_STOMP_BUF_LEN, offset, h.value, v) != 0u ||
            CpyStrToDestOffset(buf, NMS_STOMP_BUF_LEN, offset, "\n", 1u) != 0u) {
            NMS_LOG(NMS_LOG_ERROR, "<RestStompEncHeader>: memcpy failed!");
            *offset = NMS_STOMP_BUF_LEN;  // the encoder's length check fails the frame
            return 0u;
        }
    }
    return 0u;
}

uint32_t RestStompEncWithBody(const RestStompFrame *frame, char **out, uint32_t *outLen)
{
    if (frame == nullptr || out == nullptr || outLen == nullptr || frame->hasBody == 0u || frame->body == nullptr ||
        frame->bodyLen == 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompEncWithBody>: invalid input!");
        return 1u;
    }
    const uint32_t cmdLen = static_cast<uint32_t>(strnlen(frame->cmd, sizeof(frame->cmd)));
    if (cmdLen == 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompEncWithBody>: cmd-line is null!");
        return 1u;
    }
    if (!CleanFrame(frame)) {
        return 1u;
    }
    char *buf = NewBuffer();
    if (buf == nullptr) {
        return 1u;
    }
    uint32_t offset = 0u;
    uint32_t ret = RestStompEncHeader(buf, frame, &offset, cmdLen);
    if (ret == 0u && CpyStrToDestOffset(buf, NMS_STOMP_BUF_LEN, &offset, "\n", 1u) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompEncWithBody>: memcpy /n failed!");
        ret = 1u;
    }
    if (ret == 0u && CpyStrToDestOffset(buf, NMS_STOMP_BUF_LEN, &offset, frame->body, frame->bodyLen) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompEncWithBody>: memcpy body failed!");
        ret = 1u;
    }
    if (ret == 0u && (CpyStrToDestOffset(buf, NMS_STOMP_BUF_LEN, &offset, "\0\n", 2u) != 0u ||
                      offset >= NMS_STOMP_BUF_LEN)) {
        ret = 1u;
    }
    if (ret != 0u) {
        std::free(buf);
        return 1u;
    }
    *out = buf;
    *outLen = offset;
    return 0u;
}

uint32_t RestStompEncWithOutBody(const RestStompFrame *frame, char **out, uint32_t *outLen)
{
    if (frame == nullptr || out == nullptr || outLen == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompEncWithOutBody>: invalid input!");
        return 1u;
    }
    const uint32_t cmdLen = static_cast<uint32_t>(strnlen(frame->cmd, sizeof(frame->cmd)));
    if (cmdLen == 0u || !CleanFrame(frame)) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompEncWithOutBody>: cmd-line is null!");
        return 1u;
    }
    char *buf = NewBuffer();
    if (buf == nullptr) {
        return 1u;
    }
    uint32_t offset = 0u;
    if (RestStompEncHeader(buf, frame, &offset, cmdLen) != 0u || offset >= NMS_STOMP_BUF_LEN - 2u) {
        std::free(buf);
        return 1u;
    }
    buf[offset] = '\n';
    buf[offset + 1u] = '\0';
    *out = buf;
    *outLen = offset + 1u;
    return 0u;
}

uint32_t RestStompEncWithCmdLineOnly(const char *cmd, char **out, uint32_t *outLen)
{
    if (cmd == nullptr || out == nullptr || outLen == nullptr) {
        return 1u;
    }
    const size_t n = strnlen(cmd, NMS_STOMP_CMD_LEN + 1u);
    if (n == 0u || n > NMS_STOMP_CMD_LEN) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompEncWithCmdLineOnly>: cmd-line is null!");
        return 1u;
    }
    for (size_t i = 0; i < n; ++i) {
        if (cmd[i] == '\r' || cmd[i] == '\n') {
            return 1u;
        }
    }
    char *buf = NewBuffer();
    if (buf == nullptr) {
        return 1u;
    }
    std::memcpy(buf, cmd, n);
    std::memcpy(buf + n, "\n\n\0\n", 4u);
    *out = buf;
    *outLen = static_cast<uint32_t>(n + 4u);
    return 0u;
}

uint32_t RestStompStdEnc(RestStompSendQueue *queue, const RestStompFrame *frame)
{
    if (queue == nullptr || frame == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompStdEnc>: invalid params!");
        return 1u;
    }
    char *buf = nullptr;
    uint32_t len = 0u;
    const uint32_t ret =
        frame->hasBody != 0u ? RestStompEncWithBody(frame, &buf, &len) : RestStompEncWithOutBody(frame, &buf, &len);
    if (ret != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompStdEnc>: enc failed!");
        return 1u;
    }
    RestStompSendQueuePush(queue, buf);
    std::free(buf);
    return 0u;
}

uint32_t RestStompNonstdEnc(RestStompSendQueue *queue, const char *cmd)
{
    if (queue == nullptr || cmd == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompNonstdEnc>: invalid params!");
        return 1u;
    }
    char *buf = nullptr;
    uint32_t len = 0u;
    if (RestStompEncWithCmdLineOnly(cmd, &buf, &len) != 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompNonstdEnc>: enc failed!");
        return 1u;
    }
    RestStompSendQueuePush(queue, buf);
    std::free(buf);
    return 0u;
}

void RestStompSendQueuePush(RestStompSendQueue *queue, const char *text)
{
    if (queue == nullptr || text == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(queue->mu_);
    if (queue->msgs_.size() >= NMS_STOMP_QUEUE_MAX) {
        NMS_LOG(NMS_LOG_WARN, "send buffer is full, discard front message");
        queue->msgs_.pop_front();
    }
    queue->msgs_.emplace_back(text);
}

uint32_t RestClientSendStompMsg(RestStompSendQueue *queue, char *dest, uint32_t size, uint32_t *outLen,
                                uint32_t *writeType)
{
    if (queue == nullptr || dest == nullptr || outLen == nullptr || writeType == nullptr) {
        return 1u;
    }
    std::lock_guard<std::recursive_mutex> hold(queue->mu_);
    if (queue->msgs_.empty()) {
        return 1u;
    }
    std::memset(dest, 0, size);
    const std::string &msg = queue->msgs_.front();
    if (msg.size() + 1u > size) {
        NMS_LOG(NMS_LOG_ERROR, "<RestClientSendStompMsg>: str cpy failed!");
        NMS_LOG(NMS_LOG_ERROR, "message of %zu bytes dropped", msg.size());
        queue->msgs_.pop_front();
        return 1u;
    }
    std::memcpy(dest, msg.c_str(), msg.size() + 1u);
    *outLen = static_cast<uint32_t>(msg.size() + 1u);
    *writeType = 0u;
    queue->msgs_.pop_front();
    return 0u;
}

uint32_t RestStompGetHeaderStrval(const char *frame, const char *prefix, char *dest, uint32_t size)
{
    if (frame == nullptr || prefix == nullptr || dest == nullptr || size == 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompGetHeaderStrval>: invalid params!");
        return 1u;
    }
    const char *at = std::strstr(frame, prefix);
    if (at == nullptr) {
        return 1u;
    }
    at += std::strlen(prefix);
    const char *end = std::strchr(at, '\n');
    if (end == nullptr) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompGetHeaderStrval>: find ValueEnd failed!");
        return 1u;
    }
    const size_t n = static_cast<size_t>(end - at);
    if (n == 0u) {
        NMS_LOG(NMS_LOG_ERROR, "<RestStompGetHeaderStrval>: ValueLen is 0");
        return 1u;
    }
    if (n >= size) {
        return 1u;
    }
    std::memcpy(dest, at, n);
    return 0u;
}

DestinationManager &DestinationManager::Instance()
{
    static DestinationManager manager;
    return manager;
}

uint32_t DestinationManager::Add(const std::string &destination)
{
    std::lock_guard<std::mutex> hold(mu_);
    auto it = ids_.find(destination);
    if (it != ids_.end()) {
        return it->second;
    }
    const uint32_t id = next_++;
    ids_.emplace(destination, id);
    return id;
}

uint32_t DestinationManager::Get(const std::string &destination, uint32_t *id)
{
    std::lock_guard<std::mutex> hold(mu_);
    auto it = ids_.find(destination);
    if (it == ids_.end() || id == nullptr) {
        return 1u;
    }
    *id = it->second;
    return 0u;
}

void DestinationManager::Remove(const std::string &destination)
{
    std::lock_guard<std::mutex> hold(mu_);
    ids_.erase(destination);
}
