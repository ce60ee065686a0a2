/*
 * Runs the help window: a stack of body pages, reached from a list of entry buttons, from links in
 * the texts, or from a second, Mac-style list of labels. The click slots end in showEntry, which
 * starts a new trail, in showTopic, which adds the page being left to pageHistory, or in stepBack,
 * which takes the last one off; a few slots of the Mac list set the page themselves. Styles carry
 * pixel sizes worked out from the window's scale, so resizeWindow applies them again after each
 * rescale. The constructor's order counts: the form first, then texts and row heights, then the
 * recording of design values.
 */
#include "HelpInterfaceDialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <cmath>
#include <new>

#include "Config.h"

namespace {

// Pages of the body, by the index the stack gives them.
enum BodyPage {
    // These numbers go straight to setCurrentIndex, so they must follow the order of the pages in
    // the form: a page put in at index 2 would move everything from kPageList on by one.
    kPageHow = 0,
    kPageBYOM = 1,
    kPageList = 2,
    kPageQS1 = 3,
    kPageQS2 = 4,
    kPageQS3 = 5,
    kPageQS4 = 6,
    kPageQS5 = 7,
    kPageQS6 = 8,
    kPageQS7 = 9,
    kPageQS8 = 10,
    kPageQS9 = 11,
    kPageQSA = 12,
    kPageQSB = 13,
    kPageBYOMError = 14,
    kPageSelectScreen = 15,
    kPageUltrasound = 16,
    kPageMulticast = 17,
    kPageNoSound = 18,
    kPageAddList = 19,
    kPageNewFunc1 = 20,
    kPageNewFunc2 = 21,
    kPageNewFunc3 = 22,
    kPageNewFunc4 = 23,
};

// The untruncated title a label had after the text pass; every elision starts from it.
const char kFullTitle[] = "FULLTITLE";
// Marks the scroll areas whose content scrolls by press and drag.
const char kScrollArea[] = "SCROLLAREA";

// Cuts toward zero, so a scaled size is never rounded up: 14 at a rate of 1.25 is 17.5 and becomes
// 17.
int Trunc(double v) { return static_cast<int>(v); }

// Qt applies qproperty- values of a style sheet when a widget is polished, so a widget already
// polished needs this round to take new icons and icon sizes.
void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

// setupUi also connects the on_<object>_clicked slots by object name. Renaming a button in the
// form or a slot here cuts that link without a compile error.
void HelpInterfaceDialog::setUpForm(Ui::HelpInterfaceDialogClass &form, QDialog *dialog)
{
    form.setupUi(dialog);
}

HelpInterfaceDialog::HelpInterfaceDialog(QWidget *parent)
    : QVDialog(parent),
      scrollDragging(false),
      dragStartY(0),
      currentListButton(nullptr),
      currentMacWidget(nullptr)
{
    // Comes before everything else here, as the later steps use the widgets it creates.
    setUpForm(*this, this);
    // The step headings are full sentences: they wrap inside the page instead of running under
    // the scroll bar.
    for (QLabel *heading : {labelHowTitle1, labelHowTitle2, labelHowTitle3}) {
        heading->setWordWrap(true);
    }
    initWindowStyle();
    initApplicableTexts();
    // Comes after the two steps that set row heights and texts, so that what it records includes
    // them.
    saveChildrenInfo();
    initScrollAndLinks();
    // Called as a plain function to set the starting state: the first page, its list entry marked
    // and an empty history.
    on_pushButtonHowToPro_clicked();
    qInfo() << " layNotSounds->setVisible(true) ";
    pushButtonSharePlayNotSounds->setText(tr("Why Is There No Sound During Projection \non a Windows Computer?"));
    pushButtonSharePlayNotSounds->setVisible(true);
    widgetSharePlayNotSounds->setVisible(true);
    initLanguageImages();
    stackedWidgetBody->setCurrentIndex(kPageHow);
    // The slot of this button is the one place here that opens kPageSelectScreen, so with the
    // button hidden that page has no entry.
    pushButtonQSBSelectScrean->hide();
    widget_SelectScreen->hide();
    widgetHelpUltrasound->setVisible(true);
    widgetMirrorMulticast->setVisible(true);
}

HelpInterfaceDialog::~HelpInterfaceDialog() = default;

void HelpInterfaceDialog::initWindowStyle()
{
    // Entries whose question is broken into two lines get the taller row; the height is part of
    // the design values recorded afterwards.
    for (QPushButton *b : widgetFAQSList->findChildren<QPushButton *>()) {
        // The same value as minimum and maximum fixes the row: 64 for a question with a line
        // break, 50 for one without.
        const int h = b->text().contains(QLatin1Char('\n')) ? 64 : 50;
        b->setMinimumHeight(h);
        b->setMaximumHeight(h);
    }
    setWindowTitle(tr("Help"));
    widgetHead->setVisible(true);
    // Setting window flags hides a window that is already showing, so this belongs in the
    // construction, before showDialog.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // A see-through margin with a shadow only where a compositing manager draws it; without one
    // the corners would come out black.
    if (Config::getInstance()->isSupportTranslucent()) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *shadow = new (std::nothrow) QGraphicsDropShadowEffect(this);
        // Without memory for the effect the window simply has no shadow. Otherwise
        // setGraphicsEffect hands the effect to widgetWindow, which deletes it.
        if (shadow != nullptr) {
            shadow->setOffset(0, 0);
            shadow->setColor(Qt::gray);
            shadow->setBlurRadius(10);
            widgetWindow->setGraphicsEffect(shadow);
        }
    } else {
        // The margin meant for the shadow would be a grey band: the content takes the window
        // but for a thin edge.
        gridLayoutMain->setContentsMargins(1, 1, 1, 1);
        // removeItem takes the spacer out of the layout without deleting it, so it is deleted
        // here. The other way round, the layout would still hold a pointer to freed memory.
        gridLayoutMain->removeItem(verticalSpacer_26);
        delete verticalSpacer_26;
        verticalSpacer_26 = nullptr;
    }
    stackedWidgetList->setCurrentIndex(0);
    btnChooseGrey(pushButtonHowToPro);
    widget_98->hide();
    labelQS5Text6->hide();
}

