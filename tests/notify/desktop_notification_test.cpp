// Desktop notifications end to end: a private session bus (dbus-daemon) with a
// notification service of the test's own that records what it receives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "notify/desktop_notification.h"
#include "tests/notify/private_bus.h"
#include "tests/support/temp_dir.h"

namespace trevolan::notify {
namespace {

using namespace std::chrono_literals;

// Short enough for a test that waits it out, long enough for a loaded machine
// to answer a call on a bus that works.
constexpr std::chrono::milliseconds kShortTimeout = 1500ms;

DesktopNotice chineseNotice() {
    return {.appName = "Trevolan",
            .summary = "《春天里的第一场雨》播放激增",
            .body = "规则：激增（最近 7 天中位数的 3 倍）\n2026-12-16 播放 1,234,567，前一天 98,765",
            .iconName = "trevolan"};
}

// The day's text that reached a body once as it stood, with entities after it.
const std::string kHostileBody =
    R"(<a href="https://evil.example/">CLICK</a><img src="file:///etc/passwd"/> 播放 5000 & Tom &amp; Jerry)";
const std::string kEscapedBody =
    R"(&lt;a href="https://evil.example/"&gt;CLICK&lt;/a&gt;&lt;img src="file:///etc/passwd"/&gt; 播放 5000 &amp; )"
    R"(Tom &amp;amp; Jerry)";

// Sets an environment variable (or unsets it, for nothing) until the object goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        set(value);
    }
    ~ScopedEnv() { set(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            setenv(m_name, value->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    const char* m_name;
    std::optional<std::string> m_old;
};

struct NoticeCase {
    const char* name;
    DesktopNotice sent;
    test::ReceivedNotice expected;
};

void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

class Delivered : public testing::TestWithParam<NoticeCase> {};

// What the service records is what was sent: Chinese intact, line breaks
// kept, bytes that are no UTF-8 (which the bus would refuse) as U+FFFD.
TEST_P(Delivered, ServiceRecordsWhatWasSent) {
    const NoticeCase& c = GetParam();
    test::PrivateBus bus;
    test::NotificationService service(bus.address());

    const DeliveryResult result = notifyDesktop(c.sent, {.busAddress = bus.address()});

    EXPECT_EQ(result.status, DeliveryStatus::Delivered) << result.line;
    EXPECT_FALSE(result.line.empty());
    const auto received = service.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].appName, c.expected.appName);
    EXPECT_EQ(received[0].iconName, c.expected.iconName);
    EXPECT_EQ(received[0].summary, c.expected.summary);
    EXPECT_EQ(received[0].body, c.expected.body);
}

INSTANTIATE_TEST_SUITE_P(
    Notices, Delivered,
    testing::Values(NoticeCase{"Chinese", chineseNotice(),
                               {"Trevolan", "trevolan", chineseNotice().summary, chineseNotice().body}},
                    NoticeCase{"NoIconEmptyBody",
                               {.summary = "里程碑：100万", .body = ""},
                               {"Trevolan", "", "里程碑：100万", ""}},
                    NoticeCase{"NotUtf8",
                               {.appName = "T\xff", .summary = "播\xe6\x94", .body = "a\x80z"},
                               {"T\xEF\xBF\xBD", "", "播\xEF\xBF\xBD", "a\xEF\xBF\xBDz"}},
                    // A summary of one line and a body of a few hundred characters.
                    NoticeCase{"SummaryOnOneLine",
                               {.summary = "第一行\n第二行\t完", .body = "一\n二"},
                               {"Trevolan", "", "第一行 第二行 完", "一\n二"}},
                    NoticeCase{"LongTextsCut",
                               {.summary = std::string(150, 's'), .body = std::string(700, 'b')},
                               {"Trevolan", "", std::string(99, 's') + "…", std::string(599, 'b') + "…"}}),
    [](const auto& param) { return std::string(param.param.name); });

struct MarkupCase {
    const char* name;
    std::optional<std::vector<std::string>> capabilities;  // none: no GetCapabilities
    std::string body;                                      // as received
};

void PrintTo(const MarkupCase& c, std::ostream* os) {
    *os << c.name;
}

class BodyMarkup : public testing::TestWithParam<MarkupCase> {};

// A body with a link, an image and entities goes as text to every server: a
// server that renders markup, or may, gets it escaped, one that says it
// renders none gets it as it is. The summary is never markup, and stays.
TEST_P(BodyMarkup, NoMarkupFromOutsideIsRendered) {
    const MarkupCase& c = GetParam();
    test::PrivateBus bus;
    test::NotificationService service(bus.address(), /*answers=*/true, c.capabilities);

    const DeliveryResult result =
        notifyDesktop({.summary = "「<b>猫</b> & 狗」播放激增", .body = kHostileBody}, {.busAddress = bus.address()});

    EXPECT_EQ(result.status, DeliveryStatus::Delivered) << result.line;
    const auto received = service.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].summary, "「<b>猫</b> & 狗」播放激增");
    EXPECT_EQ(received[0].body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, BodyMarkup,
    testing::Values(MarkupCase{"RendersMarkup", test::kMarkupCapabilities, kEscapedBody},
                    MarkupCase{"SaysNothing", std::nullopt, kEscapedBody},
                    MarkupCase{"PlainTextOnly", std::vector<std::string>{"body", "actions", "persistence"},
                               kHostileBody},
                    MarkupCase{"NoCapabilities", std::vector<std::string>{}, kHostileBody}),
    [](const auto& param) { return std::string(param.param.name); });

