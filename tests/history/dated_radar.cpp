#include "tests/history/dated_radar.h"

#include <map>
#include <utility>

#include "tests/history/history_test_support.h"

namespace trevolan::history::test {

using analysis::test::FakeRadarApi;

DatedRadar::DatedRadar(std::vector<std::string> knownIds) : m_knownIds(std::move(knownIds)) {
    serve();
}

void DatedRadar::setToday(int offset) {
    m_today = offset;
    serve();
}

void DatedRadar::setAnswering(bool answering) {
    m_answering = answering;
    serve();
}

void DatedRadar::serve() {
    std::map<std::string, FakeRadarApi::Video> videos;
    if (m_answering) {
        for (const std::string& id : m_knownIds) {
            const VideoLabels labels = labelsOf(id);
            videos[id] = {.labels = {.title = labels.title,
                                     .author = labels.author,
                                     .publishTime = labels.publishTime,
                                     .category = labels.category,
                                     .musicAuthor = labels.musicAuthor,
                                     .musicTitle = labels.musicTitle},
                          .days = daysOf(30, m_today),
                          .lastDaysOfPeriod = true};
        }
    }
    m_api.setVideos(std::move(videos));
}

VideoLabels DatedRadar::labelsOf(const std::string& id) {
    return {.title = "视频 " + id,
            .author = "作者 " + id,
            .publishTime = "1700000000",
            .category = "生活",
            .musicAuthor = "某人",
            .musicTitle = "原声"};
}

std::array<Text, analysis::kMetrics.size()> DatedRadar::countsOf(int day, int today) {
    const int plays = 1000 + day * 10 + (today - day);
    return {std::to_string(plays), std::to_string(day + 1), std::to_string(day % 7), "1", "0", std::to_string(day % 5)};
}

std::vector<analysis::Day> DatedRadar::daysOf(int period, int today) {
    std::vector<analysis::Day> days;
    for (int day = today - period; day < today; ++day) {
        days.push_back(analysis::makeDay(dateAfterNewYear(day), countsOf(day, today)));
    }
    return days;
}

std::vector<analysis::Day> DatedRadar::unionOf(const std::vector<analysis::Day>& earlier,
                                               const std::vector<analysis::Day>& later) {
    std::vector<analysis::Day> days;
    for (const analysis::Day& day : earlier) {
        if (later.empty() || day.date < later.front().date) {
            days.push_back(day);
        }
    }
    days.insert(days.end(), later.begin(), later.end());
    return days;
}

}  // namespace trevolan::history::test
