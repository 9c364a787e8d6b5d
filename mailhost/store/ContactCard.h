#pragma once

#include "hostapi/HostApi.h"
#include "mailhost/store/VCard.h"

#include <filesystem>
#include <memory>
#include <string>

namespace mailstore {

// A contact item: one card of a .vcf file, read when its folder's items are first listed.
class ContactCard final : public host::Item,
                          public host::ContactItem,
                          public std::enable_shared_from_this<ContactCard> {
public:
    ContactCard(vcard::Card card, std::filesystem::path file)
        : m_card(std::move(card)), m_file(std::move(file)) {}

    host::ItemType type() const override { return host::ContactItemType; }
    std::shared_ptr<host::MailItem> asMail() override { return nullptr; }
    std::shared_ptr<host::ContactItem> asContact() override { return shared_from_this(); }

    std::string firstName() const override { return m_card.firstName; }
    std::string lastName() const override { return m_card.lastName; }
    std::string mobileTelephoneNumber() const override { return m_card.mobile; }

    // The card's FN, for a display that wants one line.
    const std::string& formattedName() const { return m_card.formattedName; }
    // The .vcf file the card was read from.
    const std::filesystem::path& filePath() const { return m_file; }

private:
    vcard::Card m_card;
    std::filesystem::path m_file;
};

} // namespace mailstore
