#include "StoreFixture.h"

// A rename, or a directory made, is on disk after a power failure only once its directory was synced.
// Each step below checks that the directory it changed was synced after the change (the recorded entries
// show the directory's state at the moment of the sync).

using namespace store_test;

namespace {

const std::vector<std::string> kMaildirParts{"cur", "new", "tmp"};

// How many Maildirs were built and synced under a hidden name in `parent` before being renamed into place.
long builtAndSyncedInHiding(const DirectorySyncs& syncs, const fs::path& parent) {
    return std::count_if(syncs.all().begin(), syncs.all().end(), [&](const DirectorySyncs::Sync& sync) {
        return sync.dir.parent_path() == parent.lexically_normal() &&
               sync.dir.filename().string().starts_with(".new-") && sync.entries == kMaildirParts;
    });
}

} // namespace

TEST_F(StoreTest, ItemRenamesAreSyncedInTheDirectoriesTheyChange) {
    auto outbox = m_store->defaultFolder(host::FolderOutbox);
    auto sent = m_store->defaultFolder(host::FolderSentMail);
    DirectorySyncs syncs;

    // Delivery: tmp/ to new/.
    auto item = outbox->newMessage();
    item->setSubject("Tavrilo - Giden mesaj");
    item->setBody("Mesaj : merhaba");
    item->save();
    const std::string name = item->filePath().filename();
    EXPECT_TRUE(syncs.syncedWith(outbox->directory() / "new", name));

    // A mail reader marks it read (new/ to cur/); saving it again renames the new version into cur/.
    const std::string seen = name + ":2,S";
    fs::rename(item->filePath(), outbox->directory() / "cur" / seen);
    syncs.clear();
    item->setBody("Mesaj : değişti");
    item->save();
    EXPECT_TRUE(syncs.syncedWith(outbox->directory() / "cur", seen));

    // A move: the target's cur/ gains the file, the source's cur/ loses it.
    syncs.clear();
    item->move(*sent);
    EXPECT_TRUE(syncs.syncedWith(sent->directory() / "cur", seen));
    EXPECT_TRUE(syncs.syncedWithout(outbox->directory() / "cur", seen));
    EXPECT_EQ(entriesIn(sent->directory() / "cur"), (std::vector<std::string>{seen}));
}

TEST_F(StoreTest, NewFoldersAreSyncedInTheirParent) {
    auto outbox = m_store->defaultFolder(host::FolderOutbox);
    DirectorySyncs syncs;
    auto sms = outbox->addSubfolder("SMS Outbox");
    EXPECT_EQ(builtAndSyncedInHiding(syncs, outbox->directory()), 1);
    EXPECT_TRUE(syncs.syncedWith(outbox->directory(), "SMS Outbox"));

    syncs.clear();
    auto contactGroup = m_store->defaultFolder(host::FolderContacts)->addSubfolder("Aile");
    EXPECT_TRUE(syncs.syncedWith(contactGroup->directory().parent_path(), "Aile"));

    // A Maildir part another program removed is made again before a delivery, and synced.
    fs::remove(sms->directory() / "tmp");
    syncs.clear();
    sms->newMessage()->save();
    EXPECT_TRUE(syncs.syncedWith(sms->directory(), "tmp"));
}

TEST_F(StoreTest, AFirstOpenSyncsTheStoreAndEveryDefaultFolder) {
    const fs::path fresh = m_dir / "home" / "store";
    DirectorySyncs syncs;
    mailstore::MailStore::open(fresh);
    EXPECT_TRUE(syncs.syncedWith(m_dir.path(), "home"));
    EXPECT_TRUE(syncs.syncedWith(fresh.parent_path(), "store"));
    for (const char* folder : {"Inbox", "Drafts", "Sent Items", "Outbox", "Deleted Items", "Contacts"}) {
        EXPECT_TRUE(syncs.syncedWith(fresh, folder)) << folder;
    }
    EXPECT_EQ(builtAndSyncedInHiding(syncs, fresh), 5); // the mail folders; Contacts is a plain directory
    EXPECT_EQ(entriesIn(fresh / "Outbox"), kMaildirParts);
}
