// Draws the client's pictures into a folder, the same bytes on every run, and writes the
// resource list that compiles them in under ":/image/images/".
//
//   vyra_picture_gen <output folder>
//
// Each picture is drawn from its name, size and content alone: simple vector shapes in the
// client's colours. Text (question marks, the wordmark, the "P2P" badge) is drawn as glyph
// outlines of one fixed family, so no font hinting depends on the screen.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Turns a table of named drawing recipes into PNG files, one icon file and the list images.qrc. A
// recipe is a Draw closure that gets a painter and a size in points, and recipes nest: RedDot,
// Round and Plate take another one and paint around, under or over it. main gives each row of
// Pictures() a fresh transparent image, draws it, saves it and only then adds its name to the
// list; names in kTwiceDense go through this twice. The icon file follows, and the list is written
// last, so a failure on the way leaves no new list behind. A QGuiApplication must exist before the
// drawing, since Text needs fonts.
const QColor kGrey(0x66, 0x66, 0x66);
const QColor kBlue(0x0D, 0x94, 0xFF);
const QColor kDarkBlue(0x0A, 0x76, 0xCC);
const QColor kRed(0xF3, 0x4B, 0x4B);
const QColor kLightGrey(0xCC, 0xCC, 0xCC);

using Draw = std::function<void(QPainter &, double w, double h)>;

struct Picture {
    // Only a pointer is kept, so the text must outlive the table: a literal, or the static names
    // of the loading frames. It is the file name as written, ending included.
    const char *name;
    // In points, not pixels: a 24 by 24 row listed in kTwiceDense also gives a file of 48 by 48
    // pixels.
    int width;
    int height;
    // Called once per density with the same width and height; it gets a painter in its default
    // state.
    Draw draw;
};

// Round caps reach half the width past the end points: at 60 points a line drawn with h / 15 is 4
// wide and 2 longer at both ends.
QPen Pen(const QColor &c, double width)
{
    QPen p(c, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

void Text(QPainter &p, const QRectF &box, const QString &text, const QColor &c, bool bold = true)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(bold);
    // Only a working size, since the outline is scaled to the box afterwards.
    f.setPixelSize(100);
    QPainterPath path;
    path.addText(0, 0, f, text);
    const QRectF b = path.boundingRect();
    // Divides by the outline's size, so the text must have a visible outline; an empty string
    // would give a zero box.
    const double s = std::min(box.width() / b.width(), box.height() / b.height());
    QTransform t;
    // The steps act on the path in reverse order: its centre goes to the origin, is scaled there
    // and then lands on the centre of the box. Scaling first would move text whose outline does
    // not lie around the origin.
    t.translate(box.center().x(), box.center().y());
    t.scale(s, s);
    t.translate(-b.center().x(), -b.center().y());
    // Paints with the colour given here, so the painter's pen and brush are neither used nor
    // changed.
    p.fillPath(t.map(path), c);
}

Draw MenuLines(QColor c)
{
    // The colour is captured by value because the closure outlives this call; the other recipes do
    // the same.
    return [c](QPainter &p, double w, double h) {
        p.setPen(Pen(c, h / 15));
        // Gives lines at 0.37, 0.5 and 0.63 of the height, so at 60 points 22.2, 30 and 37.8.
        for (int i = -1; i <= 1; ++i) {
            p.drawLine(QPointF(w * 0.3, h * 0.5 + i * h * 0.13), QPointF(w * 0.7, h * 0.5 + i * h * 0.13));
        }
    };
}

// Paints the dot over the finished picture. The wrapped recipe must leave the painter's origin
// where it was: RedDot sets its own pen and brush but no transform, so wrapping a recipe like
// Chevron, which moves and turns the painter, would displace the dot.
Draw RedDot(Draw under)
{
    return [under](QPainter &p, double w, double h) {
        under(p, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        // At 80 points the centre is (64, 16) and the radius 8, at 40 points (32, 8) and 4, so the
        // dot keeps its share of the button.
        p.drawEllipse(QPointF(w * 0.8, h * 0.2), w * 0.1, h * 0.1);
    };
}

// A speech bubble with three dots: someone to talk to.
Draw Chat(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        p.setPen(Pen(c, w / 16));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(w * 0.18, h * 0.22, w * 0.64, h * 0.44), w * 0.1, h * 0.1);
        // The tail hangs from the bubble's lower edge at 0.22 + 0.44 = 0.66 of the height; moving
        // the bubble means moving these end points too.
        p.drawLine(QPointF(w * 0.34, h * 0.66), QPointF(w * 0.28, h * 0.8));
        p.drawLine(QPointF(w * 0.28, h * 0.8), QPointF(w * 0.48, h * 0.66));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        for (int i = -1; i <= 1; ++i) {
            // Dots at 0.36, 0.5 and 0.64 of the width.
            p.drawEllipse(QPointF(w * 0.5 + i * w * 0.14, h * 0.44), w * 0.045, h * 0.045);
        }
    };
}

Draw Bar(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        p.setPen(Pen(c, h / 15));
        p.drawLine(QPointF(w * 0.3, h * 0.5), QPointF(w * 0.7, h * 0.5));
    };
}

Draw Cross(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        p.setPen(Pen(c, h / 15));
        p.drawLine(QPointF(w * 0.32, h * 0.32), QPointF(w * 0.68, h * 0.68));
        p.drawLine(QPointF(w * 0.68, h * 0.32), QPointF(w * 0.32, h * 0.68));
    };
}

