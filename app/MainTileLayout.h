// Where the trace windows go when the user tiles them. Horizontal tiling
// stacks wide windows one above the other, vertical tiling puts tall windows
// side by side; from four windows on both become a grid of columns (rows for
// vertical) with the surplus windows in the last ones, so no window gets
// thinner than a quarter of the area while another stays large. Pure geometry,
// any thread.
#pragma once

#include <QRect>

#include <vector>

namespace tessaline {

enum class TTileDirection { Horizontal, Vertical };

// Count rectangles inside Area, first window top left, in reading order of the
// columns (horizontal) or rows (vertical). None for Count <= 0 or an empty Area.
std::vector<QRect> TileRects(int Count, const QRect& Area, TTileDirection Direction);

} // namespace tessaline
