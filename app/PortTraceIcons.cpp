#include "app/PortTraceIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace tessaline {

namespace {

constexpr int IconSize = 16;

// One rounded badge per icon in its own colour, with a white glyph on it, so
// the kinds read apart at a glance and the set looks of one piece.
void DrawBadge(QPainter& P, const QColor& Colour) {
    P.setPen(QPen(Colour.darker(140), 1));
    P.setBrush(Colour);
    P.drawRoundedRect(QRectF(0.5, 0.5, IconSize - 1, IconSize - 1), 3, 3);
    P.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(Qt::NoBrush);
}

void DrawConversation(QPainter& P) { // a speech bubble
    DrawBadge(P, QColor(0x2f, 0x6f, 0xc0));
    QPainterPath Bubble;
    Bubble.addRoundedRect(QRectF(3, 3.5, 10, 6.5), 2, 2);
    P.drawPath(Bubble);
    P.drawLine(QPointF(5.5, 10), QPointF(4.5, 12.5));
}

void DrawDisplay(QPainter& P) { // a small screen
    DrawBadge(P, QColor(0x2e, 0x8b, 0x57));
    P.drawRect(QRectF(3, 3.5, 10, 7));
    P.drawLine(QPointF(8, 10.5), QPointF(8, 12.5));
    P.drawLine(QPointF(5.5, 12.5), QPointF(10.5, 12.5));
}

void DrawApplication(QPainter& P) { // lines of text
    DrawBadge(P, QColor(0x80, 0x80, 0x80));
    for (const double Y : {4.5, 8.0, 11.5})
        P.drawLine(QPointF(4, Y), QPointF(12, Y));
}

void DrawCallHeader(QPainter& P) { // a telephone handset
    DrawBadge(P, QColor(0xd9, 0x7a, 0x00));
    QPainterPath Handset;
    Handset.moveTo(4, 5);
    Handset.cubicTo(4, 10, 6, 12, 11, 12);
    P.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    P.drawPath(Handset);
    P.drawLine(QPointF(3.5, 4.5), QPointF(5.5, 3.5));
    P.drawLine(QPointF(11.5, 12.5), QPointF(12.5, 10.5));
}

void DrawPromptText(QPainter& P) { // a loudspeaker
    DrawBadge(P, QColor(0x7b, 0x3f, 0xb0));
    P.setBrush(Qt::white);
    QPolygonF Speaker;
    Speaker << QPointF(3, 6.5) << QPointF(5.5, 6.5) << QPointF(8.5, 3.5) << QPointF(8.5, 12.5)
            << QPointF(5.5, 9.5) << QPointF(3, 9.5);
    P.drawPolygon(Speaker);
    P.setBrush(Qt::NoBrush);
    P.drawArc(QRectF(7, 5, 5, 6), -60 * 16, 120 * 16);
    P.drawArc(QRectF(7, 3, 7, 10), -60 * 16, 120 * 16);
}

void DrawServerStopped(QPainter& P) { // a stop square
    DrawBadge(P, QColor(0xc0, 0x20, 0x20));
    P.setBrush(Qt::white);
    P.drawRect(QRectF(5, 5, 6, 6));
}

void DrawServerRestarted(QPainter& P) { // a play triangle
    DrawBadge(P, QColor(0x20, 0x9a, 0x30));
    P.setBrush(Qt::white);
    QPolygonF Play;
    Play << QPointF(5.5, 4) << QPointF(12, 8) << QPointF(5.5, 12);
    P.drawPolygon(Play);
}

void DrawDroppedEvents(QPainter& P) { // an exclamation mark
    DrawBadge(P, QColor(0xe0, 0xa8, 0x00));
    P.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(8, 3.5), QPointF(8, 9));
    P.drawPoint(QPointF(8, 12.5));
}

QIcon MakeIcon(void (*Draw)(QPainter&)) {
    QImage Image(IconSize, IconSize, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    {
        QPainter P(&Image);
        P.setRenderHint(QPainter::Antialiasing);
        Draw(P);
    }
    return QIcon(QPixmap::fromImage(Image));
}

} // namespace

const QIcon& TraceLineIcon(int Index) {
    // Kept to the end of the process on purpose: pixmaps must not be freed
    // after the application object has gone.
    static const auto* Icons = new std::array<QIcon, TraceIconCount>{
        MakeIcon(DrawConversation),    MakeIcon(DrawDisplay),      MakeIcon(DrawApplication),
        MakeIcon(DrawCallHeader),      MakeIcon(DrawPromptText),   MakeIcon(DrawServerStopped),
        MakeIcon(DrawServerRestarted), MakeIcon(DrawDroppedEvents)};
    static const auto* None = new QIcon;
    if (Index < 0 || Index >= TraceIconCount)
        return *None;
    return (*Icons)[static_cast<size_t>(Index)];
}

} // namespace tessaline
