// The application's look: its style sheet parses, picks each look by object name (a rename
// takes effect only after unpolish and polish), and its pictures are those the build draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "AppLook.h"
#include "vyra_test_qt.h"
#include "vyra_test_paths.h"

namespace {

QStringList g_warnings;

void CatchWarnings(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        g_warnings << msg;
    }
}

QString Sheet()
{
    QFile f(QStringLiteral(":/qss/Corvalink.qss"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

class LookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qApp->setStyleSheet(Sheet()); }
    static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }
};

void Rename(QWidget &w, const char *name)
{
    w.setObjectName(QLatin1String(name));
    w.style()->unpolish(&w);
    w.style()->polish(&w);
    w.update();
}

QImage Grab(QWidget &w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

int CountNear(const QImage &img, QRgb colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(colour)) <= tolerance) {
                ++n;
            }
        }
    }
    return n;
}

TEST_F(LookTest, SheetParsesForEveryNamedWidget)
{
    const QString sheet = Sheet();
    ASSERT_FALSE(sheet.isEmpty());
    QSet<QString> names;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("#(\\w+)")).globalMatch(sheet);
    while (it.hasNext()) {
        names.insert(it.next().captured(1));
    }
    EXPECT_GT(names.size(), 60);
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&CatchWarnings);
    QWidget host;
    for (const QString &name : names) {
        QWidget *w = name.contains(QLatin1String("label"), Qt::CaseInsensitive) ? static_cast<QWidget *>(new QLabel(&host))
                                                             : static_cast<QWidget *>(new QPushButton(&host));
        w->setObjectName(name);
        w->ensurePolished();
    }
    host.grab();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LookTest, ShareButtonLooksFollowItsName)
{
    QPushButton button(QStringLiteral("Share"));
    button.setObjectName(QStringLiteral("pushButtonStop"));
    button.resize(200, 40);
    const QImage stop = Grab(button);
    EXPECT_EQ(qRgb(0x0D, 0x94, 0xFF), stop.pixel(8, 20));
    EXPECT_GT(CountNear(stop, qRgb(0xFF, 0xFF, 0xFF), 40), 20); // white text

    // Renamed without a re-polish, the old rule stays.
    button.setObjectName(QStringLiteral("pushButtonShare"));
    EXPECT_EQ(qRgb(0x0D, 0x94, 0xFF), Grab(button).pixel(8, 20));

    Rename(button, "pushButtonShare");
    const QImage share = Grab(button);
    EXPECT_EQ(qRgb(0xFF, 0xFF, 0xFF), share.pixel(8, 20));
    EXPECT_EQ(qRgb(0x0D, 0x94, 0xFF), share.pixel(0, 20)); // border
    const QImage inner = share.copy(20, 5, 160, 30);
    EXPECT_GT(CountNear(inner, qRgb(0x0D, 0x94, 0xFF), 60), 20); // blue text

    button.setEnabled(false);
    EXPECT_EQ(qRgb(0x9E, 0xD4, 0xFF), Grab(button).pixel(0, 20));
}

