// TPyxXMLPugi: the XML document wrapper (TPyxXML) over pugixml.
//
// - Bytes pass through unchanged: files are parsed as raw 8-bit text whatever
//   their declaration says, and written with the declaration version "1.0",
//   encoding "iso-8859-1" (see XMLPugiWriter.h for the exact layout).
// - The document always has a document element; a new object's is unnamed
//   until New names it, and a document whose element has no name cannot be
//   written ("The XML document element has no name").
// - Loading parses into a fresh document and replaces the current one only on
//   success: a file that does not parse raises its parse error and leaves the
//   document as it was. Comments, processing instructions and document types
//   are skipped; entities are never expanded beyond the XML built-ins. Adjacent
//   text and CDATA sections are joined into one text, so an element's text is
//   the same before and after a save. Control bytes that XML 1.0 cannot carry
//   are written as stand-in noncharacters and read back as the bytes they stand
//   for (XMLControlText.h).
// - Element and attribute names must be XML names; others are refused with
//   "Invalid XML name [%s]" rather than written into an unreadable file.
// - Element records stay valid until the document is replaced (New or a load).
// - SaveToFile replaces the file atomically (temporary file renamed over it)
//   with the permission bits FileMode. DeleteAttribute, Transform and
//   incremental parsing are refused; stream values are read and written as
//   hexadecimal text.
#pragma once

#include "xml/XMLBase.h"

#include <memory>
#include <pugixml.hpp>
#include <sys/types.h>

namespace tessaline {

class TPyxXMLPugi : public TPyxXML {
public:
    TPyxXMLPugi();
    ~TPyxXMLPugi() override;

    // Permission bits of files written by SaveToFile.
    mode_t FileMode = 0644;
    // Larger files and streams are refused by the loaders ("XML data larger
    // than %zu bytes"), so a stray huge file cannot exhaust memory.
    size_t MaxLoadSize = size_t{256} << 20;

    pugi::xml_document& Document() { return *FDocument; }

    void AddElement(const TPyxXMLElement& Parent, const std::string& Name, TPyxXMLElement& Element,
                    bool AlwaysNew) override;
    bool GetChild(const TPyxXMLElement& Parent, int Index, TPyxXMLElement& Element) override;
    bool FindChild(const TPyxXMLElement& Parent, const std::string& Name,
                   TPyxXMLElement& Element) override;
    bool FindChildN(const TPyxXMLElement& Parent, const std::string& Name, TPyxXMLElement& Element,
                    int N) override;
    int CountChildren(const TPyxXMLElement& Parent, const std::string& Name) override;
    void GetName(const TPyxXMLElement& Element, std::string& Name) override;
    void GetRoot(TPyxXMLElement& Element) override;
    void GetRootName(std::string& Name) override;
    void GetAttributeNames(const TPyxXMLElement& Element, std::vector<std::string>& List) override;
    void LoadFromString(const std::string& Text) override;
    void LoadFromFile(const std::string& FileName) override;
    void LoadFromStream(std::istream& Stream) override;
    void New(const std::string& RootName) override;
    void SaveToFile(const std::string& FileName) override;
    void GetXML(bool Compact, std::string& Text) override;
    void Transform() override;

    // Removes the element with its content; the document element stays. Records
    // of the removed elements become invalid.
    void RemoveElement(const TPyxXMLElement& Element);

    using TPyxXML::GetValue;
    using TPyxXML::SetValue;
    void GetValue(const TPyxXMLElement& Element, std::vector<uint8_t>& Stream) override;
    void SetValue(const TPyxXMLElement& Element, const std::vector<uint8_t>& Stream) override;

protected:
    bool ReadAttributeText(const TPyxXMLElement& Element, const std::string& Name,
                           std::string& Text) override;
    void WriteAttributeText(const TPyxXMLElement& Element, const std::string& Name,
                            const std::string& Text) override;

private:
    pugi::xml_node Resolve(const TPyxXMLElement& Element);
    TPyxXMLElement Wrap(pugi::xml_node Node);
    pugi::xml_node DocumentElement();
    void Replace(std::unique_ptr<pugi::xml_document> Parsed);
    void ForgetCursors();

    std::unique_ptr<pugi::xml_document> FDocument;
    // Where the last GetChild and FindChildN stopped, so that walking the
    // children in order costs one step per child instead of a rescan.
    struct TCursor {
        pugi::xml_node Parent;
        std::string Name;
        int Index = -1;
        pugi::xml_node Child;
    };
    TCursor FChildCursor;
    TCursor FNamedCursor;
};

} // namespace tessaline
