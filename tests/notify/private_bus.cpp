#include "tests/notify/private_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace trevolan::notify::test {
namespace {

void check(int r, const char* what) {
    if (r < 0) {
        throw std::runtime_error(std::string(what) + ": " + std::to_string(-r));
    }
}

}  // namespace

PrivateBus::PrivateBus() {
    const auto config = m_folder / "session.conf";
    trevolan::test::writeFile(config, R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + (m_folder / "bus").string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Its complaints (it cannot raise its file limit unprivileged) stay out of the test's output.
    const std::string log = (m_folder / "dbus-daemon.log").string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    const std::string configArgument = "--config-file=" + config.string();
    std::vector<std::string> arguments{"dbus-daemon", "--nofork", "--print-address", configArgument};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        m_pid = -1;
        throw std::runtime_error("dbus-daemon could not be started");
    }
    // The address comes once the daemon listens.
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        m_address += c;
    }
    close(pipeFds[0]);
    if (m_address.empty()) {
        kill();
        throw std::runtime_error("dbus-daemon printed no address");
    }
}

PrivateBus::~PrivateBus() {
    kill();
}

void PrivateBus::kill() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

void PrivateBus::pause() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGSTOP);
    }
}

void PrivateBus::resume() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGCONT);
    }
}

NotificationService::NotificationService(const std::string& busAddress, bool answers,
                                         std::optional<std::vector<std::string>> capabilities)
    : m_answers(answers), m_capabilities(std::move(capabilities)) {
    check(sd_bus_new(&m_bus), "sd_bus_new");
    check(sd_bus_set_address(m_bus, busAddress.c_str()), "sd_bus_set_address");
    check(sd_bus_set_bus_client(m_bus, 1), "sd_bus_set_bus_client");
    check(sd_bus_start(m_bus), "sd_bus_start");
    // Notify with the signature notification services offer: a call
    // whose arguments differ is answered with an error by sd-bus itself.
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", onNotify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static const sd_bus_vtable withCapabilities[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", onNotify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetCapabilities", "", "as", onGetCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    check(sd_bus_add_object_vtable(m_bus, &m_slot, "/org/freedesktop/Notifications",
                                   "org.freedesktop.Notifications", m_capabilities ? withCapabilities : vtable, this),
          "sd_bus_add_object_vtable");
    // Owned before the constructor returns: a notice sent next finds the service.
    check(sd_bus_request_name(m_bus, "org.freedesktop.Notifications", 0), "sd_bus_request_name");
    m_thread = std::thread([this] { serve(); });
}

NotificationService::~NotificationService() {
    m_stop = true;
    m_thread.join();
    for (sd_bus_message* call : m_unanswered) {
        sd_bus_message_unref(call);
    }
    sd_bus_slot_unref(m_slot);
    sd_bus_close_unref(m_bus);
}

std::vector<ReceivedNotice> NotificationService::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

int NotificationService::onNotify(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    auto& self = *static_cast<NotificationService*>(userdata);
    const char* appName = nullptr;
    std::uint32_t replacesId = 0;
    const char* iconName = nullptr;
    const char* summary = nullptr;
    const char* body = nullptr;
    if (int r = sd_bus_message_read(call, "susss", &appName, &replacesId, &iconName, &summary, &body); r < 0) {
        return r;
    }
    {
        std::lock_guard lock(self.m_mutex);
        self.m_received.push_back({appName, iconName, summary, body});
    }
    if (!self.m_answers) {
        self.m_unanswered.push_back(sd_bus_message_ref(call));
        return 1;
    }
    return sd_bus_reply_method_return(call, "u", static_cast<std::uint32_t>(self.m_received.size()));
}

int NotificationService::onGetCapabilities(sd_bus_message* call, void* userdata, sd_bus_error* /*error*/) {
    const auto& self = *static_cast<NotificationService*>(userdata);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(call, &reply);
    if (r < 0) {
        return r;
    }
    r = sd_bus_message_open_container(reply, 'a', "s");
    for (const std::string& capability : *self.m_capabilities) {
        if (r >= 0) {
            r = sd_bus_message_append(reply, "s", capability.c_str());
        }
    }
    if (r >= 0) {
        r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) {
        r = sd_bus_send(nullptr, reply, nullptr);
    }
    sd_bus_message_unref(reply);
    return r < 0 ? r : 1;
}

void NotificationService::serve() {
    while (!m_stop) {
        const int r = sd_bus_process(m_bus, nullptr);
        if (r < 0) {
            return;  // the bus is gone
        }
        if (r == 0) {
            // A short wait, so that the stop request is seen soon.
            sd_bus_wait(m_bus, 20000);
        }
    }
}

}  // namespace trevolan::notify::test
