// The spool of fetched answers and their filing into a real Maildir folder of the mail store: an answer is
// on disk as it arrives, goes once filed, a filing cut short resumes without filing a message twice, what a
// killed run left is recovered, one filer at a time, and answers that are no answer wait in rejected/.

#include "inbox/InboxSpool.h"
#include "hostapi/HostApi.h"
#include "inbox/InboxFiling.h"
#include "inbox/mdlInteraktif.h"
#include "mailhost/store/MailStore.h"
#include "mailhost/store/Maildir.h"
#include "platform/http/LoopbackServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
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

    inbox::FilingOutcome file(host::Folder& folder) {
        const std::optional<inbox::SpoolLock> lock =
            inbox::SpoolLock::acquire(m_spool.folder(), std::chrono::milliseconds(0));
        EXPECT_TRUE(lock.has_value());
        return inbox::FileSpool(m_spool, *lock, folder);
    }
    inbox::FilingOutcome file() { return file(*m_inbox); }

    // Files in a folder, hidden ones included.
    static std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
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
    const inbox::SpoolEntry kept = m_spool.keep(answer);
    const std::vector<inbox::SpoolEntry> entries = m_spool.pending();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].file, kept.file);
    EXPECT_FALSE(entries[0].cut);
    EXPECT_EQ(m_spool.read(entries[0]), answer);
    EXPECT_EQ(entries[0].identity.size(), 16U);
    EXPECT_FALSE(m_spool.filingBegan(entries[0]));
    struct stat info {};
    ASSERT_EQ(::stat(m_spool.folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    ASSERT_EQ(::stat(kept.file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    // No temporary file is left beside it.
    EXPECT_EQ(namesIn(m_spool.folder()), std::vector<std::string>{kept.file.filename().string()});
}

TEST_F(InboxSpoolTest, FilesEveryAnswerInOrderAndEmptiesTheSpool) {
    m_spool.keep(answerOf({m_three[0], m_three[1]}));
    m_spool.keep(answerOf({m_three[2]}));
    const inbox::FilingOutcome outcome = file();
    EXPECT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_EQ(outcome.filed, 3U);
    EXPECT_EQ(outcome.firstSender, m_three[0][0]);
    EXPECT_EQ(items(), (std::vector<Item>{itemOf(m_three[0]), itemOf(m_three[1]), itemOf(m_three[2])}));
    EXPECT_TRUE(m_spool.pending().empty());
}

TEST_F(InboxSpoolTest, IdenticalMessagesAndAnswersAreEachFiled) {
    // The same text from the same number at the same second is another SMS: the service lists an unread
    // message once, so every answer is new.
    const std::vector<std::string> same = {"5321234567", "Tamam", "14.03.2026 09:05:00"};
    const std::string answer = answerOf({same, same});
    m_spool.keep(answer);
    m_spool.keep(answer);
    EXPECT_EQ(m_spool.pending().size(), 2U);
    EXPECT_EQ(file().filed, 4U);
    m_spool.keep(answer);
    EXPECT_EQ(file().filed, 2U);
    EXPECT_EQ(items(), std::vector<Item>(6, itemOf(same)));
}

TEST_F(InboxSpoolTest, FilingCutShortResumesAfterTheLastItemThatReachedTheFolder) {
    // A run killed after a batch reached the folder: the count it recorded may lag the folder.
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
        const inbox::SpoolEntry entry = m_spool.keep(answerOf(m_three));
        for (std::size_t i = 0; i < c.saved; ++i) {
            inbox::FileMessage(*m_inbox, m_three[i][0], m_three[i][2], m_three[i][1],
                               inbox::FilingKey(entry.identity, i));
        }
        m_spool.setFiledCount(entry, c.recorded);

        const inbox::FilingOutcome outcome = file();
        EXPECT_TRUE(outcome.complete) << outcome.failure;
        EXPECT_EQ(outcome.filed, 3 - c.saved);
        EXPECT_EQ(items(), (std::vector<Item>{itemOf(m_three[0]), itemOf(m_three[1]), itemOf(m_three[2])}));
        EXPECT_TRUE(m_spool.pending().empty());
    }
}

TEST_F(InboxSpoolTest, ItemsOfTheSameTextFromAnotherAnswerDoNotCountAsFiled) {
    // An earlier answer filed the same three messages; this one's filing began (its count is 0) and was
    // cut short before any of its items arrived. Its items are told apart by their keys, not their texts.
    for (const auto& m : m_three) {
        inbox::FileMessage(*m_inbox, m[0], m[2], m[1], inbox::FilingKey(inbox::NewAnswerIdentity(), 0));
    }
    const inbox::SpoolEntry entry = m_spool.keep(answerOf(m_three));
    m_spool.setFiledCount(entry, 0);
    EXPECT_EQ(file().filed, 3U);
    EXPECT_EQ(items().size(), 6U);
}

TEST_F(InboxSpoolTest, FolderThatRefusesKeepsTheEntryForTheNextFiling) {
    m_spool.keep(answerOf(m_three));
    // A contacts folder holds no mail items: every item is refused there.
    std::shared_ptr<host::Folder> contacts = m_store->getDefaultFolder(host::FolderContacts);
    const inbox::FilingOutcome refused = file(*contacts);
    EXPECT_FALSE(refused.complete);
    EXPECT_EQ(refused.filed, 0U);
    EXPECT_EQ(m_spool.pending().size(), 1U);

    EXPECT_EQ(file().filed, 3U);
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
        m_spool.keep(answerOf(messages));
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
        const inbox::FilingOutcome failed = file();
        mailstore::maildir::setFileSyncObserver(std::move(previousFile));
        mailstore::maildir::setDirectorySyncObserver(std::move(previousDirectory));

        EXPECT_FALSE(failed.complete);
        EXPECT_NE(failed.failure.find("Input/output error"), std::string::npos) << failed.failure;
        EXPECT_EQ(failed.filed, c.committed);
        ASSERT_EQ(m_spool.pending().size(), 1U);
        EXPECT_EQ(m_spool.filedCount(m_spool.pending()[0]), c.committed);
        EXPECT_EQ(std::distance(fs::directory_iterator(newDir), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(c.committed));

        const inbox::FilingOutcome rest = file();
        EXPECT_TRUE(rest.complete) << rest.failure;
        EXPECT_EQ(rest.filed, messages.size() - c.committed);
        EXPECT_EQ(items(), itemsOf(messages));
        EXPECT_TRUE(m_spool.pending().empty());
    }
}

TEST_F(InboxSpoolTest, RunKilledAfterABatchReachedTheFolderFilesEachMessageOnce) {
    const auto messages = numbered(inbox::kFilingBatch + 3);
    m_spool.keep(answerOf(messages));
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
        const auto lock = inbox::SpoolLock::acquire(m_spool.folder(), std::chrono::milliseconds(0));
        inbox::FileSpool(m_spool, *lock, *store->getDefaultFolder(host::FolderInbox)->folders().item(1));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    EXPECT_EQ(std::distance(fs::directory_iterator(newDir), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(inbox::kFilingBatch));
    ASSERT_EQ(m_spool.pending().size(), 1U);
    EXPECT_EQ(m_spool.filedCount(m_spool.pending()[0]), 0U);

    const inbox::FilingOutcome outcome = file();
    EXPECT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_EQ(outcome.filed, 3U);
    EXPECT_EQ(items(), itemsOf(messages));
    EXPECT_TRUE(m_spool.pending().empty());
}

// A run killed while an answer came in leaves its bytes in a temporary file of the spool. The next filing
// files every message complete in them, once, and none cut in two; bytes that hold no complete message go
// to rejected/ unless they are the beginning of no answer at all.
TEST_F(InboxSpoolTest, AnswerCutAnywhereByAKillFilesItsCompleteMessagesOnce) {
    const std::string answer = answerOf(m_three);
    // Where each message ends: its last element closed.
    std::vector<std::size_t> ends;
    for (std::size_t at = answer.find("</msgdate>"); at != std::string::npos;
         at = answer.find("</msgdate>", at + 1)) {
        ends.push_back(at + std::string("</msgdate>").size());
    }
    ASSERT_EQ(ends.size(), 3U);
    std::vector<std::size_t> cuts = {0, 1, 5, answer.size() - 1, answer.size()};
    for (std::size_t end : ends) {
        cuts.insert(cuts.end(), {end - 1, end, end + 1});
    }
    for (std::size_t at = 0; at < answer.size(); at += 17) {
        cuts.push_back(at);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const std::string name = "cut-" + std::to_string(cut);
        m_inbox = m_store->getDefaultFolder(host::FolderInbox)->folders().add(name);
        m_spool = inbox::InboxSpool(m_dir / ("spool-" + name));
        fs::create_directories(m_spool.folder());
        std::ofstream(m_spool.folder() / ".tmp-4242-0-incoming") << answer.substr(0, cut);

        const inbox::FilingOutcome outcome = file();
        EXPECT_TRUE(outcome.complete) << outcome.failure;
        const std::size_t complete = static_cast<std::size_t>(
            std::count_if(ends.begin(), ends.end(), [cut](std::size_t e) { return e <= cut; }));
        const std::vector<std::vector<std::string>> filed(
            m_three.begin(), m_three.begin() + static_cast<std::ptrdiff_t>(complete));
        EXPECT_EQ(items(), itemsOf(filed));
        EXPECT_TRUE(m_spool.pending().empty());
        // Only the lock stays, and rejected/ when the bytes began an answer but held no whole message.
        const bool rejected = complete == 0 && cut > 0;
        EXPECT_EQ(outcome.rejected.size(), rejected ? 1U : 0U);
        const std::vector<std::string> left =
            rejected ? std::vector<std::string>{"lock", "rejected"} : std::vector<std::string>{"lock"};
        EXPECT_EQ(namesIn(m_spool.folder()), left);
        // Filing again files nothing more.
        EXPECT_EQ(file().filed, 0U);
    }
}

TEST_F(InboxSpoolTest, WholeAnswerLeftUnrenamedByAnEarlierVersionIsFiledWhole) {
    // Earlier versions wrote a whole answer to a temporary file and renamed it; a kill between the two left
    // it hidden, with the names of the answers filed before it.
    fs::create_directories(m_spool.folder());
    std::ofstream(m_spool.folder() / ".tmp-99-3-000000000007-0123456789abcdef.answer") << answerOf(m_three);
    std::ofstream(m_spool.folder() / ".tmp-99-4-filed-ids") << "0123456789abcdef\n";
    std::ofstream(m_spool.folder() / "filed-ids") << "0123456789abcdef\n";
    // A count of an entry that is gone.
    std::ofstream(m_spool.folder() / "000000000003-fedcba9876543210.filed") << "00000000000000000002";
    EXPECT_EQ(file().filed, 3U);
    EXPECT_EQ(items(), itemsOf(m_three));
    EXPECT_EQ(namesIn(m_spool.folder()), std::vector<std::string>{"lock"});
}

TEST_F(InboxSpoolTest, OneFilerAtATimeAcrossProcesses) {
    using std::chrono::milliseconds;
    // The child is made before any lock: a forked child would share the parent's.
    int go[2], ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1) {
            ::_exit(1);
        }
        const auto lock = inbox::SpoolLock::acquire(m_spool.folder(), milliseconds(10000));
        byte = lock ? '1' : '0';
        if (::write(ready[1], &byte, 1) != 1) {
            ::_exit(1);
        }
        ::pause();
        ::_exit(0);
    }
    std::optional<inbox::SpoolLock> held = inbox::SpoolLock::acquire(m_spool.folder(), milliseconds(0));
    ASSERT_TRUE(held);
    EXPECT_FALSE(inbox::SpoolLock::acquire(m_spool.folder(), milliseconds(0)));
    EXPECT_FALSE(inbox::SpoolLock::acquire(m_spool.folder(), milliseconds(120)));
    // The child waits for this process to let go, then holds the spool until it is killed.
    char byte = 'g';
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    std::this_thread::sleep_for(milliseconds(200));
    held.reset();
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, '1');
    EXPECT_FALSE(inbox::SpoolLock::acquire(m_spool.folder(), milliseconds(0)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (int fd : {go[0], go[1], ready[0], ready[1]}) {
        ::close(fd);
    }
    // A filer that was killed holds nothing.
    EXPECT_TRUE(inbox::SpoolLock::acquire(m_spool.folder(), milliseconds(2000)));
}

// The fetch against a service that answers in the ways the service itself never does.
class InboxFetchTest : public InboxSpoolTest {
protected:
    inbox::FetchOutcome fetch(const std::string& response, bool closeEarly = false) {
        testsupport::ScriptedServer server([response, closeEarly](int fd) {
            testsupport::readRequest(fd);
            testsupport::writeAll(fd, response);
            if (!closeEarly) {
                testsupport::waitForPeerClose(fd, std::chrono::seconds(5));
            }
        });
        const testsupport::ScopedLimits limits(testsupport::shortLimits());
        return inbox::FetchIntoSpool({server.url("/colvane.asp"), "demo", "demo123", m_spool.folder()});
    }

    static std::string reply(const std::string& body, std::size_t announced) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " +
               std::to_string(announced) + "\r\nConnection: close\r\n\r\n" + body;
    }
};

TEST_F(InboxFetchTest, AnswerBrokenOffWhileItCameKeepsItsCompleteMessages) {
    const std::string answer = answerOf(m_three);
    const std::string sent = answer.substr(0, answer.find("<msgbody>Üç"));
    const inbox::FetchOutcome outcome = fetch(reply(sent, answer.size()), true);
    EXPECT_EQ(outcome.answer, "-1");
    EXPECT_TRUE(outcome.kept);
    ASSERT_EQ(m_spool.pending().size(), 1U);
    EXPECT_TRUE(m_spool.pending()[0].cut);
    EXPECT_EQ(m_spool.read(m_spool.pending()[0]), sent);
    EXPECT_EQ(file().filed, 2U);
    EXPECT_EQ(items(), itemsOf({m_three[0], m_three[1]}));
}

TEST_F(InboxFetchTest, WholeAnswerIsAnEntryAndAnswersWithoutMessagesLeaveNothing) {
    const std::string answer = answerOf(m_three);
    const inbox::FetchOutcome outcome = fetch(reply(answer, answer.size()));
    EXPECT_TRUE(outcome.kept);
    EXPECT_EQ(outcome.messages, 3U);
    ASSERT_EQ(m_spool.pending().size(), 1U);
    EXPECT_FALSE(m_spool.pending()[0].cut);
    EXPECT_EQ(m_spool.read(m_spool.pending()[0]), answer);

    m_spool = inbox::InboxSpool(m_dir / "spool-empty");
    for (const std::string body : {"ok 08", "err 02", "<ColvaneList></ColvaneList>"}) {
        SCOPED_TRACE(body);
        const inbox::FetchOutcome none = fetch(reply(body, body.size()));
        EXPECT_FALSE(none.kept);
        EXPECT_TRUE(none.rejected.empty());
        EXPECT_TRUE(namesIn(m_spool.folder()).empty());
    }
}

TEST_F(InboxFetchTest, AnswerThatIsNoListIsKeptInRejectedAndNeverFiled) {
    const std::string answer = answerOf(m_three);
    const std::vector<std::string> bodies = {answer.substr(0, answer.size() - 10),
                                             "<HTML><body>Proxy error</HTML>", "Service Unavailable"};
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        const inbox::FetchOutcome outcome = fetch(reply(body, body.size()));
        EXPECT_FALSE(outcome.kept);
        ASSERT_FALSE(outcome.rejected.empty());
        EXPECT_EQ(outcome.rejected.parent_path(), m_spool.rejectedFolder());
        std::ifstream in(outcome.rejected);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), body);
        struct stat info {};
        ASSERT_EQ(::stat(outcome.rejected.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U);
        EXPECT_TRUE(m_spool.pending().empty());
        EXPECT_EQ(file().filed, 0U);
        EXPECT_TRUE(fs::exists(outcome.rejected));
    }
    EXPECT_EQ(namesIn(m_spool.rejectedFolder()).size(), bodies.size());
}

