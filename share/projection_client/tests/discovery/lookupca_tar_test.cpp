// Unpacking a CA bundle: which entries of the archive become certificate files in the CA folder,
// under which names, and what is refused.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "ca_bundle.h"
#include "lookupca_bundle.h"
#include "projection_env.h"
#include "vyra_test_temp_dir.h"

namespace {

using lookupca::TarEntry;

// Feeds archives built in memory to the unpacker and compares the folder it fills with a map of
// expected names and contents. In the fixture, Unpack wraps the entries' tar bytes in a source and
// passes a fixed time text, so the resulting names are known in advance. Files reads the folder
// back whole, so an unexpected file fails a test just as a missing one does. The size field, base
// names, gzip reading and time text are tested through their own functions.
class MemorySource : public CaTarSource {
public:
    explicit MemorySource(std::string data) : data_(std::move(data)) {}
    size_t Read(void *buf, size_t n) override
    {
        // Near the end the read is short, and once pos_ reaches the size it returns 0, which is
        // how the archive's end shows. pos_ never passes data_.size(), so the subtraction cannot
        // wrap.
        size_t k = std::min(n, data_.size() - pos_);
        std::memcpy(buf, data_.data() + pos_, k);
        pos_ += k;
        return k;
    }

private:
    std::string data_;
    size_t pos_ = 0;
};

// The files of a folder with their contents.
std::map<std::string, std::string> Files(const std::string &dir)
{
    std::map<std::string, std::string> out;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return out;
    }
    while (dirent *e = readdir(d)) {
        // Drops "." and "..", and with them every other dot name, so comparisons cover visible
        // files only.
        if (e->d_name[0] == '.') {
            continue;
        }
        std::ifstream f(dir + "/" + e->d_name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        out[e->d_name] = s.str();
    }
    closedir(d);
    return out;
}

const std::string kTime = "20261217081530";

class TarTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = vyra::test::MakeTempDir("lookupca_tar"); }
    void TearDown() override { vyra::test::RemoveTree(dir_); }
    // Each call reads from a new source but writes into the same dir_, so files of earlier calls
    // in a test stay and count in later comparisons.
    int Unpack(const std::vector<TarEntry> &entries)
    {
        MemorySource src(lookupca::Tar(entries));
        return CaBundleUnpackFrom(src, dir_.c_str(), kTime);
    }
    std::string dir_;
};

TEST(CaTarSize, OctalDigitsUntilTheFirstOther)
{
    struct Case {
        std::string field;
        uint64_t size;
    } cases[] = {
        {"00000001750", 1000u},      {"00000000000", 0u},          {"77777777777", 8589934591u},
        {"0000000175 ", 125u},       {"12x45", 10u},               {"x0000001750", 0u},
        {"000000017508", 1000u},     /* only eleven digits count */ {"8", 0u},
    };
    for (const Case &c : cases) {
        // The zeroed header puts a NUL behind fields shorter than twelve characters, which ends
        // the number. "12x45" stops at the x: octal 12 is 10. 00000001750 is 512 + 448 + 40 =
        // 1000.
        uint8_t header[512] = {0};
        std::memcpy(header + 124, c.field.data(), std::min<size_t>(c.field.size(), 12));
        EXPECT_EQ(CaTarParseSize(header), c.size) << c.field;
    }
}

TEST_F(TarTest, TwoRegularFilesAndADirectoryGiveTwoPemFiles)
{
    std::string root = lookupca::CertPem("Room Root CA");
    std::string sub = lookupca::CertPem("Room Sub CA");
    ASSERT_EQ(Unpack({{"ca/", "", '5'}, {"ca/root.crt", root}, {"ca/sub.cer", sub}}), 0);
    std::map<std::string, std::string> want{{"root_" + kTime + ".pem", root}, {"sub_" + kTime + ".pem", sub}};
    EXPECT_EQ(Files(dir_), want);
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/root_" + kTime + ".pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777u, 0640u);
}

TEST_F(TarTest, AnArchiveWithoutCertificateFilesFails)
{
    // A bundle that yields no certificate file is a failure, whether it holds only a folder, no
    // entries or no bytes at all.
    EXPECT_EQ(Unpack({{"ca/", "", '5'}}), -1);
    EXPECT_EQ(Unpack({}), -1);
    MemorySource empty("");
    EXPECT_EQ(CaBundleUnpackFrom(empty, dir_.c_str(), kTime), -1);
    EXPECT_TRUE(Files(dir_).empty());
}

// 1000 bytes of data take two blocks: 1000 + 24 bytes of padding before the next header.
TEST_F(TarTest, SizeFieldInOctalGivesTheEntryLengthAndItsPadding)
{
    std::string first = lookupca::CertPem("First CA");
    // Newlines after the PEM block fill the entry to exactly 1000 bytes. CertPem's text must not
    // be longer than that, or the unsigned difference would wrap.
    first.append(1000 - first.size(), '\n');
    ASSERT_EQ(first.size(), 1000u);
    std::string second = lookupca::CertPem("Second CA");
    // The size text is given by hand: octal 1750 is 1000. Read as decimal it would claim 1750
    // bytes, and the reader would run past the header of second.pem.
    TarEntry a{"first.pem", first, '0', "00000001750"};
    ASSERT_EQ(lookupca::Tar({a}).size(), 512u + 1024u + 1024u);
    ASSERT_EQ(Unpack({a, {"second.pem", second}}), 0);
    std::map<std::string, std::string> want{{"first_" + kTime + ".pem", first}, {"second_" + kTime + ".pem", second}};
    EXPECT_EQ(Files(dir_), want);
}

