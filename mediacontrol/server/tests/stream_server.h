// The server of the stream tests: initialised with the stream plug-in of the tests (and the
// other test plug-ins named), through the real module manager and library file.
#ifndef STREAM_SERVER_H
#define STREAM_SERVER_H

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "srvtest_channels.h"
#include "srvtest_devices.h"
#include "srvtest_streams.h"
#include "vyra_test_temp_dir.h"

namespace server_test {

// "%#x" of the value.
std::string Hex(uint32_t value);

class StreamServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    SrvTestStreamScript &Script() { return *script_; }
    // The script of the codec and channel plug-in; null when it is not loaded.
    SrvTestChannelScript *Channels() { return channels_; }
    // The script of the device plug-in; null when it is not loaded.
    SrvTestDeviceScript *Devices() { return devices_; }
    // A new stream of the type whose chain holds controls of the given media, in order.
    MediaStream &StreamWith(uint32_t type, const std::vector<uint32_t> &controls);
    // Runs work on the server task and waits for it.
    static void OnServer(const std::function<void()> &work);

    // The plug-ins the server loads (a fixture may change them in its constructor).
    std::vector<std::string> libraries_ = {"srvtest_streams", "srvtest_channels"};

private:
    vyra::test::TempDir dir_;
    SrvTestStreamScript *script_ = nullptr;
    SrvTestChannelScript *channels_ = nullptr;
    SrvTestDeviceScript *devices_ = nullptr;
};

} // namespace server_test

#endif
