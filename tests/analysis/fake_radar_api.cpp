/*
 * Answers HTTP requests on a loopback socket with JSON built from videos held in memory. The
 * server's handler passes each request to answer(), which takes the request line apart, chooses an
 * endpoint by path and builds the body from the videos or the short links. The first matching
 * fault may then change that answer or withhold it. One mutex guards the videos, faults and short
 * links, which a test can change while requests are being served. The delay and the count of
 * cleared faults are atomic and are read without it.
 */
#include "tests/analysis/fake_radar_api.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "analysis/json_writer.h"

namespace trevolan::analysis::test {

using http::test::httpResponse;
using http::test::RawServer;
using http::test::requestLineOf;

namespace {

const std::string kApiPath = "/creative_radar_api/v1/douyin/";

// The value of a query parameter as it stands in the target, if the target has it.
std::optional<std::string> parameter(const std::string& query, const std::string& name) {
    std::size_t at = 0;
    // The last pair has no '&' after it, so min() ends it at the end of the query. In
    // "item_id=7&period_type=30" the pairs are [0, 9) and [10, 24); at then becomes 25, past the
    // size of 24, and the loop ends.
    while (at <= query.size()) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        // The "=" belongs to the match, so a longer name that begins the same is passed over. The
        // first match wins, and its value is not percent-decoded.
        if (pair.starts_with(name + "=")) {
            return pair.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return std::nullopt;
}

std::string statusLine(int status) {
    switch (status) {
    case 200:
        return "200 OK";
    case 302:
        return "302 Found";
    case 404:
        return "404 Not Found";
    case 500:
        return "500 Internal Server Error";
    case 503:
        return "503 Service Unavailable";
    default:
        return std::to_string(status) + " Error";
    }
}

}  // namespace

// Members are initialized in the order the class declares them, so m_server, declared last, starts
// when everything the handler reaches through this exists.
FakeRadarApi::FakeRadarApi(std::map<std::string, Video> videos)
    : m_videos(std::move(videos)), m_server([this](RawServer&, int socket, const std::string& request) {
          answer(socket, request);
      }) {}

void FakeRadarApi::setVideos(std::map<std::string, Video> videos) {
    std::lock_guard lock(m_mutex);
    m_videos = std::move(videos);
}

void FakeRadarApi::setVideo(const std::string& id, Video video) {
    std::lock_guard lock(m_mutex);
    m_videos[id] = std::move(video);
}

void FakeRadarApi::addFault(Fault fault, Where where) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back({std::move(fault), std::move(where)});
}

void FakeRadarApi::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
    // A stalled request holds its own copy of the fault, so emptying the list does not release it;
    // the change of this count does.
    ++m_faultsCleared;
}

void FakeRadarApi::addShortLink(std::string path, std::string sharePage, std::optional<std::string> location) {
    std::lock_guard lock(m_mutex);
    m_shortLinks.push_back({std::move(path), std::move(sharePage), std::move(location)});
}

std::vector<std::string> FakeRadarApi::requestLines() const {
    std::vector<std::string> lines;
    for (const std::string& request : m_server.requests()) {
        lines.push_back(requestLineOf(request));
    }
    return lines;
}

std::string FakeRadarApi::infoBody(const Video* video) {
    JsonWriter json;
    json.beginObject().key("data");
    if (video == nullptr) {
        json.null();
    } else {
        const Labels& labels = video->labels;
        json.beginObject()
            .key("item_title")
            .string(labels.title)
            .key("author_nickname")
            .string(labels.author)
            .key("create_time")
            .count(labels.publishTime)
            .key("first_level_label_name")
            .string(labels.category)
            .key("music_author_name")
            .string(labels.musicAuthor)
            .key("music_title")
            .string(labels.musicTitle)
            .endObject();
    }
    return json.endObject().take();
}

std::string FakeRadarApi::trendBody(const Video* video, int period) {
    JsonWriter json;
    json.beginObject().key("data").beginArray();
    if (video != nullptr) {
        const std::vector<Day>& days = video->days;
        // For two days, period 1 starts at 2 - 1 = 1, period 0 at 2, which writes none, and period
        // 30 at 0. Comparing before subtracting keeps the unsigned difference from wrapping, and a
        // negative period counts as 0.
        const std::size_t first =
            video->lastDaysOfPeriod && static_cast<std::size_t>(std::max(period, 0)) < days.size()
                ? days.size() - static_cast<std::size_t>(std::max(period, 0))
                : 0;
        for (std::size_t d = first; d < days.size(); ++d) {
            json.beginObject().key("date").string(days[d].date);
            for (std::size_t m = 0; m < kMetrics.size(); ++m) {
                json.key(kMetrics[m].key);
                // d is the index in the whole list, so a quoted count stays with its day when the
                // period cuts earlier ones.
                const bool quoted = std::find(video->quotedCounts.begin(), video->quotedCounts.end(),
                                              std::pair{d, m}) != video->quotedCounts.end();
                if (quoted) {
                    json.string(days[d].counts[m].given);
                } else {
                    json.count(days[d].counts[m].given);
                }
            }
            json.endObject();
        }
    }
    return json.endArray().endObject().take();
}