// The shared dialogs' answer buttons: the accepting one filled, the other outlined, and each
// darker when pressed; the exit logo is drawn; the help tip has no card around its panel.
TEST_F(LookTest, SharedDialogButtonsLogoAndTipBody)
{
    const QRgb blue = qRgb(0x0D, 0x94, 0xFF);
    const QRgb white = qRgb(0xFF, 0xFF, 0xFF);
    struct Case {
        const char *name;
        QRgb fill;
        QRgb edge;
    } const cases[] = {{"pushButtonOK", blue, blue},
                       {"pushButtonReOK", blue, blue},
                       {"pushButtonCancel", white, blue},
                       {"pushButtonReCancel", white, blue}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton button(QStringLiteral("OK"));
        button.setObjectName(QLatin1String(c.name));
        button.resize(130, 32);
        const QImage img = Grab(button);
        EXPECT_EQ(c.fill, img.pixel(8, 16));
        EXPECT_EQ(c.edge, img.pixel(0, 16));
        button.setDown(true);
        const QImage pressed = Grab(button);
        EXPECT_NE(c.fill, pressed.pixel(8, 16));
    }

    QLabel logo;
    logo.setObjectName(QStringLiteral("labelExitLogo"));
    logo.resize(54, 54);
    EXPECT_GT(CountNear(Grab(logo), blue, 60), 200);

    QWidget body;
    body.setObjectName(QStringLiteral("widgetBodyForMac"));
    body.setAttribute(Qt::WA_StyledBackground);
    body.resize(40, 20);
    QImage transparent(body.size(), QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    body.render(&transparent, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(0, qAlpha(transparent.pixel(20, 10)));
}

// The design's family is missing here: every text comes in one Latin family, whichever
// family a rule or form names, with the CJK family behind it for Chinese.
TEST(AppLook, DesignFamilyTakesOneLatinFamily)
{
    ASSERT_TRUE(vyra::client::InstallAppLook(*qApp, 2));
    const QFont design(QStringLiteral("Microsoft YaHei UI"));
    const QString latin = QFontInfo(design).family();
    EXPECT_EQ(latin, QFontInfo(qApp->font()).family());
    EXPECT_EQ(latin, QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(QFont::substitutes(QStringLiteral("Microsoft YaHei UI"))
                    .contains(QStringLiteral("Noto Sans CJK SC"), Qt::CaseInsensitive));
    qApp->setStyleSheet(QString());
}

// The sheet names only families this system has, the Latin one first and the CJK one behind it,
// so no rule falls back to whatever the font library guesses.
TEST(AppLook, SheetNamesFamiliesPresentHere)
{
    QFile sheet(QStringLiteral(":/qss/Corvalink.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(sheet.readAll());
    const QStringList present = QFontDatabase().families();
    QRegularExpression rule(QStringLiteral("font-family:\\s*([^;]+);"));
    int rules = 0;
    for (auto it = rule.globalMatch(text); it.hasNext();) {
        const QStringList names = it.next().captured(1).split(QLatin1Char(','));
        ++rules;
        ASSERT_EQ(2, names.size()) << names.join(QLatin1Char(',')).toStdString();
        for (QString name : names) {
            name = name.trimmed().remove(QLatin1Char('"'));
            EXPECT_TRUE(present.contains(name, Qt::CaseInsensitive)) << name.toStdString();
        }
        EXPECT_EQ(QStringLiteral("Noto Sans CJK SC"), names[1].trimmed().remove(QLatin1Char('"')));
    }
    EXPECT_GT(rules, 10);
}

TEST_F(LookTest, MicrophoneButtonShowsThePictureOfItsState)
{
    QPushButton button;
    button.setObjectName(QStringLiteral("pushButtonMute"));
    button.resize(72, 72);
    const QImage on = Grab(button);
    Rename(button, "pushButtonUnMute");
    const QImage muted = Grab(button);
    EXPECT_NE(on, muted);
    Rename(button, "pushButtonMute");
    EXPECT_EQ(on, Grab(button));
    // Muted shows the red cross-out that the plain picture lacks.
    EXPECT_GT(CountNear(muted, qRgb(0xF3, 0x4B, 0x4B), 40), CountNear(on, qRgb(0xF3, 0x4B, 0x4B), 40) + 10);
}

TEST_F(LookTest, SheetFontsOverrideTheForms)
{
    QLabel label(QStringLiteral("Enter the code"));
    QFont f = label.font();
    f.setPointSize(16);
    label.setFont(f);
    label.setObjectName(QStringLiteral("labelTipEnterCode"));
    label.ensurePolished();
    EXPECT_EQ(20, label.font().pixelSize());
}

TEST_F(LookTest, PlainContainersAreWhiteWithRoundedCorners)
{
    QWidget host;
    host.setObjectName(QStringLiteral("host"));
    host.setStyleSheet(QStringLiteral("#host{background-color:#FF0000;}"));
    host.setAttribute(Qt::WA_StyledBackground);
    host.resize(300, 140);
    auto *plain = new QWidget(&host);
    plain->setGeometry(10, 10, 100, 100);
    auto *frame = new QFrame(&host);
    frame->setGeometry(150, 10, 100, 100);
    const QImage img = Grab(host);
    EXPECT_EQ(qRgb(0xFF, 0xFF, 0xFF), img.pixel(60, 60));
    EXPECT_NE(qRgb(0xFF, 0xFF, 0xFF), img.pixel(10, 10)); // rounded corner
    EXPECT_NE(qRgb(0xFF, 0xFF, 0xFF), img.pixel(200, 60)); // a frame is not a plain widget
}

struct PictureSize {
    const char *name;
    int width;
    int height;
};

const PictureSize kPictures[] = {
    {"15.png", 60, 60},          {"14.png", 60, 60},         {"13.png", 60, 60},
    {"menu_reddot.png", 80, 80}, {"menu_reddot_hover.png", 40, 40}, {"44.png", 60, 60},
    {"43.png", 60, 60},          {"42.png", 60, 60},         {"23.png", 60, 60},
    {"22.png", 60, 60},          {"21.png", 60, 60},         {"help.png", 20, 20},
    {"helpHover.png", 20, 20},   {"help_tip.png", 20, 20},   {"101.png", 132, 20},
    {"100.png", 1024, 1024},     {"97.png", 32, 32},         {"ultrasonicWave.png", 220, 116},
    {"p2pWave.png", 220, 116},   {"ultrasonicWave_p2p.png", 220, 116},
    {"pushButtonExpand.png", 26, 26}, {"103_4x.png", 600, 232},
    {"104_4x.png", 600, 232},    {"89.png", 32, 32},         {"90.png", 32, 32},
    {"110.png", 40, 40},         {"109.png", 40, 40},        {"111.png", 40, 40},
    {"136_4x.png", 192, 192},    {"137_4x.png", 320, 320},   {"108.png", 200, 200},
    {"106.png", 200, 200},       {"107.png", 200, 200},      {"105.png", 200, 200},
    {"112.png", 48, 48},         {"114.png", 48, 48},        {"113.png", 24, 24},
    {"124.png", 88, 88},         {"96.png", 88, 88},
    // The tray menu entries.
    {"76.png", 40, 40},          {"78.png", 40, 40},         {"71.png", 40, 40},
    {"74.png", 40, 40},          {"online_customer_service_on.png", 40, 40},
    {"online_customer_service.png", 40, 40}, {"DisEnter.png", 40, 40}, {"DisLeave.png", 40, 40},
    {"67.png", 40, 40},          {"70.png", 40, 40},         {"About_reddot_hover.png", 40, 40},
    {"About_reddot.png", 40, 40}, {"130.png", 40, 40},       {"129.png", 40, 40},
    // The help window: list and back arrows and the other platform's fold-out marks.
    {"From.png", 48, 48},        {"Back.png", 48, 48},       {"macdowm.png", 64, 64},
    {"macnormal.png", 64, 64},
    {"Check.png", 88, 88},
    // The diagnosis status icons and the enhanced entry's fold-out mark.
    {"Repair.png", 40, 40},      {"30.png", 40, 40},
    {"135.png", 40, 40},         {"check_result_warning.png", 32, 32}, {"Down.png", 48, 48},
    // Settings window: the extended screen and the screens' placeholders.
    {"setting-extend.png", 192, 108}, {"def_snapshot_0.png", 192, 108}, {"def_snapshot_1.png", 192, 108},
    {"def_snapshot_2.png", 192, 108},
    // The mirror windows: cast client rows, panel buttons, tool bar looks and named buttons.
    {"Mirror_Perssion_ON.png", 56, 56}, {"Mirror_Perssion_OFF.png", 56, 56},
    {"Projection_Perssion_ON.png", 56, 56}, {"Projection_Perssion_OFF.png", 56, 56},
    {"icon_pc.png", 104, 104},   {"icon_phone.png", 104, 104}, {"TOUCH_icon.png", 104, 104},
    {"Key.png", 104, 104},       {"146_4x.png", 320, 320},   {"146_Click.png", 320, 320},
    {"146_2_4x.png", 320, 320},  {"146_2_Click.png", 320, 320}, {"147_4x.png", 320, 320},
    {"147_Click.png", 320, 320}, {"147_2_4x.png", 320, 320}, {"147_2_Click.png", 320, 320},
    {"143_3x.png", 180, 180},    {"143_Click.png", 180, 180}, {"143_2_3x.png", 180, 180},
    {"143_2_Click.png", 180, 180}, {"143_3_4x.png", 240, 240}, {"141_3x.png", 180, 180},
    {"141_2_4x.png", 240, 240},  {"139_3x.png", 180, 180},   {"139_Click.png", 180, 180},
    {"140_3x.png", 180, 180},    {"140_Click.png", 180, 180}, {"mirror_shrink.png", 120, 120},
    {"mirror_more.png", 180, 180}, {"mirror_exit.png", 180, 180}, {"mirror_side.png", 120, 120},
    {"mirror_back.png", 64, 64},
    // Log collection and upload.
    {"31.png", 80, 80},          {"134.png", 80, 80},        {"102.png", 40, 40},
};
// The help window's topic pictures (per language where the window chooses by language): parts
// of the program's windows kept in the tree, not drawn.
const PictureSize kTakenPictures[] = {
    {"helpImg1.png", 760, 400},  {"helpImg2.png", 760, 400}, {"helpImg3.png", 760, 400},
    {"helpImg3En.png", 760, 400}, {"byomImg1.png", 760, 400}, {"byomImg2.png", 760, 400},
    {"byomImg3.png", 760, 400},  {"BYOMReal.png", 760, 400}, {"BYOMSettingReal.png", 760, 400},
    {"Question_img1_1k_ch.png", 760, 400}, {"Question_img1_1k_en.png", 760, 400},
    {"Question_img3_1k_ch.png", 760, 400}, {"Question_img3_1k_en.png", 760, 400},
    {"Question_img4_1k_ch.png", 760, 400}, {"Question_img4_1k_en.png", 760, 400},
    {"selectscreen1_ch.png", 760, 400}, {"selectscreen1_en.png", 760, 400},
    {"selectscreen2_ch.png", 760, 400}, {"selectscreen2_en.png", 760, 400},
    {"selectscreen3_ch.png", 760, 400}, {"selectscreen3_en.png", 760, 400},
};
// The small pictures drawn at one pixel a point come at twice the size too, under the "@2x"
// name the toolkit takes on a screen of two device pixels a point.
const char *const kTwiceDense[] = {
    "help.png", "helpHover.png", "help_tip.png", "101.png", "97.png", "pushButtonExpand.png",
    "113.png", "check_result_warning.png",
};
// The share button's waiting animation: "loading0.png" to "loading71.png", 64 × 64 each.
constexpr int kLoadingFrames = 72;
// The program's icon file, "100.ico", beside the pictures.
constexpr int kIconFiles = 1;

// The program's icon holds the logo at each size a task bar, a window switcher and a high-density
// screen ask for, every one of them the logo (opaque in the middle, clear in the corner).
TEST(Pictures, TheIconFileHoldsEverySizeADesktopAsksFor)
{
    const QIcon icon(QStringLiteral(":/image/images/100.ico"));
    ASSERT_FALSE(icon.isNull()) << "no icon file in the resources";
    std::vector<int> sizes;
    for (const QSize &s : icon.availableSizes()) {
        EXPECT_EQ(s.width(), s.height());
        sizes.push_back(s.width());
    }
    for (int want : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), want), sizes.end()) << want;
        const QImage img = icon.pixmap(QSize(want, want)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(QSize(want, want), img.size()) << want;
        EXPECT_EQ(255, qAlpha(img.pixel(want / 2, want / 3))) << want;
        EXPECT_EQ(0, qAlpha(img.pixel(0, 0))) << want;
    }
}

TEST(Pictures, EveryPictureHasItsSize)
{
    std::vector<PictureSize> all(std::begin(kPictures), std::end(kPictures));
    all.insert(all.end(), std::begin(kTakenPictures), std::end(kTakenPictures));
    for (const PictureSize &p : all) {
        const QImage img(QStringLiteral(":/image/images/") + QLatin1String(p.name));
        ASSERT_FALSE(img.isNull()) << p.name;
        EXPECT_EQ(QSize(p.width, p.height), img.size()) << p.name;
    }
    for (const char *name : kTwiceDense) {
        const QString plain = QStringLiteral(":/image/images/") + QLatin1String(name);
        QString dense = plain;
        dense.insert(dense.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        const QImage img(dense);
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_EQ(QImage(plain).size() * 2, img.size()) << name;
    }
    for (int i = 0; i < kLoadingFrames; ++i) {
        const QImage frame(QStringLiteral(":/image/images/loading%1.png").arg(i));
        EXPECT_EQ(QSize(64, 64), frame.size()) << i;
    }
    // Each frame turns the sign further: neighbours differ, and so does the half turn.
    const QImage first(QStringLiteral(":/image/images/loading0.png"));
    EXPECT_NE(first, QImage(QStringLiteral(":/image/images/loading1.png")));
    EXPECT_NE(first, QImage(QStringLiteral(":/image/images/loading36.png")));
    // The slider handle is a solid blue dot on a clear ground.
    const QImage dot(QStringLiteral(":/image/images/113.png"));
    EXPECT_EQ(qRgb(0x0D, 0x94, 0xFF), dot.pixel(12, 12) | 0xFF000000);
    EXPECT_EQ(0, qAlpha(dot.pixel(0, 0)));
}

// The compiled-in pictures are the drawer's output at build time: a run now, in another folder
// and at another time, gives the same bytes, so two runs agree.
TEST(Pictures, DrawerGivesTheSameBytesEveryRun)
{
    QTemporaryDir a;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QString::fromUtf8(VYRA_PICTURE_GEN), {a.path()});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(0, run.exitCode()) << run.readAllStandardError().toStdString();
    const QStringList files = QDir(a.path() + QStringLiteral("/images")).entryList(QDir::Files);
    EXPECT_EQ(int(std::size(kPictures) + std::size(kTwiceDense)) + kLoadingFrames + kIconFiles, files.size());
    for (const QString &name : files) {
        QFile fa(a.path() + QStringLiteral("/images/") + name);
        QFile compiled(QStringLiteral(":/image/images/") + name);
        ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && compiled.open(QIODevice::ReadOnly));
        EXPECT_EQ(fa.readAll(), compiled.readAll()) << name.toStdString();
    }
}

// The menu's entries each have a picture of their own: Diagnosis is no plain dash and About is
// not the help mark.
TEST(Pictures, MenuEntriesHaveTheirOwnPictures)
{
    const auto load = [](const char *name) {
        return QImage(QStringLiteral(":/image/images/") + QLatin1String(name))
            .scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    };
    const auto inkRows = [](const QImage &img) {
        int rows = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                if (qAlpha(img.pixel(x, y)) > 128) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    };
    const auto differ = [](const QImage &a, const QImage &b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                n += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 128 ? 1 : 0;
            }
        }
        return n;
    };
    for (const char *name : {"DisEnter.png", "DisLeave.png"}) {
        const QImage diag = load(name);
        // A dash inks a few rows; the diagnosis picture fills most of its height.
        EXPECT_GT(inkRows(diag), 20) << name;
        EXPECT_GT(differ(diag, load("Repair.png")), 60) << name;
    }
    for (const char *name : {"67.png", "70.png", "About_reddot.png", "About_reddot_hover.png"}) {
        EXPECT_GT(differ(load(name), load("helpHover.png")), 40) << name;
        EXPECT_GT(differ(load(name), load("DisEnter.png")), 40) << name;
    }
}

