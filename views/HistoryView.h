// TfrmHistory: the History view. Searches the call history by time range,
// system, port, number and words, and lists the calls and the events found
// (the first PageRows of each; the status line says when there are more).
// A call (double-clicked, or chosen and "Open Call") has its events fetched
// and handed to OpenCall, which shows them in a read-only trace window; an
// event opens the call it belongs to when that call is listed.
//
// The searches run on the history's search thread (TShellHistory) and come
// back on this thread; a view closed meanwhile is not called. User-interface
// thread only.
#pragma once

#include "appcore/ShellHistory.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace tessaline {

class THistoryCallsModel;
class THistoryEventsModel;

class TfrmHistory final : public QWidget {
public:
    explicit TfrmHistory(TShellHistory& History, QWidget* Parent = nullptr);
    ~TfrmHistory() override;

    // Rows asked of each search.
    static constexpr int PageRows = 1000;

    // Shows a past call's events (oldest first); set by the main window.
    std::function<void(const THistoryCall& Call, const std::vector<THistoryEvent>& Events)>
        OpenCall;

    // The criteria the fields say now.
    THistoryCriteria Criteria() const;
    // Starts a search with them ("Search").
    void Search();
    // Fetches the events of the call in row Row of the calls and opens them.
    void OpenCallAt(int Row);
    // Whether a search or a call's events are on their way.
    bool Busy() const { return FBusy; }

    void Retranslate();

    THistoryCallsModel& CallsModel() { return *FCalls; }
    THistoryEventsModel& EventsModel() { return *FEvents; }

    QCheckBox* chbSince = nullptr;
    QDateTimeEdit* dteSince = nullptr;
    QCheckBox* chbUntil = nullptr;
    QDateTimeEdit* dteUntil = nullptr;
    QLineEdit* edtSystem = nullptr;
    QLineEdit* edtPorts = nullptr;
    QLineEdit* edtNumber = nullptr;
    QLineEdit* edtText = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnOpenCall = nullptr;
    QLabel* lblStatus = nullptr;
    QTreeView* tvCalls = nullptr;
    QTreeView* tvEvents = nullptr;

    QSize sizeHint() const override { return {720, 420}; }

protected:
    void changeEvent(QEvent* Event) override;

private:
    void CreateControls();
    void Found(THistoryFindings Findings);
    void EventActivated(int Row);
    void UpdateButtons();

    TShellHistory& FHistory;
    THistoryCallsModel* FCalls;
    THistoryEventsModel* FEvents;
    bool FBusy = false;
    std::vector<std::pair<QLabel*, const char*>> FLabels;
};

} // namespace tessaline
