#pragma once

// Thunderbird's folders, messages and address books behind the host interface, each operation one call over
// the extension's port. Mail folders are those of one account (Local Folders unless the extension's options
// name another); the default Inbox and Sent folders are that account's, made when it has none. A saved item
// is one messages.import of its RFC 822 text into its folder: the import's answer is the item's durable
// confirmation. The contacts folder is the first address book; the others are its subfolders.

#include "hostapi/HostApi.h"

#include <QJsonObject>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tbhost {

class ExtensionLink;
class TbMailFolder;

// Items saved while Thunderbird is gone: kept as files until the next session imports them. Only items
// that carry no filing key go here; an item with one is refused instead (its sender keeps it).
class PendingItems {
public:
    explicit PendingItems(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    // Keeps the message for the folder with that id (flushed before it returns).
    void keep(const std::string& folderId, const std::string& message);
    struct Entry {
        std::filesystem::path file;
        std::string folderId;
        std::string message;
    };
    std::vector<Entry> list() const;
    void remove(const Entry& entry) const;
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

// Where the session's objects reach the port.
struct TbSession {
    ExtensionLink* link = nullptr;
    PendingItems* pending = nullptr;
};

class TbMailItem final : public host::Item,
                         public host::MailItem,
                         public std::enable_shared_from_this<TbMailItem> {
public:
    // A new unsaved item of the folder with Thunderbird's id folderId. An item keeps its folder's id, not the
    // folder object: a folder caches the items it lists, and an item holding its folder would keep both
    // alive.
    TbMailItem(std::shared_ptr<TbSession> session, std::string folderId);
    // A stored message of that folder; an empty folderId for a message whose folder is not known.
    TbMailItem(std::shared_ptr<TbSession> session, std::string folderId, int messageId, std::string subject,
               std::string headerMessageId);

    host::ItemType type() const override { return host::MailItemType; }
    std::shared_ptr<host::MailItem> asMail() override { return shared_from_this(); }
    std::shared_ptr<host::ContactItem> asContact() override { return nullptr; }

    std::string subject() const override;
    void setSubject(const std::string& subject) override;
    std::string body() const override;
    void setBody(const std::string& body) override;
    std::string filingKey() const override { return m_filingKey; }
    void setFilingKey(const std::string& key) override { m_filingKey = key; }
    // A new item: one import into its folder. Thunderbird keeps a message as imported, so a stored item
    // with changes is refused.
    void save() override;
    void close(int saveMode) override;
    std::shared_ptr<host::MailItem> move(host::Folder& target) override;

    bool stored() const { return m_stored; }
    int messageId() const { return m_messageId; }
    const std::string& folderId() const { return m_folderId; }

private:
    void loadBody() const;

    std::shared_ptr<TbSession> m_session;
    std::string m_folderId;
    bool m_stored = false;
    int m_messageId = 0;
    std::string m_subject;
    mutable std::string m_body;
    mutable bool m_bodyLoaded = true;
    std::string m_filingKey;
    bool m_changed = false;
};

class TbMailFolder final : public host::Folder, public std::enable_shared_from_this<TbMailFolder> {
public:
    TbMailFolder(std::shared_ptr<TbSession> session, std::string id, std::string name);

    std::string name() const override { return m_name; }
    std::string addressBookName() const override;
    host::ItemType defaultItemType() const override { return host::MailItemType; }
    host::Folders& folders() override { return m_folders; }
    host::Items& items() override { return m_items; }

    const std::string& id() const { return m_id; }
    std::shared_ptr<TbSession> session() const { return m_session; }
    // The subfolders as Thunderbird lists them now.
    std::vector<std::shared_ptr<TbMailFolder>> subfolders();
    std::shared_ptr<TbMailFolder> create(const std::string& name);

private:
    class SubFolders final : public host::Folders {
    public:
        explicit SubFolders(TbMailFolder& folder) : m_folder(folder) {}
        int count() override;
        std::shared_ptr<host::Folder> item(int index) override;
        std::shared_ptr<host::Folder> add(const std::string& name) override;

    private:
        TbMailFolder& m_folder;
        std::vector<std::shared_ptr<TbMailFolder>> m_list;
        bool m_listed = false;
    };
    class Messages final : public host::Items {
    public:
        explicit Messages(TbMailFolder& folder) : m_folder(folder) {}
        int count() override;
        std::shared_ptr<host::Item> item(int index) override;
        std::shared_ptr<host::MailItem> addMail() override;

    private:
        void list();
        TbMailFolder& m_folder;
        std::vector<std::shared_ptr<TbMailItem>> m_list;
        bool m_listed = false;
    };

    std::shared_ptr<TbSession> m_session;
    std::string m_id;
    std::string m_name;
    SubFolders m_folders{*this};
    Messages m_items{*this};
};

// An address book: its contacts are the items, read from their vCards; the first book's subfolders are the
// other books.
class TbAddressBook final : public host::Folder {
public:
    TbAddressBook(std::shared_ptr<TbSession> session, std::string id, std::string name,
                  std::vector<std::shared_ptr<TbAddressBook>> others);

    std::string name() const override { return m_name; }
    std::string addressBookName() const override { return m_name; }
    host::ItemType defaultItemType() const override { return host::ContactItemType; }
    host::Folders& folders() override { return m_folders; }
    host::Items& items() override { return m_items; }

private:
    class Books final : public host::Folders {
    public:
        explicit Books(std::vector<std::shared_ptr<TbAddressBook>> books) : m_books(std::move(books)) {}
        int count() override { return static_cast<int>(m_books.size()); }
        std::shared_ptr<host::Folder> item(int index) override;
        std::shared_ptr<host::Folder> add(const std::string& name) override;

    private:
        std::vector<std::shared_ptr<TbAddressBook>> m_books;
    };
    class Contacts final : public host::Items {
    public:
        explicit Contacts(TbAddressBook& book) : m_book(book) {}
        int count() override;
        std::shared_ptr<host::Item> item(int index) override;
        std::shared_ptr<host::MailItem> addMail() override;

    private:
        void list();
        TbAddressBook& m_book;
        std::vector<std::shared_ptr<host::Item>> m_list;
        bool m_listed = false;
    };

    std::shared_ptr<TbSession> m_session;
    std::string m_id;
    std::string m_name;
    Books m_folders;
    Contacts m_items{*this};
};

class TbNamespace final : public host::Namespace {
public:
    explicit TbNamespace(std::shared_ptr<TbSession> session) : m_session(std::move(session)) {}
    // Inbox, Sent Items, Deleted Items, Outbox and Drafts of the account (Inbox and Sent made when missing),
    // and the address books as the contacts folder.
    std::shared_ptr<host::Folder> getDefaultFolder(int kind) override;
    // The account's root folder.
    std::shared_ptr<TbMailFolder> root();

private:
    std::shared_ptr<TbSession> m_session;
    std::shared_ptr<TbMailFolder> m_root;
    std::map<int, std::shared_ptr<host::Folder>> m_defaults;
};

} // namespace tbhost
