// The image list of the main window's actions, drawn by the program itself so
// that every size stays crisp: one consistent set on a 16-unit grid. Indices
// are those the actions and toolbar buttons name; an index without a picture
// gives an empty icon. Used on the user-interface thread only.
#pragma once

#include <QIcon>

namespace tessaline {

QIcon ActionIcon(int Index);
// Whether Index has a picture of its own.
bool HasActionIcon(int Index);

// The application's own icon in its usual sizes (the pictures the desktop
// entry installs, built into the program); for every window of the program.
QIcon ApplicationIcon();

} // namespace tessaline
