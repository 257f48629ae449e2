// The one rule from the four message-kind check marks ("&Application",
// "&Display", "&Conversation", "Incoming Call Information") to the kinds the
// ports ask their sources for. With "Realtime" on, the display kind is asked
// for whatever "&Display" says: the port list's Status column is made of it.
// Qt-free; the shell and the main window's check marks use it alike.
#pragma once

#include "core/PortMonitorEvent.h"

namespace tessaline {

TPortMessageKinds MessageKindsOf(bool Application, bool Display, bool Conversation,
                                 bool CallInformation, bool Realtime);

} // namespace tessaline
