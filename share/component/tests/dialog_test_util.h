// What the dialog tests share: a styled dialog with one widget of every kind the rescale treats
// (placed by hand, so their geometry is what the passes set), and a catcher of the toolkit's
// log lines.
#ifndef VYRA_SHARE_DIALOG_TEST_UTIL_H
#define VYRA_SHARE_DIALOG_TEST_UTIL_H

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStringList>

#include "QVDialog.h"
#include "qvdialog_internal.h"

namespace vyra::test {

// The dialog's protected state and passes, for the tests.
class SampleDialog : public QVDialog {
public:
    // Every child gets the dialog, or a host widget inside it, as its parent. Qt therefore deletes
    // them with the dialog, and the public pointers below must not be used after that.
    explicit SampleDialog(QWidget *parent = nullptr) : QVDialog(parent)
    {
        setObjectName(QStringLiteral("SampleDialog"));
        resize(420, 300);
        grid = new QWidget(this);
        grid->setObjectName(QStringLiteral("gridHost"));
        grid->setGeometry(0, 0, 100, 100);
        // The layouts hold no items, so their margins and spacing can be read back without any
        // widget being moved by them.
        gridLayout = new QGridLayout(grid);
        gridLayout->setContentsMargins(6, 6, 6, 6);
        gridLayout->setHorizontalSpacing(6);
        gridLayout->setVerticalSpacing(6);
        boxHost = new QWidget(this);
        boxHost->setGeometry(0, 100, 100, 40);
        boxLayout = new QHBoxLayout(boxHost);
        boxLayout->setContentsMargins(6, 6, 6, 6);
        boxLayout->setSpacing(6);

        iconButton = Make<QPushButton>("iconButton", QRect(10, 150, 80, 30), 14);
        QPixmap pm(16, 16);
        pm.fill(Qt::red);
        iconButton->setIcon(QIcon(pm));
        iconButton->setIconSize(QSize(16, 16));
        roundButton = Make<QPushButton>("roundButton", QRect(100, 150, 80, 30), 14);
        roundButton->setIcon(QIcon(pm));
        roundButton->setIconSize(QSize(16, 16));
        // Apart from its name and position, this property is all that sets the button apart from
        // iconButton. A different result for the two after a pass comes from it.
        roundButton->setProperty("RADIOBTN", 10);
        // A size of 0 tells Make to leave the font alone, so this button keeps the one it
        // inherits.
        plainButton = Make<QPushButton>("plainButton", QRect(190, 150, 80, 30), 0);
        check = Make<QCheckBox>("check", QRect(10, 190, 100, 20), 12);
        radio = Make<QRadioButton>("radio", QRect(120, 190, 100, 20), 0);
        combo = Make<QComboBox>("combo", QRect(230, 190, 100, 24), 14);
        combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
        slider = Make<QSlider>("slider", QRect(100, 50, 200, 20), 0);
        // QSlider starts out vertical, so the horizontal one has to be turned explicitly.
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(0, 200);
        // The value sits in the middle of the range 0 to 200, so the handle has room on both
        // sides.
        slider->setValue(100);
        vslider = Make<QSlider>("vslider", QRect(390, 10, 20, 100), 0);
        vslider->setOrientation(Qt::Vertical);
        label = Make<QLabel>("label", QRect(10, 220, 120, 20), 12);
        label->setContentsMargins(4, 4, 4, 4);
        oddLabel = Make<QLabel>("oddLabel", QRect(140, 220, 120, 20), 12);
        // Uneven margins show which side was scaled and how fractions end: at a rate of 1.5, 10
        // gives 15 but 5 gives 7.5.
        oddLabel->setContentsMargins(10, 0, 5, 0);
        pointLabel = new QLabel(this);
        pointLabel->setObjectName(QStringLiteral("pointLabel"));
        pointLabel->setGeometry(270, 220, 100, 20);
        // Built by hand because Make sets pixel sizes. A font sized in points reports a
        // pixelSize() of -1, which makes it a case of its own for code that scales pixel sizes.
        QFont pf = pointLabel->font();
        pf.setPointSize(11);
        pointLabel->setFont(pf);
        edit = Make<QLineEdit>("edit", QRect(10, 250, 120, 24), 13);
        unbounded = Make<QWidget>("unbounded", QRect(140, 250, 50, 20), 0);
        // Only the minimum is set, so the maximum stays at Qt's "no limit" value.
        unbounded->setMinimumSize(10, 8);
    }

