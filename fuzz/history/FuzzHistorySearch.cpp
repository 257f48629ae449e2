// Arbitrary bytes as what a user types into a history search: as a time, as
// the words of a full-text search, a number and a port name (run against a
// small history in memory), and as a text bound for a UTF-8-only database.
// No search may fail on its input, and every text must come out as valid
// UTF-8 that holds the bytes again where it says so.
#include "history/HistoryText.h"
#include "history/SqliteHistoryStore.h"

#include <cstdlib>
#include <string>

using namespace tessaline;

namespace {

THistoryStore& Store() {
    static TSqliteHistoryStore Memory(":memory:");
    static const bool Filled = [] {
        THistoryEvent E;
        E.System = "alpha";
        E.Port = "Port 1";
        E.Text = "State - Menu!main \"quoted\" OR NOT * ^ caf\xE9";
        Memory.Write({E}, {});
        return true;
    }();
    (void)Filled;
    return Memory;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Input(reinterpret_cast<const char*>(Data), Size);

    (void)ParseHistoryTime(Input);

    THistoryCriteria Criteria;
    Criteria.Text = Input;
    Criteria.Number = Input;
    Criteria.Ports = {Input};
    Criteria.System = Input;
    try {
        (void)Store().Search(Criteria);
        Criteria = {};
        Criteria.Text = Input;
        Criteria.Calls = true;
        (void)Store().Search(Criteria);
    } catch (const EHistory&) {
        std::abort(); // user input never makes a search fail
    }

    std::string Utf8, Again;
    const bool Exact = DatabaseText(Input, Utf8);
    if (!DatabaseText(Utf8, Again) || Again != Utf8 || (Exact && Utf8 != Input))
        std::abort();

    const std::string Half = Input.substr(0, Size / 2), Rest = Input.substr(Size / 2);
    std::string A, B;
    if (!UnpackTexts(PackTexts({&Half, &Rest}), {&A, &B}) || A != Half || B != Rest)
        std::abort();
    return 0;
}
