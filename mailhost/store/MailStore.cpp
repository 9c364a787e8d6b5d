/*
 * Opens a store root by making sure the root and every default folder exist, then builds the
 * top-level MailFolder objects: the six defaults in table order, followed by other Maildir
 * directories found in the root, sorted by directory name. Default folders are looked up by kind,
 * and any folder by its '/'-separated path, walking subfolders one segment at a time. Change
 * listeners sit in the shared core's map under increasing ids, and each returned subscription
 * erases its own entry when destroyed. defaultStorePath picks the root from XDG_DATA_HOME, HOME or
 * the password database.
 */
#include "mailhost/store/MailStore.h"

#include "mailhost/store/StoreCore.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace mailstore {

namespace fs = std::filesystem;

namespace {

// `kind` is the host's folder-kind value that getDefaultFolder matches; `name` is used both as the
// directory name and as the shown name.
struct DefaultFolder {
    int kind;
    const char* name;
    host::ItemType type;
};

// In the order the folder tree shows them.
constexpr DefaultFolder kDefaultFolders[] = {
    {host::FolderInbox, "Inbox", host::MailItemType},
    {host::FolderDrafts, "Drafts", host::MailItemType},
    {host::FolderSentMail, "Sent Items", host::MailItemType},
    {host::FolderOutbox, "Outbox", host::MailItemType},
    {host::FolderDeletedItems, "Deleted Items", host::MailItemType},
    {host::FolderContacts, "Contacts", host::ContactItemType},
};

// Holds the core weakly, so a subscription may outlive the store; destroying it then removes
// nothing.
class ListenerSubscription final : public host::Subscription {
public:
    ListenerSubscription(std::weak_ptr<detail::StoreCore> core, std::uint64_t id)
        : m_core(std::move(core)), m_id(id) {}
    ~ListenerSubscription() override {
        if (auto core = m_core.lock()) {
            core->listeners.erase(m_id);
        }
    }

private:
    std::weak_ptr<detail::StoreCore> m_core;
    std::uint64_t m_id;
};

// A default folder that is missing: a Maildir is built under a hidden name and renamed into place, so that
// a crash never leaves a folder without its tmp/, new/ and cur/.
void createDefaultFolder(const fs::path& root, const DefaultFolder& folder) {
    fs::path target = root / folder.name;
    std::error_code ec;
    // An existing directory is accepted as it is, without checking for tmp/, new/ and cur/.
    if (fs::is_directory(target, ec)) {
        return;
    }
    if (fs::exists(target, ec)) {
        throw host::HostError("Cannot open the store: " + target.string() + " is no folder.");
    }
    // A contacts folder is a plain directory of .vcf files and needs no Maildir parts.
    if (folder.type == host::ContactItemType) {
        maildir::createDirectories(target);
        return;
    }
    // The leading '.' keeps an unfinished build out of open()'s scan of the root, which skips
    // hidden names.
    fs::path building = root / (".new-" + maildir::newUniqueName(std::chrono::system_clock::now()).name);
    fs::create_directory(building);
    for (const char* part : {"tmp", "new", "cur"}) {
        fs::create_directory(building / part);
    }
    // Flushing the parts before the rename means the folder only appears under its real name once
    // they are on disk.
    maildir::syncDirectory(building);
    // When the rename does not happen, the built copy is removed and whatever now sits at the
    // target is kept.
    if (!maildir::renameNoReplace(building, target)) {
        fs::remove_all(building);
        return;
    }
    maildir::syncDirectory(root);
}

} // namespace

fs::path defaultStorePath() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored. With HOME=/home/u and no XDG_DATA_HOME the result is
    // /home/u/.local/share/mailhost/store.
    if (dataHome != nullptr && fs::path(dataHome).is_absolute()) {
        return fs::path(dataHome) / "mailhost" / "store";
    }
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the password database entry, and to "/" when there is
    // none.
    if (home == nullptr || *home == '\0') {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : "/";
    }
    return fs::path(home) / ".local" / "share" / "mailhost" / "store";
}

MailStore::MailStore(std::shared_ptr<detail::StoreCore> core) : m_core(std::move(core)) {}

MailStore::~MailStore() = default;

