#include "addin/Client.h"

#include "common/State.h"

namespace addin {

void Client::CreateSMSFolder(int parentKind, const char* name, std::shared_ptr<host::Folder>& reference) {
    if (!moNS) {
        throw host::HostError("Object variable not set");
    }
    const std::shared_ptr<host::Folder> parent = moNS->getDefaultFolder(parentKind);
    if (!parent) {
        throw host::HostError("Object variable not set");
    }
    host::Folders& subfolders = parent->folders();
    const int count = subfolders.count();
    // Exact names only: a folder differing in case is another folder, and adding ours beside it is left
    // to the host to allow or refuse.
    for (int i = 1; i <= count; ++i) {
        std::shared_ptr<host::Folder> folder = subfolders.item(i);
        if (!folder) {
            throw host::HostError("Object variable not set");
        }
        if (folder->name() == name) {
            reference = std::move(folder);
            return;
        }
    }
    std::shared_ptr<host::Folder> created = subfolders.add(name);
    if (!created) {
        throw host::HostError("Object variable not set");
    }
    reference = std::move(created);
}

void Client::CreateSMSInbox() {
    CreateSMSFolder(host::FolderInbox, kSmsInboxName, mdlGenel::SmsInboxFolder);
}

void Client::CreateSMSOutbox() {
    CreateSMSFolder(host::FolderSentMail, kSmsOutboxName, mdlGenel::SmsOutboxFolder);
}

} // namespace addin
