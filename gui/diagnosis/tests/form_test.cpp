// The diagnosis form built on a bare dialog: the names, classes and sizes the code relies on, the
// stacks' pages and first pages, the bars and the code boxes, the text pass in its context, the
// slots bound by name, and the look the application style sheet gives it. Under X at
// FORM_TEST_DPI it photographs every page into FORM_SHOTS_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <mutex>
#include <string>
#include <vector>

#include "AppLook.h"
#include "CheckDeviceInfoDialog.h" // the form class comes with the window
#include "vyra_test_qt.h"
#include "vyra_test_paths.h"

namespace {

// Records the dialog slots that connect-by-name bound, as the diagnosis dialog declares them.
class RecordingDialog : public QDialog {
    Q_OBJECT
public:
    std::vector<std::string> calls;

public slots:
    void on_pushButtonExit_clicked() { calls.push_back("pushButtonExit"); }
    void on_pushButtonBas_clicked() { calls.push_back("pushButtonBas"); }
    void on_pushButtonNet_clicked() { calls.push_back("pushButtonNet"); }
    void on_pushButtonNew_clicked() { calls.push_back("pushButtonNew"); }
    void on_pushButtonNewBYOM_clicked() { calls.push_back("pushButtonNewBYOM"); }
    void on_ultrasonicWaveDiagnosis_clicked() { calls.push_back("ultrasonicWaveDiagnosis"); }
    void on_multicastDiagnosis_clicked() { calls.push_back("multicastDiagnosis"); }
    void on_pushButtonStartBac_clicked() { calls.push_back("pushButtonStartBac"); }
    void on_pushButtonStopBac_clicked() { calls.push_back("pushButtonStopBac"); }
    void on_pushButtonReStartBac_clicked() { calls.push_back("pushButtonReStartBac"); }
    void on_pushButtonStartNet_clicked() { calls.push_back("pushButtonStartNet"); }
    void on_pushButtonKetNumChoose_clicked() { calls.push_back("pushButtonKetNumChoose"); }
    void on_pushButtonStopNet_clicked() { calls.push_back("pushButtonStopNet"); }
    void on_pushButtonReStartNet_clicked() { calls.push_back("pushButtonReStartNet"); }
    void on_pushButtonCheckWifiInfo_clicked() { calls.push_back("pushButtonCheckWifiInfo"); }
    void on_pushButtonNetDetail_clicked() { calls.push_back("pushButtonNetDetail"); }
    void on_pushButtonBackFunc2_clicked() { calls.push_back("pushButtonBackFunc2"); }
    void on_pushButtonBackFunc4_clicked() { calls.push_back("pushButtonBackFunc4"); }
    void on_pushButtonStartBYOM_clicked() { calls.push_back("pushButtonStartBYOM"); }
    void on_pushButtonStopBYOM_clicked() { calls.push_back("pushButtonStopBYOM"); }
    void on_pushButtonReStartBYOM_clicked() { calls.push_back("pushButtonReStartBYOM"); }
    void on_pushButtonStartUltrasonic_clicked() { calls.push_back("pushButtonStartUltrasonic"); }
    void on_pushButtonStopUltrasonic_clicked() { calls.push_back("pushButtonStopUltrasonic"); }
    void on_pushButtonReStartUltrasonic_clicked() { calls.push_back("pushButtonReStartUltrasonic"); }
    void on_pushButtonStartMulticast_clicked() { calls.push_back("pushButtonStartMulticast"); }
    void on_pushButtonStopMulticast_clicked() { calls.push_back("pushButtonStopMulticast"); }
    void on_pushButtonReStartMulticast_clicked() { calls.push_back("pushButtonReStartMulticast"); }
    void on_progressBarBasic_valueChanged(int) { calls.push_back("progressBarBasic"); }
    void on_progressBarNet_valueChanged(int) { calls.push_back("progressBarNet"); }
    void on_progressBarBYOM_valueChanged(int) { calls.push_back("progressBarBYOM"); }
};

// Qt messages of the build: a parse warning of the style sheet fails the look test.
struct Messages {
    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> *lines = new std::vector<std::string>;
        return *lines;
    }
    Messages() { previous = qInstallMessageHandler(&Messages::Handle); }
    ~Messages() { qInstallMessageHandler(previous); }
    static void Handle(QtMsgType, const QMessageLogContext &, const QString &msg) { Lines().push_back(msg.toStdString()); }
    QtMessageHandler previous;
};

