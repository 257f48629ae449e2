// The about box; see AboutBox.h for the contract.
#include "views/AboutBox.h"

#include "views/ViewTexts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#ifndef TESSALINE_VERSION
#error "TESSALINE_VERSION comes from the build (the project's version)"
#endif

namespace tessaline {

// The version is fixed at compile time from the build's TESSALINE_VERSION; a build without it
// stops at the #error above.
QString TfrmHelpAbout::ProgramVersion() {
    return QStringLiteral(TESSALINE_VERSION);
}

QString TfrmHelpAbout::ApplicationTitle() {
    return QStringLiteral("Tessaline");
}

TfrmHelpAbout::TfrmHelpAbout(QWidget* Parent)
    : QDialog(Parent), FIcon(new QLabel(this)), FTitle(new QLabel(this)),
      FVersion(new QLabel(this)), FText(new QPlainTextEdit(this)), FOk(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmHelpAbout"));
    // Only a close button in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(Tr("Help About: ") + ApplicationTitle());
    FOk->setObjectName(QStringLiteral("btnOK"));
    FVersion->setObjectName(QStringLiteral("lblVersion"));
    // Without an application icon, the standard information icon stands in, so neither the window
    // nor the icon label shows an empty picture; the one icon serves both.
    QIcon Icon = QApplication::windowIcon();
    if (Icon.isNull())
        Icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    setWindowIcon(Icon);
    // Drawn at IconSize by IconSize, which is 64 by 64 pixels.
    FIcon->setPixmap(Icon.pixmap(IconSize, IconSize));
    FTitle->setText(ApplicationTitle());
    QFont TitleFont = FTitle->font();
    TitleFont.setBold(true);
    // The title is 1.4 times the label's default point size, so 9 points becomes 12.6.
    TitleFont.setPointSizeF(TitleFont.pointSizeF() * 1.4);
    FTitle->setFont(TitleFont);
    FVersion->setText(Tr("Version: ") + ProgramVersion());
    // What the program is and what it was built with, instead of an empty box.
    FText->setReadOnly(true);
    FText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // QT_VERSION_STR is the Qt the program was compiled against and qVersion is the library loaded
    // at run time, so the two numbers differ when the program runs on another Qt.
    FText->setPlainText(
        Tr("A live monitor for the voice ports of voice-messaging servers: a trace window "
           "per port, the ports' states, the systems and their busy ports.") +
        QStringLiteral("\n\n") +
        Tr("Built with Qt %1, running on Qt %2.")
            .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
    // The text area is held to six lines of the dialog font, and the always-on scroll bar shows
    // when there is more.
    FText->setMaximumHeight(fontMetrics().lineSpacing() * 6);
    FOk->setText(Tr("OK"));
    // Being the default makes Enter press OK, which accepts the dialog.
    FOk->setDefault(true);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);

    // The icon sits at the top left, and the two stretches centre the title and version lines
    // vertically beside it.
    auto* Head = new QHBoxLayout;
    Head->setSpacing(16);
    Head->addWidget(FIcon, 0, Qt::AlignTop);
    auto* Lines = new QVBoxLayout;
    Lines->addStretch(1);
    Lines->addWidget(FTitle);
    Lines->addWidget(FVersion);
    Lines->addStretch(1);
    Head->addLayout(Lines, 1);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Head);
    Main->addWidget(FText);
    Main->addWidget(FOk, 0, Qt::AlignRight);
    // The dialog is 420 pixels wide and as tall as the layout needs.
    resize(420, sizeHint().height());
}

} // namespace tessaline
