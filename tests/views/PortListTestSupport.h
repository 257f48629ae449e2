// Helpers of the port list's tests: a system of named ports on a plain
// monitor, a trace window (a widget, so the list can read where it is) and a
// host that record what they are told, and a fixture with a shell on a
// headless dispatcher, an empty configuration store and the port list
// attached to the shell, as the main window wires them.
#pragma once

#include "../platform/TempFolder.h"
#include "appcore/PortMonitorShell.h"
#include "appcore/PortWindowInterface.h"
#include "core/PortItemBase.h"
#include "core/PortMonitorBase.h"
#include "platform/HeadlessDispatcher.h"
#include "prompts/PromptScannerBase.h"
#include "server/TolvaGeneral.h"
#include "settings/ConfigurationStore.h"
#include "settings/SettingsCatalogue.h"
#include "views/PortList.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaline::test {

// A server that reports itself installed. Everything else comes from TTolva as it is.
class TListTolva : public TTolva {
public:
    bool IsInstalled() override { return true; }
};

// A system whose monitor holds ports of the given names.
class TListSystem : public TPortSystem {
public:
    // Adds the ports in the given order, so GetPort(i) is the i-th name, as the tests index them.
    // It then points the base class's Monitor, Server and PromptScanner at the members this object
    // owns.
    TListSystem(TMainThreadDispatcher& Dispatcher, const std::string& AName,
                const std::vector<std::string>& PortNames)
        : FMonitor(std::make_unique<TCustomPortMonitor>(&Dispatcher)) {
        Name = AName;
        for (const std::string& PortName : PortNames) {
            auto Item = std::make_unique<TCustomPortItem>();
            Item->SetPortName(PortName);
            FMonitor->AddPort(std::move(Item));
        }
        Monitor = FMonitor.get();
        Server = &FServer;
        PromptScanner = &FScanner;
    }
    // Ends the monitor in the body, while FServer and FScanner still exist.
    ~TListSystem() override { FMonitor.reset(); }

private:
    TListTolva FServer;
    TPromptScannerBase FScanner;
    std::unique_ptr<TCustomPortMonitor> FMonitor;
};

// No local server on this machine.
class TNoLocalFactory : public TPortSystemFactory {
public:
    // No local feed. Every way of creating a system throws, so a test that reaches any of them
    // fails at that point.
    bool LocalFeedAvailable() override { return false; }
    std::unique_ptr<TPortSystem> CreateLocalUDP() override { throw Exception("No local server"); }
    std::unique_ptr<TPortSystem> CreateLocal() override { throw Exception("No local server"); }
    std::unique_ptr<TPortSystem> CreateRemote() override { throw Exception("Not in these tests"); }
};

// A trace window that writes down what it is told.
class TFakeWindow : public QWidget, public TPortWindow {
public:
    // One event as AddEvent received it, with its time, so a test can check when replayed events
    // are stamped.
    struct TReplayed {
        TPortMessageKind Kind;
        std::string Text;
        TDateTime Time;
    };

    // Each call appends a readable line. The tests compare Lines as a whole, so both the order and
    // the count matter.
    void SetColumnOption(int Option, bool On) override {
        Lines.push_back("Option " + std::to_string(Option) + (On ? " on" : " off"));
    }
    void ApplyDisplaySettings() override { Lines.push_back("ApplyDisplaySettings"); }
    bool HasSelection() override { return false; }
    bool CanSelectAll() override { return true; }
    void ClearLines() override { Lines.push_back("Clear"); }
    void CopySelection() override {}
    void SelectAllLines() override {}
    void AddServerStoppedLine() override { Lines.push_back("Stopped"); }
    void AddServerRestartedLine() override { Lines.push_back("Restarted"); }
    void AddEvent(const TPortMonitorEvent& Event) override {
        Lines.push_back(std::string(PortMessageKindShortName(Event.Kind)) + " " + Event.Text);
        Events.push_back({Event.Kind, Event.Text, Event.Time});
    }
    void AddDroppedEventsLine(uint64_t Count) override {
        Lines.push_back("Dropped " + std::to_string(Count));
    }
    void AddLaggedEventsLine(uint64_t Count, TDateTime, TDateTime) override {
        Lines.push_back("Lagged " + std::to_string(Count));
    }
    // Writes "Show" and then reports the activation the way the main window would. This lets a
    // test see whether showing a window feeds back into the list's selection.
    void ShowWindow() override {
        Lines.push_back("Show");
        if (OnActivate)
            OnActivate();
    }

    // The window became the active child, as the main window reports it.
    std::function<void()> OnActivate;
    std::vector<std::string> Lines;
    std::vector<TReplayed> Events;
};

