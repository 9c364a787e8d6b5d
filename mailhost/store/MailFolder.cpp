/*
 * Represents one folder of the store as a directory under the store root. A mail folder is a
 * Maildir whose tmp/, new/ and cur/ are not subfolders; a contacts folder holds .vcf files.
 * Subfolder, message and contact listings are read lazily and cached until refresh() clears their
 * flags. Message entries stay sorted by order key and hold weak references, so a handed-out item
 * object survives reloads. MailMessage changes files through deliver, replace and moveHere; while
 * the core has a batch open, these write to tmp/ and leave the renames and syncs to DeliveryBatch.
 */
#include "mailhost/store/MailFolder.h"

#include "mailhost/store/ContactCard.h"
#include "mailhost/store/DeliveryBatch.h"
#include "mailhost/store/MailMessage.h"
#include "mailhost/store/StoreCore.h"
#include "mailhost/store/VCard.h"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace mailstore {

namespace fs = std::filesystem;

namespace {

// Maildir's own directories, which a mail folder never lists as subfolders.
bool isMaildirPart(std::string_view name) {
    return name == "tmp" || name == "new" || name == "cur";
}

// Orders by the folded name first. Names equal after folding fall back to byte order of the names
// themselves, so the order is always fixed.
bool folderOrder(const std::shared_ptr<MailFolder>& a, const std::shared_ptr<MailFolder>& b) {
    std::string foldedA = maildir::foldFolderName(a->name());
    std::string foldedB = maildir::foldFolderName(b->name());
    return foldedA != foldedB ? foldedA < foldedB : a->name() < b->name();
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool isVcfFile(const fs::path& path) {
    std::string extension = path.extension().string();
    // The extension is compared without regard to ASCII case, so "card.VCF" counts.
    return g_ascii_strcasecmp(extension.c_str(), ".vcf") == 0;
}

} // namespace

// Folders.Item/Count/Add over the subfolder listing.
class MailFolder::FolderList final : public host::Folders {
public:
    explicit FolderList(MailFolder& owner) : m_owner(owner) {}
    int count() override { return static_cast<int>(m_owner.subfolders().size()); }
    std::shared_ptr<host::Folder> item(int index) override {
        auto list = m_owner.subfolders();
        // 1-based like the object model: index 1 is the first subfolder, and 0 or anything past
        // the count throws.
        if (index < 1 || index > static_cast<int>(list.size())) {
            throw host::HostError("Array index out of bounds.");
        }
        return list[static_cast<std::size_t>(index - 1)];
    }
    std::shared_ptr<host::Folder> add(const std::string& name) override { return m_owner.addSubfolder(name); }

private:
    MailFolder& m_owner;
};

// Items.Item/Count/Add over the message or contact listing.
class MailFolder::ItemList final : public host::Items {
public:
    explicit ItemList(MailFolder& owner) : m_owner(owner) {}
    int count() override { return m_owner.itemCount(); }
    std::shared_ptr<host::Item> item(int index) override { return m_owner.itemAt(index); }
    std::shared_ptr<host::MailItem> addMail() override { return m_owner.newMessage(); }

private:
    MailFolder& m_owner;
};

MailFolder::MailFolder(std::shared_ptr<detail::StoreCore> core, std::weak_ptr<MailFolder> parent,
                       std::string relativePath, std::string name, host::ItemType type)
    : m_core(std::move(core)), m_parent(std::move(parent)), m_path(std::move(relativePath)),
      m_name(std::move(name)), m_type(type), m_folderList(std::make_unique<FolderList>(*this)),
      m_itemList(std::make_unique<ItemList>(*this)) {}

MailFolder::~MailFolder() = default;

std::string MailFolder::name() const {
    return m_name;
}

std::string MailFolder::addressBookName() const {
    if (m_type != host::ContactItemType) {
        throw host::HostError("The folder \"" + m_name + "\" is no contacts folder.");
    }
    // A missing .folder file reads as empty, so the loop finds nothing and the folder's name is
    // returned.
    std::istringstream lines(readFile(directory() / ".folder"));
    std::string line;
    const std::string key = "AddressBookName=";
    while (std::getline(lines, line)) {
        // Tolerates CRLF line ends. For example, "AddressBookName=Work\r" yields "Work". A key
        // with an empty value is skipped.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with(key) && line.size() > key.size()) {
            return line.substr(key.size());
        }
    }
    return m_name;
}

