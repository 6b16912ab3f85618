// The save dialog itself, on Qt's own file dialog: the folder it opens in and the suffix it adds
// before it asks about replacing a file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "forms/SaveFileDialog.h"

namespace {

struct Seen {
    QString folder;
    std::optional<QString> question;  // the replace question, when one was asked
};

// Shows the dialog and answers it the way `answer` says once it is up. A question the dialog
// asks is answered Yes.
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
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen.question = box->text();
                box->button(QMessageBox::Yes)->click();
            }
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