struct Form {
    QDialog dialog;
    Ui::CheckDeviceInfoDialogClass ui;
    Form() { CheckDeviceInfoDialog::setUpForm(ui, &dialog); }
    template <typename T = QWidget>
    T *find(const char *name) { return dialog.findChild<T *>(QString::fromLatin1(name)); }
};

constexpr int kFree = QWIDGETSIZE_MAX;

struct ObjectRow {
    const char *name;
    const char *cls;
    int minW, minH, maxW, maxH; // -1: not checked
    const char *text;           // null: not checked
};

const ObjectRow kObjects[] = {
    {"widgetWindow", "QWidget", -1, -1, -1, -1, nullptr},
    {"labelHelpTitle", "QLabel", 230, -1, 230, -1, "Intelligent Diagnosis"},
    {"widgetLINE1", "QWidget", 1, -1, 1, -1, nullptr},
    {"widgetHead", "QWidget", -1, 64, -1, 64, nullptr},
    {"pushButtonExit", "QPushButton", 24, 24, 24, 24, ""},
    {"widgetLeftListDia", "QWidget", 252, -1, 252, 590, nullptr},
    {"widgetBody", "QWidget", -1, -1, 507, 497, nullptr},
    {"pushButtonBas", "QPushButton", -1, 50, -1, 50, "Basic Diagnosis"},
    {"pushButtonNet", "QPushButton", -1, 50, -1, 50, "Network Diagnosis"},
    {"pushButtonNew", "QPushButton", -1, 50, -1, 50, "Enhanced Diagnosis"},
    {"pushButtonNewBYOM", "QPushButton", -1, 50, -1, 50, "    BYOM"},
    {"ultrasonicWaveDiagnosis", "QPushButton", -1, 50, -1, 50, "    Ultrasonic Discovery"},
    {"multicastDiagnosis", "QPushButton", -1, 50, -1, 50, "    Multicast Environment"},
    {"widgetLINE4", "QWidget", -1, 1, -1, 1, nullptr},
    {"widgetLINE5", "QWidget", -1, 1, -1, 1, nullptr},
    {"labelBacisTitle", "QLabel", -1, -1, -1, -1, "Basic Diagnosis"},
    {"widget_3", "QWidget", -1, 52, -1, 52, nullptr},
    {"widget_7", "QWidget", -1, 84, -1, 84, nullptr},
    {"widget_18", "QWidget", 44, -1, 44, -1, nullptr},
    {"labelBasicOprIcon", "QLabel", -1, -1, -1, -1, ""},
    {"pushButtonStartBac", "QPushButton", -1, -1, -1, -1, "Start"},
    {"pushButtonStopBac", "QPushButton", -1, -1, -1, -1, "Stop"},
    {"pushButtonReStartBac", "QPushButton", -1, -1, -1, -1, "Run Again"},
    {"widget_17", "QWidget", 112, -1, 112, -1, nullptr},
    {"labelCheckingBasNet", "QLabel", -1, -1, -1, -1, "Diagnosing..."},
    {"labelProgressBasValue", "QLabel", -1, -1, -1, -1, ""},
    {"labelCheckBasicResultTip", "QLabel", -1, -1, -1, -1, "Diagnostics Completed"},
    {"labelCheckBasicResult", "QLabel", -1, -1, -1, -1, ""},
    {"widget_5", "QWidget", -1, 280, kFree, kFree, nullptr},
    {"scrollAreaWidgetContents_2", "QWidget", -1, -1, -1, -1, nullptr},
    {"labelBasicIconSys", "QLabel", 28, 28, 28, 28, ""},
    {"labelBasicTitleSys", "QLabel", 136, -1, 136, -1, "Operating System Version"},
    {"labelBasicValueSys", "QLabel", -1, -1, -1, -1, ""},
    {"widgetBasicSys", "QWidget", 0, 0, -1, -1, nullptr},
    {"labelBasicTitleVis", "QLabel", 136, -1, 136, -1, "Client Version"},
    {"labelNetTitle", "QLabel", -1, -1, -1, -1, "Network Diagnosis"},
    {"labelCodeTitle", "QLabel", -1, 64, -1, 64, "Please enter the projection code"},
    {"widgetCode", "QWidget", -1, 206, -1, 206, nullptr},
    {"listCheckEnterCode", "QWidget", -1, -1, -1, -1, nullptr},
    {"labelLine", "QLabel", 8, -1, 8, -1, "-"},
    {"widgetSixLeft", "QWidget", 8, -1, 8, -1, nullptr},
    {"lineNum7", "QFrame", -1, 2, -1, 2, nullptr},
    {"pushButtonKetNumChoose", "QPushButton", -1, -1, -1, -1, "11"},
    {"pushButtonStartNet", "QPushButton", -1, -1, -1, -1, "Start"},
    {"widget_25", "QWidget", -1, 84, -1, 84, nullptr},
    {"labelNetIconLoacl", "QLabel", 28, 28, 28, 28, ""},
    {"labelNetTitleEndpoint", "QLabel", 136, -1, 136, -1, "Endpoint IP Address"},
    {"labelNetValueWIFI", "QLabel", 0, 0, -1, -1, ""},
    {"pushButtonNetDetail", "QPushButton", -1, -1, -1, -1, "Details"},
    {"pushButtonCheckWifiInfo", "QPushButton", -1, -1, -1, -1, "Details"},
    {"widget_12", "QWidget", -1, 84, -1, 84, nullptr},
    {"widget_9", "QWidget", 0, 0, kFree, kFree, nullptr},
    {"labelBYOMTitleSwith", "QLabel", 136, -1, 136, -1, "Multi-device Collaboration on Endpoint"},
    {"labelBYOMValueSwith", "QLabel", -1, -1, -1, -1, ""},
    {"widgetBackF2", "QWidget", 24, -1, 24, -1, nullptr},
    {"pushButtonBackFunc2", "QPushButton", 24, 24, 24, 24, ""},
    {"labelFunc2", "QLabel", -1, -1, -1, -1, "Details"},
    {"labelWIFITitleSwith", "QLabel", 136, -1, 136, -1, "Endpoint Matched by Projection Code"},
    {"scrollAreaBasicInfoList_2", "QScrollArea", -1, 208, -1, -1, nullptr},
    {"widget_Ultrasonic_12", "QWidget", -1, 84, -1, 84, nullptr},
    {"labelUltrasonicMicResult", "QLabel", 80, -1, 80, -1, ""},
    {"ultrasonicWaveDiagnosisContent", "QWidget", -1, 280, -1, 280, nullptr},
    {"widgetFunc21", "QWidget", -1, 52, -1, 52, nullptr},
    {"pushButtonBackFunc4", "QPushButton", 24, 24, 24, 24, ""},
    {"labelFunc4", "QLabel", -1, -1, -1, -1, "Details"},
    {"scrollAreaWidgetContents_44", "QWidget", -1, -1, -1, -1, nullptr},
    {"widget_266", "QWidget", -1, -1, -1, -1, nullptr},
    {"widget_Multicast12", "QWidget", -1, 84, -1, 84, nullptr},
    {"labelMulticastTitlePC", "QLabel", 180, -1, 200, -1, "Endpoint Multicast Diagnosis Capability"},
    {"scrollAreaMulticastInfoList", "QScrollArea", 0, 0, kFree, 280, nullptr},
    {"labelNetworkCapabilityTips", "QLabel", -1, -1, -1, -1,
     "The possible cause is that the network connected to the service does not support multicast, or the firewall of the "
     "computer has been enabled to block the Corvalink."},
};

