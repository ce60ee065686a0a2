// The weak-password list file as the password rules load it (an administrator imports it, and
// the product's own lies on disk): whatever the file holds, either the list fails whole or every
// entry is a non-empty text within the entry length. The input is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pwdcheck_internal.h"
#include "vyra_pwdcheck.h"
#include "vyra_test_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vyra::test::TempDir dir("weak_password_list_fuzz");
    const std::string path = dir / "weakpsw.xml";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || (size != 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::abort();
    }
    std::vector<std::string> entries;
    if (PwdLoadWeakListForTest(path.c_str(), &entries) != 0) {
        if (!entries.empty()) {
            std::abort();
        }
        return 0;
    }
    for (const std::string &e : entries) {
        if (e.empty() || e.size() > VYRA_WEAK_PSW_MAX_LEN) {
            std::abort();
        }
    }
    return 0;
}
