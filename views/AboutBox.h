// TfrmHelpAbout: the about box. The application's icon and title, the line
// "Version: " with the program's version (the build's project version), a
// short text area saying what the program is and the Qt it runs on, and an
// OK button. User-interface thread only.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tessaline {

class TfrmHelpAbout : public QDialog {
public:
    static constexpr int IconSize = 64;

    explicit TfrmHelpAbout(QWidget* Parent = nullptr);

    // The program's version as the build set it ("0.1.0").
    static QString ProgramVersion();
    // The application's title shown in the box and its window title.
    static QString ApplicationTitle();

    QLabel* IconLabel() const { return FIcon; }
    QLabel* TitleLabel() const { return FTitle; }
    QLabel* VersionLabel() const { return FVersion; }
    QPlainTextEdit* TextArea() const { return FText; }
    QPushButton* OkButton() const { return FOk; }

private:
    QLabel* FIcon;
    QLabel* FTitle;
    QLabel* FVersion;
    QPlainTextEdit* FText;
    QPushButton* FOk;
};

} // namespace tessaline