TEST(DiagnosisFormTest, WindowNamesAndSizeBounds)
{
    Form f;
    EXPECT_EQ(f.dialog.objectName(), "CheckDeviceInfoDialogClass");
    EXPECT_EQ(f.dialog.windowTitle(), "Diagnosis");
    EXPECT_EQ(f.dialog.size(), QSize(780, 581));
    EXPECT_EQ(f.dialog.minimumSize(), QSize(780, 0));
    EXPECT_EQ(f.dialog.maximumSize(), QSize(780, 590));
    EXPECT_EQ(f.ui.gridLayoutMain->contentsMargins(), QMargins(10, 10, 10, 10));
    QDialog named;
    named.setObjectName("kept");
    Ui::CheckDeviceInfoDialogClass ui;
    CheckDeviceInfoDialog::setUpForm(ui, &named);
    EXPECT_EQ(named.objectName(), "kept");
}

TEST(DiagnosisFormTest, ObjectsTheCodeUses)
{
    Form f;
    for (const ObjectRow &r : kObjects) {
        SCOPED_TRACE(r.name);
        QWidget *w = f.find(r.name);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), r.cls);
        if (r.minW >= 0) {
            EXPECT_EQ(w->minimumWidth(), r.minW);
        }
        if (r.minH >= 0) {
            EXPECT_EQ(w->minimumHeight(), r.minH);
        }
        if (r.maxW >= 0) {
            EXPECT_EQ(w->maximumWidth(), r.maxW);
        }
        if (r.maxH >= 0) {
            EXPECT_EQ(w->maximumHeight(), r.maxH);
        }
        if (r.text != nullptr) {
            if (auto *l = qobject_cast<QLabel *>(w)) {
                EXPECT_EQ(l->text().toStdString(), r.text);
            }
            if (auto *b = qobject_cast<QPushButton *>(w)) {
                EXPECT_EQ(b->text().toStdString(), r.text);
            }
        }
    }
    // The form's members are the widgets by those names.
    EXPECT_EQ(f.ui.labelBacisTitle, f.find("labelBacisTitle"));
    EXPECT_EQ(f.ui.stackedUltrasonic, f.find("stackedUltrasonic"));
    EXPECT_EQ(f.ui.widget_Multicast12, f.find("widget_Multicast12"));
    EXPECT_EQ(f.ui.widget_Ultrasonic_12, f.find("widget_Ultrasonic_12"));
    // Wrapping: only the system title wraps in the basic list; the Wi-Fi value never wraps.
    EXPECT_TRUE(f.ui.labelBasicTitleSys->wordWrap());
    EXPECT_FALSE(f.ui.labelBasicTitleNet->wordWrap());
    EXPECT_FALSE(f.ui.labelNetValueWIFI->wordWrap());
    EXPECT_TRUE(f.ui.labelNetValueLocal->wordWrap());
    // Right-to-left list buttons and code-count button.
    for (QWidget *w : {static_cast<QWidget *>(f.ui.pushButtonBas), static_cast<QWidget *>(f.ui.multicastDiagnosis),
                       static_cast<QWidget *>(f.ui.pushButtonKetNumChoose)}) {
        EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft) << w->objectName().toStdString();
    }
    EXPECT_TRUE(f.ui.labelHelpTitle->font().bold());
    EXPECT_TRUE(f.ui.labelFunc4->font().bold());
    EXPECT_TRUE(f.ui.labelCheckTips->text().contains("<a href = \"004\"><font color = #0d94ff >contact online customer service</font></a>"));
    EXPECT_EQ(f.ui.labelCheckTips->text(), f.ui.labelCheckTipsUltrasonicWave->text());
}

