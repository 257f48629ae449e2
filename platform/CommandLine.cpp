// Reading the command lines of the tool programs.
#include "platform/CommandLine.h"

#include "platform/NumberText.h"

#include <cmath>

namespace tessaline {

TCommandLineReader::TCommandLineReader(std::vector<std::string> Arguments)
    : FArguments(std::move(Arguments)) {}

std::string TCommandLineReader::NextOption() {
    // The argument is consumed even when it raises; callers check AtEnd first, as the loop in
    // ReadCommandLine does.
    const std::string& Argument = FArguments[FNext++];
    // Rejects a bare "--", single-dash words and plain values; "--p" is the shortest name
    // accepted.
    if (Argument.size() < 3 || !Argument.starts_with("--"))
        throw ECommandLineError(Format("unexpected argument \"%s\"", Argument));
    const size_t Equals = Argument.find('=');
    // For "--ports=5,6" Equals is 7, so FOption is "--ports" and the inline value "5,6"; with no
    // "=" the npos length takes the whole word.
    FOption = Argument.substr(0, Equals);
    // Cleared so that a switch read after "--a=1" does not inherit that value.
    FInlineValue.reset();
    if (Equals != std::string::npos)
        FInlineValue = Argument.substr(Equals + 1);
    // The duplicate check is on the name alone, so "--a=1 --a 2" raises too.
    if (!FSeen.insert(FOption).second)
        throw ECommandLineError(Format("%s is given twice", FOption));
    return FOption;
}

std::string TCommandLineReader::TakeValue() {
    // "--name=" gives an empty value here rather than taking the next word.
    if (FInlineValue)
        return *FInlineValue;
    if (AtEnd() || FArguments[FNext].starts_with("--"))
        throw ECommandLineError(Format("%s needs a value", FOption));
    return FArguments[FNext++];
}

void TCommandLineReader::TakeNoValue() {
    if (FInlineValue)
        throw ECommandLineError(Format("%s takes no value", FOption));
}

std::string ReadCommandLine(
    const std::vector<std::string>& Arguments,
    const std::function<void(TCommandLineReader& Reader, const std::string& Option)>& ReadOption,
    const std::function<void(const TCommandLineReader& Reader)>& CheckWhole) {
    try {
        TCommandLineReader Reader(Arguments);
        // ReadOption must take its option's value, or that value comes back here as an unexpected
        // argument.
        while (!Reader.AtEnd())
            ReadOption(Reader, Reader.NextOption());
        CheckWhole(Reader);
    } catch (const ECommandLineError& E) {
        // Only command-line errors become messages; any other exception leaves the function.
        return E.Message();
    }
    return "";
}

int64_t ReadWholeNumber(const std::string& Option, const std::string& Value, int64_t Min,
                        int64_t Max) {
    int64_t Number = 0;
    // With Min 1 and Max 65535, both "0" and "70000" raise this message.
    if (!TextToNumber(Value, Number) || Number < Min || Number > Max)
        throw ECommandLineError(Format("%s needs a whole number from %lld to %lld, not \"%s\"",
                                       Option, static_cast<long long>(Min),
                                       static_cast<long long>(Max), Value));
    return Number;
}

double ReadPositiveNumber(const std::string& Option, const std::string& Value, const char* Unit,
                          double Max) {
    double Number = 0;
    // Written as !(Number > 0) so that a NaN, should the text yield one, fails as well.
    if (!TextToNumber(Value, Number) || !(Number > 0) || Number > Max)
        throw ECommandLineError(Format("%s needs a number of %s above 0 and at most %s, not \"%s\"",
                                       Option, Unit, NumberToText(Max), Value));
    return Number;
}

double ReadSeconds(const std::string& Option, const std::string& Value) {
    return ReadPositiveNumber(Option, Value, "seconds", 1e9);
}

std::vector<std::string> ReadList(const std::string& Option, const std::string& Value) {
    std::vector<std::string> Items;
    size_t Start = 0;
    while (true) {
        const size_t Comma = Value.find(',', Start);
        // When no comma is left, Comma - Start wraps to a huge length and substr takes the rest;
        // "a,,b" raises at the empty second item.
        std::string Item = Value.substr(Start, Comma - Start);
        if (Item.empty())
            throw ECommandLineError(
                Format("%s needs names separated by single commas, not \"%s\"", Option, Value));
        Items.push_back(std::move(Item));
        if (Comma == std::string::npos)
            return Items;
        Start = Comma + 1;
    }
}

THostPort ReadHostPort(const std::string& Option, const std::string& Value, uint16_t MinPort) {
    THostPort Result;
    std::string PortText;
    bool HasPort = false;
    if (Value.starts_with('[')) {
        const size_t Close = Value.find(']');
        const std::string After = Close == std::string::npos ? "" : Value.substr(Close + 1);
        // Rejects a missing "]", empty brackets "[]" and text after "]" that is not ":port", such
        // as "[::1]x".
        if (Close == std::string::npos || Close == 1 || (!After.empty() && After[0] != ':'))
            throw ECommandLineError(
                Format("%s needs an address as in [::1]:16410, not \"%s\"", Option, Value));
        Result.Host = Value.substr(1, Close - 1);
        HasPort = !After.empty();
        // For "[::1]:16410", Close is 4, Host "::1" and PortText "16410"; "[::1]:" keeps an empty
        // port text, which ReadWholeNumber then rejects.
        PortText = HasPort ? After.substr(1) : "";
    } else {
        const size_t Colon = Value.find(':');
        // Two or more colons outside brackets raise, since the port could not be told apart from
        // the address.
        if (Colon != std::string::npos && Value.find(':', Colon + 1) != std::string::npos)
            throw ECommandLineError(
                Format("%s: put an IPv6 address in brackets, as in [::1]:16410, not \"%s\"", Option,
                       Value));
        Result.Host = Value.substr(0, Colon);
        HasPort = Colon != std::string::npos;
        PortText = HasPort ? Value.substr(Colon + 1) : "";
    }
    // Catches ":80" and an empty Value.
    if (Result.Host.empty())
        throw ECommandLineError(
            Format("%s needs a host name or address, not \"%s\"", Option, Value));
    if (HasPort)
        Result.Port =
            static_cast<uint16_t>(ReadWholeNumber(Option + " port", PortText, MinPort, 65535));
    return Result;
}

} // namespace tessaline
