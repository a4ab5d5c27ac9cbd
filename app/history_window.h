#pragma once

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "app/browser/browser_control.h"
#include "history/store_thread.h"
#include "history/video_listing.h"
#include "text/text_types.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace trevolan::app {

class ComparisonWindow;
class HistoryFilterModel;
class HistoryTableModel;
class StoreClient;

struct HistoryWindowSetup {
    // The thread of the store the window reads and changes (the main
    // window's); it outlives the window.
    history::StoreThread* store = nullptr;
    // The browser component's factory, for the comparison windows' charts.
    browser::CreateBrowserFunction createBrowser = nullptr;
    // Double-click or Enter on a video; the main window analyses it.
    std::function<void(const text::Text& videoId)> analyseRequested;
    // The file the window keeps its size and column widths in from one
    // opening to the next; none: it opens at its first size and keeps nothing.
    std::optional<std::filesystem::path> layoutFile;
    // How often the window, while shown, asks whether another program wrote
    // to the store: every 3 s.
    std::optional<std::chrono::milliseconds> changeCheck;
};

// Every stored video in a table: filtered as one types, sorted by any column,
// the watched mark (★) toggled with a click on it. Double-click or Enter asks
// for an analysis of the video; "删除…" deletes the stored figures of the
// selected videos after a confirmation; "对比" (2 to 8 selected) opens a
// comparison window. The last two are also on the table's right-click.
//
// The store is read and changed on its thread: the window asks and shows the
// answer when it comes, and never waits. A reload overtaken by a newer one
// is dropped; a star or a deletion waits for its answer before it can be
// clicked again, and the table changes only once the store has changed.
//
// It opens within the screen's available area: at the size it had when last
// closed, or else wide enough for every column where the area allows, and
// keeps its size and column widths for the next opening.
class HistoryWindow : public QWidget {
public:
    explicit HistoryWindow(HistoryWindowSetup setup, QWidget* parent = nullptr);
    ~HistoryWindow() override;
    HistoryWindow(const HistoryWindow&) = delete;
    HistoryWindow& operator=(const HistoryWindow&) = delete;

    void onAnalyseRequested(std::function<void(const text::Text& videoId)> analyse) {
        m_analyseRequested = std::move(analyse);
    }

    // Reads the store again, after an analysis has recorded new days, say;
    // the list that comes keeps the videos selected, the current one current
    // and the scroll position. Also when the window is shown again and on F5;
    // and, once another program (the daily refresh, trevolan-cli) wrote to
    // the store, within a few seconds while it is shown and when it is
    // activated.
    void reload();

    // Reloads when another program has written to the store since the last read.
    void reloadIfChanged();

    // The selected videos' ids, in the order the table shows them.
    std::vector<text::Text> selectedVideoIds() const;

    // Asks whether to delete the selected videos' figures, naming each video
    // by its title and id (how many, past five), and deletes them when the
    // answer is yes.
    void deleteSelected();

    // Reads the selected videos' stored days and opens a comparison window
    // over them (a child window, deleted when closed) when they come, unless
    // the store could not be read; false when fewer than 2 or more than 8 are
    // selected.
    bool compareSelected();

    // Whether the store has not answered all the window asked yet.
    bool waitingForStore() const;

    // Asks for an analysis of the current row's video.
    void analyseCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    // The size and the column widths from the layout file, and back to it.
    void restoreColumnWidths();
    void placeOnScreen();
    void keepLayout();
    // The window's width that shows every column whole.
    int allColumnsWidth() const;
    // The list from the store in the table, keeping the selection and the scroll.
    void showListing(history::Result<history::VideoListing> listing);
    void askListing(std::optional<std::int64_t> unlessVersion);
    void toggleWatched(int sourceRow);
    void updateActions();
    std::vector<int> selectedSourceRows() const;
    void showLine(const std::optional<text::Text>& line);
    void showCount();
    void selectVideos(const std::vector<text::Text>& ids, const std::optional<text::Text>& current);

    StoreClient* m_store = nullptr;
    browser::CreateBrowserFunction m_createBrowser;
    std::function<void(const text::Text&)> m_analyseRequested;
    std::optional<std::filesystem::path> m_layoutFile;
    bool m_placed = false;  // sized and placed on its first showing

    HistoryTableModel* m_model = nullptr;
    HistoryFilterModel* m_filterModel = nullptr;
    QLineEdit* m_filter = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_compare = nullptr;
    QPushButton* m_delete = nullptr;
    QAction* m_compareAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_line = nullptr;  // the store's failures and notices, in grey
    // The store's data version at the last read, to tell another program's writes.
    std::optional<std::int64_t> m_readVersion;
    // Set while hidden: the store is read again when the window shows.
    bool m_reloadOnShow = false;
    // Runs while the window is shown: others' writes show without a click.
    QTimer* m_changeCheck = nullptr;
    bool m_listingFailed = false;  // the last list could not be read
    // Changes asked of the store and not answered yet.
    std::set<text::Text> m_watchAsked;
    bool m_deleteAsked = false;
    // A reload asked and not answered yet: a check for others' writes asks
    // for the list whatever the version says.
    bool m_reloadAsked = false;
};

}  // namespace trevolan::app
