#include "views/ExportDialog.h"

#include "appcore/TraceExport.h"
#include "platform/Translatable.h"
#include "views/ViewTexts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tessaline {

namespace {

bool AskToReplace(QWidget* Parent, const QString& Caption, const QString& Name) {
    const QString Question = TrFormat("%s already exists. Do you want to replace it?",
                                      DataText(QFileInfo(Name).fileName()));
    return QMessageBox::question(Parent, Caption, Question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

QString AskExportFileName(QWidget* Parent, const QString& Caption, const QString& Folder,
                          const QString& SuggestedName) {
    const QString Csv = Tr(Translatable("CSV files")) + QStringLiteral(" (*.csv)");
    const QString Json = Tr(Translatable("JSON Lines files")) + QStringLiteral(" (*.jsonl)");
    QString Start = QDir(Folder.isEmpty() ? QDir::homePath() : Folder).filePath(SuggestedName);
    QString Filter = Csv;
    for (;;) {
        // The dialog does not ask about replacing: it sees the name before
        // its ending is added (and a desktop's own dialog may add one later),
        // so the question is asked below about the full name, every time.
        const QString Typed =
            QFileDialog::getSaveFileName(Parent, Caption, Start, Csv + QStringLiteral(";;") + Json,
                                         &Filter, QFileDialog::DontConfirmOverwrite);
        if (Typed.isEmpty())
            return {};
        const QString Name = DisplayText(ExportFileNameWithEnding(
            DataText(Typed), Filter == Json ? TExportFormat::JsonLines : TExportFormat::Csv));
        if (!QFileInfo::exists(Name) || AskToReplace(Parent, Caption, Name))
            return Name;
        Start = Name; // another name, or cancel
    }
}

QString ExportFileNameFrom(const QString& Text) {
    QString Name = Text;
    for (QChar& C : Name)
        if (C == u'/' || C == u'\\' || C.category() == QChar::Other_Control)
            C = u'_';
    return Name;
}

} // namespace tessaline
