// The main window's place at the very first start, when nothing is stored
// yet: most of the screen, centred, rather than a small window in a corner.
// The panels' first sizes are set with the panels (MainLayout.cpp).
#pragma once

#include <QRect>

class QScreen;

namespace tessaline {

// The share of the screen's available area the first window takes.
inline constexpr int FirstWindowPercent = 80;

// The first window's frame on Screen (a fixed size when there is none).
QRect FirstWindowGeometry(const QScreen* Screen);

} // namespace tessaline
