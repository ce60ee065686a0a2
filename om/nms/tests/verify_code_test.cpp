// The texts of the verify-code request: certificate names and dates as event 37 shows them,
// and the random texts' arguments.
#include <gtest/gtest.h>

#include <string>

#include "nms_verify_code.h"

namespace nms_verify_code_test {

TEST(NmsVerifyCodeTexts, NamesAndDates)
{
    char out[256] = {};
    NmsJoinNameComponents("/C=CN/O=Org/CN=name", out, sizeof(out));
    EXPECT_STREQ(out, "C=CN, O=Org, CN=name");
    NmsJoinNameComponents("name", out, sizeof(out));
    EXPECT_STREQ(out, "name");
    NmsJoinNameComponents(("/CN=" + std::string(300, 'a')).c_str(), out, sizeof(out));
    EXPECT_STREQ(out, "");
    char date[32] = {};
    EXPECT_EQ(ConvertTimeFormat("Mar  5 10:00:00 2030 GMT", sizeof(date), date), 0u);
    EXPECT_STREQ(date, "2030/03/05");
    EXPECT_EQ(ConvertTimeFormat("5 March 2030", sizeof(date), date), 1u);
    char serial[33] = {};
    EXPECT_EQ(NmsGetRandomNumber(0u, serial, "ab"), 1u);
    EXPECT_EQ(NmsGetRandomNumber(sizeof(serial), serial, ""), 1u);
}

}  // namespace nms_verify_code_test
