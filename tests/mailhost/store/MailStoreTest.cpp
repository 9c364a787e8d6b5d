/*
 * Tests for the mail store as seen through the StoreTest fixture. Opening a store creates the
 * default folders as directories under the root, and reopening reads the disk back into folder
 * objects. Subfolders nest as directories and take the item type of the folder they sit in, and
 * names are checked for clashes that differ only in case. Listeners hear the folder path of each
 * saved change, and refresh() picks up files and directories that other programs wrote.
 */
#include "StoreFixture.h"

#include <cstdlib>
#include <optional>

using namespace store_test;
using mailstore::MailFolder;
using mailstore::MailStore;

namespace {

// One expected default folder: the kind passed to getDefaultFolder, the directory name it must
// carry and the item type its items get.
struct DefaultFolderCase {
    int kind;
    std::string name;
    host::ItemType type;
};

// The order here is the order folders() must list the defaults in, and the array size is the
// number of entries expected in the store root. Contacts is the only entry that is not a mail
// folder.
const DefaultFolderCase kDefaults[] = {
    {host::FolderInbox, "Inbox", host::MailItemType},
    {host::FolderDrafts, "Drafts", host::MailItemType},
    {host::FolderSentMail, "Sent Items", host::MailItemType},
    {host::FolderOutbox, "Outbox", host::MailItemType},
    {host::FolderDeletedItems, "Deleted Items", host::MailItemType},
    {host::FolderContacts, "Contacts", host::ContactItemType},
};

} // namespace

TEST_F(StoreTest, FirstOpenCreatesTheDefaultFolders) {
    for (const auto& c : kDefaults) {
        auto folder = m_store->getDefaultFolder(c.kind);
        EXPECT_EQ(folder->name(), c.name);
        EXPECT_EQ(folder->defaultItemType(), c.type) << c.name;
        EXPECT_EQ(folder->folders().count(), 0) << c.name;
        EXPECT_EQ(folder->items().count(), 0) << c.name;
        // A mail folder's directory holds exactly the Maildir's cur, new and tmp. A contacts
        // directory stays empty, so entriesIn must return an empty list for it.
        ASSERT_TRUE(fs::is_directory(root() / c.name)) << c.name;
        std::vector<std::string> maildir{"cur", "new", "tmp"};
        EXPECT_EQ(entriesIn(root() / c.name),
                  c.type == host::MailItemType ? maildir : std::vector<std::string>{});
    }
    // Nothing else in the root: no half-built folder was left behind.
    EXPECT_EQ(entriesIn(root()).size(), std::size(kDefaults));

    // Top-level folders come in default-folder order, not by name: sorted by name, "Contacts"
    // would come before "Deleted Items".
    std::vector<std::string> treeOrder;
    for (const auto& folder : m_store->folders()) {
        treeOrder.push_back(folder->name());
    }
    EXPECT_EQ(treeOrder, (std::vector<std::string>{"Inbox", "Drafts", "Sent Items", "Outbox", "Deleted Items",
                                                   "Contacts"}));
}

// getDefaultFolder must hand back the very same object on each call, so the two results compare
// equal as pointers.
TEST_F(StoreTest, TheSameDefaultFolderObjectIsReturnedEachTime) {
    EXPECT_EQ(m_store->getDefaultFolder(host::FolderInbox), m_store->getDefaultFolder(host::FolderInbox));
}

TEST_F(StoreTest, KindsWithoutAFolderAreRefused) {
    // None of these values has a default folder, so each one, including -1, must throw HostError
    // rather than return a folder.
    for (int kind : {0, 1, 2, 7, 9, 11, 15, 17, -1}) {
        EXPECT_THROW(m_store->getDefaultFolder(kind), host::HostError) << kind;
    }
}

// A subfolder made before reopening is still found afterwards, and reopening adds no entries to
// the root: it still holds exactly six.
TEST_F(StoreTest, OpeningAgainKeepsWhatIsThere) {
    m_store->defaultFolder(host::FolderInbox)->addSubfolder("SMS Inbox");
    auto again = reopen();
    EXPECT_EQ(again->defaultFolder(host::FolderInbox)->folders().count(), 1);
    EXPECT_EQ(entriesIn(root()).size(), std::size(kDefaults));
}

