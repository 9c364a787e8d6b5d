// Thunderbird's folders and items behind the host interface, over a real link to a fake extension: an item
// is one import of its RFC 822 text, a filing key is its Message-ID, a refusal for a Message-ID the folder
// holds counts as saved only for an item with a key, listed items give their key back, and an item saved
// with Thunderbird gone waits in the pending folder unless it has a key (whose sender keeps it).

#include "tbhost/ThunderbirdStore.h"
#include "FakeExtension.h"
#include "support/TempDir.h"
#include "tbhost/ExtensionLink.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
    }
}

class ThunderbirdStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_pair), 0);
        m_link = std::make_unique<tbhost::ExtensionLink>(m_pair[0], m_pair[0], 5000ms);
        m_link->start({});
        m_pending = std::make_unique<tbhost::PendingItems>(m_dir.path() / "pending");
        m_session = std::make_shared<tbhost::TbSession>(tbhost::TbSession{m_link.get(), m_pending.get()});
        m_fake.attach(m_pair[1], m_pair[1]);
    }
    void TearDown() override {
        endPort();
        m_link.reset();
        ::close(m_pair[0]);
        ::close(m_pair[1]);
    }
    // The fake answers on its own thread until the bridge's end closes.
    void serve() {
        m_server = std::thread([this] { m_fake.serveUntil([](const QJsonObject&) { return false; }, 60s); });
    }
    void endPort() {
        ::shutdown(m_pair[0], SHUT_RDWR);
        if (m_server.joinable()) {
            m_server.join();
        }
    }
    std::shared_ptr<host::Folder> smsInbox(tbhost::TbNamespace& mapi) {
        auto inbox = mapi.getDefaultFolder(host::FolderInbox);
        return inbox->folders().add("SMS Inbox");
    }

    testing_support::TempDir m_dir;
    int m_pair[2] = {-1, -1};
    std::unique_ptr<tbhost::ExtensionLink> m_link;
    std::unique_ptr<tbhost::PendingItems> m_pending;
    std::shared_ptr<tbhost::TbSession> m_session;
    tbtest::FakeExtension m_fake;
    std::thread m_server;
};

TEST_F(ThunderbirdStoreTest, ItemWithFilingKeyIsImportedOnceUnderThatMessageIdAndListedWithIt) {
    serve();
    tbhost::TbNamespace mapi(m_session);
    const auto folder = smsInbox(mapi);
    for (int round = 0; round < 2; ++round) {
        const auto item = folder->items().addMail();
        item->setSubject("Tavrilo - Gelen mesaj");
        item->setBody("Kimden : 5321234567\r\nMesaj : Şu an geldim");
        item->setFilingKey("spool-7-0@tavrilo.invalid");
        EXPECT_NO_THROW(item->save()) << "round " << round;
        item->move(*folder);
    }
    ASSERT_EQ(folder->items().count(), 1);
    const auto listed = folder->items().item(1)->asMail();
    EXPECT_EQ(listed->filingKey(), "spool-7-0@tavrilo.invalid");
    EXPECT_EQ(listed->subject(), "Tavrilo - Gelen mesaj");
    EXPECT_EQ(listed->body(), "Kimden : 5321234567\r\nMesaj : Şu an geldim");
    endPort();
    ASSERT_EQ(m_fake.messages.size(), 1u);
    EXPECT_EQ(m_fake.messages[0].folder, "account1://Inbox/SMS Inbox");
}

// A folder caches the items it lists; the items must not keep the folder alive in turn, or every folder
// object that listed its messages stays in memory for the rest of the session. An item that outlives its
// folder object still knows where it lives.
TEST_F(ThunderbirdStoreTest, ListedFolderIsFreedWhenDroppedAndItsItemsOutliveIt) {
    serve();
    tbhost::TbNamespace mapi(m_session);
    std::weak_ptr<host::Folder> watched;
    std::shared_ptr<host::MailItem> kept;
    {
        const auto folder = smsInbox(mapi);
        const auto item = folder->items().addMail();
        item->setSubject("Tavrilo - Gelen mesaj");
        item->setBody("Kimden : 5321234567");
        item->save();
        ASSERT_EQ(folder->items().count(), 1);
        kept = folder->items().item(1)->asMail();
        watched = folder;
    }
    EXPECT_TRUE(watched.expired()) << "the listed items keep their folder alive";
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<tbhost::TbMailItem>(kept)->folderId(), "account1://Inbox/SMS Inbox");
    const auto again = mapi.getDefaultFolder(host::FolderInbox)->folders().item(1);
    EXPECT_NO_THROW(kept->move(*again));
    EXPECT_EQ(again->items().count(), 1);
}

