// What the conference-family tests share: the engine started with a capturing control channel
// (the real codec frames every client message; the test decodes the bytes itself from the wire
// format), device messages fed through the real receive path, the key-management service of
// this process started once per program, and readers of the family's session values.
#ifndef PROJECTION_CLIENT_CONF_SUPPORT_H
#define PROJECTION_CLIENT_CONF_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conference_family.h"
#include "ctrl_frame.h"
#include "ctrl_frame_test_wire.h"
#include "projection_env.h"
#include "session_links.h"

namespace conftest {

using ctrltest::Bytes;

// One client message as the device would read it off the channel.
struct Sent {
    uint16_t id = 0;
    uint16_t sub = 0;
    Bytes body;  // after the session identifier
    std::string Text() const { return std::string(body.begin(), body.end()); }
};

// The session identifier the capturing channel reports; 31 bytes of it go into each message.
extern const char kTransmitId[];
constexpr uint32_t kTransmitIdSent = 31;

// All client messages written since the last ClearSent, decoded from the frames.
std::vector<Sent> SentMessages();
std::vector<Sent> SentWithId(uint16_t id);
void ClearSent();
// Called with each message while its frame is being written (before the send returns), on the
// sender's thread; null stops it.
typedef void (*WriteWatch)(const Sent &message);
void SetWriteWatch(WriteWatch watch);
// While on, the channel has no session to send on: every send fails and nothing is written.
void FailSends(bool on);

// Feeds one device block (of ctrltest::DataMsg / CompactMsg) through the receive path.
void FeedDevice(const Bytes &block);
void FeedJson(uint16_t id, const std::string &json);

// Starts the key-management service and client of this process (once per program).
void StartKeyManagement();

// A 4-byte little-endian value as a request body.
Bytes Word(uint32_t v);
// The little-endian u32 at index i of an event's data.
uint32_t DataWord(const projtest::Event &e, size_t i);

// The engine running, the channel captured, a fresh session with the given serial number.
class ConfTest : public projtest::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    ProjectionClientTcpGlbMngr *M() const { return ProjectionClientGetTcpClientGlbMngr(); }
    void SetSerial(const std::string &sn);
    // Posts a request to "dpCltProc" and waits until the dispatcher has handled it.
    void Request(uint32_t msgId, const Bytes &body);
};

}  // namespace conftest

#endif