// Fills the note about applicable endpoints into the pages, one wording for each of three
// features: projection by code, Wi-Fi P2P and ultrasonic discovery.
void HelpInterfaceDialog::initApplicableTexts()
{
    // Which endpoint models an answer holds for is for the administrator to say; the texts name
    // no models.
    const QString first = QCoreApplication::translate(
        "QObject", "(Applicable to endpoints that support projection by code; ask your administrator which models)");
    const QString second = QCoreApplication::translate(
        "QObject", "(Applicable to endpoints that support Wi-Fi P2P projection; ask your administrator which models)");
    const QString third = QCoreApplication::translate(
        "QObject", "(Applicable to endpoints that support ultrasonic discovery; ask your administrator which models)");
    for (QLabel *l : {labelQS1Text5, labelQS1Text8, labelQSAText1, labelQSBText1}) {
        l->setText(first);
    }
    for (QLabel *l : {labelQS5Text2, labelQS6Text1}) {
        l->setText(second);
    }
    for (QLabel *l : {labelHelpUltrasound0, labelNewUltrasound0}) {
        l->setText(third);
    }
}

// Prepares what the event filter and the title elision rely on: marked scroll areas, the titles'
// full texts and the map from Mac labels to buttons. It also connects the links inside the texts.
void HelpInterfaceDialog::initScrollAndLinks()
{
    for (QScrollArea *area : findChildren<QScrollArea *>()) {
        // A press lands on the innermost widget under the pointer, such as a label in the page, so
        // the filter goes on every descendant and not just on the area.
        for (QWidget *w : area->findChildren<QWidget *>()) {
            w->installEventFilter(this);
        }
        area->setProperty(kScrollArea, true);
    }

    elidedTitleLabels = {labelQS1,
                         labelQS2,
                         labelQS3,
                         labelQS4,
                         labelQS5,
                         labelQS6,
                         labelQS7,
                         labelQS8,
                         labelQS9,
                         labelQSA,
                         labelQSB,
                         labelQSBSelectScreen,
                         labelHelpUltrasoundTitle,
                         labelQSBYOMError2,
                         labelHelpMirrorMulticast1Title,
                         labelHelpSharePlayNotSounds1Title};
    for (QLabel *l : elidedTitleLabels) {
        // Has to happen before the first elideTitles, which reads the title from this property: a
        // label without it would be set to an empty text.
        l->setProperty(kFullTitle, l->text());
    }

    // The key is the label in the Mac-style list, the value the button whose click it stands for.
    // Only labels that are keys here get the row style of widChooseGreyMAC or act on a release in
    // eventFilter.
    macQuestionButtons.insert(labelMACQS1, pushButtonQS1);
    macQuestionButtons.insert(labelMACQS2, pushButtonQS2);
    macQuestionButtons.insert(labelMACQS3, pushButtonQS3);
    macQuestionButtons.insert(labelMACQS4, pushButtonQS4);
    macQuestionButtons.insert(labelMACQSA, pushButtonQSA);
    macQuestionButtons.insert(labelMACQSB, pushButtonQSB);
    macQuestionButtons.insert(labelMACQSUltrasound, pushButtonHelpUltrasound);
    macQuestionButtons.insert(labelMACQSMirrorMulticast, pushButtonHelpMirrorMulticast);
    for (QPushButton *b : macQuestionButtons) {
        // A button may already have this filter from the loop over the scroll areas. Qt then moves
        // the filter instead of adding it twice, so an event still arrives once.
        b->installEventFilter(this);
    }

    // A link opens the page of its label, whatever its target says.
    connect(labelHowLink1, &QLabel::linkActivated, this, &HelpInterfaceDialog::on_pushButtonQS2_clicked);
    connect(labelQS1TextA, &QLabel::linkActivated, this, &HelpInterfaceDialog::on_pushButtonQS2_clicked);
    connect(labelQS1Text9, &QLabel::linkActivated, this, &HelpInterfaceDialog::on_pushButtonQS3_clicked);
    connect(labelQS1Text2, &QLabel::linkActivated, this, &HelpInterfaceDialog::on_pushButtonQS4_clicked);
    connect(labelQS1Text6, &QLabel::linkActivated, this, &HelpInterfaceDialog::on_pushButtonQSA_clicked);
    connect(labelQS1Text7, &QLabel::linkActivated, this, &HelpInterfaceDialog::on_pushButtonQSB_clicked);
    connect(labelQS6Text2, &QLabel::linkActivated, this, &HelpInterfaceDialog::on_pushButtonQS2_clicked);
    connect(labelQS6Text6, &QLabel::linkActivated, this, &HelpInterfaceDialog::on_pushButtonQS7_clicked);
    connect(labelFunc1Text2, &QLabel::linkActivated, this, &HelpInterfaceDialog::on_pushButtonQS9_clicked);
    // Unlike the topics above, this goes through showEntry: the history is emptied, and stepBack
    // has nothing to return to from there.
    connect(labelP2P9, &QLabel::linkActivated, this, &HelpInterfaceDialog::on_pushButtonHowToPro_clicked);
}

