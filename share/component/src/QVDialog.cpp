/*
 * Scales a dialog and its widgets to the rate of the screen it stands on, and gives it a shell the
 * user can drag. saveChildrenInfo stores design sizes, fonts and margins as dynamic properties on
 * the widgets; resizeWindow later multiplies those stored values by the current rate, so repeated
 * rescales build up no rounding error. Screen signals, resize events and drags all lead to
 * resizeWindow, which returns early when m_appliedRate already matches. A derived dialog sets up
 * its form, calls initWindows or initMac, then saveChildrenInfo, and only then is shown. Slider
 * values are the exception: they scale from the rate applied last.
 */
#include "QVDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDesktopWidget>
#include <QFont>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <new>

#include "commen_method_internal.h"
#include "corvalink_sdk_types.h"
#include "qvdialog_internal.h"

using namespace device::vyra;

namespace {

// A rate other than 0 stands in for every screen's scale factor (tests only).
double g_rateSeam = 0.0;

constexpr int kMaxWidgetSize = 16777215; // the toolkit's QWIDGETSIZE_MAX
// Two rates closer than this count as equal, and a rate this close to zero is replaced by 1 before
// a slider divides by it.
constexpr double kRateEpsilon = 0.001;

// Records w and its descendants that carry no design values yet.
void RecordUnrecorded(QWidget *w)
{
    // A widget that already has ALLRECTWIN is passed over: its geometry may be scaled by now, and
    // recording it again would turn scaled sizes into design sizes.
    if (!w->property("ALLRECTWIN").isValid()) {
        QVDialog::saveSingelWidget(w);
    }
    for (QWidget *child : w->findChildren<QWidget *>()) {
        if (!child->property("ALLRECTWIN").isValid()) {
            QVDialog::saveSingelWidget(child);
        }
    }
}

}  // namespace

namespace vyra::component {

// Makes the style apply its rules to the widget again; unpolish comes first so that what the
// earlier polish set up is undone before the new one.
void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// Setting a style sheet on a polished widget already polishes it again with the new rules, so a
// second polish would only repeat that work; a widget not polished yet is polished here, so that
// its font and sizes follow the rules at once.
void SetSheetNow(QWidget *w, const QString &sheet)
{
    w->setStyleSheet(sheet);
    if (!w->testAttribute(Qt::WA_WState_Polished)) {
        Repolish(w);
    }
}

// Passing 0 brings the real rates back, since both rate functions read 0 as no override.
void QVDialogRateSeamForTest(double rate) { g_rateSeam = rate; }

double ScreenRate(const QScreen &screen)
{
    if (g_rateSeam != 0.0) {
        return g_rateSeam;
    }
    return vyra::client::ScaleFactorForDpi(screen.logicalDotsPerInch());
}

// The override is tested first, as in ScreenRate, so that under test a screen and a dialog on it
// report the same rate.
double DialogRate(CommenMethod &method, QWidget *w)
{
    if (g_rateSeam != 0.0) {
        return g_rateSeam;
    }
    return method.getCurrentRate(w);
}

// The body runs once per process, when the static is initialised by the first call; each later
// dialog that calls this changes nothing.
void SubstituteClientFonts()
{
    // The client's forms and style sheets name the Windows CJK interface family; this system
    // draws them with Noto Sans CJK, whose metrics the layouts were checked with.
    static const bool done = [] {
        const QString family = QStringLiteral("Microsoft YaHei UI");
        QFont::insertSubstitutions(family, {QStringLiteral("Noto Sans CJK SC"),
                                            QStringLiteral("Noto Sans CJK JP")});
        QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"),
                                   {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP")});
        return true;
    }();
    (void)done;
}

}  // namespace vyra::component

using vyra::component::DialogRate;
using vyra::component::Repolish;
using vyra::component::SetSheetNow;
using vyra::component::Trunc;

// m_contentWidget starts as the dialog itself, so the geometry methods have something to measure
// until initWindows or initMac names the real content. Font substitutes are registered here
// because a derived class builds its form only after this constructor.
QVDialog::QVDialog(QWidget *parent)
    : QDialog(parent),
      m_fontFamily(QStringLiteral("Microsoft YaHei UI")),
      m_dragging(false),
      m_dragOffset(0, 0),
      m_contentWidget(this),
      m_outerLayout(nullptr)
{
    vyra::component::SubstituteClientFonts();
    // Registering the type by name lets it travel as an argument of a queued signal.
    qRegisterMetaType<ShareAppScreenInfo>("ShareAppScreenInfo");
    for (QScreen *screen : QGuiApplication::screens()) {
        // Qt can only detect a duplicate connection when the target is a member function; a lambda
        // in its place would defeat UniqueConnection.
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &QVDialog::desktopResizeEvent,
                Qt::UniqueConnection);
    }
}

