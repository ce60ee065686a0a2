// Replays a fuzz target's seed corpus without libFuzzer: every file named on the command line,
// or every regular file of every directory named, is fed once to the target's entry function.
// The sanitizers of the build catch what goes wrong; a crash or a failed check ends the run.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

bool ReadFile(const std::string &path, std::vector<uint8_t> *out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    out->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out->insert(out->end(), buf, buf + n);
    }
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

int RunOne(const std::string &path, size_t *count)
{
    std::vector<uint8_t> data;
    if (!ReadFile(path, &data)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    // A copy of exactly the file's size, so reads past the end are caught. As under libFuzzer,
    // an empty input still has an address (of a block of no bytes).
    std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size()]);
    if (!data.empty()) {
        std::memcpy(exact.get(), data.data(), data.size());
    }
    LLVMFuzzerTestOneInput(exact.get(), data.size());
    ++*count;
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    size_t count = 0;
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
            return 1;
        }
        if (!S_ISDIR(st.st_mode)) {
            failures += RunOne(argv[i], &count);
            continue;
        }
        DIR *dir = opendir(argv[i]);
        if (dir == nullptr) {
            return 1;
        }
        std::vector<std::string> names;
        while (struct dirent *e = readdir(dir)) {
            std::string path = std::string(argv[i]) + "/" + e->d_name;
            struct stat fs;
            if (stat(path.c_str(), &fs) == 0 && S_ISREG(fs.st_mode)) {
                names.push_back(path);
            }
        }
        closedir(dir);
        for (const std::string &p : names) {
            failures += RunOne(p, &count);
        }
    }
    std::printf("replayed %zu inputs\n", count);
    if (count == 0) {
        std::fprintf(stderr, "empty corpus\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