host::ItemType MailFolder::defaultItemType() const {
    return m_type;
}

host::Folders& MailFolder::folders() {
    return *m_folderList;
}

host::Items& MailFolder::items() {
    return *m_itemList;
}

std::unique_ptr<host::DeliveryBatch> MailFolder::beginDeliveryBatch() {
    // The batch covers the whole store, not only this folder: it joins any batch already open on
    // the shared core.
    return std::make_unique<DeliveryBatch>(m_core);
}

fs::path MailFolder::directory() const {
    return m_core->root / m_path;
}

std::vector<std::shared_ptr<MailFolder>> MailFolder::subfolders() {
    loadSubfolders();
    // Returns a copy, so callers can keep the list while later loads rebuild m_subfolders.
    return m_subfolders;
}

std::shared_ptr<MailFolder> MailFolder::subfolder(const std::string& name) {
    loadSubfolders();
    for (const auto& folder : m_subfolders) {
        if (folder->name() == name) {
            return folder;
        }
    }
    return nullptr;
}

void MailFolder::loadSubfolders() {
    if (m_subfoldersLoaded) {
        return;
    }
    // Objects from the previous listing are reused by relative path, so folder objects held
    // elsewhere stay the live ones after a refresh. Only directories seen for the first time get
    // new objects.
    std::map<std::string, std::shared_ptr<MailFolder>> known;
    for (auto& folder : m_subfolders) {
        known[folder->m_path] = folder;
    }
    m_subfolders.clear();
    std::error_code ec;
    // An unreadable directory stops the scan and leaves whatever was found so far, possibly
    // nothing, and still marks the listing loaded.
    for (fs::directory_iterator it(directory(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string dirName = it->path().filename().string();
        std::error_code typeError;
        // Hidden names are skipped, among them the ".new-" directories addSubfolder is still
        // building, as are entries whose type cannot be read.
        if (dirName.starts_with('.') || !it->is_directory(typeError) ||
            (m_type == host::MailItemType && isMaildirPart(dirName))) {
            continue;
        }
        std::string childPath = m_path + "/" + dirName;
        auto found = known.find(childPath);
        m_subfolders.push_back(
            found != known.end() ? found->second
                                 : std::make_shared<MailFolder>(m_core, weak_from_this(), childPath,
                                                                maildir::decodeFolderName(dirName), m_type));
    }
    std::sort(m_subfolders.begin(), m_subfolders.end(), folderOrder);
    m_subfoldersLoaded = true;
}

std::shared_ptr<MailFolder> MailFolder::addSubfolder(const std::string& name) {
    // Name checks run before anything touches disk: the name must be non-empty, valid UTF-8, and
    // unique after folding. The encoded directory name must also fit 255 bytes.
    if (name.empty()) {
        throw host::HostError("A folder needs a name.");
    }
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
        throw host::HostError("A folder name must be UTF-8 text.");
    }
    // The listing is loaded first, so the duplicate check below compares against what is on disk.
    loadSubfolders();
    std::string folded = maildir::foldFolderName(name);
    for (const auto& folder : m_subfolders) {
        if (maildir::foldFolderName(folder->name()) == folded) {
            throw host::HostError("Cannot create the folder \"" + name + "\": the folder \"" +
                                  folder->name() + "\" exists already.");
        }
    }
    std::string dirName = maildir::encodeFolderName(name);
    if (dirName.size() > 255) {
        throw host::HostError("The folder name \"" + name + "\" is too long.");
    }

    // Built under a hidden name and renamed into place, so no other program sees a half-made Maildir.
    fs::path building =
        directory() / (".new-" + maildir::newUniqueName(std::chrono::system_clock::now()).name);
    fs::path target = directory() / dirName;
    try {
        fs::create_directories(building);
        if (m_type == host::MailItemType) {
            for (const char* part : {"tmp", "new", "cur"}) {
                fs::create_directory(building / part);
            }
            // The parts are synced inside the hidden directory before it is renamed, so a visible
            // Maildir always has all three.
            maildir::syncDirectory(building);
        }
        // Fails when something else created the target in the meantime. That is reported as
        // existing; the two are never merged.
        if (!maildir::renameNoReplace(building, target)) {
            throw host::HostError("Cannot create the folder \"" + name + "\": " + target.string() +
                                  " exists already.");
        }
    } catch (const fs::filesystem_error& error) {
        // Any failure removes the half-built directory. Filesystem errors are rewrapped as
        // HostError, and other exceptions pass on unchanged.
        std::error_code ignored;
        fs::remove_all(building, ignored);
        throw host::HostError("Cannot create the folder \"" + name + "\": " + error.what());
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(building, ignored);
        throw;
    }

    auto folder =
        std::make_shared<MailFolder>(m_core, weak_from_this(), m_path + "/" + dirName, name, m_type);
    // Inserted at its sorted place without rereading the directory, keeping m_subfolders in
    // folderOrder.
    m_subfolders.insert(std::upper_bound(m_subfolders.begin(), m_subfolders.end(), folder, folderOrder),
                        folder);
    // Syncs the parent so the renamed entry is durable before listeners hear of it.
    maildir::syncDirectory(directory());
    m_core->notify(m_path);
    return folder;
}

std::shared_ptr<MailMessage> MailFolder::newMessage() {
    if (m_type != host::MailItemType) {
        throw host::HostError("The folder \"" + m_name + "\" holds no mail items.");
    }
    // Built with only its folder, unlike itemAt's objects, which are given an existing key and
    // file.
    return std::make_shared<MailMessage>(shared_from_this());
}

void MailFolder::refresh() {
    // Only clears the flags. The cached lists stay until the next load, which reuses live folder
    // and message objects.
    m_subfoldersLoaded = false;
    m_messagesLoaded = false;
    m_contactsLoaded = false;
    m_maildirReady = false;
}

int MailFolder::itemCount() {
    if (m_type == host::ContactItemType) {
        loadContacts();
        return static_cast<int>(m_contacts.size());
    }
    loadMessages();
    return static_cast<int>(m_messages.size());
}

std::shared_ptr<host::Item> MailFolder::itemAt(int index) {
    // itemCount() loads the listing first, so the range check and the indexing below see the same
    // list.
    if (index < 1 || index > itemCount()) {
        throw host::HostError("Array index out of bounds.");
    }
    auto position = static_cast<std::size_t>(index - 1);
    if (m_type == host::ContactItemType) {
        return m_contacts[position];
    }
    MessageEntry& entry = m_messages[position];
    // Message objects are made on demand and held weakly. While anyone keeps one, the same object
    // is returned for that entry.
    if (auto live = entry.object.lock()) {
        return live;
    }
    auto message = std::make_shared<MailMessage>(shared_from_this(), entry.key, entry.file);
    entry.object = message;
    return message;
}

void MailFolder::loadMessages() {
    if (m_messagesLoaded) {
        return;
    }
    // Items handed out before a refresh stay the objects for their files.
    std::unordered_map<std::string, std::shared_ptr<MailMessage>> live;
    for (const auto& entry : m_messages) {
        if (auto object = entry.object.lock()) {
            live[entry.key.name] = object;
        }
    }
    m_messages.clear();
    const fs::path dir = directory();
    for (const char* part : {"new", "cur"}) {
        std::error_code ec;
        for (fs::directory_iterator it(dir / part, ec), end; !ec && it != end; it.increment(ec)) {
            std::string fileName = it->path().filename().string();
            std::error_code typeError;
            if (fileName.starts_with('.') || !it->is_regular_file(typeError)) {
                continue;
            }
            MessageEntry entry;
            entry.key.name = std::string(maildir::baseName(fileName));
            if (auto micros = maildir::timeFromName(fileName)) {
                entry.key.micros = *micros;
            } else {
                // Names not in the convention's form: the file's own time orders them.
                struct stat status {};
                if (stat(it->path().c_str(), &status) == 0) {
                    entry.key.micros = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000 +
                                       status.st_mtim.tv_nsec / 1000;
                }
            }
            entry.file = std::string(part) + "/" + fileName;
            if (auto found = live.find(entry.key.name); found != live.end()) {
                entry.object = found->second;
                // The live object is pointed at where its file is now.
                found->second->m_key = entry.key;
                found->second->m_file = entry.file;
            }
            m_messages.push_back(std::move(entry));
        }
    }
    // Sorted by OrderKey, so new/ and cur/ entries interleave in one order instead of following
    // the directory scan.
    std::sort(m_messages.begin(), m_messages.end(),
              [](const MessageEntry& a, const MessageEntry& b) { return a.key < b.key; });
    m_messagesLoaded = true;
    maildir::removeStaleTemporaries(dir / "tmp");
}

// Unlike messages, contacts are rebuilt from scratch on each load, so ContactCard objects handed
// out earlier are not reused. Files are read in path order, and one file may yield several cards.
void MailFolder::loadContacts() {
    if (m_contactsLoaded) {
        return;
    }
    m_contacts.clear();
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(directory(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->path().filename().string().starts_with('.') && isVcfFile(it->path()) &&
            it->is_regular_file(typeError)) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        for (auto& card : vcard::parse(readFile(file))) {
            m_contacts.push_back(std::make_shared<ContactCard>(std::move(card), file));
        }
    }
    m_contactsLoaded = true;
}

// Creates any missing tmp/, new/ and cur/ once until the next refresh(), which makes the next
// write check again.
void MailFolder::ensureMaildir() {
    if (m_maildirReady) {
        return;
    }
    try {
        for (const char* part : {"tmp", "new", "cur"}) {
            maildir::createDirectories(directory() / part);
        }
    } catch (const fs::filesystem_error& error) {
        throw host::HostError(std::string("Cannot prepare the folder \"") + m_name + "\": " + error.what());
    }
    m_maildirReady = true;
}

fs::path MailFolder::fileOf(const MailMessage& message) {
    // While a batch holds a newer version in tmp/, the item's file is that one, so it reads as
    // saved before the commit.
    if (!message.m_pendingFile.empty()) {
        return message.m_pendingFile;
    }
    return visibleFileOf(message);
}

// Tries the recorded path first, then searches new/ and cur/ by base name. On a match, both the
// message and its listing entry record the new location. Throws when the file is found in neither.
fs::path MailFolder::visibleFileOf(const MailMessage& message) {
    fs::path path = directory() / message.m_file;
    std::error_code ec;
    if (fs::exists(path, ec)) {
        return path;
    }
    // Another mail program may have moved it from new/ to cur/ or changed its flags: find it by its name.
    for (const char* part : {"new", "cur"}) {
        for (fs::directory_iterator it(directory() / part, ec), end; !ec && it != end; it.increment(ec)) {
            std::string fileName = it->path().filename().string();
            if (maildir::baseName(fileName) == message.m_key.name) {
                std::string file = std::string(part) + "/" + fileName;
                if (auto entry = findEntry(message); entry != m_messages.end()) {
                    entry->file = file;
                }
                message.m_file = file;
                return directory() / file;
            }
        }
    }
    throw host::HostError("The item is no longer in the folder \"" + m_name + "\".");
}

void MailFolder::deliver(MailMessage& message, const maildir::OrderKey& key, const std::string& bytes) {
    ensureMaildir();
    // Loaded first so insertEntry, which does nothing on an unloaded listing, adds the delivered
    // item.
    loadMessages();
    const std::string file = "new/" + key.name;
    // Inside a batch, only a tmp/ file is written and the item is queued; it stays out of the
    // listing until the commit inserts it.
    if (m_core->batch) {
        // Named as it will be in new/; flushed and renamed there by the batch's commit.
        message.m_pendingFile = maildir::writeTemporary(directory() / "tmp", key.name, bytes);
        message.m_pendingNew = true;
        message.m_key = key;
        message.m_file = file;
        message.m_stored = true;
        m_core->batch->items.push_back(message.shared_from_this());
        return;
    }
    maildir::deliverFile(directory() / "tmp", directory() / file, bytes, false);
    message.m_key = key;
    message.m_file = file;
    message.m_stored = true;
    insertEntry(message);
    m_core->notify(m_path);
}

void MailFolder::replace(MailMessage& message, const std::string& bytes) {
    ensureMaildir();
    if (m_core->batch) {
        fs::path file = maildir::writeTemporary(
            directory() / "tmp", maildir::newUniqueName(std::chrono::system_clock::now()).name, bytes);
        // A stored item saved twice in one batch is queued once. Its earlier tmp/ version is
        // unlinked, and the newest one replaces it.
        if (message.m_pendingFile.empty()) {
            m_core->batch->items.push_back(message.shared_from_this());
        } else {
            ::unlink(message.m_pendingFile.c_str());
        }
        message.m_pendingFile = std::move(file);
        return;
    }
    // Outside a batch, the new bytes go through tmp/ over the item's current file, as located by
    // fileOf.
    maildir::deliverFile(directory() / "tmp", fileOf(message), bytes, true);
    m_core->notify(m_path);
}

void MailFolder::moveHere(MailMessage& message) {
    MailFolder& source = *message.m_folder;
    if (message.m_pendingNew) {
        // Not in its folder yet: the batch's commit renames it into this one instead.
        ensureMaildir();
        message.m_folder = shared_from_this();
        return;
    }
    fs::path from = source.visibleFileOf(message);
    ensureMaildir();
    loadMessages();
    // m_file is "new/..." or "cur/...", so the first three characters are the part and the name
    // starts at index 4. The item keeps its part in the target folder.
    std::string part = message.m_file.substr(0, 3);
    std::string fileName = message.m_file.substr(4);
    maildir::OrderKey key = message.m_key;
    if (!maildir::renameNoReplace(from, directory() / part / fileName)) {
        // The same name in the target (a copy made by another program): the moved file gets a fresh one.
        std::string info = fileName.substr(maildir::baseName(fileName).size());
        key = maildir::newUniqueName(std::chrono::system_clock::now());
        fileName = key.name + info;
        if (!maildir::renameNoReplace(from, directory() / part / fileName)) {
            throw host::HostError("Cannot move the item into \"" + m_name + "\".");
        }
    }
    // Erased from the source before the key changes, because findEntry locates the entry by the
    // old key and file.
    source.eraseEntry(message);
    message.m_key = key;
    message.m_file = part + "/" + fileName;
    message.m_folder = shared_from_this();
    insertEntry(message);
    // Both directories changed: until both are synced, a power failure could lose the item or leave it twice.
    if (m_core->batch) {
        m_core->batch->directories.push_back(directory() / part);
        m_core->batch->directories.push_back(from.parent_path());
    } else {
        maildir::syncDirectory(directory() / part);
        maildir::syncDirectory(from.parent_path());
    }
    m_core->notify(source.m_path);
    m_core->notify(m_path);
}

void MailFolder::insertEntry(MailMessage& message) {
    // On an unloaded listing there is nothing to do: the next load reads the file from disk.
    // upper_bound places the entry after any with an equal key.
    if (!m_messagesLoaded) {
        return;
    }
    auto at = std::upper_bound(
        m_messages.begin(), m_messages.end(), message.m_key,
        [](const maildir::OrderKey& key, const MessageEntry& entry) { return key < entry.key; });
    m_messages.insert(at, MessageEntry{message.m_key, message.m_file, message.weak_from_this()});
}

std::vector<MailFolder::MessageEntry>::iterator MailFolder::findEntry(const MailMessage& message) {
    if (!m_messagesLoaded) {
        return m_messages.end();
    }
    // A binary search finds the first entry with the same key, then entries with equal keys are
    // scanned, matching either the file or this very object.
    auto entry =
        std::lower_bound(m_messages.begin(), m_messages.end(), message.m_key,
                         [](const MessageEntry& e, const maildir::OrderKey& key) { return e.key < key; });
    for (; entry != m_messages.end() && entry->key == message.m_key; ++entry) {
        if (entry->file == message.m_file || entry->object.lock().get() == &message) {
            return entry;
        }
    }
    return m_messages.end();
}

void MailFolder::eraseEntry(MailMessage& message) {
    // An entry that is not found is ignored.
    if (auto entry = findEntry(message); entry != m_messages.end()) {
        m_messages.erase(entry);
    }
}

} // namespace mailstore
