// A private temporary directory per test, removed with everything in it; reading and writing
// whole files.
#ifndef OS_FILE_TEST_UTIL_H
#define OS_FILE_TEST_UTIL_H

#include <cstdio>
#include <string>

#include "vyra_test_temp_dir.h"

using vyra::test::TempDir;

inline bool WriteFile(const std::string &path, const std::string &content)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
}

inline std::string ReadFile(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return "<missing>";
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
    }
    std::fclose(f);
    return out;
}

#endif // OS_FILE_TEST_UTIL_H
