// LED wall parameters from a written LED capability file, read afresh per request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_info_internal.h"
#include "master_test_support.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_device_info.h"
#include "vyra_video_led.h"

namespace {

using video_master_test::CaptureLines;
using video_master_test::Lines;
using video_master_test::WriteText;

// The struct is zeroed first, so a name shorter than the field ends in zeros. No terminator is
// added here: "WALL" is passed with length 5 to bring its own, while the fifteen-character case
// copies the letters alone. len must fit monitorName, since memcpy does not check it.
VideoVoMonitorInfo Monitor(const char *name, size_t len, uint8_t m0, uint8_t m1, uint8_t p0, uint8_t p1)
{
    VideoVoMonitorInfo m;
    std::memset(&m, 0, sizeof m);
    std::memcpy(m.monitorName, name, len);
    m.manufacturerId[0] = m0;
    m.manufacturerId[1] = m1;
    m.productCode[0] = p0;
    m.productCode[1] = p1;
    return m;
}

// Writes each inner list followed by ";", with nothing between entries of one list, so the
// grouping shows in the text: two lists of one entry give "1x1;2x2;", one list of two gives
// "1x12x2;". No lists at all give an empty string.
std::string Sizes(const std::vector<std::vector<LedResolution>> &res)
{
    std::string s;
    for (const auto &inner : res) {
        for (const LedResolution &r : inner) {
            s += std::to_string(r.width) + "x" + std::to_string(r.height);
        }
        s += ";";
    }
    return s;
}

// An absent option leaves nothing between the slashes, so a parameter with only a name reads
// "Hue//0;".
std::string ParamNames(const std::vector<LedParamInfo> &params)
{
    std::string s;
    for (const LedParamInfo &p : params) {
        s += p.paramName + "/" + p.option + "/" + std::to_string(p.defaultValue) + ";";
    }
    return s;
}

using LedParamTest = video_master_test::VideoConfigDirTest;

// Two fields have special values: sizes "keep;" expects the seeded 1x1 to be untouched, and an
// empty line skips the log check.
struct LedCase {
    const char *label;
    std::string devices;  // children of the root
    VideoVoMonitorInfo monitor;
    bool found;
    std::string params;  // appended after one earlier entry "old//0;"
    std::string sizes;
    const char *line;
};

TEST_F(LedParamTest, FixtureTable)
{
    // The identifiers are compared as upper-case hex text: bytes 0x4C 0x2D match "4C2D", and 0x01
    // 0xAB match "01AB".
    const VideoVoMonitorInfo wall = Monitor("WALL", 5, 0x4C, 0x2D, 0x01, 0xAB);
    const std::string full15 = "ABCDEFGHIJKLMNO";
    // Every r element yields an inner list of its own, whichever parameter it belongs to, so the
    // first case's five elements give five lists. A resolution name that is not recognised is
    // expected to repeat the one before it: "8k" after "1080p" gives 1920x1080, and with nothing
    // before it the result is 0x0. A matched device without parameters returns false, yet its
    // resolutions are already cleared.
    const LedCase cases[] = {
        {"product differs, later element matches",
         "<d name=\"WALL\" manufacturerName=\"4C2D\" productCode=\"01AC\"><p name=\"Hue\"/></d>"
         "<d name=\"WALL\" manufacturerName=\"4C2D\" productCode=\"01AB\">"
         "<p name=\"Brightness\" option=\"0-100\" default=\"-3\"><r resolution=\"4k\"/><r resolution=\"1080p\"/>"
         "<r resolution=\"4k\"/></p><p name=\"Volume\"><r resolution=\"1080p\"/><r resolution=\"8k\"/></p></d>",
         wall, true, "old//0;Brightness/0-100/-3;Volume//0;", "3840x2160;1920x1080;3840x2160;1920x1080;1920x1080;",
         "GetLedParam name[WALL]"},
        {"lower-case hex does not match", "<d name=\"WALL\" manufacturerName=\"4c2d\" productCode=\"01ab\"><p/></d>",
         wall, false, "old//0;", "keep;", "not found such led device"},
        {"fifteen characters without a terminator",
         "<d name=\"" + full15 + "\" manufacturerName=\"0000\" productCode=\"0000\"><p name=\"LayoutMode\"/></d>",
         Monitor(full15.c_str(), 15, 0, 0, 0, 0), true, "old//0;LayoutMode//0;", "", "get led device success"},
        {"device without parameters", "<d name=\"WALL\" manufacturerName=\"4C2D\" productCode=\"01AB\"/>", wall, false,
         "old//0;", "", "led device, param error"},
        {"first resolution unknown", "<d name=\"WALL\" manufacturerName=\"4C2D\" productCode=\"01AB\">"
         "<p name=\"Hue\"><r/><r resolution=\"1080p\"/><r resolution=\"x\"/></p></d>",
         wall, true, "old//0;Hue//0;", "0x0;1920x1080;1920x1080;", ""},
    };
    for (const LedCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Without this, a line logged by an earlier case could satisfy this case's check.
        Lines().Clear();
        WriteText(dir_ / VIDEO_LED_CAP_FILE, "<leds>" + c.devices + "</leds>");
        // The seeded entry proves that GetLedParam appends to params and does not replace them.
        std::vector<LedParamInfo> params(1);
        params[0].paramName = "old";
        std::vector<std::vector<LedResolution>> res = {{{1u, 1u}}};
        ParseLedXml parser;
        EXPECT_EQ(parser.GetLedParam(c.monitor, params, res), c.found);
        EXPECT_EQ(ParamNames(params), c.params);
        // The resolutions are cleared only once a device matched.
        EXPECT_EQ(Sizes(res), c.sizes == "keep;" ? std::string("1x1;") : c.sizes);
        if (c.line[0] != '\0') {
            EXPECT_TRUE(Lines().Contains(c.line));
        }
    }
}

TEST_F(LedParamTest, FileReadAfreshAndItsFailures)
{
    const VideoVoMonitorInfo wall = Monitor("WALL", 5, 0x4C, 0x2D, 0x01, 0xAB);
    ParseLedXml parser;
    std::vector<LedParamInfo> params;
    std::vector<std::vector<LedResolution>> res;
    // Nothing has written the capability file yet, so this request takes the path where it cannot
    // be opened.
    EXPECT_FALSE(parser.GetLedParam(wall, params, res));
    EXPECT_TRUE(Lines().Contains("Failed to open file!"));
    EXPECT_TRUE(Lines().Contains("ret is Invalid![0x1][0x0]"));
    // One text is an element never closed, the other a root without children. The check accepts
    // either message for both, so it does not pin which input logs which.
    for (const char *bad : {"<leds>", "<leds/>"}) {
        SCOPED_TRACE(bad);
        Lines().Clear();
        WriteText(dir_ / VIDEO_LED_CAP_FILE, bad);
        EXPECT_FALSE(parser.GetLedParam(wall, params, res));
        EXPECT_TRUE(Lines().Contains("Load xml failed") || Lines().Contains("empty file, xml file!"));
    }
    // A file written between two requests is seen by the second.
    WriteText(dir_ / VIDEO_LED_CAP_FILE,
              "<leds><d name=\"WALL\" manufacturerName=\"4C2D\" productCode=\"01AB\"><p name=\"Hue\"/></d></leds>");
    // The same parser and vectors served the failed requests. A result of just "Hue//0;" shows
    // that those left no entry in params and nothing in the parser that blocks a later success.
    EXPECT_TRUE(parser.GetLedParam(wall, params, res));
    EXPECT_EQ(ParamNames(params), "Hue//0;");

    std::string out = "keep";
    // A null source is logged and leaves the output string as it was.
    parser.Uint8ConvertToString(nullptr, 2u, out);
    EXPECT_EQ(out, "keep");
    EXPECT_TRUE(Lines().Contains("src is nullptr!"));
    // Five bytes go in but eight digits are expected: conversion stops after four bytes, so 0x99
    // does not appear. 0x0a must come out as "0A", with its leading zero and in upper case, and
    // the text replaces "keep".
    const uint8_t bytes[5] = {0x00, 0xFF, 0x0a, 0x4C, 0x99};
    parser.Uint8ConvertToString(bytes, 5u, out);
    EXPECT_EQ(out, "00FF0A4C");
}

}  // namespace