TEST(DiagnosisFormTest, StacksPagesAndFirstPages)
{
    Form f;
    struct Stack {
        const char *name;
        std::vector<const char *> pages;
        int first;
    } stacks[] = {
        {"stackedWidgetAllInfo",
         {"pageBasic", "pageNet", "pageNewFunc", "pageWIFI", "pageUltrasonicWave", "pageNetDialog", "pageMulticast"}, 2},
        {"stackedWidgetBasicOpr", {"pageStartBac", "pageCheckingBac", "pageCheckResult"}, 1},
        {"stackedWidgetNetCheck", {"pageCodeEnter", "pageNetCheck"}, 1},
        {"stackedWidgetNetOpr", {"pageCheckingNet", "pageCheckResultNet"}, 0},
        {"stackedWidgetBYOMOpr", {"pageStartBYOM", "pageCheckingBYOM", "pageCheckResultBYOM"}, 2},
        {"stackedUltrasonic", {"pageStartUltrasonic", "pageCheckingUltrasonic", "pageCheckResultUltrasonic"}, 0},
        {"stackedWidgetMulticast", {"pageStartMulticast", "pageCheckingMulticast", "pageCheckResultMulticast"}, 0},
    };
    for (const Stack &s : stacks) {
        SCOPED_TRACE(s.name);
        auto *st = f.find<QStackedWidget>(s.name);
        ASSERT_NE(st, nullptr);
        ASSERT_EQ(st->count(), static_cast<int>(s.pages.size()));
        for (size_t i = 0; i < s.pages.size(); ++i) {
            EXPECT_EQ(st->widget(static_cast<int>(i))->objectName().toStdString(), s.pages[i]);
        }
        EXPECT_EQ(st->currentIndex(), s.first);
    }
}

