// Which boot lists the signature check accepts: real keys and signatures made by the test.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "signing_util.h"
#include "vyra_os_verify_signature.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_paths.h"

namespace {

using signing::Scheme;

// The content most tests sign and verify. Passed as a std::string it loses its NUL, which is why
// tests writing it raw use sizeof kList - 1.
const char kList[] = "omconfig libvyra_om_config_server VyraConfigTaskMain 1 0\n";

std::string MakeTempDir()
{
    std::string dir = vyra::test::MakeTempDir("vsig_test");
    if (dir.empty()) {
        // Throwing stops the test in SetUp, before any path is built on an empty root.
        throw std::runtime_error("mkdtemp failed");
    }
    return dir;
}

// The lines the check hands to its log function (kept past exit: nothing here logs from
// another thread, but the function stays registered until the program ends).
struct LoggedLine {
    uint32_t level;
    std::string func;
    uint32_t line;
    std::string text;
};
// Allocated and never freed, so no destructor runs at exit while CaptureLine could still be
// called.
std::mutex &g_logMu = *new std::mutex;
std::vector<LoggedLine> &g_logged = *new std::vector<LoggedLine>;

// Copies the strings, because the library's text buffer lives only for the duration of the call.
void CaptureLine(uint32_t level, const char *func, uint32_t line, const char *text)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    g_logged.push_back({level, func != nullptr ? func : "", line, text != nullptr ? text : ""});
}

void ClearLog()
{
    std::lock_guard<std::mutex> lock(g_logMu);
    g_logged.clear();
}