// Only "Archive" has all of cur, new and tmp. A directory without them and a dot-named directory
// are skipped, so seven folders result, with Archive after the six defaults.
TEST_F(StoreTest, OtherMaildirsInTheRootFollowTheDefaultFolders) {
    for (const char* part : {"cur", "new", "tmp"}) {
        fs::create_directories(root() / "Archive" / part);
    }
    fs::create_directories(root() / "not-a-maildir");
    fs::create_directories(root() / ".hidden" / "cur");
    auto folders = reopen()->folders();
    ASSERT_EQ(folders.size(), std::size(kDefaults) + 1);
    EXPECT_EQ(folders.back()->name(), "Archive");
    EXPECT_EQ(folders.back()->defaultItemType(), host::MailItemType);
}

// Opening fails both when the root is a plain file and when a file already holds a default
// folder's name ("Inbox").
TEST_F(StoreTest, ARootThatCannotHoldAStoreIsRefused) {
    writeFile(m_dir / "file", "x");
    EXPECT_THROW(MailStore::open(m_dir / "file"), host::HostError);

    fs::create_directories(m_dir / "other");
    writeFile(m_dir / "other" / "Inbox", "x");
    EXPECT_THROW(MailStore::open(m_dir / "other"), host::HostError);
}

// saved and restore put both environment variables back after the cases run. A failing EXPECT does
// not leave the test early, so the restore lines still run.
TEST(StorePath, DefaultFollowsTheDataHomeOfTheUser) {
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    auto restore = [](const char* name, const std::optional<std::string>& value) {
        // A nullopt value unsets the variable, which keeps the unset case apart from the
        // empty-string case.
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    };
    std::optional<std::string> dataHome = saved("XDG_DATA_HOME");
    std::optional<std::string> home = saved("HOME");

    struct Case {
        std::optional<std::string> dataHome;
        std::string expected;
    };
    // An absolute XDG_DATA_HOME gives <it>/mailhost/store. An unset, empty or relative one falls
    // back to $HOME/.local/share/mailhost/store.
    const Case cases[] = {
        {"/data/home", "/data/home/mailhost/store"},
        {std::nullopt, "/home/someone/.local/share/mailhost/store"},
        {"", "/home/someone/.local/share/mailhost/store"},
        // The XDG base directory rules ignore relative paths.
        {"relative/dir", "/home/someone/.local/share/mailhost/store"},
    };
    // HOME is fixed so that the fallback paths in the cases are known in advance.
    setenv("HOME", "/home/someone", 1);
    for (const Case& c : cases) {
        restore("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(mailstore::defaultStorePath(), fs::path(c.expected)) << c.dataHome.value_or("(unset)");
    }
    restore("XDG_DATA_HOME", dataHome);
    restore("HOME", home);
}

// Item types are inherited down the tree: "2024" under "SMS Inbox" under Inbox is mail, and "Aile"
// under Contacts holds contacts.
TEST_F(StoreTest, SubfoldersNestAsDirectoriesAndTakeTheParentsItemType) {
    auto inbox = m_store->getDefaultFolder(host::FolderInbox);
    auto smsInbox = inbox->folders().add("SMS Inbox");
    auto year = smsInbox->folders().add("2024");
    auto smsOutbox = m_store->getDefaultFolder(host::FolderSentMail)->folders().add("SMS Outbox");
    auto family = m_store->getDefaultFolder(host::FolderContacts)->folders().add("Aile");

    EXPECT_EQ(smsInbox->name(), "SMS Inbox");
    EXPECT_EQ(smsInbox->defaultItemType(), host::MailItemType);
    EXPECT_EQ(year->defaultItemType(), host::MailItemType);
    EXPECT_EQ(smsOutbox->defaultItemType(), host::MailItemType);
    EXPECT_EQ(family->defaultItemType(), host::ContactItemType);

    const std::vector<std::string> maildir{"cur", "new", "tmp"};
    EXPECT_EQ(entriesIn(root() / "Inbox" / "SMS Inbox" / "2024"), maildir);
    // A mail subfolder's directory holds both its child folders and its own Maildir parts. In the
    // sorted listing, "2024" comes before "cur".
    EXPECT_EQ(entriesIn(root() / "Inbox" / "SMS Inbox"),
              (std::vector<std::string>{"2024", "cur", "new", "tmp"}));
    EXPECT_EQ(entriesIn(root() / "Sent Items" / "SMS Outbox"), maildir);
    EXPECT_TRUE(entriesIn(root() / "Contacts" / "Aile").empty());

    // The Maildir's own tmp/, new/ and cur/ are no subfolders.
    EXPECT_EQ(inbox->folders().count(), 1);
    // Collection indexes start at 1, so item(1) is the first and only subfolder.
    EXPECT_EQ(inbox->folders().item(1), smsInbox);
    EXPECT_EQ(smsInbox->folders().item(1)->name(), "2024");

    auto again = reopen();
    auto reopenedSms = again->defaultFolder(host::FolderInbox)->subfolder("SMS Inbox");
    ASSERT_NE(reopenedSms, nullptr);
    // path() joins folder names from the root with '/', with no leading separator.
    EXPECT_EQ(reopenedSms->path(), "Inbox/SMS Inbox");
    EXPECT_EQ(reopenedSms->folders().count(), 1);
    EXPECT_EQ(reopenedSms->folders().item(1)->name(), "2024");
    EXPECT_EQ(again->folderByPath("Inbox/SMS Inbox/2024")->name(), "2024");
    EXPECT_EQ(again->folderByPath("Contacts/Aile")->defaultItemType(), host::ContactItemType);
}

// Names are sorted ignoring case. A plain byte order would put "C" before "a". "Ä" starts with a
// non-ASCII byte and ends up after all three.
TEST_F(StoreTest, SubfoldersAreListedByNameWhateverTheirCase) {
    auto inbox = inboxFolder();
    for (const char* name : {"b", "C", "a", "Ä"}) {
        inbox->addSubfolder(name);
    }
    std::vector<std::string> names;
    for (int i = 1; i <= inbox->folders().count(); ++i) {
        names.push_back(inbox->folders().item(i)->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "C", "Ä"}));
}

