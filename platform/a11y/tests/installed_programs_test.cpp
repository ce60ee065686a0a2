// The installed programs from a package database's status file and folders of application
// entries written by the test: what counts as installed, the names and versions given, the
// order, the bounds on what a file can make the reader hold, and the visitor's stop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "a11y_internal.h"
#include "vyra_a11y.h"
#include "vyra_test_temp_dir.h"

namespace installedtest {
namespace {

using Programs = std::vector<std::pair<std::string, std::string>>;

void Write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

int Collect(void *ctx, const char *name, const char *version)
{
    static_cast<Programs *>(ctx)->emplace_back(name, version);
    return 0;
}

int StopAtSecond(void *ctx, const char *name, const char *version)
{
    auto *p = static_cast<Programs *>(ctx);
    p->emplace_back(name, version);
    return p->size() == 2u ? 1 : 0;
}

const char kStatus[] =
    "Package: msoffice\n"
    "Status: install ok installed\n"
    "Priority: optional\n"
    "Version: 1:16.0.4266.1001-2\n"
    "Description: Microsoft Office Professional Plus 2016\n"
    " The office suite, packaged with its compatibility layer.\n"
    " .\n"
    " Version: 99.0.0.0 (a continuation line is no field)\n"
    "\n"
    "Package: gone\n"
    "Status: deinstall ok config-files\n"
    "Version: 1.0\n"
    "Description: removed, its configuration kept\n"
    "\n"
    "Package: held-tool\n"
    "Status: hold ok installed\n"
    "Version: 2.5\n"
    "\n"
    "Package: halfway\n"
    "Status: install ok half-installed\n"
    "Version: 3\n"
    "\n\n"
    "Package: crlf\r\n"
    "Status: install ok installed\r\n"
    "Version: 4.0-1\r\n"
    "Description: a file with CR LF\r\n";

TEST(InstalledPrograms, PackagesThenApplicationEntriesInOrder)
{
    vyra::test::TempDir dir;
    Write(dir / "status", kStatus);
    ASSERT_EQ(mkdir((dir / "apps").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "apps/vendor").c_str(), 0755), 0);
    Write(dir / "apps/b-impress.desktop",
          "# shown\n[Desktop Entry]\nType=Application\nName[de]=Präsentation\nName=Impress\nVersion=1.5\n"
          "[Desktop Action New]\nName=New slides\n");
    Write(dir / "apps/a-hidden.desktop", "[Desktop Entry]\nType=Application\nName=Removed\nHidden=true\n");
    Write(dir / "apps/c-link.desktop", "[Desktop Entry]\nType=Link\nName=A web page\n");
    Write(dir / "apps/d-noname.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
    Write(dir / "apps/e-other.desktop", "[Other Group]\nName=Not an entry\n");
    Write(dir / "apps/readme.txt", "[Desktop Entry]\nName=Not a desktop file\n");
    Write(dir / "apps/vendor/viewer.desktop", "[Desktop Entry]\nName=Viewer\nType=Application\n");
    const std::string apps = dir / "apps";
    const char *dirs[] = {apps.c_str()};
    const std::string status = dir / "status";
    const VyraA11ySoftwareSources src{status.c_str(), dirs, 1};
    Programs got;
    ASSERT_EQ(VyraA11yInstalledPrograms(&src, Collect, &got), VYRA_A11Y_OK);
    const Programs want = {
        {"Microsoft Office Professional Plus 2016", "16.0.4266.1001"},
        {"held-tool", "2.5"},
        {"a file with CR LF", "4.0"},
        {"Impress", ""},
        {"Viewer", ""},
    };
    EXPECT_EQ(got, want);
    got.clear();
    ASSERT_EQ(VyraA11yInstalledPrograms(&src, StopAtSecond, &got), VYRA_A11Y_OK);
    EXPECT_EQ(got.size(), 2u) << "the visitor stops the reading";
}

TEST(InstalledPrograms, MissingListsAreNoneAndUnreadableOnesAreTold)
{
    vyra::test::TempDir dir;
    const std::string missing = dir / "no-such-status";
    const std::string folder = dir.path();
    Programs got;
    const VyraA11ySoftwareSources none{missing.c_str(), nullptr, 0};
    const char *noDirs[] = {nullptr};
    const VyraA11ySoftwareSources onlyMissing{missing.c_str(), noDirs, 0};
    EXPECT_EQ(VyraA11yInstalledPrograms(&onlyMissing, Collect, &got), VYRA_A11Y_OK);
    EXPECT_TRUE(got.empty());
    // A folder where the status file should be cannot be read as one.
    const VyraA11ySoftwareSources dirAsStatus{folder.c_str(), noDirs, 0};
    EXPECT_EQ(VyraA11yInstalledPrograms(&dirAsStatus, Collect, &got), VYRA_A11Y_ERR_FILE);
    EXPECT_EQ(VyraA11yInstalledPrograms(&none, nullptr, &got), VYRA_A11Y_ERR_PARAM);
    // A status file beyond the bound is refused whole (a sparse file: no disk is used).
    const std::string big = dir / "big";
    {
        std::ofstream f(big, std::ios::binary);
        f.seekp(VYRA_A11Y_LIST_MAX);
        f << "\n";
    }
    const VyraA11ySoftwareSources tooBig{big.c_str(), noDirs, 0};
    EXPECT_EQ(VyraA11yInstalledPrograms(&tooBig, Collect, &got), VYRA_A11Y_ERR_FILE);
    EXPECT_TRUE(got.empty());
}

TEST(InstalledPrograms, TextsAreBoundedAndVersionsUpstream)
{
    const struct {
        const char *version;
        const char *upstream;
    } rows[] = {
        {"16.0.4266.1001", "16.0.4266.1001"}, {"2:1.2-3", "1.2"}, {"1.2-3-4", "1.2-3"}, {"", ""}, {" 7 ", "7"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(vyra_a11y::UpstreamVersion(r.version), r.upstream) << r.version;
    }
    // A name of 300 bytes is cut to 255; a cut never splits a character.
    const std::string longName(300, 'n');
    EXPECT_EQ(vyra_a11y::Bounded(longName).size(), VYRA_A11Y_TEXT_MAX - 1u);
    std::string accents(254, 'a');
    accents += "\xC3\xA9\xC3\xA9";
    EXPECT_EQ(vyra_a11y::Bounded(accents), std::string(254, 'a'));
    Programs got;
    const std::string status = "Package: p\nStatus: install ok installed\nDescription: " + longName + "\n";
    ASSERT_TRUE(vyra_a11y::ParseDpkgStatus(status, [&got](const std::string &n, const std::string &v) {
        got.emplace_back(n, v);
        return true;
    }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first.size(), VYRA_A11Y_TEXT_MAX - 1u);
}

// The office check lists the programs every few seconds: the status file is parsed again only
// once it changed, however it changed (replaced by a new file, rewritten to another size, or
// touched), and between changes the list is the file's.
TEST(InstalledPrograms, StatusFileIsReadAgainOnlyWhenItChanged)
{
    vyra::test::TempDir dir;
    const std::string status = dir / "status";
    const std::string fresh = dir / "status-new";
    const char *noDirs[] = {nullptr};
    const VyraA11ySoftwareSources src{status.c_str(), noDirs, 0};
    const auto list = [&] {
        Programs got;
        EXPECT_EQ(VyraA11yInstalledPrograms(&src, Collect, &got), VYRA_A11Y_OK);
        return got;
    };
    const auto stanza = [](const char *name, const char *version) {
        return std::string("Package: ") + name + "\nStatus: install ok installed\nVersion: " + version + "\n\n";
    };
    Write(status, stanza("one", "1.0"));
    const uint64_t reads = vyra_a11y::DpkgStatusReadsForTest();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list(), (Programs{{"one", "1.0"}}));
    }
    EXPECT_EQ(vyra_a11y::DpkgStatusReadsForTest() - reads, 1u) << "parsed again while unchanged";
    Programs stopped;
    ASSERT_EQ(VyraA11yInstalledPrograms(&src, StopAtSecond, &stopped), VYRA_A11Y_OK);
    EXPECT_EQ(stopped, (Programs{{"one", "1.0"}}));

    // As dpkg writes it: a new file renamed over the old one, of the same size.
    Write(fresh, stanza("two", "2.0"));
    ASSERT_EQ(rename(fresh.c_str(), status.c_str()), 0);
    EXPECT_EQ(list(), (Programs{{"two", "2.0"}}));
    // Rewritten in place to another size.
    Write(status, stanza("two", "2.0") + stanza("three", "3.0"));
    EXPECT_EQ(list(), (Programs{{"two", "2.0"}, {"three", "3.0"}}));
    // The same size and inode, another time.
    Write(status, stanza("four", "4.0") + stanza("three", "3.0"));
    const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, status.c_str(), later, 0), 0);
    EXPECT_EQ(list(), (Programs{{"four", "4.0"}, {"three", "3.0"}}));
    EXPECT_EQ(vyra_a11y::DpkgStatusReadsForTest() - reads, 4u);
    EXPECT_EQ(list(), (Programs{{"four", "4.0"}, {"three", "3.0"}}));
    EXPECT_EQ(vyra_a11y::DpkgStatusReadsForTest() - reads, 4u);

