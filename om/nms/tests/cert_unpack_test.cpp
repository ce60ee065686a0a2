// Unpacking of certificate archives made at test time with python3's zipfile: the portal's
// layout, base names only, the bounds of size, entry count and expansion, links in the trees.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "nms_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_temp_dir.h"

namespace nms_cert_unpack_test {

namespace fs = std::filesystem;

// Runs a python3 program that writes the archive at argv[1].
bool MakeZip(const std::string &path, const std::string &program)
{
    const std::string script = path + ".py";
    std::ofstream(script) << "import sys, zipfile, io\nout = sys.argv[1]\n" << program;
    const std::string cmd = "python3 '" + script + "' '" + path + "'";
    return std::system(cmd.c_str()) == 0;
}

std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A helper of the python programs: an inner archive in memory from (name, bytes) pairs.
const char *kInner =
    "def inner(entries):\n"
    "    b = io.BytesIO()\n"
    "    with zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "        for n, d in entries:\n"
    "            z.writestr(n, d)\n"
    "    return b.getvalue()\n";

class NmsCertUnpack : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *old = VyraOmCustUtilGetStoragePath();
        oldStorage_ = old != nullptr ? old : "";
        storage_ = dir_ / "storage";
        fs::create_directories(storage_);
        ASSERT_EQ(VyraOmCustUtilSetStoragePath(storage_.c_str(), static_cast<uint32_t>(storage_.size())), 0u);
        root_ = storage_ + "/OmDownloadCertTemp";
    }
    void TearDown() override
    {
        if (!oldStorage_.empty()) {
            (void)VyraOmCustUtilSetStoragePath(oldStorage_.c_str(), static_cast<uint32_t>(oldStorage_.size()));
        }
    }
    std::string Zip(const std::string &name, const std::string &program)
    {
        const std::string path = dir_ / name;
        EXPECT_TRUE(MakeZip(path, std::string(kInner) + program)) << name;
        return path;
    }
    vyra::test::TempDir dir_{"nmsunzip"};
    std::string oldStorage_;
    std::string storage_;
    std::string root_;
};

TEST_F(NmsCertUnpack, PortalLayoutByBaseNameIntoItsDirectories)
{
    const std::string zip = Zip("layout.zip",
                                "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                "    z.writestr('CA.zip', inner([('a.pem', 'A'), ('deep/b.pem', 'B'), ('dir/', '')]))\n"
                                "    z.writestr('SERVER.zip', inner([('sub/equip.pem', 'S'), ('equip_key.pem', 'K'),"
                                " ('../x', 'up'), ('/etc/nms_unzip_x', 'abs'), ('a/..', 'dots')]))\n"
                                "    z.writestr('GM.zip', inner([('equip_fernvault.pem', 'G')]))\n"
                                "    z.writestr('GlobalSign_obs_certificate.pem', 'GS')\n"
                                "    z.writestr('ca.zip', inner([('lower.pem', 'L')]))\n"
                                "    z.writestr('other.txt', 'O')\n"
                                "    z.writestr('caf\\u00e9.pem', 'U')\n");
    ASSERT_EQ(NmsCertCheckAndUnpack(zip.c_str(), false), 0u);
    EXPECT_EQ(Read(root_ + "/root/a.pem"), "A");
    EXPECT_EQ(Read(root_ + "/root/b.pem"), "B");
    EXPECT_EQ(Read(root_ + "/root/GlobalSign_obs_certificate.pem"), "GS");
    EXPECT_EQ(Read(root_ + "/inCertificate/equip.pem"), "S");
    EXPECT_EQ(Read(root_ + "/inCertificate/equip_key.pem"), "K");
    EXPECT_EQ(Read(root_ + "/smCertificate/equip_fernvault.pem"), "G");
    // Names that climb out of the tree are cut to their base name or not written.
    EXPECT_EQ(Read(root_ + "/inCertificate/x"), "up");
    EXPECT_EQ(Read(root_ + "/inCertificate/nms_unzip_x"), "abs");
    EXPECT_FALSE(fs::exists(root_ + "/x"));
    EXPECT_FALSE(fs::exists(storage_ + "/x"));
    EXPECT_FALSE(fs::exists("/etc/nms_unzip_x"));
    // Lower-case "ca.zip" and other top-level files are neither unpacked nor written.
    EXPECT_FALSE(fs::exists(root_ + "/ca.zip"));
    EXPECT_FALSE(fs::exists(root_ + "/root/lower.pem"));
    EXPECT_FALSE(fs::exists(root_ + "/other.txt"));
    EXPECT_FALSE(fs::exists(root_ + "/root/caf\xc3\xa9.pem"));
    size_t files = 0;
    for (const auto &e : fs::recursive_directory_iterator(root_)) {
        files += e.is_regular_file() ? 1u : 0u;
    }
    EXPECT_EQ(files, 3u + 8u);  // the three inner archives and eight entries
    // A UTF-8 archive name opens as it is.
    const std::string utf8 = dir_ / "Zertifikat\xc3\xa9.zip";
    fs::copy_file(zip, utf8);
    EXPECT_EQ(NmsCertCheckAndUnpack(utf8.c_str(), false), 0u);
}

