// The help window; see HelpWindow.h for the contract.
#include "app/HelpWindow.h"

#include "app/MainTranslate.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace tessaline {

THelpWindow::THelpWindow(QWidget* Parent)
    : QWidget(Parent, Qt::Window), FBrowser(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("frmHelp"));
    FBrowser->setObjectName(QStringLiteral("txtHelp"));
    FBrowser->setOpenExternalLinks(true);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(FBrowser);
    // A reading width, and most of the screen's height.
    QSize Size(760, 700);
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        Size = Size.boundedTo(Screen->availableGeometry().size() * 9 / 10);
    resize(Size);
    FollowPalette();
    Retranslate();
}

QString THelpWindow::FindHelpPage(const QString& ProgramFolder) {
    const QDir Program(ProgramFolder);
    const QString Beside = Program.filePath(QStringLiteral("Tessaline.html"));
    const QString Installed =
        QDir::cleanPath(Program.filePath(QStringLiteral("../share/tessaline/Tessaline.html")));
    if (!QFileInfo::exists(Beside) && QFileInfo::exists(Installed))
        return Installed;
    return Beside;
}

void THelpWindow::ShowPage(const QString& FileName) {
    if (QFileInfo(FileName).isReadable()) {
        FMissing.clear();
        FBrowser->setSource(QUrl::fromLocalFile(FileName));
    } else {
        FMissing = FileName;
        FBrowser->clear();
    }
    Retranslate();
}

void THelpWindow::keyPressEvent(QKeyEvent* Event) {
    // Read and put away with the keyboard alone; the page passes Escape on.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void THelpWindow::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::LanguageChange)
        Retranslate();
    else if (Event->type() == QEvent::PaletteChange)
        FollowPalette();
}

void THelpWindow::FollowPalette() {
    // The page names no colours of its own; these rules give it the palette's,
    // which every skin keeps readable. A page is coloured when it is read, so
    // one already shown is read again, where the reader was. The window's own
    // palette: it changes before the browser's follows it.
    const QPalette& Palette = palette();
    const auto Name = [&](QPalette::ColorRole Role) {
        return Palette.color(QPalette::Active, Role).name();
    };
    const QString Sheet =
        QStringLiteral("body { color: %1; }\n"
                       "h1, h2 { color: %2; }\n"
                       "th, code, kbd { color: %1; background-color: %3; }\n")
            .arg(Name(QPalette::Text), Name(QPalette::Link), Name(QPalette::AlternateBase));
    QTextDocument& Page = *FBrowser->document();
    if (Page.defaultStyleSheet() == Sheet)
        return;
    Page.setDefaultStyleSheet(Sheet);
    if (FMissing.isEmpty() && FBrowser->source().isValid()) {
        QScrollBar& Bar = *FBrowser->verticalScrollBar();
        const int At = Bar.value();
        FBrowser->reload();
        Bar.setValue(At);
    }
}

void THelpWindow::Retranslate() {
    setWindowTitle(Tr("Tessaline Help"));
    if (!FMissing.isEmpty())
        FBrowser->setPlainText(TrFormat("The help page %s cannot be found.", DataText(FMissing)));
}

THelpWindow& ShowHelpWindow(QWidget& Owner, const QString& FileName) {
    auto* Window = Owner.findChild<THelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!Window) {
        Window = new THelpWindow(&Owner);
        // Over the window it was asked from, not in a corner of the screen;
        // afterwards it stays where the user puts it.
        const QRect Over = Owner.isVisible() ? Owner.frameGeometry() : QRect();
        if (Over.isValid())
            Window->move(Over.center() - Window->rect().center());
    }
    Window->ShowPage(FileName);
    Window->show();
    Window->raise();
    Window->activateWindow();
    return *Window;
}

} // namespace tessaline
