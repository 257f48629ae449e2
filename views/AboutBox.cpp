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
    QIcon Icon = QApplication::windowIcon();
    if (Icon.isNull())
        Icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    FIcon->setPixmap(Icon.pixmap(32, 32));
    FTitle->setText(ApplicationTitle());
    QFont TitleFont = FTitle->font();
    TitleFont.setBold(true);
    FTitle->setFont(TitleFont);
    FVersion->setText(Tr("Version: ") + ProgramVersion());
    FText->setReadOnly(true);
    FText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FOk->setText(Tr("OK"));
    FOk->setDefault(true);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* Head = new QHBoxLayout;
    Head->addWidget(FIcon, 0, Qt::AlignTop);
    auto* Lines = new QVBoxLayout;
    Lines->addWidget(FTitle);
    Lines->addWidget(FVersion);
    Head->addLayout(Lines, 1);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Head);
    Main->addWidget(FText, 1);
    Main->addWidget(FOk, 0, Qt::AlignRight);
    resize(360, 260);
}

} // namespace tessaline