// With dot set, a red mark goes over the ring's upper right part.
Draw Question(QColor c, bool dot)
{
    return [c, dot](QPainter &p, double w, double h) {
        p.setPen(Pen(c, w / 14));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(w * 0.1, h * 0.1, w * 0.8, h * 0.8));
        Text(p, QRectF(w * 0.3, h * 0.25, w * 0.4, h * 0.5), QStringLiteral("?"), c);
        if (dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(kRed);
            // Centre and radius are chosen to touch the picture's top and right edges without
            // being cut: 0.85 + 0.15 is the full width, and at 20 points the dot is centred at
            // (17, 3) with radius 3.
            p.drawEllipse(QPointF(w * 0.85, h * 0.15), w * 0.15, h * 0.15);
        }
    };
}

// A magnifying glass over a pulse line: the connection looked into.
Draw Diagnose(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        p.setPen(Pen(c, w / 14));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(w * 0.44, h * 0.44), w * 0.27, h * 0.27);
        // Starts just outside the glass: its rim on the diagonal lies at about 0.44 + 0.27 * 0.71
        // = 0.63.
        p.drawLine(QPointF(w * 0.64, h * 0.64), QPointF(w * 0.84, h * 0.84));
        p.setPen(Pen(c, w / 20));
        // Stays between 0.26 and 0.62 of the width, inside the glass that spans 0.17 to 0.71.
        const QPointF pulse[] = {{w * 0.26, h * 0.46}, {w * 0.36, h * 0.46}, {w * 0.41, h * 0.32},
                                 {w * 0.48, h * 0.58}, {w * 0.53, h * 0.42}, {w * 0.62, h * 0.42}};
        // The count must match the array above.
        p.drawPolyline(pulse, 6);
    };
}

// A ringed "i": what this program is.
Draw Info(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        p.setPen(Pen(c, w / 14));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(w * 0.1, h * 0.1, w * 0.8, h * 0.8));
        // From here the shapes are filled, not outlined: the dot and the stem of the letter.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(w * 0.5, h * 0.3), w * 0.06, h * 0.06);
        p.drawRoundedRect(QRectF(w * 0.45, h * 0.42, w * 0.1, h * 0.34), w * 0.03, h * 0.03);
    };
}

// Draws an arrow head around the middle of the picture and turns it as asked. Painter angles run
// clockwise because y grows downwards, so 90 points down and 180 left.
Draw Chevron(QColor c, double angleDeg)
{
    return [c, angleDeg](QPainter &p, double w, double h) {
        // Moves the origin for good; this is harmless because the painter serves a single picture
        // and nothing is drawn after the chevron.
        p.translate(w / 2, h / 2);
        p.rotate(angleDeg); // 0 points right
        // At 48 points the pen is 4 wide; the floor of 1.5 takes over below 18 points, where a
        // twelfth of the height would get too thin.
        p.setPen(Pen(c, std::max(1.5, h / 12)));
        QPainterPath path;
        path.moveTo(-w * 0.1, -h * 0.22);
        path.lineTo(w * 0.12, 0);
        path.lineTo(-w * 0.1, h * 0.22);
        p.drawPath(path);
    };
}

// Built from shares of the size alone, with no fixed widths, because the same recipe is drawn at
// 1024 points for a picture and from 16 to 256 for the icon file.
Draw Logo()
{
    return [](QPainter &p, double w, double h) {
        // Runs from top to bottom of the picture, in the painter's points.
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, QColor(0x3C, 0xAE, 0xFF));
        g.setColorAt(1, kDarkBlue);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(w * 0.06, h * 0.06, w * 0.88, h * 0.88), w * 0.2, h * 0.2);
        p.setPen(Pen(Qt::white, w * 0.05));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(w * 0.25, h * 0.3, w * 0.5, h * 0.32), w * 0.03, h * 0.03);
        p.drawLine(QPointF(w * 0.4, h * 0.72), QPointF(w * 0.6, h * 0.72));
    };
}

// A code card: a badge with sound waves (heard by ultrasound), "P2P" (found nearby) or both.
Draw Card(bool wave, bool p2p)
{
    // Unlike most recipes here this one uses fixed points for badge, bars and corners, laid out
    // for the 220 by 116 cards; another size would leave the badge in the upper left corner at the
    // same size.
    return [wave, p2p](QPainter &p, double w, double h) {
        p.setPen(Pen(kBlue, 2));
        p.setBrush(QColor(0xE6, 0xF3, 0xFF));
        p.drawRoundedRect(QRectF(2, 2, w - 4, h - 4), 12, 12);
        QRectF badge(10, 10, 44, 24);
        if (wave) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRoundedRect(badge, 8, 8);
            p.setPen(Pen(Qt::white, 2));
            for (int i = 0; i < 5; ++i) {
                // Five bars at x 20, 26, 32, 38 and 44 around y 22, reaching 4 and 7 points up and
                // down in turn.
                const double x = badge.left() + 10 + i * 6;
                const double half = (i % 2 ? 7 : 4);
                p.drawLine(QPointF(x, badge.center().y() - half), QPointF(x, badge.center().y() + half));
            }
            // Makes room for the second badge: the first spans x 10 to 54, so the next starts at
            // 60. Without a wave badge "P2P" takes the first place.
            badge.translate(50, 0);
        }
        if (p2p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRoundedRect(badge, 8, 8);
            // Leaves 32 by 14 points of the 44 by 24 badge for the letters.
            Text(p, badge.adjusted(6, 5, -6, -5), QStringLiteral("P2P"), Qt::white);
        }
    };
}

