/*
 * Sends every message box, password prompt, file dialog and desktop hand-over through static
 * functions that check the process-wide Script first. In scripted mode a call records what it
 * would have shown and takes its answer from the matching queue, or from a fixed fallback when
 * that queue is empty. Otherwise it opens the real modal dialog. Error boxes are listed while on
 * screen so withdrawError can close them, and the folder of the last file chosen is kept for the
 * next file dialog. setScripted resets all of this state.
 */
#include "ui/common/messages.h"

#include "ui/common/appinfo.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QQueue>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
// One instance serves the whole process. Queues are read front first, one entry per call, and the
// record lists only grow until clearRecord or setScripted empties them.
struct Script {
    bool on = false;
    QQueue<bool> answers;
    QQueue<Messages::SaveAnswer> saveAnswers;
    QQueue<QString> fileNames;
    QQueue<QString> passwords;
    // What openExternally reports while scripted; it stays true until a test changes it.
    bool externalOpenResult = true;
    QList<Messages::Shown> shown;
    QList<QUrl> opened;
    QStringList withdrawn;
    QString fileFilter;
    QString fileFolder;
};
Script& script() {
    static Script s;
    return s;
}

// The error boxes on screen, for withdrawError().
QList<QPointer<QMessageBox>>& openErrorBoxes() {
    // A QPointer entry turns null if its box is destroyed while listed, and withdrawError skips
    // it.
    static QList<QPointer<QMessageBox>> boxes;
    return boxes;
}

// The folder of the file last chosen in a file dialog, for the rest of the session.
QString& lastFolder() {
    static QString folder;
    return folder;
}

void record(Messages::Kind kind, const QString& caption, const QString& text, bool yesDefault) {
    script().shown.append({kind, caption, text, yesDefault});
}
} // namespace

QString Messages::errorText(const QString& text) {
    // A text that already ends a Chinese sentence keeps its own full stop.
    static const QString sentenceEnds = QStringLiteral("。！？");
    // Compares UTF-16 codes. "连接失败" ends above "." and becomes "连接失败.", while "Done!" and "(x)"
    // end below "." and stay as they are. A text ending in "." is left as is, and an empty text
    // stays empty.
    if (!text.isEmpty() && text.back() > QLatin1Char('.') && !sentenceEnds.contains(text.back())) {
        return text + QLatin1Char('.');
    }
    return text;
}

