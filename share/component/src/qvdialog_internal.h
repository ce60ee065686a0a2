/* What the dialogs of the component share beyond their public headers, and the tests' rate
 * seam. */
#ifndef VYRA_SHARE_QVDIALOG_INTERNAL_H
#define VYRA_SHARE_QVDIALOG_INTERNAL_H

class CommenMethod;
class QPoint;
class QPushButton;
class QAbstractButton;
class QVDialog;
class QRect;
class QScreen;
class QString;
class QWidget;

namespace vyra::component {

/* Tests: a rate other than 0 replaces every screen's scale factor in the dialogs' passes;
 * 0 gives the screens back. */
void QVDialogRateSeamForTest(double rate);

/* The scale factor the dialogs use for w: the screen's (CommenMethod), or the seam's. */
double DialogRate(CommenMethod &method, QWidget *w);

/* The scale factor of a screen for the dialogs: the screen's own, or the seam's. */
double ScreenRate(const QScreen &screen);

/* Conversion toward zero, as every scaled pixel value is taken. */
inline int Trunc(double v) { return static_cast<int>(v); }

/* Has w's style unpolish and polish it, so that changed style sheets and names take effect. */
void Repolish(QWidget *w);

/* Sets w's style sheet and has it take effect now (polishing only what the setting did not). */
void SetSheetNow(QWidget *w, const QString &sheet);

/* Maps the CJK interface family the forms and style sheets name to Noto Sans CJK; once. */
void SubstituteClientFonts();

/* Whether translucent windows show as such: on X11 only while a compositing manager runs;
 * platforms that compose themselves always. */
bool TranslucentWindowsSupported();

/* The monitors as the desktop lays them out: its own monitor list where it has one (a monitor
 * the window system shows as part of one larger screen counts on its own), the toolkit's screens
 * otherwise; in the toolkit's coordinates. The area of the monitor holding the point (empty when
 * none does), and the primary monitor's. */
QRect MonitorAreaAt(const QPoint &point);
QRect PrimaryMonitorArea();

/* A see-through window on X11 is as large as its card and the margin its own shadow takes; the
 * window system would take the margin for part of it (a compositor shadows the whole window, a
 * click on the margin never reaches the window below). The window is cut to its card (bounding
 * and input alike); nothing elsewhere. */
void ShapeToCard(QWidget *window, QWidget *card);

/* The dialog's button that a key press clicks (Return or Enter: the one that agrees; Escape: the
 * one that declines), or null when the dialog has none shown and enabled for that key. */
QPushButton *DialogKeyButton(QVDialog &dialog, int key);

/* Tab and Shift+Tab: the button the keyboard stands on moves to the dialog's next (or previous)
 * shown and enabled button, in reading order, and is outlined; the name of the button it now
 * stands on. Nothing takes the focus. */
QString MoveKeyboardButton(QVDialog &dialog, bool forward);

/* The button the keyboard stands on (chosen by Tab since the dialog was last shown), or null. */
QAbstractButton *KeyboardButton(QVDialog &dialog);

/* Forgets the button the keyboard stood on and hides its outline (the dialog is shown anew). */
void ResetKeyboardButton(QVDialog &dialog);

/* Keeps the window cut to its card whenever the card is laid out anew (resized or moved); once
 * per card. */
void FollowCardShape(QWidget *window, QWidget *card);

}  // namespace vyra::component

#endif
