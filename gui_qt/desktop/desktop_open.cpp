/*
 * Starts the desktop's opener as a child process and shows a warning box when that fails.
 * desktop_open() returns once the start is requested, so true does not mean that a page opened;
 * the outcome arrives later through the process's signals. Whichever handler sees the end of the
 * process also frees it.
 */
#include "gui_qt/desktop/desktop_open.h"

#include "engine/settings/i18n.h"
#include "gui_qt/theme/window_effects.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

namespace vyx {

namespace {

// The pointer turns null if the window was destroyed while the opener ran; the active window then
// takes its place, and with none the box has no parent.
void tell_not_opened(const QPointer<QWidget>& parent) {
    QWidget* over = parent != nullptr ? parent.data() : QApplication::activeWindow();
    auto* box = new QMessageBox(over);
    box->setObjectName(QString::fromLatin1(DESKTOP_OPEN_FAILED_BOX));
    box->setWindowTitle(QString::fromStdString(t("app_title")));
    box->setIcon(QMessageBox::Warning);
    // Never the address itself: it may carry the token.
    box->setText(QString::fromStdString(t("open_url_failed")));
    box->setWindowModality(Qt::NonModal);
    // Nothing keeps a pointer to the box after show(), so closing it has to free it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    apply_dark_titlebar(box);
    box->show();
    box->raise();
}

}  // namespace

bool desktop_open(const QUrl& url, QWidget* parent) {
    const QPointer<QWidget> owner(parent);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || !url.isValid()) {
        tell_not_opened(owner);
        return false;
    }
    // A folder goes as its path; a web address fully encoded, so it is one
    // argument that cannot read as an option.
    const QString argument = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    // Owned by the application and not by the parent window, so closing that window does not end
    // the opener.
    auto* process = new QProcess(qApp);
    process->setObjectName(QString::fromLatin1(DESKTOP_OPENER_PROCESS));
    process->setProgram(opener);
    process->setArguments({argument});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A crash raises this signal and finished() as well; leaving it to the other handler avoids a
    // second box.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, owner](QProcess::ProcessError error) {
        // Only a start that failed ends without finished().
        if (error != QProcess::FailedToStart) return;
        tell_not_opened(owner);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, owner](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) tell_not_opened(owner);
                         process->deleteLater();
                     });
    process->start(QIODevice::NotOpen);
    return true;
}

}  // namespace vyx
