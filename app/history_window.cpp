#include "app/history_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

#include "analysis/comparison_chart.h"
#include "analysis/comparison_input.h"
#include "app/browser/utf8_qstring.h"
#include "app/comparison_window.h"
#include "app/history_filter_model.h"
#include "app/history_table_model.h"
#include "app/store_client.h"
#include "app/window_fit.h"
#include "history/stored_comparison.h"
#include "platform/file_placement.h"

namespace trevolan::app {
namespace {

using browser::fromUtf8;
using text::Text;

// Wide enough for a 19-digit id in the table's font, with the margins the
// item delegate leaves on either side of a cell's text.
int idColumnWidth(const QTableView& table) {
    const int margin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    return table.fontMetrics().horizontalAdvance(QStringLiteral("0000000000000000000")) + 2 * margin + 2;
}

// What the window's grey line shows of a store result: the failure, or else
// the notice, if there is either.
template <typename T>
std::optional<Text> failureOrNotice(const history::Result<T>& result) {
    if (result.failure) {
        return result.failure->reason;
    }
    return result.notice;
}

// The tag of the list's reads: a newer one drops an older one still queued.
constexpr const char* kListingJob = "listing";

// The delete question names up to this many videos, each on a line; more
// are counted.
constexpr std::size_t kNamedInQuestion = 5;
// A title in the question, in display columns.
constexpr int kQuestionTitleWidth = 40;

// A video as the delete question names it: its title, cut, and its id, or
// its id alone.
QString questionName(const history::VideoSummary& video) {
    const Text title = analysis::cutTitle(video.labels.title, kQuestionTitleWidth);
    if (title.empty()) {
        return QString::fromUtf8("视频 ") + fromUtf8(video.videoId);
    }
    return QString::fromUtf8("「") + fromUtf8(title) + QString::fromUtf8("」（") + fromUtf8(video.videoId) +
           QString::fromUtf8("）");
}

QString deleteQuestion(const std::vector<const history::VideoSummary*>& videos) {
    const QString cannotUndo = QString::fromUtf8("删除后无法恢复。");
    if (videos.size() == 1) {
        const QString name = questionName(*videos.front());
        // A name that ends in an id keeps a space from the words after it.
        const QString gap = name.endsWith(QString::fromUtf8("）")) ? QString() : QStringLiteral(" ");
        return QString::fromUtf8("删除") + name + gap + QString::fromUtf8("的全部历史记录？") + cannotUndo;
    }
    if (videos.size() > kNamedInQuestion) {
        return QString::fromUtf8("删除所选 %1 个视频的全部历史记录？").arg(videos.size()) + cannotUndo;
    }
    QString question = QString::fromUtf8("删除这 %1 个视频的全部历史记录？").arg(videos.size()) + cannotUndo + "\n";
    for (const history::VideoSummary* video : videos) {
        question += "\n" + questionName(*video);
    }
    return question;
}

// The size the window first opens at where nothing was kept, unless every
// column asks for more width; what the layout file keeps it as.
constexpr QSize kFirstSize(1100, 640);
const QString kSizeKey = QStringLiteral("historyWindow/size");
const QString kColumnWidthsKey = QStringLiteral("historyWindow/columnWidths");
// How often the shown window asks the store whether others wrote to it: a
// read of one number (SQLite's data_version, the team's change counter).
constexpr std::chrono::seconds kChangeCheck{3};

// A kept column width past this is no one's choice.
constexpr int kWidestColumn = 10000;

QString layoutPath(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
}

}  // namespace

HistoryWindow::HistoryWindow(HistoryWindowSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_store(new StoreClient(*setup.store, this)),
      m_createBrowser(setup.createBrowser),
      m_analyseRequested(std::move(setup.analyseRequested)),
      m_layoutFile(std::move(setup.layoutFile)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QString::fromUtf8("历史记录"));
    buildControls();
    restoreColumnWidths();
    m_changeCheck = new QTimer(this);
    m_changeCheck->setObjectName(QStringLiteral("changeCheck"));
    m_changeCheck->setInterval(setup.changeCheck.value_or(kChangeCheck));
    connect(m_changeCheck, &QTimer::timeout, this, [this] {
        // Not while the store has not answered (a server that does not, say)
        // nor after the list could not be read: F5 or activating the window
        // tries again.
        if (!isMinimized() && !m_listingFailed && m_store->pending() == 0) {
            reloadIfChanged();
        }
    });
    reload();
}

HistoryWindow::~HistoryWindow() {
    // Open when the program ends: kept as it is now.
    if (isVisible()) {
        keepLayout();
    }
}

void HistoryWindow::restoreColumnWidths() {
    if (!m_layoutFile) {
        return;
    }
    const QSettings kept(layoutPath(*m_layoutFile), QSettings::IniFormat);
    const QStringList widths = kept.value(kColumnWidthsKey).toStringList();
    if (widths.size() != HistoryTableModel::kColumnCount) {
        return;  // kept by another version, or by none
    }
    for (int column = 0; column < HistoryTableModel::kColumnCount; ++column) {
        bool number = false;
        const int width = widths[column].toInt(&number);
        if (number && width > 0 && width <= kWidestColumn) {
            m_table->setColumnWidth(column, width);
        }
    }
}

void HistoryWindow::placeOnScreen() {
    const QScreen* shown = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    if (shown == nullptr) {
        return;
    }
    QSize wanted(std::max(kFirstSize.width(), allColumnsWidth()), kFirstSize.height());
    if (m_layoutFile) {
        const QSettings kept(layoutPath(*m_layoutFile), QSettings::IniFormat);
        if (const QSize size = kept.value(kSizeKey).toSize(); size.isValid() && !size.isEmpty()) {
            wanted = size;
        }
    }
    const QRect area = shown->availableGeometry();
    const QSize size = wanted.boundedTo(area.size() - kWindowFrame).expandedTo(minimumSizeHint());
    resize(size);
    move(windowPlace(area, size + kWindowFrame));
}

void HistoryWindow::keepLayout() {
    if (!m_layoutFile || !m_placed) {
        return;
    }
    // The folder as the settings file's: the user's own.
    static_cast<void>(platform::makeFolders(m_layoutFile->parent_path(), 0700));
    QSettings kept(layoutPath(*m_layoutFile), QSettings::IniFormat);
    kept.setValue(kSizeKey, size());
    QStringList widths;
    for (int column = 0; column < HistoryTableModel::kColumnCount; ++column) {
        widths << QString::number(m_table->columnWidth(column));
    }
    kept.setValue(kColumnWidthsKey, widths);
}

int HistoryWindow::allColumnsWidth() const {
    const QMargins margins = layout()->contentsMargins();
    return m_table->horizontalHeader()->length() + 2 * m_table->frameWidth() +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_table) + margins.left() + margins.right();
}