// Draws a large screen behind a small laptop, and with sharing a sound wave on both.
Draw Screens(bool sharing)
{
    return [sharing](QPainter &p, double w, double h) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        const QRectF big(w * 0.3, h * 0.08, w * 0.62, h * 0.62);
        p.drawRoundedRect(big, 8, 8);
        p.setBrush(QColor(0x33, 0x33, 0x33));
        const QRectF lid(w * 0.08, h * 0.45, w * 0.34, h * 0.38);
        p.drawRoundedRect(lid, 6, 6);
        p.drawRect(QRectF(w * 0.04, h * 0.83, w * 0.42, h * 0.05));
        p.setBrush(QColor(0xDD, 0xEF, 0xFF));
        // The inset is fixed at 8 points. At 56 points, the size of the permission buttons, the
        // lid is about 19 by 21.3 and a display of 3 by 5.3 remains; much smaller pictures would
        // leave nothing.
        const QRectF small = lid.adjusted(8, 8, -8, -8);
        p.drawRect(small);
        if (sharing) {
            // These fixed insets need a large picture. At 600 by 232 the big screen is 372 wide
            // and keeps 312; at 56 points it would be under 35 wide and 30 off both sides would
            // turn it negative. The table asks for the wave at 600 by 232 only.
            for (const QRectF &r : {big.adjusted(30, 30, -30, -30), small.adjusted(6, 6, -6, -6)}) {
                p.setPen(Pen(Qt::white, r.height() / 10));
                for (int i = 0; i < 5; ++i) {
                    // Bars at 0.2, 0.35, 0.5, 0.65 and 0.8 of the inner width, short and tall in
                    // turn.
                    const double x = r.left() + r.width() * (0.2 + i * 0.15);
                    const double half = r.height() * (i % 2 ? 0.35 : 0.2);
                    p.drawLine(QPointF(x, r.center().y() - half), QPointF(x, r.center().y() + half));
                }
            }
        }
    };
}

Draw CheckBox(bool checked)
{
    return [checked](QPainter &p, double w, double h) {
        // Both states use the same box, so toggling does not move the outline.
        const QRectF box(w * 0.1, h * 0.1, w * 0.8, h * 0.8);
        if (checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRoundedRect(box, w * 0.15, h * 0.15);
            p.setPen(Pen(Qt::white, w / 10));
            QPainterPath tick;
            tick.moveTo(w * 0.28, h * 0.5);
            tick.lineTo(w * 0.45, h * 0.66);
            tick.lineTo(w * 0.73, h * 0.36);
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            p.setPen(Pen(QColor(0xB7, 0xB7, 0xB7), w / 16));
            p.setBrush(Qt::white);
            p.drawRoundedRect(box, w * 0.15, h * 0.15);
        }
    };
}

Draw Sliders(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        for (int i = 0; i < 3; ++i) {
            // Tracks at 0.3, 0.5 and 0.7 of the height with knobs at 0.35, 0.5 and 0.65 of the
            // width, stepping down to the right.
            const double y = h * (0.3 + i * 0.2);
            p.setPen(Pen(c, h / 20));
            p.drawLine(QPointF(w * 0.2, y), QPointF(w * 0.8, y));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QPointF(w * (0.35 + 0.15 * i), y), w * 0.06, h * 0.06);
        }
    };
}

Draw Mirror(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        p.setPen(Pen(c, w / 30));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(w * 0.12, h * 0.28, w * 0.3, h * 0.44), 6, 6);
        p.drawRoundedRect(QRectF(w * 0.58, h * 0.28, w * 0.3, h * 0.44), 6, 6);
        p.drawLine(QPointF(w * 0.5, h * 0.2), QPointF(w * 0.5, h * 0.8));
    };
}

// A symbol in a white circle with a blue halo; crossed out in red when off.
Draw Round(Draw symbol, bool off)
{
    // Paints halo, white disc, symbol and stroke in that order; each covers the one before.
    return [symbol, off](QPainter &p, double w, double h) {
        QRadialGradient halo(w / 2, h / 2, w / 2);
        // The fade starts where the disc ends: the disc's radius is 0.35 of the width, which is
        // 0.7 of the halo's radius of half the width. Changing one means changing the other, or a
        // gap or a hard ring shows.
        halo.setColorAt(0.7, QColor(0x0D, 0x94, 0xFF, 90));
        halo.setColorAt(1.0, QColor(0x0D, 0x94, 0xFF, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QRectF(0, 0, w, h));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(w * 0.15, h * 0.15, w * 0.7, h * 0.7));
        // The symbol gets the whole picture's size, not the disc's, so its own shares must keep it
        // inside the range from 0.15 to 0.85.
        symbol(p, w, h);
        if (off) {
            p.setPen(Pen(kRed, w / 25));
            p.drawLine(QPointF(w * 0.32, h * 0.32), QPointF(w * 0.68, h * 0.68));
        }
    };
}

void MicSymbol(QPainter &p, double w, double h)
{
    p.setPen(Pen(kBlue, w / 30));
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(w * 0.44, h * 0.32, w * 0.12, h * 0.22), w * 0.06, w * 0.06);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock:
    // starting at 180 and running 180 further gives the lower half. Its lowest point is at 0.36 +
    // 0.24 = 0.6 of the height, where the stem begins.
    p.drawArc(QRectF(w * 0.38, h * 0.36, w * 0.24, h * 0.24), 180 * 16, 180 * 16);
    p.drawLine(QPointF(w * 0.5, h * 0.6), QPointF(w * 0.5, h * 0.68));
}

void CameraSymbol(QPainter &p, double w, double h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(w * 0.33, h * 0.4, w * 0.24, h * 0.2), w * 0.03, w * 0.03);
    QPolygonF lens;
    // The left side is shorter than the right, so the lens widens away from the body.
    lens << QPointF(w * 0.58, h * 0.47) << QPointF(w * 0.68, h * 0.41) << QPointF(w * 0.68, h * 0.59)
         << QPointF(w * 0.58, h * 0.53);
    p.drawPolygon(lens);
}

