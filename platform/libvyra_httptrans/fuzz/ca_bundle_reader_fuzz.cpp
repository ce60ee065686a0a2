// The CA folder read for the TLS check, with files whose contents come from the input (a
// downloaded bundle ends up there). What must hold: the text read stays within the reader's
// bound, holds only whole files each followed by a line end, and the folder counts as a CA only
// when a certificate line is in it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "httptrans_internal.h"
#include "vyra_test_temp_dir.h"

namespace {

void Check(bool cond)
{
    if (!cond) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string dir = [] {
        const std::string made = vyra::test::MakeProgramTempDir("ca_bundle_reader_fuzz");
        Check(!made.empty());
        return made;
    }();
    // Files separated by "\n@@\n"; a leading '.' in the first byte of a part hides it.
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> written;
    size_t at = 0;
    for (int i = 0; i < 8 && at <= input.size(); ++i) {
        size_t end = input.find("\n@@\n", at);
        const std::string part = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::string path = dir + "/" + (part.empty() || part[0] != '.' ? "f" : ".f") + std::to_string(i) + ".pem";
        std::ofstream(path, std::ios::binary) << part;
        written.push_back(path);
        if (end == std::string::npos) {
            break;
        }
        at = end + 4u;
    }
    std::string out;
    const bool ok = vyra::httptrans::ReadCaFiles(dir, out);
    Check(out.size() <= (8u << 20));
    Check(ok == (out.find("-----BEGIN CERTIFICATE-----") != std::string::npos));
    Check(out.empty() || out.back() == '\n');
    std::string one;
    const bool fileOk = vyra::httptrans::ReadCaFiles(written[0], one);
    Check(fileOk == (one.find("-----BEGIN CERTIFICATE-----") != std::string::npos));
    for (const std::string &path : written) {
        Check(unlink(path.c_str()) == 0);
    }
    return 0;
}
