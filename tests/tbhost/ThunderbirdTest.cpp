// The add-in inside a real, headless Thunderbird: one Thunderbird start serves the cases in order. The
// bridge runs under the offscreen platform with its test control channel on, through which a case clicks a
// command, fills a form and answers message boxes. Skipped when Thunderbird is not installed.

#include "ThunderbirdHarness.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tbtest;
namespace fs = std::filesystem;

namespace {

const char* const kContacts =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Yılmaz;Ayşe;;;\r\nFN:Ayşe "
    "Yılmaz\r\nTEL;TYPE=CELL:5321112233\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Demir;Mehmet;;;\r\nFN:Mehmet Demir\r\nTEL;TYPE=CELL:0542 444 55 66\r\n"
    "TEL;TYPE=WORK:0212 555 66 77\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Büro;;;;\r\nFN:Büro\r\nTEL;TYPE=WORK:0212 000 00 00\r\nEND:VCARD\r\n";

class ThunderbirdSession : public ::testing::Test, protected ThunderbirdHarness {
protected:
    static void SetUpTestSuite() {
        if (!thunderbird().empty()) {
            setUp(kContacts, 2);
        }
    }
    static void TearDownTestSuite() { tearDown(); }

    void SetUp() override {
        if (thunderbird().empty()) {
            GTEST_SKIP() << "Thunderbird is not installed (scripts/install-deps installs it)";
        }
        ASSERT_TRUE(s_ready) << "Thunderbird with the bridge did not come up: " << s_startProblem;
    }
};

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
    waitFor(
        [&] {
            rows =
                ask({{"cmd", "rows"}, {"form", "frmTelDef"}, {"child", "DataGrid1"}}).value("rows").toArray();
            return rows.size() >= 2;
        },
        20s);
    std::vector<std::string> numbers;
    for (const QJsonValue& row : rows) {
        numbers.push_back(row.toArray().at(0).toString().toStdString() + " " +
                          row.toArray().at(1).toString().toStdString());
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
    const auto boxes = answerBoxesUntil(
        [&] {
            return readFile(outbox).find("Kime : 5321112233") != std::string::npos && !formShown("frmSender");
        },
        "Yes");
    const std::string mbox = readFile(outbox);
    EXPECT_EQ(occurrences(mbox, "Subject: Tavrilo - Giden mesaj"), 1) << mbox;
    EXPECT_NE(mbox.find("Kime : 5321112233"), std::string::npos);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM tbl_giden"), 1);
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Mesaj Başarı İle Gönderildi."), boxes.end());
}

TEST_F(ThunderbirdSession, InjectedSmsIsFiledOnceIntoSmsInbox) {
    s_center->inject("demo", "5339876543", "Merhaba, görüşelim mi?");
    const fs::path inbox = localFolders() / "Inbox.sbd/SMS Inbox";
    // The first poll takes the incoming-SMS password over from the database into this run's memory (there
    // is no Secret Service here) and says so once, in a box of its own, when no login has said it before.
    const auto boxes =
        answerBoxesUntil([&] { return readFile(inbox).find("5339876543") != std::string::npos; }, "", 40s);
    ASSERT_NE(readFile(inbox).find("5339876543"), std::string::npos) << "not filed";
    for (const std::string& box : boxes) {
        EXPECT_NE(box.find("Secret Service"), std::string::npos) << box;
    }
    // A few more polls come and go: still one.
    std::this_thread::sleep_for(5s);
    const std::string mbox = readFile(inbox);
    EXPECT_EQ(occurrences(mbox, "Kimden : 5339876543"), 1) << mbox;
    EXPECT_EQ(occurrences(mbox, "Subject: Tavrilo - Gelen mesaj"), 1);
}

TEST_F(ThunderbirdSession, AnsweringAnIncomingSmsOpensTheSendFormWithItsSendersNumber) {
    // The SMS filed by the case before, as the extension lists it.
    const QJsonArray folders = ask({{"cmd", "extension"},
                                    {"op", "folders.list"},
                                    {"args", QJsonObject{{"folderId", "account1://Inbox"}}}})
                                   .value("result")
                                   .toArray();
    QString inboxId;
    for (const QJsonValue& folder : folders) {
        if (folder.toObject().value("name") == "SMS Inbox") {
            inboxId = folder.toObject().value("id").toString();
        }
    }
    ASSERT_FALSE(inboxId.isEmpty());
    const QJsonArray messages =
        ask({{"cmd", "extension"}, {"op", "messages.list"}, {"args", QJsonObject{{"folderId", inboxId}}}})
            .value("result")
            .toArray();
    ASSERT_FALSE(messages.isEmpty());
    const QJsonObject sms = messages.last().toObject();
    ASSERT_EQ(sms.value("subject").toString(), "Tavrilo - Gelen mesaj");
    // The menu beside a displayed message offers the answer.
    const QJsonArray commands =
        ask({{"cmd", "status"}}).value("menu").toObject().value("itemCommands").toArray();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.at(0).toObject().value("caption").toString(), "SMS ile yanıtla");

    ask({{"cmd", "itemCommand"}, {"messageId", sms.value("id")}, {"subject", sms.value("subject")}});
    reachSendForm();
    QString numbers;
    waitFor(
        [&] {
            numbers =
                ask({{"cmd", "text"}, {"form", "frmSender"}, {"child", "Text1"}}).value("text").toString();
            return !numbers.isEmpty();
        },
        10s);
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
    answerBoxesUntil([] { return s_center->lastRequest().find("5057778899") != std::string::npos; }, "Yes",
                     20s);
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
        kept += file.path().extension() == ".eml" &&
                readFile(file.path()).find("5057778899") != std::string::npos;
    }
    EXPECT_EQ(kept, 1);

    // The next session files it.
    startThunderbird();
    ASSERT_TRUE(s_ready);
    const fs::path outbox = localFolders() / "Sent.sbd/SMS Outbox";
    EXPECT_TRUE(
        waitFor([&] { return readFile(outbox).find("Kime : 5057778899") != std::string::npos; }, 30s));
    EXPECT_TRUE(waitFor([&] { return fs::is_empty(pending); }, 10s));
}

} // namespace
