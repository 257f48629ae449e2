// The system list offscreen, wired to a shell with scripted systems as the
// main window wires it: rows and their texts, removal behind its question,
// prompt updates, the per-system message kinds of the row menu, a link that
// is not up (its status, Reconnect Now), and the column layout read from and
// written to the configuration store.
#include "views/SystemList.h"
#include "../appcore/ShellTestSupport.h"
#include "settings/ConfigurationStore.h"
#include "views/SystemListModel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

// A server whose product and version the test sets.
class TVersionedTolva : public TScriptedTolva {
public:
    using TTolva::StoreProduct;
};

// Each test gets a shell with scripted systems and a system list attached to it as the main window
// attaches it, with a configuration store of its own for the column layout.
class SystemListTest : public ShellTest {
protected:
    // Once attached, adding, changing or removing a system through the shell reaches the list, so
    // the tests drive rows through the shell rather than through the model.
    SystemListTest() { AttachSystemList(*Shell, *List); }

    // Reads the display text of one cell through the model, which is where the row's texts are
    // made from the system's records.
    std::string Cell(int Row, int Column) const {
        return List->Model().index(Row, Column).data().toString().toStdString();
    }
    // Lists the system names in row order, so a test can check both which rows exist and their
    // order.
    std::vector<std::string> Names() const {
        std::vector<std::string> Result;
        for (int Row = 0; Row < List->Model().rowCount(); ++Row)
            Result.push_back(Cell(Row, TSystemListModel::colSystem));
        return Result;
    }

