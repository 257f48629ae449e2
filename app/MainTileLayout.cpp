#include "app/MainTileLayout.h"

#include <cmath>

namespace tessaline {

std::vector<QRect> TileRects(int Count, const QRect& Area, TTileDirection Direction) {
    std::vector<QRect> Rects;
    if (Count <= 0 || Area.isEmpty())
        return Rects;
    // Lay out as horizontal tiling on a possibly transposed area, then transpose
    // back: vertical tiling is the same arrangement turned by a right angle.
    const bool Turn = Direction == TTileDirection::Vertical;
    const int Width = Turn ? Area.height() : Area.width();
    const int Height = Turn ? Area.width() : Area.height();
    const int Columns = Count < 4 ? 1 : int(std::sqrt(double(Count)));
    const int PerColumn = Count / Columns;
    const int Surplus = Count % Columns; // the last Surplus columns take one more
    Rects.reserve(size_t(Count));
    for (int Column = 0; Column < Columns; ++Column) {
        const int Rows = PerColumn + (Column >= Columns - Surplus ? 1 : 0);
        const int Left = Width * Column / Columns;
        const int Right = Width * (Column + 1) / Columns;
        for (int Row = 0; Row < Rows; ++Row) {
            const int Top = Height * Row / Rows;
            const int Bottom = Height * (Row + 1) / Rows;
            QRect R = Turn ? QRect(Top, Left, Bottom - Top, Right - Left)
                           : QRect(Left, Top, Right - Left, Bottom - Top);
            Rects.push_back(R.translated(Area.topLeft()));
        }
    }
    return Rects;
}

} // namespace tessaline
