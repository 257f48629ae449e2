/*
 * The constructor builds the search fields, the buttons and two tables over the calls and events
 * models, then sets all texts and the Open Call button's state. Search turns the fields into
 * THistoryCriteria and hands them to FHistory.Find. The reply reaches Found only while the view
 * still exists, and Found puts the rows into the models and the counts into the status line.
 * Opening a call follows the same path through FindCall and ends in the OpenCall callback. FBusy
 * is true while a request is out and, with the current call row, decides whether Open Call is
 * enabled.
 */
#include "views/HistoryView.h"

#include "views/HistoryViewModel.h"
#include "views/ViewTexts.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace tessaline {

namespace {

// A flat, read-only table that selects one whole row. No root decoration, since the rows have no
// children. Uniform row heights let the view skip measuring each row. The last column stretches,
// which is why Found sizes every column but that one.
QTreeView* MakeTable(QWidget* Parent, QAbstractItemModel* Model, const char* Name) {
    auto* View = new QTreeView(Parent);
    View->setObjectName(QString::fromLatin1(Name));
    View->setModel(Model);
    View->setRootIsDecorated(false);
    View->setUniformRowHeights(true);
    View->setAllColumnsShowFocus(true);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setSelectionMode(QAbstractItemView::SingleSelection);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->header()->setStretchLastSection(true);
    return View;
}

// A field holding only spaces gives an empty string, the same as an empty field.
std::string Trimmed(const QLineEdit* Field) {
    return Field->text().trimmed().toStdString();
}

} // namespace

// Both models are children of this widget and are deleted with it. CreateControls must come first,
// since Retranslate and UpdateButtons use the controls it makes.
TfrmHistory::TfrmHistory(TShellHistory& History, QWidget* Parent)
    : QWidget(Parent), FHistory(History), FCalls(new THistoryCallsModel(this)),
      FEvents(new THistoryEventsModel(this)) {
    setObjectName(QStringLiteral("frmHistory"));
    CreateControls();
    Retranslate();
    UpdateButtons();
}

TfrmHistory::~TfrmHistory() = default;

