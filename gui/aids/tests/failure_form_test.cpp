// The connection failure form on the offscreen platform: the whole error-text map with each
// entry's translation context, the presentations by code and repeat flag, keys and signals.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTranslator>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FailurePromptForm.h"
#include "LogHandler.h"
#include "aids_test_util.h"

using namespace device::vyra;

namespace {

using aids_test::ContextTranslator;

// One row pairs a code with its untranslated English text. The code is a plain int, so rows can
// hold bare numbers and the tests cast to ShareAppErr at each call.
struct MapEntry {
    int code;
    const char *text;
    char context; // 'F' FailurePromptForm, 'Q' QObject
};

// Texts used by more than one row are named once. This one belongs to codes 0, 1 and 2.
const char *const kWrongCode =
    "The projection code is incorrect, or the computer and endpoint are not on the same network.";
// Codes 18 and 28 show these same words but look them up in different contexts, 'Q' and 'F', so a
// translation file needs an entry in both.
const char *const kLocked = "Too many failed attempts to connect with an incorrect projection code. The client has "
                            "been locked out. Try again in 5 minutes.";
const char *const kUnconfirmed =
    "Authorization is not confirmed. Apply for a new authorization and confirm it on the endpoint.";
const char *const kAuthFailed = "Authorization failed. Disconnect from the endpoint, reconnect to it, and try again.";

// The table has to be complete as well as correct, because the first test also counts the codes
// that have a text. A new code needs a row here and both counts of 41 raised; a code listed twice
// would break the match between the two counts.
const MapEntry kMap[] = {
    {0, kWrongCode, 'F'},
    {1, kWrongCode, 'F'},
    {2, kWrongCode, 'F'},
    {3, "Projection failed, reconnecting to the network, please try again later.", 'F'},
    {15, "Incorrect projection code. Please try again.", 'F'},
    {16, "Connect failed. Projection code is incorrect or expired. Please check it and try again.", 'F'},
    {18, kLocked, 'Q'},
    {19, "The number of connections has reached the maximum", 'F'},
    {20, "Projection is not supported because the endpoint is being upgraded or does not have the presentation "
         "capability. Check the endpoint status.", 'F'},
    {22, "The endpoint does not support projection. Check the endpoint projection configuration.", 'F'},
    {23, "Projection capability disabled. Check the endpoint projection configuration.", 'F'},
    {24, "Poor network conditions. Try again later.", 'F'},
    {25, "This conference does not support presentation sharing.", 'F'},
    {26, "The endpoint is busy. Please try again later.", 'F'},
    {27, "Incorrect projection code. Please try again.", 'F'},
    {28, kLocked, 'F'},
    {30, "Connection failed or the endpoint rejected the connection. Connect the computer and endpoint to the same "
         "network.", 'F'},
    {37, "The number of projection sources has exceeded the upper limit. Stop projection from some devices and try "
         "again.", 'Q'},
    {38, "Screen sharing request rejected.", 'F'},
    {39, "The permission to share the screen has been canceled.", 'F'},
    {40, "The projection function is disabled.", 'F'},
    {204, kUnconfirmed, 'Q'},
    {404, "The number of connected devices has exceeded the upper limit. Please disconnect some of them and try "
          "again.", 'Q'},
    {405, "The screen is being shared. The mirroring & control function is not currently supported.", 'Q'},
    {406, kAuthFailed, 'Q'},
    {407, "Client for screen mirroring does not exist", 'Q'},
    {408, "Endpoint is being upgraded", 'Q'},
    {409, "The mirroring and control function is not currently supported. To use it, go to Settings > Smart "
          "Functions on the large screen and enable multi-device collaboration.", 'Q'},
    {410, "The mirroring and control request has been rejected.", 'Q'},
    {411, kUnconfirmed, 'Q'},
    {412, "The endpoint is in sleep mode and screen mirroring has stopped.", 'Q'},
    {421, "Screen mirroring disconnected.", 'Q'},
    {422, kAuthFailed, 'Q'},
    {423, "The device does not support mirroring in multicast mode while connected through a hotspot. Switch to "
          "unicast mode in the projection app on the endpoint.", 'Q'},
    {424, "The device does not support mirroring in multicast mode while connected through Wi-Fi Direct. Switch to "
          "unicast mode in the projection app on the endpoint.", 'Q'},
    {429, "The PC system does not support mirroring.", 'Q'},
    {430, "Insufficient computer performance. Reduce the computer's screen resolution or close some applications.",
     'Q'},
    {431, "The Mirror & Control has been rejected.", 'Q'},
    {432, "The Mirror & Control permission has been canceled.", 'Q'},
    {434, "The Mirror & Control is disabled.", 'Q'},
    {440, "The current network is poor. Please try again later.", 'Q'},
};

// Builds the marked form of a text, for example 'F' with "Endpoint busy" gives
// "[FailurePromptForm]Endpoint busy". Any context letter other than 'F' is taken as QObject.
QString Expected(char context, const char *text)
{
    // Both values go into one arg() call, which fills the places in a single pass, so a percent
    // sign inside a text would not be taken for another place.
    return QStringLiteral("[%1]%2").arg(context == 'F' ? QStringLiteral("FailurePromptForm")
                                                       : QStringLiteral("QObject"),
                                        QLatin1String(text));
}

TEST(FailureFormMap, EveryTextInItsContextAndNothingElse)
{
    // The translator is installed only around the constructor. The marked texts expected below can
    // therefore only come from strings looked up while the form was being built.
    ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    FailurePromptForm form(nullptr);
    QCoreApplication::removeTranslator(&translator);

    // Ties the size of the table to the count of the scan below. The loop shows that each row has
    // a text, so if the scan also finds 41, no code outside the table has one.
    EXPECT_EQ(41u, sizeof(kMap) / sizeof(kMap[0]));
    for (const MapEntry &e : kMap) {
        EXPECT_EQ(Expected(e.context, e.text), form.getErrStr(static_cast<ShareAppErr>(e.code))) << e.code;
    }
    int mapped = 0;
    // Starts below zero and runs to 999, well past the last row at 440, so gaps such as 5 or 17
    // and negative values must give an empty string.
    for (int code = -5; code < 1000; ++code) {
        mapped += form.getErrStr(static_cast<ShareAppErr>(code)).isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(41, mapped) << "no codes beyond the table";
    EXPECT_EQ(Expected('Q', "The display where the app is located is out of the supported range. Please select "
                            "another one."),
              form.getErrStr(CORVALINK_WINDOW_OFF_SCREEN));
    EXPECT_TRUE(form.getErrStr(CORVALINK_INVALID_ARGUMENT).isEmpty());
    // Texts are taken once, when the form is made: the translator is gone, the texts stay.
    EXPECT_EQ(Expected('F', kWrongCode), form.getErrStr(static_cast<ShareAppErr>(0)));
    // The button captions follow the same rule as the error texts: they are translated during
    // construction.
    EXPECT_EQ(QStringLiteral("[FailurePromptForm]Network Diagnosis"), form.pushButtonDiagnosis->text());
}

// ---- presentations ----

struct Shown {
    QString message; // without the link
    bool diagnosis;
    bool link;
    const char *button; // object name of the one visible closing button
    const char *caption;
    const char *logo;
};

class FailureFormTest : public ::testing::Test {
protected:
    FailureFormTest() { form.resize(420, 260); }

    // Reads what the form presents at this moment. Besides the returned struct it fills the
    // fixture's caption and logo, so it has to run before those two are compared.
    Shown Now()
    {
        Shown s;
        const QString text = form.errorText->text();
        // The help link is appended to the message as HTML beginning with "<head>", so the message
        // ends there. With "Connection failed<head>..." head is 17 and left(17) gives back the
        // bare message; with no link head is -1 and the whole text is the message.
        const int head = text.indexOf(QStringLiteral("<head>"));
        s.link = head >= 0 && text.contains(QStringLiteral("<a href = '#'>see the help</a>"));
        s.message = head >= 0 ? text.left(head) : text;
        // isHidden() tells whether the button itself was hidden, even though the form has not been
        // shown. isVisible() would be false for every child of an unshown form.
        s.diagnosis = !form.pushButtonDiagnosis->isHidden();
        EXPECT_TRUE(form.pushButtonViewHelp->isHidden());
        EXPECT_NE(form.pushButtonOK->isHidden(), form.pushButtonRetry->isHidden()) << "exactly one closing button";
        // The object names do not match the captions: pushButtonOK carries "Retry" or "Back",
        // while pushButtonRetry carries "OK". The tests therefore check name and caption
        // separately.
        QPushButton *b = form.pushButtonOK->isHidden() ? form.pushButtonRetry : form.pushButtonOK;
        s.button = b == form.pushButtonOK ? "pushButtonOK" : "pushButtonRetry";
        s.caption = nullptr;
        caption = b->text();
        // The logo state is read from the label's object name, which changes to labelExitLogoP2P
        // for code 30 and returns to labelExitLogo for the codes after it.
        logo = form.labelExitLogo->objectName();
        return s;
    }

    // Applies a code and checks the whole presentation. The form keeps state between calls, so the
    // order of Expect calls within a test matters. A failed ASSERT leaves only this helper, and
    // the calling test goes on with its next line.
    void Expect(int code, const QString &message, bool diagnosis, bool link, const char *button, const char *cap,
                const char *logoName)
    {
        ASSERT_TRUE(form.setErrorCode(static_cast<ShareAppErr>(code))) << code;
        const Shown s = Now();
        EXPECT_EQ(message, s.message) << code;
        EXPECT_EQ(diagnosis, s.diagnosis) << code;
        EXPECT_EQ(link, s.link) << code;
        EXPECT_STREQ(button, s.button) << code;
        EXPECT_EQ(QLatin1String(cap), caption) << code;
        EXPECT_EQ(QLatin1String(logoName), logo) << code;
    }

    FailurePromptForm form{nullptr};
    QString caption;
    QString logo;
};

TEST_F(FailureFormTest, RepeatFlagSequence)
{
    const QString wrong = QLatin1String(kWrongCode);
    const QString thirty = form.getErrStr(static_cast<ShareAppErr>(30));
    // The first wrong-code failure shows the full text and offers "Retry" without a link. It also
    // sets the repeat flag that the next call depends on.
    Expect(0, wrong, false, false, "pushButtonOK", "Retry", "labelExitLogo");
    // Code 1 counts as a repeat although the earlier failure was code 0, so the two share one
    // flag. The text shrinks to "Connection failed", the help link appears and "Retry" becomes
    // "Back".
    Expect(1, QStringLiteral("Connection failed"), true, true, "pushButtonOK", "Back", "labelExitLogo");
    Expect(30, thirty, true, true, "pushButtonRetry", "OK", "labelExitLogoP2P");
    // Still the repeated form after code 30 in between. The diagnosis button goes away again,
    // because among these two codes only 1 offers it.
    Expect(0, QStringLiteral("Connection failed"), false, true, "pushButtonOK", "Back", "labelExitLogo");
    Expect(19, form.getErrStr(static_cast<ShareAppErr>(19)), false, false, "pushButtonRetry", " OK ",
           "labelExitLogo");
}

TEST_F(FailureFormTest, FirstFailuresAndOtherCodes)
{
    // Code 30 leaves the repeat flag as it was; code 1 first offers Retry with the diagnosis.
    Expect(30, form.getErrStr(static_cast<ShareAppErr>(30)), true, true, "pushButtonRetry", "OK", "labelExitLogoP2P");
    Expect(1, QLatin1String(kWrongCode), true, false, "pushButtonOK", "Retry", "labelExitLogo");
    // Code 2 has the same text as 0 and 1 but not their presentation: even directly after code 1
    // it gets its full text and the " OK " button. The remaining codes sample both translation
    // contexts.
    for (int code : {2, 3, 18, 28, 40, 404, 440}) {
        Expect(code, form.getErrStr(static_cast<ShareAppErr>(code)), false, false, "pushButtonRetry", " OK ",
               "labelExitLogo");
    }
}

TEST_F(FailureFormTest, CodesWithoutTextCloseAndReturnCodesDoNot)
{
    // Shown first, so that being invisible afterwards proves that the call closed it.
    form.show();
    EXPECT_FALSE(form.setErrorCode(static_cast<ShareAppErr>(5)));
    EXPECT_FALSE(form.isVisible());

    form.show();
    // Puts the form into a known state, with pushButtonRetry visible, against which the return
    // codes below are checked.
    form.setErrorCode(static_cast<ShareAppErr>(19));
    EXPECT_FALSE(form.setErrorCode(CORVALINK_INVALID_ARGUMENT));
    EXPECT_TRUE(form.isVisible()) << "the return-code form does not close";
    // This return code has a text, so the call reports true and replaces the message, but it does
    // not choose buttons: the one left by code 19 stays.
    EXPECT_TRUE(form.setErrorCode(CORVALINK_WINDOW_OFF_SCREEN));
    EXPECT_EQ(form.getErrStr(CORVALINK_WINDOW_OFF_SCREEN), form.errorText->text());
    EXPECT_FALSE(form.pushButtonRetry->isHidden()) << "buttons left as they were";
    form.hide();
}

TEST_F(FailureFormTest, KeysAndButtonsClose)
{
    struct KeyCase {
        int key;
        bool closes;
    };
    // Escape is the case to watch, since a plain QDialog closes on it; here only Return and Enter
    // may close the form.
    for (const KeyCase &k : {KeyCase{Qt::Key_Return, true}, KeyCase{Qt::Key_Enter, true},
                             KeyCase{Qt::Key_Escape, false}, KeyCase{Qt::Key_Space, false},
                             KeyCase{Qt::Key_A, false}}) {
        // Shown again in each round, because Return and Enter have closed it in the round before.
        form.show();
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
        // sendEvent delivers the key directly and returns after it is handled, so neither keyboard
        // focus nor an event loop is needed.
        QCoreApplication::sendEvent(&form, &press);
        EXPECT_EQ(!k.closes, form.isVisible()) << k.key;
        EXPECT_TRUE(press.isAccepted()) << "consumed: " << k.key;
    }
    form.hide();

    // Each action closes the form; the link and the diagnosis then ask the main window.
    std::vector<std::string> seen;
    // The slot runs inside the emit, so the recorded word shows whether the form was already
    // closed when the signal went out.
    QObject::connect(&form, &FailurePromptForm::showHelpWin,
                     [&] { seen.push_back(form.isVisible() ? "help:visible" : "help:closed"); });
    QObject::connect(&form, &FailurePromptForm::signalShowNetworkDiagnosis,
                     [&] { seen.push_back(form.isVisible() ? "diag:visible" : "diag:closed"); });
    // click() works on a hidden button as well, so all five can be tried without first choosing a
    // code that shows them.
    for (QPushButton *b : {form.pushButtonExit, form.pushButtonOK, form.pushButtonRetry, form.pushButtonDiagnosis,
                           form.pushButtonViewHelp}) {
        form.show();
        b->click();
        EXPECT_FALSE(form.isVisible()) << b->objectName().toStdString();
    }
    form.show();
    // Stands in for a user's click on the link in the message.
    emit form.errorText->linkActivated(QStringLiteral("#"));
    EXPECT_FALSE(form.isVisible());
    // One entry each from the diagnosis button, the help button and the link, in that order. Exit,
    // OK and Retry add nothing, and a slot connected twice would leave a double entry.
    EXPECT_EQ((std::vector<std::string>{"diag:closed", "help:closed", "help:closed"}), seen)
        << "each button bound once, signal after the close";
}

// Keeps the source file name and text of every message while it lives (GUI thread only).
class SourceLog {
public:
    // Clears the shared list, so lines caught by an earlier instance do not count for this one.
    SourceLog() : old_(qInstallMessageHandler(&SourceLog::Handler)) { Lines().clear(); }
    ~SourceLog() { qInstallMessageHandler(old_); }
    // Static because Qt takes a plain function as message handler, which has no object to store
    // lines in. The list outlives the instance.
    static std::vector<std::pair<QString, QString>> &Lines()
    {
        static std::vector<std::pair<QString, QString>> lines;
        return lines;
    }

private:
    // Messages are kept and not passed on to the previous handler, so they do not appear in the
    // test's output while the log lives.
    static void Handler(QtMsgType, const QMessageLogContext &context, const QString &msg)
    {
        Lines().emplace_back(vyra::client::LogSourceName(context.file), msg);
    }
    QtMessageHandler old_;
};

TEST_F(FailureFormTest, EveryLogLineNamesTheFormAsItsSource)
{
    SourceLog log;
    // These calls take the form through its different logging paths: link and logo, wrong code, a
    // code without text, and return codes with and without a text.
    form.setErrorCode(static_cast<ShareAppErr>(30));  // help link, logo, geometry
    form.setErrorCode(static_cast<ShareAppErr>(0));
    form.setErrorCode(static_cast<ShareAppErr>(5));   // no text
    form.setErrorCode(CORVALINK_WINDOW_OFF_SCREEN);
    form.setErrorCode(CORVALINK_INVALID_ARGUMENT);    // "Unkonwn Error ID"
    form.showDialog();
    for (QPushButton *b : {form.pushButtonExit, form.pushButtonOK, form.pushButtonRetry, form.pushButtonDiagnosis,
                           form.pushButtonViewHelp}) {
        form.show();
        b->click();
    }
    const auto &lines = SourceLog::Lines();
    // Matched as parts of a line, since values may follow the fixed words. The spelling and the
    // leading space must equal the logged text exactly.
    const QStringList expected = {"setErrorCode errCode", "getErrStr errCode", " View help value", "errorText->text()",
                                  "getErrStr retCode", "Unkonwn Error ID : ", "setErrorText : ",
                                  "on_pushButtonExit_clicked", "on_pushButtonDiagnosis_clicked",
                                  "on_pushButtonViewHelp_clicked"};
    for (const QString &text : expected) {
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::pair<QString, QString> &l) { return l.second.contains(text); });
        // Has to be an ASSERT: going on would read through the end iterator.
        ASSERT_NE(lines.end(), it) << "no line with " << text.toStdString();
        EXPECT_EQ(QStringLiteral("failurepromptform"), it->first) << text.toStdString();
    }
    // Every line the form wrote (Qt's own lines come from Qt's files).
    for (const auto &l : lines) {
        // Lines with an empty source name or one ending in ".cpp" are passed over; any other name
        // must be the form's own.
        if (!l.first.endsWith(QLatin1String(".cpp")) && !l.first.isEmpty()) {
            EXPECT_EQ(QStringLiteral("failurepromptform"), l.first) << l.second.toStdString();
        }
    }
    form.hide();
}