// Picks the pictures that contain text by the configured language. The language is read once,
// during construction, so a window already built keeps its pictures when the setting changes.
void HelpInterfaceDialog::initLanguageImages()
{
    const bool chinese = Config::getInstance()->getConfigData().language == CORVALINK_LANGUAGE_CHINESE;
    struct Row {
        QLabel *label;
        const char *sheet;
        const char *chineseWord;
        const char *otherWord;
    };
    const Row rows[] = {
        {labelHowToProImg3, "border-image:url(:/image/images/helpImg3%1.png);", "", "En"},
        {labelQSBImg, "border-image:url(:/image/images/Question_img4_1k_%1.png);", "ch", "en"},
        {labelQS2Img, "border-image:url(:/image/images/Question_img1_1k_%1.png);", "ch", "en"},
        {labelQSAImg, "border-image:url(:/image/images/Question_img3_1k_%1.png);", "ch", "en"},
        {labelQSBImgSelectScreen1, "border-image:url(:/image/images/selectscreen1_%1.png);", "ch", "en"},
        {labelQSBImgSelectScreen2, "border-image:url(:/image/images/selectscreen2_%1.png);", "ch", "en"},
        {labelQSBImgSelectScreen3, "border-image:url(:/image/images/selectscreen3_%1.png);", "ch", "en"},
    };
    for (const Row &r : rows) {
        // The word takes the place of %1: for labelQSBImg, Chinese gives Question_img4_1k_ch.png
        // and any other language Question_img4_1k_en.png.
        r.label->setStyleSheet(QString::fromLatin1(r.sheet).arg(QLatin1String(chinese ? r.chineseWord : r.otherWord)));
        Repolish(r.label);
    }
}