std::string FakeRadarApi::infoLine(const std::string& id) {
    return "GET " + kApiPath + "info?item_id=" + id + " HTTP/1.1";
}

std::string FakeRadarApi::trendLine(const std::string& id, int period) {
    return "GET " + kApiPath + "trend?item_id=" + id + "&period_type=" + std::to_string(period) + " HTTP/1.1";
}

// Takes no lock itself, so the caller must hold m_mutex. The fault is returned as a copy, which
// stays valid after the lock is released.
std::optional<FakeRadarApi::Fault> FakeRadarApi::faultFor(const std::string& id, Endpoint endpoint) const {
    for (const Rule& rule : m_faults) {
        if ((!rule.where.id || *rule.where.id == id) && (!rule.where.endpoint || *rule.where.endpoint == endpoint)) {
            return rule.fault;
        }
    }
    return std::nullopt;
}

void FakeRadarApi::answer(int socket, const std::string& request) {
    // Read before the fault is looked up. Read afterwards, it could miss a clearFaults() between
    // the two, and the stall would outlast the clearing.
    const int cleared = m_faultsCleared;
    // The wait comes before the lock, so other requests and the setters are not held up by it.
    if (const auto delay = m_delay.load(); delay.count() > 0) {
        std::this_thread::sleep_for(delay);
    }
    // "GET <target> HTTP/1.1"
    const std::string line = requestLineOf(request);
    const std::size_t targetStart = line.find(' ') + 1;
    const std::string target = line.substr(targetStart, line.rfind(' ') - targetStart);
    const std::size_t queryAt = target.find('?');
    const std::string path = target.substr(0, queryAt);
    const std::string query = queryAt == std::string::npos ? std::string() : target.substr(queryAt + 1);
    // Any path other than the two API ones is treated as a short link and gets a 404 if none was
    // added for it.
    const Endpoint endpoint = path == kApiPath + "info"    ? Endpoint::Info
                              : path == kApiPath + "trend" ? Endpoint::Trend
                                                           : Endpoint::ShortLink;
    const std::string id = parameter(query, "item_id").value_or("");

    int status = 200;
    std::vector<std::string> headers{"Content-Type: application/json"};
    std::string body;
    std::optional<Fault> fault;
    {
        // Held until the body is built, because video points into m_videos and setVideos() would
        // destroy what it points at.
        std::lock_guard lock(m_mutex);
        fault = faultFor(id, endpoint);
        const auto found = m_videos.find(id);
        const Video* video = found == m_videos.end() ? nullptr : &found->second;
        if (endpoint == Endpoint::Info) {
            body = infoBody(video);
        } else if (endpoint == Endpoint::Trend) {
            // A missing or non-numeric period becomes 0, which gives no days when lastDaysOfPeriod
            // is set.
            body = trendBody(video, std::atoi(parameter(query, "period_type").value_or("0").c_str()));
        } else {
            const auto link = std::find_if(m_shortLinks.begin(), m_shortLinks.end(),
                                           [&](const ShortLink& l) { return l.path == path; });
            if (link == m_shortLinks.end()) {
                status = 404;
                headers = {};
            } else {
                status = 302;
                headers = {};
                if (link->location) {
                    headers.push_back("Location: " + m_server.url(*link->location));
                }
                body = "<html><a href=\"" + link->sharePage + "\">Found</a></html>";
            }
        }
    }
    // Handled after the lock is released: a stall that held the mutex would block the
    // clearFaults() meant to end it.
    if (fault) {
        if (fault->stall.value_or(false)) {
            while (m_faultsCleared == cleared && !m_server.stopping()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return;  // the connection closes without an answer
        }
        status = fault->status.value_or(status);
        body = fault->body.value_or(body);
        if (fault->contentType) {
            // Replaces the whole list, so a redirect loses its Location header too.
            headers = {"Content-Type: " + *fault->contentType};
        }
    }
    RawServer::sendAll(socket, httpResponse(statusLine(status), headers, body));
}

}  // namespace trevolan::analysis::test
