// The translation editor over a language of 5,000 text ids, half translated.
// Open: from creating the editor (the language loaded, the grid filled) to its grid's first
// paint, against a QTableWidget filled with the same three columns from the same load (the
// language loaded the same way, the default lines split at "=", each id's text fetched), shown at
// the same size to its first paint; the sides alternate which goes first.
// Save: 500 changed rows from the moment the question is answered Yes until Save returns, the
// user file written and flushed to the disk and the language loaded again.
#include "alternate.h"
#include "firstpaint.h"

#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "grid/tfloatgrid.h"
#include "options/toptionpagelanguageform.h"
#include "platform/registrystore.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Odd ids alone get a German line, so 2,500 of the 5,000 are translated. Both sides of the open
// benchmark are checked against this number plus one.
constexpr int Ids = 5000;
constexpr int Changed = 500;
constexpr int Rounds = 7;

// Writes a UTF-8 byte order mark, then the lines with CRLF between them and after the last one.
// False when the file does not open or nothing was written. The file closes as the function
// returns, so the language can be loaded right afterwards.
bool writeLanguage(const QString &path, const QStringList &lines)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
           && file.write("\xef\xbb\xbf" + (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8())
                  > 0;
}

// Clicks Yes on the next question as soon as it shows, and notes when.
class TYesClicker : public QObject
{
public:
    // Invalid until a Yes has been clicked. The save loop relies on that to tell whether the
    // question came up at all, and invalidates it again after each round so that an old start
    // cannot pass for a new one.
    QElapsedTimer answered;
    // Installed on the application, so it sees the events of the widgets without knowing the
    // dialog beforehand. The button is found by its object name, not its caption, and a dialog
    // without one is left alone.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *dialog = qobject_cast<QDialog *>(watched)) {
                if (auto *yes = dialog->findChild<QPushButton *>(QStringLiteral("Yes"))) {
                    // The click waits for the dialog's own event loop; clicked inside the Show
                    // event, the dialog would be answered before it had finished showing. The
                    // clock starts just before the click, which leaves out building and showing
                    // the question. With the button as context, the call is dropped if the button
                    // is gone by then.
                    QTimer::singleShot(0, yes, [this, yes] {
                        answered.start();
                        yes->click();
                    });
                }
            }
        }
        // The event is only watched: true would keep it from the dialog.
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed. A value set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QTemporaryDir folder;
    const QString languages = folder.filePath(QStringLiteral("lang"));
    QDir().mkpath(languages);
    // Settings, registry file and languages are pointed into the temporary folder before an editor
    // exists, so the run does not work on the user's own, and the folder goes away with its object
    // at the end of main.
    qputenv("ZELVO_SETTINGS_DIR", folder.filePath(QStringLiteral("settings")).toUtf8());
    ResetProgramPaths();
    Platform::SetRegistryFile(folder.filePath(QStringLiteral("registry.ini")));
    SetLanguageFolder(languages);
    QStringList english{QStringLiteral("Language=English"), QStringLiteral("Translator=Zelvo")};
    QStringList german{QStringLiteral("Language=Deutsch")};
    for (int id = 1; id <= Ids; ++id) {
        // One arg replaces both %1, while %s has no digit and stays in the text: id 7 gives "7=The
        // English text number 7 with &access and %s".
        english << QStringLiteral("%1=The English text number %1 with &access and %s").arg(id);
        if (id % 2)
            german << QStringLiteral("%1=Der deutsche Text Nummer %1 mit &Zugang und %s").arg(id);
    }
    // The signature is computed while its own line is not yet in the list, then goes in as the
    // second line, after Language.
    german.insert(1, QStringLiteral("Signature=") + GetLanguageSignature(german));
    if (!writeLanguage(languages + QStringLiteral("/lang_en.ini"), english)
        || !writeLanguage(languages + QStringLiteral("/lang_de.ini"), german)) {
        std::fprintf(stderr, "cannot write the languages\n");
        return 1;
    }
    const QString name = QStringLiteral("Deutsch");

    int ourRows = 0;
    // Builds a new form per call, so that loading the language and filling the grid are paid for
    // in each round. The window goes out through top, and the returned viewport is the widget
    // whose paint counts.
    auto ours = [&] {
        return untilPainted([&](QWidget *&top) -> QWidget * {
            auto *form = new TOptionPageLanguageForm(nullptr);
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            form->FillLanguageList();
            form->SetLanguage(name);
            // Row 0 of the grid is its header and is left out, to compare with the table, whose
            // header is not a row.
            ourRows = form->grLang()->RowCount() - 1;
            top = form;
            return form->grLang()->viewport();
        });
    };
    int referenceRows = 0;
    auto reference = [&] {
        return untilPainted([&](QWidget *&top) -> QWidget * {
            LoadLanguageByName(name, QStringLiteral("EN"), false);
            QStringList lines;
            AssignLanguageStrings(lines, true);
            // Sized for the whole list first, because setItem needs an existing row; the rows left
            // over by skipped lines are cut off after the loop.
            auto *table = new QTableWidget(int(lines.size()), 3);
            table->setHorizontalHeaderLabels(
                {QString(), QStringLiteral("English"), QStringLiteral("Translation")});
            int row = 0;
            for (const QString &line : std::as_const(lines)) {
                // Without a "=" this is -1 and left() returns the whole line, so the test below
                // must look at eq as well as at the number. For "12=Text" eq is 2, the id 12 and
                // the text starts at 3.
                const qsizetype eq = line.indexOf(u'=');
                bool isId = false;
                const int id = line.left(eq).toInt(&isId);
                // The translator's line has no number but is a row of the editor too, with its
                // text from a different call.
                const bool translator
                    = line.left(eq).compare(u"translator", Qt::CaseInsensitive) == 0;
                if (eq < 0 || (!isId && !translator))
                    continue;
                table->setItem(row, 0, new QTableWidgetItem(line.left(eq)));
                table->setItem(row, 1, new QTableWidgetItem(line.mid(eq + 1)));
                table->setItem(row,
                               2,
                               new QTableWidgetItem(translator ? GetLanguageTranslator()
                                                               : GetLangRawText(id)));
                // Advanced for kept lines only, so the rows stay without gaps and row ends as
                // their count.
                ++row;
            }
            table->setRowCount(row);
            referenceRows = row;
            top = table;
            return table->viewport();
        });
    };
    // A first round of each side, not part of the figure, warms the files and fills in the row
    // counts checked next.
    ours();
    reference();
    // 5,000 ids and the translator's line make 5,001 rows. A side with fewer would be doing less
    // work, and the ratio would mean nothing.
    if (ourRows != Ids + 1 || referenceRows != Ids + 1) {
        std::fprintf(stderr, "the sides disagree: %d and %d rows\n", ourRows, referenceRows);
        return 1;
    }
    const TFigure open = alternate(Rounds, ours, reference);
    std::printf("BENCH transeditor-open-5k ratio=%.2f best=%.2f (the editor over a language of "
                "%d ids to its grid's first paint, against a QTableWidget filled with the same "
                "three columns from the same load)\n",
                open.median,
                open.best,
                Ids);

    TYesClicker clicker;
    // Installed after the open rounds, which therefore run without the filter looking at their
    // events.
    app.installEventFilter(&clicker);
    std::vector<double> saves;
    auto form = std::make_unique<TOptionPageLanguageForm>(nullptr);
    // The unique_ptr owns the form; deleted on close as well, it would be freed twice.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->FillLanguageList();
    form->SetLanguage(name);
    TFloatGrid *grid = form->grLang();
    for (int round = 0; round < Rounds; ++round) {
        for (int k = 0; k < Changed; ++k) {
            // Spreads the changes over the grid, starting below the header: 5,001 rows / 500 gives
            // a step of 10, so rows 1, 11, 21 up to 4,991. The round number in the text makes it
            // differ from what the previous round saved.
            const int row = 1 + k * ((grid->RowCount() - 1) / Changed);
            grid->SetCells(2, row, QStringLiteral("Runde %1 Text %2").arg(round).arg(row));
            grid->Model().SetCellChanged(2, row);
        }
        // Save must succeed and must have asked: without an answer the clock never started and its
        // reading would be undefined.
        if (!form->Save() || !clicker.answered.isValid()) {
            std::fprintf(stderr, "the save failed\n");
            return 1;
        }
        saves.push_back(double(clicker.answered.nsecsElapsed()) / 1e6);
        clicker.answered.invalidate();
    }
    const TFigure save = figureOf(saves);
    std::printf("BENCH transeditor-save-5k value=%.1f ms (median; best %.1f ms: Save of %d "
                "changed rows of %d from the answer Yes until the user file is on the disk "
                "and loaded again)\n",
                save.median,
                save.best,
                Changed,
                Ids);
    return 0;
}
