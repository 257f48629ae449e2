// The save dialog of the export commands: where trace lines or calls go, and
// in which form (CSV or JSON Lines, chosen by the filter or the file name's
// ending). User-interface thread only.
#pragma once

#include <QString>

class QWidget;

namespace tessaline {

// The file chosen, with the ending of the chosen form added when the name has
// none of the known ones; empty when the user cancelled. Folder is where the
// dialog starts (empty: the home folder).
QString AskExportFileName(QWidget* Parent, const QString& Caption, const QString& Folder,
                          const QString& SuggestedName);

// The suggested name made from parts of data texts: characters a file name
// cannot hold ("/" and control characters) become "_".
QString ExportFileNameFrom(const QString& Text);

} // namespace tessaline
