#include "app/MainSkins.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>

namespace tessaline {

namespace {

struct TSkin {
    const char* Name;
    const char* Style;
    QRgb Window, Text, Base, AlternateBase, Button, Highlight, HighlightedText;
};

// Alphabetical, as the preferences list shows them.
constexpr TSkin Skins[] = {
    {"Daylight", "Fusion", 0xeff0f1, 0x232629, 0xfcfcfc, 0xf1f3f5, 0xe6e8ea, 0x3d8ee0, 0xffffff},
    {"Night Shift", "Fusion", 0x2b2e33, 0xe3e5e8, 0x1f2226, 0x272b30, 0x353a40, 0x4a90d9, 0xffffff},
    {"Slate", "Fusion", 0xd9dee4, 0x1c2733, 0xf4f6f8, 0xe7ebef, 0xc9d1da, 0x2f6f9f, 0xffffff},
};

QPalette SkinPalette(const TSkin& Skin) {
    QPalette Palette;
    const QColor Text(Skin.Text);
    Palette.setColor(QPalette::Window, QColor(Skin.Window));
    Palette.setColor(QPalette::WindowText, Text);
    Palette.setColor(QPalette::Base, QColor(Skin.Base));
    Palette.setColor(QPalette::AlternateBase, QColor(Skin.AlternateBase));
    Palette.setColor(QPalette::Text, Text);
    Palette.setColor(QPalette::Button, QColor(Skin.Button));
    Palette.setColor(QPalette::ButtonText, Text);
    Palette.setColor(QPalette::ToolTipBase, QColor(Skin.Base));
    Palette.setColor(QPalette::ToolTipText, Text);
    Palette.setColor(QPalette::Highlight, QColor(Skin.Highlight));
    Palette.setColor(QPalette::HighlightedText, QColor(Skin.HighlightedText));
    Palette.setColor(QPalette::PlaceholderText, Text.lighter(150));
    Palette.setColor(QPalette::Disabled, QPalette::Text, Text.lighter(170));
    Palette.setColor(QPalette::Disabled, QPalette::WindowText, Text.lighter(170));
    Palette.setColor(QPalette::Disabled, QPalette::ButtonText, Text.lighter(170));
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
}

void TSkinEngine::Apply() {
    const TSkin* Skin = FindSkin(FLoaded);
    if (!Skin)
        return;
    if (QStyle* Style = QStyleFactory::create(QString::fromLatin1(Skin->Style)))
        QApplication::setStyle(Style);
    QApplication::setPalette(SkinPalette(*Skin));
}

} // namespace tessaline
