// THelpWindow: the help page shown in a window of the program, so the Help
// File command needs no browser on the desktop. Links within the page and
// to other local pages are followed in the window; links to the web go to
// the desktop's browser when it has one. It opens over its owner and Escape
// closes it. The page's colours are the window's palette (the skin's, when
// skins are on): its text in the palette's text colour on its base, headings
// in its link colour, table headings and code on its alternate base, taken
// again whenever the palette changes. User-interface thread only.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace tessaline {

class THelpWindow : public QWidget {
    Q_OBJECT // found among the owner's children by its type

        public : explicit THelpWindow(QWidget* Parent = nullptr);

    // Shows the page of FileName; a page that cannot be read is said in the
    // window instead.
    void ShowPage(const QString& FileName);
    QTextBrowser* Browser() const { return FBrowser; }

    // The help page "Tessaline.html": beside the program in a build folder,
    // or under share/tessaline/ for a program installed in bin/. The first
    // place when it is in neither.
    static QString FindHelpPage(const QString& ProgramFolder);

protected:
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Retranslate();
    // Gives the page the colours of the current palette, and shows it again
    // in them when it is shown already.
    void FollowPalette();

    QTextBrowser* FBrowser;
    QString FMissing;
};

// The help window of Owner (one per owner, made on first use over the middle
// of Owner when that is shown), showing FileName, raised and activated.
THelpWindow& ShowHelpWindow(QWidget& Owner, const QString& FileName);

} // namespace tessaline
