// Arbitrary bytes into TPyxXMLPugi's loader. Whatever parses is walked, read
// through the typed members, written out and parsed again: our own output must
// always load, and writing it again must give the same text.
#include "platform/Exception.h"
#include "xml/XMLPugi.h"

#include <cstdlib>
#include <string>

using namespace tessaline;

namespace {

void Walk(TPyxXMLPugi& Document) {
    TPyxXMLElement Root;
    Document.GetRoot(Root);
    TPyxXMLElement Child;
    std::string Name;
    std::vector<std::string> Attributes;
    for (int Index = 0; Index < 64 && Document.GetChild(Root, Index, Child); ++Index) {
        Document.GetName(Child, Name);
        Document.GetAttributeNames(Child, Attributes);
        for (const std::string& Attribute : Attributes) {
            (void)Document.GetAttribute(Child, Attribute, int32_t{0});
            (void)Document.GetAttribute(Child, Attribute, int64_t{0});
            (void)Document.GetAttribute(Child, Attribute, 0.0);
            (void)Document.GetAttribute(Child, Attribute, false);
        }
        std::vector<uint8_t> Stream;
        Document.GetValue(Child, Stream);
        TPyxXMLElement Named;
        (void)Document.FindChildN(Root, Name, Named, Index / 2);
        (void)Document.CountChildren(Root, Name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    TPyxXMLPugi Document;
    try {
        Document.LoadFromString(Text);
    } catch (const Exception&) {
        return 0;
    }
    Walk(Document);
    std::string Root;
    Document.GetRootName(Root);
    if (Root.empty())
        std::abort(); // a parsed document always has a named element
    std::string Written;
    Document.GetXML(false, Written);
    TPyxXMLPugi Again;
    Again.LoadFromString(Written); // raises (and so fails the run) if our output is unreadable
    std::string Rewritten;
    Again.GetXML(false, Rewritten);
    if (Rewritten != Written)
        std::abort();
    std::string Compact;
    Again.GetXML(true, Compact);
    return 0;
}