void TfrmHistory::CreateControls() {
    auto* Outer = new QVBoxLayout(this);
    auto* Fields = new QGridLayout;
    Outer->addLayout(Fields);
    // Each label is stored with its untranslated caption so Retranslate can set its text again for
    // a new language. The label's text is set there, not here. The buddy gives the caption's &
    // shortcut to the field.
    auto Label = [this](const char* Caption, QWidget* Buddy) {
        auto* Shown = new QLabel(this);
        Shown->setBuddy(Buddy);
        FLabels.emplace_back(Shown, Caption);
        return Shown;
    };

    // The last day by default: what an operator asks about most.
    const QDateTime Now = QDateTime::currentDateTime();
    // toggled fires only on a change, so each editor's starting enabled state is set by hand to
    // match its box: From is on, To is off and disabled.
    chbSince = new QCheckBox(this);
    chbSince->setChecked(true);
    dteSince = new QDateTimeEdit(Now.addDays(-1), this);
    dteSince->setObjectName(QStringLiteral("dteSince"));
    dteSince->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    dteSince->setCalendarPopup(true);
    chbUntil = new QCheckBox(this);
    dteUntil = new QDateTimeEdit(Now, this);
    dteUntil->setObjectName(QStringLiteral("dteUntil"));
    dteUntil->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    dteUntil->setCalendarPopup(true);
    dteUntil->setEnabled(false);
    connect(chbSince, &QCheckBox::toggled, dteSince, &QWidget::setEnabled);
    connect(chbUntil, &QCheckBox::toggled, dteUntil, &QWidget::setEnabled);

    edtSystem = new QLineEdit(this);
    edtSystem->setObjectName(QStringLiteral("edtSystem"));
    edtPorts = new QLineEdit(this);
    edtPorts->setObjectName(QStringLiteral("edtPorts"));
    edtNumber = new QLineEdit(this);
    edtNumber->setObjectName(QStringLiteral("edtNumber"));
    edtText = new QLineEdit(this);
    edtText->setObjectName(QStringLiteral("edtText"));

    Fields->addWidget(chbSince, 0, 0);
    Fields->addWidget(dteSince, 0, 1);
    Fields->addWidget(chbUntil, 0, 2);
    Fields->addWidget(dteUntil, 0, 3);
    Fields->addWidget(Label(Translatable("S&ystem:"), edtSystem), 1, 0);
    Fields->addWidget(edtSystem, 1, 1);
    Fields->addWidget(Label(Translatable("P&orts:"), edtPorts), 1, 2);
    Fields->addWidget(edtPorts, 1, 3);
    Fields->addWidget(Label(Translatable("&Number:"), edtNumber), 2, 0);
    Fields->addWidget(edtNumber, 2, 1);
    Fields->addWidget(Label(Translatable("&Words:"), edtText), 2, 2);
    Fields->addWidget(edtText, 2, 3);
    // Only the editor columns take spare width; labels and check boxes keep their natural size.
    Fields->setColumnStretch(1, 1);
    Fields->setColumnStretch(3, 1);

    auto* Buttons = new QHBoxLayout;
    btnSearch = new QPushButton(this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setDefault(true);
    btnOpenCall = new QPushButton(this);
    btnOpenCall->setObjectName(QStringLiteral("btnOpenCall"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    Buttons->addWidget(btnSearch);
    Buttons->addWidget(btnOpenCall);
    Buttons->addWidget(lblStatus, 1);
    Outer->addLayout(Buttons);

    auto* Split = new QSplitter(Qt::Vertical, this);
    // Both tables belong to the splitter. The addWidget calls fix their order, calls above events.
    tvCalls = MakeTable(Split, FCalls, "tvCalls");
    tvEvents = MakeTable(Split, FEvents, "tvEvents");
    Split->addWidget(tvCalls);
    Split->addWidget(tvEvents);
    Outer->addWidget(Split, 1);

    connect(btnSearch, &QPushButton::clicked, this, [this] { Search(); });
    // Enter in any of the four text fields searches, as the button does.
    for (QLineEdit* Field : {edtSystem, edtPorts, edtNumber, edtText})
        connect(Field, &QLineEdit::returnPressed, this, [this] { Search(); });
    // With no current row the row is -1, which CallAt turns into null, so OpenCallAt does nothing.
    connect(btnOpenCall, &QPushButton::clicked, this,
            [this] { OpenCallAt(tvCalls->currentIndex().row()); });
    connect(tvCalls, &QAbstractItemView::activated, this,
            [this](const QModelIndex& Index) { OpenCallAt(Index.row()); });
    connect(tvEvents, &QAbstractItemView::activated, this,
            [this](const QModelIndex& Index) { EventActivated(Index.row()); });
    connect(tvCalls->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateButtons(); });
}

void TfrmHistory::Retranslate() {
    setWindowTitle(Tr("History"));
    chbSince->setText(Tr("&From:"));
    chbUntil->setText(Tr("&To:"));
    for (const auto& [Shown, Caption] : FLabels)
        Shown->setText(Tr(Caption));
    edtPorts->setPlaceholderText(Tr("names, separated by commas"));
    edtNumber->setPlaceholderText(Tr("calling, dialed or forwarded"));
    edtText->setPlaceholderText(Tr("every word must occur"));
    btnSearch->setText(Tr("&Search"));
    btnOpenCall->setText(Tr("&Open Call"));
    FCalls->Retranslate();
    FEvents->Retranslate();
}

// btnOpenCall is still null until CreateControls has run, so an early language change is ignored.
void TfrmHistory::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::LanguageChange && btnOpenCall)
        Retranslate();
}