TEST(DiagnosisFormTest, BarsAndCodeBoxesStartAsDesigned)
{
    Form f;
    const QList<QProgressBar *> bars = f.dialog.findChildren<QProgressBar *>();
    ASSERT_EQ(bars.size(), 5);
    for (QProgressBar *b : bars) {
        EXPECT_EQ(b->value(), 24) << b->objectName().toStdString();
        EXPECT_FALSE(b->isTextVisible());
        EXPECT_EQ(b->minimumHeight(), 4);
        EXPECT_EQ(b->maximumHeight(), 4);
    }
    const char *letters[] = {"A", "S", "D", "F", "H", "J", "K", "L"};
    const int columns[] = {1, 2, 3, 4, 8, 9, 10, 11};
    auto *grid = qobject_cast<QGridLayout *>(f.ui.listCheckEnterCode->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->horizontalSpacing(), 16);
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("labelAssociationListNum%1").arg(i);
        auto *l = f.dialog.findChild<QLabel *>(name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text(), letters[i]);
        int row, col, rs, cs;
        grid->getItemPosition(grid->indexOf(l), &row, &col, &rs, &cs);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(col, columns[i]);
        auto *line = f.dialog.findChild<QFrame *>(QStringLiteral("lineNum%1").arg(i));
        ASSERT_NE(line, nullptr);
        grid->getItemPosition(grid->indexOf(line), &row, &col, &rs, &cs);
        EXPECT_EQ(row, 1);
        EXPECT_EQ(col, columns[i]);
        EXPECT_EQ(line->frameShape(), QFrame::HLine);
    }
}

// Marks every text of one context, so the texts that the form looks up there are told apart.
class MarkingTranslator : public QTranslator {
public:
    explicit MarkingTranslator(const char *context) : context_(context) {}
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, context_) != 0 || source == nullptr || *source == '\0') {
            return QString();
        }
        return QStringLiteral("\u00AB%1\u00BB").arg(QString::fromUtf8(source));
    }

private:
    const char *context_;
};

TEST(DiagnosisFormTest, TextPassUsesTheFormContextAndEmptiesTheRest)
{
    MarkingTranslator marks("CheckDeviceInfoDialogClass");
    QCoreApplication::installTranslator(&marks);
    Form f;
    QCoreApplication::removeTranslator(&marks);
    EXPECT_EQ(f.dialog.windowTitle(), QString::fromUtf8("\u00ABDiagnosis\u00BB"));
    int marked = 0;
    for (QLabel *l : f.dialog.findChildren<QLabel *>()) {
        const QString t = l->text();
        if (t.isEmpty()) {
            continue;
        }
        ++marked;
        EXPECT_TRUE(t.startsWith(QChar(0xAB)) && t.endsWith(QChar(0xBB))) << l->objectName().toStdString();
    }
    for (QPushButton *b : f.dialog.findChildren<QPushButton *>()) {
        if (!b->text().isEmpty()) {
            ++marked;
            EXPECT_TRUE(b->text().startsWith(QChar(0xAB))) << b->objectName().toStdString();
        }
    }
    EXPECT_GT(marked, 60);
    // Value and icon labels stay empty.
    EXPECT_TRUE(f.ui.labelBasicValueSys->text().isEmpty());
    EXPECT_TRUE(f.ui.labelEndpointIcon->text().isEmpty());
    EXPECT_TRUE(f.ui.pushButtonExit->text().isEmpty());
}

TEST(DiagnosisFormTest, SlotsAreBoundByNameOnce)
{
    RecordingDialog d;
    Ui::CheckDeviceInfoDialogClass ui;
    CheckDeviceInfoDialog::setUpForm(ui, &d);
    const QList<QPushButton *> buttons = d.findChildren<QPushButton *>();
    EXPECT_EQ(buttons.size(), 27);
    for (QPushButton *b : buttons) {
        b->click();
    }
    for (QProgressBar *bar : d.findChildren<QProgressBar *>()) {
        bar->setValue(50);
    }
    EXPECT_EQ(d.calls.size(), 30u); // 27 buttons, three bars, each once
    std::sort(d.calls.begin(), d.calls.end());
    EXPECT_EQ(std::adjacent_find(d.calls.begin(), d.calls.end()), d.calls.end());
}

