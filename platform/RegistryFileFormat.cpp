/*
 * Parses a registry store's text line by line into a TRegistryTree and writes a tree back in the
 * same format. TRegistryParser walks the lines, tracking the current key section and the line
 * number so every damage report names both file and line. ParseValue turns the text after "=" into
 * a typed value through UnescapeLineText, ParseUnsigned or ParseHex. RegistryText escapes names so
 * that, on reading, the first "=" of a line always ends the name.
 */
#include "platform/RegistryFileFormat.h"

#include "platform/AsciiText.h"
#include "platform/HexDigit.h"
#include "platform/LineEscape.h"
#include "platform/RegistryError.h"
#include "platform/TextLines.h"

#include <optional>

namespace tessaline {

namespace {

// Escaped in names only, so a name can never start a key or comment line or end early at "=".
// Nothing after the first "=" is split on these characters.
constexpr std::string_view NameExtraEscapes = "=[#;";
constexpr std::string_view StringType = "string";
constexpr std::string_view IntegerType = "integer";
constexpr std::string_view BytesType = "bytes";

std::optional<uint32_t> ParseUnsigned(std::string_view Text) {
    // At most ten digits keep the uint64_t accumulator far from overflow. The range check then
    // rejects "4294967296" while "4294967295" passes. Signs, blanks and an empty body all fail.
    if (Text.empty() || Text.size() > 10)
        return std::nullopt;
    uint64_t Value = 0;
    for (const char C : Text) {
        if (!IsAsciiDigit(C))
            return std::nullopt;
        Value = Value * 10 + static_cast<uint64_t>(C - '0');
    }
    if (Value > UINT32_MAX)
        return std::nullopt;
    return static_cast<uint32_t>(Value);
}

std::optional<std::string> ParseHex(std::string_view Text) {
    // An even length lets the loop read Text[I + 1] without passing the end; an empty body gives
    // zero bytes.
    if (Text.size() % 2 != 0)
        return std::nullopt;
    std::string Bytes;
    Bytes.reserve(Text.size() / 2);
    for (size_t I = 0; I < Text.size(); I += 2) {
        const int High = HexDigitValue(Text[I]);
        const int Low = HexDigitValue(Text[I + 1]);
        if (High < 0 || Low < 0)
            return std::nullopt;
        Bytes += static_cast<char>(High * 16 + Low);
    }
    return Bytes;
}

std::string HexText(std::string_view Bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string Text;
    Text.reserve(Bytes.size() * 2);
    for (const char C : Bytes) {
        const auto Byte = static_cast<unsigned char>(C);
        Text += Digits[Byte >> 4];
        // Example: byte 192 writes 192 >> 4 = 12 as "c" and 192 & 15 = 0 as "0", giving "c0" with
        // the high digit first, as ParseHex reads it.
        Text += Digits[Byte & 15];
    }
    return Text;
}

// The value after "name=", or a reason why it is damaged.
std::optional<TRegistryValue> ParseValue(std::string_view Text, std::string& Reason) {
    // Splitting at the first colon leaves any colons inside a string value in its body.
    const size_t Colon = Text.find(':');
    if (Colon == std::string_view::npos) {
        Reason = "a value needs type:value";
        return std::nullopt;
    }
    const std::string_view Type = Text.substr(0, Colon);
    const std::string_view Body = Text.substr(Colon + 1);
    if (Type == StringType) {
        if (auto Unescaped = UnescapeLineText(Body))
            return TRegistryValue::FromString(std::move(*Unescaped));
        Reason = "bad escape in a string";
    } else if (Type == IntegerType) {
        if (const auto Number = ParseUnsigned(Body))
            return TRegistryValue::FromInteger(*Number);
        Reason = "an integer must be 0 to 4294967295 in decimal";
    } else if (Type == BytesType) {
        if (auto Bytes = ParseHex(Body))
            return TRegistryValue::FromBytes(std::move(*Bytes));
        Reason = "bytes must be pairs of hexadecimal digits";
    } else {
        Reason = "unknown value type";
    }
    return std::nullopt;
}

class TRegistryParser {
public:
    TRegistryParser(const std::string& FileName) : FFileName(FileName) {}