QVDialog::~QVDialog() = default;

double QVDialog::rateFor(QWidget *w) { return DialogRate(*this, w); }

// Takes the snapshot that the scal methods multiply. It must run while the form still has its
// design sizes: if a 200 pixel wide widget were recorded at 300 after a rescale to 1.5, the next
// pass would make it 450.
void QVDialog::saveChildrenInfo()
{
    setProperty("RootDialog", true);
    saveSingelWidget(this);
    for (QWidget *w : findChildren<QWidget *>()) {
        saveSingelWidget(w);
        // No child takes the focus by click or Tab after this; event() moves between the buttons
        // instead. A field meant for typing needs its focus policy set again after this call.
        w->setFocusPolicy(Qt::NoFocus);
    }
    for (QGridLayout *grid : findChildren<QGridLayout *>()) {
        const QMargins m = grid->contentsMargins();
        // Here the right and bottom margins sit in the rectangle's width and height, unlike
        // ALLMARGINS, which keeps them as the second corner. scalLayout reads them back the same
        // way. Only grid layouts are recorded and scaled.
        grid->setProperty("QMARGINS", QRect(m.left(), m.top(), m.right(), m.bottom()));
        grid->setProperty("HVSPACING", QPoint(grid->horizontalSpacing(), grid->verticalSpacing()));
    }
    saveSingleComponents();
}

// Stores one widget's design values as properties on the widget itself, overwriting earlier ones.
// The polish comes first so that a font or minimum size given by a style sheet is already in force
// when it is read.
void QVDialog::saveSingelWidget(QWidget *w)
{
    if (w == nullptr) {
        return;
    }
    Repolish(w);
    w->update();
    // The rectangle is only a container for four numbers: left and top hold the minimum width and
    // height, right and bottom the maximum ones. Built from two corners, it returns them
    // unchanged, whereas its width() would be off by one and by the minimum.
    w->setProperty("ALLRANGEL", QRect(QPoint(w->minimumWidth(), w->minimumHeight()),
                                      QPoint(w->maximumWidth(), w->maximumHeight())));
    w->setProperty("ALLRECTWIN", w->geometry());
    // pixelSize() is -1 for a font set in points; the scal methods test for a positive result and
    // leave such a font's size alone.
    w->setProperty("ALLWINFONTH", w->font().pixelSize());
    const QMargins m = w->contentsMargins();
    w->setProperty("ALLMARGINS", QRect(QPoint(m.left(), m.top()), QPoint(m.right(), m.bottom())));
}

// Records what the generic snapshot lacks for particular controls. It runs after saveSingelWidget
// has polished them, so the heights and fonts read here follow the style sheets.
void QVDialog::saveSingleComponents()
{
    for (QPushButton *b : findChildren<QPushButton *>()) {
        if (!b->icon().isNull()) {
            b->setProperty("ICONSIZE", b->iconSize());
        }
    }
    for (QComboBox *c : findChildren<QComboBox *>()) {
        c->setProperty("ITEMHEIGHT", c->view()->childrenRect().height());
    }
    for (QCheckBox *c : findChildren<QCheckBox *>()) {
        // The indicator is sized as a share of the control's height: a check box 20 pixels high
        // records 12, which becomes 18 at a rate of 1.5.
        c->setProperty("INDICATORC", 0.6 * c->contentsRect().height());
    }
    for (QRadioButton *r : findChildren<QRadioButton *>()) {
        r->setProperty("INDICATORL", 0.6 * r->contentsRect().height());
    }
    for (QSlider *s : findChildren<QSlider *>()) {
        s->setProperty("INDICKATOR", s->frameGeometry().height());
        double rate = rateFor(s);
        // LASTRATE is the divisor when scalSlider converts the slider's value, so it must not
        // start at zero.
        if (std::fabs(rate) < kRateEpsilon) {
            rate = 1.0;
        }
        s->setProperty("LASTRATE", rate);
    }
    for (QLineEdit *e : findChildren<QLineEdit *>()) {
        e->setProperty("FONTSIZE", e->font().pixelSize());
    }
    for (QTextEdit *e : findChildren<QTextEdit *>()) {
        e->setProperty("FONTSIZE", e->font().pixelSize());
    }
}

