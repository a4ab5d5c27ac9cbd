#pragma once

#include <array>
#include <string>
#include <vector>

#include "analysis/day.h"
#include "history/history_types.h"
#include "tests/analysis/fake_radar_api.h"

namespace trevolan::history::test {

// The radar API on loopback as it answers on a given day, so that analyses
// made on different days see different date windows. The trend of a known
// video over period_type N is the N days before "today"; a day's counts
// follow from its date and grow with every day it is asked later, as the
// API revises recent days. An unknown video has no figures, and while
// answering is off no video has any.
class DatedRadar {
public:
    // The known videos; each one's labels are labelsOf(id).
    explicit DatedRadar(std::vector<std::string> knownIds = {"7301"});

    // "Today" as days after 2024-01-01; the answers cover the days before it.
    void setToday(int offset);
    void setAnswering(bool answering);

    std::string origin() const { return m_api.origin(); }
    std::vector<std::string> requestLines() const { return m_api.requestLines(); }

    static VideoLabels labelsOf(const std::string& id);
    // The counts of day `day` (days after 2024-01-01) asked on `today`.
    static std::array<Text, analysis::kMetrics.size()> countsOf(int day, int today);
    // The days the API gives over `period` days asked on `today`, oldest first.
    static std::vector<analysis::Day> daysOf(int period, int today);
    // Two such answers, the later one over the earlier: the days a history of
    // both holds.
    static std::vector<analysis::Day> unionOf(const std::vector<analysis::Day>& earlier,
                                              const std::vector<analysis::Day>& later);

private:
    // Hands the fake API the videos as they stand on "today".
    void serve();

    std::vector<std::string> m_knownIds;
    int m_today = 30;
    bool m_answering = true;
    analysis::test::FakeRadarApi m_api;
};

}  // namespace trevolan::history::test