// show() returns at once, unlike exec(), so the caller goes on while the help window is open.
void HelpInterfaceDialog::showDialog()
{
    show();
    adjustSize();
}

// Marks one button of the list and draws the others plain. The choice is kept so that resizeWindow
// can call this again with the sizes of a new rate; with null, no button is marked.
void HelpInterfaceDialog::btnChooseGrey(QPushButton *chosen)
{
    currentListButton = chosen;
    const double r = getCurrentRate(this);
    // The arg calls belong to the last literal only, so a percent sign in the font family is left
    // alone. At a rate of 1.5 they give a 21px font, 30px paddings, 36px icons and an 8px radius
    // scaled to 12px.
    const QString common =
        QStringLiteral("color:#333333;font-family:") + m_fontFamily +
        QStringLiteral(";font-size:%1px;text-align:left;padding-right:%2px;padding-left:%3px;"
                       "qproperty-icon:url(:/image/images/From.png);qproperty-iconSize:%4px %5px;border-radius:%6px;")
            .arg(Trunc(14 * r))
            .arg(Trunc(20 * r))
            .arg(Trunc(20 * r))
            .arg(Trunc(24 * r))
            .arg(Trunc(24 * r))
            .arg(Trunc(8 * r));
    for (QPushButton *b : widgetALLWinList->findChildren<QPushButton *>()) {
        // Qt reads eight digits as alpha first: 0F is 15 of 255, a black of about 6 percent that
        // looks light grey, while FF is solid white.
        b->setStyleSheet(common + (b == chosen ? QStringLiteral("background-color: #0F000000;")
                                               : QStringLiteral("background-color: #FFFFFFFF;")));
        Repolish(b);
    }
}

// Draws the three heads of the Mac-style list, with the scale taken from m_appliedRate. With null
// no head is marked and the questions' head gets its closed icon.
void HelpInterfaceDialog::btnChooseGreyMAC(QPushButton *chosen)
{
    qInfo() << "btnChooseGreyMAC";
    const double r = m_appliedRate;
    QString base = QStringLiteral("border-radius:0px;font-family:PingFangSC-Regular;text-align:left;"
                                  "qproperty-iconSize:%1px %2px;")
                       .arg(Trunc(r * 32))
                       .arg(Trunc(r * 32));
    // At a rate of 0 the font size is left out, where it would otherwise read 0px.
    if (r > 0) {
        base += QStringLiteral("font-size:%1px;").arg(Trunc(r * 16));
    }
    const QString chosenColours = QStringLiteral("background-color: #80000000;color:#FFFFFFFF;");
    const QString otherColours = QStringLiteral("background-color: #FFFFFFFF;color:#FF333333;");
    const QString padding = QStringLiteral("padding-left:%1px;").arg(Trunc(r * 36));

    pushButtonHowToProMAC->setStyleSheet(base + (chosen == pushButtonHowToProMAC ? chosenColours : otherColours) + padding);
    Repolish(pushButtonHowToProMAC);
    // This head opens and closes a list instead of showing a page of its own, so it keeps the
    // plain colours in both states and only its icon changes.
    pushButtonFAQSMAC->setStyleSheet(base + otherColours +
                                     (chosen == pushButtonFAQSMAC
                                          ? QStringLiteral("qproperty-icon:url(:/image/images/macdowm.png);")
                                          : QStringLiteral("qproperty-icon:url(:/image/images/macnormal.png);")));
    Repolish(pushButtonFAQSMAC);
    pushButtonNewMAC->setStyleSheet(base + (chosen == pushButtonNewMAC ? chosenColours : otherColours) + padding);
    Repolish(pushButtonNewMAC);
    // Passes the label already chosen, so this draws the question rows at the current rate without
    // changing the choice. Callers that leave the questions clear it afterwards with
    // widChooseGreyMAC(nullptr).
    widChooseGreyMAC(currentMacWidget);
}

