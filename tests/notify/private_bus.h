#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace trevolan::notify::test {

// A session bus of the test's own: dbus-daemon with a minimal session
// configuration, listening on a socket in a temporary folder, killed when
// this object goes (or earlier, by kill()).
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The address dbus-daemon printed ("unix:path=…,guid=…").
    const std::string& address() const { return m_address; }
    // Kills the daemon and waits for it: its socket file stays, unanswered.
    void kill();
    // Stops and continues the daemon (SIGSTOP, SIGCONT): it keeps its socket
    // but answers nothing while stopped.
    void pause();
    void resume();

private:
    trevolan::test::TempDir m_folder;
    int m_pid = -1;
    std::string m_address;
};

// What a notification service received in one Notify call.
struct ReceivedNotice {
    std::string appName;
    std::string iconName;
    std::string summary;
    std::string body;
};

// What desktop notification servers answer to GetCapabilities: GNOME's,
// KDE's and dunst's name "body-markup", and render links and images in bodies.
inline const std::vector<std::string> kMarkupCapabilities = {"actions", "body", "body-hyperlinks", "body-images",
                                                             "body-markup"};

// A notification service of the test's own on a bus: it owns
// org.freedesktop.Notifications, takes Notify with its full signature and
// records what it got, and answers GetCapabilities. Serves in a thread of its
// own until it goes.
class NotificationService {
public:
    // With `answers` false it records each Notify call and never replies.
    // `capabilities` is its answer to GetCapabilities; none: it has no such
    // method (a call gets sd-bus's UnknownMethod error).
    explicit NotificationService(const std::string& busAddress, bool answers = true,
                                 std::optional<std::vector<std::string>> capabilities = kMarkupCapabilities);
    ~NotificationService();
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    std::vector<ReceivedNotice> received() const;

private:
    static int onNotify(sd_bus_message* call, void* userdata, sd_bus_error* error);
    static int onGetCapabilities(sd_bus_message* call, void* userdata, sd_bus_error* error);
    void serve();

    bool m_answers;
    std::optional<std::vector<std::string>> m_capabilities;
    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_slot = nullptr;
    std::vector<sd_bus_message*> m_unanswered;  // held, so that no reply goes out
    mutable std::mutex m_mutex;
    std::vector<ReceivedNotice> m_received;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace trevolan::notify::test
