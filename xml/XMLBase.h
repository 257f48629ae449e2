// TPyxXML: an XML document object with element handles, typed reads that take
// a default, typed writes, navigation by child name, index or backslash path,
// and load and save. The prompt cache file and the configuration file are
// written through it.
//
// Conventions shared by every member:
// - Names and texts are 8-bit byte strings, passed through unchanged.
// - An attribute name that is empty stands for the element's own text.
// - Typed members (GetValue, SetValue, GetAttribute, ...) take one of bool,
//   double (Float; date-times are stored as Float), int32_t (Integer), int64_t
//   (Int64) or std::string (String). Boolean is written as BoolTrueText or
//   BoolFalseText and reads true exactly when the text equals BoolTrueText;
//   numbers are the platform's number text (platform/NumberText.h), never
//   through the locale: Float in the general format with at most 15 significant
//   digits and "." whatever the locale ("." and "," both read), integers plain
//   decimal. A missing element or attribute, or text that does not convert (the
//   whole text must convert, within the type's range), yields the caller's
//   default.
// - A path is a list of child names separated by backslashes; each step takes
//   the first child of that name. An empty path designates the parent itself.
// - The empty TPyxXMLElement designates the document element ("the root"); an
//   element of another document raises "This element comes from a different XML
//   document". The root variants of the path members are therefore not separate
//   members: callers pass the empty record.
// - The "one member per value type" families are member templates over the five
//   value types; stream values (bytes as hexadecimal text) have their own
//   GetValue/SetValue overloads.
//
// The typed members are implemented once here through the few primitives an
// implementation supplies (AddElement, GetChild, FindChild, GetName, GetRoot,
// GetRootName, the String attribute read and write, loaders, New, SaveToFile,
// GetXML, GetAttributeNames, Transform and the resolution of an element).
// Members nothing calls are refusals with the texts the system has always used:
// DeleteAttribute and incremental parsing here, Transform in each implementation.
//
// Not thread-safe: one document is used by one thread at a time.
#pragma once

#include "xml/XMLValueText.h"

#include <any>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace tessaline {

class TPyxXML;

// The steps of a backslash path; empty steps (doubled or trailing backslashes)
// are skipped.
std::vector<std::string> SplitXMLPath(const std::string& Path);

// Designates one element. Element is the implementation's element object (not
// owned), Owner the document it belongs to; Node is reserved for
// implementations that hold their elements as variants and stays empty here.
struct TPyxXMLElement {
    void* Element = nullptr;
    TPyxXML* Owner = nullptr;
    std::any Node;

    // True for the record that designates the document element.
    bool IsEmpty() const { return Element == nullptr && Owner == nullptr && !Node.has_value(); }
};

class TPyxXML {
public:
    TPyxXML() = default;
    virtual ~TPyxXML() = default;
    TPyxXML(const TPyxXML&) = delete;
    TPyxXML& operator=(const TPyxXML&) = delete;

    std::string BoolFalseText = "F";
    std::string BoolTrueText = "T";

    // --- primitives every implementation supplies ---

    // Name may be a path: each level is created or reused; with AlwaysNew false
    // an existing child of that name is reused, with AlwaysNew true the last
    // level is always a newly appended child.
    virtual void AddElement(const TPyxXMLElement& Parent, const std::string& Name,
                            TPyxXMLElement& Element, bool AlwaysNew) = 0;
    // The child element at position Index (from 0); false when there is none.
    virtual bool GetChild(const TPyxXMLElement& Parent, int Index, TPyxXMLElement& Element) = 0;
    // The first child element named Name (case-sensitive).
    virtual bool FindChild(const TPyxXMLElement& Parent, const std::string& Name,
                           TPyxXMLElement& Element) = 0;
    virtual void GetName(const TPyxXMLElement& Element, std::string& Name) = 0;
    virtual void GetRoot(TPyxXMLElement& Element) = 0;
    virtual void GetRootName(std::string& Name) = 0;
    // Empties List and adds every attribute name of the element.
    virtual void GetAttributeNames(const TPyxXMLElement& Element,
                                   std::vector<std::string>& List) = 0;
    // Replaces the document by the parsed text; parse errors are raised.
    virtual void LoadFromString(const std::string& Text) = 0;
    virtual void LoadFromFile(const std::string& FileName) = 0;
    virtual void LoadFromStream(std::istream& Stream) = 0;
    // Starts an empty document whose document element is named RootName.
    virtual void New(const std::string& RootName) = 0;
    virtual void SaveToFile(const std::string& FileName) = 0;
    // The document as text; Compact trims every line and joins them.
    virtual void GetXML(bool Compact, std::string& Text) = 0;
    virtual void Transform() = 0;

    // --- members implemented through the primitives ---

    virtual void DeleteAttribute(const TPyxXMLElement& Element, const std::string& Name);

    // The child named Name with position N among the children of that name (from 0).
    virtual bool FindChildN(const TPyxXMLElement& Parent, const std::string& Name,
                            TPyxXMLElement& Element, int N);
    // Follows Path from Parent; false when a step is missing.
    bool FindPath(const TPyxXMLElement& Parent, const std::string& Path, TPyxXMLElement& Element);
    // As FindPath, ignoring the result: Element is left empty when a step is missing.
    void ElementAt(const TPyxXMLElement& Parent, const std::string& Path, TPyxXMLElement& Element);
    virtual int CountChildren(const TPyxXMLElement& Parent, const std::string& Name);
    // True when both designate the same element of the same document.
    bool SameElement(const TPyxXMLElement& A, const TPyxXMLElement& B);

