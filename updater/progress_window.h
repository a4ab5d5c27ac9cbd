#pragma once

#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "update/update_install.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace trevolan::updater {

// A small window that runs one update on a worker thread and shows its bytes,
// its rate and a cancel button; `finished` is called on the GUI thread.
class ProgressWindow : public QWidget {
public:
    // `setup`'s views must outlive the window.
    ProgressWindow(update::UpdaterCommand command, update::InstallSetup setup,
                   std::function<void(const update::UpdateResult&)> finished);
    ~ProgressWindow() override;

    void start();
    // The flag that stops the download; a lock-free atomic, so a signal
    // handler may set it.
    std::atomic<bool>& cancelFlag() { return m_progress.cancelRequested; }

private:
    void refresh();
    void closeEvent(QCloseEvent* event) override;

    update::UpdaterCommand m_command;
    update::InstallSetup m_setup;
    std::function<void(const update::UpdateResult&)> m_finished;
    update::DownloadProgress m_progress;
    update::UpdateResult m_result;
    std::atomic<bool> m_done{false};
    bool m_reported = false;
    std::thread m_worker;
    std::chrono::steady_clock::time_point m_started;

    QLabel* m_bytesLabel = nullptr;
    QLabel* m_rateLabel = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTimer* m_timer = nullptr;
};

}  // namespace trevolan::updater
