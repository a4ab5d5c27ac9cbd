// A golden transcript of the history store: one scripted scenario run through
// HistoryStore's public operations (and copyHistory) on a SQLite file and on a
// PostgreSQL database, every answer written out as text with every field,
// then the whole store read back through the same operations. The transcript
// is compared byte for byte with golden/<store>.txt, so that any answer that
// changes shows as a difference, whatever the stored layout.
//
// TREVOLAN_GOLDEN_WRITE=1 writes the golden files from the code as it is,
// and still fails, so that a new golden file is always a reviewed diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/alert_rules.h"
#include "analysis/dates.h"
#include "analysis/day.h"
#include "analysis/growth.h"
#include "history/history_store.h"
#include "history/store_copy.h"
#include "tests/history/history_test_support.h"
#include "tests/history/postgres_server.h"
#include "tests/history/store_under_test.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {

namespace test {

// The store's name in the test's name ("# GetParam() = Sqlite").
void PrintTo(Kind kind, std::ostream* out) {
    *out << nameOf(kind);
}

}  // namespace test

namespace {

namespace fs = std::filesystem;
using analysis::AlertRule;
using analysis::RuleSettings;
using test::Kind;
using test::secondsAfterEpoch;
using Counts = std::array<Text, analysis::kMetrics.size()>;

// --- Texts of values ---

// Bytes as plain ASCII: printable characters as they are (a backslash and a
// quote escaped), every other byte as \xNN, so that invalid UTF-8 shows exactly.
std::string escaped(std::string_view bytes) {
    // Chinese text is escaped too: the byte 0xe6 becomes \xe6, from kHex[14] and kHex[6]. A
    // backslash in the text is doubled, so a written \xe6 stands for one byte, and two different
    // texts cannot give the same result.
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // A plain char may be signed. Without the cast the byte 0xe6 could be negative, and its
        // shifted value would index kHex out of range.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    return out;
}

std::string literal(std::string_view bytes) {
    // The quotes make an empty text and spaces at the ends visible, so "12" and "12 " differ in
    // the transcript.
    return "\"" + escaped(bytes) + "\"";
}

std::string literal(const Text& text) {
    // The explicit view picks the overload above; passing the text itself would pick this one
    // again and recurse without end.
    return literal(std::string_view(text));
}

std::string literal(const std::optional<Text>& text) {
    // The bare word none marks a missing value; a stored text that reads none would stand in
    // quotes, and an empty one is shown as "".
    return text ? literal(*text) : "none";
}

std::string yesNo(bool value) {
    return value ? "yes" : "no";
}

// Seconds since 1970, and the nanoseconds when a time is not a whole second.
std::string timeText(TimePoint time) {
    const auto since = time.time_since_epoch();
    // Floor rounds towards the past, so the remainder is not negative even before 1970: half a
    // second before the epoch gives -1+500000000ns. A plain duration_cast would round towards zero
    // and leave a negative remainder there.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    std::string text = std::to_string(seconds.count());
    if (const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds); rest.count() != 0) {
        text += "+" + std::to_string(rest.count()) + "ns";
    }
    return text;
}

std::string timeText(const std::optional<TimePoint>& time) {
    return time ? timeText(*time) : "none";
}

// The shortest decimal text without an exponent that reads back as the same
// double (with one when nothing shorter than 17 digits does).
std::string numberText(double value) {
    char buffer[64] = {};
    // Precision grows until the text reads back as the same double. 0.5 is done at one digit;
    // 100000 first gives 1e+05, which reads back but holds an exponent, so the loop goes on to six
    // digits and returns 100000.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value && std::string_view(buffer).find('e') == std::string_view::npos) {
            return buffer;
        }
    }
    // Reached by values whose %g form keeps an exponent at all 17 precisions, such as very small
    // ones, and by NaN, which does not compare equal to itself. Seventeen digits are enough to
    // tell any two doubles apart.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string numberText(const std::optional<double>& value) {
    return value ? numberText(*value) : "none";
}

std::string numberText(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : "none";
}

std::string keyText(const analysis::DayKey& key) {
    // The written word date or text tells which alternative the key holds, so a date that is no
    // longer recognised shows as a change even if its text stays the same.
    if (const auto* date = std::get_if<analysis::CalendarDate>(&key)) {
        return "date " + analysis::formatDate(*date);
    }
    return "text " + literal(std::get<Text>(key));
}

// A day as recorded: its date and its counts as given.
std::string givenDayText(const analysis::Day& day) {
    // Only the input is shown here, before the store has seen it; dayText below adds what was
    // derived from it. Comparing the two in the transcript shows what a store changed.
    std::string text = literal(day.date) + " [";
    for (std::size_t i = 0; i < day.counts.size(); ++i) {
        text += (i == 0 ? "" : " ") + literal(day.counts[i].given);
    }
    return text + "]";
}

// A day with every member: its date, key and each count's text and value.
std::string dayText(const analysis::Day& day) {
    std::string text = literal(day.date) + " (" + keyText(day.key) + ") [";
    for (std::size_t i = 0; i < day.counts.size(); ++i) {
        const analysis::Count& count = day.counts[i];
        // Text and value stand side by side, as in "007"=7, or ="none" without the quotes when the
        // count carries no value. A change in parsing thus shows even where the stored text is
        // untouched.
        text += (i == 0 ? "" : " ") + literal(count.given) + "=" + numberText(count.value);
    }
    return text + "]";
}

std::string storedDayText(const StoredDay& day) {
    // The fetch time tells which analysis a stored day came from, since the scenario gives its
    // analyses of one video different hours wherever a day is replaced.
    return dayText(day.day) + " fetched " + timeText(day.fetchedAt);
}

std::string labelsText(const VideoLabels& labels) {
    return "title=" + literal(labels.title) + " author=" + literal(labels.author) +
           " publishTime=" + literal(labels.publishTime) + " category=" + literal(labels.category) +
           " musicAuthor=" + literal(labels.musicAuthor) + " musicTitle=" + literal(labels.musicTitle);
}

std::string raisedText(const analysis::RaisedAlert& alert) {
    // The rule is written by its key, the same word that the desktop marks carry as their rule, so
    // that alerts and marks can be matched by eye.
    return std::string(analysis::alertRuleName(alert.rule).key) + " day=" + literal(alert.day) +
           " value=" + std::to_string(alert.value) + " reference=" + numberText(alert.reference);
}

std::string rulesText(const RuleSettings& settings) {
    // ruleSettingTexts turns the settings back into texts; an empty list means that nothing is
    // overridden. Settings that are switched off still have to show up as texts here to be told
    // from that case.
    const std::vector<Text> texts = analysis::ruleSettingTexts(settings);
    if (texts.empty()) {
        return "rules: none overridden";
    }
    std::string text = "rules:";
    for (const Text& setting : texts) {
        text += " " + literal(setting);
    }
    return text;
}

