#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "analysis/analysis.h"
#include "analysis/analysis_view.h"
#include "analysis/chart_page.h"
#include "analysis/periods.h"
#include "analysis/video_figures.h"
#include "app/browser/browser_control.h"
#include "app/window_fit.h"
#include "history/alert_delivery.h"
#include "history/analysis_history.h"
#include "history/history_choice.h"
#include "history/store_thread.h"
#include "history/stored_reads.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScreen;
class QScrollArea;

namespace trevolan::app {

class HistoryWindow;
class StoreClient;

class FiguresTableModel;
class GridView;

// The folders the browsers keep their cookies and page storage in; the
// program's are beside it. Only their last level is made.
struct BrowserFolders {
    std::filesystem::path cookies;
    std::filesystem::path storage;
};

struct MainWindowSetup {
    BrowserFolders browserFolders;
    // Where the analyses go; without settings, nowhere.
    analysis::AnalysisContext context;
    // Gives the browser component's factory; the program loads node.so here.
    // It is asked once, when the browsers are made: on the turn of the event
    // loop after the window's first paint, or at the first analysis if that
    // comes sooner. Until then a blank area of each browser's size stands in
    // its place. Missing, or giving nullptr, leaves both browser areas blank.
    std::function<browser::CreateBrowserFunction()> browserComponent;
    // Opens an address in the user's default web browser; the desktop's URL
    // opener when not given.
    std::function<void(const analysis::Text& address)> openAddress;
    // The history that every analysis with figures is recorded in, and that
    // "全部" shows: main() passes the settings file's choice or the default
    // file. Without one, or with a refused setting, each analysis with figures
    // says that the history was not saved, and why.
    history::ChosenHistory history;
    // How the alerts go out: the session bus, a webhook post's time-out
    // (notify's defaults).
    history::DeliveryOptions alertDelivery;
    // Where the history window keeps its size and column widths; none: not kept.
    std::optional<std::filesystem::path> windowLayoutFile;
};

// The program's only window. It lays out the controls, wires the two buttons,
// and shows the figures of an analysis as their stages come in; the analysis
// itself lives in analysis/.
//
// The history is read and written on a store thread that the history window
// shares, and the alerts go out from a thread of their own (with a connection
// of its own to the history): the window asks and goes on, and their answers
// come back as queued calls. An analysis waits, as for the network, only for
// the stored days it shows; its figures are recorded, and its alerts sent,
// after they show, and what that came to joins the grey line when it comes.
class MainWindow : public QWidget, public analysis::AnalysisView {
public:
    static constexpr int kOuterWidth = 1330;
    static constexpr int kOuterHeight = 907;
    // The client area inside the fixed frame of a 1330 x 907 window: a 3-pixel
    // border all round and a 26-pixel title bar.
    static constexpr int kClientWidth = kOuterWidth - 2 * 3;
    static constexpr int kClientHeight = kOuterHeight - 26 - 3;

    static constexpr const char* kMobileUserAgent =
        "Mozilla/5.0 (Linux; Android 5.0; SM-G900P Build/LRX21T) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/69.0.3497.100 Mobile Safari/537.36";

    explicit MainWindow(MainWindowSetup setup);
    ~MainWindow() override;

    void onOpenClicked();
    // "历史" or Ctrl+H: the history window over the store the analyses are
    // recorded in, made on first use and raised after.
    HistoryWindow* openHistory();
    // A video chosen in the history window: analysed over every stored day.
    void analyseFromHistory(const analysis::Text& videoId);
    // "分析" or Enter in the address box: one analysis, with the window busy
    // meanwhile, then the reason of an empty result in the grid; meanwhile Esc
    // or closing the window cancels it.
    void onAnalyseClicked();

    // Whether the store or the alerts' thread has not answered all the window
    // asked yet (an analysis recorded, its alerts sent).
    bool waitingForStore() const;

    // The grid's cells as tab-separated text on the clipboard, with the header
    // row: the selected cells, or all of them.
    void copySelection();
    void copyAll();
    // Asks for a file and writes the grid there as CSV; a message tells why
    // it could not be written. The dialog suggests "<title>-<date>.csv" (or
    // .xlsx) in the documents folder, or the home folder without one.
    void exportCsv();
    void exportXlsx();
    // Asks for a file and writes the chart there as PNG, at the browser's size.
    void saveChartImage();

