#include "app/comparison_window.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/comparison_chart.h"
#include "tests/app/dialog_driver.h"
#include "tests/app/gui_test.h"
#include "tests/support/temp_dir.h"

namespace trevolan::app {
namespace {

using analysis::ComparedVideo;
using analysis::ComparisonInput;
using test::chooseInFileDialog;
using test::component;
using test::kPageTimeoutMs;
using test::webViewOf;
using text::Text;

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const char* const kCoat = "【新品】秋冬爆款大衣测评";

// Eight videos over a week, from 10万 to 720万 plays a day, each rising and
// falling its own way, so that every line keeps a stretch of its own in every
// view; three share one title.
ComparisonInput eightVideos() {
    constexpr int kShapes[8][7] = {{1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1}, {1, 3, 5, 7, 5, 3, 1},
                                   {7, 5, 3, 1, 3, 5, 7}, {2, 2, 6, 6, 2, 2, 6}, {6, 1, 6, 1, 6, 1, 6},
                                   {3, 4, 4, 3, 4, 4, 3}, {1, 1, 1, 9, 1, 1, 1}};
    ComparisonInput videos;
    for (int v = 0; v < 8; ++v) {
        ComparedVideo video{.id = "73456789012345" + std::to_string(60000 + v),
                            .title = v % 3 == 0 ? kCoat : "视频 " + std::to_string(v + 1),
                            .days = {}};
        for (int d = 0; d < 7; ++d) {
            const std::int64_t plays = 100'000LL * (v + 1) * kShapes[v][d];
            std::array<Text, analysis::kMetrics.size()> counts;
            for (std::size_t m = 0; m < counts.size(); ++m) {
                counts[m] = std::to_string(plays / static_cast<std::int64_t>(m + 1));
            }
            video.days.push_back(analysis::makeDay("2024-02-1" + std::to_string(d), counts));
        }
        videos.push_back(std::move(video));
    }
    return videos;
}

// The comparison window of the eight, shown, its chart drawn.
class ComparisonWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(component(), nullptr) << "node.so was not loaded";
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_chart = webViewOf(m_window.findChild<QWidget*>(QStringLiteral("comparisonChart")));
        ASSERT_NE(m_chart, nullptr);
        QObject::connect(m_chart, &QWebEngineView::loadFinished, m_chart, [this](bool ok) { m_loaded = ok; });
        ASSERT_TRUE(chartDrawn());
    }

    // Whether the page last given has loaded and drawn its chart; a change of
    // view loads a new page.
    bool chartDrawn() {
        return test::waitInEventLoop([this] {
            return m_loaded && test::runScript(m_chart, "document.getElementsByTagName('canvas').length > 0").toBool();
        });
    }
    void press(const char* button) {
        m_loaded = false;
        m_window.findChild<QPushButton*>(q(button))->click();
    }

    ComparisonWindow m_window{{.videos = eightVideos(), .createBrowser = component()}};
    QWebEngineView* m_chart = nullptr;
    bool m_loaded = false;
};

TEST_F(ComparisonWindowTest, ViewButtonsRedrawTheChartAndSameTitlesCarryTheirIdsEnds) {
    EXPECT_EQ(test::unnamedInputs(m_window), QStringList());
    const auto scale = [this] {
        return test::runScript(m_chart, "option.title.text + ' ' + option.yAxis.type + ' ' + option.yAxis.max")
            .toString();
    };
    EXPECT_EQ(scale(), q("每日播放 value undefined"));
    press("logarithmic");
    ASSERT_TRUE(chartDrawn());
    EXPECT_EQ(scale(), q("每日播放（对数坐标） log undefined"));
    EXPECT_TRUE(m_window.choice().logarithmic.value_or(false));
    press("percentOfPeak");
    ASSERT_TRUE(chartDrawn());
    EXPECT_EQ(scale(), q("每日播放（占各自峰值 %，对数坐标） log 100"));
    press("logarithmic");
    ASSERT_TRUE(chartDrawn());
    EXPECT_EQ(scale(), q("每日播放（占各自峰值 %） value 100"));
    EXPECT_FALSE(m_window.choice().logarithmic.value_or(true));
    EXPECT_TRUE(m_window.choice().percentOfPeak.value_or(false));

    // The three coats, in the legend (and so the axis tooltip) and in the table.
    const QString coat = q(kCoat);
    EXPECT_EQ(test::runScript(m_chart, "option.series.map(function (s) { return s.name; }).join('|')").toString(),
              QStringList({coat + q(" (…0000)"), q("视频 2"), q("视频 3"), coat + q(" (…0003)"), q("视频 5"),
                           q("视频 6"), coat + q(" (…0006)"), q("视频 8")})
                  .join(QLatin1Char('|')));
    const QAbstractItemModel* table = m_window.findChild<QTableView*>(QStringLiteral("comparisonTable"))->model();
    EXPECT_EQ(table->index(3, 0).data().toString(), coat + q(" (…0003)"));
    EXPECT_TRUE(table->index(3, 0).data(Qt::ToolTipRole).toString().contains(coat + q(" (…0003)")));
    EXPECT_EQ(table->index(4, 0).data().toString(), q("视频 5"));
}

