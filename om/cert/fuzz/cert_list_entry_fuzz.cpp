// The list-entry filler on any record: texts of any length, any service types and calendar
// fields, and any certificate file content. Input: records of fields separated by 0x00 bytes
// (issuer, serial, subject, key file name, jks file name, file content), then raw bytes for the
// types and times.
#include <stdint.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cert_manager.h"
#include "cert_util.h"

namespace {

struct FuzzManager : cert::CertManager {
    FuzzManager() : cert::CertManager(0u, 6u) {}
    uint32_t AddCertToIndex(const std::string &, const cert::CertificateInfo &, uint32_t) override { return 0u; }
    uint32_t GetCompatibilityStep() override { return 1u; }
    bool NeedOverdueCheck(uint32_t, const cert::CertificateInfo &) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < size && parts.size() < 6u; ++i) {
        if (data[i] == 0u) {
            parts.emplace_back(reinterpret_cast<const char *>(data + start), i - start);
            start = i + 1u;
        }
    }
    const uint8_t *rest = data + start;
    size_t restLen = size - start;
    parts.resize(6u);

    cert::CertificateInfo rec;
    rec.issuer = parts[0];
    rec.serial = parts[1];
    rec.subject = parts[2];
    rec.prvKeyFileName = parts[3];
    rec.jksFileName = parts[4];
    rec.jksFlag = restLen > 0u ? rest[0] & 1u : 0u;
    for (size_t i = 1; i + 1u < restLen && i < 400u; i += 2u) {
        rec.srvTypes.insert(static_cast<uint16_t>(rest[i] | (rest[i + 1u] << 8)));
    }
    if (restLen >= sizeof(int) * 6u) {
        std::memcpy(&rec.notBefore.tm_year, rest, sizeof(int));
        std::memcpy(&rec.notBefore.tm_mon, rest + sizeof(int), sizeof(int));
        std::memcpy(&rec.notBefore.tm_mday, rest + 2u * sizeof(int), sizeof(int));
        std::memcpy(&rec.notAfter.tm_year, rest + 3u * sizeof(int), sizeof(int));
        std::memcpy(&rec.notAfter.tm_mon, rest + 4u * sizeof(int), sizeof(int));
        std::memcpy(&rec.notAfter.tm_sec, rest + 5u * sizeof(int), sizeof(int));
    }
    // The certificate file: written once per input below the temporary folder.
    static const std::string path = "/tmp/cert_list_entry_fuzz_" + std::to_string(getpid()) + ".pem";
    FILE *f = fopen(path.c_str(), "wb");
    if (f != nullptr) {
        (void)fwrite(parts[5].data(), 1u, parts[5].size(), f);
        (void)fclose(f);
        rec.certFileName = path;
    }
    FuzzManager mgr;
    cert::CertListEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    mgr.FillListEntry(rec, &entry, restLen > 1u ? rest[1] & 1u : 0u);
    (void)remove(path.c_str());
    return 0;
}
