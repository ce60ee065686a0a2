// The UVC output of the server tests' plug-ins.
#ifndef SRVTEST_UVC_OUT_H
#define SRVTEST_UVC_OUT_H

#include <cstdint>

#include "media_absent_interfaces.h"

// The UVC output of the server tests: the USB host's events are no part of them.
class SrvTestUvcOut : public UvcOutInterface {
public:
    void UvcConnect(const void *, uint32_t) override {}
    void UvcDisconnect(const void *, uint32_t) override {}
    void UvcSetup(const void *, uint32_t) override {}
    void UvcStreamOn(const void *, uint32_t) override {}
    void UvcStreamOff(const void *, uint32_t) override {}
    void UvcData(const void *, uint32_t) override {}
};

#endif