    // The first child named Name whose attribute AttributeName has the text
    // AttributeValue; the path variant first follows Path from Parent.
    bool FindChildByAttribute(const TPyxXMLElement& Parent, const std::string& Name,
                              const std::string& AttributeName, const std::string& AttributeValue,
                              TPyxXMLElement& Element);
    bool FindPathChildByAttribute(const TPyxXMLElement& Parent, const std::string& Path,
                                  const std::string& Name, const std::string& AttributeName,
                                  const std::string& AttributeValue, TPyxXMLElement& Element);
    // FindChildByAttribute, then the attribute ReadName of the child found.
    template <XMLValueType T>
    T ReadAttributeByAttribute(const TPyxXMLElement& Parent, const std::string& Name,
                               const std::string& AttributeName, const std::string& AttributeValue,
                               const std::string& ReadName, const T& Default) {
        TPyxXMLElement Child;
        if (!FindChildByAttribute(Parent, Name, AttributeName, AttributeValue, Child))
            return Default;
        return GetAttribute(Child, ReadName, Default);
    }

    // Typed reads and writes of attributes; the empty name is the element's text.
    template <XMLValueType T>
    T GetAttribute(const TPyxXMLElement& Element, const std::string& Name, const T& Default) {
        std::string Text;
        if (!ReadAttributeText(Element, Name, Text))
            return Default;
        T Value{};
        return TextToValue(Text, Value) ? Value : Default;
    }
    template <XMLValueType T>
    void SetAttribute(const TPyxXMLElement& Element, const std::string& Name, const T& Value) {
        WriteAttributeText(Element, Name, ValueToText(Value));
    }
    void SetAttribute(const TPyxXMLElement& Element, const std::string& Name, const char* Value) {
        SetAttribute(Element, Name, std::string(Value));
    }

    template <XMLValueType T> T GetValue(const TPyxXMLElement& Element, const T& Default) {
        return GetAttribute(Element, std::string(), Default);
    }
    template <XMLValueType T> void SetValue(const TPyxXMLElement& Element, const T& Value) {
        SetAttribute(Element, std::string(), Value);
    }
    void SetValue(const TPyxXMLElement& Element, const char* Value) {
        SetValue(Element, std::string(Value));
    }
    // The element's text as bytes, two hexadecimal digits per byte (a pair that
    // is not hexadecimal gives a zero byte); appended to Stream.
    virtual void GetValue(const TPyxXMLElement& Element, std::vector<uint8_t>& Stream);
    virtual void SetValue(const TPyxXMLElement& Element, const std::vector<uint8_t>& Stream);

    // FindPath, then GetValue / GetAttribute; the default when the path is missing.
    template <XMLValueType T>
    T ReadValue(const TPyxXMLElement& Parent, const std::string& Path, const T& Default) {
        TPyxXMLElement Element;
        return FindPath(Parent, Path, Element) ? GetValue(Element, Default) : Default;
    }
    template <XMLValueType T>
    T ReadAttribute(const TPyxXMLElement& Parent, const std::string& Path, const std::string& Name,
                    const T& Default) {
        TPyxXMLElement Element;
        return FindPath(Parent, Path, Element) ? GetAttribute(Element, Name, Default) : Default;
    }

    // AddElement (reusing existing levels), then SetValue / SetAttribute.
    template <XMLValueType T>
    void WriteValue(const TPyxXMLElement& Parent, const std::string& Path, const T& Value) {
        TPyxXMLElement Element;
        AddElement(Parent, Path, Element, false);
        SetValue(Element, Value);
    }
    template <XMLValueType T>
    void WriteAttribute(const TPyxXMLElement& Parent, const std::string& Path,
                        const std::string& Name, const T& Value) {
        TPyxXMLElement Element;
        AddElement(Parent, Path, Element, false);
        SetAttribute(Element, Name, Value);
    }

    // AddElement, then SetValue / SetAttribute on the element added.
    template <XMLValueType T>
    void AddElementValue(const TPyxXMLElement& Parent, const std::string& Name,
                         TPyxXMLElement& Element, const T& Value, bool AlwaysNew) {
        AddElement(Parent, Name, Element, AlwaysNew);
        SetValue(Element, Value);
    }
    template <XMLValueType T>
    void AddElementAttribute(const TPyxXMLElement& Parent, const std::string& Name,
                             TPyxXMLElement& Element, const std::string& AttributeName,
                             const T& Value, bool AlwaysNew) {
        AddElement(Parent, Name, Element, AlwaysNew);
        SetAttribute(Element, AttributeName, Value);
    }

    // Incremental parsing is not offered by any implementation; both refuse
    // with "Parsing not supported in this TPyxXML descendant".
    virtual void ParseBegin(const std::string& Text);
    virtual bool ParseNext(TPyxXMLElement& Element);

protected:
    // The String attribute primitives: false when the element has no such
    // attribute (or, for the empty name, no text).
    virtual bool ReadAttributeText(const TPyxXMLElement& Element, const std::string& Name,
                                   std::string& Text) = 0;
    virtual void WriteAttributeText(const TPyxXMLElement& Element, const std::string& Name,
                                    const std::string& Text) = 0;

    // Raises "This element comes from a different XML document" for a record of
    // another document.
    void CheckOwner(const TPyxXMLElement& Element) const;

private:
    template <XMLValueType T> std::string ValueToText(const T& Value) const {
        if constexpr (std::is_same_v<T, bool>)
            return Value ? BoolTrueText : BoolFalseText;
        else
            return XMLValueText(Value);
    }
    template <XMLValueType T> bool TextToValue(const std::string& Text, T& Value) const {
        if constexpr (std::is_same_v<T, bool>) {
            Value = Text == BoolTrueText;
            return true;
        } else {
            return XMLTextValue(Text, Value);
        }
    }
};

} // namespace tessaline
