// The spool of fetched answers and their filing into a real Maildir folder of the mail store: an answer is
// on disk before filing, goes once filed, and a filing cut short resumes without filing a message twice.

#include "inbox/InboxSpool.h"
#include "hostapi/HostApi.h"
#include "inbox/InboxFiling.h"
#include "inbox/mdlInteraktif.h"
#include "mailhost/store/MailStore.h"
#include "mailhost/store/Maildir.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

// `count` different messages: more than one filing batch holds when count > inbox::kFilingBatch.
std::vector<std::vector<std::string>> numbered(std::size_t count) {
    std::vector<std::vector<std::string>> messages;
    for (std::size_t i = 1; i <= count; ++i) {
        messages.push_back({"5321234567", "Mesaj " + std::to_string(i), "14.03.2026 09:05:01"});
    }
    return messages;
}

std::vector<Item> itemsOf(const std::vector<std::vector<std::string>>& messages) {
    std::vector<Item> items;
    for (const auto& m : messages) {
        items.push_back(itemOf(m));
    }
    return items;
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

TEST_F(InboxSpoolTest, BatchThatFailsAtItsCommitIsFiledWholeByTheNextFiling) {
    // Two batches; the failure hits one of them after its files were written, as its commit flushes them
    // or syncs the folder it renamed them into.
    struct Case {
        const char* name;
        std::size_t failingFlush; // the flush of this file (from 1) fails, or 0
        bool failingFolderSync;   // the sync of the folder's new/ fails
        std::size_t committed;    // items kept before the failure
    };
    const std::vector<Case> cases = {
        {"flush fails in the second batch", inbox::kFilingBatch + 1, false, inbox::kFilingBatch},
        {"flush fails in the first batch", 7, false, 0},
        {"folder sync fails in the first batch", 0, true, 0},
    };
    const auto messages = numbered(inbox::kFilingBatch + 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_inbox = m_store->getDefaultFolder(host::FolderInbox)->folders().add(c.name);
        m_spool = inbox::InboxSpool(m_dir / (std::string("spool-") + c.name));
        ASSERT_TRUE(m_spool.keep(answerOf(messages)));
        const fs::path newDir = m_dir / "store" / "Inbox" / c.name / "new";

        std::size_t flushes = 0;
        auto previousFile = mailstore::maildir::setFileSyncObserver([&](const fs::path& file) {
            if (++flushes == c.failingFlush) {
                throw host::HostError("cannot flush " + file.string() + ": Input/output error");
            }
        });
        auto previousDirectory = mailstore::maildir::setDirectorySyncObserver([&](const fs::path& dir) {
            if (c.failingFolderSync && dir == newDir) {
                throw host::HostError("cannot flush " + dir.string() + ": Input/output error");
            }
        });
        const inbox::FilingOutcome failed = inbox::FileSpool(m_spool, *m_inbox);
        mailstore::maildir::setFileSyncObserver(std::move(previousFile));
        mailstore::maildir::setDirectorySyncObserver(std::move(previousDirectory));

        EXPECT_FALSE(failed.complete);
        EXPECT_NE(failed.failure.find("Input/output error"), std::string::npos) << failed.failure;
        EXPECT_EQ(failed.filed, c.committed);
        ASSERT_EQ(m_spool.pending().size(), 1U);
        EXPECT_EQ(m_spool.filedCount(m_spool.pending()[0]), c.committed);
        EXPECT_EQ(std::distance(fs::directory_iterator(newDir), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(c.committed));

        const inbox::FilingOutcome rest = inbox::FileSpool(m_spool, *m_inbox);
        EXPECT_TRUE(rest.complete) << rest.failure;
        EXPECT_EQ(rest.filed, messages.size() - c.committed);
        EXPECT_EQ(items(), itemsOf(messages));
        EXPECT_TRUE(m_spool.pending().empty());
    }
}

TEST_F(InboxSpoolTest, RunKilledAfterABatchReachedTheFolderFilesEachMessageOnce) {
    const auto messages = numbered(inbox::kFilingBatch + 3);
    ASSERT_TRUE(m_spool.keep(answerOf(messages)));
    const fs::path newDir = m_dir / "store" / "Inbox" / "SMS Inbox" / "new";

    // The child files with a store of its own and is killed once the first batch is in the folder, before
    // the spool's count could move past it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto store = mailstore::MailStore::open(m_dir / "store");
        mailstore::maildir::setDirectorySyncObserver([&](const fs::path& dir) {
            if (dir == newDir) {
                ::kill(::getpid(), SIGKILL);
            }
        });
        inbox::FileSpool(m_spool, *store->getDefaultFolder(host::FolderInbox)->folders().item(1));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    EXPECT_EQ(std::distance(fs::directory_iterator(newDir), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(inbox::kFilingBatch));
    ASSERT_EQ(m_spool.pending().size(), 1U);
    EXPECT_EQ(m_spool.filedCount(m_spool.pending()[0]), 0U);

    const inbox::FilingOutcome outcome = inbox::FileSpool(m_spool, *m_inbox);
    EXPECT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_EQ(outcome.filed, 3U);
    EXPECT_EQ(items(), itemsOf(messages));
    EXPECT_TRUE(m_spool.pending().empty());
}

} // namespace
