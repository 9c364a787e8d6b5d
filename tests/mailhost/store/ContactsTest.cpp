/*
 * Checks how the store shows vCard files under its Contacts directory as contact items: which
 * files count, in what order, how subfolders get their address-book names from a .folder file, and
 * that contact and mail folders keep apart. Each test copies fixtures or writes files into
 * root()/Contacts and then reads them back through the host API. The people() helper walks items 1
 * to count the way the address-book picker does, so every test also checks that each item is a
 * contact and not a mail.
 */
#include "StoreFixture.h"

using namespace store_test;

namespace {

// The three fields a test compares; the defaulted == lets EXPECT_EQ compare whole vectors, and
// operator<< below prints a mismatch readably.
struct Person {
    std::string first;
    std::string last;
    std::string mobile;
    bool operator==(const Person&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Person& p) {
    return out << p.first << " " << p.last << " (" << p.mobile << ")";
}

// The walk the address-book picker makes: items 1 to count, each as a contact.
std::vector<Person> people(host::Folder& folder) {
    std::vector<Person> out;
    // count() is asked again on each pass; items are numbered from 1, so a folder of three yields
    // item(1) to item(3). EXPECT rather than ASSERT keeps the walk going after a wrong type.
    for (int i = 1; i <= folder.items().count(); ++i) {
        auto item = folder.items().item(i);
        EXPECT_EQ(item->type(), host::ContactItemType);
        EXPECT_EQ(item->asMail(), nullptr);
        auto contact = item->asContact();
        out.push_back({contact->firstName(), contact->lastName(), contact->mobileTelephoneNumber()});
    }
    return out;
}

} // namespace

TEST_F(StoreTest, ContactsAreReadFromEveryVcfFileInFileOrder) {
    auto contacts = m_store->getDefaultFolder(host::FolderContacts);
    const fs::path dir = root() / "Contacts";
    // The expected order follows file names, so the cards of a-export.VCF come before those of
    // b-ayse.vcf. The upper-case extension still counts, while notes.txt and the dot-file are left
    // out even though each holds a card.
    fs::copy_file(fixturePath("v30-folded.vcf"), dir / "b-ayse.vcf");
    fs::copy_file(fixturePath("v40-uri.vcf"), dir / "a-export.VCF");
    writeFile(dir / "notes.txt", "BEGIN:VCARD\nN:Not;Bir;;;\nTEL;CELL:1\nEND:VCARD\n");
    writeFile(dir / ".hidden.vcf", "BEGIN:VCARD\nN:Gizli;Bir;;;\nEND:VCARD\n");

    EXPECT_EQ(people(*contacts), (std::vector<Person>{{"Zeynep", "Arslan", "+90-533-765-4321"},
                                                      {"Emre", "Şahin", "+90-505-999-8877"},
                                                      {"Ayşe", "Yılmaz", "+90 532 123 45 67"},
                                                      {"Mehmet Ali", "Demir, Jr.", "0532 765 43 21"}}));
}

TEST_F(StoreTest, ContactSubfoldersShowTheirAddressBookName) {
    auto contacts = m_store->getDefaultFolder(host::FolderContacts);
    const fs::path dir = root() / "Contacts";
    fs::create_directories(dir / "Aile");
    // The .folder file has CRLF lines and a comment line; its AddressBookName becomes Aile's
    // address-book name, while İş, which has no such file, shows its directory name.
    writeFile(dir / "Aile" / ".folder", "# shown in the address book\r\nAddressBookName=Aile Rehberi\r\n");
    fs::copy_file(fixturePath("grouped-export.vcf"), dir / "Aile" / "aile.vcf");
    fs::create_directories(dir / "İş");
    fs::copy_file(fixturePath("v21-qp.vcf"), dir / "İş" / "is.vcf");
    // Reopened so the subfolders just made on disk are found by reading the directories again.
    contacts = reopen()->getDefaultFolder(host::FolderContacts);

    EXPECT_EQ(contacts->addressBookName(), "Contacts");
    ASSERT_EQ(contacts->folders().count(), 2);
    struct Expected {
        std::string name;
        std::string addressBookName;
        std::vector<Person> people;
    };
    const Expected expected[] = {
        {"Aile",
         "Aile Rehberi",
         {{"Burak", "Koç", "+90 (530) 111 22 33"}, {"Resepsiyon", "", ""}, {"Elif", "Aydın", "05321234567"}}},
        {"İş", "İş", {{"İsmail Hakkı", "Öztürk", "0535 222 3344"}, {"Gül", "Çelik", "0542 888 7766"}}},
    };
    for (int i = 1; i <= contacts->folders().count(); ++i) {
        auto folder = contacts->folders().item(i);
        const Expected& e = expected[i - 1];
        EXPECT_EQ(folder->name(), e.name);
        EXPECT_EQ(folder->addressBookName(), e.addressBookName);
        EXPECT_EQ(folder->defaultItemType(), host::ContactItemType);
        EXPECT_EQ(people(*folder), e.people) << e.name;
    }
}

TEST_F(StoreTest, AContactSubfolderAddedByTheHostIsAPlainDirectory) {
    auto contacts = m_store->getDefaultFolder(host::FolderContacts);
    auto added = contacts->folders().add("Müşteriler");
    EXPECT_EQ(added->defaultItemType(), host::ContactItemType);
    EXPECT_EQ(added->addressBookName(), "Müşteriler");
    EXPECT_TRUE(fs::is_directory(root() / "Contacts" / "Müşteriler"));
    EXPECT_TRUE(entriesIn(root() / "Contacts" / "Müşteriler").empty());
    // A name that differs from an existing subfolder only in letter case is refused with
    // HostError.
    EXPECT_THROW(contacts->folders().add("MÜŞTERILER"), host::HostError);
}

TEST_F(StoreTest, ContactFoldersHoldNoMailAndMailFoldersNoAddressBook) {
    auto contacts = m_store->getDefaultFolder(host::FolderContacts);
    EXPECT_THROW(contacts->items().addMail(), host::HostError);
    EXPECT_THROW(m_store->getDefaultFolder(host::FolderInbox)->addressBookName(), host::HostError);
}

TEST_F(StoreTest, AnUnreadableCardFileDoesNotHideTheOthers) {
    const fs::path dir = root() / "Contacts";
    // Bytes that are no card, a directory named like a card file, and a UTF-16 export. Only the
    // last yields a contact, and the other two raise nothing while the folder is listed.
    writeFile(dir / "a-broken.vcf", "\xFF\xFE\x00");
    fs::create_directories(dir / "b-directory.vcf");
    fs::copy_file(fixturePath("utf16-export.vcf"), dir / "c.vcf");
    EXPECT_EQ(people(*m_store->getDefaultFolder(host::FolderContacts)),
              (std::vector<Person>{{"Selin", "Güneş", "+905551112233"}}));
}
