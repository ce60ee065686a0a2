// What the tree's own checks read: the top folders that hold the deliverables, which files are
// C and C++ sources and which of them are test code, and a file's whole text.
#ifndef VYRA_TREE_FILES_H
#define VYRA_TREE_FILES_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace treefiles {

inline const char *const kDeliverableDirs[] = {"audio", "gui", "mediacontrol", "mediaprocess", "net", "om",
                                               "os", "platform", "share", "tools", "video"};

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

inline std::string Read(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace treefiles

#endif
