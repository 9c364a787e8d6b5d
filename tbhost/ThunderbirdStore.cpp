/*
 * Backs the host's folder, item and address-book interfaces with Thunderbird. Each listing, body
 * fetch, import, move and contact read is one call over the extension link, reached through a
 * shared TbSession that every object holds. Collections list afresh on count() and reuse that list
 * in item(). A new mail item stays in memory until save() composes it as MIME and imports it. When
 * the link is gone, a new item without a filing key is written to PendingItems on disk for a later
 * session. TbNamespace looks up the root folder and the default folders once and keeps them.
 */
#include "tbhost/ThunderbirdStore.h"

#include "mailhost/store/MimeText.h"
#include "mailhost/store/TextUtil.h"
#include "mailhost/store/VCard.h"
#include "tbhost/ExtensionLink.h"

#include <QJsonArray>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tbhost {

using host::HostError;

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string str(const QJsonValue& value) {
    return value.toString().toStdString();
}

// Throws HostError when there is no session or no link; a link that exists but has closed is still
// returned, and its calls fail at once.
ExtensionLink& linkOf(const std::shared_ptr<TbSession>& session) {
    if (!session || session->link == nullptr) {
        throw HostError("Thunderbird is not connected");
    }
    return *session->link;
}

// A contact read from its vCard.
class TbContact final : public host::Item,
                        public host::ContactItem,
                        public std::enable_shared_from_this<TbContact> {
public:
    // asContact hands out this object through shared_from_this, so a TbContact must be owned by a
    // shared_ptr, as Contacts::list makes them.
    explicit TbContact(mailstore::vcard::Card card) : m_card(std::move(card)) {}
    host::ItemType type() const override { return host::ContactItemType; }
    std::shared_ptr<host::MailItem> asMail() override { return nullptr; }
    std::shared_ptr<host::ContactItem> asContact() override { return shared_from_this(); }
    std::string firstName() const override { return m_card.firstName; }
    std::string lastName() const override { return m_card.lastName; }
    std::string mobileTelephoneNumber() const override { return m_card.mobile; }

private:
    mailstore::vcard::Card m_card;
};

// Writes a ".tmp" file beside the target with mode 0600, syncs it and renames it over the target,
// so a reader finds either the old file or the whole new one. The directory is synced afterwards
// so that the rename itself reaches the disk.
void writeSynced(const std::filesystem::path& file, const std::string& bytes) {
    const std::filesystem::path temporary = file.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw HostError("cannot write " + temporary.string());
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write of 0 or an error stops the loop, removes the temporary file and throws.
        ok = wrote > 0;
        done += ok ? static_cast<std::size_t>(wrote) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        std::filesystem::remove(temporary);
        throw HostError("cannot write " + temporary.string());
    }
    // A failing rename throws std::filesystem::filesystem_error; a directory that cannot be opened
    // skips the final sync without an error.
    std::filesystem::rename(temporary, file);
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// A file that cannot be opened reads as empty text.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// ------------------------------------------------------------------------------------------ PendingItems