// Two processes that keep a core busy each, as other programs do on a loaded
// machine; stopped and reaped when the test ends, and by the system should
// the test itself end first.
class BusyNeighbours {
public:
    BusyNeighbours() {
        for (pid_t& pid : m_pids) {
            pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, STDOUT_FILENO);
                execl("/usr/bin/yes", "yes", static_cast<char*>(nullptr));
                _exit(127);
            }
        }
    }
    ~BusyNeighbours() {
        for (const pid_t pid : m_pids) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    bool running() const { return m_pids[0] > 0 && m_pids[1] > 0; }

private:
    std::array<pid_t, 2> m_pids{-1, -1};
};

// The colours of a picture between two rows (in device pixels).
QSet<QRgb> coloursBetween(const QImage& picture, int top, int bottom) {
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = top; y < bottom && y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            colours.insert(line[x] | 0xFF000000U);
        }
    }
    return colours;
}

// "保存图片…" twenty times in a row beside two busy processes, in each of the
// four views in turn: every picture has every line, not only the axes and the
// legend. The legend's entries show the lines' colours too, so only the rows
// above it are looked at.
TEST_F(ComparisonWindowTest, SavesEveryLineTwentyTimesInARowOnABusyMachine) {
    BusyNeighbours busy;
    ASSERT_TRUE(busy.running());
    trevolan::test::TempDir dir;
    // A box saying the picture was not saved, closed and kept.
    QString said;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, &boxes, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text();
            box->close();
        }
    });
    boxes.start(50);
    for (int save = 0; save < 20; ++save) {
        SCOPED_TRACE(save);
        const bool logarithmic = save % 2 == 1;
        const bool percentOfPeak = save % 4 >= 2;
        if (m_window.choice().logarithmic.value_or(false) != logarithmic) {
            press("logarithmic");
        }
        if (m_window.choice().percentOfPeak.value_or(false) != percentOfPeak) {
            press("percentOfPeak");
        }
        ASSERT_TRUE(chartDrawn());
        const auto png = dir / ("chart-" + std::to_string(save) + ".png");
        chooseInFileDialog(&m_window, QString::fromStdString(png.string()));
        m_window.saveChartImage();
        ASSERT_TRUE(
            test::waitInEventLoop([&] { return std::filesystem::exists(png) || !said.isEmpty(); }, kPageTimeoutMs));
        ASSERT_EQ(said, QString());

        const QImage picture(QString::fromStdString(png.string()));
        ASSERT_EQ(picture.size(),
                  QSize(2 * analysis::kComparisonChartSize.width, 2 * analysis::kComparisonChartSize.height));
        // The grid ends where the legend's rows begin.
        const int gridBottom = test::runScript(m_chart, "option.grid.bottom").toInt();
        ASSERT_GT(gridBottom, 0);
        const QSet<QRgb> colours = coloursBetween(picture, 0, 2 * (analysis::kComparisonChartSize.height - gridBottom));
        for (const std::string_view colour : analysis::kComparisonColours) {
            const QColor wanted(QString::fromLatin1(colour.data(), static_cast<int>(colour.size())));
            EXPECT_TRUE(colours.contains(wanted.rgb()))
                << colour << " missing (logarithmic " << logarithmic << ", percent of peak " << percentOfPeak << ")";
        }
    }
}

}  // namespace
}  // namespace trevolan::app