    // Creates a child of the dialog at a fixed place, outside any layout. The object name is what
    // findChild and style sheets go by. The font is copied, changed and set again because font()
    // returns a const reference.
    template <class W>
    W *Make(const char *name, const QRect &geometry, int fontPx)
    {
        auto *w = new W(this);
        w->setObjectName(QLatin1String(name));
        w->setGeometry(geometry);
        if (fontPx > 0) {
            QFont f = w->font();
            f.setPixelSize(fontPx);
            w->setFont(f);
        }
        return w;
    }

    // These accessors only read the base class's protected state, so a test can watch a pass
    // without changing its course.
    double AppliedRate() const { return m_appliedRate; }
    bool Dragging() const { return m_dragging; }
    QWidget *Content() const { return m_contentWidget; }

    QWidget *grid;
    QGridLayout *gridLayout;
    QWidget *boxHost;
    QHBoxLayout *boxLayout;
    QPushButton *iconButton;
    QPushButton *roundButton;
    QPushButton *plainButton;
    QCheckBox *check;
    QRadioButton *radio;
    QComboBox *combo;
    QSlider *slider;
    QSlider *vslider;
    QLabel *label;
    QLabel *oddLabel;
    QLabel *pointLabel;
    QLineEdit *edit;
    QWidget *unbounded;
};

// Sets the rescale's rate for the life of the object.
class RateSeam {
public:
    explicit RateSeam(double rate) { vyra::component::QVDialogRateSeamForTest(rate); }
    // The end of life sets 0.0, not the rate that stood before. Objects must therefore not be
    // nested: the inner one would end the outer one's rate too.
    ~RateSeam() { vyra::component::QVDialogRateSeamForTest(0.0); }
    void Set(double rate) { vyra::component::QVDialogRateSeamForTest(rate); }
};

// Collects the toolkit's log lines while it lives.
class QtLogCatcher {
public:
    // The former handler is kept so that the destructor can put it back. Until then lines go to
    // this object and are not passed on.
    QtLogCatcher() { previous_ = qInstallMessageHandler(&QtLogCatcher::Handle); Instance() = this; }
    ~QtLogCatcher()
    {
        qInstallMessageHandler(previous_);
        Instance() = nullptr;
    }
    bool Contains(const QString &part) const
    {
        // Qt may log from any thread, so reading the list takes the same lock as the handler. The
        // lock is mutable because this method is const.
        QMutexLocker hold(&lock_);
        for (const QString &l : lines_) {
            if (l.contains(part)) {
                return true;
            }
        }
        return false;
    }
    QStringList Lines() const
    {
        QMutexLocker hold(&lock_);
        // The list is returned by value while the lock is held, so the caller can walk it while
        // further lines arrive.
        return lines_;
    }

private:
    // Qt's message handler is a plain function with no user data, so it finds its object through
    // this one pointer. That allows a single catcher at a time; a second would take over the lines
    // of the first.
    static QtLogCatcher *&Instance()
    {
        static QtLogCatcher *instance = nullptr;
        return instance;
    }
    // Severity and source are ignored: a debug line and a warning are collected alike. With no
    // catcher registered the line is dropped.
    static void Handle(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (QtLogCatcher *c = Instance()) {
            QMutexLocker hold(&c->lock_);
            c->lines_ << msg;
        }
    }
    QtMessageHandler previous_;
    mutable QMutex lock_;
    QStringList lines_;
};

}  // namespace vyra::test

#endif