TEST_F(NmsCertUnpack, SizeAndEntryCountBounds)
{
    // Exactly 1 MiB and one byte more, by the length of one stored entry.
    const char *sized =
        "target = int(sys.argv[2]) if len(sys.argv) > 2 else 0\n"
        "def build(n):\n"
        "    with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:\n"
        "        z.writestr('GlobalSign_obs_certificate.pem', b'p' * n)\n"
        "import os\n"
        "build(1000)\n"
        "over = os.path.getsize(out) - 1000\n"
        "build(%d - over)\n";
    char program[512];
    std::snprintf(program, sizeof(program), sized, 1048576);
    const std::string exact = Zip("exact.zip", program);
    ASSERT_EQ(fs::file_size(exact), 1048576u);
    EXPECT_EQ(NmsCertCheckAndUnpack(exact.c_str(), false), 0u);
    EXPECT_GT(fs::file_size(root_ + "/root/GlobalSign_obs_certificate.pem"), 1048000u);
    std::snprintf(program, sizeof(program), sized, 1048577);
    const std::string over = Zip("over.zip", program);
    ASSERT_EQ(fs::file_size(over), 1048577u);
    EXPECT_EQ(NmsCertCheckAndUnpack(over.c_str(), false), 1u);

    // 30 entries across the outer and the inner archive, then 31.
    for (int innerCount : {28, 29}) {
        const std::string name = "count" + std::to_string(innerCount) + ".zip";
        const std::string zip =
            Zip(name, "with zipfile.ZipFile(out, 'w') as z:\n"
                      "    z.writestr('CA.zip', inner([('c%d.pem' % i, 'c') for i in range(" +
                          std::to_string(innerCount) +
                          ")]))\n"
                          "    z.writestr('GlobalSign_obs_certificate.pem', 'GS')\n");
        EXPECT_EQ(NmsCertCheckAndUnpack(zip.c_str(), false), innerCount == 28 ? 0u : 1u) << innerCount;
    }
    const std::string top = Zip("top31.zip", "with zipfile.ZipFile(out, 'w') as z:\n"
                                             "    for i in range(31):\n"
                                             "        z.writestr('f%d' % i, 'x')\n");
    EXPECT_EQ(NmsCertCheckAndUnpack(top.c_str(), false), 1u);
    EXPECT_EQ(NmsCertCheckAndUnpack("", false), 1u);
    EXPECT_EQ(NmsCertCheckAndUnpack((dir_ / "absent.zip").c_str(), false), 1u);
}

// An archive of some tens of KiB holding an inner archive that expands to 2 GiB: refused as soon
// as the first bound is crossed, with little written. (Deflate's fastest level makes it in a
// quarter of the time of its best, still far under the size bound.)
TEST_F(NmsCertUnpack, ExpansionBoundedAndRefused)
{
    const std::string bomb = Zip("bomb.zip",
                                 "b = io.BytesIO()\n"
                                 "with zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
                                 "    for n in ('a.pem', 'b.pem'):\n"
                                 "        with z.open(n, 'w', force_zip64=True) as f:\n"
                                 "            chunk = bytes(1 << 20)\n"
                                 "            for _ in range(1024):\n"
                                 "                f.write(chunk)\n"
                                 "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
                                 "    z.writestr('CA.zip', b.getvalue())\n"
                                 "with zipfile.ZipFile(out + '.flat', 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
                                 "    with z.open('GlobalSign_obs_certificate.pem', 'w', force_zip64=True) as f:\n"
                                 "        chunk = bytes(1 << 20)\n"
                                 "        for _ in range(64):\n"
                                 "            f.write(chunk)\n");
    ASSERT_LE(fs::file_size(bomb), 1048576u);
    EXPECT_EQ(NmsCertCheckAndUnpack(bomb.c_str(), false), 1u);
    EXPECT_FALSE(fs::exists(root_)) << "nothing of a refused archive stays";
    const std::string flat = bomb + ".flat";
    ASSERT_LE(fs::file_size(flat), 1048576u);
    EXPECT_EQ(NmsCertCheckAndUnpack(flat.c_str(), false), 1u);
    EXPECT_FALSE(fs::exists(root_ + "/root/GlobalSign_obs_certificate.pem"));  // the partial file removed
}

TEST_F(NmsCertUnpack, LinksAreNeitherFollowedNorEmptied)
{
    // A link inside a tree to a sibling directory: the tree goes, the sibling stays whole.
    const std::string tree = dir_ / "tree";
    const std::string sibling = dir_ / "sibling";
    fs::create_directories(tree + "/sub");
    fs::create_directories(sibling);
    std::ofstream(sibling + "/keep.pem") << "keep";
    fs::create_directory_symlink(sibling, tree + "/sub/link");
    EXPECT_EQ(OmNmsRestRemovePath(tree.c_str()), 0u);
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(Read(sibling + "/keep.pem"), "keep");
    // A link where an entry is written: the link's target is left alone and the entry not written.
    const std::string zip = Zip("one.zip", "with zipfile.ZipFile(out, 'w') as z:\n"
                                           "    z.writestr('CA.zip', inner([('a.pem', 'new')]))\n");
    const std::string dest = dir_ / "dest";
    fs::create_directories(dest + "/root");
    fs::create_symlink(sibling + "/keep.pem", dest + "/root/a.pem");
    EXPECT_EQ(OmNmsRestUnzipCert(zip.c_str(), dest.c_str(), 0u), 0u);
    EXPECT_EQ(Read(sibling + "/keep.pem"), "keep");
    EXPECT_TRUE(fs::is_symlink(dest + "/root/a.pem"));
    // Recreating a directory that is a link removes the link only.
    const std::string linkDir = dir_ / "linkdir";
    fs::create_directory_symlink(sibling, linkDir);
    EXPECT_EQ(OmNmsRestPrepareDir(linkDir.c_str(), true), 0u);
    EXPECT_TRUE(fs::is_directory(linkDir) && !fs::is_symlink(linkDir));
    EXPECT_EQ(Read(sibling + "/keep.pem"), "keep");
    EXPECT_EQ(OmNmsRestRemovePath(nullptr), 1u);
    EXPECT_EQ(OmNmsRestRemovePath((dir_ / "absent").c_str()), 1u);
}

}  // namespace nms_cert_unpack_test
