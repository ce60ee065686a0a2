// The checks of a log upload, in their order, against real files in a temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fake_nms_service.h"
#include "vyra_test_temp_dir.h"

namespace {

using namespace nmstest;

class NmsUploadLog : public NmsTest {
protected:
    void SetUp() override
    {
        NmsTest::SetUp();
        dir_ = vyra::test::MakeTempDir("nms_upload");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override
    {
        vyra::test::RemoveTree(dir_);
        NmsTest::TearDown();
    }
    // A sparse file of the given size.
    std::string Make(const std::string &name, off_t size)
    {
        std::string path = dir_ + "/" + name;
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, size), 0);
        close(fd);
        return path;
    }
    static std::vector<uint8_t> Record(const std::string &path)
    {
        std::vector<uint8_t> rec(NMS_UPLOAD_LOG_REQ_LEN, 0);
        std::memcpy(rec.data(), path.data(), std::min<size_t>(path.size(), 1535));
        // The paths used here are at most 256 bytes, so they end well before offset 512 and the
        // zero fill terminates them. A path longer than 512 bytes would be partly overwritten by
        // this text.
        std::memcpy(rec.data() + 512, "why", 3);
        return rec;
    }
    std::string dir_;
};

TEST_F(NmsUploadLog, ChecksRunInOrderAndOnlyAcceptedRecordsAreSent)
{
    const std::string ok = Make("logs.tar.zip", 10);
    const std::string upper = Make("logs.ZIP", 10);
    const std::string noDot = Make("logs", 10);
    const std::string exact = Make("exact.zip", NMS_UPLOAD_LOG_SIZE_MAX);
    const std::string over = Make("over.zip", NMS_UPLOAD_LOG_SIZE_MAX + 1);
    // 5 GiB is 5368709120 bytes; a size cut to 32 bits would read as 1 GiB.
    const std::string huge = Make("huge.zip", 5LL * 1024 * 1024 * 1024);
    // The last dot of the file's path belongs to this directory, and .zip appears in the directory
    // name alone, so a search of the whole path for .zip would wrongly accept the file.
    const std::string dotDir = dir_ + "/a.zip.d";
    mkdir(dotDir.c_str(), 0700);
    const std::string inDotDir = Make("a.zip.d/plain", 1);
    // Fills the path up to 255 characters: with a directory of 30, the slash, 220 times x and .zip
    // add 1 + 220 + 4.
    std::string longPath = dir_ + "/" + std::string(255 - dir_.size() - 1 - 4, 'x') + ".zip";
    ASSERT_EQ(longPath.size(), 255u);
    const std::string longOk = Make(longPath.substr(dir_.size() + 1), 1);
    std::string tooLong = longPath;
    // Now 256 characters, one above the longest path accepted below. No such file is created, so
    // ERR_PARAM instead of ERR_FILE_NOT_EXIST shows that the length is checked before the file is
    // looked up.
    tooLong.insert(dir_.size() + 1, "y");

    const struct {
        std::string path;
        int expected;
    } cases[] = {
        {"", VYRA_OM_NMS_ERR_PARAM},
        {tooLong, VYRA_OM_NMS_ERR_PARAM},
        {dir_ + "/missing.zip", VYRA_OM_NMS_ERR_FILE_NOT_EXIST},
        {upper, VYRA_OM_NMS_ERR_FILE_TYPE},
        {noDot, VYRA_OM_NMS_ERR_FILE_TYPE},
        {inDotDir, VYRA_OM_NMS_ERR_FILE_TYPE},
        {over, VYRA_OM_NMS_ERR_FILE_SIZE},
        {huge, VYRA_OM_NMS_ERR_FILE_SIZE},
        {ok, 0},
        {exact, 0},
        {longOk, 0},
    };
    size_t sent = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        auto rec = Record(c.path);
        EXPECT_EQ(VyraOmNmsUploadLog(rec.data()), c.expected);
        if (c.expected == 0) {
            ++sent;
            // Requests pile up during the test, so the total must equal the records accepted so
            // far; a refused record that was sent anyway would push it past sent.
            ASSERT_TRUE(WaitFor([&] { return Requests(NMS_MSG_UPLOAD_LOG).size() == sent; }));
            EXPECT_EQ(Requests(NMS_MSG_UPLOAD_LOG).back().data, rec);
        }
    }
    EXPECT_EQ(VyraOmNmsUploadLog(nullptr), VYRA_OM_NMS_ERR_PARAM);
    EXPECT_TRUE(SawLog("info is null"));
    // The records travel asynchronously, so a wrongly sent one gets a moment to arrive before the
    // final count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Requests(NMS_MSG_UPLOAD_LOG).size(), sent);
}

}  // namespace
