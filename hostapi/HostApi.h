#pragma once

// The part of the mail host's object model that the add-in calls: application, namespace, explorers,
// folders, items, command bars and their events. The host (mailhost) implements these classes; the add-in
// sees nothing else of it. Every call may fail; a failing call throws HostError (a missing name, a refused
// folder, an object that is gone).

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace host {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Kinds of default folder, numbered as the host's object model numbers them.
enum DefaultFolderKind : int {
    FolderDeletedItems = 3,
    FolderOutbox = 4,
    FolderSentMail = 5,
    FolderInbox = 6,
    FolderContacts = 10,
    FolderDrafts = 16,
};

// Item types, numbered likewise.
enum ItemType : int { MailItemType = 0, ContactItemType = 2 };

// Command-bar control types and positions.
enum ControlType : int { ControlButton = 1, ControlPopup = 10 };
enum BarPosition : int { BarLeft = 0, BarTop = 1, BarRight = 2, BarBottom = 3, BarFloating = 4 };
enum ButtonStyle : int { ButtonAutomatic = 0, ButtonIcon = 1, ButtonCaption = 2, ButtonIconAndCaption = 3 };

// Stops an event handler when destroyed: releasing the object that holds it stops the events.
class Subscription {
public:
    virtual ~Subscription() = default;
};
using SubscriptionPtr = std::unique_ptr<Subscription>;

class Folder;

class MailItem {
public:
    virtual ~MailItem() = default;
    virtual std::string subject() const = 0;
    virtual void setSubject(const std::string& subject) = 0;
    virtual std::string body() const = 0;
    virtual void setBody(const std::string& body) = 0;
    // The identity that the program filing the item gives it, kept with the item (as its Message-ID where the
    // store has one) so that a filing cut short can tell which of its items arrived. Set before save(). A
    // host may keep only the first of two items with the same key in a folder; saving the second is then no
    // failure. Empty when none was given.
    virtual std::string filingKey() const { return {}; }
    virtual void setFilingKey(const std::string& key) { (void)key; }
    // Stores the item in its folder (a new item gets a place there; a stored one is rewritten).
    virtual void save() = 0;
    // Closes the item's window; mode 0 saves first, 1 discards unsaved changes.
    virtual void close(int saveMode) = 0;
    // Moves the item into another folder and returns it there.
    virtual std::shared_ptr<MailItem> move(Folder& target) = 0;
};

class ContactItem {
public:
    virtual ~ContactItem() = default;
    virtual std::string firstName() const = 0;
    virtual std::string lastName() const = 0;
    virtual std::string mobileTelephoneNumber() const = 0;
};

// One entry of a folder's item collection: a mail item or a contact.
class Item {
public:
    virtual ~Item() = default;
    virtual ItemType type() const = 0;
    // The item as a mail item or contact; nullptr when it is the other kind.
    virtual std::shared_ptr<MailItem> asMail() = 0;
    virtual std::shared_ptr<ContactItem> asContact() = 0;
};

class Items {
public:
    virtual ~Items() = default;
    virtual int count() = 0;
    // Items from 1 to count(), in the folder's order.
    virtual std::shared_ptr<Item> item(int index) = 0;
    // A new unsaved mail item of this folder (Add with 0 or no argument).
    virtual std::shared_ptr<MailItem> addMail() = 0;
};

class Folders {
public:
    virtual ~Folders() = default;
    virtual int count() = 0;
    // Subfolders from 1 to count(), in order.
    virtual std::shared_ptr<Folder> item(int index) = 0;
    // A new subfolder with the parent's item type; a name that exists already is refused.
    virtual std::shared_ptr<Folder> add(const std::string& name) = 0;
};

// Gathers the items saved and moved while it lives so that they are made durable together: they appear in
// their folders when commit() returns. Destroyed without a commit, or when commit() fails, none of the new
// items it gathered is kept.
class DeliveryBatch {
public:
    virtual ~DeliveryBatch() = default;
    virtual void commit() = 0;
};

class Folder {
public:
    virtual ~Folder() = default;
    virtual std::string name() const = 0;
    // The name a contacts folder shows in the address book.
    virtual std::string addressBookName() const = 0;
    virtual ItemType defaultItemType() const = 0;
    virtual Folders& folders() = 0;
    virtual Items& items() = 0;
    // A batch over the folder's store; nothing when the host has none (each save is then durable alone).
    virtual std::unique_ptr<DeliveryBatch> beginDeliveryBatch() { return nullptr; }
};

class Namespace {
public:
    virtual ~Namespace() = default;
    virtual std::shared_ptr<Folder> getDefaultFolder(int kind) = 0;
};

class CommandBarControls;

// A control on a command bar: a button or a pop-up menu.
class CommandBarControl {
public:
    virtual ~CommandBarControl() = default;
    virtual int type() const = 0;
    virtual std::string caption() const = 0;
    virtual void setCaption(const std::string& caption) = 0;
    virtual std::string tag() const = 0;
    virtual void setTag(const std::string& tag) = 0;
    virtual std::string tooltipText() const = 0;
    virtual void setTooltipText(const std::string& text) = 0;
    virtual bool beginGroup() const = 0;
    virtual void setBeginGroup(bool begin) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool temporary() const = 0;
    virtual void deleteControl() = 0;

    // Buttons only (a pop-up refuses them).
    virtual int faceId() const = 0;
    virtual void setFaceId(int face) = 0;
    virtual int style() const = 0;
    virtual void setStyle(int style) = 0;
    virtual int hyperlinkType() const = 0;
    virtual void setHyperlinkType(int type) = 0;
    // The Click event: raised for this button whenever any button with the same non-empty tag (or this one
    // itself) is clicked. The handler gets the clicked control and may set cancelDefault.
    using ClickHandler = std::function<void(CommandBarControl& clicked, bool& cancelDefault)>;
    virtual SubscriptionPtr onClick(ClickHandler handler) = 0;
    // Clicks the button as a user would.
    virtual void execute() = 0;

    // Pop-ups only: the controls of its menu.
    virtual CommandBarControls& controls() = 0;
};

class CommandBarControls {
public:
    virtual ~CommandBarControls() = default;
    virtual int count() = 0;
    // Controls from 1 to count().
    virtual std::shared_ptr<CommandBarControl> item(int index) = 0;
    // Adds a control before the 1-based place `before` (0: at the end). Non-temporary controls of an
    // add-in are kept by the host across runs only when their bar is; temporary ones are gone at exit.
    virtual std::shared_ptr<CommandBarControl> add(int type, int id = 0, const std::string& parameter = "",
                                                   int before = 0, bool temporary = false) = 0;
};

class CommandBar {
public:
    virtual ~CommandBar() = default;
    virtual std::string name() const = 0;
    virtual bool visible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual CommandBarControls& controls() = 0;
    // Removes the bar (built-in bars refuse).
    virtual void deleteBar() = 0;
    // Restores a built-in bar to its built-in layout, dropping whatever add-ins put on it.
    virtual void reset() = 0;
};

class CommandBars {
public:
    virtual ~CommandBars() = default;
    virtual int count() = 0;
    // The bar with that name; a missing name is a failure.
    virtual std::shared_ptr<CommandBar> item(const std::string& name) = 0;
    virtual std::shared_ptr<CommandBar> add(const std::string& name, int position, bool menuBar,
                                            bool temporary) = 0;
};

class Explorer {
public:
    virtual ~Explorer() = default;
    virtual CommandBars& commandBars() = 0;
    // Raised before the window goes.
    virtual SubscriptionPtr onClose(std::function<void()> handler) = 0;
    // The mail items the user has selected in the window (or the one shown), first the one in front; none
    // when the host has no such notion.
    virtual std::vector<std::shared_ptr<MailItem>> selection() { return {}; }
};

class Explorers {
public:
    virtual ~Explorers() = default;
    virtual int count() = 0;
};

// The options dialog's page collection handed to OptionsPagesAdd.
class PropertyPages {
public:
    virtual ~PropertyPages() = default;
};

class Application {
public:
    virtual ~Application() = default;
    // "MAPI" is the only namespace; another name is a failure.
    virtual std::shared_ptr<Namespace> getNamespace(const std::string& type) = 0;
    // The explorer window in front; a failure when none is open.
    virtual std::shared_ptr<Explorer> activeExplorer() = 0;
    virtual Explorers& explorers() = 0;
    virtual SubscriptionPtr onOptionsPagesAdd(std::function<void(PropertyPages&)> handler) = 0;
    // The mail program's name as its user knows it, for the add-in's texts that name it; empty when the
    // host gives none.
    virtual std::string name() const { return {}; }
    // Shows a desktop notification beside the mail program; a host without them shows nothing.
    virtual void notify(const std::string& title, const std::string& text) {
        (void)title;
        (void)text;
    }
};

// A value of the `custom` arrays of the connection calls.
using Variant = std::variant<std::monostate, long long, std::string>;

// A one-dimensional array with its own lower bound, as the host passes `custom`.
struct CustomArray {
    int lowerBound = 1;
    std::vector<Variant> values;
    // Element i; a failure when the array has no such element.
    const Variant& element(int i) const {
        if (i < lowerBound || i - lowerBound >= static_cast<int>(values.size())) {
            throw HostError("Subscript out of range");
        }
        return values[static_cast<size_t>(i - lowerBound)];
    }
};

// The host's record of a loaded add-in; the add-in hands itself over through setObject.
class AddInInstance {
public:
    virtual ~AddInInstance() = default;
    virtual void setObject(void* object) = 0;
    virtual void* object() const = 0;
};

enum ConnectMode : int {
    ConnectAfterStartup = 0,
    ConnectStartup = 1,
    ConnectExternal = 2,
    ConnectCommandLine = 3
};
enum DisconnectMode : int { DisconnectHostShutdown = 0, DisconnectUserClosed = 1 };

// The connection interface every add-in implements; the host calls OnConnection, OnStartupComplete, then
// at the end OnBeginShutdown and OnDisconnection, and OnAddInsUpdate whenever the add-in list changes.
// A failure is reported by throwing; the host reports it and carries on.
class AddInConnection {
public:
    virtual ~AddInConnection() = default;
    virtual void OnConnection(const std::shared_ptr<Application>& application, int connectMode,
                              AddInInstance& addInInst, const CustomArray& custom) = 0;
    virtual void OnDisconnection(int removeMode, const CustomArray& custom) = 0;
    virtual void OnAddInsUpdate(const CustomArray& custom) = 0;
    virtual void OnStartupComplete(const CustomArray& custom) = 0;
    virtual void OnBeginShutdown(const CustomArray& custom) = 0;
};

} // namespace host

// The entry points a plug-in library exports, found by name with dlsym.
extern "C" {
// Creates the plug-in's connection object; the host owns it and deletes it through the destroy entry.
using MailhostCreateAddInFn = host::AddInConnection* (*)();
using MailhostDestroyAddInFn = void (*)(host::AddInConnection*);
// Registers the plug-in for the current user (writes its registration file); libraryPath is where the
// plug-in lies. Returns 0 on success, otherwise non-zero with a message in error (up to errorSize bytes).
using MailhostRegisterFn = int (*)(const char* libraryPath, char* error, int errorSize);
using MailhostUnregisterFn = int (*)(char* error, int errorSize);
}

inline constexpr const char* kMailhostCreateAddIn = "mailhost_create_addin";
inline constexpr const char* kMailhostDestroyAddIn = "mailhost_destroy_addin";
inline constexpr const char* kMailhostRegister = "mailhost_register_addin";
inline constexpr const char* kMailhostUnregister = "mailhost_unregister_addin";
