// Certificate records between the SDK's form and the settings' form.
#include <gtest/gtest.h>

#include "PublicMethod.h"

using namespace device::vyra;

namespace {

// Goes to the SDK's form and back. name and number are filled in only to show that they come back
// empty, and the subject holds non-ASCII text to show that it survives as UTF-8.
TEST(CertRecord, RoundTripKeepsUserIssuerAndDatesToTheSecond)
{
    QCertInfo q;
    q.name = "dropped";
    q.number = "0042";
    q.user = QString::fromUtf8("Subject 测试");
    q.issuer = "GlobalSign";
    // The 999 milliseconds are there to be lost: 10:00:01.999 must come back as 10:00:01, cut and
    // not rounded up.
    q.begin = QDateTime(QDate(2009, 3, 18), QTime(10, 0, 1, 999), Qt::LocalTime);
    q.end = QDateTime(QDate(2029, 12, 31), QTime(23, 59, 59), Qt::LocalTime);
    CertInfo c = PublicMethod::QCertTransToCert(q);
    EXPECT_EQ(c.subject, "Subject 测试");
    EXPECT_EQ(c.startTime.year, 2009);
    EXPECT_EQ(c.startTime.second, 1);
    EXPECT_EQ(c.startTime.time, 0);
    const QCertInfo back = PublicMethod::CertTransToQCert(c);
    EXPECT_TRUE(back.name.isEmpty());
    EXPECT_TRUE(back.number.isEmpty());
    EXPECT_EQ(back.user, q.user);
    EXPECT_EQ(back.issuer, q.issuer);
    EXPECT_EQ(back.begin, QDateTime(QDate(2009, 3, 18), QTime(10, 0, 1), Qt::LocalTime));
    EXPECT_EQ(back.end, q.end);
}

TEST(CertRecord, OutOfRangeFieldsGiveAnInvalidDate)
{
    DateTime d{};
    d.year = 2020;
    // Month 13 must not roll over into January 2021; the result has to be an invalid date.
    d.month = 13;
    d.day = 1;
    EXPECT_FALSE(PublicMethod::DateTimeToQDate(d).isValid());
}

} // namespace
