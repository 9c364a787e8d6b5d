/*
 * Adapts a MailStore to the window's StoreView. Folders are passed on as object-model folders.
 * list() walks a folder's items through the object model and fills each ListedItem according to
 * the item's concrete class. Change notifications drop the folder path the store supplies.
 */
#include "mailhost/MailStoreView.h"

#include <chrono>

namespace mailhost {

std::vector<std::shared_ptr<host::Folder>> MailStoreView::topFolders() {
    const auto folders = m_store->folders();
    return {folders.begin(), folders.end()};
}

std::vector<ListedItem> MailStoreView::list(host::Folder& folder) {
    std::vector<ListedItem> listed;
    host::Items& items = folder.items();
    // The object model's Items are 1-based, so the loop runs from 1 through the count inclusive.
    for (int i = 1, n = items.count(); i <= n; ++i) {
        const auto item = items.item(i);
        ListedItem line;
        line.type = item->type();
        if (const auto message = std::dynamic_pointer_cast<mailstore::MailMessage>(item)) {
            line.subject = message->subject();
            line.body = message->body();
            // Delivery time is truncated to whole seconds since the epoch.
            line.time =
                std::chrono::duration_cast<std::chrono::seconds>(message->deliveryTime().time_since_epoch())
                    .count();
        } else if (const auto card = std::dynamic_pointer_cast<mailstore::ContactCard>(item)) {
            line.subject = card->formattedName();
            // Without an FN, the name is built from the first and last names. For example, "Jan"
            // and "Berg" give "Jan Berg", and "Jan" alone gives "Jan".
            if (line.subject.empty()) {
                line.subject = card->firstName() + (card->lastName().empty() ? "" : " " + card->lastName());
            }
            line.detail = card->mobileTelephoneNumber();
        }
        listed.push_back(std::move(line));
    }
    return listed;
}

host::SubscriptionPtr MailStoreView::onChanged(std::function<void()> handler) {
    return m_store->addListener([handler = std::move(handler)](const std::string&) { handler(); });
}

} // namespace mailhost
