// The main window's skin engine and its built-in skin collection: a skin is
// one of Qt's styles with a palette and a ground for the trace windows'
// workspace. Loading a skin chooses it; the engine
// shows it while it is active and puts the application's own look back when
// it is switched off or goes. Process-wide (the style and palette belong to
// the application object); user-interface thread only.
#pragma once

#include <QBrush>
#include <QPalette>
#include <QString>

#include <string>
#include <vector>

namespace tessaline {

class TSkinEngine {
public:
    TSkinEngine();
    ~TSkinEngine();
    TSkinEngine(const TSkinEngine&) = delete;
    TSkinEngine& operator=(const TSkinEngine&) = delete;

    // The names of the built-in skins, in alphabetical order.
    static std::vector<std::string> SkinNames();

    // Chooses the first built-in skin named exactly Name (shown at once while
    // active); false, and nothing changed, when there is none.
    bool Load(const std::string& Name);
    const std::string& Loaded() const { return FLoaded; }
    // Shows the loaded skin, or the application's own look.
    void SetActive(bool Active);
    bool Active() const { return FActive; }

private:
    void Apply();
    static void RefreshStyledWindows();
    // Gives every trace-window workspace Ground, or back the one it had
    // before the first skin (null).
    static void SetWorkspaces(const QBrush* Ground);

    QString FOriginalStyle;
    QPalette FOriginalPalette;
    std::string FLoaded;
    bool FActive = false;
};

} // namespace tessaline
