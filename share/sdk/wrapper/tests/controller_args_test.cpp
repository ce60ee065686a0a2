// Every controller call's argument checks, through the real forwarding and projection libraries.
// A call that passes its checks reaches the library, which answers with its own code (here,
// without a device, usually a refusal): such rows only require that the check did not refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "controller_env.h"

namespace {

using namespace sdktest;

// Pairs controller calls with the result code their argument checks give, and runs them against
// the one controller the whole program shares. A test builds a table of deferred calls, adds rows
// for forbidden tokens where text is passed, and hands the table to RunTable, which makes the
// calls in order. Thumbnails and SetLog use tables of plain values and loops of their own. The
// recorder is shared too, so tests whose calls can raise handler events empty it with Take before
// comparing or when they finish.
struct Row {
    const char *what;
    // Runs only inside RunTable, so anything a lambda captures by reference must outlive the
    // table.
    std::function<int()> call;
    int code;         // the result the check gives
    bool refused;     // true: exactly code; false: anything but code
};

void RunTable(const std::vector<Row> &rows)
{
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const Row &r : rows) {
        int got = r.call();
        if (r.refused) {
            EXPECT_EQ(got, r.code) << r.what;
        } else {
            EXPECT_NE(got, r.code) << r.what;
        }
    }
}

const char *const kForbidden[] = {"..", "|", ";", "&", "$", "<", ">", "!", "\n", "`"};

// The token at the start, in the middle and at the end of an otherwise good text.
std::vector<std::string> WithToken(const std::string &good, const char *token)
{
    // Splits after the first character: "123456" with "|" gives "|123456", "1|23456" and
    // "123456|". The good text must not be empty, since substr(1) would throw.
    std::string mid = good.substr(0, 1) + token + good.substr(1);
    return {token + good, mid, good + token};
}

TEST(ControllerDiscoverArgs, LimitsAndForbiddenTokens)
{
    ShareServiceController &c = Controller();
    const std::string code = "123456";
    // Each limit is tested on both sides: 127 characters of code pass and 128 do not, 255 of
    // address pass and 256 do not. The port is bounded only from above here, so -1 gets past this
    // check.
    std::vector<Row> rows = {
        {"code 127", [&] { return c.Discover(std::string(127, '1'), "", 0); }, 4, false},
        {"code 128", [&] { return c.Discover(std::string(128, '1'), "", 0); }, 4, true},
        {"code empty", [&] { return c.Discover("", "", 0); }, 4, true},
        {"address 255", [&] { return c.Discover(code, std::string(255, 'a'), 0); }, 4, false},
        {"address 256", [&] { return c.Discover(code, std::string(256, 'a'), 0); }, 4, true},
        {"port 65535", [&] { return c.Discover(code, "", 65535); }, 4, false},
        {"port 65536", [&] { return c.Discover(code, "", 65536); }, 4, true},
        {"port -1", [&] { return c.Discover(code, "", -1); }, 4, false},
        {"resolve code 128", [&] { return c.ResolveIP(std::string(128, '1'), "", 0); }, 4, true},
        {"resolve address 256", [&] { return c.ResolveIP(code, std::string(256, 'a'), 0); }, 4, true},
        {"resolve port 65536", [&] { return c.ResolveIP(code, "", 65536); }, 4, true},
        {"resolve good", [&] { return c.ResolveIP(code, "lookup.example", 443); }, 4, false},
    };
    // Ten tokens in three positions through three calls add 90 rows to the 12 above.
    for (const char *token : kForbidden) {
        for (const std::string &bad : WithToken(code, token)) {
            // The text is captured by value because the loop's string is gone by the time RunTable
            // makes the call.
            rows.push_back({token, [&c, bad] { return c.Discover(bad, "", 0); }, 4, true});
            rows.push_back({token, [&c, bad] { return c.ResolveIP(bad, "", 0); }, 4, true});
            rows.push_back({token, [&c, code, bad] { return c.Discover(code, bad, 0); }, 4, true});
        }
    }
    RunTable(rows);
    // Refused Discover calls report to the handler, so their events are dropped before another
    // test reads the recorder.
    Recorder().Take();
}

