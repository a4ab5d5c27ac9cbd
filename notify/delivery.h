#pragma once

#include "text/text_types.h"

namespace trevolan::notify {

// How one attempt to deliver an alert went. Everything but Delivered leaves
// the alert undelivered, to be tried again at the next evaluation.
enum class DeliveryStatus {
    Delivered,
    NoBus,      // no session bus to reach, or it does not answer
    NoService,  // the bus is there, but nothing on it shows notifications
    Failed,     // the call went out and failed (an error, no answer in time, a refusing server)
    Refused,    // the destination may not be used (a webhook that is not HTTPS); trying again will not help
};

// The status and one line for the user, in Chinese, that says what happened.
struct DeliveryResult {
    DeliveryStatus status = DeliveryStatus::Failed;
    text::Text line;

    bool delivered() const { return status == DeliveryStatus::Delivered; }
};

// The status's name in English, for logs and test output.
const char* statusName(DeliveryStatus status);

}  // namespace trevolan::notify
