// The session identifier a control message carries: a later, shorter identifier goes out with
// zeros after it, never with the tail of an earlier session's one, and closing the session wipes
// the field.
#include <cstring>
#include <string>

#include "conf_support.h"
#include "https_session.h"

using namespace conftest;

namespace {

class SessionId : public ConfTest {
protected:
    static std::string Answer(const std::string &transmitId)
    {
        return "{\"success\":1,\"transmitID\":\"" + transmitId +
               "\",\"controlID\":\"C1\",\"key\":\"0123456789abcdef0123456789abcdef\","
               "\"IV\":\"0123456789abcdef\",\"serial\":3,\"newSessionID\":\"N1\"}";
    }
    // The bytes of the field past the stored identifier's NUL.
    std::string Tail()
    {
        std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
        const char *f = M()->transmitId;
        const size_t len = strnlen(f, sizeof(M()->transmitId));
        return std::string(f + len, sizeof(M()->transmitId) - len);
    }
    std::string Stored()
    {
        std::lock_guard<std::mutex> guard(ProjectionClientCtrlChannelLock());
        return std::string(M()->transmitId, strnlen(M()->transmitId, sizeof(M()->transmitId)));
    }
};

TEST_F(SessionId, ShorterIdentifierCarriesNoTailOfTheEarlierOne)
{
    HttpsClientGlbMngr *h = ProjectionClientGetHttpsClientGlbMngr();
    ASSERT_NE(h, nullptr);
    const std::string longId(64, 'q');
    ASSERT_EQ(ProjectionClientReadSessionKeys(Answer(longId).c_str(), h, M()), 0u);
    EXPECT_EQ(Stored(), longId);

    ASSERT_EQ(ProjectionClientReadSessionKeys(Answer("T-acc-0123456789ab").c_str(), h, M()), 0u);
    EXPECT_EQ(Stored(), "T-acc-0123456789ab");
    EXPECT_EQ(Tail(), std::string(sizeof(M()->transmitId) - 18u, '\0'));
    char copy[PROJECTION_TRANSMIT_ID_LEN];
    ASSERT_EQ(ProjectionClientTcpGetTransmitId(copy, sizeof(copy)), 0u);
    EXPECT_STREQ(copy, "T-acc-0123456789ab");

    (void)ProjectionClientCloseTcpConnect();
    EXPECT_EQ(Tail(), std::string(sizeof(M()->transmitId), '\0'));
}

}  // namespace
