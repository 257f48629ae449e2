#include "app/MainSkins.h"

#include <QApplication>
#include <QMdiArea>
#include <QStyle>
#include <QStyleFactory>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace tessaline {

namespace {

struct TSkin {
    const char* Name;
    const char* Style;
    // Grounds, the texts drawn on them, and the texts that are meant to
    // recede (placeholders, disabled controls).
    QRgb Window, WindowText, Base, AlternateBase, Text, Button, ButtonText;
    QRgb Highlight, HighlightedText, Link, Placeholder, Disabled;
    // The trace windows' workspace behind them: of the skin's darkness, so a
    // dark skin has no bright block in its middle.
    QRgb Workspace;
};

// Alphabetical, as the preferences list shows them. Every text colour stands
// out from each ground it is drawn on by at least 4.5:1 (the placeholder and
// link too); only disabled texts are paler.
constexpr TSkin Skins[] = {
    {"Daylight", "Fusion", 0xeff0f1, 0x232629, 0xfcfcfc, 0xf1f3f5, 0x232629, 0xe3e6e9, 0x232629,
     0x2a6fb8, 0xffffff, 0x1b5fa8, 0x5f6368, 0x9da1a6, 0xa9adb2},
    {"Night Shift", "Fusion", 0x2b2e33, 0xe3e5e8, 0x1f2226, 0x272b30, 0xe3e5e8, 0x3a3f46, 0xe3e5e8,
     0x2f6fb3, 0xffffff, 0x8cc2f5, 0xa3a9b0, 0x70757c, 0x17191c},
    {"Slate", "Fusion", 0xd9dee4, 0x1c2733, 0xf4f6f8, 0xe7ebef, 0x1c2733, 0xc9d1da, 0x1c2733,
     0x2f6f9f, 0xffffff, 0x1d5a8a, 0x4e5a66, 0x8a949e, 0x9ba6b2},
};

// Every role of every colour group is set, so nothing of the palette the
// program started with shows through a skin.
QPalette SkinPalette(const TSkin& Skin) {
    QPalette Palette;
    const QColor Button(Skin.Button);
    const bool Dark = QColor(Skin.Window).lightness() < 128;
    const struct {
        QPalette::ColorRole Role;
        QColor Color;
    } Roles[] = {
        {QPalette::Window, QColor(Skin.Window)},
        {QPalette::WindowText, QColor(Skin.WindowText)},
        {QPalette::Base, QColor(Skin.Base)},
        {QPalette::AlternateBase, QColor(Skin.AlternateBase)},
        {QPalette::Text, QColor(Skin.Text)},
        {QPalette::Button, Button},
        {QPalette::ButtonText, QColor(Skin.ButtonText)},
        {QPalette::BrightText, Dark ? QColor(QRgb(0xffffff)) : QColor(QRgb(0x000000))},
        {QPalette::Light, Button.lighter(Dark ? 130 : 115)},
        {QPalette::Midlight, Button.lighter(Dark ? 115 : 107)},
        {QPalette::Mid, Button.darker(Dark ? 115 : 125)},
        {QPalette::Dark, Button.darker(Dark ? 140 : 160)},
        {QPalette::Shadow, QColor(QRgb(Dark ? 0x101214 : 0x5a5f66))},
        {QPalette::Highlight, QColor(Skin.Highlight)},
        {QPalette::HighlightedText, QColor(Skin.HighlightedText)},
        {QPalette::Link, QColor(Skin.Link)},
        {QPalette::LinkVisited, QColor(Skin.Link)},
        {QPalette::ToolTipBase, QColor(Skin.Base)},
        {QPalette::ToolTipText, QColor(Skin.Text)},
        {QPalette::PlaceholderText, QColor(Skin.Placeholder)},
        {QPalette::NoRole, QColor(Skin.Window)},
    };
    for (const auto& [Role, Color] : Roles)
        Palette.setColor(Role, Color);
    for (QPalette::ColorRole Role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::HighlightedText, QPalette::PlaceholderText})
        Palette.setColor(QPalette::Disabled, Role, QColor(Skin.Disabled));
    Palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(Skin.Disabled));
    return Palette;
}

const TSkin* FindSkin(const std::string& Name) {
    for (const TSkin& Skin : Skins)
        if (Name == Skin.Name)
            return &Skin;
    return nullptr;
}

} // namespace

TSkinEngine::TSkinEngine()
    : FOriginalStyle(QApplication::style() ? QApplication::style()->name() : QString()),
      FOriginalPalette(QApplication::palette()) {}

TSkinEngine::~TSkinEngine() {
    SetActive(false);
}

std::vector<std::string> TSkinEngine::SkinNames() {
    std::vector<std::string> Names;
    for (const TSkin& Skin : Skins)
        Names.emplace_back(Skin.Name);
    std::sort(Names.begin(), Names.end());
    return Names;
}

bool TSkinEngine::Load(const std::string& Name) {
    if (!FindSkin(Name))
        return false;
    FLoaded = Name;
    if (FActive)
        Apply();
    return true;
}

void TSkinEngine::SetActive(bool Active) {
    if (Active == FActive)
        return;
    FActive = Active;
    if (FActive) {
        Apply();
        return;
    }
    if (!FOriginalStyle.isEmpty())
        QApplication::setStyle(FOriginalStyle);
    QApplication::setPalette(FOriginalPalette);
    RefreshStyledWindows();
    SetWorkspaces(nullptr);
}

void TSkinEngine::RefreshStyledWindows() {
    // A window with a style sheet keeps the palettes its widgets had when the
    // sheet was applied, whatever the application's palette becomes; applying
    // the same sheet again hands them the new one.
    for (QWidget* Window : QApplication::topLevelWidgets()) {
        const QString Sheet = Window->styleSheet();
        if (Sheet.isEmpty())
            continue;
        Window->setStyleSheet(QString());
        Window->setStyleSheet(Sheet);
    }
}

void TSkinEngine::SetWorkspaces(const QBrush* Ground) {
    // A workspace's ground is a brush of its own, not a colour of the
    // palette, so it does not follow the palette by itself. The one it had
    // before any skin is kept on it, to be given back.
    static constexpr const char* Original = "tessalineOriginalWorkspace";
    for (QWidget* Window : QApplication::topLevelWidgets())
        for (QMdiArea* Area : Window->findChildren<QMdiArea*>()) {
            const QVariant Kept = Area->property(Original);
            if (Ground) {
                if (!Kept.isValid())
                    Area->setProperty(Original, QVariant::fromValue(Area->background()));
                Area->setBackground(*Ground);
            } else if (Kept.isValid()) {
                Area->setBackground(Kept.value<QBrush>());
            }
        }
}

void TSkinEngine::Apply() {
    const TSkin* Skin = FindSkin(FLoaded);
    if (!Skin)
        return;
    if (QStyle* Style = QStyleFactory::create(QString::fromLatin1(Skin->Style)))
        QApplication::setStyle(Style);
    QApplication::setPalette(SkinPalette(*Skin));
    RefreshStyledWindows();
    const QBrush Workspace{QColor(Skin->Workspace)};
    SetWorkspaces(&Workspace);
}

} // namespace tessaline
