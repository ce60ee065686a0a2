// What the library shows in its dynamic symbol table: its interface and nothing of its own
// internals (thread-local variables of its anonymous namespace included), and the export check
// that catches such names in any library.
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

struct DynamicSymbol {
    std::string name;
    unsigned type;
    unsigned binding;
};

// The symbols an ELF file defines in its dynamic table, read from the file itself.
std::vector<DynamicSymbol> DefinedDynamicSymbols(const std::string &path)
{
    std::vector<DynamicSymbol> out;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    if (fd < 0) {
        return out;
    }
    struct stat st {};
    EXPECT_EQ(fstat(fd, &st), 0);
    const size_t size = static_cast<size_t>(st.st_size);
    void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    EXPECT_NE(map, MAP_FAILED);
    if (map == MAP_FAILED) {
        return out;
    }
    const auto *base = static_cast<const uint8_t *>(map);
    const auto *eh = reinterpret_cast<const Elf64_Ehdr *>(base);
    EXPECT_EQ(std::memcmp(eh->e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_EQ(eh->e_ident[EI_CLASS], ELFCLASS64);
    const auto *sections = reinterpret_cast<const Elf64_Shdr *>(base + eh->e_shoff);
    for (unsigned i = 0; i < eh->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) {
            continue;
        }
        const Elf64_Shdr &strings = sections[sections[i].sh_link];
        const auto *syms = reinterpret_cast<const Elf64_Sym *>(base + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 1; k < count; ++k) {
            const unsigned type = ELF64_ST_TYPE(syms[k].st_info);
            if (syms[k].st_shndx == SHN_UNDEF || type == STT_SECTION || type == STT_FILE) {
                continue;
            }
            out.push_back({reinterpret_cast<const char *>(base + strings.sh_offset + syms[k].st_name), type,
                           ELF64_ST_BIND(syms[k].st_info)});
        }
    }
    munmap(map, size);
    return out;
}

TEST(Exports, TheLibraryNamesOnlyItsCInterface)
{
    const std::vector<DynamicSymbol> syms = DefinedDynamicSymbols(OS_QUEUE_LIBRARY);
    ASSERT_FALSE(syms.empty());
    bool sawInterface = false;
    for (const DynamicSymbol &s : syms) {
        EXPECT_EQ(s.name.find("_GLOBAL__N_"), std::string::npos)
            << s.name << " (type " << s.type << ", binding " << s.binding << ")";
        EXPECT_NE(s.name.rfind("_Z", 0), 0u) << s.name << " (type " << s.type << ", binding " << s.binding << ")";
        sawInterface = sawInterface || s.name == "g_stQueueMap";
    }
    EXPECT_TRUE(sawInterface) << "the interface's data is exported";
}

// The check run on a list that names the test's own library, whose thread-local variable the
// linker may name in the dynamic table: the check fails and says which name.
TEST(Exports, TheCheckReportsInternalThreadLocalsWhateverTheirBinding)
{
    bool named = false;
    for (const DynamicSymbol &s : DefinedDynamicSymbols(OS_QUEUE_EXPORT_FIXTURE)) {
        named = named || s.name.find("t_fixtureDepth") != std::string::npos;
    }
    if (!named) {
        GTEST_SKIP() << "this linker names no thread-local variable in the dynamic table";
    }
    vyra::test::TempDir dir;
    {
        std::ofstream list(dir / "library_exports.txt");
        list << OS_QUEUE_EXPORT_FIXTURE << " c\n";
    }
    const std::string command = std::string("bash '") + VYRA_CHECK_EXPORTS + "' '" + dir.path() + "' 2>&1";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) {
        output.append(buffer, n);
    }
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_NE(output.find("_ZN12_GLOBAL__N_114t_fixtureDepthE"), std::string::npos) << output;
    EXPECT_NE(output.find("internal (anonymous-namespace) symbols"), std::string::npos) << output;
}

}  // namespace
