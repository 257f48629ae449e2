// The preferences dialog's History page: recording on or off, where the
// history goes (a SQLite file or a PostgreSQL connection; the password in a
// field of its own that never shows it), and how long and how much of it is
// kept. TESSALINE_HISTORY, when set, is named on the page, since it wins
// over the location. The dialog loads the page with its other controls and
// stores it on OK. User-interface thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace tessaline {

class TGlobalSettingControlCollection;
class TSpinEdit;

class THistoryPreferencesPage final : public QWidget {
public:
    explicit THistoryPreferencesPage(QWidget* Parent = nullptr);

    // Binds the check box and the number fields to their settings and shows
    // the location's setting in its two fields.
    void Bind(TGlobalSettingControlCollection& Controls);
    // Puts the numbers within their limits and writes the location back
    // (before the collection stores the bound controls).
    void Store();
    void Retranslate(const std::function<QString(const char*)>& Translate);

    QCheckBox* chbHSTRecording = nullptr;
    QLineEdit* edtHSTLocation = nullptr;
    QLineEdit* edtHSTPassword = nullptr;
    TSpinEdit* speHSTMaxAge = nullptr;
    TSpinEdit* speHSTMaxSize = nullptr;
    QLabel* lblHSTNote = nullptr;

    static constexpr int32_t MaxAgeDaysLimit = 36500;
    static constexpr int32_t MaxSizeMBLimit = 16 * 1024 * 1024;

private:
    std::vector<std::pair<QLabel*, const char*>> FLabels;
};

} // namespace tessaline
