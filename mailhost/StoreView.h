#pragma once

// What the explorer window needs of a mail store beyond the object model the add-ins see: the folders at
// the top of the tree, what the item list shows of each item, and word of changes.

#include "hostapi/HostApi.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mailhost {

// One line of the item list.
struct ListedItem {
    host::ItemType type = host::MailItemType;
    std::string subject;   // a mail item's subject, a contact's full name
    std::string detail;    // a contact's mobile number
    std::string body;      // what the reading pane shows
    std::int64_t time = 0; // seconds since the epoch: when the message was delivered
};

class StoreView {
public:
    virtual ~StoreView() = default;
    virtual std::shared_ptr<host::Namespace> mapiNamespace() = 0;
    // The folders at the top of the tree, in the order it shows them.
    virtual std::vector<std::shared_ptr<host::Folder>> topFolders() = 0;
    // The items of a folder, in the folder's order.
    virtual std::vector<ListedItem> list(host::Folder& folder) = 0;
    // Calls back after anything in the store was changed through the store.
    virtual host::SubscriptionPtr onChanged(std::function<void()> handler) = 0;
    virtual std::filesystem::path location() const = 0;
};

} // namespace mailhost