// Applies the current rate to the whole dialog, or does nothing if that rate is already in force.
// The generic pass comes first; the control passes then replace style sheets and set what plain
// geometry cannot express.
void QVDialog::resizeWindow()
{
    const double r = rateFor(this);
    if (std::fabs(m_appliedRate - r) < kRateEpsilon) {
        return;
    }
    // Stored before any widget is touched: scalWidgets(this) at the end resizes the window, which
    // can call resizeEvent and so this method again. The nested call sees a matching rate and
    // returns instead of scaling in a loop.
    m_appliedRate = r;
    for (QWidget *w : findChildren<QWidget *>()) {
        // findChildren also reaches into nested windows; a widget whose final parent is not this
        // dialog is left alone here, as in each scal method.
        if (findFinalParent(w) != this) {
            continue;
        }
        scalWidgets(w);
        Repolish(w);
    }
    scalLayout(this);
    scalLabel(this);
    scalPushButton(this);
    scalCheckBox(this);
    scalCombox(this);
    scalSlider(this);
    scalWidgets(this);
}

// Sets size limits, geometry and font of one widget from its recorded values times the rate. A
// widget without a record reads as a null rectangle, so its size would come out as zero.
void QVDialog::scalWidgets(QWidget *w)
{
    if (w == nullptr || findFinalParent(w) != this) {
        return;
    }
    const double r = rateFor(w);
    const QRect range = w->property("ALLRANGEL").toRect();
    // The cap matters for widgets with no maximum of their own: 16777215 times 1.5 would exceed
    // what Qt accepts.
    w->setMaximumHeight(Trunc(std::min(range.bottom() * r, double(kMaxWidgetSize))));
    w->setMinimumHeight(Trunc(range.top() * r));
    w->setMaximumWidth(Trunc(std::min(range.right() * r, double(kMaxWidgetSize))));
    w->setMinimumWidth(Trunc(range.left() * r));

    const QRect rect = w->property("ALLRECTWIN").toRect();
    const double wr = rect.width() * r;
    const double hr = rect.height() * r;
    const int nw = wr > 0 ? Trunc(wr) : 0;
    const int nh = hr > 0 ? Trunc(hr) : 0;
    // The dialog keeps its present position and changes only its size; its recorded position dates
    // from the snapshot and would make the window jump. Children move with the scale, so one at x
    // 40 goes to 60 at 1.5.
    if (w == findFinalParent(w)) {
        w->setGeometry(w->geometry().x(), w->geometry().y(), nw, nh);
    } else {
        w->setGeometry(Trunc(rect.x() * r), Trunc(rect.y() * r), nw, nh);
    }

    const int fontPx = w->property("ALLWINFONTH").toInt();
    if (fontPx * r > 0) {
        QFont f = w->font();
        f.setPixelSize(Trunc(fontPx * r));
        w->ensurePolished();
        w->setFont(f);
    }
}

// Scales the recorded margins and spacings of the grids, using the dialog's rate for all of them.
// Spacings are rounded rather than passed through Trunc, so 5 becomes 8 at a rate of 1.5.
void QVDialog::scalLayout(QWidget *root)
{
    for (QGridLayout *grid : root->findChildren<QGridLayout *>()) {
        if (findFinalParent(grid) != this) {
            continue;
        }
        const double r = rateFor(this);
        const QRect m = grid->property("QMARGINS").toRect();
        grid->setContentsMargins(Trunc(m.x() * r), Trunc(m.y() * r), Trunc(m.width() * r),
                                 Trunc(m.height() * r));
        const QPoint s = grid->property("HVSPACING").toPoint();
        grid->setVerticalSpacing(qRound(s.y() * r));
        grid->setHorizontalSpacing(qRound(s.x() * r));
    }
}

// Sets fonts of labels, line edits and text edits through a style sheet. That sheet replaces the
// one set on the widget itself, so styling that has to outlast a rescale belongs in a sheet of an
// ancestor.
void QVDialog::scalLabel(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (findFinalParent(label) != this) {
            continue;
        }
        const double r = rateFor(label);
        const int px = Trunc(label->property("ALLWINFONTH").toInt() * r);
        const QRect m = label->property("ALLMARGINS").toRect();
        // A label without recorded margins yields a null rectangle, which is not valid, and keeps
        // the margins it has.
        if (m.isValid()) {
            label->setContentsMargins(Trunc(m.left() * r), Trunc(m.top() * r), Trunc(m.right() * r),
                                      Trunc(m.bottom() * r));
        }
        if (px > 0) {
            SetSheetNow(label, QString("font-size: %1px;").arg(px));
        } else {
            Repolish(label);
        }
    }
    // Line edits and text edits share FONTSIZE from saveSingleComponents; with no pixel size
    // recorded the widget is only polished again.
    const auto editFont = [this](QWidget *edit) {
        if (findFinalParent(edit) != this) {
            return;
        }
        const int px = Trunc(edit->property("FONTSIZE").toInt() * rateFor(edit));
        if (px > 0) {
            SetSheetNow(edit, QString("font-size: %1px;").arg(px));
        } else {
            Repolish(edit);
        }
    };
    for (QLineEdit *e : root->findChildren<QLineEdit *>()) {
        editFont(e);
    }
    for (QTextEdit *e : root->findChildren<QTextEdit *>()) {
        editFont(e);
    }
}

