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
    // The rule for diagnosis pages: every page with data is delivered once; a page that fails its
    // checks is delivered empty and not final; a valid page is delivered with its items whether
    // it is the last one or not, each item coming from one object of the page, and it is final
    // only when the page says so.
    void OnDiagnosisResultNotify(device::vyra::ShareDiagResult result) override
    {
        ++diagnosisCalls;
        size_t objects = 0;
        for (char c : page) {
            objects += (c == '{') ? 1u : 0u;
        }
        // The page itself is one object; its items are the others.
        if (!result.list.empty() && result.list.size() + 1u > objects) {
            abort();
        }
        if (result.isFinal && page.find("true") == std::string::npos) {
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

    std::string page;
    size_t diagnosisCalls = 0;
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
    handler.page = text;
    handler.diagnosisCalls = 0;
    // Nearby codes are a zero-terminated text; the others carry their length.
    translator.Dispatch(id, id == 308 ? len : 0, id == 308 ? 0 : len, text.c_str(), &handler);
    if (id == 313 && handler.diagnosisCalls != 1u) {
        abort();
    }
    // The copy the controller takes is whole.
    for (const auto &c : translator.CastClients()) {
        if (c.clientName.size() > 255u) {
            abort();
        }
    }
    return 0;
}
