// A trace window under test: a fake host that records what the window asks of
// it, a port that requests every kind, a prompt table and a server with a
// stream folder, and a view of the window's lines as text.
#pragma once

#include "app/PortWindow.h"
#include "app/PortWindowHost.h"
#include "core/PortItemBase.h"
#include "prompts/PromptScannerBase.h"
#include "server/TolvaGeneral.h"

#include <QTreeView>

#include <memory>
#include <string>
#include <vector>

namespace tessaline::test {

class TFakeHost : public TPortWindowHost {
public:
    struct TShownPrompt {
        std::string File;
        std::string Text;
        bool Play;
    };

    TPortWindowSettings PortWindowSettings() override { return Settings; }
    bool AutoScrollPaused() override { return Paused; }
    void OpenZoltStudio(const std::string& StateName, const std::string& StateDetail) override {
        ZoltStudio.push_back(StateName + "|" + StateDetail);
    }
    void ShowPrompt(const TPortWindowSource&, const std::string& PromptFile,
                    const std::string& PromptText, bool Play) override {
        Prompts.push_back({PromptFile, PromptText, Play});
    }
    void SelectPortInList(TCustomPortItem* PortItem) override { Selected.push_back(PortItem); }
    void ShowWarning(const QString& Text) override { Warnings.push_back(Text); }
    void PortWindowDestroyed(TPortWindow* Window) override { Destroyed.push_back(Window); }

    TPortWindowSettings Settings;
    bool Paused = false;
    std::vector<std::string> ZoltStudio;
    std::vector<TShownPrompt> Prompts;
    std::vector<TCustomPortItem*> Selected;
    std::vector<QString> Warnings;
    std::vector<TPortWindow*> Destroyed;
};

class TStreamServer : public TTolva {
public:
    bool IsInstalled() override { return true; }
    std::string GetStreamFilesPath() override { return "/srv/streams/"; }
};

// Everything a window needs, the window last so it goes first.
struct TTraceFixture {
    TTraceFixture() {
        Port.SetPortName("Port 1");
        Port.SetMessageKinds(TPortMessageKinds::All());
        TPromptINIFile* INI = Scanner.AddINIFile("/p/ENU/Greetings.ini");
        // The table's last check found no audio file for it on this machine.
        INI->AddPrompt("/p/ENU/Greet01.wav", "Greet01", "Hello there")->Exists = false;
        Scanner.RebuildLookup();
    }

    TfrmPort& Open(bool IsLocal = true) {
        TPortWindowSource Source;
        Source.PortItem = &Port;
        Source.PromptScanner = &Scanner;
        Source.Server = &Server;
        Source.IsLocal = IsLocal;
        Source.SystemName = "Local";
        Window = std::make_unique<TfrmPort>(Host, Source);
        return *Window;
    }

    TPortMonitorEvent Message(TPortMessageKind Kind, const std::string& Text,
                              TDateTime Time = 1.5) {
        TPortMonitorEvent Event;
        Event.Kind = Kind;
        Event.Text = Text;
        Event.Port = &Port;
        Event.Time = Time;
        return Event;
    }
    TPortMonitorEvent NewCall(int32_t Trunk = 3) {
        TPortMonitorEvent Event;
        Event.Kind = pmkCall;
        Event.Port = &Port;
        Event.Time = 1.5;
        Event.Trunk = Trunk;
        Event.CallingNumber = "123";
        Event.DialedNumber = "200";
        Event.Reason = 0;
        Event.Origin = 1;
        return Event;
    }
    TPortMonitorEvent CallEnded() {
        TPortMonitorEvent Event = NewCall();
        Event.CallEnded = true;
        return Event;
    }

    // Every line the view knows, in tree order: "<depth> <kind> <message>".
    std::vector<std::string> Lines() {
        Window->FlushPendingLines();
        std::vector<std::string> Result;
        Window->Model().ForEachShown([&](const TTraceNode& Node, const QModelIndex& Index) {
            const std::string Depth = Index.parent().isValid() ? "1" : "0";
            Result.push_back(Depth + " " + std::to_string(Node.Line.LineKind) + " " +
                             TPortTraceModel::MessageText(Node.Line).toStdString());
        });
        return Result;
    }

    TFakeHost Host;
    TCustomPortItem Port;
    TPromptScannerBase Scanner;
    TStreamServer Server;
    std::unique_ptr<TfrmPort> Window;
};

} // namespace tessaline::test
