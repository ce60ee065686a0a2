// How reports become rows: one table of report sequences per check (row value, icon state and
// picture, counters, bar, summary), the spinner, and the fitting of the detail containers. The
// result slots are called directly on the GUI thread; they are the unit here.
#include <QFontMetrics>
#include <QSet>

#include <vector>

#include "dialog_test_util.h"
#include "sound_server_scope.h"

using diagtest::DialogTest;
using diagtest::Expected;
using diagtest::Shown;

namespace {

// Feeds hand-made report sequences into the dialog's result slots and reads back what the widgets
// show. RunCases is the common path: it presses Start through the given slot, stops the worker
// threads, delivers the reports of one case and compares rows, counters, bar and summary.
// ExpectIcon does the icon part for the tables and for the single tests. The network test has its
// own loop, because it begins a run with StartNetRunByHand and adds checks for two named cases.
// The cases of a table share one dialog, so each relies on the start call to reset the counters
// left by the case before it.
struct Report {
    // The item number within the check, counted from 0. The slot picks the row from it, and the
    // bar follows it too.
    int index;
    // An empty list stands for an item that gave no answer. Several texts can belong to one item:
    // two adapter names are joined with a line break, while item 3 of the network check carries a
    // code first and the version second.
    QStringList texts;
};

// The resource that shows each state.
const char *const kPictures[] = {":/image/images/Repair.png", nullptr, ":/image/images/96.png",
                                 ":/image/images/30.png", ":/image/images/135.png",
                                 ":/image/images/check_result_warning.png"};

// The state is asserted twice: as stored and as the picture on the label.
void ExpectIcon(CheckDeviceInfoDialog *d, const char *iconName, int state)
{
    // The lookup goes by object name, so a widget renamed in the form shows up here at run time
    // and not when compiling.
    QLabel *icon = d->findChild<QLabel *>(iconName);
    // A fatal assertion in a helper leaves only the helper. The calling test goes on with its next
    // check.
    ASSERT_NE(icon, nullptr) << iconName;
    EXPECT_EQ(d->iconState(icon), state) << iconName;
    // The state is used directly as the index into kPictures, so the order of that array must
    // follow the numeric values of the CheckState constants. Only 0 to 5 are valid here, and entry
    // 1 has no picture path.
    EXPECT_EQ(Shown(icon), Expected(kPictures[state], icon)) << iconName;
}

// One expected row, found by the object names of its labels. When icon is null the state is never
// read, which is why such rows just carry 0.
struct RowCheck {
    const char *value;
    const char *text;
    const char *icon; // null: not checked
    int state;
};

// The tables fill this by position, so a field inserted in the middle shifts the values of each
// table in this file.
struct Case {
    const char *name;
    int count;
    // Delivered in list order. A sequence may be partial or begin in the middle, as the network
    // cases that report only item 3 or item 7 do.
    std::vector<Report> reports;
    // Only the rows listed are compared. An empty list leaves the counters and the bar as the
    // whole check.
    std::vector<RowCheck> rows;
    // Expected after the last report of the sequence. The bar is a percentage: two of four items
    // give 50.
    int abnormal, warning, bar;
    const char *summary; // null: not checked
};

using Slot = void (CheckDeviceInfoDialog::*)(int, QStringList);

// The check under test is passed in as two member pointers, the result slot and the start slot, so
// one loop serves the basic, BYOM, ultrasound and multicast tables.
void RunCases(CheckDeviceInfoDialog *d, Slot slot, const std::vector<Case> &cases, const char *barName,
              const char *summaryName, void (CheckDeviceInfoDialog::*start)())
{
    for (const Case &c : cases) {
        // The same few lines run for each case, so the case name is attached to the failure
        // messages to tell them apart.
        SCOPED_TRACE(c.name);
        (d->*start)();
        // The start slot launches the real check. It is stopped before the first hand-made report,
        // or its own results could reach the same rows and counters.
        d->stopAllThreads();
        // The slot is a plain call on this thread, so a report has taken effect when the call
        // returns and the checks below need no waiting.
        for (const Report &r : c.reports) {
            (d->*slot)(r.index, r.texts);
        }
        for (const RowCheck &row : c.rows) {
            // The name must belong to an existing label, because the result of the lookup is used
            // at once.
            EXPECT_EQ(d->findChild<QLabel *>(row.value)->text().toStdString(), row.text) << row.value;
            if (row.icon != nullptr) {
                ExpectIcon(d, row.icon, row.state);
            }
        }
        EXPECT_EQ(d->abnormalCount(), c.abnormal);
        EXPECT_EQ(d->warningCount(), c.warning);
        EXPECT_EQ(d->findChild<QProgressBar *>(barName)->value(), c.bar);
        // A case that stops before the last item leaves the summary out, since that text belongs
        // to a finished run.
        if (c.summary != nullptr) {
            EXPECT_EQ(d->findChild<QLabel *>(summaryName)->text().toStdString(), c.summary);
        }
    }
}

TEST_F(DialogTest, BasicReports)
{
    // The bar comes from the index of the last report: index 1 of four items gives (1 + 1) * 100 /
    // 4 = 50. An empty adapter list turns the row abnormal and adds one to the abnormal counter,
    // and the run still reaches 100.
    const std::vector<Case> cases = {
        {"all four pass", 4,
         {{0, {"Windows 10 or later"}}, {1, {"eth0", "wlan0"}}, {2, {"GPU"}}, {3, {"V1"}}},
         {{"labelBasicValueSys", "Windows 10 or later", "labelBasicIconSys", CheckStateNormal},
          {"labelBasicValueNet", "eth0\nwlan0", "labelBasicIconNet", CheckStateNormal},
          {"labelBasicValueGra", "GPU", "labelBasicIconGra", CheckStateNormal},
          {"labelBasicValueVis", "V1", "labelBasicIconVis", CheckStateNormal}},
         0, 0, 100, "Abnormal(0) , Warning(0)"},
        {"no network adapter", 4,
         {{0, {"OS"}}, {1, {}}, {2, {"GPU"}}, {3, {"V1"}}},
         {{"labelBasicValueNet", "Could not be read", "labelBasicIconNet", CheckStateAbnormal}},
         1, 0, 100, "Abnormal(1) , Warning(0)"},
        {"two items so far", 4, {{0, {"OS"}}, {1, {"eth0"}}}, {}, 0, 0, 50, nullptr},
    };
    // The order of the cases matters: the last one stops after item 1, and the lines below
    // continue that half-finished run.
    RunCases(dialog, &CheckDeviceInfoDialog::slotCheckBasicInfoResult, cases, "progressBarBasic",
             "labelCheckBasicResult", &CheckDeviceInfoDialog::on_pushButtonStartBac_clicked);
    // Page 1 is the checking page and page 2 the result page. After two of four items the strip
    // must not have moved on.
    EXPECT_EQ(dialog->stackedWidgetBasicOpr->currentIndex(), 1);
    // These two reports are the missing items 2 and 3. The last of them completes the run and
    // switches the strip to its result.
    dialog->slotCheckBasicInfoResult(2, {"GPU"});
    dialog->slotCheckBasicInfoResult(3, {"V1"});
    EXPECT_EQ(dialog->stackedWidgetBasicOpr->currentIndex(), 2);
    EXPECT_EQ(dialog->labelCheckBasicResultTip->text(), "Diagnostics Completed");
    // A late report writes its row and leaves the bar.
    dialog->slotCheckBasicInfoResult(3, {"V2"});
    EXPECT_EQ(dialog->labelBasicValueVis->text(), "V2");
    EXPECT_EQ(dialog->progressBarBasic->value(), 100);
}

// State 0 is the usable answer and gives a normal row.
const QString kLan0 = R"({"netDiagState":0})";
// State 1 is the failing answer. It gives an abnormal row with the port text and raises the
// abnormal counter.
const QString kLan1 = R"({"netDiagState":1})";

TEST_F(DialogTest, NetworkReports)
{
    // Shown on the details page for state 1 only. A missing answer must get a different text,
    // because it says nothing about the ports.
    const char *portText = "The local computer and the endpoint are not on the same network or port 4999/1444 is "
                           "disabled. Check the network or firewall policy, or contact the administrator.";
    // Common first part of the "not checked" and the "usable" text, kept once so that the two
    // expectations cannot drift apart.
    const std::string checked = "Checked: whether the endpoint and this computer reach each other on the "
                                "projection ports 4999 and 1444.\n";
    const std::string notCheckedText = checked + "Not checked: the endpoint gave no answer to this check.";
    const std::string usableText = checked + "Result: they do.";
    // RowCheck holds plain character pointers. They point into the strings above, which must
    // therefore live as long as the case table.
    const char *notChecked = notCheckedText.c_str();
    const char *usable = usableText.c_str();
    // Items 0 to 7 with good answers. For item 3 the leading "0" means accepted and the second
    // text is the version to show.
    std::vector<Report> pass = {{0, {"10.0.0.2"}}, {1, {"10.0.0.9"}}, {2, {kLan0}}, {3, {"0", "OS"}},
                                {4, {"Exist"}},    {5, {"wlan"}},     {6, {"On"}}, {7, {"compat"}}};
    std::vector<Report> allPass = pass;
    // Item 8 is the last of the nine and completes the run. With it the bar goes from 88 to 100.
    allPass.push_back({8, {"Yes"}});
    // Here the LAN item does send a text, but it parses to an object without members. That is a
    // different path from an empty list, which carries no text at all, and both must end as "Not
    // checked".
    std::vector<Report> emptyLan = {{0, {"a"}}, {1, {"b"}}, {2, {"{}"}}};
    std::vector<Report> emptyAll = {{0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}},
                                    {5, {}}, {6, {}}, {7, {}}, {8, {}}};
    // The bar is (index + 1) * 100 / 9 with the fraction dropped: index 2 gives 33, index 3 gives
    // 44 and index 7 gives 88. A failed item 3 or item 7 colours its own row but leaves the
    // abnormal counter at 0. That is why "everything empty" counts 3 although five of its listed
    // rows are abnormal. The unanswered LAN item adds nothing. A complete Wi-Fi Direct pass still
    // counts as one warning, because "Available" is shown with the notice icon.
    const std::vector<Case> cases = {
        {"every Wi-Fi Direct item passed", 9, allPass,
         {{"labelNetValueConnect", "Normal", "labelNetIconConnect", CheckStateNormal},
          {"labelAdapterP2PValue", "compat", "labelAdapterP2PIcon", CheckStateNotice},
          {"labelNetValueWIFI", "Available", "labelNetIconWIFI", CheckStateNotice}},
         0, 1, 100, "Abnormal(0) , Warning(1)"},
        // No answer, or none with the state, is "not checked" (grey), never a failure; the
        // details page says what was checked.
        {"empty JSON object for the LAN", 9, emptyLan,
         {{"labelNetValueConnect", "Not checked", "labelNetIconConnect", CheckStateUndiagnosed},
          {"labelNetDiagStateValue", notChecked, "labelNetDiagStateIcon", CheckStateUndiagnosed}},
         0, 0, 33, nullptr},
        {"no answer for the LAN", 9, {{0, {"a"}}, {1, {"b"}}, {2, {}}},
         {{"labelNetValueConnect", "Not checked", "labelNetIconConnect", CheckStateUndiagnosed},
          {"labelNetDiagStateValue", notChecked, "labelNetDiagStateIcon", CheckStateUndiagnosed}},
         0, 0, 33, nullptr},
        {"LAN answer without its state", 9, {{0, {"a"}}, {1, {"b"}}, {2, {R"({"other":0})"}}},
         {{"labelNetValueConnect", "Not checked", "labelNetIconConnect", CheckStateUndiagnosed}}, 0, 0, 33, nullptr},
        {"LAN usable", 9, {{0, {"a"}}, {1, {"b"}}, {2, {kLan0}}},
         {{"labelNetValueConnect", "Normal", "labelNetIconConnect", CheckStateNormal},
          {"labelNetDiagStateValue", usable, "labelNetDiagStateIcon", CheckStateNormal}},
         0, 0, 33, nullptr},
        {"netDiagState 1", 9, {{0, {"a"}}, {1, {"b"}}, {2, {kLan1}}},
         {{"labelNetDiagStateValue", portText, "labelNetDiagStateIcon", CheckStateAbnormal}}, 1, 0, 33, nullptr},
        {"item 3 refused with a version", 9, {{3, {"1", "Old OS"}}},
         {{"labelOsVersionP2PValue", "Old OS", "labelOsVersionP2PIcon", CheckStateAbnormal}}, 0, 0, 44, nullptr},
        {"item 3 with one text", 9, {{3, {"0"}}},
         {{"labelOsVersionP2PValue", "Abnormal", "labelOsVersionP2PIcon", CheckStateNormal}}, 0, 0, 44, nullptr},
        {"item 3 empty", 9, {{3, {}}},
         {{"labelOsVersionP2PValue", "Abnormal", "labelOsVersionP2PIcon", CheckStateAbnormal}}, 0, 0, 44, nullptr},
        {"item 7 empty", 9, {{7, {}}},
         {{"labelAdapterP2PValue", "No", "labelAdapterP2PIcon", CheckStateAbnormal}}, 0, 0, 88, nullptr},
        {"everything empty", 9, emptyAll,
         {{"labelNetValueLocal", "Abnormal", "labelNetIconLoacl", CheckStateAbnormal},
          {"labelWIFIValueNetType", "None", "labelWIFIIconNetType", CheckStateAbnormal},
          {"labelWIFIValueLocal", "Off", "labelWIFIIconLocal", CheckStateAbnormal},
          {"labelWIFIValueSwith", "Wi-Fi Direct projection matching failure", "labelWIFIIconSwith",
           CheckStateAbnormal},
          {"labelNetValueWIFI", "Unavailable", "labelNetIconWIFI", CheckStateAbnormal},
          {"labelNetValueConnect", "Not checked", "labelNetIconConnect", CheckStateUndiagnosed}},
         3, 0, 100, "Abnormal(3) , Warning(0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartNetRunByHand();
        // Cleared after the run has been set up, so that the log check below can only be met by a
        // line written for the reports of this case.
        diagtest::ClearLog();
        for (const Report &r : c.reports) {
            dialog->slotCheckNetInfoResult(r.index, r.texts);
        }
        for (const RowCheck &row : c.rows) {
            EXPECT_EQ(dialog->findChild<QLabel *>(row.value)->text().toStdString(), row.text) << row.value;
            // This loop has no test for a null icon as RunCases has, so each row in the network
            // table must name one.
            ExpectIcon(dialog, row.icon, row.state);
        }
        EXPECT_EQ(dialog->abnormalCount(), c.abnormal);
        EXPECT_EQ(dialog->warningCount(), c.warning);
        EXPECT_EQ(dialog->progressBarNet->value(), c.bar);
        // The cases with a summary are those that include item 8, so the checks of the result page
        // belong inside this condition.
        if (c.summary != nullptr) {
            EXPECT_EQ(dialog->labelCheckNetResult->text().toStdString(), c.summary);
            // The result page of the network strip is page 1, while the basic, BYOM, ultrasound
            // and multicast strips use page 2.
            EXPECT_EQ(dialog->stackedWidgetNetOpr->currentIndex(), 1);
            // isVisibleTo asks whether the button would be visible if the dialog were, so the
            // check does not depend on the window being on screen.
            EXPECT_TRUE(dialog->pushButtonCheckWifiInfo->isVisibleTo(dialog));
        }
        // The extra checks are tied to the case name. Renaming the case in the table would drop
        // them without a failure. The conversion to std::string makes this a comparison of text
        // and not of pointers.
        if (std::string(c.name) == "empty JSON object for the LAN") {
            EXPECT_TRUE(diagtest::Logged("GetNetCapability jsonObject.isEmpty()!"));
            EXPECT_TRUE(dialog->labelNetValueConnect->isVisibleTo(dialog));
            EXPECT_TRUE(dialog->pushButtonNetDetail->isVisibleTo(dialog));
        }
        if (std::string(c.name) == "netDiagState 1") {
            // For a failed LAN item the short value is hidden and the details button stays, as the
            // explanation is on the details page.
            EXPECT_FALSE(dialog->labelNetValueConnect->isVisibleTo(dialog));
            EXPECT_TRUE(dialog->pushButtonNetDetail->isVisibleTo(dialog));
        }
        // Leaves the result page before the next case sets up its run on the same dialog.
        dialog->on_pushButtonReStartNet_clicked();
    }
}

TEST_F(DialogTest, BYOMReports)
{
    // With share status 3 the run has two items, so item 1 already gives 100. The two endpoint
    // rows get no report: they are filled by the dialog and appear in the summary as
    // Undiagnosed(2). An unknown code such as 9 falls back to "Not supported". An empty list
    // raises the abnormal counter but leaves the bar at 0.
    const std::vector<Case> twoItems = {
        {"status 3: two items, endpoint rows need a connection", 2, {{0, {"0", "OS"}}, {1, {"1"}}},
         {{"labelBYOMValuePC", "OS", "labelBYOMIconPC", CheckStateNormal},
          {"labelBYOMValueDriver",
           "The BYOM driver has not been installed. Reinstall the client and select Install BYOM driver.",
           "labelBYOMIconDriver", CheckStateAbnormal},
          {"labelBYOMValueEndPoint", "Connect to endpoint first", "labelBYOMIconEndPoint", CheckStateUndiagnosed},
          {"labelBYOMValueSwith", "Connect to endpoint first", "labelBYOMIconSwith", CheckStateUndiagnosed}},
         1, 0, 100, "Abnormal(1) , Warning(0) , Undiagnosed(2)"},
        {"unknown readiness code", 2, {{0, {"0"}}, {1, {"9"}}},
         {{"labelBYOMValuePC", "Abnormal", nullptr, 0}, {"labelBYOMValueDriver", "Not supported", nullptr, 0}}, 1, 0,
         100, nullptr},
        {"an empty report counts and shows nothing", 2, {{0, {}}}, {}, 1, 0, 0, nullptr},
    };
    // Must be set before RunCases, because the start slot fixes the number of items from it.
    controller.shareStatus = 3;
    RunCases(dialog, &CheckDeviceInfoDialog::slotCheckBYOMInfoResult, twoItems, "progressBarBYOM",
             "labelCheckBYOMResult", &CheckDeviceInfoDialog::on_pushButtonStartBYOM_clicked);
    controller.shareStatus = 0;
    // Config is one shared object, so this value holds for the code that reads it afterwards and
    // not just for the next call.
    Config::getInstance()->setIsSupportBYOM(true);
    // Now the endpoint rows come from reports 2 and 3. Item 3 with "1" reads "Disabled" and is the
    // one abnormal result. The summary has no Undiagnosed part, since no row is left open.
    const std::vector<Case> fourItems = {
        {"status 0: four items", 4, {{0, {"0", "OS"}}, {1, {"0"}}, {2, {"0"}}, {3, {"1"}}},
         {{"labelBYOMValueDriver", "Normal", "labelBYOMIconDriver", CheckStateNormal},
          {"labelBYOMValueEndPoint", "Supported", "labelBYOMIconEndPoint", CheckStateNormal},
          {"labelBYOMValueSwith", "Disabled", "labelBYOMIconSwith", CheckStateAbnormal}},
         1, 0, 100, "Abnormal(1) , Warning(0)"},
    };
    RunCases(dialog, &CheckDeviceInfoDialog::slotCheckBYOMInfoResult, fourItems, "progressBarBYOM",
             "labelCheckBYOMResult", &CheckDeviceInfoDialog::on_pushButtonStartBYOM_clicked);
}

TEST_F(DialogTest, UltrasoundReports)
{
    // Must stay alive while the table runs, because the tips depend on whether a sound server is
    // present.
    SoundServerScope sound(true);
    // Without the server, the weak and unusable cases would show the tip about the missing server
    // and fail for the wrong reason.
    ASSERT_TRUE(sound.ready()) << "the private sound server did not start";
    // The check has a single item, so each report completes it and the bar is 100. A weak signal
    // has the warning icon but is counted as abnormal: the counters are 1 and 0. An unknown answer
    // is treated like a failure and has an empty tip.
    const std::vector<Case> cases = {
        {"normal", 1, {{0, {"Normal"}}},
         {{"labelUltrasonicMicResult", "Normal", "labelUltrasonicMicIcon", CheckStateNormal},
          {"labelWarningDeviceTips", "The current microphone can pick up ultrasonic waves normally.", nullptr, 0}},
         0, 0, 100, nullptr},
        {"weak", 1, {{0, {"Warning"}}},
         {{"labelUltrasonicMicResult", "Warning", "labelUltrasonicMicIcon", CheckStateWarning},
          {"labelWarningDeviceTips",
           "The current ultrasonic wave picked up by the microphone is weak:\n1. The microphone of the computer may "
           "be faulty. \n2. It may be due to the microphone&apos;s audio settings. \n3. There may be no large screen "
           "sending ultrasonic wave nearby.",
           nullptr, 0}},
         1, 0, 100, nullptr},
        {"microphone unusable", 1, {{0, {"UseErr"}}},
         {{"labelUltrasonicMicResult", "Abnormal", "labelUltrasonicMicIcon", CheckStateAbnormal},
          {"labelWarningDeviceTips",
           "The microphone cannot pick up sound normally. Check whether the microphone is available.", nullptr, 0}},
         1, 0, 100, nullptr},
        {"unknown answer", 1, {{0, {"Odd"}}},
         {{"labelUltrasonicMicResult", "Abnormal", "labelUltrasonicMicIcon", CheckStateAbnormal},
          {"labelWarningDeviceTips", "", nullptr, 0}},
         1, 0, 100, nullptr},
    };
    RunCases(dialog, &CheckDeviceInfoDialog::slotCheckUltrasoundInfoResult, cases, "progressBarUltrasonic",
             "labelCheckUltrasonicResult", &CheckDeviceInfoDialog::on_pushButtonStartUltrasonic_clicked);
    // This line is written for the last case, whose answer "Odd" has no tip.
    EXPECT_TRUE(diagtest::Logged("getUltrasoundInspectTips error! tips is not exit.inspectRes ="));
    EXPECT_EQ(dialog->stackedUltrasonic->currentIndex(), 2);
    // isHidden looks at the flag of the widget itself, so the result is the same whether or not
    // the window is shown.
    EXPECT_FALSE(dialog->widgetOnlineCustomerService->isHidden());
}

// Without a sound server no microphone can be heard: the tip names the missing server rather
// than a fault of the microphone; a microphone that hears is still reported as it is.
TEST_F(DialogTest, UltrasoundWithoutASoundServerNamesIt)
{
    // Takes the sound server away for the length of the test.
    SoundServerScope sound(false);
    const char *kNoServer =
        "No sound server is running on this computer, so no microphone can be heard. Start the sound server and check "
        "again.";
    // A missing server changes only the tip. Icon, value and counters stay as they are with a
    // server, and the tip is replaced for the weak and unusable answers but not for "Normal".
    const std::vector<Case> cases = {
        {"microphone unusable", 1, {{0, {"UseErr"}}},
         {{"labelUltrasonicMicResult", "Abnormal", "labelUltrasonicMicIcon", CheckStateAbnormal},
          {"labelWarningDeviceTips", kNoServer, nullptr, 0}},
         1, 0, 100, nullptr},
        {"weak", 1, {{0, {"Warning"}}},
         {{"labelUltrasonicMicResult", "Warning", "labelUltrasonicMicIcon", CheckStateWarning},
          {"labelWarningDeviceTips", kNoServer, nullptr, 0}},
         1, 0, 100, nullptr},
        {"normal", 1, {{0, {"Normal"}}},
         {{"labelUltrasonicMicResult", "Normal", "labelUltrasonicMicIcon", CheckStateNormal},
          {"labelWarningDeviceTips", "The current microphone can pick up ultrasonic waves normally.", nullptr, 0}},
         0, 0, 100, nullptr},
    };
    RunCases(dialog, &CheckDeviceInfoDialog::slotCheckUltrasoundInfoResult, cases, "progressBarUltrasonic",
             "labelCheckUltrasonicResult", &CheckDeviceInfoDialog::on_pushButtonStartUltrasonic_clicked);
}

TEST_F(DialogTest, MulticastReports)
{
    // Needed before Start: without a connection the multicast check goes straight to its result
    // page and no run begins.
    Config::getInstance()->setIsConnected(true);
    // One report carries three texts, for endpoint, multicast and network in that order. A good
    // network answer is still shown as a warning and counted as one. "multicast_detect_err" in the
    // first place decides the case alone, so the other two texts can be anything. A list of the
    // wrong length marks the three rows as not supported and counts 3.
    const std::vector<Case> cases = {
        {"all supported, good network", 1, {{0, {"supported", "supported", "no_abnormal"}}},
         {{"labelEndpointValue", "Supported", "labelEndpointIcon", CheckStateNormal},
          {"labelNetworkMulticastValue", "No abnormalities were diagnosed", "labelNetworkIcon", CheckStateWarning}},
         0, 1, 100, "Abnormal(0) , Warning(1)"},
        {"supported with a network error", 1, {{0, {"supported", "supported", "network_err"}}},
         {{"labelNetworkMulticastValue", "Not supported", "labelNetworkIcon", CheckStateAbnormal}}, 1, 0, 100,
         "Abnormal(1) , Warning(0)"},
        {"not connected twice and a network error", 1, {{0, {"not_connected", "not_connected", "network_err"}}},
         {{"labelEndpointValue", "Connect to endpoint first", "labelEndpointIcon", CheckStateAbnormal}}, 1, 0, 100,
         "Abnormal(1) , Warning(0)"},
        {"endpoint too old", 1, {{0, {"multicast_detect_err", "x", "y"}}},
         {{"labelEndpointValue", "Not supported", "labelEndpointIcon", CheckStateAbnormal},
          {"labelEndpointCapabilityTips",
           "The current endpoint version does not support multicast environment diagnosis. Only 24.1.0 and later "
           "versions support this diagnosis.",
           nullptr, 0}},
         1, 0, 100, "Abnormal(1) , Warning(0)"},
        {"a word without entry", 1, {{0, {"other", "supported", "ok"}}},
         {{"labelEndpointValue", "Not supported", "labelEndpointIcon", CheckStateAbnormal}}, 1, 0, 100, nullptr},
        {"wrong length", 1, {{0, {"supported"}}},
         {{"labelEndpointValue", "Not supported", "labelEndpointIcon", CheckStateAbnormal},
          {"labelMulticastValue", "Not supported", "labelMulticastIcon", CheckStateAbnormal},
          {"labelNetworkMulticastValue", "Not supported", "labelNetworkIcon", CheckStateAbnormal}},
         3, 0, 100, "Abnormal(3) , Warning(0)"},
    };
    RunCases(dialog, &CheckDeviceInfoDialog::slotCheckMulticastInfoResult, cases, "progressBarMulticast",
             "labelCheckMulticastResult", &CheckDeviceInfoDialog::on_pushButtonStartMulticast_clicked);
    // Sent without a new start, after a table in which an earlier case filled the endpoint tip. It
    // shows that the tips are hidden again for an endpoint that is not connected.
    dialog->slotCheckMulticastInfoResult(0, {"not_connected", "not_connected", "network_err"});
    EXPECT_FALSE(dialog->labelEndpointCapabilityTips->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->labelNetworkCapabilityTips->isVisibleTo(dialog));
}

TEST_F(DialogTest, SpinnerTurnsFourTimesAndStops)
{
    dialog->show();
    QLabel *icon = dialog->labelBasicIconSys;
    // The condition never becomes true, so this simply pumps events for the full 100 ms.
    vyra::test::QtWaitFor([] { return false; }, 100); // laid out at its final size
    dialog->setLabelState(icon, CheckStateChecking);
    // Taken after the layout has settled, because the picture is compared pixel by pixel with what
    // the label shows at its present size.
    const QImage base = Expected(":/image/images/31.png", icon);
    std::vector<QImage> turns;
    for (int step = 0; step < 4; ++step) {
        QTransform t;
        t.rotate(step * 90);
        // The turned pictures are brought to one fixed format, because two QImage objects in
        // different formats do not compare as equal.
        turns.push_back(
            QPixmap::fromImage(base).transformed(t, Qt::FastTransformation).toImage().convertToFormat(QImage::Format_ARGB32));
    }
    // Each quarter turn shows up within the pumping, one every 100 ms.
    std::vector<bool> seen(4, false);
    // A quarter that has been seen stays seen, so the turns may be caught in any order and a poll
    // may miss one. A full turn takes about 400 ms, so the 5 seconds leave room for some twelve
    // turns.
    Pump([&] {
        const QImage img = Shown(icon);
        for (int step = 0; step < 4; ++step) {
            seen[step] = seen[step] || img == turns[step];
        }
        return seen[0] && seen[1] && seen[2] && seen[3];
    }, 5000);
    // The result of Pump is not asserted above. This loop fails instead and names the quarter that
    // never appeared.
    for (int step = 0; step < 4; ++step) {
        EXPECT_TRUE(seen[step]) << step;
    }
    // If the picture looked the same after a quarter turn, the search above would prove nothing.
    EXPECT_NE(turns[0], turns[1]);
    // Starting and ending the spinner without a pause checks that the final state wins at once.
    dialog->setLabelState(icon, CheckStateChecking);
    dialog->setLabelState(icon, CheckStateNormal);
    EXPECT_FALSE(dialog->isSpinning(icon));
    ExpectIcon(dialog, "labelBasicIconSys", CheckStateNormal);
    // Longer than two steps of 100 ms, so a spinner still running would have painted over the
    // normal picture by now.
    vyra::test::QtWaitFor([] { return false; }, 250);
    ExpectIcon(dialog, "labelBasicIconSys", CheckStateNormal);
    // A value outside the states clears the picture.
    dialog->setLabelState(icon, 9);
    EXPECT_TRUE(icon->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(DialogTest, ResizedIconKeepsItsState)
{
    dialog->show();
    dialog->setLabelState(dialog->labelBasicIconNet, CheckStateAbnormal);
    // An odd size that the form is unlikely to give by itself, so a match must come from drawing
    // the picture again.
    dialog->labelBasicIconNet->setFixedSize(37, 37);
    // The new size may arrive only with later layout events. Comparing before that would test the
    // old picture.
    ASSERT_TRUE(Pump([&] { return dialog->labelBasicIconNet->size() == QSize(37, 37); }));
    ExpectIcon(dialog, "labelBasicIconNet", CheckStateAbnormal);
    EXPECT_EQ(Shown(dialog->labelBasicIconNet).width(), 37);
}

TEST_F(DialogTest, DetailHeightFollowsTheLinesOfTheValue)
{
    dialog->show();
    dialog->on_pushButtonStartBac_clicked();
    // Start brings up the checking page, where the row is laid out. The thread is then stopped so
    // that its reports cannot replace the texts set below.
    dialog->stopAllThreads();
    vyra::test::QtWaitFor([] { return false; }, 50);
    QLabel *value = dialog->labelBasicValueSys;
    const int width = value->width();
    ASSERT_GT(width, 0);
    // Measured with the font of the label itself, so the test does not depend on the fonts of the
    // machine.
    const QFontMetrics fm(value->font());
    QString oneLine = "W";
    QString wrapping = "W";
    // Grows the text until it is more than twice as wide as the label. The blanks between the
    // letters give the label places to wrap.
    while (fm.horizontalAdvance(wrapping) <= width * 2) {
        wrapping += " W";
    }
    // A precondition for the first half: if a single letter did not fit, the one-line case could
    // not be shown.
    ASSERT_LE(fm.horizontalAdvance(oneLine), width);
    dialog->slotCheckBasicInfoResult(0, {oneLine});
    // A maximum height of 0 folds the detail container away, because the value is readable in the
    // row itself.
    EXPECT_EQ(dialog->widgetBasicSys->maximumHeight(), 0);
    dialog->slotCheckBasicInfoResult(0, {wrapping});
    // QWIDGETSIZE_MAX is the Qt value for no limit, so the container may grow with the wrapped
    // text. The second report for the same item must undo the folding of the first.
    EXPECT_EQ(dialog->widgetBasicSys->maximumHeight(), QWIDGETSIZE_MAX);
}

} // namespace
