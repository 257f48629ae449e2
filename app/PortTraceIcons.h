// The icons of the trace lines, drawn once by the program itself (no image
// files): 0 conversation, 1 display, 2 application, 3 call header, 4 prompt
// text, 5 server stopped, 6 server restarted, 7 lost events.
// User-interface thread only (needs the application object).
#pragma once

#include <QIcon>

namespace tessaline {

constexpr int TraceIconCount = 8;

// An empty icon for an index outside 0..TraceIconCount-1.
const QIcon& TraceLineIcon(int Index);

} // namespace tessaline
