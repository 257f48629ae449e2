// The save dialog of the export commands: where trace lines or calls go, and
// in which form (CSV or JSON Lines, chosen by the filter or the file name's
// ending). User-interface thread only.
#pragma once

#include <QString>

class QWidget;

namespace tessaline {

// The file chosen, completed by ExportFileNameWithEnding for the chosen form;
// empty when the user cancelled. When that file exists the user is asked
// whether to replace it (no: the dialog comes back). Folder is where the
// dialog starts (empty: the home folder).
QString AskExportFileName(QWidget* Parent, const QString& Caption, const QString& Folder,
                          const QString& SuggestedName);

// The suggested name made from parts of data texts: characters a file name
// cannot hold ("/" and control characters) become "_".
QString ExportFileNameFrom(const QString& Text);

} // namespace tessaline