void Messages::info(QWidget* parent, const QString& text) {
    if (script().on) {
        record(Kind::Plain, AppTitle, text, false);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, AppTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

bool Messages::confirm(QWidget* parent, const QString& text, const QString& caption,
                       bool yesIsDefault) {
    if (script().on) {
        record(Kind::Question, caption, text, yesIsDefault);
        // With no queued answer, the default button answers, as Enter would.
        return script().answers.isEmpty() ? yesIsDefault : script().answers.dequeue();
    }
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

Messages::SaveAnswer Messages::askToSave(QWidget* parent, const QString& text) {
    if (script().on) {
        record(Kind::Question, AppTitle, text, true);
        // An empty queue saves, matching the Yes default.
        return script().saveAnswers.isEmpty() ? SaveAnswer::Save : script().saveAnswers.dequeue();
    }
    QMessageBox box(QMessageBox::Question, AppTitle, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    // Only Yes saves and only No discards; Cancel, Escape and closing the box all cancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return SaveAnswer::Save;
    case QMessageBox::No:
        return SaveAnswer::Discard;
    default:
        return SaveAnswer::Cancel;
    }
}

void Messages::error(QWidget* parent, const QString& text) {
    const QString shownText = errorText(text);
    if (script().on) {
        // The recorded text already carries the added full stop.
        record(Kind::Error, AppTitle, shownText, false);
        return;
    }
    QMessageBox box(QMessageBox::Critical, AppTitle, shownText, QMessageBox::Ok, parent);
    // The box is listed only while exec() runs. withdrawError's done() ends that exec(), and the
    // entry is removed right after.
    openErrorBoxes().append(&box);
    box.exec();
    openErrorBoxes().removeAll(&box);
}

void Messages::withdrawError(const QString& text) {
    if (script().on) {
        // Scripted, the raw text is recorded, without errorText's full stop.
        script().withdrawn.append(text);
        return;
    }
    // Formatted as error() formats it, so it matches the box's own text. Every open box showing
    // that text is closed.
    const QString shownText = errorText(text);
    for (const QPointer<QMessageBox>& box : openErrorBoxes()) {
        if (box && box->text() == shownText) {
            box->done(QMessageBox::Ok);
        }
    }
}

std::optional<QString> Messages::askPassword(QWidget* parent, const QString& text) {
    if (script().on) {
        record(Kind::Password, AppTitle, text, false);
        // An empty queue counts as a cancel.
        if (script().passwords.isEmpty()) {
            return std::nullopt;
        }
        return script().passwords.dequeue();
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("PasswordPrompt"));
    dialog.setWindowTitle(AppTitle);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    auto* box = new QLineEdit(&dialog);
    // The object names let a test find the prompt and its box.
    box->setObjectName(QStringLiteral("Password"));
    box->setEchoMode(QLineEdit::Password);
    box->setAccessibleName(QStringLiteral("密码"));
    // Links the label to the box, so the label's text names the box.
    label->setBuddy(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(box);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(360);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // An accepted prompt returns the text even when it is empty; only a cancel gives nullopt.
    return box->text();
}

QString Messages::fileDialogFolder() {
    // The remembered folder is used only while it still exists as a folder; otherwise the
    // documents folder is used, then the home folder.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir()) {
        return lastFolder();
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString Messages::openFileName(QWidget* parent, const QString& caption, const QString& filter) {
    QString chosen;
    if (script().on) {
        script().fileFilter = filter;
        // Scripted calls still record the filter and the folder the dialog would have started in.
        script().fileFolder = fileDialogFolder();
        chosen = script().fileNames.isEmpty() ? QString() : script().fileNames.dequeue();
    } else {
        chosen = QFileDialog::getOpenFileName(parent, caption, fileDialogFolder(), filter);
    }
    if (!chosen.isEmpty()) {
        // Only a file actually chosen moves the remembered folder: "/data/in/cards.csv" makes the
        // next dialog start in "/data/in".
        lastFolder() = QFileInfo(chosen).absolutePath();
    }
    return chosen;
}

QStringList Messages::openFileNames(QWidget* parent, const QString& caption,
                                    const QString& filter) {
    QStringList chosen;
    if (script().on) {
        script().fileFilter = filter;
        script().fileFolder = fileDialogFolder();
        if (!script().fileNames.isEmpty()) {
            // One queued entry holds all the files, one per line, and empty lines are dropped, so
            // "a.csv\n\nb.csv" gives two files.
            chosen = script().fileNames.dequeue().split(u'\n', Qt::SkipEmptyParts);
        }
    } else {
        chosen = QFileDialog::getOpenFileNames(parent, caption, fileDialogFolder(), filter);
    }
    if (!chosen.isEmpty()) {
        // The first file's folder is the one remembered.
        lastFolder() = QFileInfo(chosen.front()).absolutePath();
    }
    return chosen;
}

bool Messages::openExternally(const QUrl& url) {
    if (script().on) {
        script().opened.append(url);
        return script().externalOpenResult;
    }
    return QDesktopServices::openUrl(url);
}

void Messages::setScripted(bool scripted) {
    // Switching either way starts from an empty Script and no remembered folder, so one test's
    // queues and folder never reach the next test.
    script() = Script{};
    lastFolder().clear();
    script().on = scripted;
}

void Messages::queueAnswer(bool yes) {
    script().answers.enqueue(yes);
}

void Messages::queueSaveAnswer(SaveAnswer answer) {
    script().saveAnswers.enqueue(answer);
}

void Messages::queueFileName(const QString& path) {
    script().fileNames.enqueue(path);
}

void Messages::queuePassword(const QString& password) {
    script().passwords.enqueue(password);
}

void Messages::setExternalOpenResult(bool opened) {
    script().externalOpenResult = opened;
}

const QList<Messages::Shown>& Messages::shown() {
    return script().shown;
}

const QList<QUrl>& Messages::opened() {
    return script().opened;
}

const QString& Messages::lastFileFilter() {
    return script().fileFilter;
}

const QString& Messages::lastFileFolder() {
    return script().fileFolder;
}

void Messages::clearRecord() {
    // Clears only the record. Queued answers, the external-open result, and the last filter and
    // folder all stay.
    script().shown.clear();
    script().opened.clear();
    script().withdrawn.clear();
}

const QStringList& Messages::withdrawn() {
    return script().withdrawn;
}
