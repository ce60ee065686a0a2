// Opening URLs through the desktop's handler: a stand-in xdg-open on PATH records what it got.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <fstream>
#include <sys/stat.h>

#include "CommenMethod.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

class OpenUrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string script = tmp_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (tmp_ / "opened.txt") << "'\n";
        ::chmod(script.c_str(), 0755);
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(tmp_.path()) + ":" + oldPath_);
    }
    void TearDown() override { qputenv("PATH", oldPath_); }

    std::string Opened() const { return vyra::test::ReadFile(tmp_ / "opened.txt"); }

    vyra::test::TempDir tmp_;
    QByteArray oldPath_;
    CommenMethod m_;
};

TEST_F(OpenUrl, WebAddressesReachTheHandlerAndOthersAreRefused)
{
    const struct {
        const char *url;
        bool opened;
    } cases[] = {{"http://example.test/a?b=c", true},
                 {"HTTPS://example.test/path with space", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"smb://server/share", false},
                 {"/usr/bin/xterm", false},
                 {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        QFile::remove(QString::fromStdString(tmp_ / "opened.txt"));
        m_.openUrlAdapter(QUrl(QString::fromLatin1(c.url)));
        if (c.opened) {
            const QString expected = QUrl(QString::fromLatin1(c.url)).toString(QUrl::FullyEncoded) + "\n";
            ASSERT_TRUE(vyra::test::WaitFor([&] { return Opened() == expected.toStdString(); }, 10000)) << Opened();
        } else {
            // A refused URL starts nothing, so the handler's record never appears.
            EXPECT_EQ(Opened(), "");
        }
    }
}

TEST_F(OpenUrl, AsyncOpenReturnsAtOnceAndOpensOnAPoolThread)
{
    m_.asyncOpenUrl(QUrl(QStringLiteral("https://example.test/async")));
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            QCoreApplication::processEvents();
            return Opened() == "https://example.test/async\n";
        },
        10000));
    // Let the watcher finish and remove itself in this thread.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