Draw Speaker(bool off)
{
    return [off](QPainter &p, double w, double h) {
        const QColor c(0x9B, 0x9E, 0xA9);
        QPolygonF body;
        body << QPointF(w * 0.15, h * 0.4) << QPointF(w * 0.3, h * 0.4) << QPointF(w * 0.48, h * 0.22)
             << QPointF(w * 0.48, h * 0.78) << QPointF(w * 0.3, h * 0.6) << QPointF(w * 0.15, h * 0.6);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(body);
        p.setPen(Pen(c, w / 16));
        p.setBrush(Qt::NoBrush);
        // The cross replaces the sound arcs, and the body stays the same in both states.
        if (off) {
            p.drawLine(QPointF(w * 0.6, h * 0.38), QPointF(w * 0.84, h * 0.62));
            p.drawLine(QPointF(w * 0.84, h * 0.38), QPointF(w * 0.6, h * 0.62));
        } else {
            // From 50 degrees below to 50 above three o'clock, so the arcs bulge away from the
            // speaker.
            p.drawArc(QRectF(w * 0.4, h * 0.35, w * 0.25, h * 0.3), -50 * 16, 100 * 16);
            p.drawArc(QRectF(w * 0.35, h * 0.22, w * 0.45, h * 0.56), -50 * 16, 100 * 16);
        }
    };
}

Draw Dot(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // One point of margin keeps the smoothed edge inside the image.
        p.drawEllipse(QRectF(1, 1, w - 2, h - 2));
    };
}

Draw Warning(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(w * 0.05, h * 0.05, w * 0.9, h * 0.9));
        // The box is narrow and tall so that the height decides the size of the mark.
        Text(p, QRectF(w * 0.4, h * 0.2, w * 0.2, h * 0.6), QStringLiteral("!"), Qt::white);
    };
}

// A screen outline with its number (1 to 3 shown for screen 0 to 2) or, for 3, a plus sign.
Draw Screen(QColor c, int which)
{
    return [c, which](QPainter &p, double w, double h) {
        p.setPen(Pen(c, h / 18));
        p.setBrush(QColor(0xF4, 0xF4, 0xF4));
        // Both corner radii come from the width; a share of each side would give oval corners on a
        // 192 by 108 picture.
        p.drawRoundedRect(QRectF(w * 0.08, h * 0.1, w * 0.84, h * 0.62), w * 0.03, w * 0.03);
        p.drawLine(QPointF(w * 0.38, h * 0.88), QPointF(w * 0.62, h * 0.88));
        p.drawLine(QPointF(w * 0.5, h * 0.72), QPointF(w * 0.5, h * 0.88));
        const QRectF label(w * 0.38, h * 0.2, w * 0.24, h * 0.42);
        // Screens are counted from 0 but labelled from 1, so 2 shows "3", while 3 is not a fourth
        // screen but the plus sign.
        Text(p, label, which == 3 ? QStringLiteral("+") : QString::number(which + 1), c);
    };
}

// Mirror tools: white line symbols on the dark tool bar; a dimmed variant when inert.
Draw House(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        p.setPen(Pen(c, w / 16));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(w * 0.25, h * 0.5);
        path.lineTo(w * 0.5, h * 0.27);
        path.lineTo(w * 0.75, h * 0.5);
        // Starts a second stroke, so the roof and the walls are not joined by a line.
        path.moveTo(w * 0.33, h * 0.45);
        path.lineTo(w * 0.33, h * 0.73);
        path.lineTo(w * 0.67, h * 0.73);
        path.lineTo(w * 0.67, h * 0.45);
        p.drawPath(path);
    };
}

Draw BackArrow(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        p.setPen(Pen(c, w / 16));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(w * 0.4, h * 0.3);
        path.lineTo(w * 0.27, h * 0.43);
        path.lineTo(w * 0.4, h * 0.56);
        path.moveTo(w * 0.27, h * 0.43);
        path.lineTo(w * 0.6, h * 0.43);
        // Two curves through the right edge at 0.75 turn the line back to the left, from 0.43 down
        // to 0.72 of the height.
        path.quadTo(w * 0.75, h * 0.43, w * 0.75, h * 0.57);
        path.quadTo(w * 0.75, h * 0.72, w * 0.6, h * 0.72);
        path.lineTo(w * 0.4, h * 0.72);
        p.drawPath(path);
    };
}

Draw Nib(QColor c)
{
    return [c](QPainter &p, double w, double h) {
        p.setPen(Pen(c, w / 16));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(w * 0.3, h * 0.7), QPointF(w * 0.68, h * 0.32));
        p.drawLine(QPointF(w * 0.3, h * 0.7), QPointF(w * 0.27, h * 0.76));
        p.drawLine(QPointF(w * 0.27, h * 0.76), QPointF(w * 0.35, h * 0.74));
        p.drawLine(QPointF(w * 0.6, h * 0.76), QPointF(w * 0.76, h * 0.76));
    };
}

Draw Finger(QColor c, bool crossed)
{
    return [c, crossed](QPainter &p, double w, double h) {
        p.setPen(Pen(c, w / 16));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(w * 0.5, h * 0.38), w * 0.1, h * 0.1);
        // Shares its centre with the fingertip circle and runs from 20 to 160 degrees, an arch
        // above the finger.
        p.drawArc(QRectF(w * 0.3, h * 0.18, w * 0.4, h * 0.4), 20 * 16, 140 * 16);
        p.drawLine(QPointF(w * 0.5, h * 0.38), QPointF(w * 0.5, h * 0.74));
        p.drawLine(QPointF(w * 0.5, h * 0.56), QPointF(w * 0.66, h * 0.6));
        p.drawLine(QPointF(w * 0.66, h * 0.6), QPointF(w * 0.66, h * 0.74));
        if (crossed) {
            p.setPen(Pen(kRed, w / 16));
            p.drawLine(QPointF(w * 0.28, h * 0.28), QPointF(w * 0.72, h * 0.76));
        }
    };
}

