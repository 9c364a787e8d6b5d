// The spool of fetched answers and their filing into a real Maildir folder of the mail store: an answer is
// on disk before filing, goes once filed, and a filing cut short resumes without filing a message twice.

#include "inbox/InboxSpool.h"
#include "addin/host/HostApi.h"
#include "inbox/InboxFiling.h"
#include "inbox/mdlInteraktif.h"
#include "mailhost/store/MailStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Item = std::pair<std::string, std::string>; // subject, body

std::string answerOf(const std::vector<std::vector<std::string>>& messages) {
    std::string answer = "<?xml version=\"1.0\" encoding=\"utf-8\"?><ColvaneList>";
    for (const auto& m : messages) {
        answer += "<sms><gsmno>" + m[0] + "</gsmno><msgbody>" + m[1] + "</msgbody><msgdate>" + m[2] +
                  "</msgdate></sms>";
    }
    return answer + "</ColvaneList>";
}

Item itemOf(const std::vector<std::string>& m) {
    return {mdlInteraktif::kInboxSubject, mdlInteraktif::InboxItemBody(m[0], m[2], m[1])};
}

class InboxSpoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_store = mailstore::MailStore::open(m_dir / "store");
        m_inbox = m_store->getDefaultFolder(host::FolderInbox)->folders().add("SMS Inbox");
    }

    std::vector<Item> items() {
        std::vector<Item> found;
        host::Items& all = m_inbox->items();
        for (int i = 1; i <= all.count(); ++i) {
            const auto mail = all.item(i)->asMail();
            found.emplace_back(mail->subject(), mail->body());
        }
        return found;
    }

    testing_support::TempDir m_dir;
    inbox::InboxSpool m_spool{m_dir / "spool"};
    std::shared_ptr<mailstore::MailStore> m_store;
    std::shared_ptr<host::Folder> m_inbox;

    const std::vector<std::vector<std::string>> m_three = {{"5321234567", "Bir", "14.03.2026 09:05:01"},
                                                           {"5321234567", "İki", "14.03.2026 09:05:02"},
                                                           {"5559876543", "Üç", "14.03.2026 09:05:03"}};
};

TEST_F(InboxSpoolTest, KeptAnswerIsOnDiskPrivateAndWholeBeforeFiling) {
    const std::string answer = answerOf(m_three);
    ASSERT_TRUE(m_spool.keep(answer));
    const std::vector<inbox::SpoolEntry> entries = m_spool.pending();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(m_spool.read(entries[0]), answer);
    EXPECT_EQ(entries[0].identity, inbox::AnswerIdentity(answer));
    EXPECT_FALSE(m_spool.filingBegan(entries[0]));
    struct stat info {};
    ASSERT_EQ(::stat(m_spool.folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_spool.folder()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(InboxSpoolTest, FilesEveryAnswerInOrderAndEmptiesTheSpool) {
    ASSERT_TRUE(m_spool.keep(answerOf({m_three[0], m_three[1]})));
    ASSERT_TRUE(m_spool.keep(answerOf({m_three[2]})));
    const inbox::FilingOutcome outcome = inbox::FileSpool(m_spool, *m_inbox);
    EXPECT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_EQ(outcome.filed, 3U);
    EXPECT_EQ(items(), (std::vector<Item>{itemOf(m_three[0]), itemOf(m_three[1]), itemOf(m_three[2])}));
    EXPECT_TRUE(m_spool.pending().empty());
}

TEST_F(InboxSpoolTest, SameAnswerAgainIsNotKeptTwiceNorFiledTwice) {
    const std::string answer = answerOf(m_three);
    ASSERT_TRUE(m_spool.keep(answer));
    EXPECT_FALSE(m_spool.keep(answer)); // still waiting
    inbox::FileSpool(m_spool, *m_inbox);
    EXPECT_FALSE(m_spool.keep(answer)); // filed already
    EXPECT_EQ(inbox::FileSpool(m_spool, *m_inbox).filed, 0U);
    EXPECT_EQ(items().size(), 3U);
}

TEST_F(InboxSpoolTest, FilingCutShortResumesAfterTheLastItemThatReachedTheFolder) {
    // A run killed after saving some items: the count it recorded may lag the folder by the item it saved
    // last (or, after a power failure, by more).
    struct Case {
        const char* name;
        std::size_t saved;    // items in the folder
        std::size_t recorded; // what the count file says
    };
    const std::vector<Case> cases = {
        {"count behind by one", 2, 1},    {"count behind by two", 2, 0},     {"count up to date", 2, 2},
        {"all saved, not removed", 3, 3}, {"all saved, count behind", 3, 1}, {"none saved", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_inbox = m_store->getDefaultFolder(host::FolderInbox)->folders().add(c.name);
        m_spool = inbox::InboxSpool(m_dir / (std::string("spool-") + c.name));
        ASSERT_TRUE(m_spool.keep(answerOf(m_three)));
        const inbox::SpoolEntry entry = m_spool.pending().at(0);
        for (std::size_t i = 0; i < c.saved; ++i) {
            inbox::FileMessage(*m_inbox, m_three[i][0], m_three[i][2], m_three[i][1]);
        }
        m_spool.setFiledCount(entry, c.recorded);

        const inbox::FilingOutcome outcome = inbox::FileSpool(m_spool, *m_inbox);
        EXPECT_TRUE(outcome.complete) << outcome.failure;
        EXPECT_EQ(outcome.filed, 3 - c.saved);
        EXPECT_EQ(items(), (std::vector<Item>{itemOf(m_three[0]), itemOf(m_three[1]), itemOf(m_three[2])}));
        EXPECT_TRUE(m_spool.pending().empty());
    }
}

TEST_F(InboxSpoolTest, EarlierIdenticalItemDoesNotStopAFilingThatNeverBegan) {
    // The same text from the same number at the same time, filed by an earlier answer: a new answer holding
    // it is filed whole, because its own filing had not begun.
    inbox::FileMessage(*m_inbox, m_three[0][0], m_three[0][2], m_three[0][1]);
    ASSERT_TRUE(m_spool.keep(answerOf({m_three[0]}) + " "));
    EXPECT_EQ(inbox::FileSpool(m_spool, *m_inbox).filed, 1U);
    EXPECT_EQ(items().size(), 2U);
}

TEST_F(InboxSpoolTest, FolderThatRefusesKeepsTheEntryForTheNextFiling) {
    ASSERT_TRUE(m_spool.keep(answerOf(m_three)));
    // A contacts folder holds no mail items: every item is refused there.
    std::shared_ptr<host::Folder> contacts = m_store->getDefaultFolder(host::FolderContacts);
    const inbox::FilingOutcome refused = inbox::FileSpool(m_spool, *contacts);
    EXPECT_FALSE(refused.complete);
    EXPECT_EQ(refused.filed, 0U);
    EXPECT_EQ(m_spool.pending().size(), 1U);

    EXPECT_EQ(inbox::FileSpool(m_spool, *m_inbox).filed, 3U);
    EXPECT_TRUE(m_spool.pending().empty());
}

} // namespace