    // The period of the period box's selected item; none without a selection.
    std::optional<analysis::Period> selectedPeriod() const;
    // The days and totals the grid shows.
    const analysis::VideoFigures& shownFigures() const;
    analysis::BrowserSize chartBrowserSize() const;

    // The stages of an analysis, shown as they come.
    // The grid back to its header row.
    void resetGrid() override;
    // The labels, each its name and value.
    void showVideoInfo(const analysis::VideoFigures& figures) override;
    // The day rows in the grid and the totals text.
    void fillTrendGrid(const analysis::VideoFigures& figures) override;
    void loadShareUrl(const analysis::Text& address) override;
    // The chart page at the chart browser's size.
    void showTrendChart(const analysis::VideoFigures& figures) override;

protected:
    // Closing the window during an analysis cancels it, so that the program
    // can end without waiting for the request.
    void closeEvent(QCloseEvent* event) override;
    // The content's first paint has the browsers made on the next turn of
    // the event loop.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildGridActions();
    // The grey line: the reason in it, the technical detail only in its tooltip.
    void showFailureReason(const analysis::Text& reason, const analysis::Text& detail = {});
    // Adds to the grey line of analysis `analysisNumber` what an answer of
    // the store brought; nothing once another analysis has started. While
    // one runs, it waits for the line of its end.
    void addToLine(int analysisNumber, const analysis::Text& more);
    // The analysis's reads of the store, waited for in the event loop.
    history::StoredReads storedReads();
    // The fresh figures into the store, then their alerts out.
    void recordFigures(int analysisNumber, const analysis::VideoFigures& fresh);
    void deliverAlerts(int analysisNumber);
    void reloadHistoryWindow();
    // Esc or a close during an analysis.
    void cancelAnalysis();
    // The window after the user stopped an analysis.
    void showCancelled();
    void onCreated();
    void contentPainted();
    // The window at its fixed size where the screen's available area holds
    // it, else as large as that area allows with the content in a scroll
    // area (each control reached by scrolling); `place` puts it in the area.
    void fitToScreen(bool place);
    void watchScreen(QScreen* shown);
    // The browsers from the component in place of the blank areas, given their
    // settings and readied for the first analysis; once.
    void makeBrowsers();
    // The history opened before the first analysis needs it.
    void openHistoryAhead();
    // `made` takes the place and the name of `standing`, which goes.
    browser::BrowserControl* replaceBrowser(browser::BrowserControl* standing, browser::BrowserControl* made);
    void configureBrowsers();
    void addChartActions();
    // The name an export of the shown figures suggests.
    QString exportName(std::string_view suffix) const;

    BrowserFolders m_browserFolders;
    std::function<void(const analysis::Text&)> m_openAddress;
    std::function<browser::CreateBrowserFunction()> m_browserComponent;
    browser::CreateBrowserFunction m_browserFactory = nullptr;  // once the component was asked
    bool m_browsersDue = false;                                 // asked for after the first paint
    bool m_browsersMade = false;                                // the component was asked
    history::DeliveryOptions m_alertDelivery;
    std::optional<std::filesystem::path> m_windowLayoutFile;
    analysis::Analysis m_analysis;
    history::StoreThread m_store;
    history::StoreThread m_alerts;
    StoreClient* m_storeClient = nullptr;
    StoreClient* m_alertClient = nullptr;
    // The analyses started so far: answers of the store say which one's line
    // they belong to.
    int m_analysisNumber = 0;
    bool m_analysing = false;
    // The grey line standing, and what came for it during an analysis.
    analysis::Text m_line;
    analysis::Text m_lineDetail;
    analysis::Text m_lineAfterAnalysis;

    QWidget* m_content = nullptr;     // the controls, at the window's fixed size
    QScrollArea* m_scroll = nullptr;  // around the content on a screen too small for it
    QMetaObject::Connection m_screenWatch;
    QMetaObject::Connection m_roomWatch;
    QLineEdit* m_address = nullptr;
    QComboBox* m_period = nullptr;
    QPushButton* m_analyse = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_historyButton = nullptr;
    QPointer<HistoryWindow> m_historyWindow;
    std::array<QLabel*, analysis::kInfoFields.size()> m_infoLabels{};
    QLabel* m_totals = nullptr;
    GridView* m_table = nullptr;
    FiguresTableModel* m_tableModel = nullptr;
    browser::BrowserControl* m_shareBrowser = nullptr;
    browser::BrowserControl* m_chartBrowser = nullptr;
};

}  // namespace trevolan::app
