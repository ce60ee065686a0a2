// CA bundle archives (the tar stream inside the gzip file) as a device may send them. What must
// hold: every file handed on was read whole and within the size limit, every accepted name is a
// plain file name without folders, and the reader never reads more headers than its limit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ca_bundle.h"
#include "projection_client_internal.h"

namespace {

void Check(bool cond)
{
    if (!cond) {
        std::abort();
    }
}

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

class MemorySource : public CaTarSource {
public:
    MemorySource(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    size_t Read(void *buf, size_t n) override
    {
        size_t k = n < size_ - pos_ ? n : size_ - pos_;
        std::memcpy(buf, data_ + pos_, k);
        pos_ += k;
        return k;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        return true;
    }();
    Check(ready);
    MemorySource src(data, size);
    uint64_t seen = 0;
    uint32_t files = 0;
    uint32_t headers = CaTarForEachFile(src, [&](const std::string &name, const std::string &body) {
        ++files;
        seen += CA_TAR_BLOCK + body.size();
        Check(body.size() <= CA_BUNDLE_ENTRY_MAX);
        Check(name.size() <= CA_TAR_NAME_LEN);
        std::string base;
        if (CaBundleBaseName(name, base)) {
            Check(!base.empty() && base[0] != '.');
            Check(base.find('/') == std::string::npos);
        }
        (void)CaBundleIsCaPem(body);
    });
    Check(headers <= CA_BUNDLE_HEADERS_MAX);
    Check(files <= headers);
    Check(seen <= size);
    return 0;
}
