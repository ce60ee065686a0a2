/* The height a window's content needs at its current width. Without a compositing manager the
 * windows drop the spacer under their content and fix their height to it; by then the layout has
 * stretched the content over the whole window (and Qt never adjusts a window whose layout can grow
 * vertically below 100 px), so the content's current height is the window's, not its own. */
#ifndef CORVALINK_AIDS_CONTENT_FIT_H
#define CORVALINK_AIDS_CONTENT_FIT_H

class QDialog;
class QLayout;
class QWidget;

/* Whether windows are drawn translucent here (the client configuration's answer). */
bool TranslucentWindows();

/* Shows a window. Without translucency its height is first fixed to the content's height plus
 * the outer layout's top and bottom margins (logged before and after). The layout is run first: a
 * window shown for the first time has never been laid out, and its content still has the default
 * child size. */
void ShowFitted(QDialog &dialog, QWidget *content, QLayout *outer);

/* What the content's layout asks for at its current width (word-wrapped labels grow with their
 * text), never below the content's minimum height. */
int ContentHeightForWidth(const QWidget &content);

/* Fixes a window without translucency to its content: its current width and the content's own
 * height plus the outer layout's top and bottom margins; logs both sizes. The layout is run first,
 * so the content is measured at its real width also before the window's first show. */
void FixHeightToContent(QWidget &window, const QWidget &content, QLayout &outer);

#endif
