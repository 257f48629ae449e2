#include "views/ExportDialog.h"

#include "platform/Translatable.h"
#include "views/ViewTexts.h"

#include <QDir>
#include <QFileDialog>

namespace tessaline {

namespace {

bool HasKnownEnding(const QString& Name) {
    for (const auto& Ending : {QStringLiteral(".csv"), QStringLiteral(".jsonl"),
                               QStringLiteral(".ndjson"), QStringLiteral(".json")})
        if (Name.endsWith(Ending, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QString AskExportFileName(QWidget* Parent, const QString& Caption, const QString& Folder,
                          const QString& SuggestedName) {
    const QString Csv = Tr(Translatable("CSV files")) + QStringLiteral(" (*.csv)");
    const QString Json = Tr(Translatable("JSON Lines files")) + QStringLiteral(" (*.jsonl)");
    QString Filter = Csv;
    const QString Start =
        QDir(Folder.isEmpty() ? QDir::homePath() : Folder).filePath(SuggestedName);
    QString Name = QFileDialog::getSaveFileName(Parent, Caption, Start,
                                                Csv + QStringLiteral(";;") + Json, &Filter);
    if (!Name.isEmpty() && !HasKnownEnding(Name))
        Name += Filter == Json ? QStringLiteral(".jsonl") : QStringLiteral(".csv");
    return Name;
}

QString ExportFileNameFrom(const QString& Text) {
    QString Name = Text;
    for (QChar& C : Name)
        if (C == u'/' || C == u'\\' || C.category() == QChar::Other_Control)
            C = u'_';
    return Name;
}

} // namespace tessaline
