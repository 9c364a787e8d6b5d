// Explorer windows: their Close event, the explorer count, the active explorer, and the folders and items
// of the store shown while add-ins file into it.

#include "HostTestSupport.h"

#include <QLabel>
#include <QTextBrowser>
#include <QTreeWidget>

using namespace mailhost_test;
using host::HostError;

namespace {

// Adds nothing to HostTest, which gives each test fresh store, configuration and log folders and
// resets the host when the test ends.
class Explorers : public HostTest {};

// The names of a tree's items, depth first, indented by two blanks a level.
std::vector<std::string> treeLines(const QTreeWidget& tree) {
    std::vector<std::string> lines;
    // A std::function rather than a plain lambda because the walk calls itself; Inbox holding SMS
    // Inbox yields "Inbox" then "  SMS Inbox".
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        lines.push_back(std::string(static_cast<size_t>(depth * 2), ' ') + item->text(0).toStdString());
        for (int i = 0; i < item->childCount(); ++i) {
            walk(item->child(i), depth + 1);
        }
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        walk(tree.topLevelItem(i), 0);
    }
    return lines;
}

std::vector<std::string> listedSubjects(mailhost::ExplorerWindow& window) {
    // Only top-level rows are read, with column 0 taken as the subject.
    auto* list = window.findChild<QTreeWidget*>("itemList");
    std::vector<std::string> subjects;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        subjects.push_back(list->topLevelItem(i)->text(0).toStdString());
    }
    return subjects;
}

// Each case starts a fresh host and subscribes to Close on every explorer; only the closed one's
// handler may run, and it must still see that explorer counted. With {2, 1, 2, false}, closing
// window 1 of 2 records 2 in its handler, then leaves 1 explorer and no shutdown.
TEST_F(Explorers, CloseIsRaisedBeforeTheWindowGoesWhileItStillCounts) {
    const struct {
        int windows;
        int closing;
        int countInClose;
        bool shutDownAfter;
    } cases[] = {
        {2, 0, 2, false},
        {2, 1, 2, false},
        {1, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.windows) + " windows, closing " + std::to_string(c.closing));
        startHost(c.windows);
        auto& app = host->application();
        ASSERT_EQ(app.explorers().count(), c.windows);
        std::vector<std::shared_ptr<host::Explorer>> explorers;
        // -1 marks a handler that never ran, which every window but the closing one must keep.
        std::vector<int> countSeen(static_cast<size_t>(c.windows), -1);
        std::vector<host::SubscriptionPtr> subscriptions;
        for (int i = 0; i < c.windows; ++i) {
            explorers.push_back(window(i).explorer());
            subscriptions.push_back(explorers.back()->onClose([&, i] {
                countSeen[static_cast<size_t>(i)] = app.explorers().count();
                // What an add-in releasing itself does: its toolbar goes from the explorer still in front.
                app.activeExplorer()->commandBars().item("Menu Bar")->reset();
            }));
        }
        host->closeExplorer(c.closing);
        for (int i = 0; i < c.windows; ++i) {
            EXPECT_EQ(countSeen[static_cast<size_t>(i)], i == c.closing ? c.countInClose : -1)
                << "window " << i;
        }
        EXPECT_EQ(app.explorers().count(), c.windows - 1);
        EXPECT_EQ(host->shutDown(), c.shutDownAfter);
        // Deferred deletes are flushed so the closed window is really destroyed; after that its
        // explorer object must throw HostError rather than reach the gone window.
        mailhost::flushDeferredDeletes();
        EXPECT_THROW(explorers[static_cast<size_t>(c.closing)]->commandBars(), HostError);
        if (c.windows > 1) {
            // With two windows the survivor is index 1 - closing, so closing 0 leaves 1 in front
            // and closing 1 leaves 0.
            EXPECT_EQ(app.activeExplorer(), explorers[static_cast<size_t>(1 - c.closing)]);
        } else {
            EXPECT_THROW(app.activeExplorer(), HostError);
        }
        // Subscriptions are dropped before the host, and the host is reset in each case so the
        // next startHost begins fresh.
        subscriptions.clear();
        host.reset();
    }
}

TEST_F(Explorers, NewWindowAndCloseFromTheMenusOpenAndCloseExplorers) {
    startHost();
    int closes = 0;
    auto subscription = window(0).explorer()->onClose([&] { ++closes; });
    clickMenuEntry(window(0), "View", "New Window");
    EXPECT_EQ(host->application().explorers().count(), 2);
    EXPECT_EQ(host->application().activeExplorer(), window(1).explorer()) << "the new window is in front";

    // Close is clicked in window 0, the first one, whose Close handler is the one counting.
    clickMenuEntry(window(0), "File", "Close");
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(host->application().explorers().count(), 1);
    EXPECT_FALSE(host->shutDown());

    // The remaining window is now found at index 0, so the windows close up after one goes.
    clickMenuEntry(window(0), "File", "Exit");
    EXPECT_EQ(host->application().explorers().count(), 0);
    EXPECT_TRUE(host->shutDown());
}

