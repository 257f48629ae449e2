/*
 * Draws the main window's action icons with QPainter instead of loading them as images. Picture
 * maps an icon index to a drawing function on a 16-by-16 unit grid, built from small shape helpers
 * and the shared colours. Render scales that grid onto a transparent pixmap of the requested size,
 * and ActionIcon gathers several sizes into one QIcon. An index with no case gives an empty
 * function and so an empty icon. ApplicationIcon instead loads ready-made PNG files from the Qt
 * resources.
 */
#include "app/ActionIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace tessaline {

namespace {

// A shared palette keeps the set consistent.
const QColor Go(0x2e, 0x9d, 0x3c);
const QColor Halt(0xc8, 0x32, 0x2d);
const QColor Ink(0x33, 0x3d, 0x4a);
const QColor Paper(0xfa, 0xfa, 0xf5);
const QColor Accent(0x2f, 0x6f, 0xc0);
const QColor Frame(0x5a, 0x66, 0x75);

using TPainter = std::function<void(QPainter&)>;

// A right-pointing triangle with its top-left corner at (X, Y), H high and 0.8·H wide; Play(P, 4,
// 1.5, 10) spans x 4 to 12 and y 1.5 to 11.5. Its outline is a darker shade of the fill.
void Play(QPainter& P, qreal X, qreal Y, qreal H) {
    QPainterPath Path;
    Path.moveTo(X, Y);
    Path.lineTo(X + H * 0.8, Y + H / 2);
    Path.lineTo(X, Y + H);
    Path.closeSubpath();
    P.setPen(QPen(Go.darker(140), 0.6));
    P.setBrush(Go);
    P.drawPath(Path);
}

// A square S units on a side, with corners rounded by 1 unit.
void Square(QPainter& P, qreal X, qreal Y, qreal S) {
    P.setPen(QPen(Halt.darker(140), 0.6));
    P.setBrush(Halt);
    P.drawRoundedRect(QRectF(X, Y, S, S), 1, 1);
}

// The "selected" corner mark: a small row marker, as in the port list.
void SelectionMark(QPainter& P) {
    P.setPen(Qt::NoPen);
    P.setBrush(Accent);
    // Callers draw the mark last so it sits on top of the picture, at x 1 to 6 and y 12.5 to 15.
    P.drawRect(QRectF(1, 12.5, 5, 2.5));
}

void Page(QPainter& P, QRectF R) {
    P.setPen(QPen(Frame, 0.8));
    P.setBrush(Paper);
    P.drawRect(R);
    P.setPen(QPen(Ink, 0.7));
    // Ruled lines are 2.2 units apart, starting 2.5 below the top and stopping more than 1 above
    // the bottom; a page at y 1.5 to 14.5 gets lines at 4, 6.2, 8.4, 10.6 and 12.8.
    for (qreal Y = R.top() + 2.5; Y < R.bottom() - 1; Y += 2.2)
        P.drawLine(QPointF(R.left() + 1.5, Y), QPointF(R.right() - 1.5, Y));
}

// Two round-capped strokes through C, each reaching R along both axes in opposite diagonal
// directions.
void Cross(QPainter& P, QPointF C, qreal R) {
    P.setPen(QPen(Halt, 1.8, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(C + QPointF(-R, -R), C + QPointF(R, R));
    P.drawLine(C + QPointF(-R, R), C + QPointF(R, -R));
}

// A framed pane with a 2.2-unit accent bar across its full width at the top.
void Window(QPainter& P, QRectF R) {
    P.setPen(QPen(Frame, 0.8));
    P.setBrush(Paper);
    P.drawRect(R);
    P.setPen(Qt::NoPen);
    P.setBrush(Accent);
    P.drawRect(QRectF(R.left(), R.top(), R.width(), 2.2));
}

void Gear(QPainter& P) {
    const QPointF C(8, 8);
    QPainterPath Path;
    // Each tooth is a 2.8-by-3 rectangle from 7.3 to 4.3 above the centre, turned by a multiple of
    // 45 degrees, so it overlaps the 5.2-radius disc by 0.9.
    for (int Tooth = 0; Tooth < 8; ++Tooth) {
        QTransform T;
        T.translate(C.x(), C.y());
        T.rotate(Tooth * 45.0);
        Path.addPolygon(T.map(QPolygonF(QRectF(-1.4, -7.3, 2.8, 3.0))));
    }
    Path.addEllipse(C, 5.2, 5.2);
    // Winding fill joins the overlapping teeth and disc; simplified merges them into one outline
    // so the pen draws no inner seams, and subtracting the hole leaves the centre transparent.
    Path.setFillRule(Qt::WindingFill);
    QPainterPath Hole;
    Hole.addEllipse(C, 2.0, 2.0);
    P.setPen(QPen(Ink.darker(120), 0.6));
    P.setBrush(QColor(0x8a, 0x94, 0xa3));
    P.drawPath(Path.simplified().subtracted(Hole));
}

// The case numbers are the icon indices named by the action table; any other index returns an
// empty std::function, which tests false.
TPainter Picture(int Index) {
    switch (Index) {
    case 0: // start selected
        return [](QPainter& P) {
            Play(P, 4, 1.5, 10);
            SelectionMark(P);
        };
    case 1: // start all
        return [](QPainter& P) {
            Play(P, 1.5, 3, 10);
            Play(P, 7.5, 3, 10);
        };
    case 2: // stop selected
        return [](QPainter& P) {
            Square(P, 4, 2, 9);
            SelectionMark(P);
        };
    case 3: // stop all
        return [](QPainter& P) {
            Square(P, 1, 1, 9);
            Square(P, 6, 6, 9);
        };
    case 4: // pause auto scroll: pause bars over a down arrow
        return [](QPainter& P) {
            P.setPen(Qt::NoPen);
            P.setBrush(Ink);
            P.drawRect(QRectF(3, 1.5, 3, 8));
            P.drawRect(QRectF(10, 1.5, 3, 8));
            QPainterPath Arrow;
            Arrow.moveTo(3, 11);
            Arrow.lineTo(13, 11);
            Arrow.lineTo(8, 15.5);
            Arrow.closeSubpath();
            P.setBrush(Accent);
            P.drawPath(Arrow);
        };
    case 5: // log to a file: a page with a pen dot
        return [](QPainter& P) {
            Page(P, QRectF(2.5, 1.5, 10, 13));
            P.setPen(Qt::NoPen);
            P.setBrush(Halt);
            P.drawEllipse(QPointF(12.5, 12.5), 2.6, 2.6);
        };
    case 6: // real time display: a screen with a pulse
        return [](QPainter& P) {
            P.setPen(QPen(Frame, 0.8));
            P.setBrush(QColor(0x1d, 0x27, 0x33));
            P.drawRoundedRect(QRectF(1, 2, 14, 10), 1, 1);
            P.setBrush(Frame);
            P.drawRect(QRectF(6, 12, 4, 1.5));
            P.drawRect(QRectF(4, 13.5, 8, 1.5));
            P.setPen(QPen(Go.lighter(140), 1.1));
            const QPointF Pulse[] = {{2.5, 8}, {5, 8},  {6.5, 4.5}, {8.5, 10.5},
                                     {10, 6},  {11, 8}, {13.5, 8}};
            P.drawPolyline(Pulse, int(std::size(Pulse)));
        };
    case 7: // clear selected
        return [](QPainter& P) {
            Page(P, QRectF(4, 1.5, 10, 11));
            Cross(P, QPointF(10.5, 9.5), 3);
            SelectionMark(P);
        };
    case 8: // clear all
        return [](QPainter& P) {
            Page(P, QRectF(1.5, 1.5, 9, 10));
            Page(P, QRectF(4.5, 4, 9, 10));
            Cross(P, QPointF(11, 11.5), 3);
        };
    case 16: // cascade
        return [](QPainter& P) {
            Window(P, QRectF(1, 1, 9, 7));
            Window(P, QRectF(3.5, 4, 9, 7));
            Window(P, QRectF(6, 7, 9, 7));
        };
    case 17: // tile horizontally: windows one above the other
        return [](QPainter& P) {
            Window(P, QRectF(1, 1, 14, 6.5));
            Window(P, QRectF(1, 8.5, 14, 6.5));
        };
    case 18: // tile vertically: windows side by side
        return [](QPainter& P) {
            Window(P, QRectF(1, 1, 6.5, 14));
            Window(P, QRectF(8.5, 1, 6.5, 14));
        };
    case 21: // copy
        return [](QPainter& P) {
            Page(P, QRectF(1.5, 1.5, 8.5, 10));
            Page(P, QRectF(6, 5, 8.5, 10));
        };
    case 22: // preferences
        return [](QPainter& P) { Gear(P); };
    default:
        return {};
    }
}

// The scale maps 16 units to Size pixels, so at Size 24 the factor is 1.5 and the selection mark
// covers x 1.5 to 9. The transparent fill keeps every pixel outside the shapes see-through.
QPixmap Render(const TPainter& Draw, int Size) {
    QPixmap Pixmap(Size, Size);
    Pixmap.fill(Qt::transparent);
    QPainter P(&Pixmap);
    P.setRenderHint(QPainter::Antialiasing);
    P.scale(Size / 16.0, Size / 16.0);
    Draw(P);
    return Pixmap;
}

} // namespace

// Builds the drawing function only to test whether it exists; nothing is drawn.
bool HasActionIcon(int Index) {
    return bool(Picture(Index));
}

QIcon ActionIcon(int Index) {
    const TPainter Draw = Picture(Index);
    QIcon Icon;
    if (!Draw)
        return Icon;
    // Several pixel sizes let QIcon choose the nearest drawn size.
    for (const int Size : {16, 24, 32, 48})
        Icon.addPixmap(Render(Draw, Size));
    return Icon;
}

QIcon ApplicationIcon() {
    QIcon Icon;
    for (const int Size : {16, 24, 32, 48, 64, 128, 256})
        Icon.addFile(QStringLiteral(":/tessaline/icons/tessaline-%1.png").arg(Size),
                     QSize(Size, Size));
    return Icon;
}

} // namespace tessaline
