#include "notify/desktop_notification.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "notify/message_text.h"

namespace trevolan::notify {
namespace {

constexpr std::chrono::milliseconds kDefaultTimeout{5000};
// Far beyond any use, short enough that the deadline never overflows the clock.
constexpr std::chrono::milliseconds kLongestTimeout = std::chrono::hours(24);

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// The bus is closed without flushing: a flush waits for a bus that may never answer.
struct BusClose {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

DeliveryResult result(DeliveryStatus status) {
    switch (status) {
    case DeliveryStatus::Delivered:
        return {status, "提醒已作为桌面通知发出"};
    case DeliveryStatus::NoBus:
        return {status, "没有桌面会话总线，提醒留待下次发送"};
    case DeliveryStatus::NoService:
        return {status, "桌面没有通知服务，提醒留待下次发送"};
    case DeliveryStatus::Failed:
    case DeliveryStatus::Refused:
        break;
    }
    return {DeliveryStatus::Failed, "桌面通知未能发出，提醒留待下次发送"};
}

// A connection to the given bus, or the session bus; started, not yet known to
// answer (sd-bus connects at once and says hello to the bus asynchronously).
Bus openBus(const std::optional<text::Text>& address) {
    sd_bus* raw = nullptr;
    if (!address) {
        if (sd_bus_open_user(&raw) < 0) {
            return nullptr;
        }
        return Bus(raw);
    }
    if (sd_bus_new(&raw) < 0) {
        return nullptr;
    }
    Bus bus(raw);
    if (sd_bus_set_address(bus.get(), address->c_str()) < 0 || sd_bus_set_bus_client(bus.get(), 1) < 0 ||
        sd_bus_start(bus.get()) < 0) {
        return nullptr;
    }
    return bus;
}

Message methodCall(sd_bus* bus, const char* member) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, kService, kPath, kInterface, member) < 0) {
        return nullptr;
    }
    return Message(raw);
}

// The Notify call, its arguments in the order of the signature "susssasa{sv}i".
Message notifyCall(sd_bus* bus, const DesktopNotice& notice, bool bodyMarkup) {
    Message message = methodCall(bus, "Notify");
    if (!message) {
        return nullptr;
    }
    const text::Text appName = validUtf8(notice.appName);
    const text::Text icon = validUtf8(notice.iconName.value_or(""));
    const text::Text summary = oneLine(notice.summary, kSummaryCharacters);
    const text::Text plainBody = cutToCharacters(notice.body, kBodyCharacters);
    const text::Text body = bodyMarkup ? markupEscaped(plainBody) : plainBody;
    // The server's expiry in ms: -1 is the server's default.
    const std::int32_t expire = -1;
    const std::uint32_t replacesId = 0;
    if (sd_bus_message_append(message.get(), "susss", appName.c_str(), replacesId, icon.c_str(), summary.c_str(),
                              body.c_str()) < 0 ||
        sd_bus_message_append(message.get(), "as", 0) < 0 ||
        sd_bus_message_open_container(message.get(), 'a', "{sv}") < 0 ||
        sd_bus_message_append(message.get(), "{sv}", "urgency", "y", std::uint8_t{1}) < 0 ||
        sd_bus_message_close_container(message.get()) < 0 || sd_bus_message_append(message.get(), "i", expire) < 0) {
        return nullptr;
    }
    return message;
}

// What became of a call, filled in by its reply handler: Delivered for an
// answer that is no error, with the answer kept.
struct Outcome {
    bool answered = false;
    DeliveryStatus status = DeliveryStatus::Failed;
    Message reply;
};

int onReply(sd_bus_message* reply, void* userdata, sd_bus_error* /*error*/) {
    auto& outcome = *static_cast<Outcome*>(userdata);
    outcome.answered = true;
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    if (error == nullptr) {
        outcome.status = DeliveryStatus::Delivered;
        outcome.reply.reset(sd_bus_message_ref(reply));
    } else if (sd_bus_error_has_names(error, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
        outcome.status = DeliveryStatus::NoService;
    } else {
        outcome.status = DeliveryStatus::Failed;
    }
    return 0;
}

std::uint64_t microseconds(std::chrono::steady_clock::duration duration) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    return us > 0 ? static_cast<std::uint64_t>(us) : 0;
}

// Sends the call and drives the bus until it is answered or the deadline
// passes. Sent asynchronously and driven here against our own deadline: a
// blocking call first waits for the bus's hello answer without any bound of ours.
// Nothing for a call that could not be sent.
std::optional<Outcome> await(sd_bus* bus, const Message& call, std::chrono::steady_clock::time_point deadline) {
    Outcome outcome;
    sd_bus_slot* rawSlot = nullptr;
    const auto now = std::chrono::steady_clock::now();
    if (!call || sd_bus_call_async(bus, &rawSlot, call.get(), onReply, &outcome,
                                   std::max<std::uint64_t>(microseconds(deadline - now), 1)) < 0) {
        return std::nullopt;
    }
    Slot slot(rawSlot);
    while (!outcome.answered) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) {
            break;
        }
        if (processed > 0) {
            continue;
        }
        const auto later = std::chrono::steady_clock::now();
        if (later >= deadline || sd_bus_wait(bus, microseconds(deadline - later)) < 0) {
            break;
        }
    }
    return outcome;
}

// Whether the answer to GetCapabilities names "body-markup".
bool announcesBodyMarkup(sd_bus_message* reply) {
    if (sd_bus_message_enter_container(reply, 'a', "s") < 0) {
        return false;
    }
    const char* capability = nullptr;
    while (sd_bus_message_read(reply, "s", &capability) > 0) {
        if (std::string_view(capability) == "body-markup") {
            return true;
        }
    }
    return false;
}

// A call that got no usable answer: a bus that never finished its hello did
// not answer at all.
DeliveryResult unanswered(sd_bus* bus) {
    return result(sd_bus_is_ready(bus) <= 0 ? DeliveryStatus::NoBus : DeliveryStatus::Failed);
}

}  // namespace

DeliveryResult notifyDesktop(const DesktopNotice& notice, const NotifyOptions& options) {
    auto timeout = options.timeout.value_or(kDefaultTimeout);
    if (timeout <= std::chrono::milliseconds::zero()) {
        timeout = kDefaultTimeout;
    }
    timeout = std::min(timeout, kLongestTimeout);
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    Bus bus = openBus(options.busAddress);
    if (!bus) {
        return result(DeliveryStatus::NoBus);
    }
    // Whether the server renders markup in bodies decides how the body goes.
    const std::optional<Outcome> capabilities = await(bus.get(), methodCall(bus.get(), "GetCapabilities"), deadline);
    if (!capabilities) {
        return result(DeliveryStatus::NoBus);
    }
    if (!capabilities->answered) {
        return unanswered(bus.get());
    }
    if (capabilities->status == DeliveryStatus::NoService) {
        return result(DeliveryStatus::NoService);
    }
    // A server that cannot say (the call failed) is taken to render markup.
    const bool bodyMarkup =
        capabilities->status != DeliveryStatus::Delivered || announcesBodyMarkup(capabilities->reply.get());

    const Message call = notifyCall(bus.get(), notice, bodyMarkup);
    if (!call) {
        return result(DeliveryStatus::Failed);
    }
    const std::optional<Outcome> outcome = await(bus.get(), call, deadline);
    if (!outcome) {
        return result(DeliveryStatus::NoBus);
    }
    if (outcome->answered && outcome->status != DeliveryStatus::Failed) {
        return result(outcome->status);
    }
    return unanswered(bus.get());
}

}  // namespace trevolan::notify
