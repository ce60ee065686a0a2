/*
 * Sets up a text browser to pass for a label and, after the base class has handled a mouse
 * release, looks up the text under the pointer to decide whether to emit the signal.
 */
#include "RichLabel.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

RichLabel::RichLabel(QWidget *parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setReadOnly(true);
    setOpenLinks(true);
    setOpenExternalLinks(true);
    setMinimumWidth(360);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setCursor(Qt::ArrowCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("background:transparent"));
    // With no interaction allowed, links are not followed although both link settings above are
    // on; a user of the label can enable them through these flags.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setMouseTracking(true);
    setAlignment(Qt::AlignTop);
    setObjectName(QStringLiteral("MyRichLabel"));
}

void RichLabel::mouseReleaseEvent(QMouseEvent *e)
{
    // The view follows the link first (when links are accessible), then the click is reported.
    QTextBrowser::mouseReleaseEvent(e);
    const QTextCursor cursor = cursorForPosition(e->localPos().toPoint());
    if (cursor.charFormat().isAnchor()) {
        emit signalRichTextClicked();
    }
}

void RichLabel::mouseMoveEvent(QMouseEvent *e)
{
    viewport()->setCursor(Qt::ArrowCursor);
    QTextBrowser::mouseMoveEvent(e);
}
