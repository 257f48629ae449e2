// The values the simulated local server writes into the registry store at
// start: version and build (those the tool server reports), root, prompt and
// localised folders, the display language, the diagnostic grid (each trace's
// default mask and switch names; a mask already there is kept, as it is the
// monitors' to switch), and, when it offers the UDP trace feed, the
// "ExternalMonitor" value; registrations of monitor processes that are gone
// are purged. At the end it withdraws only the offer of the feed:
// the installation's values stay, as an installed server's do while it is not
// running, and the registrations belong to the monitors that wrote them.
// Any thread; the store serialises the writes.
#pragma once

#include <string>

namespace tessaline {

class TRegistryStore;
class TSimServerModel;

struct TSimLocalFolders {
    std::string Root;          // ends with "/"; its "Localize/Prompts" is the prompt folder
    std::string LocalizedRoot; // ends with "/"; followed by the language, the string modules
};

// Raises ERegistryError when the store cannot be written.
void WriteSimLocalValues(TRegistryStore& Store, const TSimLocalFolders& Folders,
                         const TSimServerModel& Model, bool OfferFeed);

// Removes the offer of the feed; false when it was not there.
bool WithdrawSimFeed(TRegistryStore& Store);

// Whether switches 10 to 12 of the monitor trace are all on now (its "Flags",
// else "DefaultFlags"), so that the server reports the prompts it plays.
bool SimPromptNamesOn(TRegistryStore& Store);

// A state text that names a played prompt.
bool IsPromptNameText(const std::string& Text);

} // namespace tessaline