TEST(Translations, BothCataloguesAreCompiledIn)
{
    for (const char *name : {":/qm/Corvalink_zh_CN.qm", ":/qm/CorvalinkComponent_zh_CN.qm"}) {
        EXPECT_TRUE(QFile::exists(QLatin1String(name))) << name;
    }
}

// A catalogue's entries: context and source text, each with its translation ("" when the
// translation is missing or marked unfinished).
QHash<QString, QString> CatalogueEntries(const QString &path)
{
    QHash<QString, QString> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return out;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            const QString text = xml.readElementText();
            out.insert(context + QChar(0x1F) + source, unfinished ? QString() : text);
        }
    }
    return out;
}

// Every text of the program, as the translation tool finds it in the sources and forms of the
// program and of its shared windows, is in the shipped catalogue with its Chinese: a new window
// title or message without one would show English in the Chinese program.
TEST(Translations, EveryTextOfTheProgramHasItsChinese)
{
    const struct {
        QStringList folders;
        const char *catalogue;
    } catalogues[] = {
        {{QString::fromUtf8(VYRA_GUI_SOURCE_DIR)}, "Corvalink_zh_CN.ts"},
        {{QString::fromUtf8(VYRA_COMPONENT_SOURCE_DIR) + QStringLiteral("/src"),
          QString::fromUtf8(VYRA_COMPONENT_SOURCE_DIR) + QStringLiteral("/include")},
         "CorvalinkComponent_zh_CN.ts"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : catalogues) {
        SCOPED_TRACE(c.catalogue);
        QStringList files;
        for (const QString &folder : c.folders) {
            QDirIterator it(folder, {"*.cpp", "*.h", "*.ui"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                if (!file.contains(QRegularExpression(QStringLiteral("/(tests|fuzz|e2e|resources)/")))) {
                    files << file;
                }
            }
        }
        ASSERT_FALSE(files.isEmpty());
        QFile list(dir.filePath(QStringLiteral("files.txt")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write(files.join(QLatin1Char('\n')).toUtf8());
        list.close();
        const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
        QFile::remove(fresh);
        QProcess lupdate;
        lupdate.start(QString::fromUtf8(VYRA_LUPDATE), {"-silent", "-locations", "none", "@" + list.fileName(), "-ts", fresh});
        ASSERT_TRUE(lupdate.waitForFinished(120000));
        ASSERT_EQ(0, lupdate.exitCode()) << lupdate.readAllStandardError().toStdString();
        const QHash<QString, QString> wanted = CatalogueEntries(fresh);
        const QHash<QString, QString> shipped =
            CatalogueEntries(QString::fromUtf8(VYRA_TRANSLATIONS_DIR) + QLatin1Char('/') + QLatin1String(c.catalogue));
        EXPECT_GT(wanted.size(), 20);
        for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
            const QString where = QString(it.key()).replace(QChar(0x1F), QStringLiteral(" | "));
            ASSERT_TRUE(shipped.contains(it.key())) << "not in the catalogue: " << where.toStdString();
            EXPECT_FALSE(shipped.value(it.key()).isEmpty()) << "no Chinese: " << where.toStdString();
        }
    }
}

TEST(AppLook, SheetAlwaysTranslationsOnlyForChinese)
{
    const QString source = QStringLiteral("Disconnect?");
    struct Case {
        int language;
        QString expected;
    };
    for (const Case &c : {Case{1, QStringLiteral("断开连接？")}, Case{2, source}, Case{0, source},
                          Case{1, QStringLiteral("断开连接？")}}) {
        qApp->setStyleSheet(QString());
        ASSERT_TRUE(vyra::client::InstallAppLook(*qApp, c.language));
        EXPECT_EQ(Sheet(), qApp->styleSheet());
        EXPECT_EQ(c.expected, QCoreApplication::translate("ReConfirmation", "Disconnect?")) << c.language;
    }
    vyra::client::InstallAppLook(*qApp, 2);
    qApp->setStyleSheet(QString());
}

}  // namespace

VYRA_QT_TEST_MAIN_OFFSCREEN()