// Marks one question row of the Mac-style list and remembers it for the next restyle by
// btnChooseGreyMAC.
void HelpInterfaceDialog::widChooseGreyMAC(QWidget *chosen)
{
    qInfo() << "widChooseGreyMAC";
    currentMacWidget = chosen;
    const double r = m_appliedRate;
    QString base = QStringLiteral("font-family:Microsoft YaHei UI;padding-top:%1px;padding-bottom:%2px;"
                                  "padding-right:%3px;padding-left:%4px;")
                       .arg(Trunc(r * 7))
                       .arg(Trunc(r * 7))
                       .arg(Trunc(r * 20))
                       .arg(Trunc(r * 48));
    if (r > 0) {
        base += QStringLiteral("font-size:%1px;").arg(Trunc(r * 14));
    }
    // Null, or a label that is no key of the map, matches no row, so every row is drawn plain.
    for (auto it = macQuestionButtons.constBegin(); it != macQuestionButtons.constEnd(); ++it) {
        QWidget *label = it.key();
        label->setStyleSheet(base + (label == chosen ? QStringLiteral("background-color: #80000000;color:#FFFFFFFF;")
                                                     : QStringLiteral("background-color: #FFFFFFFF;color:#FF333333;")));
        Repolish(label);
    }
}

// Plays the click of the matching button, so page, history and row mark change together:
// labelMACQS3 clicks pushButtonQS3, whose slot calls showTopic with kPageQS3 and labelMACQS3. A
// label outside the map does nothing.
void HelpInterfaceDialog::clickMacQuestion(QWidget *label)
{
    QPushButton *button = macQuestionButtons.value(label, nullptr);
    if (button == nullptr) {
        return;
    }
    button->click();
}

// Climbs from the object itself through its parents to the nearest marked scroll area; null means
// that the object lies in none.
QObject *HelpInterfaceDialog::findScrollArea(QObject *obj)
{
    for (QObject *o = obj; o != nullptr; o = o->parent()) {
        const QVariant mark = o->property(kScrollArea);
        if (mark.isValid() && mark.toBool()) {
            return o;
        }
    }
    return nullptr;
}

// Watches presses, moves and releases for drag scrolling and for the question labels. It does not
// swallow them: each path ends in the base class, whose answer decides whether the widget gets the
// event.
bool HelpInterfaceDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The casts to QWidget further down rely on this check.
    if (!watched->isWidgetType()) {
        return QVDialog::eventFilter(watched, event);
    }
    if (auto *area = qobject_cast<QScrollArea *>(findScrollArea(watched))) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            scrollDragging = true;
            // Taken in screen coordinates, because the content moves under the pointer while it
            // scrolls and positions within the widget would shift with it. Adding 0.5 before floor
            // rounds to the nearest pixel.
            dragStartY = static_cast<int>(std::floor(static_cast<QMouseEvent *>(event)->screenPos().y() + 0.5));
            break;
        case QEvent::MouseMove:
            if (scrollDragging) {
                // The start stays at the press, so each move adds its whole distance from there.
                const int y = static_cast<int>(std::floor(static_cast<QMouseEvent *>(event)->screenPos().y() + 0.5));
                QScrollBar *bar = area->verticalScrollBar();
                // With the press at 300 and the bar at 0, a move to 310 sets 10 and a further move
                // to 320 adds 20, giving 30. Moving down raises the value, and setValue keeps it
                // within the bar's range.
                bar->setValue(bar->value() + (y - dragStartY));
            }
            break;
        case QEvent::MouseButtonRelease:
            scrollDragging = false;
            break;
        default:
            break;
        }
    }
    // Stands outside the scroll area branch, so a release on a question label both ends a drag and
    // opens its page.
    if (event->type() == QEvent::MouseButtonRelease && macQuestionButtons.contains(static_cast<QWidget *>(watched))) {
        clickMacQuestion(static_cast<QWidget *>(watched));
    }
    return QVDialog::eventFilter(watched, event);
}

// A move that the widgets under the pointer do not take travels up to the dialog. During a drag of
// the content it stops here, so the base class does not act on it too.
void HelpInterfaceDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (scrollDragging) {
        return;
    }
    QVDialog::mouseMoveEvent(event);
}