    TRegistryTree Parse(std::string_view Text) {
        ForEachTextLine(Text, [this](std::string_view Line) {
            ++FLine;
            ParseLine(Line);
        });
        return std::move(FTree);
    }

private:
    [[noreturn]] void Damaged(const std::string& Reason) const {
        throw ERegistryError(
            Format("The registry store %s is damaged at line %d: %s", FFileName, FLine, Reason));
    }

    void ParseLine(std::string_view Line) {
        if (IsBlankText(Line, TBlankSet::CSpace) || Line.front() == '#' || Line.front() == ';')
            return;
        if (Line.front() == '[') {
            if (Line.size() < 2 || Line.back() != ']')
                Damaged("a key line must end with ]");
            // The brackets are dropped; "[]" leaves an empty path, which counts as damage below.
            FKey = TRegistryTree::NormalisePath(Line.substr(1, Line.size() - 2));
            if (FKey.empty())
                Damaged("a key needs a name");
            // An error from CreateKey is raised again with this file's name and line number added.
            try {
                FTree.CreateKey(FKey);
            } catch (const ERegistryError& Error) {
                Damaged(Error.Message());
            }
            return;
        }
        const size_t Equals = Line.find('=');
        if (Equals == std::string_view::npos)
            Damaged("neither a key, a value nor a comment");
        if (FKey.empty())
            Damaged("a value before the first key");
        // The name ends at the first "=", which a written name never contains unescaped; the value
        // body may hold further "=" signs.
        const std::optional<std::string> Name = UnescapeLineText(Line.substr(0, Equals));
        if (!Name)
            Damaged("bad escape in a value name");
        // The lookup covers the whole tree, so a name already set under this key, in this section
        // or an earlier section for the same key, is damage.
        if (FTree.FindValue(FKey, *Name) != nullptr)
            Damaged(Format("the value %s appears twice in its key", EscapeLineText(*Name)));
        std::string Reason;
        std::optional<TRegistryValue> Value = ParseValue(Line.substr(Equals + 1), Reason);
        if (!Value)
            Damaged(Reason);
        FTree.SetValue(FKey, *Name, std::move(*Value));
    }

    const std::string& FFileName;
    TRegistryTree FTree;
    std::string FKey;
    int FLine = 0;
};

} // namespace

TRegistryTree ParseRegistryText(std::string_view Text, const std::string& FileName) {
    if (Text.size() > MaxRegistryFileSize)
        throw ERegistryError(Format("The registry store %s is damaged: larger than %d bytes",
                                    FileName, static_cast<int>(MaxRegistryFileSize)));
    return TRegistryParser(FileName).Parse(Text);
}

std::string RegistryText(const TRegistryTree& Tree) {
    std::string Text = "# Registry store of the local Tolva server (Tessaline, tolva-sim).\n"
                       "# [key path], then name=string:text | integer:decimal | bytes:hex\n";
    // Integers are written as plain decimal and bytes as lower-case hex pairs, the forms
    // ParseUnsigned and ParseHex read back.
    for (const TRegistryTree::TKey* Key : Tree.Keys()) {
        Text += '[';
        Text += Key->Path;
        Text += "]\n";
        for (const TRegistryTree::TNamedValue& Entry : Key->Values) {
            Text += EscapeLineText(Entry.Name, NameExtraEscapes);
            Text += '=';
            switch (Entry.Value.Type) {
            case TRegistryValueType::String:
                Text += StringType;
                Text += ':';
                Text += EscapeLineText(Entry.Value.Data);
                break;
            case TRegistryValueType::Integer:
                Text += IntegerType;
                Text += ':';
                Text += std::to_string(Entry.Value.Integer);
                break;
            case TRegistryValueType::Bytes:
                Text += BytesType;
                Text += ':';
                Text += HexText(Entry.Value.Data);
                break;
            }
            Text += '\n';
        }
    }
    return Text;
}

} // namespace tessaline
