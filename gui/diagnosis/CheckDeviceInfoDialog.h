/* The "Intelligent Diagnosis" window: a list of checks on the left (basic, network and, under
 * "Enhanced Diagnosis", BYOM, ultrasonic discovery and multicast environment) and one page per
 * check on the right. Each check runs on a check thread of its own and reports item by item;
 * the dialog shows every item's value and status icon, the progress and the closing summary.
 * The network check first asks the main window to look the projection code up.
 *
 * The main window builds it once, with itself as parent, and keeps it; between uses it is
 * hidden. Everything here runs on the GUI thread. The window reaches its parent only through
 * the parent's meta-object (slot "slotCustomService"), so any parent will do. */
#ifndef CORVALINK_CHECK_DEVICE_INFO_DIALOG_H
#define CORVALINK_CHECK_DEVICE_INFO_DIALOG_H

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

#include "AccompanyingThread.h"
#include "QVDialog.h"
#include "ui_CheckDeviceInfoDialog.h"

class QFrame;
class QHelpDialog;
class QJsonObject;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace device {
namespace vyra {
class ShareServiceController;
}
} // namespace device

/* The state of an item's status icon. */
enum CheckInfoStates {
    CheckStateUndiagnosed = 0,
    CheckStateChecking = 1,
    CheckStateNotice = 2,
    CheckStateAbnormal = 3,
    CheckStateNormal = 4,
    CheckStateWarning = 5,
};

class CheckDeviceInfoDialog : public QVDialog, public Ui::CheckDeviceInfoDialogClass {
    Q_OBJECT
public:
    CheckDeviceInfoDialog(QWidget *parent, device::vyra::ShareServiceController *controller);
    /* Stops the five check threads and waits for them, each within a bound; a thread that does
     * not end in time is left alive rather than destroyed while it runs. */
    ~CheckDeviceInfoDialog() override;

    /* Back to the basic page before the main window shows the dialog again; starts and stops
     * nothing. */
    void resetPages();
    /* Cancels whichever check runs (its operation strip shows the checking page). */
    void stopAllDiagnosis();
    /* Stops the five threads: waits for the basic and BYOM ones, only tells the others. */
    void stopAllThreads();
    void updateNavButtonStyle(QPushButton *selected);
    void updateSubEntryStyle();
    void updateCodeBoxes();
    /* The "connect first" hints show only while the client is not connected. */
    void showConnectHints();

    /* Status icons. */
    void setLabelState(QLabel *label, int state);
    bool setLabelTextList(QLabel *label, const QStringList &texts);
    void adjustDetailHeight(QWidget *container, QLabel *label);

    /* Result presentation. */
    bool handleCheckNetInfoResult(const QStringList &texts, int state);
    void handleCheckWifiInfoResult(const QStringList &texts, int state);
    QString getUltrasoundInspectTips(const QStringList &result, const QMap<QString, QString> &tips);
    QString getUltrasoundVerdict(const QStringList &texts);
    /* The LAN item's details page for a netDiagState (or diagnosis::kNetDiagNotChecked); true
     * when the network is usable. */
    bool showNetDiagState(int state);
    void showMulticastItems(const QStringList &texts);

    /* Run control. */
    void showErrorToast(int errCode);
    void preMulticastDiagnostics();

    /* Seams: the monotonic clock in ms of the customer-service throttle and of the multicast
     * stop guard; the limit of the wait for the endpoint lookup (3000 ms unless changed). */
    void setClock(std::function<qint64()> nowMs);
    void setLookupLimitMs(int ms);

    /* Read by the owner's checks. */
    int iconState(QLabel *label) const;
    bool isSpinning(QLabel *label) const;
    bool isLookupPending() const { return m_lookupPending; }
    QHelpDialog *errorToast() const { return m_errorToast; }
    int checkCount() const { return m_numCheckCount; }
    int checkIndex() const { return m_numCheckIndex; }
    int abnormalCount() const { return m_abnormalCount; }
    int warningCount() const { return m_warningCount; }
    int codeIndex() const { return m_codeIndex; }
    bool isSixCode() const { return m_isSixCode; }
    bool isP2PAvailable() const { return m_isP2PAvailable; }
    QStringList discoveredIpList() const { return m_discoveredIpList; }
    bool pageOpened(int page) const;
    CheckBasicInfoThead *basicThread() const { return m_basicThread; }
    CheckBYOMInfoThead *byomThread() const { return m_byomThread; }
    CheckNetInfoThead *netThread() const { return m_netThread; }
    CheckUltrasoundInfoThead *ultrasoundThread() const { return m_ultrasoundThread; }
    CheckMulticast *multicastThread() const { return m_multicastThread; }

    /* Makes the allocation of the check threads whose bits are set fail in the next
     * constructions (tests): bit 0 basic, 1 BYOM, 2 network, 3 ultrasound, 4 multicast. */
    static void failThreadAllocation(unsigned positions);