TEST_F(InboxFetchTest, AnswerNeitherSpoolNorFolderTakesIsHeldUntilTheFolderDoes) {
    // The spool cannot be made (its parent is a file: refused even to root), and the folder refuses.
    std::ofstream(m_dir / "not-a-folder") << "x";
    m_spool = inbox::InboxSpool(m_dir / "not-a-folder" / "spool");
    const std::string answer = answerOf(m_three);
    const inbox::FetchOutcome outcome = fetch(reply(answer, answer.size()));
    EXPECT_FALSE(outcome.kept);
    EXPECT_FALSE(outcome.keepFailure.empty());
    ASSERT_EQ(outcome.messages, 3U);

    inbox::HeldAnswer held{inbox::NewAnswerIdentity(), outcome.answer, 0};
    const inbox::FilingOutcome refused =
        inbox::FileHeld(held, *m_store->getDefaultFolder(host::FolderContacts));
    EXPECT_FALSE(refused.complete);
    EXPECT_EQ(held.filed, 0U);
    const inbox::FilingOutcome filed = inbox::FileHeld(held, *m_inbox);
    EXPECT_TRUE(filed.complete) << filed.failure;
    EXPECT_EQ(held.filed, 3U);
    EXPECT_EQ(items(), itemsOf(m_three));
}

} // namespace
