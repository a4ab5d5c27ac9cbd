#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/day.h"
#include "tests/http/loopback_server.h"

namespace trevolan::analysis::test {

// The creative-radar API on loopback, serving videos given as data: the info
// answer of a known video holds its labels, its trend answer its days, and an
// unknown video has no figures ({"data":null} and {"data":[]}). The answers
// are written with JsonWriter. It records every request, and can be told to
// answer some requests with an error status, a body that is not the API's
// JSON, or not at all, and to answer a short link with a redirect page.
//
// It lives with the analysis tests because it writes the API's JSON with
// analysis::JsonWriter and takes analysis::Day, and serves with tests/http's
// RawServer; every suite that talks to the API is at this level or above.
class FakeRadarApi {
public:
    // The six labels as the info answer gives them.
    struct Labels {
        Text title;
        Text author;
        Text publishTime;  // a number in the answer when it is a JSON number
        Text category;
        Text musicAuthor;
        Text musicTitle;
    };

    struct Video {
        Labels labels;
        std::vector<Day> days;  // oldest first; counts are numbers where their text is a JSON number
        // Counts written as JSON strings, as the API sometimes sends them: (day index, metric index).
        std::vector<std::pair<std::size_t, std::size_t>> quotedCounts;
        // The trend over period N gives only the last N days, as the API's
        // does; otherwise every day, whatever the period.
        bool lastDaysOfPeriod = false;
    };

    enum class Endpoint { Info, Trend, ShortLink };

    // Which requests a fault applies to: all of them unless narrowed.
    struct Where {
        std::optional<std::string> id;  // item_id, as it stands in the request line
        std::optional<Endpoint> endpoint;
    };

    // How a request goes wrong. A stalled request is held until the faults
    // are cleared or the server stops, and then closed without an answer.
    struct Fault {
        std::optional<int> status;              // this status in place of 200
        std::optional<std::string> body;        // this body in place of the API's JSON
        std::optional<std::string> contentType; // in place of application/json
        std::optional<bool> stall;
    };

    explicit FakeRadarApi(std::map<std::string, Video> videos = {});

    // Replaces the videos served from the next request on.
    void setVideos(std::map<std::string, Video> videos);
    void setVideo(const std::string& id, Video video);

    // The first fault added that matches a request decides how it goes wrong.
    void addFault(Fault fault, Where where = {});
    // Lifts every fault, and lets go of stalled requests.
    void clearFaults();

    // A wait before every answer, to keep a caller waiting.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }

    // Answers a GET of `path` with a 302 whose page names `sharePage`, and
    // with a Location header when `location` is given (a path on this server).
    void addShortLink(std::string path, std::string sharePage, std::optional<std::string> location = std::nullopt);

    std::string origin() const { return m_server.url(""); }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(m_server.port()); }
    std::string url(const std::string& path) const { return m_server.url(path); }
    int port() const { return m_server.port(); }

    // Every request as received, and their request lines, in order.
    std::vector<std::string> requests() const { return m_server.requests(); }
    std::vector<std::string> requestLines() const;

    // The answers' bodies, for servers of other kinds (TLS) that serve the
    // same videos; nullptr stands for an unknown video.
    static std::string infoBody(const Video* video);
    static std::string trendBody(const Video* video, int period);

    // The request lines the API gets for a video's info and trend.
    static std::string infoLine(const std::string& id);
    static std::string trendLine(const std::string& id, int period);

private:
    struct Rule {
        Fault fault;
        Where where;
    };
    struct ShortLink {
        std::string path;
        std::string sharePage;
        std::optional<std::string> location;
    };

    void answer(int socket, const std::string& request);
    std::optional<Fault> faultFor(const std::string& id, Endpoint endpoint) const;

    mutable std::mutex m_mutex;
    std::map<std::string, Video> m_videos;
    std::vector<Rule> m_faults;
    std::vector<ShortLink> m_shortLinks;
    std::atomic<int> m_faultsCleared{0};
    std::atomic<std::chrono::milliseconds> m_delay{std::chrono::milliseconds(0)};
    http::test::RawServer m_server;  // last: it stops before the rest goes
};

}  // namespace trevolan::analysis::test
