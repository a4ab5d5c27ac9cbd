#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/dates.h"
#include "history/history_types.h"
#include "history/store_problem.h"

namespace trevolan::history {

// The types of the layout's columns, which both databases keep in their own
// way: a time is whole seconds since 1970 (SQLite's INTEGER, PostgreSQL's
// timestamptz), a date a calendar day (ISO "YYYY-MM-DD" text, date), a
// boolean 0 or 1 (INTEGER, boolean).
enum class SqlType { Integer, Real, Boolean, Utf8, Time, Date };

// A day that is no calendar date is kept under this date, after every real
// one ('infinity' in both databases), with its text beside it.
inline constexpr std::int64_t kUndatedDay = INT32_MAX;

// The parameters of one statement, $1, $2, … in the order added; each is
// bound as a value of its type, never written into the SQL. Texts are kept as
// valid UTF-8 (see storedText).
class SqlParams {
public:
    struct Param {
        SqlType type = SqlType::Integer;
        bool null = true;
        std::int64_t integer = 0;  // Integer, Boolean; Time in seconds; Date in days since 1970
        double real = 0;
        Text text;
    };

    SqlParams& integer(std::int64_t value) { return add({.type = SqlType::Integer, .null = false, .integer = value}); }
    SqlParams& real(double value) { return add({.type = SqlType::Real, .null = false, .real = value}); }
    SqlParams& boolean(bool value) { return add({.type = SqlType::Boolean, .null = false, .integer = value ? 1 : 0}); }
    SqlParams& text(std::string_view value);
    SqlParams& time(TimePoint value);
    // A calendar day, or kUndatedDay.
    SqlParams& date(std::int64_t daysSince1970) {
        return add({.type = SqlType::Date, .null = false, .integer = daysSince1970});
    }
    SqlParams& null(SqlType type) { return add({.type = type}); }
    SqlParams& optionalInteger(const std::optional<std::int64_t>& value) {
        return value ? integer(*value) : null(SqlType::Integer);
    }
    SqlParams& optionalReal(const std::optional<double>& value) { return value ? real(*value) : null(SqlType::Real); }
    SqlParams& optionalText(const std::optional<std::string_view>& value) {
        return value ? text(*value) : null(SqlType::Utf8);
    }
    SqlParams& optionalTime(const std::optional<TimePoint>& value) {
        return value ? time(*value) : null(SqlType::Time);
    }

    const std::vector<Param>& params() const { return m_params; }

private:
    SqlParams& add(Param param) {
        m_params.push_back(std::move(param));
        return *this;
    }

    std::vector<Param> m_params;
};

// The longest text read from a store: a longer one (only a planted row holds
// one) is cut there with "…", so that stored data cannot make the program
// hold more than this per text.
inline constexpr std::size_t kLongestStoredText = 64 * 1024;

// One row of an answer, read by column index as the layout's types.
class SqlRow {
public:
    virtual ~SqlRow() = default;
    virtual bool isNull(int column) const = 0;
    // Integer and boolean columns (0 for NULL).
    virtual std::int64_t integer(int column) const = 0;
    virtual double real(int column) const = 0;
    // The bytes of a text column ("" for NULL); integers in decimal. Cut to
    // kLongestStoredText (see cutText).
    virtual Text text(int column) const = 0;
    // A time column in seconds since 1970.
    virtual std::int64_t seconds(int column) const = 0;
    // A date column in days since 1970: kUndatedDay for 'infinity', none for
    // NULL or anything that is no date.
    virtual std::optional<std::int64_t> date(int column) const = 0;

    std::optional<std::int64_t> optionalInteger(int column) const {
        return isNull(column) ? std::nullopt : std::optional<std::int64_t>(integer(column));
    }
    std::optional<double> optionalReal(int column) const {
        return isNull(column) ? std::nullopt : std::optional<double>(real(column));
    }
    std::optional<Text> optionalText(int column) const {
        return isNull(column) ? std::nullopt : std::optional<Text>(text(column));
    }
    // A time, or none for NULL; one the program's clock cannot hold sets
    // `inRange` false and gives the epoch.
    std::optional<TimePoint> optionalTime(int column, bool& inRange) const;
    TimePoint time(int column, bool& inRange) const;
};

// What the two databases' SQL says differently, beside each statement that
// is written once.
struct Dialect {
    // Ends the day upsert's DO UPDATE: a day fetched again replaces the stored
    // one only when fetched as late or later (a team's database, where a slow
    // program must not put back an older figure), or always (one person's file).
    std::string_view laterFetchWins;
    // Days in one INSERT, within the parameters a statement may have.
    std::size_t daysPerStatement = 1;
    // Ends a SELECT of one row that the transaction is about to change, to
    // lock it where rows are locked (a file's write transaction locks it all).
    std::string_view lockRow;
};

// An open store, whatever keeps it: the program's statements with $1, $2, …
// parameters, the same text for both databases, and transactions. Every call
// answers with the problem it met, sorted by what the user can do about it.
class StoreDriver {
public:
    using RowFn = std::function<void(const SqlRow&)>;

    virtual ~StoreDriver() = default;

    // Runs one statement; `row` takes each row of its answer, and `changed`
    // (when given) the rows an INSERT, UPDATE or DELETE changed.
    virtual std::optional<Problem> query(std::string_view sql, const SqlParams& params, const RowFn& row,
                                         int* changed = nullptr) = 0;
    std::optional<Problem> run(std::string_view sql, const SqlParams& params = {}, int* changed = nullptr) {
        return query(sql, params, {}, changed);
    }
    // The program's own SQL text of one or more statements without parameters.
    virtual std::optional<Problem> execute(const char* script) = 0;
    // Runs `body` in one write transaction, rolled back when anything fails.
    virtual std::optional<Problem> inTransaction(const std::function<std::optional<Problem>()>& body) = 0;

    virtual const Dialect& dialect() const = 0;

    // Whether a text read since the last call was cut to kLongestStoredText.
    bool takeCutTexts() { return std::exchange(m_cutTexts, false); }

protected:
    // A text read from a row, cut to kLongestStoredText at a character's
    // start with "…" after it when longer; noted for takeCutTexts.
    Text cutText(Text text) const;

private:
    mutable bool m_cutTexts = false;
};

// A text as the store keeps it: valid UTF-8 without NUL, since PostgreSQL's
// text takes nothing else. Every invalid sequence and every NUL becomes
// U+FFFD; valid text is unchanged.
Text storedText(std::string_view text);

// SQL with $1, $2, … as SQLite reads it: ?1, ?2, … (outside quoted texts).
std::string sqliteParameters(std::string_view sql);

}  // namespace trevolan::history
