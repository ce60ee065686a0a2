// The texts of the projection library's events (cast-client pages, diagnosis results, the
// verify-code answer, nearby codes) come from the room device. The first byte picks the event;
// the rest is its text, handed over with its length as the library does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvalink_callback.h"

namespace {

class CheckingHandler : public device::vyra::IShareEventHandler {
public:
    void OnCastClientAuthListChangeNotify(std::vector<device::vyra::ShareAppCastClientInfo> list) override
    {
        for (const auto &c : list) {
            if (c.clientName.size() > 255u) {
                abort();
            }
        }
    }
    void OnDiagnosisResultNotify(device::vyra::ShareDiagResult result) override
    {
        // A failed page is delivered empty and not final.
        if (!result.isFinal && !result.list.empty()) {
            abort();
        }
    }
    void OnNearBySearchResult(int, std::vector<device::vyra::RemoteDeviceInfo> list) override
    {
        for (const auto &d : list) {
            if (d.castCode.find(',') != std::string::npos) {
                abort();
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static device::vyra::CorvalinkCallBack translator;
    static CheckingHandler handler;
    if (size == 0) {
        return 0;
    }
    const uint32_t events[] = {308, 313, 314, 27};
    uint32_t id = events[data[0] % 4];
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    uint32_t len = static_cast<uint32_t>(text.size());
    // Nearby codes are a zero-terminated text; the others carry their length.
    translator.Dispatch(id, id == 308 ? len : 0, id == 308 ? 0 : len, text.c_str(), &handler);
    // The copy the controller takes is whole.
    for (const auto &c : translator.CastClients()) {
        if (c.clientName.size() > 255u) {
            abort();
        }
    }
    return 0;
}
