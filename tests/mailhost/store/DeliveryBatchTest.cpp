#include "StoreFixture.h"

#include "mailhost/store/DeliveryBatch.h"

// Items saved inside a delivery batch: nothing of them is visible or flushed until the commit, which
// flushes every file before renaming any into place and syncs each changed directory once; a commit that
// fails keeps none of the new items.

using namespace store_test;
using mailstore::MailMessage;

namespace mailstore::maildir {
// The method's name in test names and messages.
void PrintTo(FlushMethod method, std::ostream* out) {
    *out << (method == FlushMethod::EachFile ? "EachFile" : "WholeFileSystem");
}
} // namespace mailstore::maildir

namespace {

// Records each file the store flushes, with what the watched new/ directory held at that moment.
class FileSyncs {
public:
    explicit FileSyncs(fs::path watched) : m_watched(std::move(watched)) {
        m_previous = mailstore::maildir::setFileSyncObserver([this](const fs::path& file) {
            m_syncs.push_back({file, entriesIn(m_watched)});
            if (m_failAt > 0 && m_syncs.size() == m_failAt) {
                throw host::HostError("cannot flush " + file.string() + ": Input/output error");
            }
        });
    }
    ~FileSyncs() { mailstore::maildir::setFileSyncObserver(std::move(m_previous)); }
    FileSyncs(const FileSyncs&) = delete;
    FileSyncs& operator=(const FileSyncs&) = delete;

