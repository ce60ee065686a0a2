// The media-control service of the projection library's tests: a task "MediaCtlSrvTask" on the
// real bus of the test process that the real media-control client reaches as it reaches the
// service. It creates streams (ids carry the stream type), answers device lists and local ports
// as a test scripts them, accepts documents, keys, starts, stops and frees, and records every
// request in arrival order. The programs whose tests reach the media side run the real server
// with its test module; this one serves the programs that only need the service present and the
// cases that need answers the real server cannot be made to give.
#ifndef PROJECTION_MEDIA_SERVICE_STAND_IN_H
#define PROJECTION_MEDIA_SERVICE_STAND_IN_H

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace projtest {
namespace media {

struct Call {
    uint32_t msgId = 0;
    uint32_t streamId = 0;   // the stream (or device) the request names, else 0
    uint32_t word = 0;       // the second word: parameter type, device type, stream type
    std::string text;        // the document of a parameter, control or device request
    std::vector<uint8_t> body;
};

// Registers the task on the bus of this process (the program's test environment does it once).
void Start();
void Stop();

// Every request since the last Reset, in order.
std::vector<Call> Calls();
std::vector<Call> CallsOf(uint32_t msgId);
// Waits until n requests of the id have arrived (posted requests arrive after the call returned).
bool WaitCalls(uint32_t msgId, size_t n, int ms = 30000);
// Returns once every request sent before it from this thread has been handled (a synchronous
// request the service answers after the posted ones before it).
void Barrier();
// Forgets the requests (after a Barrier) and the scripts (device lists, failures, ports).
void Reset();

// The JSON text answered for the device list of a type ({"deviceNum", "deviceInfo"}), asked
// for by type or by the id of the device that lists them (the screen-input device 0x1170000).
void SetDevices(uint32_t deviceType, const std::string &json);
// One device of a type and name (replaces the type's list).
void SetDevice(uint32_t deviceType, uint32_t deviceId, const std::string &name);
// The result word the next requests of the id answer (0 again with Reset).
void SetResult(uint32_t msgId, uint32_t result);
// The next n requests of the id answer the result word 1, then the scripted result again.
void FailNext(uint32_t msgId, uint32_t n);
// The reply (the whole body) the next requests of the id get, in place of the built one.
void SetReply(uint32_t msgId, const std::vector<uint8_t> &reply);
// The local RTP port the next local address requests are granted.
void SetGrantedPort(uint16_t port);

// Called on the service's task with each stream control request before it is answered (a test
// acting as the service's media side, e.g. filling a snapshot queue); null stops it.
typedef void (*ControlWatch)(const Call &call);
void SetControlWatch(ControlWatch watch);

// Broadcasts a media event to the media-control client of this process as the service does
// (message 0x1000001 to its task: {event, length, text with its NUL}; a null text has length 0).
// The bus's result.
uint32_t RaiseEvent(uint32_t event, const char *text);

// A JSON text parsed (a text that does not parse fails the test).
Json::Value ParseJson(const std::string &text);
// The documents a stream received with a parameter type since the last Reset, parsed, in order.
std::vector<Json::Value> Docs(uint32_t streamId, uint32_t type);

// Short names of the stream requests in order: "create <type>", "start <id>", "param <id> <type>",
// "crypto <id>", "stop <id>", "free <id>", "feature <id>", "control <id>".
std::vector<std::string> Script();

}  // namespace media
}  // namespace projtest

#endif
