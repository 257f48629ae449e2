// The two kinds of setting control Qt does not offer as such: a whole-number
// spin field with a minimum and a maximum whose text may stand outside them
// until it is checked (the preferences dialog tells the user instead of
// silently putting the old value back), and a group of radio choices with an
// item index. Also the 16-bit shortcut code a hot-key setting keeps.
// User-interface thread only.
#pragma once

#include <QGroupBox>
#include <QKeyCombination>
#include <QSpinBox>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QRadioButton;

namespace tessaline {

// Any whole number can be typed; the arrows stay within MinValue..MaxValue.
// MinValue equal to MaxValue means no limits.
class TSpinEdit : public QSpinBox {
    Q_OBJECT

public:
    explicit TSpinEdit(QWidget* Parent = nullptr);

    int32_t MinValue() const { return FMinValue; }
    int32_t MaxValue() const { return FMaxValue; }
    void SetLimits(int32_t Min, int32_t Max);
    bool HasLimits() const { return FMinValue != FMaxValue; }

    // The field's text as it stands, and a text put in as it is.
    QString Text() const;
    void SetText(const QString& Text);
    // The text as a signed 32-bit number, or nothing when it is not one.
    std::optional<int32_t> Number() const;
    // Whether the text is a number within the limits.
    bool InRange() const;

    // Runs after the focus has left the field (the new focus widget is known
    // by then); the field has put its text in order first.
    std::function<void(TSpinEdit* Sender, Qt::FocusReason Reason)> OnExit;

    void stepBy(int Steps) override;

protected:
    void focusOutEvent(QFocusEvent* Event) override;
    StepEnabled stepEnabled() const override;

private:
    int32_t FMinValue = 0;
    int32_t FMaxValue = 0;
};

// A titled group of exclusive radio choices; ItemIndex -1 is no choice.
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    TRadioGroup(const QString& Title, const QStringList& Items, QWidget* Parent = nullptr);

    int Count() const { return int(FButtons.size()); }
    QRadioButton* Button(int Index) const { return FButtons.at(size_t(Index)); }
    int ItemIndex() const;
    // Below -1 becomes -1, past the last choice the last one.
    void SetItemIndex(int Index);
    void SetItems(const QStringList& Items);

private:
    QButtonGroup* FGroup = nullptr;
    std::vector<QRadioButton*> FButtons;
};

// A hot-key setting keeps a key with its modifiers as one 16-bit code: the
// key's virtual-key number in the low byte, Shift 0x2000, Ctrl 0x4000, Alt
// 0x8000. A key the code cannot name gives 0 (no shortcut).
constexpr int32_t scShift = 0x2000;
constexpr int32_t scCtrl = 0x4000;
constexpr int32_t scAlt = 0x8000;
int32_t ShortCutFromKey(QKeyCombination Key);
// 0, or a code whose key is unknown, gives no key (an empty combination).
QKeyCombination KeyFromShortCut(int32_t ShortCut);

} // namespace tessaline