// Refusal goes by case only. Doubled or trailing spaces make a distinct name, so folding neither
// trims nor collapses whitespace.
TEST_F(StoreTest, AddingANameThatExistsInAnyCaseIsRefused) {
    auto inbox = m_store->getDefaultFolder(host::FolderInbox);
    inbox->folders().add("SMS Inbox");
    const std::string refused[] = {"SMS Inbox", "sms inbox", "SMS INBOX", "sms INBOX"};
    const std::string accepted[] = {"SMS  Inbox", "SMS Inbox ", "SMS Inbox 2"};
    for (const auto& name : refused) {
        EXPECT_THROW(inbox->folders().add(name), host::HostError) << name;
    }
    for (const auto& name : accepted) {
        EXPECT_EQ(inbox->folders().add(name)->name(), name);
    }
    EXPECT_EQ(inbox->folders().count(), 1 + static_cast<int>(std::size(accepted)));
    // Neither a refused folder nor a half-built one is on disk.
    EXPECT_EQ(entriesIn(root() / "Inbox"), (std::vector<std::string>{"SMS  Inbox", "SMS Inbox", "SMS Inbox ",
                                                                     "SMS Inbox 2", "cur", "new", "tmp"}));
}

// Each of these names throws: an empty name, a byte 0xFF that never occurs in UTF-8, and 300
// bytes, which is beyond the usual 255-byte limit for one directory name.
TEST_F(StoreTest, NamesThatCannotBeAFolderAreRefused) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not UTF-8", "Gelen \xFF"},
        {"longer than a directory name", std::string(300, 'a')},
    };
    auto inbox = inboxFolder();
    for (const auto& [what, name] : cases) {
        EXPECT_THROW(inbox->folders().add(name), host::HostError) << what;
    }
    // A refused name leaves neither a collection entry nor a directory behind.
    EXPECT_EQ(inbox->folders().count(), 0);
    EXPECT_EQ(entriesIn(root() / "Inbox"), (std::vector<std::string>{"cur", "new", "tmp"}));
}

// Another program made "sms inbox": the exact lookup does not find "SMS Inbox", and adding it is refused.
TEST_F(StoreTest, AFolderDifferingOnlyInCaseFromAnotherProgramBlocksTheAdd) {
    // The directory is made on disk directly, not through the store, so only a reopen shows it.
    for (const char* part : {"cur", "new", "tmp"}) {
        fs::create_directories(root() / "Inbox" / "sms inbox" / part);
    }
    auto inbox = reopen()->getDefaultFolder(host::FolderInbox);
    ASSERT_EQ(inbox->folders().count(), 1);
    // The folder keeps the lowercase name read from disk, so an exact lookup for "SMS Inbox" would
    // miss it, yet adding "SMS Inbox" still clashes.
    EXPECT_NE(inbox->folders().item(1)->name(), "SMS Inbox");
    EXPECT_THROW(inbox->folders().add("SMS Inbox"), host::HostError);
}

