#include "updater/updater_program.h"

#include <QApplication>
#include <QMessageBox>

#include <atomic>
#include <csignal>

#include "platform/file_placement.h"
#include "platform/program_file.h"
#include "update/message_boxes.h"
#include "update/update_install.h"
#include "updater/progress_window.h"

namespace trevolan::updater {
namespace {

void showMessage(const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(
        icon, QString::fromUtf8(update::kDefaultCaption.data(), static_cast<qsizetype>(update::kDefaultCaption.size())),
        text, QMessageBox::Ok);
    // The texts hold addresses and servers' words: never rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Asked to end (SIGTERM, SIGINT, SIGHUP) during a download: the download is
// cancelled, so that its temporary file goes, and the updater ends quietly.
std::atomic<bool>* g_cancelDownload = nullptr;
volatile std::sig_atomic_t g_askedToEnd = 0;

void onEndSignal(int /*signal*/) {
    g_askedToEnd = 1;
    if (g_cancelDownload != nullptr) {
        g_cancelDownload->store(true);
    }
}

void cancelOnEndSignals(std::atomic<bool>& cancel) {
    g_cancelDownload = &cancel;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

int runUpdater(int argc, char* argv[], const UpdaterSettings& settings) {
    // Qt sees no argument: its own options (-stylesheet FILE, -style, ...)
    // are not for a command line that a server's record fills in.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    const update::ParsedCommand parsed = argc == 2 ? update::parseUpdaterCommand(argv[1])
                                                   : update::ParsedCommand{.error = update::CommandError::Malformed};
    if (!parsed.command) {
        showMessage(
            QStringLiteral("无法更新：%1").arg(QString::fromStdString(update::describeCommandError(parsed.error))),
            QMessageBox::Warning);
        return 2;
    }
    const update::UpdaterCommand command = *parsed.command;
    // What an updater killed during an earlier download left behind.
    if (settings.form == platform::InstallForm::Portable) {
        static_cast<void>(platform::removeTempFiles(platform::programDirectory(), command.fileName));
    }
    int exitCode = 1;
    ProgressWindow window(command,
                          {.directory = platform::programDirectory(),
                           .publicKeyLine = settings.publicKeyLine,
                           .builtVersion = settings.builtVersion,
                           .bounds = {.maxBytes = settings.sizeLimit, .deadline = update::kUpdateDeadline},
                           .form = settings.form},
                          [&](const update::UpdateResult& result) {
                              const bool ok = result.failure == update::UpdateFailure::None;
                              exitCode = ok ? 0 : 1;
                              // A started program speaks for itself, and one asked to end says
                              // nothing; everything else is said here.
                              if (!(ok && command.action == update::kOpenAction) && g_askedToEnd == 0) {
                                  showMessage(
                                      QString::fromStdString(update::describeUpdateResult(result, command.fileName)),
                                      ok ? QMessageBox::Information : QMessageBox::Warning);
                              }
                              QApplication::quit();
                          });
    cancelOnEndSignals(window.cancelFlag());
    window.show();
    window.start();
    QApplication::exec();
    return exitCode;
}

}  // namespace trevolan::updater