void HistoryWindow::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("historyFilter"));
    m_filter->setPlaceholderText(QString::fromUtf8("按标题、作者或视频id筛选"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setMinimumWidth(320);
    m_filter->setAccessibleName(QString::fromUtf8("筛选"));
    top->addWidget(m_filter);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("historyCount"));
    top->addWidget(m_count);
    top->addStretch();
    m_compare = new QPushButton(QString::fromUtf8("对比"), this);
    m_compare->setObjectName(QStringLiteral("compareButton"));
    m_compare->setToolTip(QString::fromUtf8("选择 2 到 8 个视频，在一张图中对比"));
    m_delete = new QPushButton(QString::fromUtf8("删除…"), this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    top->addWidget(m_compare);
    top->addWidget(m_delete);

    m_model = new HistoryTableModel(this);
    m_filterModel = new HistoryFilterModel(m_model, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("historyTable"));
    m_table->setAccessibleName(QString::fromUtf8("历史记录"));
    m_table->setModel(m_filterModel);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(24);
    QHeaderView* header = m_table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSortIndicatorClearable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    // Widths fixed up front: measuring 10,000 rows would cost more than the rest.
    int widths[HistoryTableModel::kColumnCount] = {330, 110, 150, 50, 90, 90, 120, 80,
                                                   70,  70,  80,  90, 80, 70, 90,  50, 36};
    widths[HistoryTableModel::kVideoId] = std::max(widths[HistoryTableModel::kVideoId], idColumnWidth(*m_table));
    for (int column = 0; column < HistoryTableModel::kColumnCount; ++column) {
        m_table->setColumnWidth(column, widths[column]);
    }
    layout->addWidget(m_table);

    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("historyLine"));
    m_line->setTextFormat(Qt::PlainText);
    QPalette grey = m_line->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    m_line->setPalette(grey);
    m_line->hide();
    layout->addWidget(m_line);

    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    const struct {
        const char* name;
        const char* text;
        void (HistoryWindow::*run)();
    } actions[] = {
        {"analyse", "分析", &HistoryWindow::analyseCurrent},
        {"compare", "对比", nullptr},
        {"delete", "删除…", &HistoryWindow::deleteSelected},
    };
    for (const auto& entry : actions) {
        auto* action = new QAction(QString::fromUtf8(entry.text), m_table);
        action->setObjectName(QString::fromUtf8(entry.name));
        m_table->addAction(action);
        if (entry.run != nullptr) {
            connect(action, &QAction::triggered, this, [this, run = entry.run] { (this->*run)(); });
        }
    }
    m_compareAction = m_table->actions().at(1);
    m_deleteAction = m_table->actions().at(2);
    connect(m_compareAction, &QAction::triggered, this, [this] { compareSelected(); });
    connect(m_compare, &QPushButton::clicked, this, [this] { compareSelected(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteSelected(); });

    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filterModel->setFilterText(text);
        showCount();
    });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == HistoryTableModel::kWatched) {
            toggleWatched(m_filterModel->mapToSource(index).row());
        }
    });
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() != HistoryTableModel::kWatched) {
            analyseCurrent();
        }
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateActions(); });
    connect(m_filterModel, &QAbstractItemModel::modelReset, this, [this] { updateActions(); });
    connect(m_filterModel, &QAbstractItemModel::rowsRemoved, this, [this] { updateActions(); });
    m_table->installEventFilter(this);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this, [this] { reload(); });
    updateActions();
}

