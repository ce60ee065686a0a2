/* The help window: a frameless dialog with a list of entries on the left (how to project, BYOM,
 * the FAQ list, new functions) and one page of help at a time on the right. Topic pages are
 * reached from the lists, from links inside the texts and from the main window; each back button
 * returns along the page history. Pictures follow the configured language, page titles are cut
 * to the window's scale, and a press-and-drag inside any page scrolls it.
 *
 * The main window builds it on the GUI thread at the first help request and keeps it; between
 * showings it is hidden, so page, history and chosen entry survive. */
#ifndef CORVALINK_HELP_HELP_INTERFACE_DIALOG_H
#define CORVALINK_HELP_HELP_INTERFACE_DIALOG_H

#include <QList>
#include <QMap>
#include <QVector>

#include "QVDialog.h"
#include "ui_HelpInterfaceDialog.h"

class QLabel;
class QPushButton;

class HelpInterfaceDialog : public QVDialog, public Ui::HelpInterfaceDialogClass {
    Q_OBJECT
public:
    explicit HelpInterfaceDialog(QWidget *parent);
    ~HelpInterfaceDialog() override;

    /* Shows the window at the size its contents ask for; the caller has placed it. */
    void showDialog();

    /* Marks one entry of the list as chosen and restyles the four entries for the scale. */
    void btnChooseGrey(QPushButton *chosen);
    /* The same for the other platform's list: its three entries, then the question label. */
    void btnChooseGreyMAC(QPushButton *chosen);
    void widChooseGreyMAC(QWidget *chosen);
    /* Clicks the FAQ entry that a question label of the other platform's list stands for;
     * a label without one is ignored. */
    void clickMacQuestion(QWidget *label);
    /* obj or its nearest ancestor that is a scroll area of the pages; null when none is. */
    static QObject *findScrollArea(QObject *obj);
    /* Sets the form up on dialog. The form's generated set-up (with every help text) is
     * thousands of lines: it is compiled here once, and its tests call this. */
    static void setUpForm(Ui::HelpInterfaceDialogClass &form, QDialog *dialog);

    /* Cuts the page titles at the right end to 400 px times rate, always from their full
     * texts, so a larger scale shows a cut title whole again. */
    void elideTitles(double rate);

    /* State the slots keep, for the owner's tests. */
    const QVector<int> &history() const { return pageHistory; }
    QPushButton *chosenListEntry() const { return currentListButton; }
    QWidget *chosenMacQuestion() const { return currentMacWidget; }
    bool isDragScrolling() const { return scrollDragging; }

public slots:
    void resizeWindow() override;
    void on_pushButtonExit_clicked();
    void on_pushButtonFAQSMAC_clicked();
    void on_pushButtonHowToProMAC_clicked();
    void on_pushButtonNewMAC_clicked();
    void on_pushButtonFAQSList_clicked();
    void on_pushButtonHowToPro_clicked();
    void on_pushButtonNew_clicked();
    void on_pushButtonQS1_clicked();
    void on_pushButtonQS2_clicked();
    void on_pushButtonQS3_clicked();
    void on_pushButtonQS4_clicked();
    void on_pushButtonQS5_clicked();
    void on_pushButtonQS6_clicked();
    void on_pushButtonQS7_clicked();
    void on_pushButtonQS8_clicked();
    void on_pushButtonQS9_clicked();
    void on_pushButtonQSA_clicked();
    void on_pushButtonQSB_clicked();
    void on_pushButtonQSBSelectScrean_clicked();
    void on_pushButtonAdd1_clicked();
    void on_pushButtonAdd2_clicked();
    void on_pushButtonAdd3_clicked();
    void on_pushButtonUltrasonic1_clicked();
    void on_pushButtonHelpUltrasound_clicked();
    void on_pushButtonHelpMirrorMulticast_clicked();
    void on_pushButtonQSBYOMError_clicked();
    void on_pushButtonSharePlayNotSounds_clicked();
    void on_pushButtonBackQS1_clicked();
    void on_pushButtonBackQS2_clicked();
    void on_pushButtonBackQS3_clicked();
    void on_pushButtonBackQS4_clicked();
    void on_pushButtonBackQS5_clicked();
    void on_pushButtonBackQS6_clicked();
    void on_pushButtonBackQS7_clicked();
    void on_pushButtonBackQS8_clicked();
    void on_pushButtonBackQS9_clicked();
    void on_pushButtonBackQSA_clicked();
    void on_pushButtonBackQSBSelectScreen_clicked();
    void on_pushButtonBackQSB_clicked();
    void on_pushButtonBackFunc1_clicked();
    void on_pushButtonBackFunc2_clicked();
    void on_pushButtonBackFunc3_clicked();
    void on_pushButtonBackHelpUltrasound4_clicked();
    void on_pushButtonBackNewUltrasound4_clicked();
    void on_pushButtonBackQSBYOMError_clicked();
    void on_pushButtonBackMirrorMulticast_clicked();
    void on_pushButtonBackSharePlayNotSounds_clicked();
    void on_pushButtonBYOM_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void initWindowStyle();
    void initApplicableTexts();
    void initScrollAndLinks();
    void initLanguageImages();

    /* The three kinds of navigation step. */
    void showEntry(int page, QPushButton *entry);
    void showTopic(int page, QWidget *macLabel);
    void stepBack();

    QVector<int> pageHistory;
    bool scrollDragging;
    int dragStartY;
    QList<QLabel *> elidedTitleLabels;
    QPushButton *currentListButton;
    QMap<QWidget *, QPushButton *> macQuestionButtons;
    QWidget *currentMacWidget;
};

#endif
