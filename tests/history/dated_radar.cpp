#include "tests/history/dated_radar.h"

#include <algorithm>
#include <cstdlib>

#include "tests/history/history_test_support.h"

namespace trevolan::history::test {

using http::test::httpResponse;
using http::test::RawServer;
using http::test::requestLineOf;

DatedRadar::DatedRadar(std::vector<std::string> knownIds)
    : m_knownIds(std::move(knownIds)), m_server([this](RawServer&, int socket, const std::string& request) {
          RawServer::sendAll(
              socket, httpResponse("200 OK", {"Content-Type: application/json"}, answer(requestLineOf(request))));
      }) {}

std::vector<std::string> DatedRadar::requestLines() const {
    std::vector<std::string> lines;
    for (const std::string& request : m_server.requests()) {
        lines.push_back(requestLineOf(request));
    }
    return lines;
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

std::string DatedRadar::answer(const std::string& line) const {
    const bool trend = line.find("/douyin/trend?") != std::string::npos;
    const auto known = std::find_if(m_knownIds.begin(), m_knownIds.end(), [&](const std::string& id) {
        return line.find("item_id=" + id + (trend ? "&" : " ")) != std::string::npos;
    });
    if (!m_answering || known == m_knownIds.end()) {
        return trend ? R"({"data":[]})" : R"({"data":null})";
    }
    if (!trend) {
        const VideoLabels labels = labelsOf(*known);
        return R"({"data":{"item_title":")" + labels.title + R"(","author_nickname":")" + labels.author +
               R"(","create_time":)" + labels.publishTime + R"(,"first_level_label_name":")" + labels.category +
               R"(","music_author_name":")" + labels.musicAuthor + R"(","music_title":")" + labels.musicTitle +
               R"("}})";
    }
    const auto periodAt = line.find("period_type=");
    const int period = periodAt == std::string::npos ? 0 : std::atoi(line.c_str() + periodAt + 12);
    std::string body = R"({"data":[)";
    const std::vector<analysis::Day> days = daysOf(period, m_today);
    for (std::size_t i = 0; i < days.size(); ++i) {
        body += (i > 0 ? "," : "") + std::string(R"({"date":")") + days[i].date + "\"";
        for (std::size_t m = 0; m < analysis::kMetrics.size(); ++m) {
            body += ",\"" + std::string(analysis::kMetrics[m].key) + "\":" + days[i].counts[m].given;
        }
        body += "}";
    }
    return body + "]}";
}

}  // namespace trevolan::history::test
