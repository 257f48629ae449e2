// Arbitrary bytes as UDP trace-feed datagrams, one per line: each is parsed
// (what parses must write and parse back the same), offered to a jitter buffer
// on a clock the target moves, popped in order and assembled into port events
// with display references decoded; the texts are also read as call
// information and display references on their own. Events must name the port
// they were found by, and a decoded display text must stay within its cap
// however its parameters name each other (a reference to a missing module is
// its own text, so "%1,1,%2%2,%3%3,..." would double on every parameter if a
// filled-in parameter were read again).
#include "core/PortItemBase.h"
#include "platform/DisplayReference.h"
#include "platform/StringTable.h"
#include "server/feed/TraceFeedAssembler.h"
#include "server/feed/TraceFeedCallInformation.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

using namespace tessaline;

namespace {

constexpr std::string_view Strings = "1200=Calling %1 at %2\n"
                                     "1201=%1|%2|%10\n"
                                     "7=Idle\n";

struct TPorts {
    TPorts() {
        for (int I = 1; I <= 8; ++I) {
            auto Port = std::make_unique<TCustomPortItem>();
            Port->SetPortName("Port " + std::to_string(I));
            ByName["Port " + std::to_string(I)] = std::move(Port);
        }
    }
    TCustomPortItem* Find(const std::string& Name) const {
        const auto It = ByName.find(Name);
        return It == ByName.end() ? nullptr : It->second.get();
    }
    std::map<std::string, std::unique_ptr<TCustomPortItem>> ByName;
};

bool SameDatagram(const TTraceDatagram& A, const TTraceDatagram& B) {
    return A.Sequence == B.Sequence && A.Kind == B.Kind && A.PortName == B.PortName &&
           A.Marker == B.Marker && A.Text == B.Text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const TPorts Ports;
    static const TStringTable Table(Strings);
    // A fresh cache per input, so one input's texts do not colour the next.
    TDisplayTextDecoder Decoder([](std::string_view Module, int32_t Number) {
        if (Module != "PhraseDemo")
            return std::optional<std::string>();
        const std::string* Text = Table.Find(Number);
        return std::optional<std::string>(Text ? *Text : "");
    });
    TTraceFeedAssembler Assembler([](const std::string& Name) { return Ports.Find(Name); },
                                  &Decoder);
    double NowMs = 0;
    TJitterBuffer Buffer([&NowMs] { return 46000.5 + NowMs / MSecsPerDay; },
                         [&NowMs] {
                             return std::chrono::steady_clock::time_point(
                                 std::chrono::microseconds(static_cast<int64_t>(NowMs * 1000)));
                         });
    const auto Check = [](const TPortMonitorEvent& Event) {
        if (Event.Port == nullptr || Event.Port != Ports.Find(Event.Port->GetPortName()))
            std::abort();
        if (Event.Kind == pmkCall && !Event.Text.empty())
            std::abort();
    };
    const auto Drain = [&](bool Force) {
        while (auto Item = Buffer.Pop(Force))
            if (const auto Event = Assembler.ProcessDatagram(*Item, 46000.5))
                Check(*Event);
    };

    std::string_view Rest(reinterpret_cast<const char*>(Data), Size);
    while (!Rest.empty()) {
        const size_t End = Rest.find('\n');
        const std::string_view Line = Rest.substr(0, End);
        Rest = End == std::string_view::npos ? std::string_view() : Rest.substr(End + 1);
        // The line's length steps the clock: some arrive together, some after a wait.
        NowMs += static_cast<double>(Line.size() % 8) * 0.4;
        auto Parsed = ParseTraceDatagram(Line);
        if (const auto* Fault = std::get_if<TTraceDatagramFault>(&Parsed)) {
            if (*TraceDatagramFaultText(*Fault) == '\0')
                std::abort();
            continue;
        }
        auto& Datagram = std::get<TTraceDatagram>(Parsed);
        const auto Again = ParseTraceDatagram(TraceDatagramText(Datagram));
        if (!std::holds_alternative<TTraceDatagram>(Again) ||
            !SameDatagram(std::get<TTraceDatagram>(Again), Datagram))
            std::abort();
        ParseCallInformation(Datagram.Text);
        const size_t Decoded = Decoder.DecodeDisplayText(Datagram.Text).size();
        if (Decoded > std::max(Datagram.Text.size(), MaxDisplayTextSize + 64))
            std::abort();
        const int64_t Sequence = Datagram.Sequence;
        Buffer.Add(MakeTraceFeedJitterData(Buffer, std::move(Datagram)),
                   46000.5 + NowMs / MSecsPerDay, Sequence);
        Drain(false);
    }
    Drain(true);
    Assembler.Clear();
    return 0;
}
