// The export's save dialog offscreen, driven as a user would: the name typed
// is completed with the chosen form's ending before anyone asks about
// replacing, and a file that exists is replaced only after a yes.
#include "views/ExportDialog.h"

#include "tests/platform/TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace tessaline::test {
namespace {

// What the user does with each window that comes up, in turn.
struct TStep {
    enum TKind { Save, SaveAsJsonLines, Cancel, Yes, No } Kind;
    QString Typed; // the name typed into the file dialog
};

// Answers the modal windows of one AskExportFileName as the steps say, and
// notes what they were: "file" for the file dialog, the question's text for a
// message box. A window the steps do not expect, or a run that takes longer
// than the deadline, is cancelled and noted, so the test ends either way.
class TUser {
public:
    explicit TUser(std::vector<TStep> Steps) : FSteps(std::move(Steps)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Act(); });
        FTimer.start(10);
    }

    std::vector<QString> Seen;

private:
    void Act() {
        QWidget* Window = QApplication::activeModalWidget();
        if (!Window || !Window->isVisible() || Window == FLast)
            return;
        if (FDeadline.hasExpired() || FNext >= FSteps.size()) {
            Seen.push_back(QStringLiteral("unexpected"));
            FLast = Window;
            QMetaObject::invokeMethod(Window, "reject", Qt::QueuedConnection);
            return;
        }
        FLast = Window;
        const TStep& Step = FSteps[FNext++];
        if (auto* Dialog = qobject_cast<QFileDialog*>(Window)) {
            Seen.push_back(QStringLiteral("file"));
            if (Step.Kind == TStep::Cancel) {
                Dialog->reject();
                return;
            }
            if (Step.Kind == TStep::SaveAsJsonLines)
                for (const QString& Filter : Dialog->nameFilters())
                    if (Filter.contains(QStringLiteral("*.jsonl")))
                        Dialog->selectNameFilter(Filter);
            // Typed into the name field: selectFile alone leaves the field
            // as it was when the field has the focus.
            Dialog->selectFile(Step.Typed);
            if (auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                Edit->setText(Step.Typed);
            else
                Seen.push_back(QStringLiteral("no name field"));
            static_cast<QDialog*>(Dialog)->accept(); // the Save button
        } else if (auto* Box = qobject_cast<QMessageBox*>(Window)) {
            Seen.push_back(Box->text());
            Box->button(Step.Kind == TStep::Yes ? QMessageBox::Yes : QMessageBox::No)->click();
        } else {
            Seen.push_back(QStringLiteral("unexpected"));
            QMetaObject::invokeMethod(Window, "close", Qt::QueuedConnection);
        }
    }

    std::vector<TStep> FSteps;
    size_t FNext = 0;
    QPointer<QWidget> FLast;
    QTimer FTimer;
    QDeadlineTimer FDeadline{20000};
};

TEST(ExportDialogTest, TheCompletedNameIsWhatTheReplaceQuestionIsAbout) {
    // Qt's own dialog, whatever the desktop, so the test can type into it.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    TTempFolder Folder;
    WriteWholeFile(Folder.File("calls.csv"), "old");
    const QString Csv = QString::fromStdString(Folder.File("calls.csv"));
    const QString Asked = QStringLiteral("calls.csv already exists. Do you want to replace it?");
    const QString File = QStringLiteral("file");
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        QString Chosen;
        std::vector<QString> Seen;
    };
    const TCase Cases[] = {
        {"the ending typed: asked once, yes",
         {{TStep::Save, QStringLiteral("calls.csv")}, {TStep::Yes, {}}},
         Csv,
         {File, Asked}},
        {"no ending typed: asked about the full name, yes",
         {{TStep::Save, QStringLiteral("calls")}, {TStep::Yes, {}}},
         Csv,
         {File, Asked}},
        {"no: the dialog comes back, and cancelling chooses nothing",
         {{TStep::Save, QStringLiteral("calls")}, {TStep::No, {}}, {TStep::Cancel, {}}},
         QString(),
         {File, Asked, File}},
        {"no, then another name",
         {{TStep::Save, QStringLiteral("calls")},
          {TStep::No, {}},
          {TStep::Save, QStringLiteral("calls 2")}},
         QString::fromStdString(Folder.File("calls 2.csv")),
         {File, Asked, File}},
        {"JSON Lines chosen: a new file, nothing to ask",
         {{TStep::SaveAsJsonLines, QStringLiteral("calls")}},
         QString::fromStdString(Folder.File("calls.jsonl")),
         {File}},
        {"cancelled", {{TStep::Cancel, {}}}, QString(), {File}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TUser User(Case.Steps);
        const QString Chosen =
            AskExportFileName(nullptr, QStringLiteral("Export Calls"),
                              QString::fromStdString(Folder.Path()), QStringLiteral("calls.csv"));
        EXPECT_EQ(Chosen, Case.Chosen);
        EXPECT_EQ(User.Seen, Case.Seen);
    }
    EXPECT_EQ(ReadWholeFile(Folder.File("calls.csv")), "old") << "asking writes nothing";
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
}

} // namespace
} // namespace tessaline::test
