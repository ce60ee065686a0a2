// A sealed object as the library reads it back from its folder, under a fixed master key (32
// bytes of 0x11) and the object name "rsa_1": anything but a whole, untouched object is refused,
// and an object that opens seals again to one that opens to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cert_ca_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t key[certca::kMasterKeyLen];
    std::memset(key, 0x11, sizeof(key));
    certca::Secret plain;
    if (!certca::OpenObject(key, "rsa_1", data, size, &plain)) {
        return 0;
    }
    if (plain.size() + certca::kSealOverhead != size) {
        std::abort();
    }
    std::vector<uint8_t> again;
    certca::Secret back;
    if (!certca::SealObject(key, "rsa_1", plain.data(), plain.size(), &again) ||
        !certca::OpenObject(key, "rsa_1", again.data(), again.size(), &back) || back.size() != plain.size() ||
        (plain.size() != 0u && std::memcmp(back.data(), plain.data(), plain.size()) != 0)) {
        std::abort();
    }
    return 0;
}
