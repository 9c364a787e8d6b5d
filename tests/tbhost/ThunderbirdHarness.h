#pragma once

// A headless Thunderbird with the add-in, for the end-to-end tests and the benchmarks: a message center, a
// profile of its own (the extension, the bridge registered under its own HOME, Local Folders, an address
// book), the add-in's database with the incoming-SMS account on, and the bridge's test control channel,
// through which the caller clicks a command, fills a form and answers message boxes.

#include "support/SmsCenterProcess.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace tbtest {

inline const std::string kBinary = TAVRILO_BINARY_DIR;
inline const std::string kSource = TAVRILO_SOURCE_DIR;

inline std::string thunderbird() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        if (fs::exists(fs::path(dir) / "thunderbird")) {
            return (fs::path(dir) / "thunderbird").string();
        }
    }
    return {};
}

inline std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline int occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

template <class Condition> bool waitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The bridge's test control channel: one JSON request a line, one answer a line.
class Control {
public:
    explicit Control(std::string path) : m_path(std::move(path)) {}
    ~Control() { disconnect(); }

    std::optional<QJsonObject> ask(const QJsonObject& request) {
        if (m_fd < 0 && !connectNow()) {
            return std::nullopt;
        }
        const std::string line = QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString() + "\n";
        if (::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
            disconnect();
            return std::nullopt;
        }
        std::string answer;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (answer.find('\n') == std::string::npos) {
            pollfd fd{m_fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                disconnect();
                return std::nullopt;
            }
            char buffer[65536];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                disconnect();
                return std::nullopt;
            }
            answer.append(buffer, static_cast<size_t>(got));
        }
        return QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    }

    void disconnect() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    bool connectNow() {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            disconnect();
            return false;
        }
        return true;
    }

    std::string m_path;
    int m_fd = -1;
};

struct ThunderbirdHarness {
    // Everything a session needs (a message center, a profile with `contacts` in its address book, the
    // add-in's database polling every `pollSeconds`), then Thunderbird started.
    static void setUp(const std::string& contacts, int pollSeconds) {
        s_dir = std::make_unique<testing_support::TempDir>();
        s_center = std::make_unique<testsupport::SmsCenterProcess>(
            testsupport::SmsCenterOptions().withAdmin().withSettleSeconds(0));
        const fs::path profile = s_dir->path() / "profile";
        const fs::path home = s_dir->path() / "home";
        std::ofstream(s_dir->path() / "contacts.vcf", std::ios::binary) << contacts;
        const std::string make = "bash '" + kSource + "/scripts/thunderbird-profile' '" + profile.string() +
                                 "' '" + home.string() + "' '" + kBinary +
                                 "/thunderbird/tavrilo@tavrilo.example.xpi' '" + kBinary +
                                 "/bin/tavrilo-bridge' '" + (s_dir->path() / "contacts.vcf").string() + "'";
        if (std::system(make.c_str()) != 0) {
            throw std::runtime_error("the Thunderbird profile could not be made");
        }
        prepareDatabase(pollSeconds);
        startThunderbird();
    }

    static void tearDown() {
        stopThunderbird();
        s_center.reset();
        s_dir.reset();
    }

    static fs::path dataHome() { return s_dir->path() / "data"; }
    static fs::path localFolders() { return s_dir->path() / "profile/Mail/Local Folders"; }
    static std::string controlPath() { return (s_dir->path() / "control.sock").string(); }

    // The add-in's database, made from the template beside the add-in, with the incoming-SMS account on
    // and polled every 2 seconds.
    static void prepareDatabase(int pollSeconds) { prepareDatabaseIn(dataHome(), pollSeconds); }

    // The add-in's database of the data home `home`, made from the template when missing.
    static void prepareDatabaseIn(const fs::path& home, int pollSeconds) {
        fs::create_directories(home / "tavrilo");
        const fs::path db = home / "tavrilo/bronteks.db";
        if (!fs::exists(db)) {
            fs::copy_file(fs::path(TAVRILO_ADDIN_DIR) / "bronteks.db", db);
        }
        sqlite3* handle = nullptr;
        const std::string sql =
            "UPDATE tbl_param SET deger = '1' WHERE parametre = 'flg_interaktif_kullan';"
            "UPDATE tbl_param SET deger = 'demo' WHERE parametre = 'interaktif_kullanici';"
            "UPDATE tbl_param SET deger = 'demo123' WHERE parametre = 'interaktif_sifre';"
            "UPDATE tbl_param SET deger = '" +
            std::to_string(pollSeconds) + "' WHERE parametre = 'interaktif_kontrol';";
        const bool ok = sqlite3_open(db.c_str(), &handle) == SQLITE_OK &&
                        sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(handle);
        if (!ok) {
            throw std::runtime_error("the add-in's database could not be prepared");
        }
    }

    static int countRows(const std::string& sql) {
        sqlite3* handle = nullptr;
        int count = -1;
        if (sqlite3_open((dataHome() / "tavrilo/bronteks.db").c_str(), &handle) == SQLITE_OK) {
            sqlite3_exec(
                handle, sql.c_str(),
                [](void* out, int, char** values, char**) {
                    *static_cast<int*>(out) = std::atoi(values[0]);
                    return 0;
                },
                &count, nullptr);
        }
        sqlite3_close(handle);
        return count;
    }