THistoryCriteria TfrmHistory::Criteria() const {
    THistoryCriteria Criteria;
    // The fields hold local times; Qt gives their instant in UTC.
    if (chbSince->isChecked())
        Criteria.SinceUtcMs = dteSince->dateTime().toMSecsSinceEpoch();
    // An unchecked box leaves that bound as THistoryCriteria sets it by default.
    if (chbUntil->isChecked())
        Criteria.UntilUtcMs = dteUntil->dateTime().toMSecsSinceEpoch();
    Criteria.System = Trimmed(edtSystem);
    // "A1, ,B2," gives the parts "A1", " " and "B2" (the empty tail is skipped). Trimming then
    // drops " ", so Ports holds A1 and B2.
    for (const QString& Port : edtPorts->text().split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString Name = Port.trimmed(); !Name.isEmpty())
            Criteria.Ports.push_back(Name.toStdString());
    Criteria.Number = Trimmed(edtNumber);
    Criteria.Text = Trimmed(edtText);
    Criteria.Count = PageRows;
    return Criteria;
}

// Open Call is disabled before the request goes out. The lambda holds a QPointer, so a reply
// arriving after the view is destroyed is dropped.
void TfrmHistory::Search() {
    FBusy = true;
    lblStatus->setText(Tr("Searching..."));
    UpdateButtons();
    FHistory.Find(Criteria(), [Self = QPointer<TfrmHistory>(this)](THistoryFindings Findings) {
        if (Self)
            Self->Found(std::move(Findings));
    });
}

// On an error the tables keep the rows of the previous search, and only the status line changes.
void TfrmHistory::Found(THistoryFindings Findings) {
    FBusy = false;
    if (!Findings.Error.empty()) {
        lblStatus->setText(DisplayText(Findings.Error));
        UpdateButtons();
        return;
    }
    // For example "3 calls, 12 events", followed by the hint when either list was cut at PageRows.
    QString Status =
        DisplayText(TranslateFill("%s calls, %s events", std::to_string(Findings.Calls.size()),
                                  std::to_string(Findings.Events.size())));
    if (Findings.MoreCalls || Findings.MoreEvents)
        Status += QLatin1Char(' ') + Tr("(more match: narrow the search)");
    lblStatus->setText(Status);
    FCalls->SetCalls(std::move(Findings.Calls));
    FEvents->SetEvents(std::move(Findings.Events));
    // The loop stops before the last column, which stretches to fill the width.
    for (QTreeView* View : {tvCalls, tvEvents})
        for (int Column = 0; Column + 1 < View->model()->columnCount(); ++Column)
            View->resizeColumnToContents(Column);
    UpdateButtons();
}

void TfrmHistory::OpenCallAt(int Row) {
    const THistoryCall* Call = FCalls->CallAt(Row);
    if (!Call)
        return;
    FBusy = true;
    lblStatus->setText(Tr("Reading the call..."));
    UpdateButtons();
    FHistory.FindCall(
        *Call, [Self = QPointer<TfrmHistory>(this), Call = *Call](THistoryFindings Findings) {
            if (!Self)
                return;
            // FBusy is cleared before the error check, so Open Call is enabled again on both
            // paths.
            Self->FBusy = false;
            Self->UpdateButtons();
            if (!Findings.Error.empty()) {
                Self->lblStatus->setText(DisplayText(Findings.Error));
                return;
            }
            Self->lblStatus->clear();
            // Without an OpenCall handler the events are fetched and then dropped.
            if (Self->OpenCall)
                Self->OpenCall(Call, Findings.Events);
        });
}

void TfrmHistory::EventActivated(int Row) {
    const THistoryEvent* Event = FEvents->EventAt(Row);
    // An event with CallId 0 opens nothing. If its call is not among the listed calls, RowOfCall
    // gives -1 and OpenCallAt ignores it.
    if (!Event || Event->CallId == 0)
        return;
    OpenCallAt(FCalls->RowOfCall(Event->CallId));
}

// Enabled only when no request is out and the current row holds a call.
void TfrmHistory::UpdateButtons() {
    btnOpenCall->setEnabled(!FBusy && FCalls->CallAt(tvCalls->currentIndex().row()) != nullptr);
}

} // namespace tessaline