void HistoryWindow::reload() {
    m_reloadAsked = true;
    askListing(std::nullopt);
}

void HistoryWindow::reloadIfChanged() {
    // A reload still to come is not to be dropped for a check: the window's
    // own writes (an analysis recorded) leave the data version as it was.
    askListing(m_reloadAsked ? std::nullopt : m_readVersion);
}

void HistoryWindow::askListing(std::optional<std::int64_t> unlessVersion) {
    m_store->ask<history::Result<history::VideoListing>>(
        [unlessVersion](history::AnalysisHistory& history) {
            return history::readVideoListing(history.store(), {.unlessVersion = unlessVersion});
        },
        [this](history::Result<history::VideoListing> listing) { showListing(std::move(listing)); }, kListingJob);
}

void HistoryWindow::showListing(history::Result<history::VideoListing> listing) {
    if (listing.value.unchanged) {
        return;
    }
    m_reloadAsked = false;
    m_listingFailed = !listing.ok();
    const std::vector<Text> selected = selectedVideoIds();
    std::optional<Text> current;
    if (const QModelIndex index = m_table->currentIndex(); index.isValid()) {
        current = m_model->videos()[static_cast<std::size_t>(m_filterModel->mapToSource(index).row())].videoId;
    }
    const int scrolledTo = m_table->verticalScrollBar()->value();
    m_readVersion = listing.value.version;
    showLine(failureOrNotice(listing));
    m_model->setVideos(std::move(listing.value.videos), listing.value.alerts, listing.value.undelivered);
    selectVideos(selected, current);
    // The scroll bar's range follows the new rows only once the view is laid out.
    m_table->doItemsLayout();
    m_table->verticalScrollBar()->setValue(scrolledTo);
    showCount();
}

void HistoryWindow::toggleWatched(int sourceRow) {
    if (sourceRow < 0 || sourceRow >= m_model->rowCount()) {
        return;
    }
    const history::VideoSummary& video = m_model->videos()[static_cast<std::size_t>(sourceRow)];
    const Text id = video.videoId;
    const bool watched = !video.watched;
    // The star changes once the store has; until then a click does nothing.
    if (!m_watchAsked.insert(id).second) {
        return;
    }
    m_store->ask<history::Result<int>>(
        [id, watched](history::AnalysisHistory& history) {
            const Text ids[] = {id};
            return watched ? history.store().watch(ids) : history.store().unwatch(ids);
        },
        [this, id, watched](history::Result<int> changed) {
            m_watchAsked.erase(id);
            if (changed.ok()) {
                m_model->setWatched(id, watched);
            }
            showLine(failureOrNotice(changed));
        });
}

void HistoryWindow::selectVideos(const std::vector<Text>& ids, const std::optional<Text>& current) {
    const std::set<Text> wanted(ids.begin(), ids.end());
    QItemSelection selection;
    QModelIndex currentIndex;
    const std::vector<history::VideoSummary>& videos = m_model->videos();
    for (std::size_t row = 0; row < videos.size(); ++row) {
        const bool isCurrent = current == videos[row].videoId;
        if (!wanted.contains(videos[row].videoId) && !isCurrent) {
            continue;
        }
        const QModelIndex shown = m_filterModel->mapFromSource(m_model->index(static_cast<int>(row), 0));
        if (!shown.isValid()) {
            continue;  // filtered out
        }
        if (wanted.contains(videos[row].videoId)) {
            selection.select(shown, shown);
        }
        if (isCurrent) {
            currentIndex = shown;
        }
    }
    QItemSelectionModel* model = m_table->selectionModel();
    if (currentIndex.isValid()) {
        model->setCurrentIndex(currentIndex, QItemSelectionModel::NoUpdate);
    }
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void HistoryWindow::showLine(const std::optional<Text>& line) {
    m_line->setText(fromUtf8(line.value_or("")));
    m_line->setVisible(line.has_value());
}

void HistoryWindow::showCount() {
    const int shown = m_filterModel->rowCount();
    const int all = m_model->rowCount();
    m_count->setText(shown == all ? QString::fromUtf8("共 %1 个视频").arg(all)
                                  : QString::fromUtf8("%1 / %2 个视频").arg(shown).arg(all));
}

std::vector<int> HistoryWindow::selectedSourceRows() const {
    std::vector<std::pair<int, int>> rows;  // shown row, source row
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        rows.emplace_back(index.row(), m_filterModel->mapToSource(index).row());
    }
    std::sort(rows.begin(), rows.end());
    std::vector<int> source;
    for (const auto& row : rows) {
        source.push_back(row.second);
    }
    return source;
}

