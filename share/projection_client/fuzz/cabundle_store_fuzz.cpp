// The CA bundle's store step as a device's archive drives it: the tar stream (the gzip layer
// aside) unpacked into a CA folder that already holds a certificate. What must hold: nothing
// appears outside the CA folder (nor in the current folder), the existing file is untouched,
// every new file is a plain name inside the folder holding CA certificates only, and no more than
// the file limit are written.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ca_bundle.h"
#include "projection_client_internal.h"
#include "vyra_test_temp_dir.h"

namespace {

void Check(bool cond)
{
    if (!cond) {
        std::abort();
    }
}

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

class MemorySource : public CaTarSource {
public:
    MemorySource(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    size_t Read(void *buf, size_t n) override
    {
        size_t k = n < size_ - pos_ ? n : size_ - pos_;
        std::memcpy(buf, data_ + pos_, k);
        pos_ += k;
        return k;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

std::vector<std::string> Names(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return out;
    }
    while (const dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            out.emplace_back(e->d_name);
        }
    }
    closedir(d);
    return out;
}

std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char kExisting[] = "existing_ca.pem";
const char kExistingText[] = "not replaced by any entry";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A root of its own per process: root/work is the current folder, root/ca the CA folder.
    static const std::string root = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        const std::string r = vyra::test::MakeProgramTempDir("cabundle_store_fuzz");
        Check(!r.empty());
        Check(mkdir((r + "/work").c_str(), 0700) == 0);
        Check(chdir((r + "/work").c_str()) == 0);
        return r;
    }();
    const std::string ca = root + "/ca";
    Check(mkdir(ca.c_str(), 0700) == 0);
    {
        std::ofstream out(ca + "/" + kExisting, std::ios::binary);
        out << kExistingText;
    }
    MemorySource src(data, size);
    const int ret = CaBundleUnpackFrom(src, ca.c_str(), "20261217081530");
    // Nothing outside the CA folder.
    std::vector<std::string> top = Names(root);
    Check(top.size() == 2u);
    Check(Names(root + "/work").empty());
    Check(Read(ca + "/" + kExisting) == kExistingText);
    std::vector<std::string> names = Names(ca);
    Check(names.size() - 1u <= CA_BUNDLE_FILES_MAX);
    Check((ret == 0) == (names.size() > 1u));
    for (const std::string &name : names) {
        const std::string path = ca + "/" + name;
        struct stat st {};
        Check(lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
        if (name != kExisting) {
            Check(name.find('/') == std::string::npos && name[0] != '.');
            Check(CaBundleIsCaPem(Read(path)));
        }
        Check(unlink(path.c_str()) == 0);
    }
    Check(rmdir(ca.c_str()) == 0);
    return 0;
}