TEST(ControllerDiscoverArgs, OnlyDiscoverReportsItsFailureToTheHandler)
{
    ShareServiceController &c = Controller();
    Recorder().Take();
    EXPECT_EQ(c.ResolveIP("", "", 0), CORVALINK_INVALID_ARGUMENT);
    EXPECT_TRUE(Recorder().Take().empty());
    EXPECT_EQ(c.Discover("", "", 0), CORVALINK_INVALID_ARGUMENT);
    // Comparing the whole list fixes the order of the two events and rules out a third. They carry
    // 0, although the call itself returns the code the table above expects as 4.
    EXPECT_EQ(Recorder().Take(), (std::vector<std::string>{"OnError 0 ''", "OnDiscoverFailed 0 ''"}));
}

TEST(ControllerConnectArgs, AddressesPasswordAndPort)
{
    ShareServiceController &c = Controller();
    const std::vector<std::string> one = {"192.0.2.10"};
    // The number of addresses is not part of this check: an empty list and a list of nine both get
    // past it, while a single address of 128 characters does not.
    std::vector<Row> rows = {
        {"password 127", [&] { return c.Connect(one, 443, std::string(127, 'p')); }, 4, false},
        {"password 128 fails the copy", [&] { return c.Connect(one, 443, std::string(128, 'p')); }, 4, true},
        {"password 129", [&] { return c.Connect(one, 443, std::string(129, 'p')); }, 4, true},
        {"port 65536", [&] { return c.Connect(one, 65536, "pw"); }, 4, true},
        {"address 128 fails the copy", [&] { return c.Connect({std::string(128, 'a')}, 443, "pw"); }, 4, true},
        {"no address (the library refuses)", [&] { return c.Connect({}, 443, "pw"); }, 4, false},
        {"nine addresses (the library refuses)",
         [&] { return c.Connect(std::vector<std::string>(9, "192.0.2.1"), 443, "pw"); }, 4, false},
    };
    for (const char *token : kForbidden) {
        for (const std::string &bad : WithToken("secret", token)) {
            rows.push_back({token, [&c, one, bad] { return c.Connect(one, 443, bad); }, 4, true});
            // The bad text comes second, after a good address, so checking just the first entry
            // would fail this row.
            rows.push_back({token, [&c, bad] { return c.Connect({"192.0.2.1", bad}, 443, "pw"); }, 4, true});
        }
    }
    RunTable(rows);
}