// Scales icon, font, corner radius and minimum size of the buttons. A button whose icon was null
// at the snapshot has no ICONSIZE and gets an empty icon size.
void QVDialog::scalPushButton(QWidget *root)
{
    for (QPushButton *b : root->findChildren<QPushButton *>()) {
        if (findFinalParent(b) != this) {
            continue;
        }
        const double r = rateFor(b);
        const QSize icon = b->property("ICONSIZE").toSize();
        const int iw = qRound(icon.width() * r);
        const int ih = qRound(icon.height() * r);
        b->setIconSize(QSize(iw, ih));
        // RADIOBTN lets a button carry its own design radius; without it the radius is 4, which
        // gives 6 at a rate of 1.5.
        const QVariant radius = b->property("RADIOBTN");
        const int rad = Trunc((radius.isValid() ? radius.toInt() : 4) * r);
        const int px = Trunc(b->property("ALLWINFONTH").toInt() * r);
        if (px > 0) {
            SetSheetNow(b, QString("qproperty-iconSize:%1px %2px;font-size: %3px;border-radius: %4px;")
                               .arg(iw)
                               .arg(ih)
                               .arg(px)
                               .arg(rad));
        } else {
            SetSheetNow(b, QString("qproperty-iconSize:%1px %2px;border-radius: %3px;").arg(iw).arg(ih).arg(rad));
        }
        // A style sheet's min-height and min-width are pixels that do not follow the scale, and
        // each polish sets them on the button again: its recorded design minimum, scaled, is
        // set after the polish, so the button grows with its text.
        const QRect range = b->property("ALLRANGEL").toRect();
        if (range.top() > 0) {
            b->setMinimumHeight(Trunc(range.top() * r));
        }
        if (range.left() > 0) {
            b->setMinimumWidth(Trunc(range.left() * r));
        }
    }
}

// Check boxes and radio buttons differ only in the property key and the selector, so one lambda
// serves both. The selector is required because the sheet also addresses the ::indicator part.
void QVDialog::scalCheckBox(QWidget *root)
{
    const auto apply = [this](QWidget *w, const char *key, const QString &kind) {
        if (findFinalParent(w) != this) {
            return;
        }
        const double r = rateFor(w);
        // The design size is rounded before scaling: a recorded 12.6 counts as 13 and gives 26 at
        // a rate of 2.
        const int ind = Trunc(qRound(w->property(key).toDouble()) * r);
        const int px = Trunc(w->property("ALLWINFONTH").toInt() * r);
        QString sheet;
        if (px > 0) {
            sheet = QString("%1{font-size:%2px;}").arg(kind).arg(px);
        }
        sheet += QString("%1::indicator{width: %2px;height: %3px;}").arg(kind).arg(ind).arg(ind);
        SetSheetNow(w, sheet);
    };
    for (QCheckBox *c : root->findChildren<QCheckBox *>()) {
        apply(c, "INDICATORC", QStringLiteral("QCheckBox"));
    }
    for (QRadioButton *b : root->findChildren<QRadioButton *>()) {
        apply(b, "INDICATORL", QStringLiteral("QRadioButton"));
    }
}

