#pragma once

#include <string>
#include <utility>

namespace trevolan::http {

// Why a call of the HTTP platform layers failed. Connection-level failures
// (name resolution, connect, TLS handshake, certificate) are kept apart from a
// server that never answers and from a response that breaks off mid-way.
enum class ErrorCode {
    None,
    InvalidArgument,  // a value the call refuses (bad header, bad proxy, bad URL)
    InvalidState,     // the call came at the wrong moment (e.g. send before open)
    NotSupported,     // libcurl lacks something the call needs
    ConnectFailed,    // resolve, connect, TLS or certificate failure, or the request could not be sent
    NoResponse,       // the request went out but no response headers came (incl. time-out)
    ReceiveFailed,    // the body broke off or timed out after the headers
    BodyTooLarge,     // the body grew past the limit the caller set; the exchange was stopped
    Cancelled,        // the caller's cancel hook asked the exchange to stop
    Internal,         // libcurl refused an option or ran out of memory
};

// How far an exchange got.
enum class TransferStage {
    Connecting,       // the request is not all out: resolving, connecting, TLS, sending
    AwaitingHeaders,  // the request is out, the response's headers are not all in
    ReceivingBody,    // the response's headers are in
};

// The code of a failure by how far the exchange got: before the request was
// out a connection failure, before the headers a missing answer, after them a
// broken body.
constexpr ErrorCode failureCodeAt(TransferStage stage) {
    switch (stage) {
    case TransferStage::Connecting:
        return ErrorCode::ConnectFailed;
    case TransferStage::AwaitingHeaders:
        return ErrorCode::NoResponse;
    case TransferStage::ReceivingBody:
        break;
    }
    return ErrorCode::ReceiveFailed;
}

// What kept an exchange from getting through, where libcurl or the idle
// limits tell it; Unknown for every other failure.
enum class NetworkCause {
    Unknown,
    NameNotResolved,    // DNS gave no address for the host
    ConnectionRefused,  // the host answered the connection attempt with a refusal
    TimedOut,           // connecting, sending or waiting for the answer took too long
    TlsFailed,          // the TLS handshake or the certificate check failed
};

// The outcome of one call: success, or a code with a short English message
// for logs and tests. Never thrown.
struct CallResult {
    ErrorCode code = ErrorCode::None;
    std::string message;
    NetworkCause cause = NetworkCause::Unknown;

    bool ok() const { return code == ErrorCode::None; }
    explicit operator bool() const { return ok(); }

    static CallResult success() { return {}; }
    static CallResult failure(ErrorCode errorCode, std::string why) { return {errorCode, std::move(why)}; }
    // A value the call refuses (ErrorCode::InvalidArgument).
    static CallResult refused(std::string why) { return failure(ErrorCode::InvalidArgument, std::move(why)); }

    // The same failure under the code of a later step; message and cause stay.
    CallResult withCode(ErrorCode errorCode) const {
        CallResult same = *this;
        same.code = errorCode;
        return same;
    }
};

}  // namespace trevolan::http
