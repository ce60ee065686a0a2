/* A map of the program's windows and controls for the road tests and for automation: when the
 * environment names a file in CORVALINK_WIDGET_MAP, the program keeps that file up to date with
 * one line per top-level window on the screen (shown, and not taken off the screen by the desktop
 * as a minimised window is) and per visible named button, list box or label with a text in it,
 *     window <TAB> object name <TAB> x <TAB> y <TAB> width <TAB> height <TAB> enabled <TAB> state <TAB> text
 *     <TAB> picture
 * in screen coordinates (a window's own line has "-" as its object name). The state is 1 or 0 for
 * a button that can be ticked, a list box's chosen row, "label" for a label, "-" otherwise; the
 * text is the button's, the label's, the list box's chosen text or the window's title, tabs and
 * line ends made spaces; the
 * picture is the file name of the first image the widget's style sheet names, "-" for none. The
 * file is replaced whole after the events of a pass have been handled, so a reader never sees
 * half of it; a label's new text shows once its window next changes (a page turned, a row shown). */
#ifndef CORVALINK_WIDGET_MAP_H
#define CORVALINK_WIDGET_MAP_H

class QApplication;

namespace vyra {
namespace client {

/* Starts keeping the map when CORVALINK_WIDGET_MAP is set; otherwise does nothing. */
void InstallWidgetMap(QApplication &app);

} // namespace client
} // namespace vyra

#endif