TEST_F(FailureFormTest, FormAndMethods)
{
    // Equal minimum and maximum fix the size. The fixture's resize() sets neither limit, so both
    // values come from the form.
    EXPECT_EQ(QSize(420, 260), form.minimumSize());
    EXPECT_EQ(QSize(420, 260), form.maximumSize());
    EXPECT_EQ(QStringLiteral("Connection Failed"), form.windowTitle());
    for (QPushButton *b : {form.pushButtonDiagnosis, form.pushButtonOK, form.pushButtonViewHelp, form.pushButtonRetry}) {
        EXPECT_EQ(120, b->minimumWidth());
        EXPECT_EQ(120, b->maximumWidth());
    }
    // Captions before any error code is set. Here it is "OK" without the surrounding spaces that
    // codes such as 19 give it.
    EXPECT_EQ(QStringLiteral("OK"), form.pushButtonRetry->text());
    EXPECT_EQ(QStringLiteral("Retry"), form.pushButtonOK->text());
    EXPECT_TRUE(form.errorText->wordWrap());
    EXPECT_EQ(16, form.errorText->font().pointSize());
    // Masked, so that other window flags do not affect the comparison.
    EXPECT_EQ(Qt::Dialog | Qt::FramelessWindowHint, form.windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint));
    // The slot names follow the on_object_signal pattern that QMetaObject::connectSlotsByName
    // matches against child object names, so a button and its slot have to be renamed together.
    aids_test::ExpectMethods(&FailurePromptForm::staticMetaObject,
                             {{"showHelpWin()", QMetaMethod::Signal},
                              {"signalShowNetworkDiagnosis()", QMetaMethod::Signal},
                              {"on_pushButtonExit_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonOK_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonRetry_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonViewHelp_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonDiagnosis_clicked()", QMetaMethod::Slot}});
}

}  // namespace