// Without a bus address the session bus of the environment is used.
TEST(DesktopNotification, UsesTheSessionBusOfTheEnvironment) {
    test::PrivateBus bus;
    test::NotificationService service(bus.address());
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());

    const DeliveryResult result = notifyDesktop(chineseNotice());

    EXPECT_EQ(result.status, DeliveryStatus::Delivered) << result.line;
    EXPECT_EQ(service.received().size(), 1U);
}

TEST(DesktopNotification, NoServiceOnTheBus) {
    test::PrivateBus bus;

    const DeliveryResult result = notifyDesktop(chineseNotice(), {.busAddress = bus.address()});

    EXPECT_EQ(result.status, DeliveryStatus::NoService) << result.line;
    EXPECT_EQ(result.line, "桌面没有通知服务，提醒留待下次发送");
}

// A service that takes the call and never answers: the call ends at its
// time-out, undelivered.
TEST(DesktopNotification, ServiceThatNeverAnswers) {
    test::PrivateBus bus;
    test::NotificationService service(bus.address(), /*answers=*/false);

    const DeliveryResult result =
        notifyDesktop(chineseNotice(), {.busAddress = bus.address(), .timeout = kShortTimeout});

    EXPECT_EQ(result.status, DeliveryStatus::Failed) << result.line;
    EXPECT_EQ(service.received().size(), 1U);
}

struct NoBusCase {
    const char* name;
    std::optional<std::string> busAddress;
    std::optional<std::string> environmentAddress;
    std::optional<std::string> runtimeDir;
};

void PrintTo(const NoBusCase& c, std::ostream* os) {
    *os << c.name;
}

class NoBus : public testing::TestWithParam<NoBusCase> {};

TEST_P(NoBus, SaysSoInOneLine) {
    const NoBusCase& c = GetParam();
    trevolan::test::TempDir empty;
    auto inEmpty = [&](const std::optional<std::string>& text) -> std::optional<std::string> {
        if (!text) {
            return std::nullopt;
        }
        std::string out = *text;
        if (auto at = out.find("{dir}"); at != std::string::npos) {
            out.replace(at, 5, empty.path().string());
        }
        return out;
    };
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", inEmpty(c.environmentAddress));
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", inEmpty(c.runtimeDir));

    const DeliveryResult result =
        notifyDesktop(chineseNotice(), {.busAddress = inEmpty(c.busAddress), .timeout = kShortTimeout});

    EXPECT_EQ(result.status, DeliveryStatus::NoBus) << result.line;
    EXPECT_EQ(result.line, "没有桌面会话总线，提醒留待下次发送");
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, NoBus,
    testing::Values(NoBusCase{"SocketThatIsNotThere", "unix:path={dir}/bus", std::nullopt, std::nullopt},
                    NoBusCase{"NotAnAddress", "no address at all", std::nullopt, std::nullopt},
                    NoBusCase{"NothingInTheEnvironment", std::nullopt, std::nullopt, std::nullopt},
                    NoBusCase{"RuntimeDirWithoutBus", std::nullopt, std::nullopt, "{dir}"},
                    NoBusCase{"EnvironmentPointsAtNothing", std::nullopt, "unix:path={dir}/bus", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// The bus goes away between two alerts: the first is delivered, the second
// finds no bus.
TEST(DesktopNotification, BusKilledMidRun) {
    test::PrivateBus bus;
    test::NotificationService service(bus.address());
    const NotifyOptions options{.busAddress = bus.address(), .timeout = kShortTimeout};
    ASSERT_EQ(notifyDesktop(chineseNotice(), options).status, DeliveryStatus::Delivered);

    bus.kill();
    const DeliveryResult result = notifyDesktop(chineseNotice(), options);

    EXPECT_EQ(result.status, DeliveryStatus::NoBus) << result.line;
    EXPECT_EQ(service.received().size(), 1U);
}

// The bus goes away while the service holds the call: the attempt ends with
// no bus, long before its time-out (which a call that missed the bus's end
// would wait out and then report as Failed).
TEST(DesktopNotification, BusGoneDuringTheCall) {
    test::PrivateBus bus;
    test::NotificationService service(bus.address(), /*answers=*/false);
    std::thread killer([&] {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (service.received().empty() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(10ms);
        }
        bus.kill();
    });

    const DeliveryResult result = notifyDesktop(chineseNotice(), {.busAddress = bus.address(), .timeout = 120s});
    killer.join();

    EXPECT_EQ(result.status, DeliveryStatus::NoBus) << result.line;
    EXPECT_EQ(service.received().size(), 1U);
}

// A bus that accepts the connection and then answers nothing (the daemon is
// stopped): the attempt ends at its time-out with no bus.
TEST(DesktopNotification, BusThatAnswersNothing) {
    test::PrivateBus bus;
    test::NotificationService service(bus.address());
    bus.pause();

    const DeliveryResult result =
        notifyDesktop(chineseNotice(), {.busAddress = bus.address(), .timeout = kShortTimeout});
    bus.resume();

    EXPECT_EQ(result.status, DeliveryStatus::NoBus) << result.line;
}

}  // namespace
}  // namespace trevolan::notify
