/* Three small notices: the extended failure tip (a one-button message in the failure form's
 * layout), the bubble tip next to a settings control, and the multiple-user notice the program
 * shows at start-up instead of its main window when another session runs the client. */
#ifndef CORVALINK_AIDS_TIP_DIALOGS_H
#define CORVALINK_AIDS_TIP_DIALOGS_H

#include <QPoint>
#include <QPolygon>
#include <QString>

#include "QVDialog.h"
#include "ui_BubbleDialog.h"
#include "ui_FailureExtendTipDialog.h"
#include "ui_MultipleUserProtectionTipsDialog.h"

class QKeyEvent;

class FailureExtendTipDialog : public QVDialog, public Ui::FailureExtendTipDialog {
    Q_OBJECT
public:
    explicit FailureExtendTipDialog(QWidget *parent);
    ~FailureExtendTipDialog() override;

    /* Shows the text; always true. */
    bool setErrorCode(QString errCodeText);
    void showDialog();

public slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

class BubbleDialog : public QVDialog, public Ui::BubbleDialogClass {
    Q_OBJECT
public:
    explicit BubbleDialog(QWidget *parent);
    ~BubbleDialog() override;

    void setText(const QString &text);
    /* What the anchor point (middle of the control's bottom edge) is moved by: (70, -1) times
     * the display rate, each rounded half up. */
    QPoint tipOffset();
    /* Fixes the height to the text's (at the current width) and shows the bubble. */
    void showDialog();
    /* Without translucency the window itself is the bubble: its body and the pointer whose tip is
     * at the anchor, cut out by a mask and outlined. Empty while translucent. */
    QPolygon opaqueOutline() const;
    /* The bubble the window draws, translucent or not: the body below the pointer's height and
     * the pointer, its tip at (70, 0) times the display rate. */
    QPolygon bubbleOutline() const;

protected:
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void shapeOpaque();
};

class MultipleUserProtectionTipsDialog : public QVDialog, public Ui::MultipleUserProtectionTipsDialogClass {
    Q_OBJECT
public:
    explicit MultipleUserProtectionTipsDialog(QWidget *parent);
    ~MultipleUserProtectionTipsDialog() override;

public slots:
    void on_pushButtonOK_clicked();
};

#endif
