// The server of the device-service tests: initialised with the device-service plug-in of the
// tests alone (it brings every media and stream group the device services reach), through the
// real module manager and library file.
#ifndef DEVICE_SERVICE_SERVER_H
#define DEVICE_SERVICE_SERVER_H

#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "srvtest_devsvc.h"
#include "stream_server.h"
#include "vyra_test_temp_dir.h"

namespace server_test {

// The capabilities of every device-service test.
constexpr const char kDeviceServiceCapabilities[] = "<caps>"
                                                    "<output_policy_fixed capability=\"0\"/>"
                                                    "<output_policy_clone capability=\"1\"/>"
                                                    "<output_policy_aux_priority capability=\"5\"/>"
                                                    "<is_support_byom capability=\"3\"/>"
                                                    "</caps>";

class DeviceServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    SrvTestDevSvcScript &Svc() { return *svc_; }
    // Runs work on the server task and waits for it.
    static void OnServer(const std::function<void()> &work);
    // Calls of the plug-in's media that start with prefix.
    std::vector<std::string> CallsOf(const std::string &prefix);

    // The lines logged while the server initialised for this test.
    std::vector<std::string> initLines_;

private:
    vyra::test::TempDir dir_;
    SrvTestDevSvcScript *svc_ = nullptr;
};

} // namespace server_test

#endif
