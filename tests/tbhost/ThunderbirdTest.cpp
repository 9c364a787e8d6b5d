// The add-in inside a real, headless Thunderbird: one Thunderbird start serves the cases in order. The
// bridge runs under the offscreen platform with its test control channel on, through which a case clicks a
// command, fills a form and answers message boxes. Skipped when Thunderbird is not installed.

#include "support/SmsCenterProcess.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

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

namespace {

const std::string kBinary = TAVRILO_BINARY_DIR;
const std::string kSource = TAVRILO_SOURCE_DIR;

std::string thunderbird() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        if (fs::exists(fs::path(dir) / "thunderbird")) {
            return (fs::path(dir) / "thunderbird").string();
        }
    }
    return {};
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int occurrences(const std::string& text, const std::string& what) {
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
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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

const char* const kContacts =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Yılmaz;Ayşe;;;\r\nFN:Ayşe Yılmaz\r\nTEL;TYPE=CELL:5321112233\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Demir;Mehmet;;;\r\nFN:Mehmet Demir\r\nTEL;TYPE=CELL:0542 444 55 66\r\n"
    "TEL;TYPE=WORK:0212 555 66 77\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Büro;;;;\r\nFN:Büro\r\nTEL;TYPE=WORK:0212 000 00 00\r\nEND:VCARD\r\n";

class ThunderbirdSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (thunderbird().empty()) {
            return;
        }
        s_dir = std::make_unique<testing_support::TempDir>();
        s_center = std::make_unique<testsupport::SmsCenterProcess>(testsupport::SmsCenterOptions().withAdmin().withSettleSeconds(0));
        const fs::path profile = s_dir->path() / "profile";
        const fs::path home = s_dir->path() / "home";
        std::ofstream(s_dir->path() / "contacts.vcf", std::ios::binary) << kContacts;
        const std::string make = "bash '" + kSource + "/scripts/thunderbird-profile' '" + profile.string() + "' '" +
                                 home.string() + "' '" + kBinary + "/thunderbird/tavrilo@tavrilo.example.xpi' '" +
                                 kBinary + "/bin/tavrilo-bridge' '" + (s_dir->path() / "contacts.vcf").string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        prepareDatabase();
        startThunderbird();
    }

    static void TearDownTestSuite() {
        stopThunderbird();
        s_center.reset();
        s_dir.reset();
    }

    void SetUp() override {
        if (thunderbird().empty()) {
            GTEST_SKIP() << "Thunderbird is not installed (scripts/install-deps installs it)";
        }
        ASSERT_TRUE(s_ready) << "Thunderbird with the bridge did not come up: " << s_startProblem;
    }

    static fs::path dataHome() { return s_dir->path() / "data"; }
    static fs::path localFolders() { return s_dir->path() / "profile/Mail/Local Folders"; }
    static std::string controlPath() { return (s_dir->path() / "control.sock").string(); }

    // The add-in's database, made from the template beside the add-in, with the incoming-SMS account on
    // and polled every 2 seconds.
    static void prepareDatabase() {
        fs::create_directories(dataHome() / "tavrilo");
        const fs::path db = dataHome() / "tavrilo/bronteks.db";
        fs::copy_file(fs::path(TAVRILO_ADDIN_DIR) / "bronteks.db", db, fs::copy_options::overwrite_existing);
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(handle,
                               "UPDATE tbl_param SET deger = '1' WHERE parametre = 'flg_interaktif_kullan';"
                               "UPDATE tbl_param SET deger = 'demo' WHERE parametre = 'interaktif_kullanici';"
                               "UPDATE tbl_param SET deger = 'demo123' WHERE parametre = 'interaktif_sifre';"
                               "UPDATE tbl_param SET deger = '2' WHERE parametre = 'interaktif_kontrol';",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(handle);
    }

    static int countRows(const std::string& sql) {
        sqlite3* handle = nullptr;
        int count = -1;
        if (sqlite3_open((dataHome() / "tavrilo/bronteks.db").c_str(), &handle) == SQLITE_OK) {
            sqlite3_exec(handle, sql.c_str(), [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = std::atoi(values[0]);
                return 0;
            }, &count, nullptr);
        }
        sqlite3_close(handle);
        return count;
    }

    static void startThunderbird() {
        s_ready = false;
        s_control = std::make_unique<Control>(controlPath());
        s_tb = ::fork();
        if (s_tb == 0) {
            ::setpgid(0, 0);
            const std::string home = (s_dir->path() / "home").string();
            const std::vector<std::string> settings = {
                "HOME=" + home, "XDG_DATA_HOME=" + dataHome().string(), "XDG_CONFIG_HOME=" + home + "/.config",
                "XDG_CACHE_HOME=" + home + "/.cache", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nowhere/tavrilo-no-bus",
                "QT_QPA_PLATFORM=offscreen", "TAVRILO_BRIDGE_TEST_CONTROL=" + controlPath(),
                "TAVRILO_ADDIN_LIBRARY=" + std::string(TAVRILO_ADDIN_DIR) + "/tavrilo.so",
                "TAVRILO_CENTER_URL=" + s_center->baseUrl(), "TAVRILO_COLVANE_URL=" + s_center->baseUrl(),
                "TAVRILO_WEB_URL=" + s_center->baseUrl(), "MOZ_CRASHREPORTER_DISABLE=1"};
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
            ::execl(program.c_str(), program.c_str(), "--headless", "--no-remote", "--profile", profile.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up means: the bridge answers on its control channel, connected, with the add-in's menu shown.
        s_ready = waitFor([] {
            const auto status = s_control->ask({{"cmd", "status"}});
            return status && status->value("connected").toBool() &&
                   !status->value("menu").toObject().value("entries").toArray().isEmpty();
        }, 150s);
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
        const auto answer = s_control->ask(request);
        EXPECT_TRUE(answer.has_value()) << QJsonDocument(request).toJson().toStdString();
        return answer.value_or(QJsonObject{});
    }

    static bool formShown(const QString& form) {
        const auto status = s_control->ask({{"cmd", "status"}});
        return status && status->value("forms").toArray().contains(form);
    }

    // Answers message boxes until `form` is shown or `until` holds; the texts of the boxes answered.
    static std::vector<std::string> answerBoxesUntil(const std::function<bool()>& until, const char* button = "",
                                                     std::chrono::milliseconds limit = 60s) {
        std::vector<std::string> texts;
        waitFor([&] {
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
        }, limit);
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

    static std::unique_ptr<testing_support::TempDir> s_dir;
    static std::unique_ptr<testsupport::SmsCenterProcess> s_center;
    static std::unique_ptr<Control> s_control;
    static pid_t s_tb;
    static bool s_ready;
    static std::string s_startProblem;
};

std::unique_ptr<testing_support::TempDir> ThunderbirdSession::s_dir;
std::unique_ptr<testsupport::SmsCenterProcess> ThunderbirdSession::s_center;
std::unique_ptr<Control> ThunderbirdSession::s_control;
pid_t ThunderbirdSession::s_tb = -1;
bool ThunderbirdSession::s_ready = false;
std::string ThunderbirdSession::s_startProblem;

TEST_F(ThunderbirdSession, SmsFoldersAppearUnderInboxAndSentOfLocalFolders) {
    EXPECT_TRUE(waitFor([] { return fs::exists(localFolders() / "Inbox.sbd/SMS Inbox"); }, 20s));
    EXPECT_TRUE(waitFor([] { return fs::exists(localFolders() / "Sent.sbd/SMS Outbox"); }, 20s));
    // Nothing landed in Trash on the way (a new profile answers folder creation oddly at first).
    EXPECT_EQ(readFile(localFolders() / "Trash").find("Tavrilo"), std::string::npos);
    const QJsonObject menu = ask({{"cmd", "status"}}).value("menu").toObject();
    EXPECT_EQ(menu.value("title").toString(), "Tavrilo");
}

TEST_F(ThunderbirdSession, PickerListsTheAddressBooksMobileNumbers) {
    openSendForm();
    ASSERT_TRUE(formShown("frmSender"));
    ask({{"cmd", "press"}, {"form", "frmSender"}, {"child", "Command1"}});
    const auto gridShown = [] {
        const auto rows = s_control->ask({{"cmd", "rows"}, {"form", "frmTelDef"}, {"child", "DataGrid1"}});
        return rows && rows->value("ok").toBool();
    };
    ASSERT_TRUE(waitFor(gridShown, 20s));
    QJsonArray rows;
    waitFor([&] {
        rows = ask({{"cmd", "rows"}, {"form", "frmTelDef"}, {"child", "DataGrid1"}}).value("rows").toArray();
        return rows.size() >= 2;
    }, 20s);
    std::vector<std::string> numbers;
    for (const QJsonValue& row : rows) {
        numbers.push_back(row.toArray().at(0).toString().toStdString() + " " + row.toArray().at(1).toString().toStdString());
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"0542 444 55 66 Mehmet", "5321112233 Ayşe"}));
    ask({{"cmd", "press"}, {"form", "frmTelDef"}, {"child", "Command4"}});
    EXPECT_TRUE(waitFor([&] { return !gridShown(); }, 10s));
    ask({{"cmd", "press"}, {"form", "frmSender"}, {"child", "Command3"}});
    EXPECT_TRUE(waitFor([] { return !formShown("frmSender"); }, 10s));
}

TEST_F(ThunderbirdSession, SendThroughTheSendFormGivesItsSmsOutboxItem) {
    openSendForm();
    ASSERT_TRUE(formShown("frmSender"));
    ask({{"cmd", "set"}, {"form", "frmSender"}, {"child", "Text1"}, {"text", "5321112233,"}});
    ask({{"cmd", "set"}, {"form", "frmSender"}, {"child", "Text2"}, {"text", "Toplantı yarın saat 10'da"}});
    ask({{"cmd", "press"}, {"form", "frmSender"}, {"child", "Command2"}});
    const fs::path outbox = localFolders() / "Sent.sbd/SMS Outbox";
    const auto boxes = answerBoxesUntil([&] { return readFile(outbox).find("Kime : 5321112233") != std::string::npos && !formShown("frmSender"); }, "Yes");
    const std::string mbox = readFile(outbox);
    EXPECT_EQ(occurrences(mbox, "Subject: Tavrilo - Giden mesaj"), 1) << mbox;
    EXPECT_NE(mbox.find("Kime : 5321112233"), std::string::npos);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM tbl_giden"), 1);
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Mesaj Başarı İle Gönderildi."), boxes.end());
}

TEST_F(ThunderbirdSession, InjectedSmsIsFiledOnceIntoSmsInbox) {
    s_center->inject("demo", "5339876543", "Merhaba, görüşelim mi?");
    const fs::path inbox = localFolders() / "Inbox.sbd/SMS Inbox";
    ASSERT_TRUE(waitFor([&] { return readFile(inbox).find("5339876543") != std::string::npos; }, 40s))
        << "not filed";
    // A few more polls come and go: still one.
    std::this_thread::sleep_for(5s);
    const std::string mbox = readFile(inbox);
    EXPECT_EQ(occurrences(mbox, "Kimden : 5339876543"), 1) << mbox;
    EXPECT_EQ(occurrences(mbox, "Subject: Tavrilo - Gelen mesaj"), 1);
}

TEST_F(ThunderbirdSession, AnsweringAnIncomingSmsOpensTheSendFormWithItsSendersNumber) {
    // The SMS filed by the case before, as the extension lists it.
    const QJsonArray folders = ask({{"cmd", "extension"}, {"op", "folders.list"}, {"args", QJsonObject{{"folderId", "account1://Inbox"}}}})
                                   .value("result").toArray();
    QString inboxId;
    for (const QJsonValue& folder : folders) {
        if (folder.toObject().value("name") == "SMS Inbox") {
            inboxId = folder.toObject().value("id").toString();
        }
    }
    ASSERT_FALSE(inboxId.isEmpty());
    const QJsonArray messages = ask({{"cmd", "extension"}, {"op", "messages.list"}, {"args", QJsonObject{{"folderId", inboxId}}}})
                                    .value("result").toArray();
    ASSERT_FALSE(messages.isEmpty());
    const QJsonObject sms = messages.last().toObject();
    ASSERT_EQ(sms.value("subject").toString(), "Tavrilo - Gelen mesaj");
    // The menu beside a displayed message offers the answer.
    const QJsonArray commands = ask({{"cmd", "status"}}).value("menu").toObject().value("itemCommands").toArray();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.at(0).toObject().value("caption").toString(), "SMS ile yanıtla");

    ask({{"cmd", "itemCommand"}, {"messageId", sms.value("id")}, {"subject", sms.value("subject")}});
    reachSendForm();
    QString numbers;
    waitFor([&] {
        numbers = ask({{"cmd", "text"}, {"form", "frmSender"}, {"child", "Text1"}}).value("text").toString();
        return !numbers.isEmpty();
    }, 10s);
    EXPECT_EQ(numbers, "5339876543,");
    ask({{"cmd", "press"}, {"form", "frmSender"}, {"child", "Command3"}});
    EXPECT_TRUE(waitFor([] { return !formShown("frmSender"); }, 10s));
}