void PendingItems::keep(const std::string& folderId, const std::string& message) {
    // Entry names are "<microseconds>-<pid>-<n>" with a per-process counter, so two keeps in the
    // same microsecond still get distinct names.
    std::filesystem::create_directories(m_folder);
    static std::atomic<unsigned> sequence{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string base =
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + "-" +
        std::to_string(::getpid()) + "-" + std::to_string(++sequence);
    // The folder first: a message file without its folder file is never left behind.
    writeSynced(m_folder / (base + ".folder"), folderId);
    writeSynced(m_folder / (base + ".eml"), message);
}

std::vector<PendingItems::Entry> PendingItems::list() const {
    std::vector<Entry> entries;
    std::error_code error;
    if (!std::filesystem::is_directory(m_folder, error)) {
        return entries;
    }
    // Only ".eml" files with a matching ".folder" file count; an unreadable or missing directory
    // gives no entries.
    for (const auto& file : std::filesystem::directory_iterator(m_folder, error)) {
        if (file.path().extension() != ".eml") {
            continue;
        }
        std::filesystem::path folderFile = file.path();
        folderFile.replace_extension(".folder");
        if (!std::filesystem::exists(folderFile)) {
            continue;
        }
        entries.push_back({file.path(), readAll(folderFile), readAll(file.path())});
    }
    // Sorting by path puts entries in the order they were kept, as long as the microsecond count
    // keeps its number of digits.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.file < b.file; });
    return entries;
}

void PendingItems::remove(const Entry& entry) const {
    std::filesystem::path folderFile = entry.file;
    folderFile.replace_extension(".folder");
    // The message file goes first: a ".folder" file left behind alone is never listed.
    std::filesystem::remove(entry.file);
    std::filesystem::remove(folderFile);
}

// -------------------------------------------------------------------------------------------- TbMailItem

TbMailItem::TbMailItem(std::shared_ptr<TbSession> session, std::string folderId)
    : m_session(std::move(session)), m_folderId(std::move(folderId)) {}

// A message already in Thunderbird: its body is fetched only when first read, and its header
// Message-ID becomes the filing key.
TbMailItem::TbMailItem(std::shared_ptr<TbSession> session, std::string folderId, int messageId,
                       std::string subject, std::string headerMessageId)
    : m_session(std::move(session)), m_folderId(std::move(folderId)), m_stored(true), m_messageId(messageId),
      m_subject(std::move(subject)), m_bodyLoaded(false), m_filingKey(std::move(headerMessageId)) {}

std::string TbMailItem::subject() const {
    return m_subject;
}

// Any change marks the item, and save then refuses it if the item is already stored.
void TbMailItem::setSubject(const std::string& subject) {
    m_subject = mailstore::text::singleLine(subject);
    m_changed = true;
}

// The raw message is fetched at most once per item; a failed call throws before m_bodyLoaded is
// set, so a later read tries again.
void TbMailItem::loadBody() const {
    if (m_bodyLoaded) {
        return;
    }
    const QJsonValue raw = linkOf(m_session).call(QStringLiteral("messages.raw"),
                                                  QJsonObject{{QStringLiteral("messageId"), m_messageId}});
    // The message's bytes come as base64: a message need not be UTF-8.
    m_body = mailstore::mime::readText(QByteArray::fromBase64(raw.toString().toLatin1()).toStdString()).body;
    m_bodyLoaded = true;
}

std::string TbMailItem::body() const {
    loadBody();
    return m_body;
}

void TbMailItem::setBody(const std::string& body) {
    m_body = body;
    m_bodyLoaded = true;
    m_changed = true;
}

// A stored item is never rewritten: with changes save throws, without them it does nothing. A new
// item is composed with the current time and its filing key, then imported into m_folderId.
void TbMailItem::save() {
    if (m_stored) {
        if (m_changed) {
            throw HostError(
                "Thunderbird keeps a message as it was imported; a stored item cannot be changed");
        }
        return;
    }
    const std::string message =
        mailstore::mime::compose(m_subject, m_body, std::chrono::system_clock::now(), m_filingKey);
    ExtensionLink* link = m_session ? m_session->link : nullptr;
    if (link == nullptr || link->closed()) {
        // Thunderbird is gone: an item that has no other keeper waits for the next session.
        if (m_filingKey.empty() && m_session && m_session->pending != nullptr) {
            m_session->pending->keep(m_folderId, message);
            m_stored = true;
            m_changed = false;
            return;
        }
        // An item with a filing key, or a session without a pending store, fails here instead of
        // waiting.
        throw HostError("Thunderbird is not connected; the item was not filed");
    }
    QJsonObject answer;
    try {
        answer = link->call(QStringLiteral("messages.import"),
                            QJsonObject{{QStringLiteral("folderId"), qs(m_folderId)},
                                        {QStringLiteral("raw"), qs(message)}})
                     .toObject();
    } catch (const LinkError&) {
        // If the port closed during the call, the item is kept as above; a timeout or the
        // extension's error with the port still open is rethrown.
        if (link->closed() && m_filingKey.empty() && m_session->pending != nullptr) {
            m_session->pending->keep(m_folderId, message);
            m_stored = true;
            m_changed = false;
            return;
        }
        throw;
    }
    // Thunderbird reports a duplicate when the folder already holds the Message-ID; without a
    // filing key that is an error.
    if (answer.value(QStringLiteral("duplicate")).toBool() && m_filingKey.empty()) {
        throw HostError("Thunderbird refused the item: the folder holds its Message-ID already");
    }
    // A duplicate with a filing key is the item filed before: the first one stays and this counts as saved.
    m_messageId = answer.value(QStringLiteral("id")).toInt();
    m_stored = true;
    m_changed = false;
}

// Mode 0 saves, and mode 1 drops the changed mark while the edited fields stay as set; any other
// mode throws.
void TbMailItem::close(int saveMode) {
    if (saveMode == 0) {
        save();
        return;
    }
    if (saveMode != 1) {
        throw HostError("Close mode " + std::to_string(saveMode) + " is not supported.");
    }
    m_changed = false;
}

// Only a Thunderbird mail folder can be the target. A new item is filed straight into it by
// changing its folder before save. A stored item is saved first, which throws if it was changed,
// and is then moved unless it is already there or its id is 0; the move's answer gives the new id.
std::shared_ptr<host::MailItem> TbMailItem::move(host::Folder& target) {
    auto* destination = dynamic_cast<TbMailFolder*>(&target);
    if (destination == nullptr) {
        throw HostError("The item can only be moved into a mail folder of Thunderbird");
    }
    if (!m_stored) {
        m_folderId = destination->id();
        save();
        return shared_from_this();
    }
    save();
    if (destination->id() == m_folderId || m_messageId == 0) {
        return shared_from_this();
    }
    const QJsonObject answer = linkOf(m_session)
                                   .call(QStringLiteral("messages.move"),
                                         QJsonObject{{QStringLiteral("messageId"), m_messageId},
                                                     {QStringLiteral("folderId"), qs(destination->id())}})
                                   .toObject();
    m_folderId = destination->id();
    m_messageId = answer.value(QStringLiteral("id")).toInt();
    return shared_from_this();
}

// ------------------------------------------------------------------------------------------ TbMailFolder

TbMailFolder::TbMailFolder(std::shared_ptr<TbSession> session, std::string id, std::string name)
    : m_session(std::move(session)), m_id(std::move(id)), m_name(std::move(name)) {}

std::string TbMailFolder::addressBookName() const {
    throw HostError("A mail folder has no address book name");
}

// Each call asks the extension again; the folders made share this folder's session.
std::vector<std::shared_ptr<TbMailFolder>> TbMailFolder::subfolders() {
    const QJsonArray list =
        linkOf(m_session)
            .call(QStringLiteral("folders.list"), QJsonObject{{QStringLiteral("folderId"), qs(m_id)}})
            .toArray();
    std::vector<std::shared_ptr<TbMailFolder>> result;
    for (const QJsonValue& entry : list) {
        const QJsonObject folder = entry.toObject();
        result.push_back(std::make_shared<TbMailFolder>(m_session, str(folder.value(QStringLiteral("id"))),
                                                        str(folder.value(QStringLiteral("name")))));
    }
    return result;
}

// If Thunderbird answers with a different name, an error is thrown even though the call has
// already made that folder.
std::shared_ptr<TbMailFolder> TbMailFolder::create(const std::string& name) {
    const QJsonObject folder =
        linkOf(m_session)
            .call(QStringLiteral("folders.create"),
                  QJsonObject{{QStringLiteral("parentId"), qs(m_id)}, {QStringLiteral("name"), qs(name)}})
            .toObject();
    const std::string madeName = str(folder.value(QStringLiteral("name")));
    if (madeName != name) {
        throw HostError("Thunderbird made \"" + madeName + "\" instead of \"" + name + "\"");
    }
    return std::make_shared<TbMailFolder>(m_session, str(folder.value(QStringLiteral("id"))), madeName);
}

// count always lists again, while item reuses the last list; indices start at 1, so item(1) is
// m_list[0].
int TbMailFolder::SubFolders::count() {
    m_list = m_folder.subfolders();
    m_listed = true;
    return static_cast<int>(m_list.size());
}

std::shared_ptr<host::Folder> TbMailFolder::SubFolders::item(int index) {
    if (!m_listed) {
        count();
    }
    if (index < 1 || index > static_cast<int>(m_list.size())) {
        throw HostError("Invalid index " + std::to_string(index));
    }
    return m_list[static_cast<size_t>(index - 1)];
}

// The duplicate check is a fresh listing with an exact name match; afterwards the cached list is
// marked stale, so the next item() lists again.
std::shared_ptr<host::Folder> TbMailFolder::SubFolders::add(const std::string& name) {
    for (const auto& existing : m_folder.subfolders()) {
        if (existing->name() == name) {
            throw HostError("A folder named \"" + name + "\" exists already");
        }
    }
    auto made = m_folder.create(name);
    m_listed = false;
    return made;
}

// Each entry becomes a stored TbMailItem with its id, subject and header Message-ID; a missing id
// reads as 0.
void TbMailFolder::Messages::list() {
    const QJsonArray list = linkOf(m_folder.m_session)
                                .call(QStringLiteral("messages.list"),
                                      QJsonObject{{QStringLiteral("folderId"), qs(m_folder.m_id)}})
                                .toArray();
    m_list.clear();
    m_list.reserve(static_cast<size_t>(list.size()));
    for (const QJsonValue& entry : list) {
        const QJsonObject message = entry.toObject();
        m_list.push_back(std::make_shared<TbMailItem>(
            m_folder.m_session, m_folder.m_id, message.value(QStringLiteral("id")).toInt(),
            str(message.value(QStringLiteral("subject"))), str(message.value(QStringLiteral("messageId")))));
    }
    m_listed = true;
}

int TbMailFolder::Messages::count() {
    list();
    return static_cast<int>(m_list.size());
}

std::shared_ptr<host::Item> TbMailFolder::Messages::item(int index) {
    if (!m_listed) {
        list();
    }
    if (index < 1 || index > static_cast<int>(m_list.size())) {
        throw HostError("Invalid index " + std::to_string(index));
    }
    return m_list[static_cast<size_t>(index - 1)];
}

// The new item is unsaved and files into this folder on save, or into the target on move.
std::shared_ptr<host::MailItem> TbMailFolder::Messages::addMail() {
    return std::make_shared<TbMailItem>(m_folder.m_session, m_folder.m_id);
}

// ----------------------------------------------------------------------------------------- TbAddressBook

TbAddressBook::TbAddressBook(std::shared_ptr<TbSession> session, std::string id, std::string name,
                             std::vector<std::shared_ptr<TbAddressBook>> others)
    : m_session(std::move(session)), m_id(std::move(id)), m_name(std::move(name)),
      m_folders(std::move(others)) {}

// Indices start at 1 and are checked against count().
std::shared_ptr<host::Folder> TbAddressBook::Books::item(int index) {
    if (index < 1 || index > count()) {
        throw HostError("Invalid index " + std::to_string(index));
    }
    return m_books[static_cast<size_t>(index - 1)];
}

std::shared_ptr<host::Folder> TbAddressBook::Books::add(const std::string& /*name*/) {
    throw HostError("Address books are made in Thunderbird");
}

// Each entry is vCard text that may hold several cards, each becoming its own contact, so the
// count can exceed the number of entries.
void TbAddressBook::Contacts::list() {
    const QJsonArray cards =
        linkOf(m_book.m_session)
            .call(QStringLiteral("contacts.list"), QJsonObject{{QStringLiteral("bookId"), qs(m_book.m_id)}})
            .toArray();
    m_list.clear();
    m_list.reserve(static_cast<size_t>(cards.size()));
    for (const QJsonValue& card : cards) {
        for (mailstore::vcard::Card& parsed : mailstore::vcard::parse(card.toString().toStdString())) {
            m_list.push_back(std::make_shared<TbContact>(std::move(parsed)));
        }
    }
    m_listed = true;
}

int TbAddressBook::Contacts::count() {
    list();
    return static_cast<int>(m_list.size());
}

std::shared_ptr<host::Item> TbAddressBook::Contacts::item(int index) {
    if (!m_listed) {
        list();
    }
    if (index < 1 || index > static_cast<int>(m_list.size())) {
        throw HostError("Invalid index " + std::to_string(index));
    }
    return m_list[static_cast<size_t>(index - 1)];
}

std::shared_ptr<host::MailItem> TbAddressBook::Contacts::addMail() {
    throw HostError("An address book holds no mail items");
}

// ------------------------------------------------------------------------------------------- TbNamespace

std::shared_ptr<TbMailFolder> TbNamespace::root() {
    // The root comes from the "account" call's rootId and name, asked for once and then kept.
    if (!m_root) {
        const QJsonObject account = linkOf(m_session).call(QStringLiteral("account")).toObject();
        m_root = std::make_shared<TbMailFolder>(m_session, str(account.value(QStringLiteral("rootId"))),
                                                str(account.value(QStringLiteral("name"))));
    }
    return m_root;
}

// Results are cached per kind, address books included; a lookup that throws caches nothing, so it
// is tried again next time.
std::shared_ptr<host::Folder> TbNamespace::getDefaultFolder(int kind) {
    if (const auto found = m_defaults.find(kind); found != m_defaults.end()) {
        return found->second;
    }
    std::shared_ptr<host::Folder> folder;
    if (kind == host::FolderContacts) {
        // The first book listed becomes the default; the other books are handed to it in
        // m_folders, and each of them gets an empty list.
        const QJsonArray books = linkOf(m_session).call(QStringLiteral("books.list")).toArray();
        if (books.isEmpty()) {
            throw HostError("Thunderbird has no address book");
        }
        std::vector<std::shared_ptr<TbAddressBook>> others;
        for (qsizetype i = 1; i < books.size(); ++i) {
            const QJsonObject book = books.at(i).toObject();
            others.push_back(std::make_shared<TbAddressBook>(m_session, str(book.value(QStringLiteral("id"))),
                                                             str(book.value(QStringLiteral("name"))),
                                                             std::vector<std::shared_ptr<TbAddressBook>>{}));
        }
        const QJsonObject first = books.at(0).toObject();
        folder = std::make_shared<TbAddressBook>(m_session, str(first.value(QStringLiteral("id"))),
                                                 str(first.value(QStringLiteral("name"))), std::move(others));
    } else {
        // The folder of that special use, else one of that name at the top; Inbox and Sent are made when the
        // account has neither (Local Folders has none of its own).
        struct Kind {
            int kind;
            const char* use;
            const char* name;
            bool make;
        };
        static const Kind kinds[] = {{host::FolderInbox, "inbox", "Inbox", true},
                                     {host::FolderSentMail, "sent", "Sent", true},
                                     {host::FolderDeletedItems, "trash", "Trash", false},
                                     {host::FolderOutbox, "outbox", "Unsent Messages", false},
                                     {host::FolderDrafts, "drafts", "Drafts", false}};
        const Kind* wanted = nullptr;
        // Each kind appears once in the table, so at most one entry matches.
        for (const Kind& k : kinds) {
            if (k.kind == kind) {
                wanted = &k;
            }
        }
        if (wanted == nullptr) {
            throw HostError("No default folder of kind " + std::to_string(kind));
        }
        // Only the root's direct children are searched. A special-use match wins at once, else the
        // first child with the English name is used; failing both, Inbox or Sent is created under
        // the root, while Trash, Unsent Messages or Drafts throws.
        const QJsonArray list = linkOf(m_session)
                                    .call(QStringLiteral("folders.list"),
                                          QJsonObject{{QStringLiteral("folderId"), qs(root()->id())}})
                                    .toArray();
        std::shared_ptr<TbMailFolder> byName;
        for (const QJsonValue& entry : list) {
            const QJsonObject item = entry.toObject();
            auto made = std::make_shared<TbMailFolder>(m_session, str(item.value(QStringLiteral("id"))),
                                                       str(item.value(QStringLiteral("name"))));
            if (item.value(QStringLiteral("specialUse"))
                    .toArray()
                    .contains(QString::fromLatin1(wanted->use))) {
                folder = made;
                break;
            }
            if (!byName && made->name() == wanted->name) {
                byName = made;
            }
        }
        if (!folder) {
            folder = byName;
        }
        if (!folder) {
            if (!wanted->make) {
                throw HostError(std::string("The account has no ") + wanted->name + " folder");
            }
            folder = root()->create(wanted->name);
        }
    }
    // The folder found or made is cached for later calls of the same kind.
    m_defaults[kind] = folder;
    return folder;
}

} // namespace tbhost
