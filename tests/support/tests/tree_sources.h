// What the tree-wide checks read: source files, and which of them are test code.
#ifndef VYRA_TREE_SOURCES_H
#define VYRA_TREE_SOURCES_H

#include <filesystem>
#include <string>

namespace treecheck {

inline bool IsSource(const std::filesystem::path &p)
{
    const std::string e = p.extension().string();
    return e == ".cpp" || e == ".cc" || e == ".c" || e == ".h" || e == ".hpp";
}

// Tests, fuzz targets, benchmarks and the road tests of the program (rel: from the tree's root).
inline bool IsTestCode(const std::string &rel)
{
    for (const char *part : {"/tests/", "/fuzz/", "/bench/", "/e2e/", "/test/"}) {
        if (rel.find(part) != std::string::npos) {
            return true;
        }
    }
    return rel.compare(0, 6, "bench/") == 0 || rel.compare(0, 6, "tests/") == 0;
}

}  // namespace treecheck

#endif  // VYRA_TREE_SOURCES_H