TEST_F(TarTest, OnlyCaCertificatesUnderSafeNamesAreKept)
{
    std::string ca = lookupca::CertPem("Kept CA");
    std::string ok = lookupca::CertPem("Also Kept CA") + lookupca::CertPem("Chain CA");
    // The two good entries come last, so each refused one before them must be stepped over without
    // ending the run.
    std::vector<TarEntry> entries = {
        {"../escape.crt", ca},
        {"/etc/absolute.crt", ca},
        {"ca/../../up.crt", ca},
        {"ca/..", ca},
        {"ca/.hidden", ca},
        {"leaf.crt", lookupca::CertPem("leaf.example", false)},
        {"key.pem", lookupca::KeyPem()},
        {"mixed.pem", ca + lookupca::KeyPem()},
        {"garbage.crt", "not a certificate at all"},
        {"link.crt", "", '2'},
        {"ca/kept.crt", ca},
        {"chain.pem", ok},
    };
    ASSERT_EQ(Unpack(entries), 0);
    std::map<std::string, std::string> want{{"kept_" + kTime + ".pem", ca}, {"chain_" + kTime + ".pem", ok}};
    EXPECT_EQ(Files(dir_), want);
    // Files looks only inside dir_, so the parent folder is checked separately, under the name the
    // entry would have received.
    EXPECT_EQ(access((dir_ + "/../escape_" + kTime + ".pem").c_str(), F_OK), -1);
}

TEST_F(TarTest, NothingIsOverwrittenWhenTwoBundlesArriveInOneSecond)
{
    std::string first = lookupca::CertPem("First Root");
    std::string second = lookupca::CertPem("Second Root");
    // Both calls use the same kTime, so both want the same name; the second gets "_1" and the
    // first file keeps its content.
    ASSERT_EQ(Unpack({{"root.crt", first}}), 0);
    ASSERT_EQ(Unpack({{"root.crt", second}}), 0);
    std::map<std::string, std::string> want{{"root_" + kTime + ".pem", first}, {"root_" + kTime + "_1.pem", second}};
    EXPECT_EQ(Files(dir_), want);
}

TEST_F(TarTest, OversizedAndCutEntriesAreSkipped)
{
    std::string ca = lookupca::CertPem("After Big CA");
    // One byte over the limit. Its data must still be skipped in full, or the header of after.crt
    // would not be found.
    std::string big(CA_BUNDLE_ENTRY_MAX + 1u, 'x');
    ASSERT_EQ(Unpack({{"big.crt", big}, {"after.crt", ca}}), 0);
    std::map<std::string, std::string> want{{"after_" + kTime + ".pem", ca}};
    EXPECT_EQ(Files(dir_), want);

    // The archive ends inside the second entry's data: the first is kept, the cut one is not.
    std::string tar = lookupca::Tar({{"one.crt", lookupca::CertPem("One CA")}, {"two.crt", ca}});
    // Removes the 1024 closing bytes and 300 more, which leaves 212 bytes of the second entry's
    // last 512-byte block.
    std::string cut = tar.substr(0, tar.size() - 1024 - 300);
    std::string fresh = vyra::test::MakeTempDir("lookupca_cut");
    MemorySource src(cut);
    EXPECT_EQ(CaBundleUnpackFrom(src, fresh.c_str(), kTime), 0);
    EXPECT_EQ(Files(fresh).size(), 1u);
    EXPECT_EQ(Files(fresh).count("one_" + kTime + ".pem"), 1u);
    vyra::test::RemoveTree(fresh);
}

TEST_F(TarTest, BaseNamesDropFoldersAndTheLastExtension)
{
    struct Case {
        std::string entry;
        bool ok;
        std::string base;
    } cases[] = {
        {"ca/root.crt", true, "root"},   {"root", true, "root"},        {"a/b/c.tar.pem", true, "c.tar"},
        {"./ca/x.cer", true, "x"},       {"..", false, ""},             {"../x.crt", false, ""},
        {"/abs.crt", false, ""},         {"ca/", false, ""},            {".crt", false, ""},
        {"ca/a\nb.crt", false, ""},      {"x/..y.crt", false, ""}, /* a hidden file no one would trust */
    };
    for (const Case &c : cases) {
        // A new string for each case, so a refused name is also seen to leave the output empty.
        std::string base;
        bool ok = CaBundleBaseName(c.entry, base);
        EXPECT_EQ(ok, c.ok) << c.entry;
        EXPECT_EQ(base, c.base) << c.entry;
    }
}

TEST_F(TarTest, TheGzipFileIsReadThroughZlib)
{
    std::string ca = lookupca::CertPem("Gzip CA");
    std::string path = dir_ + "/" CA_BUNDLE_ARCHIVE_NAME;
    {
        // The inner scope closes the stream, so all bytes are in the file before the unpacker
        // opens it.
        std::ofstream f(path, std::ios::binary);
        f << lookupca::Gzip(lookupca::Tar({{"ca/gz.crt", ca}}));
    }
    // A folder of its own, because dir_ already holds the archive.
    std::string out = dir_ + "/out";
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    EXPECT_EQ(CaBundleUnpack(path.c_str(), out.c_str(), kTime), 0);
    EXPECT_EQ(Files(out).at("gz_" + kTime + ".pem"), ca);
    EXPECT_EQ(CaBundleUnpack((dir_ + "/missing.tgz").c_str(), out.c_str(), kTime), -1);
}

TEST(CaBundleTime, LocalTimeInFourteenDigits)
{
    // The text is in local time, so the zone is fixed first; tzset makes the change take effect.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(CaBundleTimeText(1797495330), "20261217081530");
    EXPECT_EQ(CaBundleTimeText(0), "19700101000000");
}

}  // namespace