// Puts a filled ellipse the size of the picture under a symbol. The symbol starts without a pen
// and with the plate's colour as brush, so it must set its own pen before it draws lines.
Draw Plate(Draw symbol, QColor plate)
{
    return [symbol, plate](QPainter &p, double w, double h) {
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawEllipse(QRectF(0, 0, w, h));
        symbol(p, w, h);
    };
}

// Draws a white outline of the given kind on a dark tile; values other than 0 to 2 end in the key,
// which the table asks for with 3.
Draw Device(int kind)
{
    return [kind](QPainter &p, double w, double h) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x33, 0x33, 0x33));
        p.drawRoundedRect(QRectF(0, 0, w, h), w * 0.2, h * 0.2);
        p.setPen(Pen(Qt::white, w / 20));
        p.setBrush(Qt::NoBrush);
        switch (kind) {
        case 0: // a monitor
            p.drawRoundedRect(QRectF(w * 0.22, h * 0.28, w * 0.56, h * 0.36), 3, 3);
            p.drawLine(QPointF(w * 0.4, h * 0.74), QPointF(w * 0.6, h * 0.74));
            break;
        case 1: // a phone
            p.drawRoundedRect(QRectF(w * 0.36, h * 0.22, w * 0.28, h * 0.56), 4, 4);
            p.drawLine(QPointF(w * 0.46, h * 0.7), QPointF(w * 0.54, h * 0.7));
            break;
        case 2: // a touch board
            p.drawRoundedRect(QRectF(w * 0.2, h * 0.26, w * 0.6, h * 0.4), 3, 3);
            p.drawEllipse(QPointF(w * 0.5, h * 0.46), w * 0.06, h * 0.06);
            p.drawLine(QPointF(w * 0.5, h * 0.66), QPointF(w * 0.5, h * 0.76));
            break;
        default: // a key
            p.drawEllipse(QPointF(w * 0.36, h * 0.5), w * 0.1, h * 0.1);
            p.drawLine(QPointF(w * 0.46, h * 0.5), QPointF(w * 0.76, h * 0.5));
            p.drawLine(QPointF(w * 0.68, h * 0.5), QPointF(w * 0.68, h * 0.6));
            break;
        }
    };
}

// The turning wait sign: an open ring with a head, so a quarter turn shows.
void WaitSign(QPainter &p, double w, double h)
{
    p.setPen(Pen(kBlue, w / 10));
    p.setBrush(Qt::NoBrush);
    // Starts at twelve o'clock and runs 270 degrees counterclockwise to three o'clock, leaving the
    // upper right quarter open. The head drawn below sits on the start, which makes the direction
    // visible.
    p.drawArc(QRectF(w * 0.12, h * 0.12, w * 0.76, h * 0.76), 90 * 16, 270 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(w * 0.5, h * 0.12), w * 0.09, h * 0.09);
}

// The share button's waiting animation, "loading0.png" to "loading71.png": the wait sign a
// further 5 degrees round in each frame.
std::vector<Picture> WithLoadingFrames(std::vector<Picture> pictures)
{
    // 72 frames of 5 degrees make a full turn: the last stands at 355, so going back to frame 0 is
    // one more equal step.
    constexpr int kFrames = 72;
    // Static because the table keeps bare pointers into these byte arrays; as locals they would be
    // gone when the pictures are drawn. The list must not be changed after it is built.
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> n;
        for (int i = 0; i < kFrames; ++i) {
            n.push_back("loading" + QByteArray::number(i) + ".png");
        }
        return n;
    }();
    for (int i = 0; i < kFrames; ++i) {
        pictures.push_back({names[static_cast<size_t>(i)].constData(), 64, 64, [i](QPainter &p, double w, double h) {
                                // Turns the sign about the middle of the picture instead of its
                                // corner: the centre goes to the origin, is turned and goes back.
                                // Frame 18 stands at 90 degrees.
                                p.translate(w / 2, h / 2);
                                p.rotate(360.0 / kFrames * i);
                                p.translate(-w / 2, -h / 2);
                                WaitSign(p, w, h);
                            }});
    }
    return pictures;
}

