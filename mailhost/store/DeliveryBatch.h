#pragma once

// Items saved together and made durable together: one flush of the disk's journal for many files instead
// of one (or two) per item.

#include "hostapi/HostApi.h"

#include <memory>

namespace mailstore {

class MailMessage;
namespace detail {
struct PendingBatch;
struct StoreCore;
} // namespace detail

// While a batch of a store is open, an item saved (new, or stored and changed) is written to a file in its
// folder's tmp/ without being flushed, and a new one is in no listing yet; the item object reads as saved.
// Moving such a new item only changes the folder it will appear in; moving a stored item renames its file
// at once, as outside a batch, and only the syncs of the two directories wait for the commit.
//
// commit() flushes every waiting file to disk, then renames each into its folder's new/ (or over the
// stored file it replaces) in the order saved, then syncs every directory that changed, once each, and
// only then lists the items and tells the store's listeners. A failure at any step throws host::HostError
// and keeps none of the new items: those not yet renamed never appear, those renamed already are removed
// again, and all of them become unsaved items; a stored item whose new version had not been renamed yet
// keeps its file as it was.
//
// A batch ended without commit() drops what it gathered in the same way. A batch opened while another is
// open joins it: its commit() only ends it, the outermost commit() does the work, and an inner batch that
// ends without commit() makes the outermost one fail. All calls belong to the store's one thread.
class DeliveryBatch final : public host::DeliveryBatch {
public:
    explicit DeliveryBatch(std::shared_ptr<detail::StoreCore> core);
    ~DeliveryBatch() override;
    DeliveryBatch(const DeliveryBatch&) = delete;
    DeliveryBatch& operator=(const DeliveryBatch&) = delete;

    // Once per batch; calling it again does nothing.
    void commit() override;

private:
    static void publish(detail::StoreCore& core, detail::PendingBatch& batch);
    static void discard(detail::PendingBatch& batch) noexcept;
    // The item no longer waits: a new one becomes unsaved again, a stored one reads its file again.
    static void forget(MailMessage& message) noexcept;

    std::shared_ptr<detail::StoreCore> m_core;
    bool m_ended = false;
};

} // namespace mailstore