// Shortens the page titles to 400 design pixels times the rate, so 600 at a rate of 1.5. It starts
// from the stored full text, so a title cut in a small window gets its words back in a larger one.
void HelpInterfaceDialog::elideTitles(double rate)
{
    const int width = Trunc(400 * rate);
    for (QLabel *l : elidedTitleLabels) {
        // A font from a style sheet reaches the label only when it is polished. Measured before
        // that, the text would be cut for the wrong font.
        l->ensurePolished();
        const QString full = l->property(kFullTitle).toString();
        l->setText(QFontMetrics(l->font()).elidedText(full, Qt::ElideRight, width));
    }
}

// Follows a change of scale. The base class goes first, because the titles are measured with the
// rescaled fonts and the list styles are worked out from the current rate.
void HelpInterfaceDialog::resizeWindow()
{
    QVDialog::resizeWindow();
    elideTitles(getCurrentRate(this));
    btnChooseGrey(currentListButton);
    // The rescale above leaves the pages' new sizes pending; the first repaint delivers them, and
    // a scroll area that takes its new size lays out its bars again, inside its frame. They are
    // delivered before the bars are stretched, or a hidden page's bar would shrink back at the
    // visible page's repaint below.
    if (isVisible()) {
        repaint();
    }
    for (QScrollArea *area : findChildren<QScrollArea *>()) {
        QScrollBar *bar = area->verticalScrollBar();
        QRect g = bar->geometry();
        // QRect counts its bottom row as part of the rectangle, hence the minus one: a top of 0
        // and a height of 300 give a bottom of 299.
        g.setBottom(g.top() + area->height() - 1);
        bar->setGeometry(g);
        area->repaint();
    }
}

void HelpInterfaceDialog::on_pushButtonExit_clicked()
{
    qInfo() << "HelpInterfaceDialog::on_pushButtonExit_clicked";
    reject();
}

// Opens or closes the question list of the Mac-style list. Closing clears both marks but leaves
// the body page as it is.
void HelpInterfaceDialog::on_pushButtonFAQSMAC_clicked()
{
    qInfo() << "on_pushButtonFAQSMAC_clicked";
    if (scrollAreaMAC->isVisible()) {
        scrollAreaMAC->hide();
        btnChooseGreyMAC(nullptr);
        widChooseGreyMAC(nullptr);
    } else {
        scrollAreaMAC->show();
        btnChooseGreyMAC(pushButtonFAQSMAC);
        // Opening goes straight to the first question, through its button, so its row is marked
        // and the page left goes into the history.
        clickMacQuestion(labelMACQS1);
    }
}

// The Mac counterpart of on_pushButtonHowToPro_clicked: it marks the Mac head in place of the list
// button and, like showEntry, empties the history.
void HelpInterfaceDialog::on_pushButtonHowToProMAC_clicked()
{
    qInfo() << "on_pushButtonHowToProMAC_clicked";
    labelNewUltrasound2->setText(
        tr("Note:\n1. Ultrasonic Discovery is used only to search for nearby endpoints. Configure the projection network "
           "based on the projection mode.\n2. This function is available only when the computer microphone is set to "
           "Standard."));
    stackedWidgetBody->setCurrentIndex(kPageHow);
    btnChooseGreyMAC(pushButtonHowToProMAC);
    widChooseGreyMAC(nullptr);
    pageHistory.clear();
}

void HelpInterfaceDialog::on_pushButtonNewMAC_clicked()
{
    qInfo() << "on_pushButtonNewMAC_clicked";
    stackedWidgetBody->setCurrentIndex(kPageAddList);
    // The other platform offers only the last two new functions; the list is shared, so the two
    // entries stay hidden for the rest of the window's life.
    pushButtonAdd1->hide();
    pushButtonAdd2->hide();
    widget_108->hide();
    widget_86->hide();
    btnChooseGreyMAC(pushButtonNewMAC);
    // The call above has already given the questions' head its closed icon, so hiding the list
    // here keeps the two in step.
    scrollAreaMAC->hide();
    widChooseGreyMAC(nullptr);
}

// Opens a top-level entry. Emptying the history makes the entry a new start, so Back cannot lead
// into pages visited before it.
void HelpInterfaceDialog::showEntry(int page, QPushButton *entry)
{
    stackedWidgetBody->setCurrentIndex(page);
    btnChooseGrey(entry);
    pageHistory.clear();
}

