// The service-certificate manager as the tests build it: a fresh instance whose change events
// are recorded instead of published (the publishing itself is the bus's own, tested there).
#ifndef CERT_RECORDING_SRV_H
#define CERT_RECORDING_SRV_H

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cert_manager_srv.h"

namespace certsrv {

struct RecordingSrv : cert::CertManagerSrv {
    std::mutex evMu;
    std::vector<uint32_t> events;
    uint32_t BroadcastEvent(uint32_t event, const void *data, uint32_t len) override
    {
        EXPECT_EQ(event, cert::kCertEventSrvChanged);
        EXPECT_EQ(len, 4u);
        uint32_t type = 0;
        std::memcpy(&type, data, 4);
        std::lock_guard<std::mutex> lock(evMu);
        events.push_back(type);
        return 0u;
    }
    cert::CertInfoMap &MapOf() { return Map(0u); }
    const cert::CertificateInfo *Find(const std::string &key)
    {
        auto it = MapOf().find(key);
        return it == MapOf().end() ? nullptr : it->second.get();
    }
};

}  // namespace certsrv

#endif