const std::vector<Picture> &Pictures()
{
    // Built once, at the first call. A new picture needs just a row here; its name must be unique,
    // since a second row of the same name would overwrite the file and be listed twice.
    static const std::vector<Picture> pictures = WithLoadingFrames({
        {"15.png", 60, 60, MenuLines(kGrey)},
        {"14.png", 60, 60, MenuLines(kBlue)},
        {"13.png", 60, 60, MenuLines(kBlue)},
        {"menu_reddot.png", 80, 80, RedDot(MenuLines(kGrey))},
        {"menu_reddot_hover.png", 40, 40, RedDot(MenuLines(kBlue))},
        {"44.png", 60, 60, Bar(kGrey)},
        {"43.png", 60, 60, Bar(kBlue)},
        {"42.png", 60, 60, Bar(kBlue)},
        {"23.png", 60, 60, Cross(kGrey)},
        {"22.png", 60, 60, Cross(kBlue)},
        {"21.png", 60, 60, Cross(kBlue)},
        {"help.png", 20, 20, Question(kGrey, false)},
        {"helpHover.png", 20, 20, Question(kBlue, false)},
        {"help_tip.png", 20, 20, Question(kGrey, true)},
        {"101.png", 132, 20,
         [](QPainter &p, double w, double h) {
             // The wordmark is fitted into 128 by 16 points, two in from each edge.
             Text(p, QRectF(2, 2, w - 4, h - 4), QStringLiteral("Corvalink"), kLightGrey);
         }},
        {"100.png", 1024, 1024, Logo()},
        {"97.png", 32, 32, Chevron(kDarkBlue, 0)},
        {"ultrasonicWave.png", 220, 116, Card(true, false)},
        {"ultrasonicWave_p2p.png", 220, 116, Card(true, true)},
        {"p2pWave.png", 220, 116, Card(false, true)},
        {"pushButtonExpand.png", 26, 26, Chevron(QColor(0x1A, 0x1A, 0x1A), 90)},
        {"103_4x.png", 600, 232, Screens(true)},
        {"104_4x.png", 600, 232, Screens(false)},
        {"89.png", 32, 32, CheckBox(true)},
        {"90.png", 32, 32, CheckBox(false)},
        {"110.png", 40, 40, Chevron(QColor(0xB7, 0xB7, 0xB7), 0)},
        {"109.png", 40, 40, Chevron(QColor(0x33, 0x33, 0x33), 180)},
        {"111.png", 40, 40, Sliders(kGrey)},
        {"136_4x.png", 192, 192, Sliders(kGrey)},
        {"137_4x.png", 320, 320, Mirror(kGrey)},
        {"108.png", 200, 200, Round(MicSymbol, false)},
        {"106.png", 200, 200, Round(MicSymbol, true)},
        {"107.png", 200, 200, Round(CameraSymbol, false)},
        {"105.png", 200, 200, Round(CameraSymbol, true)},
        {"112.png", 48, 48, Speaker(false)},
        {"114.png", 48, 48, Speaker(true)},
        {"113.png", 24, 24, Dot(kBlue)},
        // Logos of the confirmation window: a notice and a caution sign of the label's size at
        // twice the density.
        {"124.png", 88, 88, Warning(QColor(0xFF, 0xA9, 0x2E))},
        {"96.png", 88, 88, Warning(kBlue)},
        // Tray menu entries: blue while the mouse is over the entry, grey otherwise.
        {"76.png", 40, 40, Sliders(kBlue)},
        {"78.png", 40, 40, Sliders(kGrey)},
        {"71.png", 40, 40, MenuLines(kBlue)},
        {"74.png", 40, 40, MenuLines(kGrey)},
        {"online_customer_service_on.png", 40, 40, Chat(kBlue)},
        {"online_customer_service.png", 40, 40, Chat(kGrey)},
        {"DisEnter.png", 40, 40, Diagnose(kBlue)},
        {"DisLeave.png", 40, 40, Diagnose(kGrey)},
        {"67.png", 40, 40, Info(kBlue)},
        {"70.png", 40, 40, Info(kGrey)},
        {"About_reddot_hover.png", 40, 40, RedDot(Info(kBlue))},
        {"About_reddot.png", 40, 40, RedDot(Info(kGrey))},
        // Settings window: the extended screen's picture and the placeholders of the three screens.
        {"setting-extend.png", 192, 108, Screen(kBlue, 3)},
        {"def_snapshot_0.png", 192, 108, Screen(kLightGrey, 0)},
        {"def_snapshot_1.png", 192, 108, Screen(kLightGrey, 1)},
        {"def_snapshot_2.png", 192, 108, Screen(kLightGrey, 2)},
        {"130.png", 40, 40, Cross(kBlue)},
        // Diagnosis and help: the back arrow of the detail pages; the diagnosis operation icon of the check strips
        // (a magnifier over a pulse line).
        {"Back.png", 48, 48, Chevron(QColor(0x33, 0x33, 0x33), 180)},
        {"Check.png", 88, 88,
         [](QPainter &p, double w, double h) {
             p.setPen(Pen(kBlue, w / 14));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(w * 0.12, h * 0.12, w * 0.56, h * 0.56));
             p.drawLine(QPointF(w * 0.62, h * 0.62), QPointF(w * 0.88, h * 0.88));
             QPainterPath pulse;
             pulse.moveTo(w * 0.22, h * 0.42);
             pulse.lineTo(w * 0.32, h * 0.42);
             pulse.lineTo(w * 0.38, h * 0.28);
             pulse.lineTo(w * 0.46, h * 0.54);
             pulse.lineTo(w * 0.52, h * 0.40);
             pulse.lineTo(w * 0.58, h * 0.40);
             // The pulse is thinner than the glass, 4 points against about 6.3 at 88.
             p.setPen(Pen(kBlue, w / 22));
             p.drawPath(pulse);
         }},
        {"129.png", 40, 40, Cross(kGrey)},
        // Help window: list entry arrow, back arrow and the other platform's fold-out marks (its
        // topic pictures are parts of the real windows, in the tree beside this file).
        {"From.png", 48, 48, Chevron(kGrey, 0)},
        {"macdowm.png", 64, 64, Chevron(kGrey, 90)},
        {"macnormal.png", 64, 64, Chevron(kGrey, 0)},
        // Diagnosis status icons: not diagnosed, abnormal, normal, warning (the spinner is the
        // log collection's turning wait sign); and the fold-out mark of the enhanced entry.
        {"Repair.png", 40, 40, Question(QColor(0xB7, 0xB7, 0xB7), false)},
        {"30.png", 40, 40,
         [](QPainter &p, double w, double h) {
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawEllipse(QRectF(w * 0.05, h * 0.05, w * 0.9, h * 0.9));
             // Builds the cross recipe and calls it at once on the same painter, over the red
             // disc; it sets its own pen, so the missing pen above does not matter.
             Cross(Qt::white)(p, w, h);
         }},
        {"135.png", 40, 40,
         [](QPainter &p, double w, double h) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0x2E, 0xB8, 0x5C));
             p.drawEllipse(QRectF(w * 0.05, h * 0.05, w * 0.9, h * 0.9));
             p.setPen(Pen(Qt::white, h / 12));
             QPainterPath tick;
             tick.moveTo(w * 0.28, h * 0.52);
             tick.lineTo(w * 0.44, h * 0.68);
             tick.lineTo(w * 0.72, h * 0.36);
             p.setBrush(Qt::NoBrush);
             p.drawPath(tick);
         }},
        {"check_result_warning.png", 32, 32, Warning(QColor(0xFF, 0xA9, 0x2E))},
        {"Down.png", 48, 48, Chevron(kGrey, 90)},
        // Cast client rows: the permission buttons (blue while the permission can be granted) and
        // the client kinds.
        {"Mirror_Perssion_ON.png", 56, 56, Plate(Mirror(Qt::white), kBlue)},
        {"Mirror_Perssion_OFF.png", 56, 56, Plate(Mirror(kLightGrey), QColor(0x4D, 0x4D, 0x4D))},
        {"Projection_Perssion_ON.png", 56, 56, Plate(Screens(false), kBlue)},
        {"Projection_Perssion_OFF.png", 56, 56, Plate(Screens(false), QColor(0x4D, 0x4D, 0x4D))},
        {"icon_pc.png", 104, 104, Device(0)},
        {"icon_phone.png", 104, 104, Device(1)},
        {"TOUCH_icon.png", 104, 104, Device(2)},
        {"Key.png", 104, 104, Device(3)},
        // Mirror panel: microphone and camera on, off, and pressed.
        {"146_4x.png", 320, 320, Round(MicSymbol, false)},
        {"146_Click.png", 320, 320, Plate(Round(MicSymbol, false), QColor(0, 0, 0, 60))},
        {"146_2_4x.png", 320, 320, Round(MicSymbol, true)},
        {"146_2_Click.png", 320, 320, Plate(Round(MicSymbol, true), QColor(0, 0, 0, 60))},
        {"147_4x.png", 320, 320, Round(CameraSymbol, false)},
        {"147_Click.png", 320, 320, Plate(Round(CameraSymbol, false), QColor(0, 0, 0, 60))},
        {"147_2_4x.png", 320, 320, Round(CameraSymbol, true)},
        {"147_2_Click.png", 320, 320, Plate(Round(CameraSymbol, true), QColor(0, 0, 0, 60))},
        // Mirror tool bar: touch control on, off and forced off; annotation, home and back.
        {"143_3x.png", 180, 180, Finger(Qt::white, false)},
        {"143_Click.png", 180, 180, Plate(Finger(Qt::white, false), kBlue)},
        {"143_2_3x.png", 180, 180, Finger(Qt::white, true)},
        {"143_2_Click.png", 180, 180, Plate(Finger(Qt::white, true), kBlue)},
        {"143_3_4x.png", 240, 240, Finger(QColor(0x80, 0x80, 0x80), true)},
        {"141_3x.png", 180, 180, Nib(Qt::white)},
        {"141_2_4x.png", 240, 240, Nib(QColor(0x80, 0x80, 0x80))},
        {"139_3x.png", 180, 180, House(Qt::white)},
        {"139_Click.png", 180, 180, House(QColor(0x80, 0x80, 0x80))},
        {"140_3x.png", 180, 180, BackArrow(Qt::white)},
        {"140_Click.png", 180, 180, BackArrow(QColor(0x80, 0x80, 0x80))},
        // Buttons whose picture the style sheet chooses by object name.
        {"mirror_shrink.png", 120, 120, Bar(Qt::white)},
        {"mirror_more.png", 180, 180, Sliders(Qt::white)},
        {"mirror_exit.png", 180, 180, Plate(Cross(Qt::white), kRed)},
        {"mirror_side.png", 120, 120, MenuLines(Qt::white)},
        {"mirror_back.png", 64, 64, Chevron(Qt::white, 180)},
        // Log collection: the turning wait sign, the error sign, and the problem-type list's arrow.
        {"31.png", 80, 80, WaitSign},
        {"134.png", 80, 80, Warning(QColor(0xF2, 0x4C, 0x3D))},
        {"102.png", 40, 40, Chevron(QColor(0x99, 0x99, 0x99), 90)},
    });
    return pictures;
}

