/*
 * Saves the prompt table to an XML cache and loads it back. The cache has a PromptCache root
 * holding one PromptINI element per INI file, with filename, size and timestamp. Each PromptINI
 * element holds one Prompt child per prompt, which also carries name, text, audiolength and
 * audiotype. Loading appends an INI file and its prompts for each PromptINI element, storing the
 * cached values without checking the disk. It ends by rebuilding the look-up and marking the table
 * scanned.
 */
#include "prompts/PromptScannerXML.h"

#include "prompts/PromptTimeStampText.h"
#include "xml/XMLPugi.h"

namespace tessaline {

namespace {

const std::string ElementCache = "PromptCache";
const std::string ElementINI = "PromptINI";
const std::string ElementPrompt = "Prompt";

TDateTime ReadTimeStamp(TPyxXML& Document, const TPyxXMLElement& Element) {
    TDateTime Value = 0;
    // A missing or unreadable timestamp gives 0. A real file time differs from 0 by far more than
    // a millisecond, so the next scan re-reads that file.
    if (!PromptTimeStampValue(Document.GetAttribute(Element, "timestamp", std::string()), Value))
        return 0;
    return Value;
}

void WriteTracked(TPyxXML& Document, const TPyxXMLElement& Element, const TPromptFileBase& File) {
    Document.SetAttribute(Element, "filename", File.FileName);
    Document.SetAttribute(Element, "size", File.Size);
    // The time is written as text through PromptTimeStampText, which PromptTimeStampValue reads
    // back on load.
    Document.SetAttribute(Element, "timestamp", PromptTimeStampText(File.TimeStamp));
}

} // namespace

void TPromptScannerXML::LoadCache(const std::string& FileName) {
    TPyxXMLPugi Document;
    Document.LoadFromFile(FileName);
    LoadCacheDocument(Document);
}

void TPromptScannerXML::LoadCacheDocument(TPyxXML& Document) {
    const TPyxXMLElement Root;
    TPyxXMLElement INIElement;
    std::string Name;
    // Children by position, prompts by name: the two walks keep separate
    // places in the document, so each step costs the same however long it is.
    for (int Index = 0; Document.GetChild(Root, Index, INIElement); ++Index) {
        Document.GetName(INIElement, Name);
        // Children that are not PromptINI elements are skipped.
        if (Name != ElementINI)
            continue;
        TPromptINIFile* INI =
            AddINIFile(Document.GetAttribute(INIElement, "filename", std::string()));
        // AddINIFile has set Exists to true; SetData then replaces the time and size and keeps the
        // name.
        INI->SetData(INI->FileName, ReadTimeStamp(Document, INIElement),
                     Document.GetAttribute(INIElement, "size", int32_t{0}));
        TPyxXMLElement PromptElement;
        // FindChildN gives the N-th child named Prompt, and the loop ends when there is none.
        for (int N = 0; Document.FindChildN(INIElement, ElementPrompt, PromptElement, N); ++N) {
            const std::string Text = Document.GetAttribute(PromptElement, "text", std::string());
            const std::string PromptName =
                Document.GetAttribute(PromptElement, "name", std::string());
            const std::string PromptFileName =
                Document.GetAttribute(PromptElement, "filename", std::string());
            // AddPrompt marks the prompt as existing; its time, size and audio information then
            // come from the cache.
            TPromptFile* Prompt = INI->AddPrompt(PromptFileName, PromptName, Text);
            Prompt->SetData(Prompt->FileName, ReadTimeStamp(Document, PromptElement),
                            Document.GetAttribute(PromptElement, "size", int32_t{0}));
            Prompt->SetAudioInfo(Document.GetAttribute(PromptElement, "audiolength", int32_t{0}),
                                 Document.GetAttribute(PromptElement, "audiotype", int32_t{0}));
        }
    }
    // Neither AddINIFile nor AddPrompt lists anything in the look-up, so it is built here, with
    // prompts in document order.
    RebuildLookup();
    // The base is called only so that it sets Scanned; the name passed is not used.
    TPromptScannerBase::LoadCache(std::string());
}

void TPromptScannerXML::BuildCacheDocument(TPyxXML& Document) const {
    Document.New(ElementCache);
    const TPyxXMLElement Root;
    // INI files and their prompts are written in table order, so a load rebuilds them in the same
    // order.
    for (int I = 0; I < INIFileCount(); ++I) {
        const TPromptINIFile& INI = *INIFile(I);
        TPyxXMLElement INIElement;
        Document.AddElement(Root, ElementINI, INIElement, true);
        WriteTracked(Document, INIElement, INI);
        for (const std::unique_ptr<TPromptFile>& Prompt : INI.Prompts()) {
            TPyxXMLElement PromptElement;
            Document.AddElement(INIElement, ElementPrompt, PromptElement, true);
            WriteTracked(Document, PromptElement, *Prompt);
            Document.SetAttribute(PromptElement, "name", Prompt->Name);
            Document.SetAttribute(PromptElement, "text", Prompt->Text);
            Document.SetAttribute(PromptElement, "audiolength", Prompt->AudioLength);
            Document.SetAttribute(PromptElement, "audiotype", Prompt->AudioType);
        }
    }
}

void TPromptScannerXML::SaveCache(const std::string& FileName) {
    TPyxXMLPugi Document;
    BuildCacheDocument(Document);
    Document.SaveToFile(FileName);
}

} // namespace tessaline
