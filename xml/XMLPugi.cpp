#include "xml/XMLPugi.h"

#include "platform/AsciiText.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "xml/XMLControlText.h"
#include "xml/XMLPugiWriter.h"

#include <fstream>
#include <sstream>

namespace tessaline {

namespace {

// Bytes 0x80 and above count as name characters, so 8-bit names are accepted; below 0x80 only
// ASCII letters, '_' and ':' may start a name.
bool IsNameStart(unsigned char C) {
    return IsAsciiLetter(static_cast<char>(C)) || C == '_' || C == ':' || C >= 0x80;
}

bool IsNameChar(unsigned char C) {
    return IsNameStart(C) || IsAsciiDigit(static_cast<char>(C)) || C == '-' || C == '.';
}

void CheckName(const std::string& Name) {
    // An empty name starts out invalid; "a-1" passes, while "1a" and "a b" are refused.
    bool Valid = !Name.empty() && IsNameStart(static_cast<unsigned char>(Name[0]));
    for (const char C : Name)
        Valid = Valid && IsNameChar(static_cast<unsigned char>(C));
    if (!Valid)
        throw Exception(Format("Invalid XML name [%s]", Name));
}

bool IsElement(const pugi::xml_node& Node) {
    return Node.type() == pugi::node_element;
}

pugi::xml_node NextElement(pugi::xml_node Node) {
    while (Node && !IsElement(Node))
        Node = Node.next_sibling();
    return Node;
}

pugi::xml_node FirstElement(const pugi::xml_node& Parent) {
    return NextElement(Parent.first_child());
}

pugi::xml_node FollowingElement(const pugi::xml_node& Node) {
    return NextElement(Node.next_sibling());
}

pugi::xml_node FirstNamed(const pugi::xml_node& Parent, const std::string& Name) {
    for (pugi::xml_node Child = FirstElement(Parent); Child; Child = FollowingElement(Child))
        if (Name == Child.name())
            return Child;
    return {};
}

pugi::xml_node FollowingNamed(pugi::xml_node Node, const std::string& Name) {
    for (Node = FollowingElement(Node); Node; Node = FollowingElement(Node))
        if (Name == Node.name())
            return Node;
    return {};
}

bool IsTextNode(const pugi::xml_node& Node) {
    return Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata;
}

// Joins each run of adjacent text pieces (text and CDATA sections) of Element
// into one text node, and drops runs that are empty.
void MergeTextRuns(pugi::xml_node Element) {
    pugi::xml_node Child = Element.first_child();
    while (Child) {
        pugi::xml_node Next = Child.next_sibling();
        // A node is skipped when it is not text, or when it is nonempty plain text with no text
        // after it, which is a run already in one piece. A lone CDATA section or an empty text
        // still goes through the merge.
        if (!IsTextNode(Child) || (Child.type() == pugi::node_pcdata && Child.value()[0] != '\0' &&
                                   !(Next && IsTextNode(Next)))) {
            Child = Next;
            continue;
        }
        std::string Text;
        pugi::xml_node After = Child;
        // After stops at the first non-text sibling or at the end; the pieces "a", CDATA "b" and
        // "c" join into "abc".
        for (; After && IsTextNode(After); After = After.next_sibling())
            Text += After.value();
        if (!Text.empty())
            Element.insert_child_before(pugi::node_pcdata, Child).set_value(Text.c_str());
        while (Child != After) {
            Next = Child.next_sibling();
            Element.remove_child(Child);
            Child = Next;
        }
    }
}

// Turns the control-byte stand-ins of Element's attribute values and text back
// into the bytes they stand for (XMLControlText.h).
void DecodeStandIns(pugi::xml_node Element) {
    for (pugi::xml_attribute Attribute = Element.first_attribute(); Attribute;
         Attribute = Attribute.next_attribute())
        if (HoldsStandIns(Attribute.value()))
            Attribute.set_value(DecodeControlStandIns(Attribute.value()).c_str());
    for (pugi::xml_node Child = Element.first_child(); Child; Child = Child.next_sibling())
        if (IsTextNode(Child) && HoldsStandIns(Child.value()))
            Child.set_value(DecodeControlStandIns(Child.value()).c_str());
}

// Every element below and including Root, in document order, without recursion.
template <typename Visit> void ForEachElement(pugi::xml_node Root, Visit&& Action) {
    pugi::xml_node Node = Root;
    for (;;) {
        // Action runs on an element before its children are visited, so it may rewrite that
        // element's text children without disturbing the walk over its element children.
        Action(Node);
        if (const pugi::xml_node Down = FirstElement(Node)) {
            Node = Down;
            continue;
        }
        // Climbs until an ancestor has a following element; reaching Root ends the walk, so Root's
        // own siblings are never visited.
        while (Node != Root && !FollowingElement(Node))
            Node = Node.parent();
        if (Node == Root)
            return;
        Node = FollowingElement(Node);
    }
}

// The writer keeps each text and value on one line and writes LF and CR as references. Trimming
// line ends and joining with no separator therefore removes only indentation and line breaks.
std::string TrimmedLinesJoined(const std::string& Text) {
    std::string Result;
    std::istringstream Lines(Text);
    std::string Line;
    while (std::getline(Lines, Line)) {
        // A line holds no LF; the blanks trimmed are space, tab and CR.
        Result += TrimBlanks(Line, TBlankSet::XMLSpace);
    }
    return Result;
}

} // namespace

// Starts with one unnamed document element, so a new object already has one; GetXML refuses it
// until New gives it a name.
TPyxXMLPugi::TPyxXMLPugi() : FDocument(std::make_unique<pugi::xml_document>()) {
    FDocument->append_child(pugi::node_element);
}

TPyxXMLPugi::~TPyxXMLPugi() = default;

pugi::xml_node TPyxXMLPugi::DocumentElement() {
    return FirstElement(*FDocument);
}

pugi::xml_node TPyxXMLPugi::Resolve(const TPyxXMLElement& Element) {
    CheckOwner(Element);
    // A record with no node pointer stands for the document element.
    if (Element.Element == nullptr)
        return DocumentElement();
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(Element.Element));
}