TEST(DiagnosisFormTest, LookFromTheApplicationStyleSheet)
{
    Messages messages;
    ASSERT_TRUE(vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2));
    Form f;
    f.dialog.show();
    vyra::test::QtWaitFor([] { return false; }, 100);
    for (const std::string &l : Messages::Lines()) {
        EXPECT_EQ(l.find("Could not parse"), std::string::npos) << l;
    }
    // The diagnosis window's title is set smaller than the other windows' titles so that it fits
    // beside the check list.
    EXPECT_EQ(f.ui.labelHelpTitle->font().pixelSize(), 18);
    EXPECT_EQ(f.ui.labelBacisTitle->font().pixelSize(), 16);
    EXPECT_EQ(f.ui.pushButtonStartBac->palette().color(QPalette::ButtonText), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(f.ui.pushButtonStartBac->font().pixelSize(), 16);
    EXPECT_EQ(f.ui.pushButtonStartNet->font().pixelSize(), 20);
    EXPECT_EQ(f.ui.labelBasicValueSys->palette().color(QPalette::WindowText), QColor(0, 0, 0, 0x96));
    f.dialog.hide();
    qApp->setStyleSheet(QString());
}

#ifdef DIAG_LUPDATE
// (context, source) pairs of a translation source file.
QSet<QString> Entries(const QString &ts)
{
    QSet<QString> out;
    QFile f(ts);
    if (!f.open(QIODevice::ReadOnly)) {
        return out;
    }
    QXmlStreamReader xml(&f);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            out.insert(context + QChar(0x1F) + xml.readElementText());
        }
    }
    return out;
}

TEST(DiagnosisCatalogueTest, ShippedCatalogueHoldsEveryTextOfTheDiagnosis)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fresh = dir.filePath("diagnosis.ts");
    QProcess lupdate;
    const QString source = QString::fromUtf8(DIAG_SOURCE_DIR);
    lupdate.start(DIAG_LUPDATE, {"-silent", "-locations", "none", source + "/AccompanyingThread.cpp",
                                 source + "/CheckDeviceInfoDialog.cpp", source + "/CheckDeviceInfoResults.cpp",
                                 source + "/CheckDeviceInfoRun.cpp", source + "/CheckDeviceInfoDialog.ui", "-ts", fresh});
    ASSERT_TRUE(lupdate.waitForFinished(60000));
    ASSERT_EQ(lupdate.exitCode(), 0);
    const QSet<QString> wanted = Entries(fresh);
    const QSet<QString> shipped = Entries(QString::fromUtf8(DIAG_SHIPPED_TS));
    EXPECT_GT(wanted.size(), 60);
    for (const QString &e : wanted) {
        EXPECT_TRUE(shipped.contains(e)) << e.toStdString();
    }
}
#endif

#ifdef FORM_TEST_DPI
TEST(DiagnosisFormShots, EveryPage)
{
    ASSERT_TRUE(vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2));
    Form f;
    f.dialog.show();
    const QString dir = QString::fromUtf8(FORM_SHOTS_DIR);
    QDir().mkpath(dir);
    const char *pages[] = {"basic", "net", "byom", "wifi", "ultrasonic", "lan", "multicast"};
    for (int i = 0; i < 7; ++i) {
        f.ui.stackedWidgetAllInfo->setCurrentIndex(i);
        vyra::test::QtWaitFor([] { return false; }, 150);
        const QPixmap shot = f.dialog.grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral("%1/diagnosis_%2_%3.png").arg(dir, pages[i]).arg(FORM_TEST_DPI), "PNG"));
    }
    f.ui.stackedWidgetAllInfo->setCurrentIndex(1);
    f.ui.stackedWidgetNetCheck->setCurrentIndex(0);
    vyra::test::QtWaitFor([] { return false; }, 150);
    EXPECT_TRUE(f.dialog.grab().save(QStringLiteral("%1/diagnosis_code_%2.png").arg(dir).arg(FORM_TEST_DPI), "PNG"));
    f.dialog.hide();
}
#endif

} // namespace

#ifdef FORM_TEST_DPI
VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1280, 1024}}, FORM_TEST_DPI})
#else
VYRA_QT_TEST_MAIN_OFFSCREEN()
#endif

#include "form_test.moc"