// Rebuilds the whole sheet of each combo box, including its item view, from the rate. Whatever it
// was before, the box leaves this loop not editable.
void QVDialog::scalCombox(QWidget *root)
{
    for (QComboBox *box : root->findChildren<QComboBox *>()) {
        if (findFinalParent(box) != this) {
            continue;
        }
        const double r = rateFor(box);
        box->setEditable(true);
        const int itemH = Trunc(box->property("ITEMHEIGHT").toInt() * r);
        const int px = Trunc(box->property("ALLWINFONTH").toInt() * r);
        // Radius, arrow padding and arrow size are design values 4, 10 and 20, so a rate of 1.5
        // gives 6, 15 and 30. The side padding below stays at 3 pixels for every rate.
        const int radius = Trunc(r * 4);
        const int arrowPadding = Trunc(r * 10);
        const int arrow = Trunc(r * 20);
        const int pad = 3;
        QString sheet;
        if (px > 0) {
            sheet = QString("QComboBox{background-color: #FFFFFF;font-size:%1px;border-radius: %2px;"
                            "color: #333333;padding: 1px %3px 1px %4px;}")
                        .arg(px)
                        .arg(radius)
                        .arg(pad)
                        .arg(pad);
            sheet += QString("QComboBox:disabled{background-color: #FAFAFA;font-size:%1px;border-radius: %2px;"
                             "color: #999999;padding: 1px %3px 1px %4px;}")
                         .arg(px)
                         .arg(radius)
                         .arg(pad)
                         .arg(pad);
            sheet += QString("QAbstractItemView{font-size:%1px;border-radius: %2px;}").arg(px).arg(radius);
        } else {
            sheet = QString("QComboBox{background-color: #FFFFFF;border-radius: %1px;color: #333333;"
                            "padding: 1px %2px 1px %3px;}")
                        .arg(radius)
                        .arg(pad)
                        .arg(pad);
            sheet += QString("QAbstractItemView{border-radius: %1px;}").arg(radius);
        }
        sheet += QStringLiteral("QAbstractItemView::item:selected{color: #0D94FF;background-color: #E6F7FF;}");
        sheet += QString("QComboBox::down-arrow{padding-right: %1px;width: %2px;height:%3px;}")
                     .arg(arrowPadding)
                     .arg(arrow)
                     .arg(arrow);
        sheet += QString("QAbstractItemView::item{height: %1px;}").arg(itemH);
        box->setStyleSheet(sheet);
        box->setEditable(false);
        Repolish(box);
    }
}

// Rescales horizontal sliders in look, range and value; vertical ones are only polished again.
void QVDialog::scalSlider(QWidget *root)
{
    for (QSlider *slider : root->findChildren<QSlider *>()) {
        if (findFinalParent(slider) != this) {
            continue;
        }
        const double r = rateFor(slider);
        if (r <= 0) {
            qWarning() << "rate " << r;
        }
        if (slider->orientation() != Qt::Horizontal) {
            Repolish(slider);
            continue;
        }
        double last = slider->property("LASTRATE").toDouble();
        if (std::fabs(last) < kRateEpsilon) {
            qInfo() << " lastrate : " << last;
            last = 1.0;
        }
        // Read before applySliderLook, whose setRange can clamp the value when the slider shrinks.
        const int value = slider->value();
        slider->setProperty("LASTRATE", r);

        applySliderLook(slider, r, 1.0);
        // The range is measured in pixels, so the value has to follow the width to keep the handle
        // at its relative place: 60 at a rate of 1 becomes 90 at 1.5, and 60 again on the way
        // back.
        slider->setValue(Trunc(r * value / last));
        Repolish(slider);
    }
}

// Computes geometry, range and style sheet of a horizontal slider. The widget is widened on both
// sides by nearly half its height, and the groove is inset by the same amount, so the handle can
// reach the ends of the design width. For a 200 by 20 slider at rate 2 and factor 1, g is 18, the
// width and the range's upper end are 436, the groove is 4 high and the handle 44 wide with
// margins of -20. factor changes handle and inset but not the design width.
void QVDialog::applySliderLook(QSlider *slider, double rate, double factor)
{
    const QRect rect = slider->property("ALLRECTWIN").toRect();
    const double k = rate * factor;
    const double g = (rect.height() * 0.5 - 1) * k;
    const int inset = Trunc(g);
    const int nw = Trunc(rect.width() * rate + 2 * inset);
    const int nx = Trunc(rect.x() * rate - inset);
    const int ny = Trunc(rect.y() * rate);
    const int nh = Trunc(std::max(1.0, rect.height() * rate));
    slider->setRange(0, nw);
    slider->setGeometry(nx, ny, std::max(nw, 1), nh);

    const int margin = Trunc(rect.height() * 0.5 * k);
    QString sheet = QString("QSlider::groove:horizontal{ height: %1px; left: %2px; right: %3px; }")
                        .arg(Trunc(2 * rate))
                        .arg(Trunc(g))
                        .arg(Trunc(g));
    // The handle template has no %2: each argument fills the lowest placeholder left, so
    // %3 to %6 all take the margin.
    sheet += QString("QSlider::handle:horizontal{ width: %1px; margin: -%3px -%4px -%5px -%6px; }")
                 .arg(Trunc(rect.height() * k + Trunc(2 * rate)))
                 .arg(margin)
                 .arg(margin)
                 .arg(margin)
                 .arg(margin);
    slider->setStyleSheet(sheet);
}

