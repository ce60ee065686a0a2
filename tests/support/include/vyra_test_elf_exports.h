// The names a shared library defines in its dynamic symbol table, read from the file itself:
// what a loader can bind, whatever dlsym finds elsewhere in the process.
#ifndef VYRA_TEST_ELF_EXPORTS_H
#define VYRA_TEST_ELF_EXPORTS_H

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>

namespace vyra::test {

// Global and weak defined names starting with prefix (every name for an empty prefix).
inline std::set<std::string> DefinedDynamicNames(const char *path, const std::string &prefix = "")
{
    std::set<std::string> names;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return names;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
        close(fd);
        return names;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        return names;
    }
    const auto *base = static_cast<const uint8_t *>(map);
    const auto *eh = reinterpret_cast<const Elf64_Ehdr *>(base);
    const auto *sections = reinterpret_cast<const Elf64_Shdr *>(base + eh->e_shoff);
    for (unsigned i = 0; i < eh->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) {
            continue;
        }
        const Elf64_Shdr &strings = sections[sections[i].sh_link];
        const auto *syms = reinterpret_cast<const Elf64_Sym *>(base + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 0; k < count; ++k) {
            const unsigned bind = ELF64_ST_BIND(syms[k].st_info);
            if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) {
                continue;
            }
            std::string name(reinterpret_cast<const char *>(base + strings.sh_offset + syms[k].st_name));
            if (name.rfind(prefix, 0) == 0) {
                names.insert(name);
            }
        }
    }
    munmap(map, size);
    return names;
}

} // namespace vyra::test

#endif