// The small pictures drawn at one pixel a point: on a screen of two device pixels a point the
// toolkit would stretch them, so each also comes drawn at twice its size under the "@2x" name the
// toolkit looks for beside it (icons, style-sheet images and the tray take it on such a screen).
const char *const kTwiceDense[] = {
    "help.png", "helpHover.png", "help_tip.png", "101.png", "97.png", "pushButtonExpand.png",
    "113.png", "check_result_warning.png",
};

// Compares the whole name, ending included. An entry in the list that matches no row of the table
// has no effect and raises no error.
bool TwiceDense(const char *name)
{
    for (const char *n : kTwiceDense) {
        if (qstrcmp(n, name) == 0) {
            return true;
        }
    }
    return false;
}

// The program's icon as the window system takes it: one icon file holding the logo drawn at each
// size a task bar, a window switcher and a high-density screen ask for (each a 32-bit picture with
// its alpha and an empty mask, the form every icon reader takes).
const int kIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

// Appends the low byte first whatever the machine's own byte order: 296 in four bytes becomes 28
// 01 00 00 in hex. Higher bits that do not fit are dropped, and bytes must be at most 4, because a
// 32-bit value cannot be shifted by 32.
void PutLe(QByteArray &b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        b.append(static_cast<char>((v >> (8 * i)) & 0xFFu));
    }
}

