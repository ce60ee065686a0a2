// The server of the device-service tests: initialised with the stream plug-in and the
// device-service plug-in of the tests, whose script the fixture hands out.
#ifndef DEVICE_SERVICE_SERVER_H
#define DEVICE_SERVICE_SERVER_H

#include "srvtest_devsvc.h"
#include "stream_server.h"

namespace server_test {

// The capabilities of every device-service test.
constexpr const char kDeviceServiceCapabilities[] = "<caps>"
                                                    "<output_policy_fixed capability=\"0\"/>"
                                                    "<output_policy_clone capability=\"1\"/>"
                                                    "<output_policy_aux_priority capability=\"5\"/>"
                                                    "</caps>";

class DeviceServiceTest : public StreamServerTest {
protected:
    DeviceServiceTest() { libraries_ = {"srvtest_streams", "srvtest_devsvc"}; }
    void SetUp() override;
    SrvTestDevSvcScript &Svc() { return *svc_; }

private:
    SrvTestDevSvcScript *svc_ = nullptr;
};

} // namespace server_test

#endif