    static void startThunderbird() {
        s_ready = false;
        const auto started = std::chrono::steady_clock::now();
        s_control = std::make_unique<Control>(controlPath());
        s_tb = ::fork();
        if (s_tb == 0) {
            ::setpgid(0, 0);
            const std::string home = (s_dir->path() / "home").string();
            const std::vector<std::string> settings = {
                "HOME=" + home,
                "XDG_DATA_HOME=" + dataHome().string(),
                "XDG_CONFIG_HOME=" + home + "/.config",
                "XDG_CACHE_HOME=" + home + "/.cache",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=/nowhere/tavrilo-no-bus",
                "QT_QPA_PLATFORM=offscreen",
                "TAVRILO_BRIDGE_TEST_CONTROL=" + controlPath(),
                "TAVRILO_ADDIN_LIBRARY=" + std::string(TAVRILO_ADDIN_DIR) + "/tavrilo.so",
                "TAVRILO_CENTER_URL=" + s_center->baseUrl(),
                "TAVRILO_COLVANE_URL=" + s_center->baseUrl(),
                "TAVRILO_WEB_URL=" + s_center->baseUrl(),
                "MOZ_CRASHREPORTER_DISABLE=1"};
            for (const std::string& setting : settings) {
                ::putenv(strdup(setting.c_str()));
            }
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            const std::string program = thunderbird();
            const std::string profile = (s_dir->path() / "profile").string();
            ::execl(program.c_str(), program.c_str(), "--headless", "--no-remote", "--profile",
                    profile.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up means: the bridge answers on its control channel, connected, with the add-in's menu shown.
        s_ready = waitFor(
            [] {
                const auto status = s_control->ask({{"cmd", "status"}});
                return status && status->value("connected").toBool() &&
                       !status->value("menu").toObject().value("entries").toArray().isEmpty();
            },
            150s);
        s_startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!s_ready) {
            s_startProblem = "no connected bridge within 150 s";
        }
    }

    // Thunderbird alone, or (at the end) everything it started.
    static void killThunderbird(int signal, bool group) {
        if (s_tb > 0) {
            if (group) {
                ::kill(-s_tb, signal);
            }
            ::kill(s_tb, signal);
        }
    }

    static void stopThunderbird() {
        if (s_tb <= 0) {
            return;
        }
        killThunderbird(SIGTERM, false);
        const bool ended = waitFor([] { return ::waitpid(s_tb, nullptr, WNOHANG) == s_tb; }, 20s);
        if (!ended) {
            killThunderbird(SIGKILL, true);
            ::waitpid(s_tb, nullptr, 0);
        }
        // Whatever of its group is left (content processes), once the bridge had its chance to end.
        waitFor([] { return bridgesRunning() == 0; }, 20s);
        ::kill(-s_tb, SIGKILL);
        s_tb = -1;
        s_control.reset();
    }

    // Processes whose program is our bridge and whose environment names our control channel.
    static int bridgesRunning() {
        int count = 0;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::error_code error;
            const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
            if (error || exe.filename() != "tavrilo-bridge") {
                continue;
            }
            if (readFile(entry.path() / "environ").find(controlPath()) != std::string::npos) {
                ++count;
            }
        }
        return count;
    }

    static QJsonObject ask(const QJsonObject& request) {
        return s_control->ask(request).value_or(QJsonObject{});
    }

    static bool formShown(const QString& form) {
        const auto status = s_control->ask({{"cmd", "status"}});
        return status && status->value("forms").toArray().contains(form);
    }

    // Answers message boxes until `form` is shown or `until` holds; the texts of the boxes answered.
    static std::vector<std::string> answerBoxesUntil(const std::function<bool()>& until,
                                                     const char* button = "",
                                                     std::chrono::milliseconds limit = 60s) {
        std::vector<std::string> texts;
        waitFor(
            [&] {
                const auto box = s_control->ask({{"cmd", "box"}});
                if (box && box->value("text").isString()) {
                    texts.push_back(box->value("text").toString().toStdString());
                    // The button asked for, or the box's only one (a notice has OK alone).
                    const auto answered = s_control->ask({{"cmd", "answer"}, {"button", button}});
                    if (!answered || !answered->value("ok").toBool()) {
                        s_control->ask({{"cmd", "answer"}, {"button", ""}});
                    }
                    std::this_thread::sleep_for(200ms);
                }
                return until();
            },
            limit);
        return texts;
    }

    // Opens the send form, logging in with the demo account when the add-in asks.
    static void openSendForm() {
        ask({{"cmd", "click"}, {"caption", "SMS Gönder"}});
        reachSendForm();
    }

    // After a command that opens the send form: the login the account check may ask for, then the form.
    static void reachSendForm() {
        answerBoxesUntil([] { return formShown("frmGiris") || formShown("frmSender"); });
        if (formShown("frmGiris")) {
            ask({{"cmd", "set"}, {"form", "frmGiris"}, {"child", "txtUserName"}, {"text", "demo"}});
            ask({{"cmd", "set"}, {"form", "frmGiris"}, {"child", "txtPassWord"}, {"text", "demo123"}});
            ask({{"cmd", "set"}, {"form", "frmGiris"}, {"child", "txtClientKodu"}, {"text", "1234"}});
            ask({{"cmd", "press"}, {"form", "frmGiris"}, {"child", "btnOturumAc"}});
        }
        // Shown, and done with its start (the account check runs with the form's inputs disabled).
        answerBoxesUntil([] {
            const auto send = s_control->ask({{"cmd", "text"}, {"form", "frmSender"}, {"child", "Command2"}});
            return send && send->value("enabled").toBool();
        });
    }

    static inline std::unique_ptr<testing_support::TempDir> s_dir;
    static inline std::unique_ptr<testsupport::SmsCenterProcess> s_center;
    static inline std::unique_ptr<Control> s_control;
    static inline pid_t s_tb = -1;
    static inline bool s_ready = false;
    static inline std::string s_startProblem;
    // How long the last start took until the add-in's button was ready.
    static inline double s_startSeconds = 0;
};

} // namespace tbtest