// Works in two passes, since the directory at the front holds the length and position of each
// picture: first all pictures are built in memory, then the directory and the data are put
// together.
QByteArray IconFile(const Draw &draw)
{
    std::vector<QByteArray> images;
    for (int size : kIconSizes) {
        // The painter blends in premultiplied form; the inner block ends the painter before the
        // pixels are read.
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, true);
            draw(p, size, size);
        }
        // The icon stores plain colour beside alpha. Premultiplied values written as they are
        // would darken the half-transparent edges.
        const QImage plain = img.convertToFormat(QImage::Format_ARGB32);
        QByteArray bmp;
        // One bit per pixel with rows filled up to whole 32-bit words: 16 and 32 pixels take 4
        // bytes a row, 40 takes 8.
        const int maskRow = ((size + 31) / 32) * 4;
        PutLe(bmp, 40, 4);                    // header size
        PutLe(bmp, uint32_t(size), 4);        // width
        // The format wants twice the height here although the picture has only size rows, so 32
        // for the 16-pixel picture.
        PutLe(bmp, uint32_t(size * 2), 4);    // height of picture and mask
        PutLe(bmp, 1, 2);                     // planes
        PutLe(bmp, 32, 2);                    // bits per pixel
        PutLe(bmp, 0, 4);                     // no compression
        // Bytes of pixels and mask together, for 16 pixels 1024 + 64 = 1088.
        PutLe(bmp, uint32_t(size * size * 4 + maskRow * size), 4);
        // Four unused fields that complete the 40 bytes announced at the start of the header.
        bmp.append(QByteArray(16, '\0'));       // resolution, palette
        for (int y = size - 1; y >= 0; --y) { // bottom row first
            const auto *row = reinterpret_cast<const QRgb *>(plain.constScanLine(y));
            for (int x = 0; x < size; ++x) {
                // A QRgb holds alpha in its top byte and blue in its lowest, so writing the low
                // byte first gives the order the format wants.
                PutLe(bmp, row[x], 4);        // B, G, R, A
            }
        }
        // All bits clear masks nothing out; the alpha channel alone decides what is transparent.
        bmp.append(QByteArray(maskRow * size, '\0'));
        images.push_back(bmp);
    }
    QByteArray file;
    PutLe(file, 0, 2);
    PutLe(file, 1, 2);  // an icon
    PutLe(file, uint32_t(images.size()), 2);
    // The data begins after the 6-byte head and one 16-byte entry per picture: with ten sizes at
    // 166. The 16-pixel picture takes 40 + 1088 = 1128 bytes, so the second begins at 1294.
    uint32_t offset = 6u + 16u * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // images was filled in the order of kIconSizes, so the same index fits both.
        const int size = kIconSizes[i];
        // Width and height have one byte each, and the format uses 0 for 256.
        PutLe(file, size >= 256 ? 0u : uint32_t(size), 1);
        PutLe(file, size >= 256 ? 0u : uint32_t(size), 1);
        PutLe(file, 0, 2);   // no palette
        PutLe(file, 1, 2);   // planes
        PutLe(file, 32, 2);  // bits per pixel
        PutLe(file, uint32_t(images[i].size()), 4);
        PutLe(file, offset, 4);
        offset += uint32_t(images[i].size());
    }
    // Must keep the order of the directory, because the offsets were summed up in it.
    for (const QByteArray &img : images) {
        file.append(img);
    }
    return file;
}

}  // namespace

// Returns 2 for a wrong call, 1 when something cannot be created or written and 0 on success. It
// stops at the first failure and leaves the pictures written until then in place.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vyra_picture_gen <output folder>\n");
        return 2;
    }
    // Glyph outlines need the font database, nothing needs a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown the program name alone, so it does not take the output folder for one of its own
    // options. The variable must live as long as app, which keeps a reference to it.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too and also succeeds when the folder is already there, so
    // the program can run again over its own output.
    if (!QDir().mkpath(out + QStringLiteral("/images"))) {
        std::fprintf(stderr, "cannot create %s/images\n", argv[1]);
        return 1;
    }
    QString qrc;
    QTextStream list(&qrc);
    // The prefix and the path in a file entry add up to the name the client uses: "/image" and
    // "images/76.png" give ":/image/images/76.png".
    list << "<RCC>\n  <qresource prefix=\"/image\">\n";
    for (const Picture &pic : Pictures()) {
        // One round for most pictures, two for those in kTwiceDense.
        for (int density = 1; density <= (TwiceDense(pic.name) ? 2 : 1); ++density) {
            QImage img(pic.width * density, pic.height * density, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, which would show wherever the recipe paints
            // nothing.
            img.fill(Qt::transparent);
            {
                // The block ends the painter before the image is saved.
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing, true);
                // The same drawing in the same points: fixed pen widths and radii grow with it.
                p.scale(density, density);
                // Gets the size in points, not that of the image, because the scale above already
                // covers the density. Passing the pixel size as well would enlarge the drawing
                // twice.
                pic.draw(p, pic.width, pic.height);
            }
            QString name = QLatin1String(pic.name);
            if (density > 1) {
                name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(density));
            }
            const QString path = out + QStringLiteral("/images/") + name;
            if (!img.save(path, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            // Written without XML escaping, so picture names must not contain characters such as &
            // or <.
            list << "    <file>images/" << name << "</file>\n";
        }
    }
    {
        const QString path = out + QStringLiteral("/images/100.ico");
        QFile icon(path);
        // The logo is drawn anew at each icon size instead of being shrunk from 100.png, which
        // keeps small sizes crisp.
        const QByteArray bytes = IconFile(Logo());
        // A short write counts as a failure just like a file that cannot be opened.
        if (!icon.open(QIODevice::WriteOnly | QIODevice::Truncate) || icon.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        list << "    <file>images/100.ico</file>\n";
    }
    list << "  </qresource>\n</RCC>\n";
    // The stream buffers its text; without the flush qrc could miss the end of the list when it is
    // written below.
    list.flush();
    // Lies beside the images folder because the entries are paths relative to the list itself.
    QFile f(out + QStringLiteral("/images.qrc"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(qrc.toUtf8()) != qrc.toUtf8().size()) {
        std::fprintf(stderr, "cannot write images.qrc\n");
        return 1;
    }
    return 0;
}