bool LogContains(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    for (const LoggedLine &l : g_logged) {
        if (l.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Gives each test its own folder tree, with keys/ beside config/ so that a key there passes the
// placement test. The key, the init flag and the developer setting inside the library outlive a
// test, so a test calls Init itself before it relies on them.
class SignatureCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = MakeTempDir();
        cfg_ = root_ + "/config";
        keys_ = root_ + "/keys";
        ASSERT_EQ(mkdir(cfg_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((cfg_ + "/os").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(keys_.c_str(), 0700), 0);
        list_ = cfg_ + "/os/bootfile";
        // Cleared for each test, since lines from earlier tests in the same process would satisfy
        // LogContains or upset a count.
        ClearLog();
        OsVerifySignatureRegLogFunc(CaptureLine);
        // Both settings could come from the shell that runs the tests or from an earlier test, and
        // would change what Init does.
        unsetenv(OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV);
        unsetenv(OS_VERIFY_SIG_KEY_ENV);
    }
    void TearDown() override
    {
        unsetenv(OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV);
        unsetenv(OS_VERIFY_SIG_KEY_ENV);
        // Back to standard error, so that later tests without this fixture do not write into the
        // captured lines.
        OsVerifySignatureRegLogFunc(nullptr);
        vyra::test::RemoveTree(root_);
    }

    // Makes a key of the scheme, publishes it in keys/ (or at keyPath) and names it in the setting.
    signing::Key UseKey(Scheme scheme, const std::string &keyPath = "")
    {
        // The private key is returned to the test for signing; the library sees only the public
        // file, and only at the next Init.
        signing::Key key = signing::MakeKey(scheme);
        std::string path = keyPath.empty() ? keys_ + "/pub.pem" : keyPath;
        signing::WritePublicKey(key.get(), path);
        setenv(OS_VERIFY_SIG_KEY_ENV, path.c_str(), 1);
        return key;
    }

    // Passes the length without the NUL, unlike Verify below, whose path size includes it.
    uint32_t Init() { return OsVerifySignatureInit(cfg_.c_str(), static_cast<uint32_t>(cfg_.size())); }

    uint32_t Verify(const std::string &content)
    {
        return OsVerifySignature(list_.c_str(), static_cast<uint32_t>(list_.size() + 1),
                                 content.data(), static_cast<uint32_t>(content.size()));
    }

    std::string root_, cfg_, keys_, list_;
};

// The key's scheme and the signing scheme are separate, so one RSA key can sign with a padding the
// check does not accept.
struct SchemeCase {
    const char *name;
    Scheme keyScheme;
    Scheme signScheme;
    uint32_t expected;
};

// Lets GoogleTest print a failing case by its name instead of its raw bytes.
void PrintTo(const SchemeCase &c, std::ostream *os) { *os << c.name; }

class SignatureSchemes : public SignatureCheck, public ::testing::WithParamInterface<SchemeCase> {};

// Init must succeed in every case, the refused one included: its key is an ordinary RSA key, and
// the padding only matters in Verify.
TEST_P(SignatureSchemes, GoodSignatureAcceptedOtherSchemesRefused)
{
    const SchemeCase &c = GetParam();
    signing::Key key = UseKey(c.keyScheme);
    signing::WriteSigned(key.get(), c.signScheme, list_, kList);
    ASSERT_EQ(Init(), OS_VERIFY_SIG_OK);
    EXPECT_EQ(Verify(kList), c.expected);
}

// The last argument turns the name into the test's suffix, so names may hold only letters, digits
// and underscores and must differ.
INSTANTIATE_TEST_SUITE_P(
    Schemes, SignatureSchemes,
    ::testing::Values(SchemeCase{"Ed25519", Scheme::kEd25519, Scheme::kEd25519, OS_VERIFY_SIG_OK},
                      SchemeCase{"RsaPss", Scheme::kRsaPss, Scheme::kRsaPss, OS_VERIFY_SIG_OK},
                      // PKCS#1 v1.5 is not the agreed padding.
                      SchemeCase{"RsaPkcs1", Scheme::kRsaPss, Scheme::kRsaPkcs1,
                                 OS_VERIFY_SIG_ERR_MISMATCH}),
    [](const ::testing::TestParamInfo<SchemeCase> &info) { return std::string(info.param.name); });

TEST_F(SignatureCheck, EveryChangedByteIsRefused)
{
    signing::Key key = UseKey(Scheme::kEd25519);
    signing::WriteSigned(key.get(), Scheme::kEd25519, list_, kList);
    ASSERT_EQ(Init(), OS_VERIFY_SIG_OK);
    std::string content = kList;
    for (size_t i = 0; i < content.size(); ++i) {
        std::string tampered = content;
        // Flips the lowest bit, the smallest possible change: the first byte 'o' (0x6F) becomes
        // 'n' (0x6E).
        tampered[i] ^= 0x01;
        EXPECT_EQ(Verify(tampered), OS_VERIFY_SIG_ERR_MISMATCH) << "byte " << i;
    }
    // The loop keeps the length the same, so one byte more and one byte less are tried separately.
    EXPECT_EQ(Verify(content + "x"), OS_VERIFY_SIG_ERR_MISMATCH);
    EXPECT_EQ(Verify(content.substr(0, content.size() - 1)), OS_VERIFY_SIG_ERR_MISMATCH);
}

// After the change the signature on disk still belongs to kList, so the old bytes pass and the
// bytes now in the file fail.
TEST_F(SignatureCheck, ChecksTheBytesPassedNotTheFileOnDisk)
{
    signing::Key key = UseKey(Scheme::kEd25519);
    signing::WriteSigned(key.get(), Scheme::kEd25519, list_, kList);
    ASSERT_EQ(Init(), OS_VERIFY_SIG_OK);
    // The file changes after the caller read it: what the caller parses is what counts.
    signing::WriteBytes(list_, "evil libevil EvilMain 1 0\n", 26);
    EXPECT_EQ(Verify(kList), OS_VERIFY_SIG_OK);
    EXPECT_EQ(Verify("evil libevil EvilMain 1 0\n"), OS_VERIFY_SIG_ERR_MISMATCH);
}

TEST_F(SignatureCheck, SignatureOfAnotherKeyOrBrokenSignatureRefused)
{
    signing::Key key = UseKey(Scheme::kEd25519);
    signing::Key other = signing::MakeKey(Scheme::kEd25519);
    // The setting names the first key while the second one signs: a well-formed signature that
    // simply belongs to a different key.
    signing::WriteSigned(other.get(), Scheme::kEd25519, list_, kList);
    ASSERT_EQ(Init(), OS_VERIFY_SIG_OK);
    EXPECT_EQ(Verify(kList), OS_VERIFY_SIG_ERR_MISMATCH);

    std::vector<unsigned char> sig = signing::Sign(key.get(), Scheme::kEd25519, kList);
    // One byte short of a full signature. The file reads without trouble, so the refusal comes
    // from the crypto check as a mismatch and not as a read error.
    signing::WriteBytes(list_ + ".sig", sig.data(), sig.size() - 1); // truncated
    EXPECT_EQ(Verify(kList), OS_VERIFY_SIG_ERR_MISMATCH);

    // One byte over the limit, 4097, so the size test refuses it before anything is read.
    std::string huge(OS_VERIFY_SIG_MAX_SIG_LEN + 1, 'A');
    signing::WriteBytes(list_ + ".sig", huge.data(), huge.size());
    EXPECT_EQ(Verify(kList), OS_VERIFY_SIG_ERR_SIG_READ);
    // An empty signature file exists, so it must be a read error and not count as an unsigned
    // list.
    signing::WriteBytes(list_ + ".sig", "", 0);
    EXPECT_EQ(Verify(kList), OS_VERIFY_SIG_ERR_SIG_READ);
}

TEST_F(SignatureCheck, UnsignedListRefusedUnlessDeveloperSettingAndThenLogged)
{
    signing::Key key = UseKey(Scheme::kEd25519);
    // Writes the list alone; with a fresh folder there is no signature file beside it.
    signing::WriteBytes(list_, kList, sizeof kList - 1);
    ASSERT_EQ(Init(), OS_VERIFY_SIG_OK);
    EXPECT_EQ(Verify(kList), OS_VERIFY_SIG_ERR_UNSIGNED);

    setenv(OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV, "yes", 1); // only "1" switches it on
    // The setting is read in Init, so each change of the environment needs another Init before
    // Verify can see it.
    ASSERT_EQ(Init(), OS_VERIFY_SIG_OK);
    EXPECT_EQ(Verify(kList), OS_VERIFY_SIG_ERR_UNSIGNED);

    setenv(OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV, "1", 1);
    ASSERT_EQ(Init(), OS_VERIFY_SIG_OK);
    EXPECT_EQ(Verify(kList), OS_VERIFY_SIG_OK);
    EXPECT_TRUE(LogContains("accepted without signature check"));

    // A signature that is present is still checked under the developer setting.
    signing::Key other = signing::MakeKey(Scheme::kEd25519);
    // Now a signature file exists and a key is loaded, so Verify goes on to the real check.
    signing::WriteSigned(other.get(), Scheme::kEd25519, list_, kList);
    EXPECT_EQ(Verify(kList), OS_VERIFY_SIG_ERR_MISMATCH);
}

// The key is valid and the list correctly signed, so the place of the key is the only ground for
// refusal.
TEST_F(SignatureCheck, KeyInsideConfigurationDirectoryRefused)
{
    signing::Key key = UseKey(Scheme::kEd25519, cfg_ + "/os/pub.pem");
    signing::WriteSigned(key.get(), Scheme::kEd25519, list_, kList);
    EXPECT_EQ(Init(), OS_VERIFY_SIG_ERR_KEY_PLACE);
    // Reached through a symbolic link from outside: still inside.
    std::string link = keys_ + "/link.pem";
    // The link's own path is outside config/; only resolving it shows that the key is inside.
    ASSERT_EQ(symlink((cfg_ + "/os/pub.pem").c_str(), link.c_str()), 0);
    setenv(OS_VERIFY_SIG_KEY_ENV, link.c_str(), 1);
    EXPECT_EQ(Init(), OS_VERIFY_SIG_ERR_KEY_PLACE);
    // The developer setting excuses a missing key, but not one in the wrong place.
    setenv(OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV, "1", 1);
    EXPECT_EQ(Init(), OS_VERIFY_SIG_ERR_KEY_PLACE);
}

// Each case fails at a different step: resolving the path, the test for an absolute path, and
// parsing the PEM text. An empty keyText means that no file is written.
TEST_F(SignatureCheck, MissingOrUnusableKeyRefusesInit)
{
    struct Case {
        const char *what;
        std::string keyPath;
        std::string keyText;
    };
    const Case cases[] = {
        {"missing", keys_ + "/none.pem", ""},
        {"relative", "keys/pub.pem", ""},
        {"not a key", keys_ + "/junk.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"},
    };
    for (const Case &c : cases) {
        if (!c.keyText.empty()) {
            signing::WriteBytes(c.keyPath, c.keyText.data(), c.keyText.size());
        }
        setenv(OS_VERIFY_SIG_KEY_ENV, c.keyPath.c_str(), 1);
        // The previous round left the setting at "1", which would turn the expected refusal into a
        // success.
        unsetenv(OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV);
        EXPECT_EQ(Init(), OS_VERIFY_SIG_ERR_NO_KEY) << c.what;
        // The developer setting lets the boot go on with unchecked lists, and says so.
        setenv(OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV, "1", 1);
        EXPECT_EQ(Init(), OS_VERIFY_SIG_OK) << c.what;
        // Signed by an unrelated key on purpose: it is accepted only because no key is loaded and
        // nothing is checked.
        signing::Key other = signing::MakeKey(Scheme::kEd25519);
        signing::WriteSigned(other.get(), Scheme::kEd25519, list_, kList);
        EXPECT_EQ(Verify(kList), OS_VERIFY_SIG_OK) << c.what;
    }
    EXPECT_TRUE(LogContains("no public key, boot lists are accepted unchecked"));
}

TEST_F(SignatureCheck, BadArgumentsRefused)
{
    signing::Key key = UseKey(Scheme::kEd25519);
    signing::WriteSigned(key.get(), Scheme::kEd25519, list_, kList);
    EXPECT_EQ(OsVerifySignatureInit(nullptr, 10), OS_VERIFY_SIG_ERR_PARAM);
    EXPECT_EQ(OsVerifySignatureInit(cfg_.c_str(), 0), OS_VERIFY_SIG_ERR_PARAM);
    // The length is refused before the path is read, so it does not matter that the string is
    // shorter than 257 characters.
    EXPECT_EQ(OsVerifySignatureInit(cfg_.c_str(), OS_VERIFY_SIG_CFG_PATH_MAX + 1),
              OS_VERIFY_SIG_ERR_PARAM);
    ASSERT_EQ(Init(), OS_VERIFY_SIG_OK);
    const uint32_t size = static_cast<uint32_t>(list_.size() + 1);
    EXPECT_EQ(OsVerifySignature(nullptr, size, kList, 4), OS_VERIFY_SIG_ERR_PARAM);
    // pathSize must be the length with its NUL, neither more nor less.
    EXPECT_EQ(OsVerifySignature(list_.c_str(), size - 1, kList, 4), OS_VERIFY_SIG_ERR_PARAM);
    // One too many: strnlen stops at the NUL after size - 1 characters, while size + 1 would
    // require size of them.
    EXPECT_EQ(OsVerifySignature(list_.c_str(), size + 1, kList, 4), OS_VERIFY_SIG_ERR_PARAM);
    // Null content is refused only together with a size other than 0.
    EXPECT_EQ(OsVerifySignature(list_.c_str(), size, nullptr, 4), OS_VERIFY_SIG_ERR_PARAM);
}

TEST(SignatureCheckFresh, VerifyBeforeInitRefused)
{
    // Needs a process in which nothing was initialised yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for this statement, so inits done by other
    // tests do not count. The arguments are valid, which takes the call past the argument test;
    // the path need not exist, as the refusal comes before any file is opened. The result travels
    // back as the exit code.
    EXPECT_EXIT(
        {
            const char path[] = "/nonexistent/os/bootfile";
            uint32_t ret = OsVerifySignature(path, sizeof path, "x", 1);
            std::_Exit(ret == OS_VERIFY_SIG_ERR_NOT_INIT ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SignatureCheck, RefusalsReachTheRegisteredLogFunctionWithTheirSource)
{
    signing::Key key = UseKey(Scheme::kEd25519);
    signing::Key other = signing::MakeKey(Scheme::kEd25519);
    signing::WriteSigned(other.get(), Scheme::kEd25519, list_, kList);
    ASSERT_EQ(Init(), OS_VERIFY_SIG_OK);
    ASSERT_EQ(Verify(kList), OS_VERIFY_SIG_ERR_MISMATCH);
    // Taken only after Verify, because CaptureLine locks the same mutex and would otherwise block.
    std::lock_guard<std::mutex> lock(g_logMu);
    // A successful Init logs nothing, so the refusal must be the only line.
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0].level, OS_VERIFY_SIG_LOG_ERROR);
    EXPECT_EQ(g_logged[0].func, "OsVerifySignature");
    EXPECT_GT(g_logged[0].line, 0u);
    // The code is printed with %x, hence the lower-case digits.
    EXPECT_EQ(g_logged[0].text, "signature of " + list_ + " refused, ret = 0x800a0006.");
}

TEST_F(SignatureCheck, WithoutLogFunctionRefusalsGoToStandardError)
{
    signing::Key key = UseKey(Scheme::kEd25519);
    signing::WriteBytes(list_, kList, sizeof kList - 1);
    ASSERT_EQ(Init(), OS_VERIFY_SIG_OK);
    // Removed after Init, so the captured output below holds what Verify writes.
    OsVerifySignatureRegLogFunc(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Verify(kList), OS_VERIFY_SIG_ERR_UNSIGNED);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("OS_VERIFY_SIG [OsVerifySignature]"), std::string::npos) << err;
    EXPECT_NE(err.find(list_ + " has no signature " + list_ + ".sig."), std::string::npos) << err;
    // Shows that the function registered earlier no longer receives lines.
    EXPECT_FALSE(LogContains("has no signature"));
}

// The platform floor stands on the C library, the kernel and packages of the distribution:
// the built library needs none of the system's own libraries.
TEST(SignatureLibraryLayering, NeedsNoLibraryOfTheSystem)
{
    std::string cmd = std::string("readelf -d '") + VSIG_LIB_FILE + "'";
    // A stream from popen must be closed with pclose, hence the deleter. It is not called when
    // popen returns null.
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(cmd.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::string needed;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe.get()) != nullptr) {
        if (std::strstr(buf, "(NEEDED)") != nullptr) {
            needed += buf;
        }
    }
    // Comes first to prove that readelf ran and listed something. With empty output the next line
    // would pass without having checked anything.
    ASSERT_NE(needed.find("libcrypto"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("libvyra_"), std::string::npos) << needed;
}

} // namespace
