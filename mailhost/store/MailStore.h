#pragma once

// The mail host's message store: one directory holding a Maildir per mail folder and .vcf files for
// contacts. Layout (see README.md beside this file):
//
//   <store>/Inbox/{tmp,new,cur}/             the default folders, each a plain Maildir
//   <store>/Inbox/SMS Inbox/{tmp,new,cur}/   subfolders nest as directories inside their parent
//   <store>/Sent Items/ Drafts/ Outbox/ Deleted Items/
//   <store>/Contacts/*.vcf                   contacts; sub-directories are contact subfolders, an optional
//   <store>/Contacts/Family/.folder          ".folder" file there holding "AddressBookName=<shown name>"

#include "hostapi/HostApi.h"
#include "mailhost/store/ContactCard.h"
#include "mailhost/store/DeliveryBatch.h"
#include "mailhost/store/MailFolder.h"
#include "mailhost/store/MailMessage.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mailstore {

namespace detail {
struct StoreCore;
}

// $XDG_DATA_HOME/mailhost/store, or ~/.local/share/mailhost/store when that variable is unset or relative.
std::filesystem::path defaultStorePath();

// The store, which is also the host's one namespace ("MAPI").
class MailStore final : public host::Namespace {
public:
    // Opens the store in `root`, creating the directory and the default folders that are missing.
    // A root that cannot be made into a store throws host::HostError.
    static std::shared_ptr<MailStore> open(const std::filesystem::path& root);
    ~MailStore() override;
    MailStore(const MailStore&) = delete;
    MailStore& operator=(const MailStore&) = delete;

    const std::filesystem::path& root() const;

    // Kinds 3 (Deleted Items), 4 (Outbox), 5 (Sent Items), 6 (Inbox), 10 (Contacts), 16 (Drafts); any
    // other kind throws.
    std::shared_ptr<host::Folder> getDefaultFolder(int kind) override;
    std::shared_ptr<MailFolder> defaultFolder(int kind);

    // The top-level folders: the default ones in a fixed order, then any other Maildir in the root by name.
    std::vector<std::shared_ptr<MailFolder>> folders();
    // The folder at a path as MailFolder::path() gives it; nothing when there is none.
    std::shared_ptr<MailFolder> folderByPath(std::string_view path);

    // Called with the folder's path after each change this store makes: an item delivered, rewritten or
    // moved (both folders), a subfolder added (the parent). Calls come synchronously from the changing
    // call. Listening ends when the returned subscription is destroyed.
    using Listener = std::function<void(const std::string& folderPath)>;
    host::SubscriptionPtr addListener(Listener listener);

    // Opens a delivery batch: the items saved until its commit are made durable and appear together.
    std::unique_ptr<DeliveryBatch> beginDeliveryBatch();

private:
    explicit MailStore(std::shared_ptr<detail::StoreCore> core);

    std::shared_ptr<detail::StoreCore> m_core;
    std::vector<std::pair<int, std::shared_ptr<MailFolder>>> m_defaults;
    std::vector<std::shared_ptr<MailFolder>> m_others;
};

} // namespace mailstore