TPyxXMLElement TPyxXMLPugi::Wrap(pugi::xml_node Node) {
    TPyxXMLElement Element;
    // The record holds the raw node pointer, which stays usable until that node is removed or the
    // document is replaced.
    Element.Element = Node.internal_object();
    Element.Owner = this;
    return Element;
}

void TPyxXMLPugi::ForgetCursors() {
    // The cursors hold nodes of the current tree; clearing them keeps GetChild and FindChildN from
    // starting at a removed node or a node of an old document.
    FChildCursor = TCursor();
    FNamedCursor = TCursor();
}

void TPyxXMLPugi::Replace(std::unique_ptr<pugi::xml_document> Parsed) {
    ForgetCursors();
    FDocument = std::move(Parsed);
}

void TPyxXMLPugi::AddElement(const TPyxXMLElement& Parent, const std::string& Name,
                             TPyxXMLElement& Element, bool AlwaysNew) {
    pugi::xml_node Current = Resolve(Parent);
    const std::vector<std::string> Steps = SplitXMLPath(Name);
    // Every step is checked before any node is created, so a bad step leaves the tree unchanged.
    for (const std::string& Step : Steps)
        CheckName(Step);
    for (size_t I = 0; I < Steps.size(); ++I) {
        const bool Last = I + 1 == Steps.size();
        pugi::xml_node Next;
        // Each step reuses the first child with that name, except the last step under AlwaysNew,
        // which always appends. With steps x then y and an existing x, x is reused and y is added
        // unless it already exists.
        if (!(Last && AlwaysNew))
            Next = FirstNamed(Current, Steps[I]);
        if (!Next) {
            Next = Current.append_child(Steps[I].c_str());
            ForgetCursors();
        }
        Current = Next;
    }
    Element = Wrap(Current);
}

void TPyxXMLPugi::RemoveElement(const TPyxXMLElement& Element) {
    const pugi::xml_node Node = Resolve(Element);
    // The document element is never removed; the call does nothing for it.
    if (Node == DocumentElement())
        return;
    ForgetCursors();
    // Leaves first: the library frees a subtree recursively, which a deeply
    // nested file could turn into a stack overflow.
    pugi::xml_node Current = Node;
    // Descends to a leaf, removes it and steps back to its parent, until Node has no children
    // left. Each removal frees a childless node, so the library never recurses deeply.
    for (;;) {
        if (const pugi::xml_node Child = Current.first_child()) {
            Current = Child;
            continue;
        }
        if (Current == Node)
            break;
        pugi::xml_node Parent = Current.parent();
        Parent.remove_child(Current);
        Current = Parent;
    }
    Node.parent().remove_child(Node);
}

