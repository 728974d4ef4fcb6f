#pragma once
// A private PulseAudio server, the desktop sound server, with one null sink
// (it takes samples at the pace of a real device and plays them nowhere), in
// a folder of its own: its socket, runtime files, cookie and client settings
// are there, no configuration of the machine or the user is read (no default
// script) and no client may start another server. Its clients take
// client_environment(); a test makes it die (SIGKILL, SIGTERM) or freezes it
// (SIGSTOP) to see what its clients do then. Header-only; the test defines
// nothing for it but is handed the server program's path.

#include "child_process.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vesk::testing {

// How the helper programs (the sound server, a recorder) run: with
// `environment` added and their output and errors in files. They are asked
// to end with SIGTERM, so that they finish cleanly, when their
// ChildProcess goes or should the test's process end first.
inline ChildSetup helper_setup(const std::vector<std::pair<std::string, std::string>>& environment,
                               const std::filesystem::path& out, const std::filesystem::path& err)
{
    return {.environment = environment,
            .stdout_file = out,
            .stderr_file = err,
            .parent_death_signal = SIGTERM,
            .end_signal = SIGTERM};
}

inline bool accepts_connections(const std::filesystem::path& socket_path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

class SoundServer {
public:
    static constexpr char kSinkName[] = "vesk_test_sink";

    // Starts `program` (pulseaudio) and waits until it takes connections.
    explicit SoundServer(const std::string& program)
    {
        namespace fs = std::filesystem;
        using namespace std::chrono_literals;
        // A short path of its own: a socket's name is limited to 107 bytes,
        // and a server name in PULSE_SERVER may hold no space.
        std::string name = (fs::temp_directory_path() / "vesk-pulse-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr)
            return;
        folder_ = name;
        fs::create_directories(folder_ / "runtime");
        fs::create_directories(folder_ / "home");
        std::ofstream(folder_ / "client.conf") << "autospawn = no\n";
        socket_ = folder_ / "runtime" / "native";

        const std::vector<std::pair<std::string, std::string>> environment = {
            {"HOME", (folder_ / "home").string()},
            {"XDG_CONFIG_HOME", (folder_ / "home").string()},
            {"XDG_RUNTIME_DIR", (folder_ / "runtime").string()},
            {"PULSE_RUNTIME_PATH", (folder_ / "runtime").string()},
            {"PULSE_STATE_PATH", (folder_ / "home").string()},
            {"PULSE_CLIENTCONFIG", (folder_ / "client.conf").string()},
            {"PULSE_CONFIG", "/dev/null"},  // the daemon's settings: only those given here
        };
        server_.emplace(
            std::vector<std::string>{
                program, "-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--disallow-exit", "--log-target=stderr",
                // The samples as the test soundtracks hold them: no conversion on the way.
                std::string("--load=module-null-sink sink_name=") + kSinkName + " rate=44100 channels=2 format=s16le",
                "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_.string()},
            helper_setup(environment, folder_ / "server.out", folder_ / "server.log"));
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline && server_->running() && !accepts_connections(socket_))
            std::this_thread::sleep_for(20ms);
        ready_ = server_->running() && accepts_connections(socket_);
    }
    ~SoundServer()
    {
        server_.reset();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool ready() const { return ready_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::string log() const { return read_text(folder_ / "server.log"); }

    // Ends the server with `signal` (SIGKILL: at once; SIGTERM: as asked to)
    // and returns once it has ended.
    void end_with(int signal)
    {
        server_->signal(signal);
        server_->wait();
    }
    // Freezes the server (SIGSTOP): its socket still takes connections, but
    // nothing answers them. True once it stands.
    bool freeze() { return server_->pause(); }

    // What a client of this server, and of no other, needs.
    std::vector<std::pair<std::string, std::string>> client_environment() const
    {
        return {
            {"PULSE_SERVER", "unix:" + socket_.string()},
            {"PULSE_CLIENTCONFIG", (folder_ / "client.conf").string()},
            {"PULSE_COOKIE", (folder_ / "client-cookie").string()},
            {"PULSE_RUNTIME_PATH", (folder_ / "runtime").string()},
        };
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path socket_;
    std::optional<ChildProcess> server_;
    bool ready_ = false;
};

}  // namespace vesk::testing
