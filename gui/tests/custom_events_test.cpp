// Custom main-window events: one type number per class from the user range, registered once even
// under concurrent first use, and payloads owned by the event.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "CustomEvents.h"

using namespace device::vyra;

namespace {

std::vector<int> AllTypes()
{
    return {ConnectResultEvent::eventType(),   UpGradeEvent::eventType(),          VerificationEvent::eventType(),
            UpdateCodeListEvent::eventType(),  DisconnectResultEvent::eventType(), ErrorEvent::eventType(),
            ShareDisplayEvent::eventType(),    ShareStopEvent::eventType(),        ServerStopShareEvent::eventType(),
            ServerDisConnectEvent::eventType(), NeworkDisConnectEvent::eventType(), VolumeUpdateEvent::eventType()};
}

// First in the file: when the program runs alone this is each class's first use.
TEST(EventTypes, ConcurrentFirstUseGivesEachClassOneNumber)
{
    std::vector<int> a;
    std::vector<int> b;
    std::thread ta([&] {
        // Constructors first on this thread, the other one asks eventType in reverse order.
        ErrorEvent e(1);
        ConnectResultEvent c("x");
        a = AllTypes();
    });
    std::thread tb([&] {
        std::vector<int> rev = {VolumeUpdateEvent::eventType(), ConnectResultEvent::eventType(),
                                ErrorEvent::eventType()};
        (void)rev;
        b = AllTypes();
    });
    ta.join();
    tb.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, AllTypes());
    const std::set<int> distinct(a.begin(), a.end());
    EXPECT_EQ(distinct.size(), a.size());
    for (int t : a) {
        EXPECT_GE(t, QEvent::User);
        EXPECT_LE(t, QEvent::MaxUser);
    }
}

TEST(EventTypes, EveryEventOfAClassCarriesItsNumber)
{
    ErrorEvent e1(3);
    ErrorEvent e2(4);
    EXPECT_EQ(e1.type(), e2.type());
    EXPECT_EQ(static_cast<int>(e1.type()), ErrorEvent::eventType());
    EXPECT_EQ(static_cast<int>(DisconnectResultEvent().type()), DisconnectResultEvent::eventType());
    EXPECT_EQ(static_cast<int>(VolumeUpdateEvent(30).type()), VolumeUpdateEvent::eventType());
    // Built-in events never match.
    for (int t : AllTypes()) {
        EXPECT_NE(t, static_cast<int>(QEvent::MouseButtonPress));
        EXPECT_NE(t, static_cast<int>(QEvent::Timer));
    }
}

TEST(EventPayloads, EventsKeepTheirOwnCopies)
{
    std::string site = "Room 1";
    ConnectResultEvent connect(site);
    site = "changed";
    EXPECT_EQ(connect.getData(), "Room 1");

    QStringList codes = {"1", "2"};
    UpdateCodeListEvent list(codes);
    codes.clear();
    EXPECT_EQ(list.getData(), (QStringList{"1", "2"}));
    EXPECT_TRUE(UpdateCodeListEvent(QStringList()).getData().isEmpty());

    QString version = "2.0";
    UpGradeEvent up(version);
    version.clear();
    EXPECT_EQ(up.getData(), "2.0");
    EXPECT_EQ(ErrorEvent(432).getData(), 432);
    EXPECT_EQ(VolumeUpdateEvent(17).getData(), 17);
}

TEST(EventPayloads, CertificateRecordCopiedAndFreedWithTheEvent)
{
    auto *cert = new CertInfo();
    cert->subject = "device";
    cert->issuer = "issuer";
    cert->endTime.year = 2030;
    auto *event = new VerificationEvent(cert);
    delete cert; // the SDK frees its record as soon as the call returns
    CertInfo *copy = event->getData();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, event->getData());
    EXPECT_EQ(copy->subject, "device");
    EXPECT_EQ(copy->issuer, "issuer");
    EXPECT_EQ(copy->endTime.year, 2030);
    delete event; // ASan sees the copy freed here, once

    VerificationEvent none(nullptr);
    EXPECT_EQ(none.getData(), nullptr);
}

TEST(EventPayloads, CertificateEventCannotBeCopied)
{
    // One owner of the copied record: an event copy would free it a second time.
    EXPECT_FALSE(std::is_copy_constructible<VerificationEvent>::value);
    EXPECT_FALSE(std::is_copy_assignable<VerificationEvent>::value);
}

} // namespace
