/*
 * Implements the TPyxXML members that are built on the primitives: splitting backslash paths,
 * finding children by name, position, path or attribute, counting children, comparing element
 * records, and refusals for operations nothing offers. Each navigation member first passes the
 * records it receives to CheckOwner. It then walks children through GetChild with a rising index
 * until GetChild reports false, reading each name with GetName and comparing it byte for byte. The
 * path members turn the empty record into the document element through GetRoot and descend with
 * FindChild.
 */
#include "xml/XMLBase.h"

#include "platform/Exception.h"

namespace tessaline {

// Keeps only non-empty steps, so "a\\\\b\\" gives "a" and "b", and an empty path gives no steps at
// all, which makes FindPath return the parent itself.
std::vector<std::string> SplitXMLPath(const std::string& Path) {
    std::vector<std::string> Steps;
    size_t Start = 0;
    // The loop runs while Start <= size, so the last step is taken even when no backslash follows
    // it.
    while (Start <= Path.size()) {
        size_t End = Path.find('\\', Start);
        if (End == std::string::npos)
            End = Path.size();
        if (End > Start)
            Steps.push_back(Path.substr(Start, End - Start));
        Start = End + 1;
    }
    return Steps;
}

void TPyxXML::CheckOwner(const TPyxXMLElement& Element) const {
    // The empty record passes, because it designates the root of whichever document receives it.
    if (!Element.IsEmpty() && Element.Owner != this)
        throw Exception("This element comes from a different XML document");
}

void TPyxXML::DeleteAttribute(const TPyxXMLElement& /*Element*/, const std::string& /*Name*/) {
    throw Exception("TPyxXML.DeleteAttribute is not implemented");
}

void TPyxXML::ParseBegin(const std::string& /*Text*/) {
    throw Exception("Parsing not supported in this TPyxXML descendant");
}

bool TPyxXML::ParseNext(TPyxXMLElement& /*Element*/) {
    throw Exception("Parsing not supported in this TPyxXML descendant");
}

bool TPyxXML::FindChildN(const TPyxXMLElement& Parent, const std::string& Name,
                         TPyxXMLElement& Element, int N) {
    CheckOwner(Parent);
    // A negative position can match no child, so it returns false before any walk.
    if (N < 0)
        return false;
    int Seen = 0;
    TPyxXMLElement Child;
    std::string ChildName;
    for (int Index = 0; GetChild(Parent, Index, Child); ++Index) {
        GetName(Child, ChildName);
        if (ChildName != Name)
            continue;
        // Only children with a matching name advance Seen; with children a, b, a and N = 1 the
        // third child is returned.
        if (Seen == N) {
            Element = Child;
            return true;
        }
        ++Seen;
    }
    return false;
}

bool TPyxXML::FindPath(const TPyxXMLElement& Parent, const std::string& Path,
                       TPyxXMLElement& Element) {
    CheckOwner(Parent);
    TPyxXMLElement Current = Parent;
    // Resolving the root first means that an empty path returns the document element rather than
    // the empty record.
    if (Current.IsEmpty())
        GetRoot(Current);
    for (const std::string& Step : SplitXMLPath(Path)) {
        TPyxXMLElement Next;
        // FindChild takes the first child of that name, so a later sibling with the same name is
        // never reached through a path.
        if (!FindChild(Current, Step, Next))
            return false;
        Current = Next;
    }
    Element = Current;
    return true;
}

void TPyxXML::ElementAt(const TPyxXMLElement& Parent, const std::string& Path,
                        TPyxXMLElement& Element) {
    // FindPath assigns Element only on success, so this reset keeps the caller's earlier value
    // from surviving a failed lookup.
    if (!FindPath(Parent, Path, Element))
        Element = TPyxXMLElement();
}

int TPyxXML::CountChildren(const TPyxXMLElement& Parent, const std::string& Name) {
    CheckOwner(Parent);
    int Count = 0;
    TPyxXMLElement Child;
    std::string ChildName;
    for (int Index = 0; GetChild(Parent, Index, Child); ++Index) {
        GetName(Child, ChildName);
        if (ChildName == Name)
            ++Count;
    }
    return Count;
}

bool TPyxXML::SameElement(const TPyxXMLElement& A, const TPyxXMLElement& B) {
    CheckOwner(A);
    CheckOwner(B);
    TPyxXMLElement Left = A;
    TPyxXMLElement Right = B;
    // Both sides are resolved to the root first, so an empty record and an explicit root record
    // compare equal.
    if (Left.IsEmpty())
        GetRoot(Left);
    if (Right.IsEmpty())
        GetRoot(Right);
    // Node takes no part in the comparison; only the document and the implementation's element
    // object count.
    return Left.Owner == Right.Owner && Left.Element == Right.Element;
}

bool TPyxXML::FindChildByAttribute(const TPyxXMLElement& Parent, const std::string& Name,
                                   const std::string& AttributeName,
                                   const std::string& AttributeValue, TPyxXMLElement& Element) {
    CheckOwner(Parent);
    TPyxXMLElement Child;
    std::string ChildName;
    std::string Text;
    for (int Index = 0; GetChild(Parent, Index, Child); ++Index) {
        GetName(Child, ChildName);
        // A child without the attribute is skipped rather than matched; the first child that
        // matches wins.
        if (ChildName == Name && ReadAttributeText(Child, AttributeName, Text) &&
            Text == AttributeValue) {
            Element = Child;
            return true;
        }
    }
    return false;
}

bool TPyxXML::FindPathChildByAttribute(const TPyxXMLElement& Parent, const std::string& Path,
                                       const std::string& Name, const std::string& AttributeName,
                                       const std::string& AttributeValue, TPyxXMLElement& Element) {
    TPyxXMLElement Folder;
    // False when the path is missing; Element is then left untouched.
    return FindPath(Parent, Path, Folder) &&
           FindChildByAttribute(Folder, Name, AttributeName, AttributeValue, Element);
}

// The byte-stream value overloads refuse here; the typed template overloads are a separate set.
void TPyxXML::GetValue(const TPyxXMLElement& /*Element*/, std::vector<uint8_t>& /*Stream*/) {
    throw Exception("GetValue for TStream has not been implemented in TPyxXMLBase");
}

void TPyxXML::SetValue(const TPyxXMLElement& /*Element*/, const std::vector<uint8_t>& /*Stream*/) {
    throw Exception("SetValue with TStream has not been implemented in TPyxXML");
}

} // namespace tessaline