// The DPI in the signal is only logged; resizeWindow asks for the rate itself. The constructor
// ties the same signal to desktopResizeEvent, and whichever slot runs second finds the rate
// already applied.
void QVDialog::onLogicalDPIChanged(qreal newDPI)
{
    qDebug() << "onLogicalDPIChanged Logical DPI changed to:" << newDPI;
    resizeWindow();
}

void QVDialog::screenCountChange(int count)
{
    qInfo() << "screenCountChange screenCount =" << count << ",objectName = " << objectName();
    resizeWindow();
}

void QVDialog::desktopResizeEvent()
{
    qInfo() << "desktopResizeEvent ";
    resizeWindow();
}

bool QVDialog::event(QEvent *e)
{
    // Screens attached after construction are connected at the next event; a connection that
    // exists is not made twice.
    QDesktopWidget *desktop = QApplication::desktop();
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    connect(desktop, &QDesktopWidget::screenCountChanged, this, &QVDialog::screenCountChange,
            Qt::UniqueConnection);
    connect(desktop, &QDesktopWidget::resized, this, &QVDialog::desktopResizeEvent, Qt::UniqueConnection);
QT_WARNING_POP
    for (QScreen *screen : QGuiApplication::screens()) {
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &QVDialog::onLogicalDPIChanged,
                Qt::UniqueConnection);
    }
    if (e->type() == QEvent::KeyPress) {
        // Tab walks the dialog's buttons (nothing takes the focus, so no focus chain would).
        const auto *key = static_cast<QKeyEvent *>(e);
        // Shift and the keypad flag are tolerated, so Tab goes forward and Shift+Tab or Backtab
        // goes back, while Ctrl+Tab falls through to the base class.
        const bool plain = (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            const bool forward = key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) == 0;
            qInfo() << "key tab stands on" << vyra::component::MoveKeyboardButton(*this, forward) << "of"
                    << objectName();
            e->accept();
            return true;
        }
    }
    if (e->type() == QEvent::Show) {
        vyra::component::ResetKeyboardButton(*this);
    }
    if (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate) {
        qInfo() << "name: " << objectName() << e->type();
        raise();
        // The window's own shown windows (its menu, its questions) stay above it: where no window
        // manager keeps them there, the raise above would bury them under the window, and a click
        // aimed at them would land on the window instead.
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isWindow() && child->isVisible()) {
                child->raise();
            }
        }
    }
    return QWidget::event(e);
}

// Serves two kinds of watched object: the combo box popups set up by genCoustomComboxView,
// recognised by name, and the content widget that initMac registers. Neither branch consumes the
// event; it still goes to the base filter.
bool QVDialog::eventFilter(QObject *obj, QEvent *e)
{
    if (obj->objectName().contains(QStringLiteral("ParentBox")) && e->type() == QEvent::Show &&
        obj->isWidgetType()) {
        // The widget type was tested in the condition above, which makes this static cast valid.
        QWidget *container = static_cast<QWidget *>(obj);
        QWidget *box = container->parentWidget();
        if (box != nullptr) {
            const double r = rateFor(this);
            // Only x changes: the popup starts 30 design pixels to the right of the box's mapped
            // position, which is 45 pixels at a rate of 1.5.
            const int x = Trunc(r * 30 + mapToGlobal(box->pos()).x());
            container->setGeometry(x, container->y(), container->width(), container->height());
        }
    } else if (obj == m_contentWidget && e->type() == QEvent::Resize) {
        qInfo() << " Resize " << m_contentWidget->objectName() << m_contentWidget->size();
        // 100 by 30 is the size Qt gives a child widget before anything lays it out. Following it
        // would shrink the dialog to that size; any other size becomes the dialog's fixed size.
        if (m_contentWidget->size() != QSize(100, 30)) {
            const QSize s = m_contentWidget->size();
            setMinimumSize(s);
            setMaximumSize(s);
            resize(s);
            qInfo() << " Resize " << objectName() << size();
        }
    }
    return QDialog::eventFilter(obj, e);
}

void QVDialog::mousePressEvent(QMouseEvent *e)
{
    QApplication::setActiveWindow(this);
    if (QApplication::activeWindow() != nullptr) {
        qInfo() << "current activationName " << QApplication::activeWindow()->objectName();
    }
    if (e->button() == Qt::LeftButton) {
        m_dragging = true;
        // The distance from the window's corner to the pointer stays constant during a drag.
        // Pressed at (500, 300) with the window at (400, 200), it is (100, 100), so a pointer at
        // (620, 310) puts the window at (520, 210).
        m_dragOffset = e->screenPos().toPoint() - pos();
    }
}