TEST_F(ThunderbirdSession, ThunderbirdKilledWithASendInFlightLosesNothingAndLeavesNoBridge) {
    openSendForm();
    ASSERT_TRUE(formShown("frmSender"));
    const int logged = countRows("SELECT COUNT(*) FROM tbl_giden");
    // The center holds the send's answer long enough for Thunderbird to die first.
    s_center->fail(testsupport::SmsCenterFailure::delay(4000).onAction(0));
    ask({{"cmd", "set"}, {"form", "frmSender"}, {"child", "Text1"}, {"text", "5057778899,"}});
    ask({{"cmd", "set"}, {"form", "frmSender"}, {"child", "Text2"}, {"text", "Yoldayım"}});
    ask({{"cmd", "press"}, {"form", "frmSender"}, {"child", "Command2"}});
    answerBoxesUntil([] { return s_center->lastRequest().find("5057778899") != std::string::npos; }, "Yes", 20s);
    killThunderbird(SIGKILL, false);
    ::waitpid(s_tb, nullptr, 0);
    const pid_t group = s_tb;
    s_tb = -1;
    EXPECT_TRUE(waitFor([] { return bridgesRunning() == 0; }, 30s)) << "a bridge is still running";
    ::kill(-group, SIGKILL);
    // The send was logged, and its outbox item waits for the next session.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM tbl_giden"), logged + 1);
    const fs::path pending = dataHome() / "tavrilo/thunderbird-pending";
    int kept = 0;
    for (const auto& file : fs::directory_iterator(pending)) {
        kept += file.path().extension() == ".eml" && readFile(file.path()).find("5057778899") != std::string::npos;
    }
    EXPECT_EQ(kept, 1);

    // The next session files it.
    startThunderbird();
    ASSERT_TRUE(s_ready);
    const fs::path outbox = localFolders() / "Sent.sbd/SMS Outbox";
    EXPECT_TRUE(waitFor([&] { return readFile(outbox).find("Kime : 5057778899") != std::string::npos; }, 30s));
    EXPECT_TRUE(waitFor([&] { return fs::is_empty(pending); }, 10s));
}

} // namespace