TEST_F(Explorers, OptionsDialogRaisesOptionsPagesAddAndShowsWhereTheStoreIs) {
    startHost();
    int raised = 0;
    auto counting = host->application().onOptionsPagesAdd([&](host::PropertyPages&) { ++raised; });
    // A throwing handler must not stop the dialog from opening; its message is expected in the
    // addInStatus label.
    auto throwing = host->application().onOptionsPagesAdd(
        [](host::PropertyPages&) { throw std::runtime_error("no pages"); });
    clickMenuEntryForDialog(window(), "Tools", "Options...", [&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "optionsDialog");
        bool storeShown = false;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            // The store path must be some label's whole text, exactly the dir/store passed to
            // startHost.
            storeShown = storeShown || label->text() == QString::fromStdString((dir / "store").string());
        }
        EXPECT_TRUE(storeShown);
    });
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(window().findChild<QLabel*>("addInStatus")->text().contains("no pages"));

    // Resetting the handle ends that subscription; the throwing handler stays subscribed for the
    // second opening.
    counting.reset();
    clickMenuEntryForDialog(window(), "Tools", "Options...", [](QDialog&) {});
    EXPECT_EQ(raised, 1) << "an ended subscription hears nothing";
}

TEST_F(Explorers, NamespaceIsMapiOnly) {
    startHost();
    auto& app = host->application();
    // The namespace name is matched case-sensitively, and an empty name is refused.
    EXPECT_EQ(app.getNamespace("MAPI")->getDefaultFolder(host::FolderInbox)->name(), "Inbox");
    EXPECT_THROW(app.getNamespace("mapi"), HostError);
    EXPECT_THROW(app.getNamespace(""), HostError);
}

TEST_F(Explorers, FoldersAndItemsFiledThroughTheObjectModelShowWithoutARestart) {
    startHost();
    auto ns = host->application().getNamespace("MAPI");
    auto* tree = window().findChild<QTreeWidget*>("folderTree");
    ASSERT_NE(tree, nullptr);
    const auto before = treeLines(*tree);
    EXPECT_NE(std::find(before.begin(), before.end(), "Sent Items"), before.end());

    auto smsInbox = ns->getDefaultFolder(host::FolderInbox)->folders().add("SMS Inbox");
    ns->getDefaultFolder(host::FolderSentMail)->folders().add("SMS Outbox");
    // Processing events lets the window take in the store changes; each new folder is expected on
    // the line right after its parent, indented two blanks.
    QCoreApplication::processEvents();
    const auto after = treeLines(*tree);
    const auto inbox = std::find(after.begin(), after.end(), "Inbox");
    ASSERT_NE(inbox, after.end());
    EXPECT_EQ(*(inbox + 1), "  SMS Inbox");
    const auto sent = std::find(after.begin(), after.end(), "Sent Items");
    ASSERT_NE(sent, after.end());
    EXPECT_EQ(*(sent + 1), "  SMS Outbox");

    // The folder is selected before the mails are added, so the list must follow the store changes
    // rather than a fresh selection.
    ASSERT_TRUE(window().selectFolder({"Inbox", "SMS Inbox"}));
    for (const char* subject : {"first", "second", "third"}) {
        auto item = smsInbox->items().addMail();
        item->setSubject(subject);
        item->setBody(std::string("Body of the ") + subject + " message\r\nsecond line");
        item->save();
    }
    QCoreApplication::processEvents();
    // Newest first: the last item saved is listed on top.
    EXPECT_EQ(listedSubjects(window()), (std::vector<std::string>{"third", "second", "first"}));

    auto* list = window().findChild<QTreeWidget*>("itemList");
    list->setCurrentItem(list->topLevelItem(1));
    auto* pane = window().findChild<QTextBrowser*>("readingPane");
    // The body's CRLF is expected as a single newline in the pane's plain text.
    EXPECT_TRUE(pane->toPlainText().contains("Body of the second message\nsecond line"))
        << pane->toPlainText().toStdString();

    // A new item on top keeps the one being read selected.
    auto fourth = smsInbox->items().addMail();
    fourth->setSubject("fourth");
    fourth->save();
    QCoreApplication::processEvents();
    EXPECT_EQ(listedSubjects(window()), (std::vector<std::string>{"fourth", "third", "second", "first"}));
    EXPECT_EQ(list->currentItem()->text(0), "second");
}

TEST_F(Explorers, ContactsFolderListsNamesAndMobileNumbers) {
    // The contact card is written before the host starts, so the store is opened with it already
    // on disk.
    std::filesystem::create_directories(dir / "store" / "Contacts");
    std::ofstream(dir / "store" / "Contacts" / "ayse.vcf")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Yılmaz;Ayşe;;;\r\n"
           "FN:Ayşe Yılmaz\r\nTEL;TYPE=CELL:5321234567\r\n"
           "END:VCARD\r\n";
    startHost();
    ASSERT_TRUE(window().selectFolder({"Contacts"}));
    auto* list = window().findChild<QTreeWidget*>("itemList");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // For this folder column 1 is headed Mobile and filled from the TEL;TYPE=CELL line, while
    // column 0 carries the FN name.
    EXPECT_EQ(list->headerItem()->text(1), "Mobile");
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Ayşe Yılmaz");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "5321234567");
}

TEST_F(Explorers, AStoreThatCannotBeOpenedIsReportedAndTheWindowStillOpens) {
    // A plain file where the store folder belongs keeps the store from opening; the host must
    // still start and show a window.
    std::ofstream(dir / "store") << "a file where the store folder should be";
    startHost();
    // The failure shows as HostError when the namespace is asked for, and in the status label as
    // text naming the mail store.
    EXPECT_THROW(host->application().getNamespace("MAPI"), HostError);
    auto* status = window().findChild<QLabel*>("addInStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().contains("mail store")) << status->text().toStdString();
}

} // namespace