bool TPyxXMLPugi::GetChild(const TPyxXMLElement& Parent, int Index, TPyxXMLElement& Element) {
    const pugi::xml_node Node = Resolve(Parent);
    if (Index < 0)
        return false;
    pugi::xml_node Child;
    int At = 0;
    // Reuses the last hit when it has the same parent and an index not past the one asked for.
    // After index 3, index 4 costs one step, while index 2 rescans from the first element.
    if (FChildCursor.Parent == Node && FChildCursor.Child && FChildCursor.Index <= Index) {
        Child = FChildCursor.Child;
        At = FChildCursor.Index;
    } else {
        Child = FirstElement(Node);
    }
    // Index counts element children only; running out returns false and keeps the old cursor.
    for (; Child && At < Index; ++At)
        Child = FollowingElement(Child);
    if (!Child)
        return false;
    FChildCursor = TCursor{Node, {}, Index, Child};
    Element = Wrap(Child);
    return true;
}

bool TPyxXMLPugi::FindChild(const TPyxXMLElement& Parent, const std::string& Name,
                            TPyxXMLElement& Element) {
    const pugi::xml_node Child = FirstNamed(Resolve(Parent), Name);
    if (!Child)
        return false;
    Element = Wrap(Child);
    return true;
}

bool TPyxXMLPugi::FindChildN(const TPyxXMLElement& Parent, const std::string& Name,
                             TPyxXMLElement& Element, int N) {
    const pugi::xml_node Node = Resolve(Parent);
    if (N < 0)
        return false;
    pugi::xml_node Child;
    int At = 0;
    // The named cursor matches only for the same parent and name, and N counts only children with
    // that name.
    if (FNamedCursor.Parent == Node && FNamedCursor.Name == Name && FNamedCursor.Child &&
        FNamedCursor.Index <= N) {
        Child = FNamedCursor.Child;
        At = FNamedCursor.Index;
    } else {
        Child = FirstNamed(Node, Name);
    }
    for (; Child && At < N; ++At)
        Child = FollowingNamed(Child, Name);
    if (!Child)
        return false;
    FNamedCursor = TCursor{Node, Name, N, Child};
    Element = Wrap(Child);
    return true;
}

int TPyxXMLPugi::CountChildren(const TPyxXMLElement& Parent, const std::string& Name) {
    int Count = 0;
    for (pugi::xml_node Child = FirstNamed(Resolve(Parent), Name); Child;
         Child = FollowingNamed(Child, Name))
        ++Count;
    return Count;
}

void TPyxXMLPugi::GetName(const TPyxXMLElement& Element, std::string& Name) {
    Name = Resolve(Element).name();
}

void TPyxXMLPugi::GetRoot(TPyxXMLElement& Element) {
    Element = Wrap(DocumentElement());
}

void TPyxXMLPugi::GetRootName(std::string& Name) {
    Name = DocumentElement().name();
}

void TPyxXMLPugi::GetAttributeNames(const TPyxXMLElement& Element, std::vector<std::string>& List) {
    const pugi::xml_node Node = Resolve(Element);
    List.clear();
    for (pugi::xml_attribute Attribute = Node.first_attribute(); Attribute;
         Attribute = Attribute.next_attribute())
        List.emplace_back(Attribute.name());
}

bool TPyxXMLPugi::ReadAttributeText(const TPyxXMLElement& Element, const std::string& Name,
                                    std::string& Text) {
    const pugi::xml_node Node = Resolve(Element);
    // An empty Name reads the element's text. pugixml's text() gives the first text or CDATA
    // child, which after loading is the whole text unless child elements split it.
    if (Name.empty()) {
        // An element without text holds the empty text: it is there, not missing.
        Text = Node.text().get();
        return true;
    }
    const pugi::xml_attribute Attribute = Node.attribute(Name.c_str());
    if (!Attribute)
        return false;
    Text = Attribute.value();
    return true;
}