void QVDialog::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_dragging) {
        return;
    }
    // Rescale between the two moves so the window takes the new screen's factor as it crosses.
    const QPoint to = e->screenPos().toPoint() - m_dragOffset;
    move(to);
    resizeWindow();
    move(to);
}

void QVDialog::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_dragging = false;
    }
}

// Sets up the frameless shell. Call it before saveChildrenInfo, so that margins changed here are
// recorded and not overwritten by the form's old ones at the first rescale, and before show(),
// since setWindowFlags hides a visible window.
void QVDialog::initWindows(QWidget *content, QLayout *outer)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    if (vyra::component::TranslucentWindowsSupported()) {
        setAttribute(Qt::WA_TranslucentBackground);
        if (content != nullptr) {
            // The effect belongs to content, which deletes it. With no offset, the blur spreads
            // evenly on all sides.
            auto *shadow = new (std::nothrow) QGraphicsDropShadowEffect(content);
            if (shadow != nullptr) {
                shadow->setOffset(0, 0);
                shadow->setColor(Qt::gray);
                shadow->setBlurRadius(10);
                content->setGraphicsEffect(shadow);
            }
        }
    } else {
        setStyleSheet(QStringLiteral("QWidget{border-radius: 0px;}"));
        if (outer != nullptr) {
            // One pixel is left free for the edge that paintEvent draws around an opaque window.
            outer->setContentsMargins(1, 1, 1, 1);
        }
    }
    if (QWidget *head = findChild<QWidget *>(QStringLiteral("widgetHead"))) {
        head->show();
    }
    if (QWidget *macHead = findChild<QWidget *>(QStringLiteral("widgetMacHead"))) {
        macHead->hide();
    }
    m_contentWidget = content;
    m_outerLayout = outer;
    vyra::component::FollowCardShape(this, content);
}

// Sets up the shell with a native title bar: the form's own header gives way to widgetMacHead, and
// the margins around the content are removed from layout and window size alike.
void QVDialog::initMac(QWidget *content, QLayout *outer)
{
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
    if (objectName() != QLatin1String("MainWindow")) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    setWindowFlags(flags);
    // The selector by object name keeps the white background from spreading to the children, so
    // the dialog must have its name by now.
    setStyleSheet(QString("#%1{background-color: #FFFFFF;}").arg(objectName()));
    if (content != nullptr) {
        content->setStyleSheet(QStringLiteral("border-radius: 0px;"));
    }
    setWindowTitle(QStringLiteral(" "));
    if (QWidget *head = findChild<QWidget *>(QStringLiteral("widgetHead"))) {
        head->hide();
    }
    if (QWidget *macHead = findChild<QWidget *>(QStringLiteral("widgetMacHead"))) {
        macHead->show();
    }
    m_outerLayout = outer;
    QMargins margins;
    if (outer != nullptr) {
        margins = outer->contentsMargins();
        outer->setContentsMargins(0, 0, 0, 0);
    }
    m_contentWidget = content;
    if (content != nullptr) {
        content->installEventFilter(this);
    }
    // The maximum size is the base, so it must hold the form's design size at this point. With 420
    // by 300 and margins of 10 all round, the window is fixed at 400 by 280.
    const QSize fixed(maximumWidth() - (margins.left() + margins.right()),
                      maximumHeight() - (margins.top() + margins.bottom()));
    setMaximumSize(fixed);
    setMinimumSize(fixed);
    qInfo() << objectName() << minimumSize() << maximumSize();
}

// Gives the box a list view of its own and turns its popup into a frameless window. The box owns
// the view; nothing is done for a null box.
void QVDialog::genCoustomComboxView(QComboBox *box)
{
    if (box == nullptr) {
        return;
    }
    auto *view = new (std::nothrow) QListView(box);
    if (view == nullptr) {
        return;
    }
    box->setView(view);
    view->setObjectName(QStringLiteral("boxView"));
    // setView has moved the view into the popup's container, so its parent is now that container
    // and not the box passed to its constructor.
    QWidget *container = view->parentWidget();
    if (container == nullptr) {
        return;
    }
    container->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::NoDropShadowWindowHint);
    if (container->layout() != nullptr && container->layout()->indexOf(view) < 0) {
        container->layout()->addWidget(view);
    }
    // eventFilter looks for this name to place the popup when it is shown; changing one without
    // the other stops the placement.
    container->setObjectName(QStringLiteral("ParentBox"));
    container->installEventFilter(this);
    // The popup's widgets come after the dialog recorded its children; unrecorded they would
    // collapse to nothing at the next rescale.
    RecordUnrecorded(container);
}

