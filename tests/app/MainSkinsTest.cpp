// The built-in skins as the user reads them, offscreen: every text of the
// main window (its docked views, menus, toolbar and status bar), the
// preferences, the about box, the help page and the usage chart stands out
// from what is behind it by a contrast of at least 4.5:1, measured on the
// palettes and formats the widgets really carry (relative luminance of sRGB
// colours); switching the skins off gives back the look the program started
// with.
#include "app/MainSkins.h"
#include "app/HelpWindow.h"
#include "app/MainWindow.h"
#include "settings/TempDataHome.h"
#include "views/AboutBox.h"
#include "views/RealTimeMonitor.h"
#include "views/settings/GlobalSettingsForm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace tessaline;

namespace {

double Channel(int Value) {
    const double C = Value / 255.0;
    return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& Color) {
    const QColor Rgb = Color.toRgb();
    return 0.2126 * Channel(Rgb.red()) + 0.7152 * Channel(Rgb.green()) +
           0.0722 * Channel(Rgb.blue());
}

double Contrast(const QColor& A, const QColor& B) {
    const double La = Luminance(A);
    const double Lb = Luminance(B);
    return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

QString NameOf(const QWidget* Widget) {
    const QString Name = Widget->objectName();
    return QString::fromLatin1(Widget->metaObject()->className()) +
           (Name.isEmpty() ? QString() : QStringLiteral(" ") + Name);
}

// What shows through behind a widget that paints no background of its own:
// the nearest ancestor that fills its background, or the window.
QColor BehindOf(const QWidget* Widget) {
    for (const QWidget* W = Widget->parentWidget(); W; W = W->parentWidget())
        if (W->autoFillBackground() || W->isWindow())
            return W->palette().color(QPalette::Active, W->backgroundRole());
    return Widget->palette().color(QPalette::Active, QPalette::Window);
}

struct TTextOnGround {
    QString Where;
    QColor Text;
    QColor Ground;
};

void Add(std::vector<TTextOnGround>& Out, const QWidget* W, QPalette::ColorRole Text,
         QPalette::ColorRole Ground) {
    const QPalette& P = W->palette();
    Out.push_back({NameOf(W), P.color(QPalette::Active, Text), P.color(QPalette::Active, Ground)});
}

// Every text role of Root and its children, each against the ground it is
// drawn on. Disabled texts are left out: they are meant to recede.
std::vector<TTextOnGround> TextsOf(const QWidget* Root) {
    std::vector<TTextOnGround> Out;
    QList<const QWidget*> Widgets{Root};
    for (const QWidget* Child : Root->findChildren<QWidget*>())
        Widgets.append(Child);
    for (const QWidget* W : Widgets) {
        if (qobject_cast<const QAbstractItemView*>(W) || qobject_cast<const QLineEdit*>(W) ||
            qobject_cast<const QPlainTextEdit*>(W)) {
            Add(Out, W, QPalette::Text, QPalette::Base);
            Add(Out, W, QPalette::HighlightedText, QPalette::Highlight);
        } else if (qobject_cast<const QHeaderView*>(W) || qobject_cast<const QPushButton*>(W) ||
                   qobject_cast<const QComboBox*>(W) || qobject_cast<const QTabBar*>(W)) {
            Add(Out, W, QPalette::ButtonText, QPalette::Button);
        } else if (qobject_cast<const QMenu*>(W) || qobject_cast<const QMenuBar*>(W)) {
            Add(Out, W, QPalette::WindowText, QPalette::Window);
            Add(Out, W, QPalette::ButtonText, QPalette::Window);
            Add(Out, W, QPalette::HighlightedText, QPalette::Highlight);
        } else if (qobject_cast<const QLabel*>(W) || qobject_cast<const QAbstractButton*>(W) ||
                   qobject_cast<const QGroupBox*>(W)) {
            Out.push_back({NameOf(W), W->palette().color(QPalette::Active, W->foregroundRole()),
                           BehindOf(W)});
        }
        if (W->isWindow() || qobject_cast<const QToolBar*>(W) || qobject_cast<const QStatusBar*>(W))
            Add(Out, W, QPalette::WindowText, QPalette::Window);
    }
    return Out;
}

// The program's own help page, from the sources.
QString HelpPage() {
    return QString::fromStdString(
        (std::filesystem::path(__FILE__).parent_path() / "../../app/Tessaline.html").string());
}

QColor Filled(const QBrush& Brush, const QColor& Otherwise) {
    return Brush.style() == Qt::NoBrush ? Otherwise : Brush.color();
}

// Every run of text of the page the browser shows, in the colour it is drawn
// in (its own, or the viewer's text colour) on what is behind it (its own
// ground, its block's, its table cell's, the page's, or the viewer's base).
std::vector<TTextOnGround> TextsOfPage(const QTextBrowser& Browser) {
    std::vector<TTextOnGround> Out;
    const QPalette& Viewer = Browser.viewport()->palette();
    QTextDocument& Page = *Browser.document();
    const QColor PageGround = Filled(Page.rootFrame()->frameFormat().background(),
                                     Viewer.color(QPalette::Active, QPalette::Base));
    for (QTextBlock Block = Page.begin(); Block.isValid(); Block = Block.next()) {
        QColor Ground = PageGround;
        if (const QTextTable* Table = QTextCursor(Block).currentTable())
            Ground = Filled(Table->cellAt(Block.position()).format().background(), Ground);
        Ground = Filled(Block.blockFormat().background(), Ground);
        for (auto Run = Block.begin(); !Run.atEnd(); ++Run) {
            const QTextFragment Fragment = Run.fragment();
            if (Fragment.text().trimmed().isEmpty())
                continue;
            const QTextCharFormat Format = Fragment.charFormat();
            Out.push_back(
                {QStringLiteral("help page \"") + Fragment.text().left(40) + QLatin1Char('"'),
                 Filled(Format.foreground(), Viewer.color(QPalette::Active, QPalette::Text)),
                 Filled(Format.background(), Ground)});
        }
    }
    return Out;
}

void ExpectReadable(const std::vector<TTextOnGround>& Texts) {
    ASSERT_FALSE(Texts.empty());
    for (const TTextOnGround& T : Texts)
        EXPECT_GE(Contrast(T.Text, T.Ground), 4.5)
            << T.Where.toStdString() << ": " << T.Text.name().toStdString() << " on "
            << T.Ground.name().toStdString();
}

class MainSkinsTest : public ::testing::Test {
protected:
    TTempDataHome Home;
};

TEST_F(MainSkinsTest, EverySkinKeepsEveryTextReadable) {
    TfrmPortMonitor Window;
    Window.show();
    TPreferencesHost Host;
    // Open before any skin: it follows each one as it comes.
    THelpWindow& Help = ShowHelpWindow(Window, HelpPage());
    ASSERT_FALSE(Help.Browser()->toPlainText().isEmpty());
    ASSERT_FALSE(TSkinEngine::SkinNames().empty());
    for (const std::string& Name : TSkinEngine::SkinNames()) {
        SCOPED_TRACE(Name);
        TSkinEngine& Skins = Window.SkinEngine();
        ASSERT_TRUE(Skins.Load(Name));
        Skins.SetActive(true);
        // Opened after the skin and before it, the dialogs look the same.
        TfrmGlobalSettings Preferences(Host, &Window);
        TfrmHelpAbout About(&Window);
        QApplication::processEvents();

        ExpectReadable(TextsOf(&Window));
        for (const QAction* Entry : Window.menuBar()->actions())
            if (Entry->menu())
                ExpectReadable(TextsOf(Entry->menu()));
        ExpectReadable(TextsOf(&Preferences));
        ExpectReadable(TextsOf(&About));
        ExpectReadable(TextsOfPage(*Help.Browser()));
        // Opened under the skin, it reads the same.
        THelpWindow Fresh;
        Fresh.ShowPage(HelpPage());
        ExpectReadable(TextsOfPage(*Fresh.Browser()));

        // The trace windows' workspace is as dark or as light as the skin.
        const QColor Workspace = Window.MdiArea()->background().color();
        const QColor SkinGround = QApplication::palette().color(QPalette::Window);
        EXPECT_EQ(Workspace.lightness() < 128, SkinGround.lightness() < 128)
            << "workspace " << Workspace.name().toStdString() << " under "
            << SkinGround.name().toStdString();

        // The chart is drawn on the skin's ground, its texts readable on it.
        ASSERT_NE(Window.UsageChart(), nullptr);
        const QChart& Chart = *Window.UsageChart()->Chart();
        const QColor Ground = Chart.backgroundBrush().color();
        EXPECT_LT(Contrast(Ground, Window.UsageChart()->palette().color(QPalette::Window)), 1.5)
            << "chart " << Ground.name().toStdString();
        EXPECT_GE(Contrast(Chart.titleBrush().color(), Ground), 4.5);
        EXPECT_GE(Contrast(Chart.legend()->labelColor(), Chart.legend()->brush().color()), 4.5);
        for (const QAbstractAxis* Axis : Chart.axes()) {
            EXPECT_GE(Contrast(Axis->labelsBrush().color(), Ground), 4.5);
            EXPECT_GE(Contrast(Axis->titleBrush().color(), Ground), 4.5);
        }
        Skins.SetActive(false);
    }
}

TEST_F(MainSkinsTest, SwitchingSkinsOffGivesBackTheLookTheProgramStartedWith) {
    TfrmPortMonitor Window;
    Window.show();
    const QString Style = QApplication::style()->name();
    const QPalette Before = QApplication::palette();
    const QPalette MenuBefore = Window.menuBar()->palette();
    const QPalette ToolBarBefore = Window.ToolBar()->palette();
    const QBrush WorkspaceBefore = Window.MdiArea()->background();
    for (const std::string& Name : TSkinEngine::SkinNames()) {
        SCOPED_TRACE(Name);
        ASSERT_TRUE(Window.SkinEngine().Load(Name));
        Window.SkinEngine().SetActive(true);
        QApplication::processEvents();
        EXPECT_NE(QApplication::palette().color(QPalette::Window), Before.color(QPalette::Window));
        Window.SkinEngine().SetActive(false);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::style()->name(), Style);
        EXPECT_EQ(Window.MdiArea()->background(), WorkspaceBefore);
        for (const auto& [What, Now, Then] :
             {std::tuple{"application", QApplication::palette(), Before},
              std::tuple{"menu bar", Window.menuBar()->palette(), MenuBefore},
              std::tuple{"toolbar", Window.ToolBar()->palette(), ToolBarBefore}})
            for (int Group = 0; Group < QPalette::NColorGroups; ++Group)
                for (int Role = 0; Role < QPalette::NColorRoles; ++Role)
                    EXPECT_EQ(Now.color(QPalette::ColorGroup(Group), QPalette::ColorRole(Role)),
                              Then.color(QPalette::ColorGroup(Group), QPalette::ColorRole(Role)))
                        << What << " group " << Group << " role " << Role;
    }
}

} // namespace
