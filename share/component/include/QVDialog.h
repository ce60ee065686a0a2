/* The base of every window of the client: a frameless dialog whose head is a child widget of the
 * form, dragged with the left mouse button, and kept at the same physical size on screens of
 * different density. After its form is built a window records the design values of its
 * children (saveChildrenInfo); every rescale then applies them times the scale factor of the
 * screen under the window. */
#ifndef VYRA_SHARE_QVDIALOG_H
#define VYRA_SHARE_QVDIALOG_H

#include <QDialog>
#include <QPoint>
#include <QString>

#include "CommenMethod.h"
#include "libvyra_share_component_export.h"

class QComboBox;
class QLabel;
class QLayout;
class QSlider;

class VYRA_SHARE_COMPONENT_API QVDialog : public QDialog, public CommenMethod {
    Q_OBJECT
public:
    explicit QVDialog(QWidget *parent = nullptr);
    ~QVDialog() override;

    /* Records the dialog and all its children; once, after the form is complete. */
    virtual void saveChildrenInfo();
    /* The point (dialog coordinates) that callers put on another window's centre. */
    virtual QPoint getWindowCenter();
    /* The centre of the screen under the dialog's centre (or of the whole desktop). */
    virtual QPoint getDesktopCenter();
    /* Gives a combo box the popup named "ParentBox" that opens 30 px (scaled) to the right. */
    virtual void genCoustomComboxView(QComboBox *box);
    /* Frameless window around content; outer is the layout that holds it. */
    virtual void initWindows(QWidget *content, QLayout *outer);
    /* The other platform's window set-up (native head, fixed size). */
    virtual void initMac(QWidget *content, QLayout *outer);
    /* How many lines text takes in the label's width and font. */
    virtual int getTextLinesForLabel(QLabel *label, QString text);
    /* Shrinks w and its parents, up to the dialog, to their layouts' heights. */
    virtual void updateWidget(QWidget *w);

    /* Records one widget (size limits, geometry, font pixel size, margins). */
    static void saveSingelWidget(QWidget *w);
    /* Records the kind-specific values of the descendants. */
    void saveSingleComponents();

    /* Lays a horizontal slider out from its recorded rectangle at the scale rate: range 0..width
     * (one position per pixel), geometry, and the groove and handle sheet. The handle and the
     * groove's insets grow with factor (1.0 normal). */
    static void applySliderLook(QSlider *slider, double rate, double factor);

    /* The passes of one rescale. */
    void scalWidgets(QWidget *w);
    void scalLayout(QWidget *root);
    void scalLabel(QWidget *root);
    void scalPushButton(QWidget *root);
    void scalCheckBox(QWidget *root);
    void scalCombox(QWidget *root);
    void scalSlider(QWidget *root);

public slots:
    /* Applies the scale factor of the dialog's screen when it moved by 0.001 or more. */
    virtual void resizeWindow();
    virtual void onLogicalDPIChanged(qreal newDPI);
    virtual void screenCountChange(int);
    virtual void desktopResizeEvent();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;
    /* Return (or Enter) clicks the button that agrees, Escape the one that declines (the
     * properties "returnButton" and "escapeButton" name them where the form's names do not; an
     * empty name: the key does nothing, Escape does not close the dialog). */
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

    /* The scale factor the passes use for w (the dialog's screen). */
    double rateFor(QWidget *w);

    QString m_fontFamily;
    bool m_dragging;
    QPoint m_dragOffset;
    QWidget *m_contentWidget;
    QLayout *m_outerLayout;
};

#endif
