// The help page in a window of the program, offscreen: where the page is
// found (beside the program or where an installation puts it), what the
// window shows, and that Help File opens it from the main window without a
// browser.
#include "app/HelpWindow.h"
#include "app/ActionIcons.h"
#include "app/MainActions.h"
#include "app/MainWindow.h"
#include "settings/TempDataHome.h"
#include "tests/platform/TempFolder.h"

#include <QAction>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tessaline;
using tessaline::test::TTempFolder;

namespace {

// Converts a std::string to a QString for comparison with Qt paths and texts.
QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

TEST(HelpWindow, FindsThePageBesideTheProgramOrWhereItIsInstalled) {
    struct TCase {
        const char* Name;
        bool Beside;
        bool Installed;
        const char* Found; // relative to the prefix
    };
    // Found is the path expected for each combination. The copy beside the program, under bin,
    // wins over the installed copy under share/tessaline. With neither present, the path beside
    // the program is still returned.
    const TCase Cases[] = {
        {"build folder", true, false, "bin/Tessaline.html"},
        {"installed", false, true, "share/tessaline/Tessaline.html"},
        {"both: the one beside wins", true, true, "bin/Tessaline.html"},
        {"neither: the place beside", false, false, "bin/Tessaline.html"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case gets a fresh prefix with both folders created, so only which files exist
        // differs between cases.
        TTempFolder Prefix;
        std::filesystem::create_directories(Prefix.File("bin"));
        std::filesystem::create_directories(Prefix.File("share/tessaline"));
        if (Case.Beside)
            std::ofstream(Prefix.File("bin/Tessaline.html")) << "<p>beside</p>";
        if (Case.Installed)
            std::ofstream(Prefix.File("share/tessaline/Tessaline.html")) << "<p>installed</p>";
        // FindHelpPage is given the program's folder, prefix/bin, and the installed page is
        // expected under the same prefix, in share/tessaline.
        EXPECT_EQ(THelpWindow::FindHelpPage(Q(Prefix.File("bin"))), Q(Prefix.File(Case.Found)));
    }
}

// Opening the page fills the browser with its text. A second ShowHelpWindow for the same owner
// reuses that window and, for a missing page, shows a message naming the path.
TEST(HelpWindow, ShowsThePageOrSaysItIsMissingInOneWindowPerOwner) {
    TTempFolder Folder;
    const std::string Page = Folder.File("Tessaline.html");
    std::ofstream(Page) << "<html><body><h1>Port trace windows</h1><p>Each port.</p></body></html>";
    QWidget Owner;
    THelpWindow& Window = ShowHelpWindow(Owner, Q(Page));
    EXPECT_TRUE(Window.isVisible());
    EXPECT_TRUE(Window.isWindow());
    EXPECT_EQ(Window.windowTitle(), QStringLiteral("Tessaline Help"));
    EXPECT_NE(Window.Browser()->toPlainText().indexOf(QStringLiteral("Port trace windows")), -1);

    const std::string Gone = Folder.File("Gone.html");
    // The same owner with a path that does not exist: the window is reused and its text is
    // replaced, not added to.
    THelpWindow& Again = ShowHelpWindow(Owner, Q(Gone));
    EXPECT_EQ(&Again, &Window) << "one help window per owner";
    EXPECT_EQ(Window.Browser()->toPlainText(), Q("The help page " + Gone + " cannot be found."));
}

// Triggering Help File on the main window creates the help window as a child of it, so findChild
// locates it. The text is non-empty whether the page or the missing-page message is shown.
TEST(HelpWindow, HelpFileOpensThePageInTheProgramsOwnWindow) {
    TTempDataHome Home;
    TfrmPortMonitor Main;
    Main.Actions().Action(TMainAction::HelpHelp)->trigger();
    auto* Window = Main.findChild<THelpWindow*>();
    ASSERT_NE(Window, nullptr);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_FALSE(Window->Browser()->toPlainText().isEmpty());
}

TEST(HelpWindow, OpensOverItsOwnerAndEscapeClosesIt) {
    QWidget Owner;
    Owner.setGeometry(300, 200, 1000, 800);
    Owner.show();
    THelpWindow& Window = ShowHelpWindow(Owner, QStringLiteral("/nonexistent/Tessaline.html"));
    // The window opens centred over its owner, within 40 pixels measured as the Manhattan distance
    // between the two centres.
    EXPECT_LE((Window.geometry().center() - Owner.geometry().center()).manhattanLength(), 40)
        << "help at " << Window.x() << "," << Window.y();
    QTest::keyClick(Window.Browser(), Qt::Key_Escape);
    // Escape hides the window without destroying it, which is why the next call can return the
    // same object.
    EXPECT_FALSE(Window.isVisible());
    // Shown again, it stays where it was.
    Window.move(10, 20);
    EXPECT_EQ(&ShowHelpWindow(Owner, QStringLiteral("/nonexistent/Tessaline.html")), &Window);
    // A hidden window shown again keeps the position it was moved to and is not centred again.
    EXPECT_EQ(Window.pos(), QPoint(10, 20));
}

TEST(ApplicationIcon, HasTheUsualSizes) {
    // The application icon must give a pixmap of exactly each listed size.
    const QIcon Icon = ApplicationIcon();
    ASSERT_FALSE(Icon.isNull());
    for (const int Size : {16, 32, 48, 256})
        EXPECT_EQ(Icon.pixmap(Size, Size).size(), QSize(Size, Size)) << Size;
}

} // namespace
