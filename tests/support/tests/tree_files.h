// What the tree's own checks read: the top folders that hold the deliverables, which files are
// C and C++ sources, and a file's whole text.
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

inline std::string Read(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace treefiles

#endif
