// The number-set parser and its writer on any text: what parses joins back and parses again to
// the same set.
#include <cstdlib>
#include <set>
#include <string>

#include "cert_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::set<uint32_t> set;
    if (cert::CertParseNumberSet(text, &set, ",|", 10) != 0u) {
        return 0;
    }
    std::set<uint32_t> again;
    if (cert::CertParseNumberSet(cert::CertJoinHexNumbers(set, ","), &again, ",", 16) != 0u || again != set) {
        std::abort();
    }
    uint32_t v = 0;
    (void)cert::CertStrToU32InRange(text.c_str(), &v, 0u, 0xFFFFFFFFu);
    return 0;
}