    /* Sets the form up on dialog. The form's generated set-up is thousands of lines: it is
     * compiled here once, and whoever else builds the form (its tests) calls this. */
    static void setUpForm(Ui::CheckDeviceInfoDialogClass &form, QDialog *dialog);

signals:
    void signalStartDiscoverIP(QString);
    void signalFinishDicover();

public slots:
    void openCusService();
    void slotCheckBasicInfoResult(int index, QStringList texts);
    void slotCheckBYOMInfoResult(int index, QStringList texts);
    void slotCheckNetInfoResult(int index, QStringList texts);
    void slotCheckUltrasoundInfoResult(int index, QStringList texts);
    void slotFinishDiscoverIP(QStringList ips);
    void slotCheckMulticastInfoResult(int index, QStringList texts);
    void on_pushButtonExit_clicked();
    void on_pushButtonBas_clicked();
    void on_pushButtonNet_clicked();
    void on_pushButtonNew_clicked();
    void on_pushButtonNewBYOM_clicked();
    void on_ultrasonicWaveDiagnosis_clicked();
    void on_multicastDiagnosis_clicked();
    void on_pushButtonStartBac_clicked();
    void on_pushButtonStopBac_clicked();
    void on_pushButtonReStartBac_clicked();
    void on_pushButtonStartNet_clicked();
    void on_pushButtonKetNumChoose_clicked();
    void on_pushButtonStopNet_clicked();
    void on_pushButtonReStartNet_clicked();
    void on_pushButtonCheckWifiInfo_clicked();
    void on_pushButtonNetDetail_clicked();
    void on_pushButtonBackFunc2_clicked();
    void on_pushButtonBackFunc4_clicked();
    void on_pushButtonStartBYOM_clicked();
    void on_pushButtonStopBYOM_clicked();
    void on_pushButtonReStartBYOM_clicked();
    void on_pushButtonStartUltrasonic_clicked();
    void on_pushButtonStopUltrasonic_clicked();
    void on_pushButtonReStartUltrasonic_clicked();
    void on_progressBarBasic_valueChanged(int value);
    void on_progressBarNet_valueChanged(int value);
    void on_progressBarBYOM_valueChanged(int value);
    void on_pushButtonStartMulticast_clicked();
    void on_pushButtonStopMulticast_clicked();
    void on_pushButtonReStartMulticast_clicked();
    void resizeWindow() override;
    void slotStartNet(QString code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    /* One status-icon label: its spinner timer, the spinner's quarter turn, its state. The
     * table belongs to this dialog, so no other dialog ever meets its labels or timers. */
    struct IconEntry {
        QTimer *timer = nullptr;
        int step = 0;
        int state = CheckStateUndiagnosed;
    };
    /* An item of a check: icon, value and the detail container fitted to the value. */
    struct Item {
        QLabel *icon;
        QLabel *value;
        QWidget *detail;
    };

    void registerIconLabel(QLabel *label);
    void spinnerTick(QLabel *label);
    void createThreads();
    void fillTextTables();
    void setProgress(QProgressBar *bar, int index);
    QString summary() const;
    /* Marks an item as not diagnosed: grey question mark, "Undiagnosed", fitted detail. */
    void markUndiagnosed(const Item &item);
    /* The cancel of the basic and the BYOM check: result page, summary, missing items. */
    void cancelFourItems(QLabel *tip, QWidget *list, QStackedWidget *strip, QLabel *result, const QList<Item> &items);
    /* Creates one check thread (unless it exists) and connects its reports, queued, to slot. */
    template <typename T>
    void createThread(T *&field, int position, void (CheckDeviceInfoDialog::*slot)(int, QStringList));
    /* The counters a start gives a run: no item yet, nothing abnormal, no warning. */
    void resetRun();
    /* Starts a check's rows: spinners and empty values. */
    void startItems(const QList<Item> &items);
    int codeFirst() const { return m_isSixCode ? 1 : 0; }
    int codeEnd() const { return m_isSixCode ? 7 : 8; }
    /* The end of the wait for the endpoint lookup: the network thread starts with what arrived. */
    void finishLookup();
    qint64 nowMs() const;

    unsigned int m_baseFontSize = 12;
    int m_numCheckCount = -1;
    int m_numCheckIndex = -1;
    int m_abnormalCount = 0;
    int m_warningCount = 0;
    int m_codeIndex = 0;
    bool m_isSixCode = false;
    bool m_isP2PAvailable = true;
    QStringList m_discoveredIpList;
    QLabel *m_codeLabels[8] = {};
    QFrame *m_codeLines[8] = {};
    QPushButton *m_currentNavButton = nullptr;
    device::vyra::ShareServiceController *m_controller = nullptr;
    CheckBasicInfoThead *m_basicThread = nullptr;
    CheckBYOMInfoThead *m_byomThread = nullptr;
    CheckNetInfoThead *m_netThread = nullptr;
    CheckUltrasoundInfoThead *m_ultrasoundThread = nullptr;
    CheckMulticast *m_multicastThread = nullptr;
    bool m_basicOpened = false;
    bool m_netOpened = false;
    bool m_byomOpened = false;
    bool m_ultrasonicOpened = false;
    bool m_multicastOpened = false;
    QHelpDialog *m_errorToast = nullptr;
    QMap<QString, QString> m_ultrasoundTips;
    QMap<QString, QStringList> m_multicastResultTexts;
    QMap<QString, QString> m_byomDriverTexts;
    /* Monotonic ms of the last accepted customer-service request or multicast result. */
    qint64 m_lastActionTime = 0;
    QString m_multicastUnsupportedTip;
    QString m_mirrorUnsupportedTip;

    QHash<QLabel *, IconEntry> m_iconTable;
    std::function<qint64()> m_clock;
    /* The network start waiting for the lookup answer (no nested event loop). */
    QTimer *m_lookupTimer = nullptr;
    bool m_lookupPending = false;
    QString m_pendingCode;
};

#endif
