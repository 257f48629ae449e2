/*
 * Builds the port message-kind set from the four check marks and the Realtime flag.
 */
#include "appcore/MessageKindChoice.h"

namespace tessaline {

TPortMessageKinds MessageKindsOf(bool Application, bool Display, bool Conversation,
                                 bool CallInformation, bool Realtime) {
    TPortMessageKinds Kinds;
    if (Application)
        Kinds.Include(pmkApplication);
    // Realtime forces display: all marks off with Realtime on gives only pmkDisplay.
    if (Display || Realtime)
        Kinds.Include(pmkDisplay);
    if (Conversation)
        Kinds.Include(pmkConversation);
    if (CallInformation)
        Kinds.Include(pmkCall);
    return Kinds;
}

} // namespace tessaline
