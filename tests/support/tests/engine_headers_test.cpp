// The audio engine shows one face to the rest of the tree: its public header in
// audio/engine/include/ and the interfaces other deliverables implement beside the HAL ABI in
// audio/include/. Every other header under audio/engine/ belongs to the component folder it
// stands in. No deliverable outside the engine (its code, its tests, its fuzz targets) includes
// one of them, nor puts a component folder of the engine on a target's include path. The engine's
// own test programs kept at the tree's top (tests/, bench/) reach its internals, as its tests do.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tree_files.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

namespace fs = std::filesystem;

using treefiles::IsSource;
using treefiles::kDeliverableDirs;
using treefiles::Read;

bool IsHeader(const fs::path &p)
{
    const std::string e = p.extension().string();
    return e == ".h" || e == ".hpp";
}

bool IsBuildFile(const fs::path &p)
{
    return p.filename() == "CMakeLists.txt" || p.extension() == ".cmake";
}

bool StartsWith(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The engine's private headers by file name, each with where it stands.
std::map<std::string, std::string> PrivateHeaders(const fs::path &root)
{
    std::map<std::string, std::string> out;
    const fs::path engine = root / "audio/engine";
    if (!fs::exists(engine)) {
        return out;
    }
    for (const auto &e : fs::recursive_directory_iterator(engine)) {
        const std::string rel = fs::relative(e.path(), root).generic_string();
        if (e.is_regular_file() && IsHeader(e.path()) && !StartsWith(rel, "audio/engine/include/")) {
            out.emplace(e.path().filename().string(), rel);
        }
    }
    return out;
}

// Every file of a deliverable outside the engine that passes <keep>, relative to <root>.
template <typename Keep>
std::vector<std::string> FilesOutsideTheEngine(const fs::path &root, Keep keep)
{
    std::vector<std::string> out;
    for (const char *dir : kDeliverableDirs) {
        const fs::path top = root / dir;
        if (!fs::exists(top)) {
            continue;
        }
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
            const std::string rel = fs::relative(it->path(), root).generic_string();
            if (it->is_directory() && rel == "audio/engine") {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file() && keep(it->path())) {
                out.push_back(rel);
            }
        }
    }
    return out;
}

// "file:line: text" for each include of a private engine header by a deliverable outside the
// engine, and for each build file outside it that puts an engine folder other than include/ on
// an include path. A header of another library that has the same name as a private one would be
// found here too: such a name is reported rather than guessed at.
std::vector<std::string> BackArrows(const fs::path &root)
{
    std::vector<std::string> out;
    const std::map<std::string, std::string> priv = PrivateHeaders(root);
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    for (const std::string &rel : FilesOutsideTheEngine(root, IsSource)) {
        std::istringstream lines(Read(root / rel));
        std::string line;
        for (int n = 1; std::getline(lines, line); ++n) {
            std::smatch m;
            if (line.find("include") == std::string::npos || !std::regex_search(line, m, include)) {
                continue;
            }
            const std::string name = fs::path(m[1].str()).filename().string();
            const auto hit = priv.find(name);
            if (hit != priv.end() || m[1].str().find("audio/engine/") != std::string::npos) {
                out.push_back(rel + ":" + std::to_string(n) + ": " + line +
                              (hit != priv.end() ? " (private: " + hit->second + ")" : ""));
            }
        }
    }
    const std::regex statement(R"(target_include_directories\s*\([^)]*\))");
    const std::regex engineDir(R"(audio/engine/([A-Za-z0-9_/]*))");
    for (const std::string &rel : FilesOutsideTheEngine(root, IsBuildFile)) {
        const std::string text = Read(root / rel);
        if (text.find("audio/engine/") == std::string::npos) {
            continue;
        }
        for (auto s = std::sregex_iterator(text.begin(), text.end(), statement); s != std::sregex_iterator(); ++s) {
            const std::string body = s->str();
            for (auto d = std::sregex_iterator(body.begin(), body.end(), engineDir); d != std::sregex_iterator();
                 ++d) {
                const std::string folder = (*d)[1].str();
                if (folder != "include" && folder != "include/") {
                    const auto line = 1 + std::count(text.begin(), text.begin() + s->position(), '\n');
                    out.push_back(rel + ":" + std::to_string(line) + ": include path audio/engine/" + folder);
                }
            }
        }
    }
    return out;
}

TEST(EngineHeaders, NoDeliverableOutsideTheEngineReachesAPrivateHeader)
{
    const fs::path root = SOURCE_ROOT;
    const std::map<std::string, std::string> priv = PrivateHeaders(root);
    ASSERT_GT(priv.size(), 100u) << "the engine's headers were not found under " << root;
    EXPECT_TRUE(fs::exists(root / "audio/engine/include/iae_api.h"));
    for (const char *iface : {"acm_codec_ops.h", "apa_d_api.h", "apa_param_record.h", "aud_real_fft.h"}) {
        EXPECT_TRUE(fs::exists(root / "audio/include" / iface)) << iface;
        EXPECT_EQ(priv.count(iface), 0u) << iface << " stands inside the engine again";
    }
    for (const std::string &f : BackArrows(root)) {
        ADD_FAILURE() << f;
    }
}

// The public folder holds the engine's API header and nothing that only its components need.
TEST(EngineHeaders, ThePublicFolderHoldsOnlyTheEngineApi)
{
    const fs::path dir = fs::path(SOURCE_ROOT) / "audio/engine/include";
    for (const auto &e : fs::directory_iterator(dir)) {
        EXPECT_EQ(e.path().filename().string(), "iae_api.h") << e.path();
    }
}

void Write(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The guard sees a plug-in that includes a component's header (by name and by path) and a build
// file that puts the component's folder on its path, and passes the public header and the
// engine's own includes.
TEST(EngineHeaders, TheGuardSeesAPlantedBackArrow)
{
    const std::string dir = vyra::test::MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const fs::path root = dir;
    Write(root / "audio/engine/include/iae_api.h", "");
    Write(root / "audio/engine/output/auds_aotask.h", "");
    Write(root / "audio/engine/output/auds_ao.cpp", "#include \"auds_aotask.h\"\n");
    Write(root / "audio/include/acm_codec_ops.h", "");
    Write(root / "platform/extlib/codec_x/src/codec_x.cpp", "#include \"acm_codec_ops.h\"\n"
                                                            "#include \"iae_api.h\"\n"
                                                            "#include \"auds_aotask.h\"\n"
                                                            "  # include \"../../audio/engine/output/auds_aotask.h\"\n");
    Write(root / "platform/extlib/codec_x/CMakeLists.txt",
          "target_include_directories(x PRIVATE ${CMAKE_SOURCE_DIR}/audio/engine/include\n"
          "                           ${CMAKE_SOURCE_DIR}/audio/include)\n"
          "target_include_directories(y PRIVATE\n  ${CMAKE_SOURCE_DIR}/audio/engine/output)\n");
    const std::vector<std::string> f = BackArrows(root);
    fs::remove_all(root);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].rfind("platform/extlib/codec_x/src/codec_x.cpp:3: ", 0), 0u) << f[0];
    EXPECT_EQ(f[1].rfind("platform/extlib/codec_x/src/codec_x.cpp:4: ", 0), 0u) << f[1];
    EXPECT_EQ(f[2], "platform/extlib/codec_x/CMakeLists.txt:3: include path audio/engine/output");
}

}  // namespace