std::vector<Text> HistoryWindow::selectedVideoIds() const {
    std::vector<Text> ids;
    for (const int row : selectedSourceRows()) {
        ids.push_back(m_model->videos()[static_cast<std::size_t>(row)].videoId);
    }
    return ids;
}

void HistoryWindow::updateActions() {
    const auto selected = static_cast<std::size_t>(m_table->selectionModel()->selectedRows().size());
    const bool comparable = selected >= analysis::kLeastCompared && selected <= analysis::kMostCompared;
    m_compare->setEnabled(comparable);
    m_compareAction->setEnabled(comparable);
    // A deletion asked waits for the store's answer before another.
    m_delete->setEnabled(selected > 0 && !m_deleteAsked);
    m_deleteAction->setEnabled(selected > 0 && !m_deleteAsked);
}

void HistoryWindow::deleteSelected() {
    const std::vector<Text> ids = selectedVideoIds();
    if (ids.empty() || m_deleteAsked) {
        return;
    }
    std::vector<const history::VideoSummary*> videos;
    for (const int row : selectedSourceRows()) {
        videos.push_back(&m_model->videos()[static_cast<std::size_t>(row)]);
    }
    QMessageBox box(QMessageBox::Question, QString::fromUtf8("删除历史记录"), deleteQuestion(videos),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);  // titles are the web's text
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8("删除"));
    box.button(QMessageBox::No)->setText(QString::fromUtf8("取消"));
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) {
        return;
    }
    m_deleteAsked = true;
    updateActions();
    m_store->ask<history::Result<int>>(
        [ids](history::AnalysisHistory& history) { return history.store().deleteVideos(ids); },
        [this, ids](history::Result<int> deleted) {
            m_deleteAsked = false;
            // The rows go once the store has deleted them, and stay when it refused.
            if (deleted.ok()) {
                m_model->removeVideos({ids.begin(), ids.end()});
            }
            showLine(failureOrNotice(deleted));
            showCount();
            updateActions();
        });
}

bool HistoryWindow::compareSelected() {
    const std::vector<int> rows = selectedSourceRows();
    if (rows.size() < analysis::kLeastCompared || rows.size() > analysis::kMostCompared) {
        return false;
    }
    std::vector<history::VideoSummary> videos;
    for (const int row : rows) {
        videos.push_back(m_model->videos()[static_cast<std::size_t>(row)]);
    }
    m_store->ask<history::Result<history::StoredComparison>>(
        [videos](history::AnalysisHistory& history) { return history::storedComparison(history.store(), videos); },
        [this](history::Result<history::StoredComparison> stored) {
            showLine(stored.ok() ? stored.notice : stored.failure->reason);
            if (!stored.ok()) {
                return;
            }
            auto* window = new ComparisonWindow(
                {.videos = std::move(stored.value.videos), .createBrowser = m_createBrowser}, this);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->show();
        });
    return true;
}

bool HistoryWindow::waitingForStore() const {
    return m_store->pending() > 0;
}

void HistoryWindow::analyseCurrent() {
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid() || !m_analyseRequested) {
        return;
    }
    const int row = m_filterModel->mapToSource(current).row();
    m_analyseRequested(m_model->videos()[static_cast<std::size_t>(row)].videoId);
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            analyseCurrent();
            return true;
        }
        if (key == Qt::Key_Delete) {
            deleteSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryWindow::showEvent(QShowEvent* event) {
    if (!m_placed) {
        m_placed = true;
        placeOnScreen();
    }
    if (m_reloadOnShow) {
        m_reloadOnShow = false;
        reload();
    }
    m_changeCheck->start();
    QWidget::showEvent(event);
}

void HistoryWindow::hideEvent(QHideEvent* event) {
    m_reloadOnShow = true;
    m_changeCheck->stop();
    if (!event->spontaneous()) {
        keepLayout();  // closed or hidden, not minimised
    }
    QWidget::hideEvent(event);
}

void HistoryWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible()) {
        reloadIfChanged();
    }
    QWidget::changeEvent(event);
}

}  // namespace trevolan::app
