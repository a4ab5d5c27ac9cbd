#include "analysis/analysis_outcome.h"

namespace trevolan::analysis {
Text networkCauseText(http::NetworkCause cause) {
    switch (cause) {
    case http::NetworkCause::NameNotResolved:
        return "域名解析失败";
    case http::NetworkCause::ConnectionRefused:
        return "连接被拒绝";
    case http::NetworkCause::TimedOut:
        return "连接超时";
    case http::NetworkCause::TlsFailed:
        return "TLS 握手或证书校验失败";
    case http::NetworkCause::Unknown:
        break;
    }
    return "网络错误";
}

Text queryFailureText(const QueryOutcome& query) {
    switch (query.result) {
    case QueryResult::Unreachable:
        return "无法连接数据接口：" + networkCauseText(query.exchange.cause) + "，请检查网络连接后再试";
    case QueryResult::HttpError:
        return "数据接口返回错误状态 HTTP " + std::to_string(query.status) + "，请稍后再试";
    case QueryResult::NotJson:
        return "数据接口的回答不是 JSON，请稍后再试";
    case QueryResult::NoFigures:
    case QueryResult::Answered:
        break;
    }
    return "数据接口没有这个视频的数据：只能分析热度比较高的视频，最近1天发布的视频也无法查询";
}

}  // namespace trevolan::analysis