// Returns the centre in the dialog's own coordinates. Content still at its initial size says
// nothing useful, so the dialog's rectangle is used instead.
QPoint QVDialog::getWindowCenter()
{
    if (m_contentWidget != nullptr && m_contentWidget->size() == QSize(100, 30)) {
        const QRect r = rect();
        return QPoint((r.right() - r.left()) / 2, (r.bottom() - r.top()) / 2);
    }
    const QRect r = m_contentWidget != nullptr ? m_contentWidget->rect() : rect();
    int left = 0;
    int top = 0;
    if (m_outerLayout != nullptr) {
        left = m_outerLayout->contentsMargins().left();
        top = m_outerLayout->contentsMargins().top();
    }
    // right() is left plus width minus one: content 400 wide gives 199, and a left margin of 10
    // makes it 209.
    return QPoint(left + (r.right() - r.left()) / 2, top + (r.bottom() - r.top()) / 2);
}

// Returns the centre of the monitor that holds the middle of this window, in global coordinates; a
// 1920 by 1080 monitor at the origin gives (959, 539). The primary screen's virtual geometry steps
// in when no monitor area is found.
QPoint QVDialog::getDesktopCenter()
{
    const QRect g = geometry();
    const QPoint centre((g.left() + g.right()) / 2, (g.top() + g.bottom()) / 2);
    // A window not shown yet still stands where it was made (0, 0), which says nothing of where
    // the user looks: it opens on the primary monitor.
    QRect area = isVisible() ? vyra::component::MonitorAreaAt(centre) : vyra::component::PrimaryMonitorArea();
    if (area.isEmpty()) {
        if (QScreen *primary = QGuiApplication::primaryScreen()) {
            area = primary->virtualGeometry();
        }
    }
    return QPoint((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
}

// Estimates lines by dividing the text's width, measured as one run, by the label's width and
// rounding up: 450 over 200 gives 3, 400 over 200 gives 2. Word breaks are not considered.
int QVDialog::getTextLinesForLabel(QLabel *label, QString text)
{
    qInfo() << "getTextLinesForLabel";
    if (label == nullptr || text.isEmpty()) {
        return 1;
    }
    const int width = label->width();
    if (width <= 0) {
        return 1; // a label never laid out has no lines to count
    }
    const int advance = QFontMetrics(label->font()).horizontalAdvance(text);
    const int lines = advance / width + (advance % width > 0 ? 1 : 0);
    qInfo() << " label  lines : " << lines;
    return lines;
}

// Fits a widget's height to its layout and then climbs to the parent, which may need to change in
// turn. The climb ends at a widget without a layout, at one that already fits, or at the dialog
// itself unless that is MainWindow.
void QVDialog::updateWidget(QWidget *w)
{
    if (w == nullptr) {
        return;
    }
    if (objectName() != QLatin1String("MainWindow") && w->objectName() == objectName()) {
        return;
    }
    QLayout *layout = w->layout();
    if (layout == nullptr) {
        return;
    }
    const int h = layout->sizeHint().height();
    const QMargins m = layout->contentsMargins();
    if (w->height() != m.top() + h + m.bottom()) {
        w->setGeometry(w->x(), w->y(), w->width(), h);
        updateWidget(w->parentWidget());
    }
}

void QVDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!testAttribute(Qt::WA_TranslucentBackground) && m_outerLayout != nullptr) {
        // Without a compositing manager the window is opaque: what the content leaves free is
        // white like the content, inside a thin edge, so no band of the window's own colour
        // shows above or below the rows.
        painter.fillRect(rect(), QColor(0xFF, 0xFF, 0xFF));
        painter.setPen(QColor(0xD9, 0xD9, 0xD9));
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height; without the reduction the right and bottom edges would fall outside the window.
        // Antialiasing is switched on only afterwards, which keeps this line sharp.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameWindow, &opt, &painter, this);
}

// Rescales before the shape is computed, so ShapeToCard works on the content at its new size.
void QVDialog::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    resizeWindow();
    vyra::component::ShapeToCard(this, m_contentWidget);
}

void QVDialog::showEvent(QShowEvent *e)
{
    setAttribute(Qt::WA_Mapped, true);
    QWidget::showEvent(e);
    vyra::component::ShapeToCard(this, m_contentWidget);
}
