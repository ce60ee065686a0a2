// A temporary folder as the DNS library's file root, with small file helpers.
#ifndef VYRA_DNS_TEST_FILES_H
#define VYRA_DNS_TEST_FILES_H

#include "dns_internal.h"
#include "vyra_test_temp_dir.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

class DnsTestFileRoot {
public:
    DnsTestFileRoot() : dir_(vyra::test::MakeTempDir("vyra_dns_files")) { DnsSetFileRootSeam(dir_.c_str()); }
    ~DnsTestFileRoot()
    {
        DnsSetFileRootSeam(nullptr);
        vyra::test::RemoveTree(dir_);
    }
    std::string Path(const char *name) const { return dir_ + "/" + name; }
    void Write(const char *name, const std::string &text) const { std::ofstream(Path(name)) << text; }
    std::string Read(const char *name) const
    {
        std::ifstream in(Path(name));
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool Exists(const char *name) const { return std::ifstream(Path(name)).good(); }
    // Files in the folder: a rewrite leaves no temporary file behind.
    int FileCount() const
    {
        int n = 0;
        if (DIR *d = opendir(dir_.c_str())) {
            while (dirent *e = readdir(d)) {
                n += e->d_name[0] != '.' ? 1 : 0;
            }
            closedir(d);
        }
        return n;
    }

private:
    std::string dir_;
};

#endif