// "a/b", a leading dot, "%" and the Maildir part names "cur" and "new" would break the directory
// layout if used as they are. They must be stored in some other form and decoded back to the same
// names on reopen.
TEST_F(StoreTest, FolderNamesThatWouldBreakTheLayoutComeBackUnchanged) {
    const std::string names[] = {"a/b", "cur", ".gizli", "50%", "new"};
    auto inbox = inboxFolder();
    for (const auto& name : names) {
        inbox->addSubfolder(name);
    }
    auto reopened = reopen()->defaultFolder(host::FolderInbox);
    ASSERT_EQ(reopened->folders().count(), static_cast<int>(std::size(names)));
    for (const auto& name : names) {
        auto folder = reopened->subfolder(name);
        ASSERT_NE(folder, nullptr) << name;
        // One directory right under Inbox, holding its own Maildir.
        EXPECT_EQ(folder->directory().parent_path(), root() / "Inbox") << name;
        EXPECT_TRUE(fs::is_directory(folder->directory() / "cur")) << name;
    }
}

// Inbox has one subfolder and no items, so 0, -1 and 2 are out of range for both collections.
TEST_F(StoreTest, IndexesOutsideTheCollectionsAreRefused) {
    auto inbox = m_store->getDefaultFolder(host::FolderInbox);
    inbox->folders().add("SMS Inbox");
    for (int index : {0, 2, -1}) {
        EXPECT_THROW(inbox->folders().item(index), host::HostError) << index;
        EXPECT_THROW(inbox->items().item(index), host::HostError) << index;
    }
}

// Trace: adding SMS Inbox reports its parent "Inbox". An item that is only edited reports nothing.
// Each save reports "Inbox/SMS Inbox". The move reports the source, then "Sent Items". Adding Aile
// reports "Contacts". That makes six entries in all.
TEST_F(StoreTest, ListenersHearOfEveryChangeWithTheFolderPath) {
    std::vector<std::string> heard;
    auto subscription = m_store->addListener([&](const std::string& path) { heard.push_back(path); });
    auto sms = inboxFolder()->addSubfolder("SMS Inbox");
    auto sent = m_store->defaultFolder(host::FolderSentMail);

    auto item = sms->items().addMail();
    item->setSubject("bir");
    EXPECT_EQ(heard, (std::vector<std::string>{"Inbox"})); // an unsaved item changes nothing on disk
    item->save();
    item->setSubject("iki");
    item->save();
    item->move(*sent);
    m_store->defaultFolder(host::FolderContacts)->addSubfolder("Aile");
    EXPECT_EQ(heard, (std::vector<std::string>{"Inbox", "Inbox/SMS Inbox", "Inbox/SMS Inbox",
                                               "Inbox/SMS Inbox", "Sent Items", "Contacts"}));

    // Dropping the subscription object stops the calls, so a later save adds nothing and the count
    // stays at six.
    subscription.reset();
    sent->items().addMail()->save();
    EXPECT_EQ(heard.size(), 6u);
}

// The throwing listener is added first. The counting one is still called once, save() does not
// throw, and the item stays stored.
TEST_F(StoreTest, AFailingListenerNeitherUndoesTheChangeNorSilencesOthers) {
    int others = 0;
    auto failing = m_store->addListener([](const std::string&) { throw std::runtime_error("window gone"); });
    auto counting = m_store->addListener([&](const std::string&) { ++others; });
    auto item = inboxFolder()->newMessage();
    EXPECT_NO_THROW(item->save());
    EXPECT_EQ(others, 1);
    EXPECT_EQ(inboxFolder()->items().count(), 1);
}

// Another program adds a file under new/ and a subfolder directory. The counts do not change until
// refresh() is called, and afterwards the earlier item object is still returned for its file.
TEST_F(StoreTest, RefreshShowsWhatOtherProgramsChanged) {
    auto inbox = inboxFolder();
    auto first = inbox->newMessage();
    first->setSubject("kendi");
    first->save();
    ASSERT_EQ(inbox->items().count(), 1);
    auto handedOut = inbox->items().item(1);
    ASSERT_EQ(inbox->folders().count(), 0);

    fileForeign(inbox, "base64-utf8.eml", "new/2000000000.M1P1.elsewhere");
    for (const char* part : {"cur", "new", "tmp"}) {
        fs::create_directories(inbox->directory() / "Elsewhere" / part);
    }
    EXPECT_EQ(inbox->items().count(), 1);
    EXPECT_EQ(inbox->folders().count(), 0);

    inbox->refresh();
    EXPECT_EQ(inbox->items().count(), 2);
    EXPECT_EQ(inbox->folders().count(), 1);
    // The item handed out before stays the item of its file.
    EXPECT_EQ(inbox->items().item(1), handedOut);
}
