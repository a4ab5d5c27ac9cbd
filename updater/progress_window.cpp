#include "updater/progress_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "update/progress_text.h"

namespace trevolan::updater {

ProgressWindow::ProgressWindow(update::UpdaterCommand command, update::InstallSetup setup,
                               std::function<void(const update::UpdateResult&)> finished)
    : m_command(std::move(command)), m_setup(std::move(setup)), m_finished(std::move(finished)) {
    setWindowTitle(QStringLiteral("正在下载 %1").arg(QString::fromStdString(m_command.fileName)));
    auto* layout = new QVBoxLayout(this);
    // The address comes from a server's record: shown as the text it is.
    auto* nameLabel = new QLabel(QString::fromStdString(m_command.address), this);
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0);
    m_bytesLabel = new QLabel(this);
    m_rateLabel = new QLabel(this);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    layout->addWidget(nameLabel);
    layout->addWidget(m_bar);
    layout->addWidget(m_bytesLabel);
    layout->addWidget(m_rateLabel);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    setMinimumWidth(420);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        m_progress.cancelRequested = true;
        m_cancelButton->setEnabled(false);
    });
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { refresh(); });
}

ProgressWindow::~ProgressWindow() {
    m_progress.cancelRequested = true;
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void ProgressWindow::start() {
    m_started = std::chrono::steady_clock::now();
    m_worker = std::thread([this] {
        m_result = update::installUpdate(m_command, m_setup, &m_progress);
        m_done = true;
    });
    // Results are reported from the timer, so only once the event loop runs.
    m_timer->start(100);
}

void ProgressWindow::refresh() {
    const std::uint64_t received = m_progress.received;
    const std::uint64_t total = m_progress.total;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    m_bytesLabel->setText(QString::fromStdString(update::receivedText(received, total)));
    m_rateLabel->setText(QString::fromStdString(update::rateText(received, seconds)));
    if (total > 0) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(static_cast<int>(received * 1000 / total));
    }
    if (m_done && !m_reported) {
        m_reported = true;
        m_timer->stop();
        m_worker.join();
        hide();
        m_finished(m_result);
    }
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // Closing the window is cancelling: the result is reported when the
    // worker has stopped.
    m_progress.cancelRequested = true;
    m_cancelButton->setEnabled(false);
    event->ignore();
}

}  // namespace trevolan::updater