std::shared_ptr<MailStore> MailStore::open(const fs::path& root) {
    auto core = std::make_shared<detail::StoreCore>();
    // Made absolute once so that every folder path built from it stays independent of the working
    // directory.
    core->root = fs::absolute(root);
    try {
        maildir::createDirectories(core->root);
        for (const auto& folder : kDefaultFolders) {
            createDefaultFolder(core->root, folder);
        }
    } catch (const fs::filesystem_error& error) {
        throw host::HostError(std::string("Cannot open the store: ") + error.what());
    }

    std::shared_ptr<MailStore> store(new MailStore(core));
    for (const auto& folder : kDefaultFolders) {
        store->m_defaults.emplace_back(folder.kind,
                                       std::make_shared<MailFolder>(core, std::weak_ptr<MailFolder>(),
                                                                    folder.name, folder.name, folder.type));
    }
    // Other Maildirs in the root (made by another mail program) are shown after the default folders.
    std::error_code ec;
    // An error while listing ends the scan without failing; the store opens with the folders found
    // so far.
    for (fs::directory_iterator it(core->root, ec), end; !ec && it != end; it.increment(ec)) {
        std::string dirName = it->path().filename().string();
        bool isDefault = std::any_of(std::begin(kDefaultFolders), std::end(kDefaultFolders),
                                     [&](const DefaultFolder& folder) { return dirName == folder.name; });
        std::error_code typeError;
        // Skips default folders, hidden names (such as unfinished .new- builds) and directories
        // without cur/; an error while checking counts as no Maildir.
        if (isDefault || dirName.starts_with('.') || !fs::is_directory(it->path() / "cur", typeError)) {
            continue;
        }
        // The raw directory name stays the path, while the decoded form becomes the shown name.
        store->m_others.push_back(std::make_shared<MailFolder>(core, std::weak_ptr<MailFolder>(), dirName,
                                                               maildir::decodeFolderName(dirName),
                                                               host::MailItemType));
    }
    std::sort(store->m_others.begin(), store->m_others.end(),
              [](const auto& a, const auto& b) { return a->path() < b->path(); });
    return store;
}

const fs::path& MailStore::root() const {
    return m_core->root;
}

std::shared_ptr<host::Folder> MailStore::getDefaultFolder(int kind) {
    return defaultFolder(kind);
}

std::shared_ptr<MailFolder> MailStore::defaultFolder(int kind) {
    for (const auto& [folderKind, folder] : m_defaults) {
        if (folderKind == kind) {
            return folder;
        }
    }
    throw host::HostError("There is no default folder of kind " + std::to_string(kind) + ".");
}

std::vector<std::shared_ptr<MailFolder>> MailStore::folders() {
    std::vector<std::shared_ptr<MailFolder>> all;
    for (const auto& [kind, folder] : m_defaults) {
        all.push_back(folder);
    }
    all.insert(all.end(), m_others.begin(), m_others.end());
    return all;
}

std::shared_ptr<MailFolder> MailStore::folderByPath(std::string_view path) {
    // With no '/', find returns npos and the whole path is the top segment.
    std::string_view top = path.substr(0, path.find('/'));
    std::shared_ptr<MailFolder> folder;
    for (const auto& candidate : folders()) {
        if (candidate->path() == top) {
            folder = candidate;
        }
    }
    // Descends one level per pass, keeping the child whose path is a prefix ending at a '/' or at
    // the end. For "Inbox/A/B": "Inbox", then "Inbox/A", then "Inbox/A/B"; a child "Inbox/AB"
    // never matches "Inbox/A". When no child fits, the folder becomes empty and the loop ends.
    while (folder && folder->path().size() < path.size()) {
        std::shared_ptr<MailFolder> next;
        for (const auto& child : folder->subfolders()) {
            const std::string& childPath = child->path();
            if (path.starts_with(childPath) &&
                (path.size() == childPath.size() || path[childPath.size()] == '/')) {
                next = child;
            }
        }
        folder = next;
    }
    // The final comparison rejects a walk that stopped short of or past the requested path.
    return folder && folder->path() == path ? folder : nullptr;
}

host::SubscriptionPtr MailStore::addListener(Listener listener) {
    // Ids only grow, so each subscription erases exactly its own listener even after others were
    // removed.
    std::uint64_t id = m_core->nextListener++;
    m_core->listeners.emplace(id, std::move(listener));
    return std::make_unique<ListenerSubscription>(m_core, id);
}

// The batch shares the store's core, so it can outlive this MailStore object.
std::unique_ptr<DeliveryBatch> MailStore::beginDeliveryBatch() {
    return std::make_unique<DeliveryBatch>(m_core);
}

} // namespace mailstore
