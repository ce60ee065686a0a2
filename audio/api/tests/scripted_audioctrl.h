// The stand-in audio service of the library's tests: task "AUDIOCTRL" on the real bus of this
// process that speaks the service's side of the session (search answer, connect acknowledgement
// with session ids 1, 2..., heartbeats, subscriptions, events, master quit) and answers scripted
// synchronous requests. It reads and writes headers by their byte offsets (its own encoder; it
// shares nothing with the library's placement code).
#ifndef AUDIO_SCRIPTED_AUDIOCTRL_H
#define AUDIO_SCRIPTED_AUDIOCTRL_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyra_os_msg.h"

namespace audtest {

using Bytes = std::vector<uint8_t>;

// Little-endian fields.
Bytes U32s(std::initializer_list<uint32_t> words);

// One message as the service received it, decoded from the raw header bytes.
struct Received {
    uint32_t msgType = 0;
    uint32_t msgId = 0;
    uint32_t word = 0;      // header offset 92
    uint64_t param1 = 0;    // offset 108
    uint64_t param2 = 0;    // offset 116
    uint32_t dataLen = 0;   // offset 156
    std::string sendTask;   // offset 32
    std::string recvProc;   // offset 56
    std::string recvTask;   // offset 72
    Bytes body;
};

class AudioCtrl {
public:
    static void Start();
    static void Stop();
    // Forgets everything received and every client; answers on, service initialised.
    static void Reset();
    // Search answers and connect acknowledgements (on by default).
    static void SetAnswering(bool on);
    // Whether a subscription of EVENT_AUD_SER_START is answered with the event at once.
    static void SetInitialised(bool on);
    static std::vector<Received> All();
    static std::vector<Received> Of(uint32_t msgId);
    static size_t Count(uint32_t msgId);
    static bool WaitCount(uint32_t msgId, size_t n, int ms = 10000);
    // Synchronous requests of msgId are answered with reply (empty: answered without data).
    static void Answer(uint32_t msgId, const Bytes &reply);
    // Synchronous requests of msgId are answered with what handler returns (called on the
    // service's task, outside its lock); replaces a fixed answer of msgId and is replaced by one.
    static void AnswerWith(uint32_t msgId, std::function<Bytes(const Received &)> handler);
    // Layer message to "AUDLAYER" of this process from task "AUDMCTRL" (id 2), crafted fields.
    static uint32_t SendLayer(uint32_t msgId, uint16_t sub, uint32_t p1, uint32_t p2, const Bytes *data,
                              uint32_t uid = 0, uint32_t srcTask = 2);
    // The service's periodic heartbeat to every connected client.
    static void Heartbeat();
    // The service disconnects its clients.
    static void MasterQuit();
    // An event to every client that subscribed it.
    static void Event(uint32_t eventId, const Bytes &data);
    // Session id of the connected client (0 when none).
    static uint32_t Session();
    // The service's subscribe flag of an event for this process.
    static bool Subscribed(uint32_t eventId);
};

// Posts layer message 2 (the tick) to "AUDLAYER" and waits until it was handled: a tick always
// ends with a heartbeat when connected; otherwise the test waits for what it expects itself.
uint32_t PostTick();

// Lines of the library log tap.
bool HasLine(const std::string &part);
size_t CountLines(const std::string &part);
void ClearLines();
std::vector<std::string> Lines();
// Record levels seen with a line containing part (first match).
int LevelOf(const std::string &part);

// The pauses of the library (recorded, returning at once while fast sleep is on).
void SetFastSleep(bool on);
std::vector<uint32_t> Sleeps();

// Logs created through the log client's stand-in service.
size_t CreatedLogCount();
Bytes LastCreatedLog();

}  // namespace audtest

#endif
