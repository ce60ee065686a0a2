/* Shared pieces of the configuration service's tests: a private temporary directory, the
 * process's configuration and storage directories pointed into it, and the service's log
 * lines captured through its logging sink. */
#ifndef CONFIG_TEST_SUPPORT_H
#define CONFIG_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CapturedLine {
    int kind;
    uint8_t level;
    uint16_t logType;
    std::string source;
    std::string text;
};

/* The capturing sink (set by the fixtures; set it directly where no fixture runs). */
void CaptureForTests(int kind, uint8_t level, uint16_t logType, const char *source, const char *text);
/* Lines logged since the last ClearLog(). */
std::vector<CapturedLine> LoggedLines();
void ClearLog();
/* True when a line with exactly this text was logged. */
bool Logged(const std::string &text);
/* Number of lines that contain the fragment. */
size_t LoggedContaining(const std::string &fragment);

std::string ReadFileText(const std::string &path);
void WriteFileText(const std::string &path, const std::string &text);
bool PathExists(const std::string &path);
/* Every (name, value) row of the configuration table of a database file, read with SQLite
 * directly; empty when the file cannot be read. */
std::map<std::string, std::string> RowsOf(const std::string &path);
/* The first line of PRAGMA integrity_check ("ok" for a sound file), or the error text. */
std::string IntegrityOf(const std::string &path);
/* Permission bits of the path. */
unsigned ModeOf(const std::string &path);

/* A fresh temporary directory (removed afterwards), with log capture on. */
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string &rel) const { return dir_ + "/" + rel; }
    std::string dir_;
};

/* Adds a configuration directory "<tmp>/cfg" and a storage directory "<tmp>/store" and sets
 * them as the process's directories. */
class ServiceDirsTest : public TempDirTest {
protected:
    void SetUp() override;
    std::string Cfg(const std::string &rel) const { return cfg_ + "/" + rel; }
    std::string Store(const std::string &rel) const { return store_ + "/" + rel; }
    std::string cfg_;
    std::string store_;
};

#endif