    struct Sync {
        fs::path file;
        std::vector<std::string> watchedEntries;
    };
    const std::vector<Sync>& all() const { return m_syncs; }
    // The flush of the n-th file (from 1) fails.
    void failAt(std::size_t n) { m_failAt = n; }

private:
    fs::path m_watched;
    std::vector<Sync> m_syncs;
    std::size_t m_failAt = 0;
    mailstore::maildir::FileSyncObserver m_previous;
};

// Each test runs with both ways of flushing a batch's files.
class DeliveryBatchTest : public StoreTest,
                          public ::testing::WithParamInterface<mailstore::maildir::FlushMethod> {
protected:
    void SetUp() override {
        m_previousMethod = mailstore::maildir::setFlushMethod(GetParam());
        m_sms = inboxFolder()->addSubfolder("SMS Inbox");
    }
    void TearDown() override { mailstore::maildir::setFlushMethod(m_previousMethod); }

    std::shared_ptr<MailMessage> save(const std::shared_ptr<mailstore::MailFolder>& folder,
                                      const std::string& subject) {
        auto item = folder->newMessage();
        item->setSubject(subject);
        item->setBody("Mesaj : " + subject);
        item->save();
        return item;
    }

    std::shared_ptr<mailstore::MailFolder> m_sms;
    mailstore::maildir::FlushMethod m_previousMethod{};
};

INSTANTIATE_TEST_SUITE_P(FlushMethods, DeliveryBatchTest,
                         ::testing::Values(mailstore::maildir::FlushMethod::EachFile,
                                           mailstore::maildir::FlushMethod::WholeFileSystem),
                         [](const auto& info) {
                             return info.param == mailstore::maildir::FlushMethod::EachFile
                                        ? "EachFile"
                                        : "WholeFileSystem";
                         });

TEST_P(DeliveryBatchTest, FilesAreFlushedBeforeAnyIsVisibleAndEachDirectoryIsSyncedOnce) {
    std::vector<std::string> changes;
    auto subscription = m_store->addListener([&](const std::string& path) { changes.push_back(path); });
    FileSyncs fileSyncs(m_sms->directory() / "new");
    DirectorySyncs dirSyncs;

    auto batch = m_store->beginDeliveryBatch();
    std::vector<std::shared_ptr<MailMessage>> saved;
    for (const char* subject : {"Bir", "İki", "Üç"}) {
        saved.push_back(save(m_sms, subject));
    }
    // Saved into the Inbox, then moved: one file, in the target's new/ only.
    auto moved = save(inboxFolder(), "Dört");
    moved->move(*m_sms);
    saved.push_back(moved);
    // Saved twice: the second version is the one that appears.
    auto changed = save(m_sms, "Beş");
    changed->setBody("Mesaj : Beş, değişti");
    changed->save();
    saved.push_back(changed);

    EXPECT_TRUE(fileSyncs.all().empty());
    EXPECT_TRUE(dirSyncs.all().empty());
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(entriesIn(m_sms->directory() / "new").empty());
    EXPECT_TRUE(entriesIn(inboxFolder()->directory() / "new").empty());
    EXPECT_EQ(m_sms->items().count(), 0);
    const std::string changedBody = changed->body();
    EXPECT_NE(changedBody.find("Beş, değişti"), std::string::npos);

    batch->commit();

    std::vector<std::string> names;
    for (const auto& item : saved) {
        EXPECT_TRUE(item->isSaved());
        EXPECT_EQ(item->filePath().parent_path(), m_sms->directory() / "new");
        names.push_back(item->filePath().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(entriesIn(m_sms->directory() / "new"), names);
    EXPECT_TRUE(entriesIn(m_sms->directory() / "tmp").empty());
    EXPECT_TRUE(entriesIn(inboxFolder()->directory() / "tmp").empty());
    EXPECT_TRUE(entriesIn(inboxFolder()->directory() / "new").empty());

    // Every file flushed once, each while none of them was visible.
    ASSERT_EQ(fileSyncs.all().size(), saved.size());
    for (const auto& sync : fileSyncs.all()) {
        EXPECT_TRUE(sync.watchedEntries.empty()) << sync.file;
    }
    // The one directory that changed, synced once, holding them all.
    ASSERT_EQ(dirSyncs.all().size(), 1U);
    EXPECT_EQ(dirSyncs.all()[0].dir, (m_sms->directory() / "new").lexically_normal());
    EXPECT_EQ(dirSyncs.all()[0].entries, names);

    EXPECT_EQ(changes, (std::vector<std::string>{"Inbox/SMS Inbox"}));
    EXPECT_EQ(subjects(*m_sms), (std::vector<std::string>{"Bir", "İki", "Üç", "Dört", "Beş"}));
    EXPECT_EQ(subjects(*reopen()->folderByPath("Inbox/SMS Inbox")), subjects(*m_sms));
    EXPECT_EQ(changed->body(), changedBody);
}

TEST_P(DeliveryBatchTest, AStoredItemMovedInABatchHasItsDirectoriesSyncedAtTheCommit) {
    auto outbox = m_store->defaultFolder(host::FolderOutbox);
    auto sent = m_store->defaultFolder(host::FolderSentMail);
    auto item = save(outbox, "Giden");
    const std::string name = item->filePath().filename().string();
    DirectorySyncs syncs;
    {
        auto batch = m_store->beginDeliveryBatch();
        item->move(*sent);
        item->move(*m_sms);
        EXPECT_EQ(entriesIn(m_sms->directory() / "new"), (std::vector<std::string>{name}));
        EXPECT_TRUE(syncs.all().empty());
        batch->commit();
    }
    std::vector<fs::path> synced;
    for (const auto& sync : syncs.all()) {
        synced.push_back(sync.dir);
    }
    std::sort(synced.begin(), synced.end());
    std::vector<fs::path> expected;
    for (const auto& folder : {outbox, sent, m_sms}) {
        expected.push_back((folder->directory() / "new").lexically_normal());
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(synced, expected);
    EXPECT_TRUE(syncs.syncedWith(m_sms->directory() / "new", name));
}

TEST_P(DeliveryBatchTest, AFailedCommitKeepsNoneOfTheNewItems) {
    struct Case {
        const char* name;
        std::size_t failingFlush;     // the flush of this file fails (from 1), or 0
        bool failingDirectorySync;    // the sync of the target's new/ fails
        std::size_t nameTakenByOther; // another program delivered a file of this item's name (from 1), or 0
    };
    const std::vector<Case> cases = {
        {"the first flush fails", 1, false, 0},
        {"the last flush fails", 3, false, 0},
        {"the directory sync fails", 0, true, 0},
        {"a name is taken part-way", 0, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto folder = m_sms->addSubfolder(c.name);
        const fs::path newDir = folder->directory() / "new";
        std::vector<std::shared_ptr<MailMessage>> items;
        std::vector<std::string> foreign;
        {
            FileSyncs fileSyncs(newDir);
            fileSyncs.failAt(c.failingFlush);
            auto previous = mailstore::maildir::setDirectorySyncObserver([&](const fs::path& dir) {
                if (c.failingDirectorySync && dir == newDir) {
                    throw host::HostError("cannot flush " + dir.string() + ": Input/output error");
                }
            });
            auto batch = m_store->beginDeliveryBatch();
            for (const char* subject : {"Bir", "İki", "Üç"}) {
                items.push_back(save(folder, subject));
            }
            if (c.nameTakenByOther > 0) {
                const std::string taken = items[c.nameTakenByOther - 1]->filePath().filename().string();
                writeFile(newDir / taken, "Subject: başkası\n\nbaşka bir program\n");
                foreign.push_back(taken);
            }
            EXPECT_THROW(batch->commit(), host::HostError);
            mailstore::maildir::setDirectorySyncObserver(std::move(previous));
        }
        EXPECT_EQ(entriesIn(newDir), foreign);
        EXPECT_TRUE(entriesIn(folder->directory() / "tmp").empty());
        folder->refresh(); // another program's file is listed after a refresh
        EXPECT_EQ(folder->items().count(), static_cast<int>(foreign.size()));
        for (const auto& item : items) {
            EXPECT_FALSE(item->isSaved());
        }
        // Items that were not kept are unsaved items still: saving them again delivers them.
        fs::remove_all(newDir);
        fs::create_directory(newDir);
        folder->refresh();
        for (const auto& item : items) {
            item->save();
        }
        EXPECT_EQ(subjects(*folder), (std::vector<std::string>{"Bir", "İki", "Üç"}));
    }
}

TEST_P(DeliveryBatchTest, NestedAndEmptyBatches) {
    FileSyncs fileSyncs(m_sms->directory() / "new");
    DirectorySyncs dirSyncs;

    // An empty batch syncs nothing.
    m_store->beginDeliveryBatch()->commit();
    EXPECT_TRUE(fileSyncs.all().empty());
    EXPECT_TRUE(dirSyncs.all().empty());

    // An inner batch joins the outer one: only the outer commit makes the items appear.
    {
        auto outer = m_store->beginDeliveryBatch();
        save(m_sms, "Dış");
        {
            auto inner = m_sms->beginDeliveryBatch();
            save(m_sms, "İç");
            inner->commit();
        }
        EXPECT_EQ(m_sms->items().count(), 0);
        EXPECT_TRUE(fileSyncs.all().empty());
        outer->commit();
    }
    EXPECT_EQ(subjects(*m_sms), (std::vector<std::string>{"Dış", "İç"}));
    EXPECT_EQ(dirSyncs.all().size(), 1U);

    // An inner batch ended without its commit fails the outer one: neither item is kept.
    {
        auto outer = m_store->beginDeliveryBatch();
        save(m_sms, "Kalmaz");
        {
            auto inner = m_store->beginDeliveryBatch();
            save(m_sms, "Bu da kalmaz");
        }
        EXPECT_THROW(outer->commit(), host::HostError);
    }
    // A batch ended without a commit keeps nothing either.
    {
        auto batch = m_store->beginDeliveryBatch();
        save(m_sms, "Yarım");
    }
    EXPECT_EQ(subjects(*m_sms), (std::vector<std::string>{"Dış", "İç"}));
    EXPECT_TRUE(entriesIn(m_sms->directory() / "tmp").empty());
    EXPECT_EQ(entriesIn(m_sms->directory() / "new").size(), 2U);

    // Outside a batch a save is durable at once, as always.
    save(m_sms, "Tek");
    EXPECT_EQ(subjects(*reopen()->folderByPath("Inbox/SMS Inbox")),
              (std::vector<std::string>{"Dış", "İç", "Tek"}));
}

} // namespace
