#include "app/history_window.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/comparison_chart.h"
#include "app/comparison_window.h"
#include "app/history_table_model.h"
#include "app/window_fit.h"
#include "history/history_store.h"
#include "history/store_thread.h"
#include "tests/app/dialog_driver.h"
#include "tests/app/gui_test.h"
#include "tests/history/history_test_support.h"
#include "tests/history/postgres_server.h"
#include "tests/support/chromium.h"
#include "tests/support/csv_reader.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_reader.h"

// Readable texts in test failures.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace trevolan::app {
namespace {

using history::AnalysisRecord;
using history::HistoryStore;
using history::test::dayRow;
using history::test::secondsAfterEpoch;
using test::chooseInFileDialog;
using test::component;
using test::kPageTimeoutMs;
using test::webViewOf;
using test::whenModal;
using text::Text;
using trevolan::test::TempDir;
using Column = HistoryTableModel::Column;

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

template <typename Widget = QWidget>
Widget* control(QWidget& window, const char* name) {
    return window.findChild<Widget*>(q(name));
}

// Types into a widget as a person does: ASCII as key presses, anything else
// (Chinese) as an input method commits it.
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

// A double click as the display delivers one: press, release, double-click, release.
void doubleClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

QAction* actionNamed(QWidget* widget, const char* name) {
    for (QAction* action : widget->actions()) {
        if (action->objectName() == QLatin1String(name)) {
            return action;
        }
    }
    return nullptr;
}

AnalysisRecord analysis(Text id, Text title, Text author, std::vector<analysis::Day> days, std::int64_t at) {
    return {.videoId = std::move(id),
            .labels = {.title = std::move(title), .author = std::move(author)},
            .days = std::move(days),
            .analysedAt = secondsAfterEpoch(at)};
}

// Four stored videos: three analysed at different times (7302 with its dates
// written YYYYMMDD), one only watched. The window reads and changes them on a
// store thread of its own connection; the test's own store writes beside it,
// as another program would.
class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        record(analysis("7301", "春节 vlog 第一天", "赵六",
                        {dayRow("2024-02-10", 1), dayRow("2024-02-11", 2), dayRow("2024-02-12", 3)}, 1'700'000'300));
        record(analysis("7302", "Second video", "Alice",
                        {dayRow("20240201", 11), dayRow("20240202", 12), dayRow("20240203", 13), dayRow("20240204", 14),
                         dayRow("20240205", 19)},
                        1'700'000'100));
        record(analysis("7303", "美食探店", "老王", {dayRow("2024-02-15", 0)}, 1'700'000'200));
        const Text watchedOnly[] = {"7304"};
        ASSERT_TRUE(m_store.watch(watchedOnly).ok());
        m_window = std::make_unique<HistoryWindow>(HistoryWindowSetup{
            .store = &m_thread, .createBrowser = component(), .analyseRequested = [this](const Text& id) {
                m_analysed.push_back(id);
            }});
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_table = control<QTableView>(*m_window, "historyTable");
        ASSERT_NE(m_table, nullptr);
        ASSERT_TRUE(answered());
    }

    // Runs the event loop until the store has answered all the window asked.
    bool answered() const {
        return test::waitInEventLoop([this] { return !m_window->waitingForStore(); });
    }
    void reload() {
        m_window->reload();
        ASSERT_TRUE(answered());
    }

    void record(const AnalysisRecord& made) {
        const auto result = m_store.record(made);
        ASSERT_TRUE(result.ok()) << result.failure->reason;
    }

    std::filesystem::path file() const { return m_dir / "history.sqlite3"; }

    QString cell(int row, int column) const { return m_table->model()->index(row, column).data().toString(); }

    // The ids in the order the table shows them.
    std::vector<Text> shownIds() const {
        std::vector<Text> ids;
        for (int row = 0; row < m_table->model()->rowCount(); ++row) {
            ids.push_back(cell(row, Column::kVideoId).toStdString());
        }
        return ids;
    }

    int rowOf(const Text& id) const {
        const auto ids = shownIds();
        return static_cast<int>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    }

    void select(const std::vector<Text>& ids) {
        QItemSelection selection;
        for (const Text& id : ids) {
            const int row = rowOf(id);
            selection.select(m_table->model()->index(row, 0), m_table->model()->index(row, Column::kWatched));
        }
        m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

    // The comparison window of the selected videos, once the store has given their days.
    ComparisonWindow* compared() {
        if (!m_window->compareSelected() || !answered()) {
            return nullptr;
        }
        const auto windows = m_window->findChildren<QWidget*>(QStringLiteral("ComparisonWindow"));
        return windows.size() == 1 ? static_cast<ComparisonWindow*>(windows.front()) : nullptr;
    }

    QPoint centreOf(int row, int column) const {
        return m_table->visualRect(m_table->model()->index(row, column)).center();
    }

    TempDir m_dir;
    HistoryStore m_store{file()};
    history::StoreThread m_thread{history::AnalysisHistory(file())};
    std::unique_ptr<HistoryWindow> m_window;
    QTableView* m_table = nullptr;
    std::vector<Text> m_analysed;
};

TEST_F(HistoryWindowTest, OneRowPerStoredVideoTheLastAnalysedFirst) {
    EXPECT_EQ(m_window->windowTitle(), q("历史记录"));
    EXPECT_EQ(test::unnamedInputs(*m_window), QStringList());
    const QAbstractItemModel* model = m_table->model();
    ASSERT_EQ(model->columnCount(), Column::kColumnCount);
    QStringList headers;
    for (int column = 0; column < model->columnCount(); ++column) {
        headers << model->headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(headers, (QStringList{q("标题"), q("作者"), q("视频id"), q("天数"), q("首日"), q("最新日"), q("最近分析"),
                                    q("最新播放"), q("较前日"), q("较前日%"), q("近7日均值"), q("峰值日"), q("峰值播放"),
                                    q("距峰值天数"), q("已存总播放"), q("提醒"), q("★")}));
    EXPECT_EQ(shownIds(), (std::vector<Text>{"7301", "7303", "7302", "7304"}));

    const QString analysedAt =
        QDateTime::fromSecsSinceEpoch(1'700'000'300).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QStringList first;
    for (int column = 0; column < Column::kColumnCount; ++column) {
        first << cell(0, column);
    }
    // Plays 1000, 2000 and 3000 on three days in a row.
    EXPECT_EQ(first, (QStringList{q("春节 vlog 第一天"), q("赵六"), "7301", "3", "2024-02-10", "2024-02-12", analysedAt,
                                  "3000", "1000", "50.0", "2000.0", "2024-02-12", "3000", "0", "6000", "", q("☆")}));
    // Days as they were received; a watched video never analysed has none.
    EXPECT_EQ(cell(2, Column::kFirstDay), "20240201");
    EXPECT_EQ(cell(2, Column::kLatestPlays), "19000");
    EXPECT_EQ(cell(3, Column::kDaysStored), "0");
    EXPECT_EQ(cell(3, Column::kLastAnalysed), "");
    EXPECT_EQ(cell(3, Column::kWatched), q("★"));
    // A single day of 0 plays has no change; a video without days no figure at all.
    EXPECT_EQ(cell(1, Column::kChange), "");
    EXPECT_EQ(cell(1, Column::kTotalPlays), "0");
    EXPECT_EQ(cell(3, Column::kMeanOfLast7), "");
    EXPECT_TRUE(m_table->model()->headerData(Column::kChange, Qt::Horizontal, Qt::ToolTipRole).toString().contains(
        q("前一个日历日")));
    EXPECT_EQ(control<QLabel>(*m_window, "historyCount")->text(), q("共 4 个视频"));
    EXPECT_FALSE(control<QLabel>(*m_window, "historyLine")->isVisible());
}

TEST_F(HistoryWindowTest, SortsByEveryColumnByItsValueNotItsText) {
    const struct {
        Column column;
        Qt::SortOrder order;
        std::vector<Text> ids;
    } cases[] = {
        {Column::kVideoId, Qt::AscendingOrder, {"7301", "7302", "7303", "7304"}},
        {Column::kVideoId, Qt::DescendingOrder, {"7304", "7303", "7302", "7301"}},
        {Column::kDaysStored, Qt::DescendingOrder, {"7302", "7301", "7303", "7304"}},
        // 19000 above 3000 above 0, as numbers; no plays at all last.
        {Column::kLatestPlays, Qt::DescendingOrder, {"7302", "7301", "7303", "7304"}},
        // 20240201 is the 1st of February, before the 10th.
        {Column::kFirstDay, Qt::AscendingOrder, {"7304", "7302", "7301", "7303"}},
        {Column::kLastDay, Qt::DescendingOrder, {"7303", "7301", "7302", "7304"}},
        {Column::kLastAnalysed, Qt::AscendingOrder, {"7304", "7302", "7303", "7301"}},
        // Equal marks keep the store's order.
        {Column::kWatched, Qt::DescendingOrder, {"7304", "7301", "7303", "7302"}},
        // Growth figures as numbers (13800.0 above 2000.0), none below every number.
        {Column::kMeanOfLast7, Qt::DescendingOrder, {"7302", "7301", "7303", "7304"}},
        {Column::kChange, Qt::DescendingOrder, {"7302", "7301", "7303", "7304"}},
        {Column::kTotalPlays, Qt::AscendingOrder, {"7304", "7303", "7301", "7302"}},
        {Column::kPeakDay, Qt::DescendingOrder, {"7303", "7301", "7302", "7304"}},
        // Latin before Chinese, and 老王 before 赵六 both by pinyin and by code point.
        {Column::kAuthor, Qt::AscendingOrder, {"7304", "7302", "7303", "7301"}},
        {Column::kTitle, Qt::AscendingOrder, {"7304", "7302", "7301", "7303"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + (c.order == Qt::AscendingOrder ? " up" : " down"));
        m_table->model()->sort(-1);  // back to the store's order, which equal keys keep
        m_table->sortByColumn(c.column, c.order);
        EXPECT_EQ(shownIds(), c.ids);
    }
    // A click on a header sorts by its column.
    QHeaderView* header = m_table->horizontalHeader();
    const int x = header->sectionViewportPosition(Column::kVideoId) + header->sectionSize(Column::kVideoId) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    EXPECT_EQ(header->sortIndicatorSection(), Column::kVideoId);
    const auto once = shownIds();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    auto reversed = shownIds();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(once, reversed);
}

TEST_F(HistoryWindowTest, FilterMatchesTitleAuthorOrIdAsOneTypes) {
    auto* filter = control<QLineEdit>(*m_window, "historyFilter");
    ASSERT_NE(filter, nullptr);
    auto* count = control<QLabel>(*m_window, "historyCount");
    filter->setFocus();
    type(filter, q("春"));
    EXPECT_EQ(shownIds(), std::vector<Text>{"7301"});
    type(filter, q("节 VLOG"));  // case ignored
    EXPECT_EQ(shownIds(), std::vector<Text>{"7301"});
    EXPECT_EQ(count->text(), q("1 / 4 个视频"));

    const struct {
        const char* typed;
        std::vector<Text> ids;
    } cases[] = {
        {"老王", {"7303"}},                         // author
        {"alice", {"7302"}},                        // author, case ignored
        {"7303", {"7303"}},                         // id
        {"730", {"7301", "7303", "7302", "7304"}},  // part of every id
        {"  探店 ", {"7303"}},                      // spaces around ignored
        {"没有这个", {}},                           // nothing
        {"", {"7301", "7303", "7302", "7304"}},     // cleared
        {"2024-02-10", {}},                         // days are not searched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        filter->clear();
        type(filter, q(c.typed));
        EXPECT_EQ(shownIds(), c.ids);
    }
}

TEST_F(HistoryWindowTest, ClickingTheStarWatchesAndUnwatchesInTheStore) {
    const auto watchedIds = [this] {
        HistoryStore reader(file());  // a connection of its own: what is on disk
        std::vector<Text> ids;
        for (const auto& video : reader.watchedVideos().value) {
            ids.push_back(video.videoId);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const int row = rowOf("7303");
    // A second click before the store has answered the first (the store's
    // thread held meanwhile) asks nothing more.
    std::promise<void> release;
    m_thread.post<bool>(
        [held = release.get_future().share()](history::AnalysisHistory&) {
            held.wait();
            return true;
        },
        [](std::optional<bool>) {});
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, centreOf(row, Column::kWatched));
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, centreOf(row, Column::kWatched));
    EXPECT_EQ(cell(row, Column::kWatched), q("☆")) << "before the store has it";
    release.set_value();
    ASSERT_TRUE(answered());
    EXPECT_EQ(cell(row, Column::kWatched), q("★"));
    EXPECT_EQ(watchedIds(), (std::vector<Text>{"7303", "7304"}));

    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, centreOf(row, Column::kWatched));
    ASSERT_TRUE(answered());
    EXPECT_EQ(cell(row, Column::kWatched), q("☆"));
    EXPECT_EQ(watchedIds(), std::vector<Text>{"7304"});

    // A click elsewhere in the row changes nothing.
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, centreOf(row, Column::kTitle));
    EXPECT_FALSE(m_window->waitingForStore());
    EXPECT_EQ(watchedIds(), std::vector<Text>{"7304"});
    EXPECT_TRUE(m_analysed.empty());
}

TEST_F(HistoryWindowTest, DoubleClickOrEnterAsksForAnAnalysis) {
    const int row = rowOf("7303");
    doubleClick(m_table->viewport(), centreOf(row, Column::kTitle));
    EXPECT_EQ(m_analysed, std::vector<Text>{"7303"});

    m_table->setFocus();
    m_table->setCurrentIndex(m_table->model()->index(rowOf("7302"), Column::kAuthor));
    QTest::keyClick(m_table, Qt::Key_Return);
    QTest::keyClick(m_table, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(m_analysed, (std::vector<Text>{"7303", "7302", "7302"}));

    // The star's own column only toggles the mark.
    m_analysed.clear();
    doubleClick(m_table->viewport(), centreOf(row, Column::kWatched));
    EXPECT_TRUE(m_analysed.empty());

    // From the right-click menu.
    m_table->setCurrentIndex(m_table->model()->index(rowOf("7301"), 0));
    actionNamed(m_table, "analyse")->trigger();
    EXPECT_EQ(m_analysed, std::vector<Text>{"7301"});
}

TEST_F(HistoryWindowTest, DeleteAsksNamingHowManyAndDeletesOnlyOnYes) {
    auto* remove = control<QPushButton>(*m_window, "deleteButton");
    EXPECT_FALSE(remove->isEnabled());
    select({"7302", "7303"});
    ASSERT_TRUE(remove->isEnabled());

    QString asked;
    whenModal<QMessageBox>(m_window.get(), [&](QMessageBox* box) {
        asked = box->text();
        box->button(QMessageBox::No)->click();
    });
    remove->click();
    EXPECT_TRUE(asked.contains(q("2 个视频"))) << asked.toStdString();
    EXPECT_FALSE(m_window->waitingForStore());
    EXPECT_EQ(m_store.videos().value.size(), 4U);
    EXPECT_EQ(m_table->model()->rowCount(), 4);

    QString buttonText;
    whenModal<QMessageBox>(m_window.get(), [&](QMessageBox* box) {
        buttonText = box->button(QMessageBox::Yes)->text();
        box->button(QMessageBox::Yes)->click();
    });
    actionNamed(m_table, "delete")->trigger();
    EXPECT_EQ(buttonText, q("删除"));
    // The button waits for the store's answer.
    EXPECT_FALSE(remove->isEnabled());
    ASSERT_TRUE(answered());
    EXPECT_EQ(shownIds(), (std::vector<Text>{"7301", "7304"}));
    EXPECT_EQ(control<QLabel>(*m_window, "historyCount")->text(), q("共 2 个视频"));
    HistoryStore reader(file());
    std::vector<Text> left;
    for (const auto& video : reader.videos().value) {
        left.push_back(video.videoId);
    }
    EXPECT_EQ(left, (std::vector<Text>{"7301", "7304"}));
    EXPECT_TRUE(reader.days("7302").value.empty());
    EXPECT_FALSE(remove->isEnabled());
}

// Delete on the keyboard asks the same question as "删除…".
TEST_F(HistoryWindowTest, DeleteKeyAsksAndDeletes) {
    select({"7303"});
    QString asked;
    whenModal<QMessageBox>(m_window.get(), [&](QMessageBox* box) {
        asked = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    QTest::keyClick(m_table, Qt::Key_Delete);
    EXPECT_TRUE(asked.contains(q("「美食探店」（7303）"))) << asked.toStdString();
    ASSERT_TRUE(answered());
    EXPECT_EQ(shownIds(), (std::vector<Text>{"7301", "7302", "7304"}));
}

// The question names what would go: each video by its title (cut, shown as
// plain text) and id, a video without a title by its id, and past five
// videos how many.
TEST_F(HistoryWindowTest, DeleteQuestionNamesTheVideos) {
    record(analysis("7305", "<b>粗体</b> 以及一个很长很长很长很长很长很长很长很长很长很长的标题", "作者",
                    {dayRow("2024-03-01", 1)}, 1'600'000'005));
    record(analysis("7306", "第六个", "作者", {dayRow("2024-03-01", 1)}, 1'600'000'006));
    reload();
    const struct {
        const char* what;
        std::vector<Text> selected;
        std::vector<const char*> named;
        std::vector<const char*> notNamed;
    } cases[] = {
        {"one", {"7303"}, {"删除「美食探店」（7303）的全部历史记录？删除后无法恢复。"}, {"个视频"}},
        {"no title", {"7304"}, {"删除视频 7304 的全部历史记录？"}, {"「"}},
        {"markup and a long title", {"7305"}, {"「<b>粗体</b> 以及一个很长", "…」（7305）"}, {"的标题"}},
        {"two",
         {"7301", "7302"},
         {"删除这 2 个视频的全部历史记录？", "\n「春节 vlog 第一天」（7301）", "\n「Second video」（7302）"},
         {}},
        {"five", {"7301", "7302", "7303", "7304", "7305"}, {"5 个视频", "\n视频 7304", "（7305）"}, {}},
        {"six", {"7301", "7302", "7303", "7304", "7305", "7306"}, {"删除所选 6 个视频的全部历史记录？"}, {"7301"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        select(c.selected);
        QString asked;
        Qt::TextFormat format = Qt::AutoText;
        whenModal<QMessageBox>(m_window.get(), [&](QMessageBox* box) {
            asked = box->text();
            format = box->textFormat();
            box->button(QMessageBox::No)->click();
        });
        m_window->deleteSelected();
        EXPECT_EQ(format, Qt::PlainText);
        for (const char* named : c.named) {
            EXPECT_TRUE(asked.contains(q(named))) << named << " in " << asked.toStdString();
        }
        for (const char* notNamed : c.notNamed) {
            EXPECT_FALSE(asked.contains(q(notNamed))) << notNamed << " in " << asked.toStdString();
        }
    }
    EXPECT_EQ(m_store.videos().value.size(), 6U) << "every answer was no";
}

// Another program (the daily refresh, trevolan-cli) writes the store while
// the window is open: the window shows it when shown again, on F5 and when
// activated, and keeps the selected videos selected and the current one current.
TEST_F(HistoryWindowTest, ShowsWhatAnotherProgramWroteKeepingTheSelection) {
    // A reload shows a new list; a check that finds nothing written, none.
    int listsShown = 0;
    QObject::connect(m_table->model(), &QAbstractItemModel::modelReset, m_window.get(), [&] { ++listsShown; });
    const auto reloadedIfChanged = [&] {
        const int before = listsShown;
        m_window->reloadIfChanged();
        EXPECT_TRUE(answered());
        return listsShown > before;
    };
    EXPECT_FALSE(reloadedIfChanged()) << "nothing was written";
    QWidget elsewhere;
    const auto activate = [](QWidget* window) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    };
    const struct {
        const char* way;
        std::function<void()> before;  // where the user is when the other program writes
        std::function<void()> reload;
    } ways[] = {
        {"shown again", [&] { m_window->hide(); }, [&] { m_window->show(); }},
        {"F5", [&] { activate(m_window.get()); }, [&] { QTest::keyClick(m_table, Qt::Key_F5); }},
        {"activated", [&] { activate(&elsewhere); }, [&] { activate(m_window.get()); }},
    };
    int written = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        way.before();
        ASSERT_TRUE(answered());
        select({"7302", "7303"});
        m_table->selectionModel()->setCurrentIndex(m_table->model()->index(rowOf("7303"), 1),
                                                   QItemSelectionModel::NoUpdate);
        const std::string tag = "w" + std::to_string(written++);
        ASSERT_EQ(trevolan::test::runProcess({TREVOLAN_HISTORY_WRITER, file().string(), tag, "1", "2"},
                                             {.stdoutTo = m_dir / "writer.out"}),
                  0);
        EXPECT_EQ(rowOf(tag + "-0"), m_table->model()->rowCount()) << "not before the reload";
        way.reload();
        ASSERT_TRUE(answered());
        EXPECT_LT(rowOf(tag + "-0"), m_table->model()->rowCount());
        std::vector<Text> selected = m_window->selectedVideoIds();
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, (std::vector<Text>{"7302", "7303"}));
        EXPECT_EQ(m_table->currentIndex().row(), rowOf("7303"));
        EXPECT_FALSE(reloadedIfChanged());
    }
}

// The view keeps its place: a reload with nothing new leaves the scroll position.
TEST_F(HistoryWindowTest, ReloadKeepsTheScrollPosition) {
    for (int i = 0; i < 60; ++i) {
        record(analysis("8" + std::to_string(100 + i), "滚动", "作者", {dayRow("2024-03-01", i)}, 1'600'000'000 + i));
    }
    reload();
    QScrollBar* bar = m_table->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10);
    bar->setValue(bar->maximum() / 2);
    const int at = bar->value();
    reload();
    EXPECT_EQ(bar->value(), at);
}

// A 19-digit id shows whole in the id column, and the ★ column says what it is.
TEST_F(HistoryWindowTest, IdsAreNeverCutAndTheStarIsExplained) {
    const Text longId = "7449999999999999999";
    record(analysis(longId, "长 id", "作者", {dayRow("2024-03-01", 1)}, 1'800'000'000));
    reload();
    const QString shown = cell(rowOf(longId), Column::kVideoId);
    EXPECT_EQ(shown, q(longId.c_str()));
    const int textWidth = m_table->fontMetrics().horizontalAdvance(shown);
    EXPECT_GE(m_table->columnWidth(Column::kVideoId), textWidth + 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1));

    const QAbstractItemModel* model = m_table->model();
    EXPECT_TRUE(model->headerData(Column::kWatched, Qt::Horizontal, Qt::ToolTipRole).toString().contains(q("监控")));
    for (const Text& id : {Text("7301"), Text("7304")}) {
        const QString tip = model->index(rowOf(id), Column::kWatched).data(Qt::ToolTipRole).toString();
        EXPECT_TRUE(tip.contains(q("监控"))) << id;
    }
    EXPECT_NE(model->index(rowOf("7301"), Column::kWatched).data(Qt::ToolTipRole),
              model->index(rowOf("7304"), Column::kWatched).data(Qt::ToolTipRole))
        << "watched and not watched say different things";
}

// A watched video's alerts of the last 7 days show in 提醒, their texts in
// the tooltip, whether they were shown on the desktop or not; those not
// shown yet are marked "●". Older alerts, delivered or not, and videos
// without alerts show nothing.
TEST_F(HistoryWindowTest, ShowsTheLastSevenDaysAlertsMarkingThoseNotDelivered) {
    const Text watched[] = {"7301", "7310"};
    ASSERT_TRUE(m_store.watch(watched).ok());
    const history::TimePoint now = std::chrono::system_clock::now();
    const std::vector<analysis::Day> spike = {dayRow("2024-02-10", 1), dayRow("2024-02-11", 1), dayRow("2024-02-12", 1),
                                              dayRow("2024-02-13", 9)};
    record({.videoId = "7301", .labels = {}, .days = spike, .analysedAt = now});
    record({.videoId = "7310", .labels = {.title = "上周"}, .days = spike, .analysedAt = now - std::chrono::days(8)});
    const auto waiting = m_store.pendingAlerts(history::AlertChannel::Desktop, now - std::chrono::days(7));
    ASSERT_TRUE(waiting.ok());
    ASSERT_EQ(waiting.value.size(), 2U);

    const QAbstractItemModel* model = m_table->model();
    const struct {
        const char* what;
        std::size_t delivered;  // of the two alerts, by the store's operation
        const char* shown;
        int markedLines;
    } cases[] = {
        {"none delivered", 0, "● 2", 2},
        {"one delivered", 1, "● 2", 1},
        {"both delivered", 2, "2", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int64_t> ids;
        for (std::size_t i = 0; i < c.delivered; ++i) {
            ids.push_back(waiting.value[i].id);
        }
        ASSERT_TRUE(m_store.markDelivered(ids, now).ok());
        reload();
        EXPECT_EQ(cell(rowOf("7301"), Column::kAlerts), q(c.shown));
        const QStringList lines =
            model->index(rowOf("7301"), Column::kAlerts).data(Qt::ToolTipRole).toString().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines.filter(q("● 「春节 vlog 第一天」")).size(), c.markedLines)
            << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines.filter(q("「春节 vlog 第一天」播放激增：2024-02-13 播放 9000，是前 7 日中位数 1000 的 9.0 倍"))
                      .size(),
                  1);
        EXPECT_EQ(lines.filter(q("「春节 vlog 第一天」播放创新高")).size(), 1);
        for (const Text& id : {Text("7302"), Text("7303"), Text("7304"), Text("7310")}) {
            EXPECT_EQ(cell(rowOf(id), Column::kAlerts), "") << id;
            EXPECT_FALSE(model->index(rowOf(id), Column::kAlerts).data(Qt::ToolTipRole).isValid()) << id;
        }
        m_table->sortByColumn(Column::kAlerts, Qt::DescendingOrder);
        EXPECT_EQ(shownIds().front(), "7301");
    }
    EXPECT_TRUE(model->headerData(Column::kAlerts, Qt::Horizontal, Qt::ToolTipRole).toString().contains(q("近 7 天")));
}

TEST_F(HistoryWindowTest, CompareIsOfferedForTwoToEightVideos) {
    for (int n = 5; n <= 9; ++n) {
        record(analysis("73" + std::to_string(n) + "0", "more", "x", {dayRow("2024-03-01", n)}, 1'600'000'000 + n));
    }
    reload();
    ASSERT_EQ(m_table->model()->rowCount(), 9);
    auto* compare = control<QPushButton>(*m_window, "compareButton");
    QAction* menuCompare = actionNamed(m_table, "compare");
    ASSERT_NE(menuCompare, nullptr);
    QStringList menu;
    for (const QAction* action : m_table->actions()) {
        menu << action->text();
    }
    EXPECT_EQ(menu, (QStringList{q("分析"), q("对比"), q("删除…")}));
    const auto ids = shownIds();
    for (std::size_t n = 0; n <= ids.size(); ++n) {
        SCOPED_TRACE(n);
        select({ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n)});
        const bool offered = n >= 2 && n <= 8;
        EXPECT_EQ(compare->isEnabled(), offered);
        EXPECT_EQ(menuCompare->isEnabled(), offered);
        if (!offered) {
            EXPECT_FALSE(m_window->compareSelected());
        }
    }
}

// The window opens within the screen's available area (the tests run on a
// 1600 x 1000 and on a 1366 x 768 screen): wide enough for every column
// where the area allows, else as wide as it allows; then at the size it was
// left at, closed or open when the program ended, with its column widths,
// never past the area.
TEST_F(HistoryWindowTest, OpensWithinTheScreenAndKeepsItsSizeAndColumnWidths) {
    const std::filesystem::path layout = m_dir / "config" / "windows.conf";
    const auto open = [&] {
        auto window = std::make_unique<HistoryWindow>(HistoryWindowSetup{.store = &m_thread, .layoutFile = layout});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(test::waitInEventLoop([&] { return !window->waitingForStore(); }));
        return window;
    };
    const QRect area = m_window->screen()->availableGeometry();
    const auto table = [](HistoryWindow& window) { return control<QTableView>(window, "historyTable"); };

    auto first = open();
    EXPECT_TRUE(area.contains(first->frameGeometry()));
    const bool everyColumnShows = table(*first)->horizontalScrollBar()->maximum() == 0;
    const bool asWideAsItCan = first->width() + kWindowFrame.width() == area.width();
    EXPECT_TRUE(everyColumnShows || asWideAsItCan) << first->width() << " of " << area.width();

    const struct {
        const char* way;
        std::function<void(std::unique_ptr<HistoryWindow>&)> leave;
    } ways[] = {
        {"closed", [](std::unique_ptr<HistoryWindow>& window) { window->close(); }},
        {"open when the program ended", [](std::unique_ptr<HistoryWindow>& window) { window.reset(); }},
    };
    std::unique_ptr<HistoryWindow> window = std::move(first);
    int step = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        ++step;
        const QSize size(900 - 20 * step, 500 - 10 * step);
        window->resize(size);
        ASSERT_TRUE(test::waitInEventLoop([&] { return window->size() == size; }));
        table(*window)->setColumnWidth(Column::kTitle, 200 + step);
        table(*window)->setColumnWidth(Column::kWatched, 60 + step);
        way.leave(window);
        window = open();
        EXPECT_EQ(window->size(), size);
        EXPECT_EQ(table(*window)->columnWidth(Column::kTitle), 200 + step);
        EXPECT_EQ(table(*window)->columnWidth(Column::kWatched), 60 + step);
        EXPECT_EQ(table(*window)->columnWidth(Column::kAuthor), 110) << "one not changed";
        EXPECT_TRUE(area.contains(window->frameGeometry()));
    }

    // Left larger than the screen (another screen's size): back within it.
    window->resize(area.size() * 2);
    ASSERT_TRUE(test::waitInEventLoop([&] { return window->width() > area.width(); }));
    window->close();
    window = open();
    EXPECT_TRUE(area.contains(window->frameGeometry()));
}

// While the window is shown, another program's write shows within a few
// seconds without the window being activated or F5, keeping the selection
// and the scroll position: in a file (SQLite's data_version) and in a team's
// database (its change counter). Hidden, the window does not ask.
TEST(HistoryWindowChangeCheckTest, ShowsAnotherProgramsWriteWhileShown) {
    TempDir dir;
    struct Store {
        const char* store;
        std::string address;
    };
    std::vector<Store> stores = {{"file", (dir / "history.sqlite3").string()}};
    std::string whyNot;
    bool missing = false;
    if (auto* server = history::test::PostgresServer::shared(whyNot, missing)) {
        stores.push_back({"team's database", server->socketAddress(server->newDatabase())});
    } else {
        EXPECT_TRUE(missing) << whyNot;  // only a server not installed is passed over
        std::cout << "without a team's database: " << whyNot << "\n";
    }
    for (const Store& store : stores) {
        SCOPED_TRACE(store.store);
        HistoryStore writer(history::parseStoreAddress(store.address));
        for (int i = 0; i < 60; ++i) {
            const auto made = writer.record(
                analysis("8" + std::to_string(100 + i), "滚动", "作者", {dayRow("2024-03-01", i)}, 1'600'000'000 + i));
            ASSERT_TRUE(made.ok()) << made.failure->reason;
        }
        history::StoreThread thread{history::AnalysisHistory(history::parseStoreAddress(store.address))};
        HistoryWindow window({.store = &thread, .changeCheck = std::chrono::milliseconds(100)});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        auto* table = control<QTableView>(window, "historyTable");
        ASSERT_TRUE(test::waitInEventLoop([&] { return table->model()->rowCount() == 60; }));
        const auto shown = [&](const Text& id) {
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                if (table->model()->index(row, Column::kVideoId).data().toString() == q(id.c_str())) {
                    return true;
                }
            }
            return false;
        };
        table->selectRow(30);
        const std::vector<Text> selected = window.selectedVideoIds();
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
        const int scrolledTo = table->verticalScrollBar()->value();

        const auto write = [&](const std::string& tag) {
            return trevolan::test::runProcess({TREVOLAN_HISTORY_WRITER, store.address, tag, "1", "2"},
                                              {.stdoutTo = dir / "writer.out"});
        };
        ASSERT_EQ(write("shown"), 0);
        EXPECT_TRUE(test::waitInEventLoop([&] { return shown("shown-0"); }));
        EXPECT_FALSE(window.isActiveWindow());
        EXPECT_EQ(window.selectedVideoIds(), selected);
        EXPECT_EQ(table->verticalScrollBar()->value(), scrolledTo);

        window.hide();
        auto* check = window.findChild<QTimer*>(q("changeCheck"));
        ASSERT_NE(check, nullptr);
        EXPECT_FALSE(check->isActive());
        ASSERT_EQ(write("hidden"), 0);
        QTest::qWait(500);
        EXPECT_FALSE(shown("hidden-0"));
        window.show();
        EXPECT_TRUE(check->isActive());
        EXPECT_TRUE(test::waitInEventLoop([&] { return shown("hidden-0"); }));
        // Hidden, it asks nothing more: what it asked is answered.
        window.hide();
        EXPECT_TRUE(test::waitInEventLoop([&] { return !window.waitingForStore(); }));
    }
}

// --- The comparison window ----------------------------------------------------

// What the page's option holds: the categories and each series' data.
QString optionAlignment(QWebEngineView* chart) {
    return test::runScript(chart,
                           "JSON.stringify({x: option.xAxis.data, name: option.xAxis.name, "
                           "series: option.series.map(function (s) { return s.data.join(' '); })})")
        .toString();
}

TEST_F(HistoryWindowTest, ComparesThreeVideosByCalendarDayAndByDaysSinceTheFirst) {
    ASSERT_NE(component(), nullptr) << "node.so was not loaded";
    // 7302 again with two days written YYYYMMDD, which are days of the
    // others; 7303 gets the 14th before its 15th.
    const Text gone[] = {"7302"};
    ASSERT_TRUE(m_store.deleteVideos(gone).ok());
    record(analysis("7302", "Second video", "Alice", {dayRow("20240211", 21), dayRow("20240213", 23)}, 1'700'000'400));
    record(analysis("7303", "美食探店", "老王", {dayRow("2024-02-14", 4)}, 1'700'000'200));
    reload();
    m_table->sortByColumn(Column::kVideoId, Qt::AscendingOrder);
    select({"7301", "7302", "7303"});

    ComparisonWindow* comparison = compared();
    ASSERT_NE(comparison, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(comparison));
    EXPECT_EQ(comparison->windowTitle(), q("对比（3 个视频）"));
    EXPECT_EQ(test::unnamedInputs(*comparison), QStringList());
    QWidget* chartArea = control(*comparison, "comparisonChart");
    QWebEngineView* chart = webViewOf(chartArea);
    ASSERT_NE(chart, nullptr);
    bool loaded = false;
    QObject::connect(chart, &QWebEngineView::loadFinished, chart, [&](bool ok) { loaded = ok; });
    const auto waitForChart = [&] {
        return QTest::qWaitFor(
            [&] {
                return loaded && test::runScript(chart, "document.getElementsByTagName('canvas').length > 0").toBool();
            },
            kPageTimeoutMs);
    };
    ASSERT_TRUE(waitForChart());

    // Plays by calendar day: the 10th to the 15th; 7302's "20240211" is the 11th.
    EXPECT_EQ(optionAlignment(chart),
              q(R"({"x":["2024-02-10","2024-02-11","2024-02-12","2024-02-13","2024-02-14","2024-02-15"],)"
                R"("name":"日期","series":["1000 2000 3000 - - -","- 21000 - 23000 - -","- - - - 4000 0"]})"));
    EXPECT_EQ(test::runScript(chart, "option.series.map(function (s) { return s.name; }).join('|')").toString(),
              q("春节 vlog 第一天|Second video|美食探店"));

    // By days since each video's first day.
    loaded = false;
    control<QComboBox>(*comparison, "axis")->setCurrentIndex(1);
    EXPECT_EQ(comparison->choice().axis, analysis::ComparisonAxis::DaysSinceFirst);
    ASSERT_TRUE(waitForChart());
    EXPECT_EQ(optionAlignment(chart), q(R"({"x":["0","1","2"],"name":"距首日天数",)"
                                        R"("series":["1000 2000 3000","21000 - 23000","4000 0 -"]})"));

    // Another count: likes are plays + 7 in these figures.
    loaded = false;
    comparison->setMetric(1);  // 点赞
    ASSERT_TRUE(waitForChart());
    EXPECT_EQ(test::runScript(chart, "option.title.text").toString(), q("每日点赞"));
    EXPECT_EQ(test::runScript(chart, "option.series[0].data.join(' ')").toString(), q("1007 2007 3007"));

    // The totals table under the chart.
    const QAbstractItemModel* totals = control<QTableView>(*comparison, "comparisonTable")->model();
    ASSERT_EQ(totals->rowCount(), 3);
    EXPECT_EQ(totals->headerData(5, Qt::Horizontal).toString(), q("总播放"));
    const auto totalsRow = [&](int row) {
        QStringList cells;
        for (int column = 0; column < 6; ++column) {
            cells << totals->index(row, column).data().toString();
        }
        return cells;
    };
    EXPECT_EQ(totalsRow(1), (QStringList{"Second video", "7302", "2", "20240211", "20240213", "44000"}));

    // The picture of the chart: drawn anew at twice the pixels of this screen
    // of ratio 1, not blank.
    const auto png = m_dir / "对比.png";
    chooseInFileDialog(comparison, QString::fromStdString(png.string()));
    control<QPushButton>(*comparison, "saveChartImageButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(png); }, kPageTimeoutMs));
    EXPECT_EQ(QImage(QString::fromStdString(png.string())).size(),
              QSize(2 * analysis::kComparisonChartSize.width, 2 * analysis::kComparisonChartSize.height));
    EXPECT_GT(trevolan::test::distinctColours(png), 10) << "the saved chart is blank";
    // The shown chart keeps its own zoom.
    EXPECT_EQ(test::runScript(chart, "window.devicePixelRatio").toDouble(), 1.0);
    ASSERT_NE(actionNamed(chartArea, "saveChartImage"), nullptr);

    // The exports suggest the titles and the day, as the picture does.
    for (const char* suffix : {"csv", "xlsx"}) {
        SCOPED_TRACE(suffix);
        const auto named = [&] {
            return q("_Second video_等3个_") + QDate::currentDate().toString(q("yyyy-MM-dd")) + "." + suffix;
        };
        const QString before = named();
        QString suggested;
        whenModal<QFileDialog>(comparison, [&](QFileDialog* dialog) {
            suggested = dialog->findChild<QLineEdit*>(q("fileNameEdit"))->text();
            dialog->reject();
        });
        actionNamed(control(*comparison, "comparisonTable"), suffix == std::string_view("csv") ? "exportCsv" : "exportXlsx")
            ->trigger();
        EXPECT_TRUE(suggested.endsWith(before) || suggested.endsWith(named())) << suggested.toStdString();
    }

    // The CSV: one record per video and day, as the command line writes them.
    const auto csvFile = m_dir / "对比.csv";
    chooseInFileDialog(comparison, QString::fromStdString(csvFile.string()));
    actionNamed(control(*comparison, "comparisonTable"), "exportCsv")->trigger();
    const auto csv = trevolan::test::readCsvWithPython(csvFile);
    ASSERT_TRUE(csv.has_value());
    EXPECT_TRUE(csv->byteOrderMark);
    ASSERT_EQ(csv->records.size(), 1U + 3U + 2U + 2U);
    EXPECT_EQ(csv->records[0].size(), 14U);
    EXPECT_EQ(csv->records[0][0], "视频id");
    EXPECT_EQ(csv->records[4],
              (std::vector<std::string>{"7302", "Second video", "20240211", "21000", "21007", "21014", "21021", "21028",
                                        "21035", "100.033", "100.067", "100.1", "100.133", "100.167"}));
    EXPECT_EQ(csv->records[7][0], "7303");
    EXPECT_EQ(csv->records[7][2], "2024-02-15");

    // The workbook, from the button beside "导出 CSV…": the table, then the days.
    ASSERT_NE(actionNamed(control(*comparison, "comparisonTable"), "exportXlsx"), nullptr);
    const auto workbook = m_dir / "对比.xlsx";
    chooseInFileDialog(comparison, QString::fromStdString(workbook.string()));
    control<QPushButton>(*comparison, "exportXlsxButton")->click();
    const auto sheets = trevolan::test::readXlsxWithPython(workbook);
    ASSERT_TRUE(sheets.has_value());
    ASSERT_EQ(sheets->size(), 2U);
    ASSERT_TRUE((*sheets)[0].cells.contains("B3") && (*sheets)[1].cells.contains("D5"));
    EXPECT_EQ((*sheets)[0].cells.at("B3").value, "7302");
    EXPECT_EQ((*sheets)[1].cells.at("D5"), (trevolan::test::XlsxCell{"number", "21000", "0"}));
    comparison->close();
}

TEST_F(HistoryWindowTest, EightVideosAllNamedAndInSight) {
    ASSERT_NE(component(), nullptr) << "node.so was not loaded";
    std::vector<Text> ids;
    for (int v = 1; v <= 8; ++v) {
        ids.push_back("75" + std::to_string(v));
        record(analysis(ids.back(), "第" + std::to_string(v) + "个视频：春节回家路上的见闻，一个很长很长的标题 #春节",
                        "作者", {dayRow("2024-02-10", v), dayRow("2024-02-11", 3 * v), dayRow("2024-02-12", 7 * v)},
                        1'700'001'000 + v));
    }
    reload();
    m_table->sortByColumn(Column::kVideoId, Qt::AscendingOrder);
    select(ids);
    ComparisonWindow* comparison = compared();
    ASSERT_NE(comparison, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(comparison));

    // At the window's first size the table shows all eight rows whole.
    auto* table = control<QTableView>(*comparison, "comparisonTable");
    ASSERT_EQ(table->model()->rowCount(), 8);
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(table->viewport()->rect().contains(table->visualRect(table->model()->index(row, 0))));
    }

    // The chart's legend names all eight, none paged away.
    QWebEngineView* chart = webViewOf(control(*comparison, "comparisonChart"));
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::runScript(chart, "document.getElementsByTagName('canvas').length > 0").toBool(); },
        kPageTimeoutMs));
    EXPECT_EQ(test::runScript(chart, "option.legend.type + ' ' + option.legend.show + ' ' + option.legend.data.length")
                  .toString(),
              q("plain true 8"));

    // "保存图片…" suggests the titles and today's date, in a folder that exists.
    const auto png = m_dir / "八个.png";
    QString suggested;
    QString folder;
    whenModal<QFileDialog>(comparison, [&](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(q("fileNameEdit"));
        suggested = name->text();
        folder = dialog->directory().absolutePath();
        name->setText(QString::fromStdString(png.string()));
        static_cast<QDialog*>(dialog)->accept();
    });
    control<QPushButton>(*comparison, "saveChartImageButton")->click();
    EXPECT_TRUE(suggested.startsWith(q("第1个视频：春节回家…_")) && suggested.contains(q("_第2个视频：")) &&
                suggested.endsWith(q("_等8个_") + QDate::currentDate().toString(q("yyyy-MM-dd")) + q(".png")))
        << suggested.toStdString();
    EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(png); }, kPageTimeoutMs));
    const QImage picture(QString::fromStdString(png.string()));
    EXPECT_EQ(picture.size(),
              QSize(2 * analysis::kComparisonChartSize.width, 2 * analysis::kComparisonChartSize.height));
    // Every line's colour is in the picture.
    for (const std::string_view colour : analysis::kComparisonColours) {
        SCOPED_TRACE(colour);
        const QColor wanted(QString::fromLatin1(colour.data(), static_cast<int>(colour.size())));
        bool found = false;
        for (int y = 0; y < picture.height() && !found; ++y) {
            for (int x = 0; x < picture.width() && !found; ++x) {
                found = picture.pixelColor(x, y).rgb() == wanted.rgb();
            }
        }
        EXPECT_TRUE(found);
    }
    comparison->close();
}

}  // namespace
}  // namespace trevolan::app