TEST_F(ThunderbirdStoreTest, RefusedImportIsAHostErrorUnlessTheItemHasAKey) {
    m_fake.answerDuplicate = true;
    serve();
    tbhost::TbNamespace mapi(m_session);
    const auto folder = smsInbox(mapi);
    const auto first = folder->items().addMail();
    first->setSubject("a");
    first->setBody("b");
    EXPECT_NO_THROW(first->save());
    // Refused for a Message-ID the folder holds: without a key the item is not filed.
    const auto second = folder->items().addMail();
    second->setSubject("a");
    second->setBody("c");
    EXPECT_THROW(second->save(), host::HostError);
    // With a key, the refusal means it was filed before.
    const auto keyed = folder->items().addMail();
    keyed->setSubject("a");
    keyed->setBody("d");
    keyed->setFilingKey("k1@tavrilo.invalid");
    EXPECT_NO_THROW(keyed->save());
}

TEST_F(ThunderbirdStoreTest, ImportTheExtensionRefusesIsAHostError) {
    m_fake.refuseImports = true;
    serve();
    tbhost::TbNamespace mapi(m_session);
    const auto folder = smsInbox(mapi);
    for (const char* key : {"", "k2@tavrilo.invalid"}) {
        const auto item = folder->items().addMail();
        item->setSubject("x");
        item->setBody("y");
        item->setFilingKey(key);
        EXPECT_THROW(item->save(), host::HostError) << key;
    }
    EXPECT_TRUE(m_pending->list().empty());
}

TEST_F(ThunderbirdStoreTest, ThunderbirdGoneKeepsAKeylessItemPendingAndRefusesOneWithAKey) {
    serve();
    tbhost::TbNamespace mapi(m_session);
    const auto outbox = mapi.getDefaultFolder(host::FolderSentMail)->folders().add("SMS Outbox");
    // Thunderbird quits.
    ::shutdown(m_pair[1], SHUT_RDWR);
    m_server.join();
    for (int i = 0; i < 200 && !m_link->closed(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(m_link->closed());

    const auto sent = outbox->items().addMail();
    sent->setSubject("Tavrilo - Giden mesaj");
    sent->setBody("Kime : 5321234567,\r\nMesaj : selam");
    EXPECT_NO_THROW(sent->close(0));
    const auto pending = m_pending->list();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].folderId, "account1://Sent/SMS Outbox");
    EXPECT_NE(pending[0].message.find("Kime : 5321234567"), std::string::npos);

    const auto received = outbox->items().addMail();
    received->setSubject("Tavrilo - Gelen mesaj");
    received->setBody("Kimden : 5321234567");
    received->setFilingKey("spool-1-0@tavrilo.invalid");
    EXPECT_THROW(received->save(), host::HostError);
    EXPECT_EQ(m_pending->list().size(), 1u);
}

TEST_F(ThunderbirdStoreTest, ContactsComeFromTheAddressBooksVCards) {
    m_fake.books = {
        {"ab1",
         {"BEGIN:VCARD\r\nVERSION:4.0\r\nN:Yılmaz;Ayşe;;;\r\nFN:Ayşe "
          "Yılmaz\r\nTEL;TYPE=cell:5321112233\r\nEND:VCARD\r\n",
          "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ofis\r\nTEL;TYPE=work:2120000000\r\nEND:VCARD\r\n"}},
        {"ab2",
         {"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kaya;Mehmet;;;\r\nTEL;TYPE=CELL:5334445566\r\nEND:VCARD\r\n"}}};
    serve();
    tbhost::TbNamespace mapi(m_session);
    const auto contacts = mapi.getDefaultFolder(host::FolderContacts);
    ASSERT_EQ(contacts->items().count(), 2);
    const auto ayse = contacts->items().item(1)->asContact();
    ASSERT_NE(ayse, nullptr);
    EXPECT_EQ(ayse->firstName(), "Ayşe");
    EXPECT_EQ(ayse->lastName(), "Yılmaz");
    EXPECT_EQ(ayse->mobileTelephoneNumber(), "5321112233");
    EXPECT_EQ(contacts->items().item(2)->asContact()->mobileTelephoneNumber(), "");
    ASSERT_EQ(contacts->folders().count(), 1);
    const auto other = contacts->folders().item(1);
    EXPECT_EQ(other->items().item(1)->asContact()->mobileTelephoneNumber(), "5334445566");
}

} // namespace
