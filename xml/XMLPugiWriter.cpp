#include "xml/XMLPugiWriter.h"

#include "platform/AsciiText.h"
#include "platform/NumberText.h"
#include "xml/XMLControlText.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tessaline {

namespace {

void AppendEscaped(std::string& Out, std::string_view Text, bool InAttribute) {
    for (size_t At = 0; At < Text.size(); ++At) {
        const char C = Text[At];
        const auto Byte = static_cast<unsigned char>(C);
        switch (C) {
        case '&':
            Out += "&amp;";
            break;
        case '<':
            Out += "&lt;";
            break;
        case '>':
            Out += "&gt;";
            break;
        case '"':
            Out += InAttribute ? "&quot;" : "\"";
            break;
        case '\'':
            Out += InAttribute ? "&apos;" : "'";
            break;
        default:
            if (IsForbiddenXMLControl(Byte)) {
                AppendControlStandIn(Out, Byte);
            } else if (Byte < 0x20 && (Byte != '\t' || InAttribute)) {
                Out += "&#";
                Out += NumberToText(int32_t{Byte});
                Out += ';';
            } else if (const int StandIn = StandInAt(Text.substr(At)); StandIn >= 0) {
                AppendLiteralStandIn(Out, StandIn);
                At += StandInSize - 1;
            } else {
                Out += C;
            }
        }
    }
}

bool IsTextNode(const pugi::xml_node& Node) {
    return Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata;
}

// Adjacent text nodes read back as one text, and readers drop a text made only
// of blanks as layout; so when the whole run of text is blank it is written as
// character references and reads back as it was. A run's blankness is decided
// at its first written node (nodes before it are empty), looking forward only.
bool RunIsBlank(const pugi::xml_node& First) {
    for (pugi::xml_node Each = First; Each && IsTextNode(Each); Each = Each.next_sibling())
        if (!IsBlankText(Each.value(), TBlankSet::XMLSpace))
            return false;
    return true;
}

// True when Node follows LastText in the same run, with only empty text between.
bool ContinuesRun(const pugi::xml_node& Node, const pugi::xml_node& LastText) {
    for (pugi::xml_node Before = Node.previous_sibling(); Before && IsTextNode(Before);
         Before = Before.previous_sibling()) {
        if (Before == LastText)
            return true;
        if (Before.value()[0] != '\0')
            return false;
    }
    return false;
}

void AppendText(std::string& Out, const char* Text, bool Blank) {
    if (!Blank) {
        AppendEscaped(Out, Text, false);
        return;
    }
    for (const char C : std::string_view(Text)) {
        Out += "&#";
        Out += NumberToText(int32_t{static_cast<unsigned char>(C)});
        Out += ';';
    }
}

// Indentation stops growing past this depth, so that a deeply nested document
// costs output linear in its size.
constexpr size_t MaxIndentLevels = 64;

void Indent(std::string& Out, size_t Level) {
    Out.append(2 * std::min(Level, MaxIndentLevels), ' ');
}

// Text that is written: empty text is not, so an element holding only empty
// text is written as "<name/>" and reads back the same.
bool IsText(const pugi::xml_node& Node) {
    return (Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata) &&
           Node.value()[0] != '\0';
}

bool HoldsText(const pugi::xml_node& Element) {
    for (pugi::xml_node Child = Element.first_child(); Child; Child = Child.next_sibling())
        if (IsText(Child))
            return true;
    return false;
}

void OpenElement(std::string& Out, const pugi::xml_node& Element) {
    Out += '<';
    Out += Element.name();
    for (pugi::xml_attribute Attribute = Element.first_attribute(); Attribute;
         Attribute = Attribute.next_attribute()) {
        Out += ' ';
        Out += Attribute.name();
        Out += "=\"";
        AppendEscaped(Out, Attribute.value(), true);
        Out += '"';
    }
}

// A node the writer puts out: elements and their text; anything else the
// parser may hold (it keeps no comments or instructions here) is skipped.
bool IsWritten(const pugi::xml_node& Node) {
    return Node.type() == pugi::node_element || IsText(Node);
}

} // namespace

std::string WritePugiXML(const pugi::xml_node& DocumentElement) {
    std::string Out = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";
    // Per open element: true when its content is written inline.
    std::vector<bool> Inline;
    pugi::xml_node LastText;
    bool RunBlank = false;
    pugi::xml_node Node = DocumentElement;
    while (Node) {
        const bool InlineHere = !Inline.empty() && Inline.back();
        if (Node.type() == pugi::node_element) {
            if (!InlineHere)
                Indent(Out, Inline.size());
            OpenElement(Out, Node);
            pugi::xml_node First = Node.first_child();
            while (First && !IsWritten(First))
                First = First.next_sibling();
            if (First) {
                const bool ContentInline = InlineHere || HoldsText(Node);
                Out += ContentInline ? ">" : ">\n";
                Inline.push_back(ContentInline);
                Node = First;
                continue;
            }
            Out += InlineHere ? "/>" : "/>\n";
        } else if (IsWritten(Node)) {
            if (!ContinuesRun(Node, LastText))
                RunBlank = RunIsBlank(Node);
            LastText = Node;
            AppendText(Out, Node.value(), RunBlank);
        }
        // Move on: the next written sibling, or close parents until one has one.
        for (;;) {
            if (Node == DocumentElement) {
                Node = pugi::xml_node();
                break;
            }
            pugi::xml_node Next = Node.next_sibling();
            while (Next && !IsWritten(Next))
                Next = Next.next_sibling();
            if (Next) {
                Node = Next;
                break;
            }
            Node = Node.parent();
            const bool WasInline = Inline.back();
            Inline.pop_back();
            const bool ParentInline = !Inline.empty() && Inline.back();
            if (!WasInline)
                Indent(Out, Inline.size());
            Out += "</";
            Out += Node.name();
            Out += ParentInline ? ">" : ">\n";
        }
    }
    return Out;
}

} // namespace tessaline