// Opens a page that Back can leave again. With null for macLabel the mark in the Mac-style list
// stays where it was.
void HelpInterfaceDialog::showTopic(int page, QWidget *macLabel)
{
    // Has to be read before the switch. From the list (2) to the first question (3) and by a link
    // to the second (4), the history is 2, 3, and Back goes to 3 and then to 2.
    pageHistory.append(stackedWidgetBody->currentIndex());
    stackedWidgetBody->setCurrentIndex(page);
    if (macLabel != nullptr) {
        widChooseGreyMAC(macLabel);
    }
}

// Returns to the page left last, or does nothing when the history is empty. It adds nothing to the
// history, so repeated calls walk back to the start of the trail.
void HelpInterfaceDialog::stepBack()
{
    if (pageHistory.isEmpty()) {
        return;
    }
    const int page = pageHistory.takeLast();
    stackedWidgetBody->setCurrentIndex(page);
}

void HelpInterfaceDialog::on_pushButtonFAQSList_clicked()
{
    qInfo() << "on_pushButtonFAQSList_clicked";
    showEntry(kPageList, pushButtonFAQSList);
}

void HelpInterfaceDialog::on_pushButtonHowToPro_clicked()
{
    qInfo() << "on_pushButtonHowToPro_clicked";
    showEntry(kPageHow, pushButtonHowToPro);
}

void HelpInterfaceDialog::on_pushButtonNew_clicked()
{
    qInfo() << "on_pushButtonNew_clicked";
    showEntry(kPageAddList, pushButtonNew);
}

void HelpInterfaceDialog::on_pushButtonBYOM_clicked()
{
    qInfo() << "on_pushButtonBYOM_clicked";
    showEntry(kPageBYOM, pushButtonBYOM);
}

// This and the other topic slots can be reached by the button itself, by a link in a text or by
// clickMacQuestion. All ways meet in showTopic, so Back works the same for each.
void HelpInterfaceDialog::on_pushButtonQS1_clicked()
{
    qInfo() << "on_pushButtonQS1_clicked";
    showTopic(kPageQS1, labelMACQS1);
}

void HelpInterfaceDialog::on_pushButtonQS2_clicked()
{
    qInfo() << "on_pushButtonQS2_clicked";
    showTopic(kPageQS2, labelMACQS2);
}

void HelpInterfaceDialog::on_pushButtonQS3_clicked()
{
    qInfo() << "on_pushButtonQS3_clicked";
    showTopic(kPageQS3, labelMACQS3);
}

void HelpInterfaceDialog::on_pushButtonQS4_clicked()
{
    qInfo() << "on_pushButtonQS4_clicked";
    showTopic(kPageQS4, labelMACQS4);
}

// labelMACQS5 to labelMACQS9 are no keys of macQuestionButtons, so opening one of these five
// topics draws all rows of the Mac-style list plain.
void HelpInterfaceDialog::on_pushButtonQS5_clicked()
{
    qInfo() << "on_pushButtonQS5_clicked";
    showTopic(kPageQS5, labelMACQS5);
}

void HelpInterfaceDialog::on_pushButtonQS6_clicked()
{
    qInfo() << "on_pushButtonQS6_clicked";
    showTopic(kPageQS6, labelMACQS6);
}

void HelpInterfaceDialog::on_pushButtonQS7_clicked()
{
    qInfo() << "on_pushButtonQS7_clicked";
    showTopic(kPageQS7, labelMACQS7);
}

void HelpInterfaceDialog::on_pushButtonQS8_clicked()
{
    qInfo() << "on_pushButtonQS8_clicked";
    showTopic(kPageQS8, labelMACQS8);
}

void HelpInterfaceDialog::on_pushButtonQS9_clicked()
{
    qInfo() << "on_pushButtonQS9_clicked";
    showTopic(kPageQS9, labelMACQS9);
}

void HelpInterfaceDialog::on_pushButtonQSA_clicked()
{
    qInfo() << "on_pushButtonQSA_clicked";
    showTopic(kPageQSA, labelMACQSA);
}

void HelpInterfaceDialog::on_pushButtonQSB_clicked()
{
    qInfo() << "on_pushButtonQSB_clicked";
    showTopic(kPageQSB, labelMACQSB);
}

void HelpInterfaceDialog::on_pushButtonQSBSelectScrean_clicked()
{
    qInfo() << "on_pushButtonQSBSelectScrean_clicked";
    showTopic(kPageSelectScreen, nullptr);
}