// The main window as the shell and the list see it: owns the windows.
class TRecordingHost : public TShellHost {
public:
    void ShowWarning(const std::string& Text) override { Warnings.push_back(Text); }
    void ShowInformation(const std::string&) override {}
    // Records the caption, keeps the window keyed by its port and activates it at once. The window
    // is stored before the activation, so WindowOf already finds it while the shell reacts.
    TPortWindow* CreatePortWindow(TPort& Port, const std::string& Caption) override {
        Captions.push_back(Caption);
        auto Window = std::make_unique<TFakeWindow>();
        TFakeWindow* Result = Window.get();
        // A shown window becomes the active child, which selects its port.
        TCustomPortItem* Item = Port.Item;
        Result->OnActivate = [this, Item] {
            if (Shell)
                Shell->SelectPortInList(Item);
        };
        Windows[&Port] = std::move(Window);
        Result->OnActivate();
        return Result;
    }
    void PlacePortWindow(TPort&, const TPortWindowPosition&) override {}
    // Reports a port without a window as nullopt. Otherwise the state is 1 when minimized and 0
    // when not, followed by the geometry's position and size.
    std::optional<TPortWindowPosition> PortWindowPosition(TPort& Port) override {
        TFakeWindow* Window = WindowOf(&Port);
        if (!Window)
            return std::nullopt;
        const QRect Frame = Window->geometry();
        return TPortWindowPosition{Window->isMinimized() ? 1 : 0, Frame.x(), Frame.y(),
                                   Frame.width(), Frame.height()};
    }
    // The window is moved out of the map before the shell is told, so it stays alive through
    // PortWindowDestroyed and is deleted at the end of the scope. ASSERT_NE fails the test for a
    // port without a window.
    void DestroyPortWindow(TPort& Port) override {
        const auto Found = Windows.find(&Port);
        ASSERT_NE(Found, Windows.end());
        std::unique_ptr<TFakeWindow> Window = std::move(Found->second);
        Windows.erase(Found);
        ++DestroyedWindows;
        if (Shell)
            Shell->PortWindowDestroyed(Window.get());
    }

    // Returns null for a port that has no window, without adding an entry to the map.
    TFakeWindow* WindowOf(const TPort* Port) {
        const auto Found = Windows.find(Port);
        return Found == Windows.end() ? nullptr : Found->second.get();
    }

    // Stays null until the fixture has built the shell. The window callbacks check it before
    // calling.
    TPortMonitorShell* Shell = nullptr;
    std::vector<std::string> Warnings;
    std::vector<std::string> Captions;
    std::map<const TPort*, std::unique_ptr<TFakeWindow>> Windows;
    int DestroyedWindows = 0;
};

class PortListTest : public testing::Test {
protected:
    // The host gets the shell pointer only after the shell exists. The list is then attached as
    // the main window attaches it, so dispatched events and system changes reach it.
    PortListTest() {
        Settings.AutoLoad->SetInteger(0);
        Settings.UseText->SetBoolean(false);
        Shell = std::make_unique<TPortMonitorShell>(Settings, Host,
                                                    std::make_unique<TNoLocalFactory>());
        Host.Shell = Shell.get();
        List = std::make_unique<TfrmPortList>(*Shell, Host, Store);
        AttachPortList(*Shell, *List);
    }
    // Shuts the shell down before the list and the shell go, then runs whatever work was posted to
    // the dispatcher during teardown.
    ~PortListTest() override {
        Shell->Shutdown();
        List.reset();
        Shell.reset();
        Dispatcher.ProcessPending();
    }

    // The shell takes ownership and returns a base reference. The cast holds because the object
    // was created as a TListSystem.
    TListSystem& Add(const std::string& Name, std::initializer_list<std::string> Ports,
                     bool Local = false) {
        auto Owned = std::make_unique<TListSystem>(Dispatcher, Name, Ports);
        Owned->IsLocal = Local;
        return static_cast<TListSystem&>(Shell->AddSystem(std::move(Owned)));
    }
    // Maps a monitor port index to the shell's port record, which holds the window and the item.
    TPort& PortOf(TPortSystem& System, int Index) {
        TPort* Port = Shell->FindPort(System.Monitor->GetPort(Index));
        EXPECT_NE(Port, nullptr);
        return *Port;
    }
    // A message of the port, handed out as the monitor's generator would.
    void Dispatch(TPortSystem& System, int Port, TPortMessageKind Kind, const std::string& Text) {
        // Stamps the event with the current time and hands it to the system's monitor, the path
        // live messages take.
        TPortMonitorEvent Event;
        Event.Kind = Kind;
        Event.Text = Text;
        Event.Port = System.Monitor->GetPort(Port);
        Event.Time = Now();
        System.Monitor->DispatchEvent(Event);
    }
    // "port/system" per row, top to bottom.
    std::vector<std::string> Rows() {
        // Lists the rows top to bottom as "port/system", such as "Port 1/Alpha", in the order the
        // current sort gives.
        std::vector<std::string> Result;
        TPortListModel& Model = List->Model();
        for (int Row = 0; Row < Model.rowCount(); ++Row)
            Result.push_back(Model.CellText(Row, TPortListModel::colPort).toStdString() + "/" +
                             Model.CellText(Row, TPortListModel::colSystem).toStdString());
        return Result;
    }
    // Selects each listed row across all columns. ClearAndSelect replaces any earlier selection,
    // and the current index is left as it was.
    void SelectRows(std::initializer_list<int> RowNumbers) {
        QItemSelection Selection;
        for (const int Row : RowNumbers)
            Selection.select(List->Model().index(Row, 0),
                             List->Model().index(Row, TPortListModel::ColumnCount - 1));
        List->Grid().selectionModel()->select(Selection, QItemSelectionModel::ClearAndSelect);
    }

    // Members are built in declaration order. Folder comes before Settings, which needs its path.
    // The dispatcher and host come before the shell and list that use them.
    TTempFolder Folder;
    THeadlessDispatcher Dispatcher;
    TSettingsCatalogue Settings{Folder.Path()};
    TRecordingHost Host;
    TConfigurationStore Store;
    std::unique_ptr<TPortMonitorShell> Shell;
    std::unique_ptr<TfrmPortList> List;
};

} // namespace tessaline::test
