/*
 * Wraps a shared MailStore as the window's StoreView. The store itself serves as the add-ins'
 * namespace, and its root serves as the location.
 */
#pragma once

#include "mailhost/StoreView.h"
#include "mailhost/store/MailStore.h"

namespace mailhost {

// The window's view of a Maildir and vCard store.
class MailStoreView final : public StoreView {
public:
    explicit MailStoreView(std::shared_ptr<mailstore::MailStore> store) : m_store(std::move(store)) {}

    std::shared_ptr<host::Namespace> mapiNamespace() override { return m_store; }
    std::vector<std::shared_ptr<host::Folder>> topFolders() override;
    std::vector<ListedItem> list(host::Folder& folder) override;
    host::SubscriptionPtr onChanged(std::function<void()> handler) override;
    std::filesystem::path location() const override { return m_store->root(); }

    const std::shared_ptr<mailstore::MailStore>& store() const { return m_store; }

private:
    // Shared, not owned alone: MailHost keeps its own reference to the same store.
    std::shared_ptr<mailstore::MailStore> m_store;
};

} // namespace mailhost
