// The real media-control server inside a projection test program: it runs on the program's bus
// with the plug-ins of the test's own library list, which names only the test-only module
// projtest_share_media; the program reaches it through the real media-control client. The
// module's test functions are found by dlsym on the module the server loaded.
#ifndef PROJECTION_MEDIA_REAL_SERVER_H
#define PROJECTION_MEDIA_REAL_SERVER_H

#include <gtest/gtest.h>

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vyra_test_temp_dir.h"

namespace projtest {
namespace realmedia {

// Joins the bus under busName (unless the program has joined it already), boots the real video
// service on it (its main control answers the capability queries of the server's video client),
// starts the server and finds the module; stops them after the program's tests.
class Environment : public ::testing::Environment {
public:
    explicit Environment(const char *busName) : bus_(busName) {}
    void SetUp() override;
    void TearDown() override;

private:
    std::string bus_;
    vyra::test::TempDir dir_;
};

// What the video service's main control answers for capability query type (0..7), asked by the
// test itself: its first byte, the byte the server puts into the type's entry of the 36-byte
// video capability.
uint8_t VideoCapabilityByte(uint32_t type);

// The module's screen-input list from now on.
void SetScreens(const std::string &list);
// The module's record since the last call, one request a line.
std::string TakeCalls();
// The module's answer to a request kind from now on; a null kind forgets every answer and sets
// the local port the channel grants.
void Script(const char *kind, int result, unsigned port);
// The channels' real-time statistics (the eight values in their order), or none (null).
void SetStatistics(const unsigned *values);
// What the video encoders report they encode (a rate of 0: no report).
void SetEncoderReport(unsigned width, unsigned height, unsigned fps);
// The module's microphones from now on (id, name in their order); the next failReads
// descriptions of a microphone cannot be read. Script(nullptr, ...) brings back the default one.
void SetMicrophones(const std::vector<std::pair<uint32_t, std::string>> &list, unsigned failReads = 0u);
// The module's speakers (id, name in their order) and virtual camera outputs' list from now on;
// Script(nullptr, ...) brings back none of either.
void SetSpeakers(const std::vector<std::pair<uint32_t, std::string>> &list);
void SetVirtualCameras(const std::string &list);
// What a display stream writes into the queue its next snapshot commands name: the buffer's
// bytes, or nothing (null). Script(nullptr, ...) brings back nothing.
void SetSnapshot(const std::vector<uint8_t> *buffer);
// Whether a microphone's enable is recorded (off until asked; Script(nullptr, ...) turns it off).
void RecordMicEnables(bool on);
// The video encoder's capability entries from now on, or none readable. Script(nullptr, ...)
// brings back the software encoder's one entry.
struct EncoderEntry {
    unsigned type;
    unsigned width;
    unsigned height;
    unsigned blocksPs;
};
void SetEncoderCapability(const std::vector<EncoderEntry> &entries);
void SetEncoderCapabilityUnreadable();
// The last local address request the channel received (its 112-byte record as it arrived).
std::vector<uint8_t> LastLocalAddress();
// An event raised as the module's device of deviceId's type raises it (see the module's header).
int Raise(const char *what, uint32_t deviceId, uint32_t a, uint32_t b, const std::string &text);

// The module's record, split: the requests in order (documents left out), each stream's
// documents by type (parsed), the protection lines.
struct Record {
    std::vector<std::string> script;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<Json::Value>> docs;
    std::vector<std::string> crypto;
    std::vector<std::string> lines;

    // Adds the lines of a piece of the record (the encode decision's and the screen list's reads
    // left out).
    void Add(const std::string &text);
    // The lines starting with prefix.
    size_t Count(const std::string &prefix) const;
    // The i-th document of a type the stream received (null when there is none).
    const Json::Value &Doc(uint32_t id, uint32_t type, size_t i = 0) const;
    // All documents of a type the stream received.
    std::vector<Json::Value> Docs(uint32_t id, uint32_t type) const;
};

// The module's record until n streams have started (a start is posted, so it arrives after the
// open returned).
Record RecordUntilStarts(size_t n);
// The module's record until it holds n lines starting with prefix.
Record RecordUntil(const std::string &prefix, size_t n);

}  // namespace realmedia
}  // namespace projtest

#endif