// The hash parameter lets a caller chain pieces: hashing "a" and then passing the result along
// with "b" equals hashing "ab" at once. With no bytes it returns the start value unchanged, which
// lines() uses to begin a block.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 14695981039346656037ULL) {
    for (const char c : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended into the upper bits,
        // which would make the digest depend on whether char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// --- The transcript ---

// Who uses every store of the scenario: whose desktop marks are read and written.
const StoreOptions kAsMe{.person = "me@golden"};

// A store and the names its alert ids are shown by: "#1", "#2", … in the
// order they are first seen, since the numbers themselves are the layout's.
struct Subject {
    HistoryStore store;
    // The map belongs to one store: ids of two stores may coincide and mean different alerts.
    // dump() clears it, so the names restart at #1 there.
    std::map<std::int64_t, int> alertNames;
};

class Transcript {
public:
    // A text that differs from run to run (a temporary folder, a port) is
    // written as the placeholder wherever a failure, notice or description shows it.
    void hide(std::string text, std::string placeholder) {
        // Text is masked when it is written, not afterwards, so hide() must be called before a
        // store's failure, notice or description that shows the text goes into the transcript.
        m_hidden.emplace_back(std::move(text), std::move(placeholder));
        // The longest text is replaced first. With /tmp/a and /tmp/a1 both hidden, doing the
        // shorter one first would turn /tmp/a1/x into its placeholder followed by 1/x, and the
        // longer one would no longer be found.
        std::ranges::sort(m_hidden, [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    }

    std::string shown(std::string text) const {
        for (const auto& [from, to] : m_hidden) {
            // An empty text is found at every position, so without the check for it the loop would
            // insert placeholders without end. The search resumes after the placeholder, so one
            // that contains the hidden text itself is not replaced again.
            for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
                 at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
        }
        return text;
    }

    void line(std::string_view text) {
        // Everything reaches m_text through this method, one newline after each call; heading()
        // adds a leading newline, which gives the blank line between sections.
        m_text.append(text);
        m_text += '\n';
    }
    void heading(std::string_view title) { line("\n== " + std::string(title) + " =="); }
    void call(std::string_view what) { line("> " + std::string(what)); }

    // Long lists (a video's thousands of days) keep their ends whole and
    // show the rest as blocks of a hundred lines, each with its digest.
    void lines(const std::vector<std::string>& items, std::string_view indent) {
        constexpr std::size_t kWhole = 100;
        // With 3000 items, 0 to 19 and 2980 to 2999 are written whole. The 2960 between them
        // become 30 digest lines, from [20..119] to [2920..2979], the last with 60 items: 70 lines
        // in place of 3000. Exactly 100 items are still written whole, and the sizes below cannot
        // wrap because more than 100 items are left here.
        constexpr std::size_t kEnd = 20;
        constexpr std::size_t kBlock = 100;
        const std::string pad(indent);
        if (items.size() <= kWhole) {
            for (const std::string& item : items) {
                line(pad + item);
            }
            return;
        }
        for (std::size_t i = 0; i < kEnd; ++i) {
            line(pad + items[i]);
        }
        for (std::size_t first = kEnd; first < items.size() - kEnd; first += kBlock) {
            // The last block is cut where the whole lines of the end begin, so no item is both
            // hashed and written out.
            const std::size_t end = std::min(first + kBlock, items.size() - kEnd);
            std::uint64_t hash = fnv1a("");
            for (std::size_t i = first; i < end; ++i) {
                // The newline is hashed with the item, so text that moves from the end of one item
                // to the start of the next changes the digest.
                hash = fnv1a(items[i] + "\n", hash);
            }
            // Sixteen hexadecimal digits and the closing NUL; the leading zeros keep the digests
            // at one width.
            char digest[17] = {};
            std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
            line(pad + "[" + std::to_string(first) + ".." + std::to_string(end - 1) + "] " +
                 std::to_string(end - first) + " lines, fnv1a-64 " + digest);
        }
        for (std::size_t i = items.size() - kEnd; i < items.size(); ++i) {
            line(pad + items[i]);
        }
    }

    template <typename T>
    void outcome(const Result<T>& result) {
        // Written for any Result, whatever its value; the callers write the value themselves, also
        // after a failure, so the golden file pins what a failed call leaves in it. The reason
        // passes through shown() first, since it may name a folder or a port.
        line(result.ok() ? "  ok"
                         : "  failed " + std::string(test::kindName(result.failure->kind)) + " " +
                               literal(shown(result.failure->reason)));
        // A notice is independent of success: a call that worked can still carry one, as when a
        // damaged file was set aside.
        if (result.notice) {
            line("  notice " + literal(shown(*result.notice)));
        }
    }

    void video(const VideoSummary& v, std::string_view indent = "  ") {
        const std::string pad(indent);
        // Growth is computed from the stored days, so these two lines show a change in the figures
        // even when the days themselves read the same.
        const analysis::Growth& g = v.growth;
        line(pad + "video " + literal(v.videoId));
        line(pad + "  labels " + labelsText(v.labels));
        line(pad + "  daysStored=" + std::to_string(v.daysStored) + " firstDay=" + literal(v.firstDay) +
             " lastDay=" + literal(v.lastDay) + " latestPlays=" + literal(v.latestPlays));
        line(pad + "  firstAnalysed=" + timeText(v.firstAnalysed) + " lastAnalysed=" + timeText(v.lastAnalysed) +
             " watched=" + yesNo(v.watched) + " newAlerts=" + std::to_string(v.newAlerts));
        line(pad + "  growth latestDay=" + literal(g.latestDay) + " latestPlays=" + numberText(g.latestPlays) +
             " change=" + numberText(g.change) + " changePercent=" + numberText(g.changePercent) +
             " meanOfLast7=" + numberText(g.meanOfLast7));
        line(pad + "  growth peakDay=" + literal(g.peakDay) + " peakPlays=" + numberText(g.peakPlays) +
             " daysSincePeak=" + numberText(g.daysSincePeak) + " totalPlays=" + numberText(g.totalPlays));
    }

    void videos(const std::vector<VideoSummary>& list) {
        line("  " + std::to_string(list.size()) + " videos");
        for (const VideoSummary& v : list) {
            video(v);
        }
    }

    void days(const std::vector<StoredDay>& list) {
        // The count comes before the list because lines() may fold a long list into digests, and
        // an empty list would otherwise leave no trace.
        line("  " + std::to_string(list.size()) + " days");
        std::vector<std::string> items;
        for (const StoredDay& day : list) {
            items.push_back(storedDayText(day));
        }
        lines(items, "  ");
    }

    void summary(const RecordSummary& s) {
        // The number of alerts and the alerts themselves come from the same list; what was raised
        // by this one record call is shown, not what the store holds in all.
        line("  recorded=" + yesNo(s.recorded) + " newDays=" + std::to_string(s.newDays) +
             " daysStored=" + std::to_string(s.daysStored) + " alerts=" + std::to_string(s.alerts.size()));
        for (const analysis::RaisedAlert& alert : s.alerts) {
            line("    raised " + raisedText(alert));
        }
    }

    std::string alertName(Subject& subject, std::int64_t id) {
        // The argument is worked out before the insertion, so the first id gets 1. An id already
        // in the map keeps its number: ids 17, 5, 17 are named #1, #2, #1.
        const auto named = subject.alertNames.try_emplace(id, static_cast<int>(subject.alertNames.size()) + 1).first;
        return "#" + std::to_string(named->second);
    }

    void alerts(Subject& subject, const std::vector<StoredAlert>& list) {
        line("  " + std::to_string(list.size()) + " alerts");
        for (const StoredAlert& a : list) {
            // Naming happens in list order, so the order in which a store returns its alerts
            // decides their numbers. A changed order shows up here in the details beside each
            // number.
            line("  alert " + alertName(subject, a.id) + " video=" + literal(a.videoId) + " title=" + literal(a.title) +
                 " " + raisedText(a.alert));
            // delivered belongs to the desktop channel and posted to the webhook; markDelivered()
            // in the scenario sets the two separately.
            line("    raised=" + timeText(a.raisedAt) + " delivered=" + timeText(a.deliveredAt) +
                 " posted=" + timeText(a.postedAt));
        }
    }

    void turn(const RefreshTurn& t) {
        // When the turn is not this store's, the last two fields tell what it answered about the
        // earlier refresh; both are written in either case.
        line("  mine=" + yesNo(t.mine) + " refreshedAt=" + timeText(t.refreshedAt) +
             " refreshedBy=" + literal(t.refreshedBy));
    }

    void copied(const CopySummary& s) {
        // Each kind of day has its own count, so a repeated copy can be told from a first one by
        // these numbers before the dump that follows.
        line("  videos=" + std::to_string(s.videos) + " newDays=" + std::to_string(s.newDays) +
             " replacedDays=" + std::to_string(s.replacedDays) + " keptDays=" + std::to_string(s.keptDays) +
             " watched=" + std::to_string(s.watched) + " alerts=" + std::to_string(s.alerts));
    }

    const std::string& text() const { return m_text; }

private:
    std::string m_text;
    std::vector<std::pair<std::string, std::string>> m_hidden;
};

std::string idList(std::span<const Text> ids) {
    std::string text = "[";
    // Order and duplicates are kept as passed: the call that watches m01 twice is written with it
    // twice, beside the count it returned.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        text += (i == 0 ? "" : " ") + literal(ids[i]);
    }
    return text + "]";
}

// --- The scenario's material ---

constexpr std::int64_t kStart = 1'700'000'000;

// Hours after the scenario's start: every time it uses.
TimePoint hour(int hours) {
    // The product is taken in 64 bits. hour(1) is 1700003600 and hour(100) is 1700360000; fixed
    // times like these keep the transcript the same from run to run.
    return secondsAfterEpoch(kStart + std::int64_t{hours} * 3600);
}

analysis::Day day(std::string_view date, const Counts& counts) {
    return analysis::makeDay(date, counts);
}

Counts counts(Text plays, Text likes = "1", Text comments = "2", Text follows = "3", Text downloads = "4",
              Text shares = "5") {
    // The order is that of the metrics, with plays first. The five defaults differ from one
    // another, so two columns that were swapped in a store would show.
    return {std::move(plays), std::move(likes), std::move(comments), std::move(follows), std::move(downloads),
            std::move(shares)};
}

Text dateAfter(int year, unsigned month, unsigned dayOfMonth, int offset) {
    const std::chrono::year_month_day first{std::chrono::year{year}, std::chrono::month{month},
                                            std::chrono::day{dayOfMonth}};
    // Adding to sys_days carries over month ends and leap days: two days after 28 February 2024 is
    // 1 March. Adding to the day field of a year_month_day would not carry.
    return analysis::formatDate(std::chrono::sys_days{first} + std::chrono::days{offset});
}

// Days from a date on, one a day, with these plays (an empty text: no day, a gap).
std::vector<analysis::Day> playsFrom(int year, unsigned month, unsigned dayOfMonth, const std::vector<Text>& plays) {
    std::vector<analysis::Day> days;
    for (std::size_t i = 0; i < plays.size(); ++i) {
        // The index still advances over an empty text, so the later days keep their dates: three
        // plays of which the second is empty, from 1 January, give the 1st and the 3rd.
        if (!plays[i].empty()) {
            days.push_back(day(dateAfter(year, month, dayOfMonth, static_cast<int>(i)), counts(plays[i])));
        }
    }
    return days;
}

// Seven equal days form the base for the alert rules. Started on 1 January, they end on the 7th,
// so the first play count appended by then() falls on 2024-01-08, the day the alert lookups use.
const std::vector<Text> kQuietWeek = {"1000", "1000", "1000", "1000", "1000", "1000", "1000"};

std::vector<Text> then(std::vector<Text> plays, std::initializer_list<Text> more) {
    // The list was passed by value, so kQuietWeek itself stays as it is for the next call.
    plays.insert(plays.end(), more);
    return plays;
}

RuleSettings ruleSettingsOf(std::initializer_list<std::string_view> assignments) {
    RuleSettings settings;
    for (const std::string_view assignment : assignments) {
        if (const auto problem = analysis::applyRuleSetting(settings, assignment)) {
            // A bad assignment fails the test without ending it, since ADD_FAILURE does not
            // return; the other assignments are still applied.
            ADD_FAILURE() << *problem;
        }
    }
    return settings;
}

// Every setting name the scenario uses, read back in the dump.
const std::vector<Text> kSettingNames = {"webhook", "名字\xff", std::string(kRefreshSkipHoursSetting),
                                         "temporary", "never-set", ""};

// Ids the scenario deletes or never stores, read back in the dump.
const std::vector<Text> kGoneIds = {"m02", "doomed", "never-analysed", "no-days", "unknown-id", ""};

// Labels and ids of odd bytes: invalid UTF-8 of every kind, control
// characters, quotes, Chinese and emoji.
const Text kBadId = "bad\xff\xfeid\xc3\x28";
// Quotes, a backslash, %s and a tab: an id pasted into SQL or used as a format string, and not
// bound as a value, would come back changed or fail.
const Text kOddId = "odd id 'x' \"y\" \\ %s\t";
// Mixes characters of three and four bytes in UTF-8 with ASCII, so that an id cut or measured by
// bytes in the wrong place would show.
const Text kEmojiId = "🎬中文ID";
const Text kServiceId = "7301234567890123456";  // as the service gives them: 19 digits

// --- The scenario ---

class Scenario {
public:
    Scenario(Subject& subject, StoreAddress address, Transcript& out)
        : m_s(subject), m_store(subject.store), m_address(std::move(address)), m_out(out) {}

    void run() {
        // The order is part of the scenario. watching() must come before alerts(), which records
        // videos that are already watched; alerts() adds alerts to m05 from manyVideos() and to
        // kBadId from texts(); rules() goes on with the video of alerts(). Moving a step changes
        // the answers of those after it and so both golden files.
        opening();
        texts();
        dates();
        countTexts();
        manyDays();
        manyVideos();
        watching();
        alerts();
        rules();
        settings();
        refresh();
        dataVersion();
    }

private:
    void record(const AnalysisRecord& analysis) {
        // What is given is written before the store is called, so the transcript shows the input
        // next to the answer. Long lists of given days are folded in the same way as stored ones.
        m_out.call("record video=" + literal(analysis.videoId) + " analysedAt=" + timeText(analysis.analysedAt) + " " +
                   std::to_string(analysis.days.size()) + " days");
        m_out.line("  given labels " + labelsText(analysis.labels));
        std::vector<std::string> given;
        for (const analysis::Day& d : analysis.days) {
            given.push_back(givenDayText(d));
        }
        m_out.lines(given, "  given ");
        const Result<RecordSummary> result = m_store.record(analysis);
        m_out.outcome(result);
        // Written even when the record failed; the value is then whatever the failed Result
        // carries.
        m_out.summary(result.value);
    }

    void video(std::string_view id) {
        m_out.call("video " + literal(id));
        const auto result = m_store.video(id);
        m_out.outcome(result);
        // Success without a value is an answer of its own, for an unknown id, and is written as
        // none after the ok line.
        if (result.value) {
            m_out.video(*result.value);
        } else {
            m_out.line("  none");
        }
    }

    void days(std::string_view id) {
        m_out.call("days " + literal(id));
        const auto result = m_store.days(id);
        m_out.outcome(result);
        m_out.days(result.value);
    }

    void dayCountAndLastFetched(std::string_view id) {
        m_out.call("dayCount " + literal(id));
        // Both answers can also be read off days(). Writing them separately shows when these
        // shorter queries disagree with the full list, and for an unknown id they show what stands
        // for no days.
        const auto count = m_store.dayCount(id);
        m_out.outcome(count);
        m_out.line("  " + std::to_string(count.value));
        m_out.call("lastFetched " + literal(id));
        const auto fetched = m_store.lastFetched(id);
        m_out.outcome(fetched);
        m_out.line("  " + timeText(fetched.value));
    }

    void alertList(std::string_view what, const Result<std::vector<StoredAlert>>& result) {
        // The store has already been called when this runs, as its result is an argument. The line
        // still stands before the outcome, so the transcript reads in the order of calls.
        m_out.call(what);
        m_out.outcome(result);
        m_out.alerts(m_s, result.value);
    }

    void count(std::string_view what, const Result<int>& result) {
        // Serves the calls that answer with a number, such as how many videos or marks they
        // changed; the caller writes the arguments into the text.
        m_out.call(what);
        m_out.outcome(result);
        m_out.line("  " + std::to_string(result.value));
    }

    void watch(std::vector<Text> ids) {
        count("watch " + idList(ids), m_store.watch(ids));
    }
    void unwatch(std::vector<Text> ids) {
        count("unwatch " + idList(ids), m_store.unwatch(ids));
    }
    void deleteVideos(std::vector<Text> ids) {
        count("deleteVideos " + idList(ids), m_store.deleteVideos(ids));
    }

    void ruleSettings(std::string_view id) {
        m_out.call("ruleSettings " + literal(id));
        const auto result = m_store.ruleSettings(id);
        m_out.outcome(result);
        m_out.line("  " + rulesText(result.value));
    }

    void setRuleSettings(std::string_view id, const RuleSettings& settings) {
        m_out.call("setRuleSettings " + literal(id) + " " + rulesText(settings));
        const auto result = m_store.setRuleSettings(id, settings);
        m_out.outcome(result);
        // found tells whether the store knew the video. rules() checks it with an id that was not
        // stored, for which success and found are different things.
        m_out.line("  found=" + yesNo(result.value));
    }

    void setting(std::string_view name) {
        m_out.call("setting " + literal(name));
        const auto result = m_store.setting(name);
        m_out.outcome(result);
        m_out.line("  " + literal(result.value));
    }

    void setSetting(std::string_view name, const std::optional<Text>& value) {
        m_out.call("setSetting " + literal(name) + " " + literal(value));
        // An empty optional removes the setting; it appears as none, while setting one to an empty
        // text would appear as "".
        m_out.outcome(m_store.setSetting(name, value));
    }

    // The id of the stored alert of a video, day and rule.
    std::int64_t alertId(const Text& videoId, const Text& dayKey, AlertRule rule) {
        // Ids are chosen by the store, so the scenario finds an alert by video, day and rule,
        // which make up its identity in both stores. This read writes nothing to the transcript
        // and gives no names, so it does not shift the numbering.
        for (const StoredAlert& a : m_store.alerts({}).value) {
            if (a.videoId == videoId && a.alert.day == dayKey && a.alert.rule == rule) {
                return a.id;
            }
        }
        ADD_FAILURE() << "no alert " << videoId << " " << dayKey;
        // No match fails the test but lets it run on; markDelivered() then shows the -1 as
        // unknown, unless an alert had that id.
        return -1;
    }

    void markDelivered(const std::vector<std::int64_t>& ids, TimePoint at, AlertChannel channel) {
        std::string names;
        for (const std::int64_t id : ids) {
            // Looked up before naming, because alertName() would give an unknown id the next
            // number and shift the names of the alerts seen later.
            const bool known = m_s.alertNames.contains(id);
            names += (names.empty() ? "" : " ") + (known ? m_out.alertName(m_s, id) : "unknown");
        }
        count("markDelivered [" + names + "] at " + timeText(at) +
                  (channel == AlertChannel::Desktop ? " desktop" : " webhook"),
              m_store.markDelivered(ids, at, channel));
    }

    void opening() {
        m_out.heading("opening");
        m_out.call("file");
        // The path is masked, since it lies in a temporary folder that differs from run to run; a
        // store without a file is written as none.
        m_out.line("  " + (m_store.file() ? literal(m_out.shown(m_store.file()->string())) : std::string("none")));
        m_out.call("description");
        m_out.line("  " + literal(m_out.shown(m_store.description())));
        m_out.call("open");
        // file() and description() are asked before open(), so they have to answer from the
        // address alone. The checks after it see a store that holds no video yet.
        m_out.outcome(m_store.open());
        m_out.call("integrityCheck");
        const auto check = m_store.integrityCheck();
        m_out.outcome(check);
        m_out.line("  " + literal(check.value));
        m_out.call("videos");
        const auto list = m_store.videos();
        m_out.outcome(list);
        m_out.videos(list.value);
    }

    // Ids and labels of odd bytes come back as given; an empty label keeps
    // the stored one, and a label of one space replaces it.
    void texts() {
        m_out.heading("texts");
        record({.videoId = kServiceId,
                .labels = {.title = "春节vlog🎆第1集",
                           .author = "小王🐱",
                           .publishTime = "2024-02-10 20:00:00",
                           .category = "生活",
                           .musicAuthor = "周杰伦",
                           .musicTitle = "晴天 (Live)"},
                .days = playsFrom(2024, 2, 10, {"100", "250", "175"}),
                .analysedAt = hour(1)});
        // The second day's date is not valid UTF-8 and so no calendar date. alerts() later adds an
        // alert and a mark for this same id and day, so the two places must stay in step.
        record({.videoId = kBadId,
                .labels = {.title = "\xc3\x28 \xa0\xa1 \xe6\x97",
                           .author = "\xed\xa0\x80\xf4\x90\x80\x80",
                           .publishTime = "\xc0\xaf",
                           .category = "\x80\xbf",
                           .musicAuthor = "\xf8\x88\x80\x80\x80",
                           .musicTitle = "\xfe\xff"},
                .days = {day("2024-02-10", counts("1\xff", "\xc3\x28", "2", "3", "4", "5")),
                         day("\xff\xfe", counts("7"))},
                .analysedAt = hour(1)});
        // An author that would end an SQL statement if pasted into one, and texts that resemble a
        // missing value: the word NULL as a count, and \N, which PostgreSQL's COPY reads as null
        // by default.
        record({.videoId = kOddId,
                .labels = {.title = "\t tab\r\n newline \x1b[31m red \x7f del",
                           .author = "'; DROP TABLE video; --",
                           .publishTime = "   ",
                           .category = "\xef\xbb\xbf BOM",
                           .musicAuthor = "\xe2\x80\xae RLO",
                           .musicTitle = "a\xe2\x80\x8d b %s %n \\N"},
                .days = {day("2024-02-10", counts("\\", "\"", "'", "%", "_", "NULL"))},
                .analysedAt = hour(1)});
        // The two music labels start out empty, so the later analysis at hour 3 can show an empty
        // stored label being filled while the other labels are kept.
        record({.videoId = kEmojiId,
                .labels = {.title = "👨‍👩‍👧‍👦 🇨🇳",
                           .author = "👍🏽",
                           .publishTime = "𠀀",
                           .category = "「」，。",
                           .musicAuthor = "",
                           .musicTitle = ""},
                .days = playsFrom(2024, 2, 11, {"5"}),
                .analysedAt = hour(1)});
        // Read back only after all four are recorded, so an id that overwrote another one's labels
        // or days would show here.
        for (const Text& id : {kServiceId, kBadId, kOddId, kEmojiId}) {
            video(id);
            days(id);
        }
        // Later analyses: empty labels keep the stored ones, others replace them.
        record({.videoId = kServiceId,
                .labels = {.author = "新作者", .musicTitle = " "},
                .days = playsFrom(2024, 2, 13, {"300"}),
                .analysedAt = hour(2)});
        video(kServiceId);
        // An analysis whose labels are all empty adds its day, 14 February, and leaves title and
        // author as the previous one set them.
        record({.videoId = kServiceId, .labels = {}, .days = playsFrom(2024, 2, 14, {"320"}), .analysedAt = hour(3)});
        video(kServiceId);
        // Gives 11 February again with 6 plays in place of 5, two hours later, so the day is
        // replaced while no new one is added.
        record({.videoId = kEmojiId,
                .labels = {.musicAuthor = "音乐人"},
                .days = playsFrom(2024, 2, 11, {"6"}),
                .analysedAt = hour(3)});
        video(kEmojiId);
        // Analyses without days record nothing, not even their labels.
        record({.videoId = "no-days", .labels = {.title = "nothing"}, .days = {}, .analysedAt = hour(3)});
        video("no-days");
        // The video exists this time, so the read that follows shows that neither the title nor
        // the time of the last analysis was taken from an analysis without days.
        record({.videoId = kServiceId, .labels = {.title = "not kept"}, .days = {}, .analysedAt = hour(4)});
        video(kServiceId);
    }

    // Dates in every recognised form key one calendar day; other texts are
    // days of their own, after every date, in byte order. A day recorded
    // again later replaces the stored one; recorded again earlier, the
    // stores differ.
    void dates() {
        m_out.heading("dates");
        const Text id = "dates";
        // All in one analysis: three spellings of dates, the first and last representable years of
        // four digits, dates that do not exist such as 30 February, and near misses with spaces or
        // mixed separators. The last two entries write 6 March 2024 in two forms, so one analysis
        // gives the same calendar day twice.
        record({.videoId = id,
                .labels = {.title = "dates"},
                .days = {day("2024-03-01", counts("10")),
                         day("20240302", counts("20")),
                         day("2024/03/03", counts("30")),
                         day("2024-02-29", counts("29")),
                         day("00010101", counts("1")),
                         day("9999/12/31", counts("99")),
                         day("昨天", counts("11")),
                         day("", counts("12")),
                         day("2024-02-30", counts("13")),
                         day("2023-02-29", counts("14")),
                         day("2024-1-5", counts("15")),
                         day(" 2024-03-04", counts("16")),
                         day("2024-03-04 ", counts("17")),
                         day("2024.03.05", counts("18")),
                         day("2024-03/06", counts("19")),
                         day("N/A", counts("21")),
                         day("\xff\xfe", counts("22")),
                         day("Z", counts("23")),
                         day("a", counts("24")),
                         day("2024-03-06", counts("25")),
                         day("20240306", counts("26"))},
                .analysedAt = hour(10)});
        days(id);
        video(id);
        // Two hours later, in another spelling: 2024/03/01 has to find the day stored from
        // 2024-03-01 and replace its 10 plays with 110. The text day is found by its own bytes.
        record({.videoId = id,
                .labels = {},
                .days = {day("2024/03/01", counts("110")), day("昨天", counts("111"))},
                .analysedAt = hour(12)});
        // Analysed at hour 5, before the stored days' hour 10. This is the case in which the two
        // stores answer differently, so a change here is seen separately in sqlite.txt and
        // postgres.txt.
        record({.videoId = id,
                .labels = {},
                .days = {day("2024-03-02", counts("5")), day("N/A", counts("6"))},
                .analysedAt = hour(5)});
        // A third spelling, again with a later time, so 3 March goes from 30 to 130 plays.
        record({.videoId = id, .labels = {}, .days = {day("20240303", counts("130"))}, .analysedAt = hour(12)});
        days(id);
        dayCountAndLastFetched(id);
        video(id);
    }

    // Counts are kept as given; growth reads only whole decimal numbers
    // within 64 bits.
    void countTexts() {
        m_out.heading("counts");
        const std::vector<Text> texts = {"007", "0", "-3", "1.5万", "", "9223372036854775808",
                                         "9223372036854775807", "-9223372036854775808", "+1", "1e3", " 12", "12 ",
                                         "１２", "-0", "00"};
        const std::vector<Text> plays = {"007", "0", "1.5万", "", "9223372036854775808",
                                         "-9223372036854775808", "9223372036854775807", "-3"};
        std::vector<analysis::Day> list;
        for (std::size_t i = 0; i < plays.size(); ++i) {
            Counts c;
            c[0] = plays[i];
            for (std::size_t m = 1; m < c.size(); ++m) {
                // Steps through the 15 texts five at a time: day 0 takes entries 1 to 5, day 1
                // takes 6 to 10, day 2 takes 11 to 14 and then 0. Each text has thus been used
                // once after three days, and the other days repeat the round. Changing the number
                // of texts or metrics may leave some unused.
                c[m] = texts[(i * 5 + m) % texts.size()];
            }
            list.push_back(day(dateAfter(2024, 4, 1, static_cast<int>(i)), c));
        }
        record({.videoId = "counts", .labels = {.title = "counts"}, .days = list, .analysedAt = hour(20)});
        days("counts");
        video("counts");
        // The largest 64-bit value and then 1: each count is valid alone, but their sum does not
        // fit, so the written growth shows how the total and the mean deal with that.
        record({.videoId = "counts-overflow",
                .labels = {.title = "overflow"},
                .days = playsFrom(2024, 4, 1, {"9223372036854775807", "1"}),
                .analysedAt = hour(20)});
        video("counts-overflow");
        // 1 April has 0 plays, 3 April is missing and the latest day, 5 April, is negative. The
        // figures therefore meet a zero, a gap between days and a count below zero in one short
        // series.
        record({.videoId = "counts-zero",
                .labels = {.title = "zero"},
                .days = playsFrom(2024, 4, 1, {"0", "50", "", "50", "-7"}),
                .analysedAt = hour(20)});
        video("counts-zero");
    }

    // One analysis of 3000 days, then the last 30 again with 10 new ones.
    void manyDays() {
        m_out.heading("many days");
        const auto longDays = [](int first, int count, int seed) {
            std::vector<analysis::Day> list;
            for (int i = first; i < first + count; ++i) {
                // Each count follows from the index alone, so the 3000 days are the same in every
                // run, and the seed moves the plays and leaves the other metrics as they were. The
                // largest index, 3009, keeps the products well within an int.
                list.push_back(day(dateAfter(2016, 1, 1, i),
                                   counts(std::to_string((i * 7919 + seed) % 100003), std::to_string(i % 97),
                                          std::to_string((i * 31) % 1000), std::to_string(i % 13), "0",
                                          std::to_string((i * i) % 1009))));
            }
            return list;
        };
        record({.videoId = "long", .labels = {.title = "long"}, .days = longDays(0, 3000, 0), .analysedAt = hour(30)});
        days("long");
        dayCountAndLastFetched("long");
        // Starts at index 2980 while 0 to 2999 are stored: 20 days are given again with other
        // plays, through the seed 17, and 10 are new, which makes 3010 days if the store keeps one
        // for each date.
        record({.videoId = "long", .labels = {}, .days = longDays(2980, 30, 17), .analysedAt = hour(31)});
        dayCountAndLastFetched("long");
        video("long");
    }

    // Fifty videos of one to three days, some analysed at the same time.
    void manyVideos() {
        m_out.heading("many videos");
        for (int i = 0; i < 50; ++i) {
            // The padding makes the ids sort as texts in the order of their numbers, m09 before
            // m10.
            const Text id = (i < 10 ? "m0" : "m") + std::to_string(i);
            std::vector<Text> plays;
            // Video 5 gets three days with 500, 510 and 520 plays, since 5 % 3 is 2, starting on 6
            // May. alerts() relies on this when it adds an alert for m05 on 2024-05-06.
            for (int d = 0; d <= i % 3; ++d) {
                plays.push_back(std::to_string(100 * i + 10 * d));
            }
            // The times repeat every seven videos: m00, m07 and m14 are all analysed at hour 40
            // exactly. A list ordered by time thus has ties, and the golden file fixes how they
            // are broken.
            record({.videoId = id,
                    .labels = {.title = "视频 " + std::to_string(i), .author = "a" + std::to_string(i % 4)},
                    .days = playsFrom(2024, 5, 1 + static_cast<unsigned>(i % 20), plays),
                    .analysedAt = secondsAfterEpoch(kStart + 40 * 3600 + (i % 7) * 60)});
        }
    }

    void watching() {
        m_out.heading("watch, unwatch, delete");
        // Two ids are watched before they have any day, because alerts() records them later and a
        // video must be watched by then to raise alerts. m01 comes twice in one call, to show
        // whether the count takes it once; watch-only is used again by rules().
        watch({"alerts", "undated-alerts", "never-analysed", "m01", "m01", "watch-only"});
        // Both are watched already, so this call shows what the count says when nothing changes.
        watch({"m01", "never-analysed"});
        m_out.call("watchedVideos");
        const auto watched = m_store.watchedVideos();
        m_out.outcome(watched);
        m_out.videos(watched.value);
        // Unwatches a video without days, one with days, an unknown id and an empty one; the reads
        // that follow show what remains of the first two.
        unwatch({"never-analysed", "m01", "unknown-id", ""});
        unwatch({"never-analysed"});
        video("never-analysed");
        video("m01");
        // m02 is named twice and stays deleted, so it is also in kGoneIds and the dump reads it
        // once more. m03 is deleted again in the next call, when it is already gone, and then
        // recorded anew.
        deleteVideos({"m02", "m03", "unknown-id", "", "m02"});
        deleteVideos({"m03"});
        video("m03");
        days("m03");
        // Recorded again after its deletion, a video starts afresh.
        record({.videoId = "m03", .labels = {}, .days = playsFrom(2024, 6, 1, {"1"}), .analysedAt = hour(45)});
        video("m03");
    }

    void alerts() {
        m_out.heading("alerts");
        const VideoLabels labels = {.title = "告警视频"};
        const auto alertsRecord = [&](const std::vector<Text>& plays, int at) {
            // Each call gives the whole series again from 1 January with a day added at its end,
            // as repeated analyses of a growing video would. The days already judged come back too
            // and must not raise their alerts a second time.
            record({.videoId = "alerts", .labels = labels, .days = playsFrom(2024, 1, 1, plays), .analysedAt = hour(at)});
        };
        alertsRecord(kQuietWeek, 50);                                         // nothing
        alertsRecord(then(kQuietWeek, {"5000"}), 51);                         // spike, peak
        alertsRecord(then(kQuietWeek, {"5000", "100"}), 52);                  // stall
        alertsRecord(then(kQuietWeek, {"5000", "100", "200000"}), 53);        // spike, peak, milestone
        alertsRecord(then(kQuietWeek, {"5000", "100", "200000"}), 54);        // each once
        alertsRecord(then(kQuietWeek, {"5000", "100", "200000", "900000"}), 55);  // and the next mark
        // An undated latest day raises none: only a calendar day is judged.
        std::vector<analysis::Day> undated = playsFrom(2024, 1, 1, kQuietWeek);
        // Without this entry the series would be the quiet week; with it, the latest day has a
        // jump like that of 8 January above but a date that is no date.
        undated.push_back(day("最新", counts("5000")));
        record({.videoId = "undated-alerts", .labels = {}, .days = undated, .analysedAt = hour(56)});
        // An unwatched video raises none; a deleted one's alerts go with it.
        record({.videoId = "quiet", .labels = {}, .days = playsFrom(2024, 1, 1, then(kQuietWeek, {"5000"})),
                .analysedAt = hour(57)});
        // Watched before it is recorded, or there would be no alert for the deletion to take
        // along.
        watch({"doomed"});
        record({.videoId = "doomed", .labels = {}, .days = playsFrom(2024, 1, 1, then(kQuietWeek, {"5000"})),
                .analysedAt = hour(57)});
        // Listed before the deletion, so the alerts of the doomed video get their numbers. The map
        // keeps those afterwards, and the alerts left over have the same names in the next list.
        alertList("alerts all", m_store.alerts({}));
        deleteVideos({"doomed"});
        alertList("alerts all", m_store.alerts({}));

        // Four alerts of three days, found by day and rule. The days follow from the series: 5000
        // plays are its 8th entry, 100 the 9th and 200000 the 10th.
        const std::int64_t spike = alertId("alerts", "2024-01-08", AlertRule::Spike);
        const std::int64_t peak = alertId("alerts", "2024-01-08", AlertRule::NewPeak);
        const std::int64_t stall = alertId("alerts", "2024-01-09", AlertRule::Stall);
        const std::int64_t milestone = alertId("alerts", "2024-01-10", AlertRule::Milestone);
        markDelivered({spike, peak}, hour(60), AlertChannel::Desktop);
        // The same two alerts an hour later: the count and the list below show whether the first
        // mark stands.
        markDelivered({spike, peak}, hour(61), AlertChannel::Desktop);
        markDelivered({999'999, -1}, hour(61), AlertChannel::Desktop);
        // A known alert given twice with an unknown one between them, to show that the count goes
        // by alerts marked and not by ids passed.
        markDelivered({stall, 999'999, stall}, hour(61), AlertChannel::Desktop);
        // The spike already has a desktop mark and gets one for the webhook as well, the milestone
        // gets a webhook mark alone, so the two pending lists below differ.
        markDelivered({spike, milestone}, hour(62), AlertChannel::Webhook);
        markDelivered({spike}, hour(63), AlertChannel::Webhook);
        alertList("alerts all", m_store.alerts({}));
        alertList("alerts raisedSince=" + timeText(hour(53)), m_store.alerts({.raisedSince = hour(53)}));
        alertList("pendingAlerts desktop since " + timeText(hour(0)),
                  m_store.pendingAlerts(AlertChannel::Desktop, hour(0)));
        alertList("pendingAlerts webhook since " + timeText(hour(0)),
                  m_store.pendingAlerts(AlertChannel::Webhook, hour(0)));
        alertList("pendingAlerts desktop since " + timeText(hour(53)),
                  m_store.pendingAlerts(AlertChannel::Desktop, hour(53)));
        // Hour 99 is later than every time the scenario has used up to here, so it checks the
        // limit from the other side.
        alertList("pendingAlerts webhook since " + timeText(hour(99)),
                  m_store.pendingAlerts(AlertChannel::Webhook, hour(99)));
        video("alerts");
        video("undated-alerts");

        // Alerts of another store: new ones added once, known ones gaining
        // the marks they lack, those of videos this store does not hold left out.
        const auto other = [](Text videoId, Text dayKey, AlertRule rule, std::int64_t value, double reference,
                              int raised, std::optional<TimePoint> delivered, std::optional<TimePoint> posted) {
            // All of these share one id and one title, neither of which is this store's, so an
            // alert can be matched only by its video, day and rule.
            return StoredAlert{.id = 424'242,
                               .videoId = std::move(videoId),
                               .title = "another store's title",
                               .alert = {.rule = rule, .day = std::move(dayKey), .value = value, .reference = reference},
                               .raisedAt = hour(raised),
                               .deliveredAt = delivered,
                               .postedAt = posted};
        };
        // The first is known here and has both marks already; the second is known and unmarked.
        // The third and fourth are the same new alert with different values and times, one with a
        // webhook mark and one with a desktop mark, so the list shows how duplicates within one
        // call are merged. The one for not-held has no video here.
        const std::vector<StoredAlert> put = {
            other("alerts", "2024-01-08", AlertRule::Spike, 1, 2, 1, hour(70), hour(71)),
            other("alerts", "2024-01-10", AlertRule::Spike, 3, 4, 2, hour(72), std::nullopt),
            other("alerts", "2023-12-31", AlertRule::Milestone, 123, 100000, 40, std::nullopt, hour(73)),
            other("alerts", "2023-12-31", AlertRule::Milestone, 456, 100000, 41, hour(74), std::nullopt),
            other("not-held", "2024-01-08", AlertRule::Spike, 5000, 1000, 50, std::nullopt, std::nullopt),
            other("m05", "2024-05-06", AlertRule::NewPeak, 500, 0.5, 58, std::nullopt, std::nullopt),
            other(kBadId, "\xff\xfe", AlertRule::Stall, 7, 1234.5678, 59, hour(75), hour(76)),
        };
        m_out.call("putAlerts " + std::to_string(put.size()) + " alerts");
        for (const StoredAlert& a : put) {
            m_out.line("  given video=" + literal(a.videoId) + " " + raisedText(a.alert) + " raised=" +
                       timeText(a.raisedAt) + " delivered=" + timeText(a.deliveredAt) +
                       " posted=" + timeText(a.postedAt));
        }
        const auto added = m_store.putAlerts(put);
        m_out.outcome(added);
        m_out.line("  " + std::to_string(added.value));
        // Nothing is new the second time, so the count shows whether adding is repeatable; a copy
        // that was broken off can be run again on that ground.
        count("putAlerts the same again", m_store.putAlerts(put));

        // Their desktop marks: this person's, another's, one that counts for
        // everyone; those of alerts this store does not hold left out.
        const auto mark = [](Text videoId, Text dayKey, Text rule, std::optional<Text> person, int shown) {
            return DesktopMark{.videoId = std::move(videoId),
                               .day = std::move(dayKey),
                               .rule = std::move(rule),
                               .person = std::move(person),
                               .shownAt = hour(shown)};
        };
        // One alert, the milestone of 31 December, gets marks of two persons, so marks have to be
        // kept by person as well. This store acts as me@golden, which decides how the marks show
        // in its own alert list below.
        const std::vector<DesktopMark> marks = {
            mark("alerts", "2024-01-08", "spike", "me@golden", 70),
            mark("alerts", "2024-01-10", "spike", std::nullopt, 72),
            mark("alerts", "2023-12-31", "milestone", "me@golden", 74),
            mark("alerts", "2023-12-31", "milestone", "ann@pc", 77),
            mark(kBadId, "\xff\xfe", "stall", "ann@pc", 75),
            mark("not-held", "2024-01-08", "spike", "me@golden", 50),
        };
        m_out.call("putDesktopMarks " + std::to_string(marks.size()) + " marks");
        for (const DesktopMark& m : marks) {
            m_out.line("  given video=" + literal(m.videoId) + " day=" + literal(m.day) + " rule=" + m.rule +
                       " person=" + literal(m.person) + " shown=" + timeText(m.shownAt));
        }
        count("putDesktopMarks", m_store.putDesktopMarks(marks));
        count("putDesktopMarks the same again", m_store.putDesktopMarks(marks));
        alertList("alerts all", m_store.alerts({}));
    }

    void rules() {
        m_out.heading("rule settings");
        ruleSettings("alerts");
        // The milestones are out of order and one is given twice; the read that follows shows in
        // what form they are kept.
        setRuleSettings("alerts", ruleSettingsOf({"spike=2.5", "floor=500", "stall=10", "milestones=5000,1000,5000"}));
        ruleSettings("alerts");
        setRuleSettings("unknown-id", ruleSettingsOf({"spike=6"}));
        ruleSettings("unknown-id");
        RuleSettings fine;
        // Set on the struct and not through ruleSettingsOf(), so these fractions go to the store
        // without passing the parser. The read back shows whether their digits survive.
        fine.spikeFactor = 0.04;
        fine.stallPercent = 12.345;
        setRuleSettings("alerts", fine);
        ruleSettings("alerts");
        // Off and zero are settings too and must not come back as not overridden, which is what
        // the empty settings two calls later produce.
        setRuleSettings("alerts", ruleSettingsOf({"spike=off", "stall=off", "milestones=off", "floor=0"}));
        ruleSettings("alerts");
        setRuleSettings("alerts", {});
        ruleSettings("alerts");
        // This video is watched but has no recorded day, so the rules have to be kept without any
        // analysis.
        setRuleSettings("watch-only", ruleSettingsOf({"milestones=1"}));
        ruleSettings("watch-only");
        // The settings in force when the video is recorded.
        setRuleSettings("alerts", ruleSettingsOf({"spike=4", "floor=2000000"}));
        ruleSettings("alerts");
        record({.videoId = "alerts",
                .labels = {},
                .days = playsFrom(2024, 1, 1, then(kQuietWeek, {"5000", "100", "200000", "900000", "3000000"})),
                .analysedAt = hour(80)});
    }

    void settings() {
        m_out.heading("settings");
        // Read before it is set, then set twice, so the transcript has the missing, the first and
        // the replaced value. The names used in this method are repeated in kSettingNames for the
        // dump; a new one has to be added there as well.
        setting("webhook");
        setSetting("webhook", "https://example.test/hook?key=1");
        setting("webhook");
        setSetting("webhook", "https://example.test/2");
        setting("webhook");
        // Name and value both hold a byte that is not valid UTF-8, and the name has to find its
        // own entry again.
        setSetting("名字\xff", "值\xfe");
        setting("名字\xff");
        setSetting(kRefreshSkipHoursSetting, "20");
        setting(kRefreshSkipHoursSetting);
        setSetting("temporary", "x");
        setting("temporary");
        setSetting("temporary", std::nullopt);
        setting("temporary");
        // Removing a setting that was not there is a case apart from removing temporary above; the
        // outcome shows whether it counts as a failure.
        setSetting("never-set", std::nullopt);
        setting("never-set");
        setSetting("", "an empty name");
        setting("");
    }

    // Turns whose answer does not hang on a clock: a SQLite file gives every
    // turn; a database gives a turn not taken by another program, and none
    // while another holds it.
    void refresh() {
        m_out.heading("refresh turns");
        // A second store on the same data takes the part of another program. It is closed at the
        // end of this method, before dataVersion() opens its own.
        HistoryStore second(m_address);
        const auto turn = [&](HistoryStore& store, std::string_view who, std::string_view id, std::chrono::hours skip) {
            m_out.call(std::string(who) + " beginRefresh " + literal(id) + " skipWithin " +
                       std::to_string(skip.count()) + "h");
            const auto result = store.beginRefresh(id, skip);
            m_out.outcome(result);
            m_out.turn(result.value);
        };
        const auto end = [&](HistoryStore& store, std::string_view who, std::string_view id, bool recorded) {
            m_out.call(std::string(who) + " endRefresh " + literal(id) + " recorded=" + yesNo(recorded));
            m_out.outcome(store.endRefresh(id, recorded));
        };
        turn(m_store, "first", "alerts", std::chrono::hours(0));
        // The first store still has the turn here, which is where a database and a file answer
        // differently. The first then ends it without a record, so the second can try again and in
        // turn gives it back.
        turn(second, "second", "alerts", std::chrono::hours(0));
        end(m_store, "first", "alerts", false);
        turn(second, "second", "alerts", std::chrono::hours(0));
        end(second, "second", "alerts", false);
        turn(m_store, "first", "unknown-id", kDefaultRefreshSkipHours);
        // Ends a turn as recorded although nothing was, for a video that is not stored; the next
        // line ends one that was not begun. Both show how the stores take such calls.
        end(m_store, "first", "unknown-id", true);
        end(m_store, "first", "m04", false);
    }

    // A store's own writes leave its data version; another's change it.
    void dataVersion() {
        m_out.heading("data version");
        HistoryStore other(m_address);
        // The three versions are read in this order with the writes between them, and the
        // transcript is written afterwards. The numbers may differ from run to run, so only their
        // being equal or different goes into the golden file.
        const auto before = m_store.dataVersion();
        const bool ownOk = m_store.setSetting("temporary", "y").ok() && m_store.setSetting("temporary", std::nullopt).ok();
        const auto afterOwn = m_store.dataVersion();
        // The setting is removed again after each write, so the data itself is as before and the
        // dump does not change. The second write is skipped if the first fails, and the line then
        // says no.
        const bool otherOk = other.setSetting("temporary", "z").ok() && other.setSetting("temporary", std::nullopt).ok();
        const auto afterOther = m_store.dataVersion();
        m_out.call("dataVersion, own writes, dataVersion");
        m_out.outcome(afterOwn);
        m_out.line("  writes ok=" + yesNo(ownOk && before.ok()) + " unchanged=" + yesNo(afterOwn.value == before.value));
        m_out.call("another store's writes, dataVersion");
        m_out.outcome(afterOther);
        m_out.line("  writes ok=" + yesNo(otherOk) + " changed=" + yesNo(afterOther.value != afterOwn.value));
    }

    Subject& m_s;
    HistoryStore& m_store;
    // Opened again by refresh() and dataVersion(), while m_store stays open.
    StoreAddress m_address;
    Transcript& m_out;
};

// The whole store, read through the interface only. Its alerts are named
// afresh, so that the dumps of two stores holding the same compare line by line.
void dump(Subject& subject, Transcript& out, std::string_view title) {
    HistoryStore& store = subject.store;
    subject.alertNames.clear();
    out.heading("dump: " + std::string(title));
    out.call("videos");
    const auto list = store.videos();
    out.outcome(list);
    out.videos(list.value);
    out.call("watchedVideos");
    const auto watched = store.watchedVideos();
    out.outcome(watched);
    out.videos(watched.value);

    std::vector<Text> ids;
    for (const VideoSummary& v : list.value) {
        ids.push_back(v.videoId);
    }
    // Ids that should not be listed are read like the others: deleted ones, unknown ones and the
    // empty one must give no days. no-days and never-analysed also show that nothing was left
    // behind.
    ids.insert(ids.end(), kGoneIds.begin(), kGoneIds.end());
    for (const Text& id : ids) {
        out.line("-- " + literal(id));
        out.call("days " + literal(id));
        const auto days = store.days(id);
        out.outcome(days);
        out.days(days.value);
        out.call("dayCount " + literal(id));
        const auto count = store.dayCount(id);
        out.outcome(count);
        out.line("  " + std::to_string(count.value));
        out.call("lastFetched " + literal(id));
        const auto fetched = store.lastFetched(id);
        out.outcome(fetched);
        out.line("  " + timeText(fetched.value));
        out.call("video " + literal(id));
        const auto one = store.video(id);
        out.outcome(one);
        // video() should say the same as the list. If it does, one short line stands for it; if
        // not, the whole summary is written, so a disagreement between the two queries is visible
        // in the golden file.
        const auto listed = std::ranges::find(list.value, id, &VideoSummary::videoId);
        if (!one.value) {
            out.line("  none");
        } else if (listed != list.value.end() && *listed == *one.value) {
            out.line("  as listed");
        } else {
            out.video(*one.value);
        }
        out.call("ruleSettings " + literal(id));
        const auto rules = store.ruleSettings(id);
        out.outcome(rules);
        out.line("  " + rulesText(rules.value));
    }

    const auto alertList = [&](std::string_view what, const Result<std::vector<StoredAlert>>& result) {
        out.call(what);
        out.outcome(result);
        out.alerts(subject, result.value);
    };
    // The first list names the alerts from #1 in its own order, and the lists after it refer to
    // the same alerts by those names. It must stay first, since a shorter list would number them
    // differently.
    alertList("alerts all", store.alerts({}));
    alertList("alerts raisedSince=" + timeText(hour(55)), store.alerts({.raisedSince = hour(55)}));
    alertList("pendingAlerts desktop since " + timeText(secondsAfterEpoch(0)),
              store.pendingAlerts(AlertChannel::Desktop, secondsAfterEpoch(0)));
    alertList("pendingAlerts webhook since " + timeText(secondsAfterEpoch(0)),
              store.pendingAlerts(AlertChannel::Webhook, secondsAfterEpoch(0)));
    out.call("desktopMarks");
    const auto marks = store.desktopMarks();
    out.outcome(marks);
    for (const DesktopMark& m : marks.value) {
        out.line("  video=" + literal(m.videoId) + " day=" + literal(m.day) + " rule=" + literal(m.rule) +
                 " person=" + literal(m.person) + " shown=" + timeText(m.shownAt));
    }
    // Asks for fixed names, among them one that was removed and one that was not set, so a copy
    // that invents or loses a setting shows.
    for (const Text& name : kSettingNames) {
        out.call("setting " + literal(name));
        const auto value = store.setting(name);
        out.outcome(value);
        out.line("  " + literal(value.value));
    }
    out.call("integrityCheck");
    const auto check = store.integrityCheck();
    out.outcome(check);
    out.line("  " + literal(check.value));
}

void copyInto(Subject& source, Subject& target, Transcript& out, std::string_view what) {
    out.call("copyHistory " + std::string(what));
    // Only the target is meant to change; the summary counts what was done to it. The caller dumps
    // the target afterwards, so the counts can be held against what it then holds.
    const Result<CopySummary> result = copyHistory(source.store, target.store);
    out.outcome(result);
    out.copied(result.value);
}

// --- The comparison with the golden file ---

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Where the two texts part, with a few lines of each around it.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> want = linesOf(expected);
    const std::vector<std::string> got = linesOf(actual);
    std::size_t at = 0;
    // Stops at the first unequal line or at the end of the shorter text. If one text is the
    // beginning of the other, only the longer one has lines left to print below.
    while (at < want.size() && at < got.size() && want[at] == got[at]) {
        ++at;
    }
    constexpr std::size_t kContext = 3;
    std::ostringstream text;
    text << "first difference at line " << at + 1 << " (golden " << want.size() << " lines, actual " << got.size()
         << " lines)\n";
    for (std::size_t i = at > kContext ? at - kContext : 0; i < at; ++i) {
        text << "  " << want[i] << "\n";
    }
    for (std::size_t i = at; i < std::min(want.size(), at + kContext + 1); ++i) {
        text << "- " << want[i] << "\n";
    }
    for (std::size_t i = at; i < std::min(got.size(), at + kContext + 1); ++i) {
        text << "+ " << got[i] << "\n";
    }
    return text.str();
}

void compareWithGolden(const std::string& actual, const std::string& name) {
    const fs::path golden = fs::path(TREVOLAN_GOLDEN_DIR) / name;
    const char* write = std::getenv("TREVOLAN_GOLDEN_WRITE");
    if (write != nullptr && std::string_view(write) == "1") {
        trevolan::test::writeFile(golden, actual);
        // FAIL returns from this function, so the comparison below does not run; this is also why
        // the function returns void. The failure keeps a run that only rewrites the files from
        // passing as a test.
        FAIL() << "TREVOLAN_GOLDEN_WRITE=1: wrote " << golden << " from today's answers; review its diff, "
               << "and run the test without TREVOLAN_GOLDEN_WRITE";
    }
    // Stays empty if there is no golden file. The transcript is not empty, so the texts then
    // differ and the message says that the file is missing.
    std::string expected;
    if (fs::exists(golden)) {
        expected = trevolan::test::readFile(golden);
    }
    // The answers of a run that differed, beside the test; gone once they match.
    const fs::path written = fs::absolute(fs::current_path() / ("store_golden_test-" + name));
    // Removed before the comparison, so the file of an earlier failed run does not stay behind
    // after a run that matches. Removing a file that is not there is no error.
    fs::remove(written);
    if (expected != actual) {
        trevolan::test::writeFile(written, actual);
        FAIL() << "the store's answers differ from " << golden << "; they are written to " << written << "\n"
               << (fs::exists(golden) ? firstDifference(expected, actual) : std::string("the golden file is missing"));
    }
}

// --- The tests ---

class StoreGoldenTest : public ::testing::TestWithParam<Kind> {};

// What a SQLite store answers when it cannot be used: a folder that cannot
// be made, and a file that is no SQLite database, left as it is or set
// aside with a notice.
void sqliteFailures(const fs::path& folder, Transcript& out) {
    out.heading("failures");
    // A plain file stands where the store would need a folder, so the path cannot be made on any
    // system or by any user.
    trevolan::test::writeFile(folder / "a-file", "not a folder");
    HistoryStore noFolder(folder / "a-file" / "history.sqlite3");
    out.call("open in a folder that is a file");
    out.outcome(noFolder.open());
    out.call("days \"x\" in a folder that is a file");
    // Asked without regard to the failed open(), to show that an operation reports the failure
    // itself and does not answer with an empty list.
    out.outcome(noFolder.days("x"));

    trevolan::test::writeFile(folder / "garbage.sqlite3", std::string(4096, 'g'));
    HistoryStore left(folder / "garbage.sqlite3");
    out.call("open a file that is no database");
    out.outcome(left.open());
    out.line("  file kept=" + yesNo(fs::exists(folder / "garbage.sqlite3")));

    // The same file once more, now with permission to set it aside. The fixed clock keeps whatever
    // the store derives from the time the same in each run, which matters because the names in the
    // folder are listed below.
    HistoryStore setAside(folder / "garbage.sqlite3",
                          StoreOptions{.clock = [] { return hour(100); }, .setAsideDamaged = true});
    out.call("record into a file that is no database, set aside");
    const auto recorded = setAside.record(
        {.videoId = "v", .labels = {}, .days = playsFrom(2024, 1, 1, {"1"}), .analysedAt = hour(100)});
    out.outcome(recorded);
    out.summary(recorded.value);
    // SQLite's own -wal and -shm files left out.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with("-wal") && !name.ends_with("-shm")) {
            names.push_back(name);
        }
    }
    // A directory iterator gives its entries in no fixed order, so they are sorted before they go
    // into the transcript.
    std::ranges::sort(names);
    out.line("  folder holds:");
    for (const std::string& name : names) {
        out.line("    " + literal(name));
    }
}

TEST_P(StoreGoldenTest, AnswersAsTheGoldenFileSays) {
    Transcript out;
    // Declared before the stores, so it is destroyed after them and the folder is still there when
    // they close their files.
    trevolan::test::TempDir dir;
    if (GetParam() == Kind::Sqlite) {
        // Called before the scenario starts, since its first step already writes the path.
        out.hide(dir.path().string(), "<folder>");
        const fs::path file = dir / "history.sqlite3";
        Subject subject{HistoryStore(file, kAsMe), {}};
        out.line("store: SQLite file");
        Scenario(subject, file, out).run();
        dump(subject, out, "the scenario's file");
        // A folder of its own, so that the listing of names at the end of sqliteFailures() does
        // not include the scenario's file.
        trevolan::test::TempDir failures;
        out.hide(failures.path().string(), "<failures folder>");
        sqliteFailures(failures.path(), out);
        compareWithGolden(out.text(), "sqlite.txt");
        return;
    }

    TREVOLAN_POSTGRES_SERVER(server);
    out.hide(server->folder().string(), "<server folder>");
    // The port is hidden together with the word before it. Hiding the digits alone could also
    // change a count or a time that contains them.
    out.hide("端口 " + std::to_string(server->port()), "端口 <port>");
    // A new database of the server, its name hidden by its part in the test.
    const auto database = [&](const std::string& part) {
        // The name is registered when the database is made, before a store can mention it. Each
        // database has its own placeholder, so a message about the wrong one would still be
        // noticed.
        const std::string name = server->newDatabase();
        out.hide("数据库 " + name, "数据库 <" + part + ">");
        return PostgresAddress{server->socketAddress(name)};
    };
    const PostgresAddress address = database("database");
    Subject subject{HistoryStore(address, kAsMe), {}};
    out.line("store: PostgreSQL database");
    Scenario(subject, address, out).run();
    dump(subject, out, "the scenario's database");

    out.heading("failures");
    // A name for which newDatabase() was not called; the open and the read after it show the same
    // failure from two sides.
    HistoryStore missing(PostgresAddress{server->socketAddress("no_such_database")});
    out.call("open a database that does not exist");
    out.outcome(missing.open());
    out.call("days \"x\" in a database that does not exist");
    out.outcome(missing.days("x"));

    // Copies both ways: the same scenario in a SQLite file copied into a new
    // database, that database into a new SQLite file, each twice; then the
    // scenario's database merged into that file, and the file into the
    // scenario's database.
    out.heading("copies");
    // Takes the answers of the scenario that only fills the source file. They are not compared
    // here, because the SQLite run of this test compares them with sqlite.txt.
    Transcript discarded;
    const fs::path sourceFile = dir / "source.sqlite3";
    Subject source{HistoryStore(sourceFile, kAsMe), {}};
    Scenario(source, sourceFile, discarded).run();
    Subject copied{HistoryStore(database("copy database"), kAsMe), {}};
    copyInto(source, copied, out, "the scenario's SQLite file -> a new database");
    // The second copy meets its own result. Its counts show what is new, replaced or kept when
    // source and target agree, and the dump after it would show alerts or days that were doubled.
    copyInto(source, copied, out, "the scenario's SQLite file -> that database, again");
    dump(copied, out, "the database copied from the SQLite file");

    // The return trip: a difference between this dump and the one above points to something that
    // only one kind of store can hold. The dumps name their alerts afresh, so they can be compared
    // line by line.
    Subject back{HistoryStore(dir / "back.sqlite3", kAsMe), {}};
    copyInto(copied, back, out, "that database -> a new SQLite file");
    copyInto(copied, back, out, "that database -> that SQLite file, again");
    dump(back, out, "the SQLite file copied from that database");

    // Here both sides already hold the same videos from separate runs of the scenario, so this is
    // a merge and not a first copy, with days that differ between the two.
    copyInto(subject, back, out, "the scenario's database -> that SQLite file");
    dump(back, out, "that SQLite file with the scenario's database merged in");
    copyInto(source, subject, out, "the scenario's SQLite file -> the scenario's database");
    // This video was recorded once with an earlier time, where a file and a database keep
    // different days. Reading its days after the merge shows which side's version the database has
    // in the end.
    out.call("days \"dates\" of the scenario's database");
    const auto dates = subject.store.days("dates");
    out.outcome(dates);
    out.days(dates.value);

    compareWithGolden(out.text(), "postgres.txt");
}

// The store's name becomes the end of the test's name, so one store can be run by a filter.
// GoogleTest requires such names to be unique and to consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(store_golden_test, StoreGoldenTest, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const ::testing::TestParamInfo<Kind>& param) { return test::nameOf(param.param); });

}  // namespace
}  // namespace trevolan::history