    // Gone, then unreadable: as without the last read.
    ASSERT_EQ(unlink(status.c_str()), 0);
    EXPECT_EQ(list(), Programs{});
    ASSERT_EQ(mkdir(status.c_str(), 0755), 0);
    Programs got;
    EXPECT_EQ(VyraA11yInstalledPrograms(&src, Collect, &got), VYRA_A11Y_ERR_FILE);
    EXPECT_TRUE(got.empty());
}

// A desktop holds hundreds of application entries: each is read and parsed again only once its
// file changed, a new one is read once, and one removed is gone from the list.
TEST(InstalledPrograms, ApplicationEntriesAreReadAgainOnlyWhenTheyChanged)
{
    vyra::test::TempDir dir;
    ASSERT_EQ(mkdir((dir / "apps").c_str(), 0755), 0);
    const auto entry = [](const char *name) {
        return std::string("[Desktop Entry]\nType=Application\nName=") + name + "\n";
    };
    Write(dir / "apps/a.desktop", entry("Alpha"));
    Write(dir / "apps/b.desktop", entry("Beta"));
    Write(dir / "apps/c.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    const std::string apps = dir / "apps";
    const char *dirs[] = {apps.c_str()};
    const VyraA11ySoftwareSources src{"", dirs, 1};
    const auto list = [&] {
        Programs got;
        EXPECT_EQ(VyraA11yInstalledPrograms(&src, Collect, &got), VYRA_A11Y_OK);
        return got;
    };
    const uint64_t reads = vyra_a11y::DesktopEntryReadsForTest();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list(), (Programs{{"Alpha", ""}, {"Beta", ""}}));
    }
    EXPECT_EQ(vyra_a11y::DesktopEntryReadsForTest() - reads, 3u) << "entries parsed again while unchanged";

    Write(dir / "apps/b.desktop", entry("Beta Two"));
    const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "apps/b.desktop").c_str(), later, 0), 0);
    Write(dir / "apps/d.desktop", entry("Delta"));
    ASSERT_EQ(unlink((dir / "apps/a.desktop").c_str()), 0);
    EXPECT_EQ(list(), (Programs{{"Beta Two", ""}, {"Delta", ""}}));
    EXPECT_EQ(list(), (Programs{{"Beta Two", ""}, {"Delta", ""}}));
    EXPECT_EQ(vyra_a11y::DesktopEntryReadsForTest() - reads, 5u);
    // A folder named as an entry and a link to nowhere are no entries.
    ASSERT_EQ(unlink((dir / "apps/d.desktop").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "apps/d.desktop").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere/x", (dir / "apps/e.desktop").c_str()), 0);
    Programs got;
    EXPECT_EQ(VyraA11yInstalledPrograms(&src, Collect, &got), VYRA_A11Y_OK);
    EXPECT_EQ(got, (Programs{{"Beta Two", ""}}));
}

}  // namespace
}  // namespace installedtest
