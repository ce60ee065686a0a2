// Pieces of the diagnosis window's tests: a recording parent with the main window's slot and
// lookup answer, a controller answering the two questions the window asks, a settable clock,
// and a fixture that builds the window with fast check threads over replaced facts.
#ifndef CORVALINK_DIALOG_TEST_UTIL_H
#define CORVALINK_DIALOG_TEST_UTIL_H

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "CheckDeviceInfo.h"
#include "CheckDeviceInfoDialog.h"
#include "Config.h"
#include "corvalink_sdk_interfaces.h"
#include "diagnosis_test_util.h"
#include "vyra_test_qt.h"

namespace diagtest {

// Stands for the main window: counts customer-service requests and answers lookups (queued)
// after a set delay with a set list; a negative delay never answers.
class RecordingParent : public QWidget {
    Q_OBJECT
public:
    int customService = 0;
    QStringList asked;
    int answerDelayMs = -1;
    QStringList answer;

signals:
    void signalDisCoverIP(QStringList);

public slots:
    void slotCustomService() { ++customService; }
    void slotStartDiscover(QString code)
    {
        asked << code;
        if (answerDelayMs >= 0 && !code.isEmpty()) {
            const QStringList a = answer;
            QTimer::singleShot(answerDelayMs, this, [this, a] { emit signalDisCoverIP(a); });
        }
    }
};

class TestController : public device::vyra::ShareServiceController {
public:
    int shareStatus = 3;
    int ultrasound = 1;
    int GetShareStatus() override { return shareStatus; }
    int IsSupportUltrasoundScan() override { return ultrasound; }
};

// The picture of a state's resource scaled to the label as the window scales it.
inline QImage Expected(const char *resource, QLabel *label)
{
    return QPixmap(QString::fromLatin1(resource))
        .scaled(label->size(), Qt::KeepAspectRatio, Qt::FastTransformation)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

inline QImage Shown(QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        diagnosis::SetItemPauseSlices(1);
        CheckDeviceInfo::getInstance()->setFacts(PcFacts(true));
        ClearAutoAnswers();
        ClearInspectRequests();
        Config *c = Config::getInstance();
        c->setProjectCodes({});
        c->setIsSupportBYOM(false);
        c->setIsSwitchOpen(false);
        c->setIsConnected(false);
        c->setOpenOfUltrasound(1);
        parent.reset(new RecordingParent);
        dialog = new CheckDeviceInfoDialog(parent.get(), &controller);
        dialog->setClock([this] { return now; });
        QObject::connect(dialog, SIGNAL(signalStartDiscoverIP(QString)), parent.get(), SLOT(slotStartDiscover(QString)),
                         Qt::QueuedConnection);
        QObject::connect(parent.get(), SIGNAL(signalDisCoverIP(QStringList)), dialog,
                         SLOT(slotFinishDiscoverIP(QStringList)), Qt::QueuedConnection);
    }
    void TearDown() override
    {
        parent.reset(); // the dialog is its child
        diagnosis::SetItemPauseSlices(0);
        CheckDeviceInfo::getInstance()->setFacts(diagnosis::SystemFacts());
        ClearAutoAnswers();
    }
    // A network run started without a lookup answer, its thread stopped and its queued reports
    // dropped: the rows are then fed by hand.
    void StartNetRunByHand()
    {
        dialog->setLookupLimitMs(1);
        dialog->on_pushButtonNet_clicked();
        dialog->slotStartNet("ABCD1234");
        ASSERT_TRUE(Pump([&] { return !dialog->isLookupPending(); }));
        dialog->stopAllThreads();
        ASSERT_TRUE(dialog->netThread()->wait(20000));
        QCoreApplication::removePostedEvents(dialog, QEvent::MetaCall);
    }
    static bool Pump(const std::function<bool()> &cond, int ms = 20000) { return vyra::test::QtWaitFor(cond, ms); }

    qint64 now = 100000;
    TestController controller;
    std::unique_ptr<RecordingParent> parent;
    CheckDeviceInfoDialog *dialog = nullptr;
};

} // namespace diagtest

#endif