    // Declared before the list, because the list is constructed from it; members are destroyed in
    // reverse order, so the store outlives the list.
    TConfigurationStore Store;
    std::unique_ptr<TfrmSystemList> List = std::make_unique<TfrmSystemList>(Store);
    // Declared after the list because it watches the list's model; being destroyed first, it never
    // outlives the model. In Fatal mode, any inconsistent model signal ends the test.
    std::unique_ptr<QAbstractItemModelTester> Tester = std::make_unique<QAbstractItemModelTester>(
        &List->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
};

TEST_F(SystemListTest, RowsShowNameVersionBusyShareAndState) {
    // A stack server given a product and version, so the version cell has something to show.
    TVersionedTolva Server;
    Server.StoreProduct(tpBrackwater, 4, 2, 1, 7);
    // Built by hand rather than through Add so that its Server pointer can be set before the shell
    // takes ownership; AddSystem returns the base type, hence the cast back.
    auto Owned = std::make_unique<TScriptedSystem>(Dispatcher, "Alpha", 8);
    Owned->Server = &Server;
    TScriptedSystem& Alpha = static_cast<TScriptedSystem&>(Shell->AddSystem(std::move(Owned)));
    TScriptedSystem& Empty = Add("Empty", 0);
    Add("Gamma", 2);

    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Empty", "Gamma"})) << "added order";
    const QAbstractItemModel& Model = List->Model();
    const char* Headers[] = {"System", "Version", "% Active", "Status"};
    for (int Column = 0; Column < 4; ++Column)
        EXPECT_EQ(Model.headerData(Column, Qt::Horizontal).toString().toStdString(),
                  Headers[Column]);
    // The stored product numbers 4, 2, 1, 7 are shown as v4.2(1.7).
    EXPECT_EQ(Cell(0, 1), "Brackwater v4.2(1.7)");
    // None of Alpha's 8 ports is idle yet, so 8 of 8 are busy.
    EXPECT_EQ(Cell(0, 2), "100%");
    // A system with no server object falls back to zeroed version parts.
    EXPECT_EQ(Cell(1, 1), "Unknown Product v0.0(0.0)");
    // With zero ports there is no share to work out, so a text takes the place of the percentage.
    EXPECT_EQ(Cell(1, 2), "No Ports");
    EXPECT_EQ(Cell(1, 3), "Unknown");

    // A change is repainted from the records: the row reads them anew.
    int Repaints = 0;
    QObject Context;
    // Each repaint must cover Alpha's row alone; the counter shows how many repaints a flush
    // produced.
    QObject::connect(&List->Model(), &QAbstractItemModel::dataChanged, &Context,
                     [&](const QModelIndex& From, const QModelIndex& To) {
                         EXPECT_EQ(From.row(), 0);
                         EXPECT_EQ(To.row(), 0);
                         ++Repaints;
                     });
    for (int I = 0; I < 5; ++I)
        Alpha.Scripted().Port(I).SetIdle(true);
    // SystemChanged only marks the row; the Flush that follows emits the one dataChanged.
    List->SystemChanged(Alpha);
    List->Model().Flush();
    EXPECT_EQ(Repaints, 1);
    // Five of 8 ports idle leaves 3 busy: 3/8 is 37.5%, shown rounded as 38%.
    EXPECT_EQ(Cell(0, 2), "38%");
    // A stopped server's ports say nothing of now: no share is shown.
    Alpha.LastServerState = tsStopped;
    List->SystemChanged(Alpha);
    List->Model().Flush();
    EXPECT_EQ(Repaints, 2);
    EXPECT_EQ(Cell(0, 2), "\xE2\x80\x94");
    EXPECT_EQ(Cell(0, 3), "Stopped");
    // Grabbing paints the rows offscreen, so the delegates and the data roles are exercised
    // outside the model tester.
    List->resize(400, 120);
    EXPECT_FALSE(List->grab().isNull()) << "the rows paint";

    Shell->RemoveSystem(Empty);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Gamma"}));
    Shell->RemoveSystem(Alpha); // before its server object goes
}

// The shell tells of a change with every port that turns idle or busy: the
// list marks rows and repaints once per flush, one signal per run of rows.
TEST_F(SystemListTest, ManyChangesBetweenFlushesRepaintEachRunOfRowsOnce) {
    // Four rows: Alpha 0, Beta 1, Gamma 2, Delta 3.
    TScriptedSystem& Alpha = Add("Alpha", 4);
    TScriptedSystem& Beta = Add("Beta", 4);
    Add("Gamma", 4);
    TScriptedSystem& Delta = Add("Delta", 4);
    QSignalSpy Spy(&List->Model(), &QAbstractItemModel::dataChanged);
    // Turns each recorded dataChanged into its first and last row, one pair per signal.
    const auto Rows = [&Spy] {
        std::vector<std::pair<int, int>> Result;
        for (const QList<QVariant>& Signal : Spy)
            Result.emplace_back(Signal.at(0).toModelIndex().row(),
                                Signal.at(1).toModelIndex().row());
        return Result;
    };
    using TRuns = std::vector<std::pair<int, int>>;

    // Through the shell, as a monitor tells it of its ports.
    for (int I = 0; I < 500; ++I) {
        TScriptedSystem& System = I % 2 ? Alpha : Beta;
        // Goes through the shell's port callback, as a monitor would call it, so the shell's own
        // path to the list is covered.
        Shell->PortIdleChanged(System.Monitor, System.Monitor->GetPort(I % 4), I % 3 == 0);
    }
    List->SystemChanged(Delta);
    // Marks wait for a flush; no number of changes emits anything on its own.
    EXPECT_EQ(Spy.count(), 0) << "nothing before the flush";
    EXPECT_TRUE(List->Model().FlushPending());
    // The timer flushes by itself.
    QDeadlineTimer Deadline(10000);
    // Waits up to ten seconds, in 10 ms steps, for the model's own timer to flush.
    while (Spy.count() == 0 && !Deadline.hasExpired())
        QTest::qWait(10);
    // Rows 0 and 1 are adjacent and merge into one run; Gamma's unmarked row 2 splits Delta's row
    // 3 into a run of its own.
    EXPECT_EQ(Rows(), (TRuns{{0, 1}, {3, 3}}));
    // A run reaches across every column, up to the last one.
    EXPECT_EQ(Spy.at(0).at(1).toModelIndex().column(), TSystemListModel::ColumnCount - 1);
    EXPECT_FALSE(List->Model().FlushPending());

    Spy.clear();
    // Flushing again with nothing marked must emit nothing.
    List->Model().Flush();
    EXPECT_EQ(Spy.count(), 0) << "nothing marked, nothing told";
    List->SystemChanged(Beta);
    // Beta's mark is on row 1 when Alpha's row 0 goes; the flush must report Beta at its new row
    // 0, not the stale index.
    Shell->RemoveSystem(Alpha); // a marked row's neighbour goes before the flush
    List->Model().Flush();
    EXPECT_EQ(Rows(), (TRuns{{0, 0}}));
    EXPECT_EQ(Cell(0, TSystemListModel::colSystem), "Beta");
}

TEST_F(SystemListTest, RemoveAsksFirstAndNoLeavesEverythingAsItWas) {
    Add("Alpha");
    TScriptedSystem& Beta = Add("Beta");
    std::vector<std::string> Questions;
    bool Answer = false;
    // Replaces the question dialog: it records each question and answers with whatever Answer
    // currently holds.
    List->Confirm = [&](const QString& Text) {
        Questions.push_back(Text.toStdString());
        return Answer;
    };

    // Nothing focused: the command is off and asks nothing.
    List->UpdateCommands();
    EXPECT_FALSE(List->RemoveAction()->isEnabled());
    List->RemoveAction()->trigger();
    EXPECT_TRUE(Questions.empty());

    List->FocusSystem(Beta);
    EXPECT_TRUE(List->RemoveAction()->isEnabled());
    // Answering no must leave both the shell's systems and the rows untouched.
    List->RemoveAction()->trigger();
    EXPECT_EQ(Questions,
              (std::vector<std::string>{"Are you sure you want to remove system [Beta]?"}));
    EXPECT_EQ(Shell->Systems().size(), 2U);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta"}));

    Answer = true;
    List->RemoveAction()->trigger();
    EXPECT_EQ(Shell->FindSystem("Beta"), nullptr) << "removed through the shell";
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha"}));

    // A system that went while the question was open is not removed again.
    TScriptedSystem& Gamma = Add("Gamma");
    List->FocusSystem(Gamma);
    // This answer removes Gamma itself before saying yes, so the action must find the system again
    // after the question rather than act on the reference it held.
    List->Confirm = [&](const QString&) {
        Shell->RemoveSystem(Gamma);
        return true;
    };
    int Removals = 0;
    // Counts removals that reach the hook; zero shows that the vanished system was skipped.
    List->RemoveSystemHook = [&](TPortSystem&) { ++Removals; };
    List->RemoveAction()->trigger();
    EXPECT_EQ(Removals, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha"}));
}

TEST_F(SystemListTest, ALinkThatIsNotUpIsShownAndOnlyReconnectAppliesToIt) {
    TScriptedSystem& Alpha = Add("Alpha");
    // Only a system with a remote link counts as remote; Local, added later without one, has
    // nothing to reconnect.
    Alpha.Remote = std::make_unique<TRemoteLink>(Dispatcher); // as a remote system has
    Alpha.LastServerState = tsRunning;
    std::vector<std::string> Reconnected;
    List->ReconnectHook = [&](TPortSystem& System) { Reconnected.push_back(System.Name); };
    List->FocusSystem(Alpha);
    struct TCase {
        TLinkState State;
        const char* Reason;
        const char* Status;
        bool Up;
    };
    // Connecting and Lost are the two states that are not up; Lost appends its reason to the
    // status text.
    const TCase Cases[] = {
        {TLinkState::Connecting, "", "Connecting…", false},
        {TLinkState::Lost, "Connection refused", "Disconnected: Connection refused", false},
        {TLinkState::Up, "", "Running", true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Status);
        Alpha.LinkState = Case.State;
        Alpha.LinkReason = Case.Reason;
        List->SystemChanged(Alpha);
        List->UpdateCommands();
        // The status text doubles as its tooltip, so a long reason can be read when the column is
        // narrow.
        EXPECT_EQ(Cell(0, TSystemListModel::colStatus), Case.Status);
        EXPECT_EQ(List->Model()
                      .index(0, TSystemListModel::colStatus)
                      .data(Qt::ToolTipRole)
                      .toString()
                      .toStdString(),
                  Case.Status);
        // Nobody to ask while the link is not up.
        EXPECT_EQ(List->UpdatePromptsAction()->isEnabled(), Case.Up);
        EXPECT_EQ(List->MessageKindAction(pmkDisplay)->isEnabled(), Case.Up);
        EXPECT_EQ(List->ReconnectAction()->isEnabled(), !Case.Up);
        // Triggered in every case, but acted on only while enabled: the two cases that are not up
        // give the two entries checked below.
        List->ReconnectAction()->trigger();
    }
    EXPECT_EQ(Reconnected, (std::vector<std::string>{"Alpha", "Alpha"}));

    // A local system has no link to make again.
    TScriptedSystem& Local = Add("Local");
    List->FocusSystem(Local);
    EXPECT_FALSE(List->ReconnectAction()->isEnabled());
}

TEST_F(SystemListTest, BothPromptEntriesUpdateTheFocusedSystemOnly) {
    TScriptedSystem& Alpha = Add("Alpha");
    Add("Beta");
    std::vector<std::string> Updated;
    // Both prompt actions lead to this one hook; the entries record which system each call was
    // for.
    List->UpdatePromptsHook = [&](TPortSystem& System) { Updated.push_back(System.Name); };
    List->UpdatePromptsAction()->trigger(); // no focused row
    EXPECT_TRUE(Updated.empty());
    List->FocusSystem(Alpha);
    List->UpdatePromptsAction()->trigger();
    List->UpdateFullyAction()->trigger();
    EXPECT_EQ(Updated, (std::vector<std::string>{"Alpha", "Alpha"}));

    // A failing command is handed to the runner, not thrown through Qt.
    std::vector<std::string> Failures;
    // Every command is handed to this runner, and the runner here catches what it throws.
    List->CommandRunner = [&](const std::function<void()>& Command) {
        try {
            Command();
        } catch (const std::exception& Error) {
            Failures.push_back(Error.what());
        }
    };
    // The hook throws the library's Exception; the runner receives it as a std::exception and
    // records its message.
    List->UpdatePromptsHook = [](TPortSystem&) { throw Exception("scan failed"); };
    List->UpdateFullyAction()->trigger();
    EXPECT_EQ(Failures, (std::vector<std::string>{"scan failed"}));
}

TEST_F(SystemListTest, RowMenuMessageKindsSwitchTheFocusedSystemsPortsOnly) {
    TScriptedSystem& Alpha = Add("Alpha", 3);
    TScriptedSystem& Beta = Add("Beta", 2);
    TScriptedSystem& Empty = Add("Empty", 0);
    // The main window's two add commands, owned by the list, are handed over to lead the row menu.
    QAction* Main = new QAction(QStringLiteral("&Add System"), List.get());
    QAction* Local = new QAction(QStringLiteral("Add &Local System"), List.get());
    List->SetMainCommands(Main, Local);

    QStringList Captions;
    for (QAction* Action : List->RowMenu()->actions())
        Captions << (Action->isSeparator() ? QStringLiteral("-") : Action->text());
    // Captions are joined with commas, and each separator shows as a dash.
    EXPECT_EQ(Captions.join(QLatin1Char(',')).toStdString(),
              "&Add System,Add &Local System,&Remove System,Reconnect &Now,-,Update "
              "Prompts,Completely Reload "
              "Prompt Text,-,Application Messages,Display Messages,Conversation Messages,Call "
              "Information");

    QAction* Display = List->MessageKindAction(pmkDisplay);
    List->UpdateCommands();
    EXPECT_FALSE(Display->isEnabled()) << "no focused row";
    List->FocusSystem(Alpha);
    // Alpha's ports start with every message kind on, so the Display entry is checked.
    EXPECT_TRUE(Display->isChecked());

    // The trigger flips the check first, and then every one of Alpha's ports is set to match it.
    Display->trigger(); // flips its check mark, then the ports follow
    EXPECT_FALSE(Display->isChecked());
    for (int I = 0; I < 3; ++I)
        EXPECT_FALSE(Alpha.Scripted().Port(I).GetMessageKinds().Contains(pmkDisplay));
    for (int I = 0; I < 2; ++I) {
        EXPECT_EQ(Beta.Scripted().Port(I).GetMessageKinds(), TPortMessageKinds::All());
        // Beta must not be touched: a port with no calls passes, and so does one whose last call
        // was not turning Display off.
        EXPECT_TRUE(Beta.Scripted().Port(I).Calls.empty() ||
                    Beta.Scripted().Port(I).Calls.back() != "off Disp");
    }

    // Each system's marks are its own.
    List->FocusSystem(Beta);
    EXPECT_TRUE(Display->isChecked());
    // A system without ports has no kinds turned on, so every kind entry is unchecked.
    List->FocusSystem(Empty);
    for (TPortMessageKind Kind : {pmkApplication, pmkDisplay, pmkConversation, pmkCall})
        EXPECT_FALSE(List->MessageKindAction(Kind)->isChecked()) << "no ports: off";

    List->FocusSystem(Alpha);
    Display->trigger();
    EXPECT_TRUE(Display->isChecked());
    for (int I = 0; I < 3; ++I)
        EXPECT_EQ(Alpha.Scripted().Port(I).GetMessageKinds(), TPortMessageKinds::All());
}

TEST_F(SystemListTest, ColumnLayoutRestoredWithDefaultsAndCheckMarksThatMatch) {
    // Reads each of the four columns as a pair of visibility and width.
    const auto Layout = [](const TfrmSystemList& View) {
        std::vector<std::pair<bool, int>> Result;
        for (int Column = 0; Column < 4; ++Column)
            Result.emplace_back(View.ColumnVisible(Column), View.ColumnWidth(Column));
        return Result;
    };
    // Reads the header menu's check marks, one per column, in column order.
    const auto Marks = [](const TfrmSystemList& View) {
        std::vector<bool> Result;
        for (QAction* Entry : View.HeaderMenu()->actions())
            Result.push_back(Entry->isChecked());
        return Result;
    };
    using L = std::vector<std::pair<bool, int>>;
    EXPECT_EQ(Layout(*List), (L{{true, 160}, {true, 130}, {true, 80}, {true, 240}}));
    EXPECT_EQ(List->minimumSize(), QSize(80, 80));
    EXPECT_EQ(List->windowTitle().toStdString(), "System View");

    // The stored values hide Version, widen System to 140, and give Active a non-numeric width and
    // Version a negative one.
    TConfigurationStore Stored;
    Stored.WriteBoolean("frmSystemList\\COL_VERSION_VISIBLE", false);
    Stored.WriteInteger("frmSystemList\\COL_SYSTEM_X", 140);
    Stored.WriteString("frmSystemList\\COL_ACTIVE_X", "junk");
    Stored.WriteInteger("frmSystemList\\COL_VERSION_X", -5);
    TfrmSystemList Restored(Stored);
    // The junk and the -5 fall back to their defaults of 80 and 130; only the 140 and the hidden
    // flag are taken.
    EXPECT_EQ(Layout(Restored), (L{{true, 140}, {false, 130}, {true, 80}, {true, 240}}));
    // The entry of a hidden column is not checked: the marks say what is shown.
    EXPECT_EQ(Marks(Restored), (std::vector<bool>{true, false, true, true}));

    // Showing Version again brings back its default width of 130, not zero.
    Restored.HeaderMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(Restored.ColumnVisible(1));
    EXPECT_EQ(Restored.Grid()->columnWidth(1), 130);
    EXPECT_EQ(Marks(Restored), (std::vector<bool>{true, true, true, true}));
    Restored.HeaderMenu()->actions().at(3)->trigger();
    EXPECT_FALSE(Restored.ColumnVisible(3));
    EXPECT_EQ(Marks(Restored), (std::vector<bool>{true, true, true, false}));

    // The last column shown stays, so the header and its menu stay reachable.
    for (int Column : {0, 1, 2})
        Restored.HeaderMenu()->actions().at(Column)->trigger();
    EXPECT_TRUE(Restored.ColumnVisible(2));
    EXPECT_EQ(Marks(Restored), (std::vector<bool>{false, false, true, false}));
    // A new list reads back what the toggles wrote: only column 2 shown, every width kept.
    TfrmSystemList AllHidden(Stored);
    EXPECT_EQ(Layout(AllHidden), (L{{false, 140}, {false, 130}, {true, 80}, {false, 240}}));
    for (const char* Part : {"SYSTEM", "VERSION", "ACTIVE"})
        Stored.WriteBoolean(std::string("frmSystemList\\COL_") + Part + "_VISIBLE", false);
    // With all four columns stored as hidden, the first column is shown.
    TfrmSystemList NoneStored(Stored);
    EXPECT_TRUE(NoneStored.ColumnVisible(0)) << "a file hiding every column shows the first";
    EXPECT_EQ(Marks(NoneStored), (std::vector<bool>{true, false, false, false}));
}

TEST_F(SystemListTest, ColumnChangesAreWrittenAndReadBack) {
    // The long name makes the fitted width exceed the 160 default.
    Add("A system with a rather long name indeed");
    QHeaderView* Header = List->Grid()->horizontalHeader();
    // A double click on a header section fits that column to its widest cell.
    Q_EMIT Header->sectionDoubleClicked(0);
    const int Fitted = List->ColumnWidth(0);
    EXPECT_GT(Fitted, 160) << "widened to the widest cell";
    List->Grid()->setColumnWidth(3, 77);
    // Hiding a column keeps the width it had, so 77 is written and read back with it.
    List->ToggleColumn(3); // hidden, its width kept
    // Only the toggled column is written as hidden; Version's flag stays true.
    EXPECT_EQ(Store.ReadBoolean("frmSystemList\\COL_VERSION_VISIBLE", false), true);
    EXPECT_EQ(Store.ReadInteger("frmSystemList\\COL_SYSTEM_X", 0), Fitted);

    // A second list over the same store reads back every value written above.
    TfrmSystemList Again(Store);
    EXPECT_EQ(Again.ColumnWidth(0), Fitted);
    EXPECT_FALSE(Again.ColumnVisible(3)) << "the encoded Status values round-trip";
    EXPECT_EQ(Again.ColumnWidth(3), 77);

    // An empty column fits to no less than the header's minimum.
    Again.FitColumn(1);
    EXPECT_EQ(Again.Grid()->columnWidth(1), Again.Grid()->horizontalHeader()->minimumSectionSize());
}

TEST_F(SystemListTest, ShellSkipsTheListOnceItIsGone) {
    Add("Alpha");
    // The tester watches the list's model and goes first, so it never sees the model destroyed.
    Tester.reset();
    List.reset();
    // With no list attached, the shell's add, check and remove still work.
    TScriptedSystem& Beta = Add("Beta"); // no row, no crash
    Shell->CheckSystems();               // tells the observers of every system
    Shell->RemoveSystem(Beta);

    // A list made later picks up the systems already open.
    List = std::make_unique<TfrmSystemList>(Store);
    AttachSystemList(*Shell, *List);
    // Beta was removed before this list was attached, so only Alpha is picked up.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha"}));
}

} // namespace
} // namespace tessaline::test
