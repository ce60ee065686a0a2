// The server of the tests: the real bus of this program under the name the boot gives it, the
// server task started once, and the media-control log lines captured.
#ifndef SERVER_ENV_H
#define SERVER_ENV_H

#include <cstdint>
#include <string>
#include <vector>

#include "vyra_os_msg.h"

namespace server_test {

// The name of the bus in the booted process: the boot starts the bus before any service, so
// every service (the media-control server among them) runs on a bus of this name, never its own.
constexpr const char kBootBusName[] = "sysctrl";

// Lines logged since the last Clear, as "function|text".
void ClearLines();
bool HasLine(const std::string &part);
bool WaitLine(const std::string &part, int ms = 5000);
std::vector<std::string> Lines();

struct Answer {
    uint32_t result = 0;
    std::vector<uint8_t> data;
};
// Sends a synchronous request to the server task and waits at most timeoutMs.
Answer Request(uint32_t id, const void *data, uint32_t len, uint32_t timeoutMs = 3000);
// Sends a synchronous request already addressed and filled, and waits at most timeoutMs.
Answer Exchange(TagMsgBlock &msg, uint32_t timeoutMs = 3000);
// Sends a message without waiting (message type as given).
uint32_t Post(uint32_t id, uint32_t type, const void *data, uint32_t len);

// Takes the server and its plug-ins down on the server task, where the service's uninitialise
// request runs it: every request queued before is served first, on streams that still exist,
// and none handled later meets a stream the unload is freeing. Waits until the unload is done.
void UninitializeOnServerTask();

// Starts the configuration service of the test program once (its task main on a thread of
// this process, on the server's bus, with a configuration table of the tests in a temporary
// directory) and connects the media-control configuration client to it.
void StartConfigService();
// Writes a configuration value through the media-control client; its result.
int SetConfig(const std::string &key, const std::string &value);

// A task subscribed to the server's media events for its lifetime; it keeps every event
// record it receives ({event, length, payload}).
class EventSubscriber {
public:
    EventSubscriber();
    ~EventSubscriber();
    EventSubscriber(const EventSubscriber &) = delete;
    EventSubscriber &operator=(const EventSubscriber &) = delete;

    size_t Count() const;
    std::vector<std::vector<uint8_t>> Events() const;
    // The payloads of the events with this id, as text without the final NUL.
    std::vector<std::string> Texts(int32_t event) const;
    void Clear();

private:
    struct Impl;
    Impl *impl_;
};

} // namespace server_test

#endif