void TPyxXMLPugi::WriteAttributeText(const TPyxXMLElement& Element, const std::string& Name,
                                     const std::string& Text) {
    pugi::xml_node Node = Resolve(Element);
    if (Name.empty()) {
        // An empty Name sets the element's text, creating a text child when the element has none.
        Node.text().set(Text.c_str());
        return;
    }
    // Only a newly created attribute has its name checked. Values pass as C strings, so they end
    // at their first zero byte.
    pugi::xml_attribute Attribute = Node.attribute(Name.c_str());
    if (!Attribute) {
        CheckName(Name);
        Attribute = Node.append_attribute(Name.c_str());
    }
    Attribute.set_value(Text.c_str());
}

void TPyxXMLPugi::GetValue(const TPyxXMLElement& Element, std::vector<uint8_t>& Stream) {
    DecodeHexText(Resolve(Element).text().get(), Stream);
}

void TPyxXMLPugi::SetValue(const TPyxXMLElement& Element, const std::vector<uint8_t>& Stream) {
    Resolve(Element).text().set(EncodeHexText(Stream).c_str());
}

void TPyxXMLPugi::LoadFromString(const std::string& Text) {
    // parse_default keeps CDATA sections as separate nodes and drops comments, processing
    // instructions and document types; the merge below joins the CDATA pieces.
    auto Parsed = std::make_unique<pugi::xml_document>();
    // Forced 8-bit pass-through: no conversion from the declared encoding.
    const pugi::xml_parse_result Result =
        Parsed->load_buffer(Text.data(), Text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!Result)
        throw Exception(Format("%s at offset %lld", std::string(Result.description()),
                               static_cast<long long>(Result.offset)));
    const pugi::xml_node Root = FirstElement(*Parsed);
    if (!Root)
        throw Exception("No document element found");
    // An element's text is one piece, as the writer puts it out and as it reads
    // back, however the source split it into text and CDATA sections.
    ForEachElement(Root, [](pugi::xml_node Element) {
        MergeTextRuns(Element);
        DecodeStandIns(Element);
    });
    // Only now, with every step done, does the parsed tree replace the current one.
    Replace(std::move(Parsed));
}

void TPyxXMLPugi::LoadFromFile(const std::string& FileName) {
    std::ifstream File(FileName, std::ios::binary);
    if (!File)
        throw Exception(Format("Cannot open file \"%s\"", FileName));
    LoadFromStream(File);
}

void TPyxXMLPugi::LoadFromStream(std::istream& Stream) {
    std::string Text;
    char Buffer[65536];
    // A final short read sets failbit but still delivers gcount bytes, which the second test
    // keeps; the loop ends on the first read that yields nothing.
    while (Stream.read(Buffer, sizeof Buffer) || Stream.gcount() > 0) {
        Text.append(Buffer, static_cast<size_t>(Stream.gcount()));
        // The limit is checked after each chunk, so reading stops at most 65536 bytes past
        // MaxLoadSize.
        if (Text.size() > MaxLoadSize)
            throw Exception(Format("XML data larger than %zu bytes", MaxLoadSize));
    }
    // bad() marks a read error; reaching end of file is the normal way out of the loop.
    if (Stream.bad())
        throw Exception("Error reading XML data");
    LoadFromString(Text);
}

void TPyxXMLPugi::New(const std::string& RootName) {
    // The name is checked before anything is built, so a refused name leaves the document as it
    // was. An empty RootName leaves the new element unnamed.
    if (!RootName.empty())
        CheckName(RootName);
    auto Fresh = std::make_unique<pugi::xml_document>();
    pugi::xml_node Root = Fresh->append_child(pugi::node_element);
    if (!RootName.empty())
        Root.set_name(RootName.c_str());
    Replace(std::move(Fresh));
}

void TPyxXMLPugi::GetXML(bool Compact, std::string& Text) {
    const pugi::xml_node Root = DocumentElement();
    // An unnamed document element cannot be written, so it is refused here; this also covers
    // SaveToFile, which always writes the indented form.
    if (Root.name()[0] == '\0')
        throw Exception("The XML document element has no name");
    Text = WritePugiXML(Root);
    if (Compact)
        Text = TrimmedLinesJoined(Text);
}

void TPyxXMLPugi::SaveToFile(const std::string& FileName) {
    std::string Text;
    GetXML(false, Text);
    WriteFileAtomically(FileName, Text, FileMode);
}

void TPyxXMLPugi::Transform() {
    throw Exception("TPyxXMLPugi.Transform not implemented");
}

} // namespace tessaline