void HelpInterfaceDialog::on_pushButtonAdd1_clicked()
{
    qInfo() << "on_pushButtonAdd1_clicked";
    showTopic(kPageNewFunc1, nullptr);
}

void HelpInterfaceDialog::on_pushButtonAdd2_clicked()
{
    qInfo() << "on_pushButtonAdd2_clicked";
    showTopic(kPageNewFunc2, nullptr);
}

void HelpInterfaceDialog::on_pushButtonAdd3_clicked()
{
    qInfo() << "on_pushButtonAdd3_clicked";
    showTopic(kPageNewFunc3, nullptr);
}

// Opens the ultrasonic page of the new functions (23), a different page from the help topic on the
// same subject (16).
void HelpInterfaceDialog::on_pushButtonUltrasonic1_clicked()
{
    qInfo() << "on_pushButtonUltrasonic1_clicked";
    showTopic(kPageNewFunc4, nullptr);
}

void HelpInterfaceDialog::on_pushButtonHelpUltrasound_clicked()
{
    qInfo() << "on_pushButtonHelpUltrasound_clicked";
    showTopic(kPageUltrasound, labelMACQSUltrasound);
}

void HelpInterfaceDialog::on_pushButtonHelpMirrorMulticast_clicked()
{
    qInfo() << "on_pushButtonHelpMirrorMulticast_clicked";
    showTopic(kPageMulticast, labelMACQSMirrorMulticast);
}

void HelpInterfaceDialog::on_pushButtonQSBYOMError_clicked()
{
    qInfo() << "on_pushButtonQSBYOMError_clicked";
    showTopic(kPageBYOMError, nullptr);
}

void HelpInterfaceDialog::on_pushButtonSharePlayNotSounds_clicked()
{
    qInfo() << "on_pushButtonSharePlayNotSounds_clicked";
    showTopic(kPageNoSound, nullptr);
}

// The Back slots name no target page: a topic can be opened from the list or from another topic's
// link, and only the shared history knows which it was.
void HelpInterfaceDialog::on_pushButtonBackQS1_clicked()
{
    qInfo() << "on_pushButtonBackQS1_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS2_clicked()
{
    qInfo() << "on_pushButtonBackQS2_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS3_clicked()
{
    qInfo() << "on_pushButtonBackQS3_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS4_clicked()
{
    qInfo() << "on_pushButtonBackQS4_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS5_clicked()
{
    qInfo() << "on_pushButtonBackQS5_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS6_clicked()
{
    qInfo() << "on_pushButtonBackQS6_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS7_clicked()
{
    qInfo() << "on_pushButtonBackQS7_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS8_clicked()
{
    qInfo() << "on_pushButtonBackQS8_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS9_clicked()
{
    qInfo() << "on_pushButtonBackQS9_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQSA_clicked()
{
    qInfo() << "on_pushButtonBackQSA_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQSBSelectScreen_clicked()
{
    qInfo() << "on_pushButtonBackQSBSelectScreen_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQSB_clicked()
{
    qInfo() << "on_pushButtonBackQSB_clicked";
    stepBack();
}

// A new-function page opened from its list leaves kPageAddList (19) on top of the history, so Back
// shows that list again.
void HelpInterfaceDialog::on_pushButtonBackFunc1_clicked()
{
    qInfo() << "on_pushButtonBackFunc1_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackFunc2_clicked()
{
    qInfo() << "on_pushButtonBackFunc2_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackFunc3_clicked()
{
    qInfo() << "on_pushButtonBackFunc3_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackHelpUltrasound4_clicked()
{
    qInfo() << "on_pushButtonBackHelpUltrasound4_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackNewUltrasound4_clicked()
{
    qInfo() << "on_pushButtonBackNewUltrasound4_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackQSBYOMError_clicked()
{
    qInfo() << "on_pushButtonBackQSBYOMError_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackMirrorMulticast_clicked()
{
    qInfo() << "on_pushButtonBackMirrorMulticast_clicked";
    stepBack();
}

void HelpInterfaceDialog::on_pushButtonBackSharePlayNotSounds_clicked()
{
    qInfo() << "on_pushButtonBackSharePlayNotSounds_clicked";
    stepBack();
}
