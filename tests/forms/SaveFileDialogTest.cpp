// The save dialog itself, on Qt's own file dialog: the folder it opens in and the suffix it adds
// before it asks about replacing a file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "gui/SaveFileDialog.h"

namespace {

struct Seen {
    QString folder;
    QString title;
    QString offeredName;              // in the name box as the dialog opened
    std::optional<QString> question;  // the replace question, when one was asked
    std::optional<QString> refusal;   // a refusal, after which the dialog was cancelled
};

// Shows the dialog and answers it the way `answer` says once it is up. A question the dialog
// asks is answered Yes; a refusal is acknowledged and the dialog, still open, is cancelled.
Seen ShowAndAnswer(Forms::QtSaveFileDialog& dialog,
                   const std::function<void(QFileDialog&)>& answer) {
    Seen seen;
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (shown == nullptr) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        seen.folder = shown->directory().absolutePath();
        seen.title = shown->windowTitle();
        if (auto* edit = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            seen.offeredName = edit->text();
        }
        QTimer::singleShot(0, [&seen, shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                seen.question = box->text();
                yes->click();
                return;
            }
            seen.refusal = box->text();
            box->button(QMessageBox::Ok)->click();
            QTimer::singleShot(0, [&seen, shown] {
                EXPECT_EQ(QApplication::activeModalWidget(), shown) << "closed on a refusal";
                shown->reject();
            });
        });
        answer(*shown);
    });
    dialog.ShowSave();
    return seen;
}

std::function<void(QFileDialog&)> Types(const QString& name) {
    return [name](QFileDialog& d) {
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

}  // namespace

TEST(SaveFileDialogTest, OpensInItsFolderAddsTheSuffixAndAsksAboutTheNameWritten) {
    QTemporaryDir dir;
    {
        QFile existing(dir.filePath("taken.log"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* typed;
        const char* chosen;  // file name in the folder
        bool asked;          // whether replacing was asked about
    };
    const Case cases[] = {
        {"data", "data.log", false},
        {"data.txt", "data.txt", false},
        {"taken", "taken.log", true},  // the name with its suffix exists
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Forms::QtSaveFileDialog dialog;
        dialog.FileName = "*.log";
        dialog.Filter = "*.log";
        dialog.InitDir = dir.path();
        dialog.DefaultExt = "log";
        const Seen seen = ShowAndAnswer(dialog, Types(QString::fromLatin1(c.typed)));
        EXPECT_EQ(seen.folder.toStdString(), dir.path().toStdString());
        EXPECT_EQ(dialog.FileName.toStdString(),
                  dir.filePath(QString::fromLatin1(c.chosen)).toStdString());
        EXPECT_EQ(seen.question.has_value(), c.asked);
        if (seen.question) {
            EXPECT_TRUE(seen.question->contains(QString::fromLatin1(c.chosen)))
                << seen.question->toStdString();
        }
    }
}

TEST(SaveFileDialogTest, CancelKeepsTheFileName) {
    QTemporaryDir dir;
    Forms::QtSaveFileDialog dialog;
    dialog.FileName = "*.log";
    dialog.InitDir = dir.path();
    dialog.DefaultExt = "log";
    const Seen seen = ShowAndAnswer(dialog, [](QFileDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("data");
        d.reject();
    });
    EXPECT_EQ(seen.folder.toStdString(), dir.path().toStdString());
    EXPECT_EQ(dialog.FileName, "*.log");
}

TEST(SaveFileDialogTest, IsTitledByItsActionAndOffersTheSuggestedName) {
    QTemporaryDir dir;
    Forms::QtSaveFileDialog dialog;
    dialog.FileName = "*.csv";
    dialog.Filter = "*.csv";
    dialog.Title = "Export Block as CSV";
    dialog.InitDir = dir.path();
    dialog.SuggestedName = "block_2026-12-25_09-33-56_ch0.csv";
    dialog.DefaultExt = "csv";
    const Seen seen = ShowAndAnswer(dialog, [](QFileDialog& d) {
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(seen.title.toStdString(), "Export Block as CSV");
    EXPECT_EQ(seen.offeredName.toStdString(), "block_2026-12-25_09-33-56_ch0.csv");
    EXPECT_EQ(dialog.FileName.toStdString(),
              dir.filePath("block_2026-12-25_09-33-56_ch0.csv").toStdString());
}

// A file the program may not write is refused before the dialog asks about replacing it, and
// the dialog stays open for another name; a name that exists is taken as it is, without the
// suffix a new name gets.
TEST(SaveFileDialogTest, RefusesBeforeAskingAndTakesAnExistingNameAsItIs) {
    QTemporaryDir dir;
    for (const char* name : {"run.json", "plain"}) {
        QFile existing(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    const QString refused = dir.filePath("run.json");
    struct Case {
        const char* typed;
        std::optional<QString> chosen;  // nothing: cancelled after the refusal
        bool asked;
        bool refusedFirst;
    };
    const Case cases[] = {
        {"run.json", std::nullopt, false, true},
        {"run", std::nullopt, false, true},  // "run" is new: ".json" is added, then refused
        {"plain", dir.filePath("plain"), true, false},
        {"/dev/full", QStringLiteral("/dev/full"), false, false},  // a device, not replaced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.typed[0] == '/' && !QFileInfo::exists(QString::fromLatin1(c.typed))) {
            continue;
        }
        Forms::QtSaveFileDialog dialog;
        dialog.FileName = "*.json";
        dialog.Filter = "*.json";
        dialog.InitDir = dir.path();
        dialog.DefaultExt = "json";
        QStringList asked;
        dialog.Refuse = [&](const QString& path) {
            asked << path;
            return path == refused ? QStringLiteral("not this one") : QString();
        };
        const Seen seen = ShowAndAnswer(dialog, Types(QString::fromLatin1(c.typed)));
        EXPECT_EQ(seen.question.has_value(), c.asked);
        EXPECT_EQ(seen.refusal.has_value(), c.refusedFirst);
        if (seen.refusal) {
            EXPECT_EQ(seen.refusal->toStdString(), "not this one");
        }
        EXPECT_EQ(dialog.FileName.toStdString(),
                  c.chosen ? c.chosen->toStdString() : std::string("*.json"));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].toStdString(),
                  c.chosen ? c.chosen->toStdString() : refused.toStdString());
    }
}

TEST(SaveFileDialogTest, ChosenSavePathAddsTheSuffixToNewNamesOnly) {
    QTemporaryDir dir;
    {
        QFile existing(dir.filePath("existing"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    struct Case {
        QString typed;
        QString chosen;
    };
    const Case cases[] = {
        {dir.filePath("new"), dir.filePath("new.csv")},
        {dir.filePath("new.txt"), dir.filePath("new.txt")},
        {dir.filePath("existing"), dir.filePath("existing")},
        {dir.filePath("dangling"), dir.filePath("dangling")},  // written through the link
        {dir.filePath("folder"), dir.filePath("folder")},
        {dir.filePath("folder/"), dir.filePath("folder/")},
        {QString(), QString()},
        {dir.filePath(QString(300, QLatin1Char('x'))),
         dir.filePath(QString(300, QLatin1Char('x')) + ".csv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(Forms::ChosenSavePath(c.typed, "csv").toStdString(), c.chosen.toStdString());
    }
    EXPECT_EQ(Forms::ChosenSavePath(dir.filePath("new"), QString()), dir.filePath("new"));
}