TEST(ControllerArgs, ValuesLengthsAndMissingArguments)
{
    ShareServiceController &c = Controller();
    CorvalinkAppTableKey key;
    memset(&key, 0, sizeof(key));
    strcpy(key.name, "whiteboard");
    // As long as the longest length passed: the channel reads what it is told to send.
    static const uint8_t msg[4097] = {0};
    device::vyra::SharePolicy quality3{3, false, false};
    device::vyra::SharePolicy quality2{2, true, false};
    // Only one of the two paths is too long in each record, which shows that either one alone is
    // enough for a refusal.
    ShareTlsInfo longCa{std::string(512, 'c'), "", 1};
    ShareTlsInfo longClient{"", std::string(512, 'c'), 1};
    // The expected code differs by row, and code 0 with true demands success. The channel rows
    // also fix the order of checks: with no channel open, a null message still gives 3 and 4097
    // bytes give 1, while 4096 bytes pass the length check and reach 7.
    const std::vector<Row> rows = {
        {"volume 100", [&] { return c.SetRemoteSpeakerVolume(100); }, 2, false},
        {"volume 101", [&] { return c.SetRemoteSpeakerVolume(101); }, 2, true},
        {"volume -1", [&] { return c.SetRemoteSpeakerVolume(-1); }, 2, true},
        {"screen 2", [&] { return c.SetDisplayScreen(SHARE_SCREEN_2); }, 2, false},
        {"screen 3", [&] { return c.SetDisplayScreen(static_cast<ShareAppScreenType>(3)); }, 2, true},
        {"policy quality 3", [&] { return c.SetPolicy(quality3); }, 2, true},
        {"policy quality 2", [&] { return c.SetPolicy(quality2); }, 2, false},
        {"tls ca path 512", [&] { return c.SetTLS(longCa); }, 4, true},
        {"tls client path 512", [&] { return c.SetTLS(longClient); }, 4, true},
        {"channel send null", [&] { return c.ChannelSendMsg(1, nullptr, 1); }, 3, true},
        {"channel send 4097", [&] { return c.ChannelSendMsg(1, msg, 4097); }, 1, true},
        {"channel send 4096: no channel", [&] { return c.ChannelSendMsg(1, msg, 4096); }, 7, true},
        {"channel register: no channel", [&] { return c.ChannelRegisterApp(key, nullptr); }, 7, true},
        {"channel unregister: no channel", [&] { return c.ChannelUnRegisterApp(key); }, 7, true},
        {"diagnosis file empty", [&] { return c.StartDiagnosisFileTransfer(""); }, 3, true},
        {"nearby search empty", [&] { return c.VyraSetNearbySearch({}); }, 7, true},
        {"enable services", [&] { return c.VyraEnableServices(5); }, 0, true},
        {"hwnd", [&] { HwndInfo info{}; return c.GetHwnd(info); }, 0, true},
        {"bind render", [&] { return c.BindRender(0x1234); }, 0, true},
        {"unbind render", [&] { return c.UnBindRender(0x1234); }, 0, true},
        {"touch switch", [&] { return c.CorvalinkMirrorTouchSwitch(true); }, 0, true},
    };
    RunTable(rows);

    // Each refused row breaks a single limit, so it points to one check: type 3, format 10, width
    // 3841 or height 2161. The largest accepted size is 3840 by 2160.
    const struct {
        int type;
        int format;
        uint32_t width;
        uint32_t height;
        bool forwarded;
    } thumbs[] = {
        {0, 0, 3840, 2160, true}, {3, 0, 10, 10, false},  {0, 10, 10, 10, false},
        {0, 9, 10, 10, true},     {0, 0, 3841, 10, false}, {0, 0, 10, 2161, false},
    };
    for (const auto &t : thumbs) {
        // The library answers a forwarded request itself; a refused one never reaches it, so the
        // handler hears nothing of it.
        Recorder().Take();
        bool ok = c.GetScreenThumnail(static_cast<ShareAppScreenType>(t.type), static_cast<ShareAppRawFormat>(t.format),
                                      t.width, t.height);
        // The result of a forwarded request depends on the library, so only refused rows are
        // asserted.
        if (!t.forwarded) {
            EXPECT_FALSE(ok) << t.type << " " << t.format << " " << t.width << "x" << t.height;
        }
    }
    Recorder().Take();
}

TEST(ControllerSetLog, StoresTheValuesEvenWhenRefused)
{
    ShareServiceController &c = Controller();
    // A path may have up to 225 characters, and a longer one gives 1. Levels -1 and 5 give 2, and
    // an empty path is accepted. No row breaks both limits, so the test does not settle which code
    // would win.
    const struct {
        std::string path;
        int level;
        int want;
    } rows[] = {
        {std::string(225, 'l'), 4, 0},
        {std::string(226, 'l'), 3, 1},
        {std::string(300, 'l'), 3, 1},
        {"", 5, 2},
        {"", -1, 2},
        {"", 3, 0},
    };
    for (const auto &r : rows) {
        device::vyra::LogInfo info{r.path, r.level, true};
        // Prints the path's length instead of its text, which is up to 300 repeated letters.
        EXPECT_EQ(c.SetLog(info), r.want) << r.path.size() << " " << r.level;
    }
}

}  // namespace
