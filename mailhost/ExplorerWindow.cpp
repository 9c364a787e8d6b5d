/*
 * Implements the explorer main window and the handle through which add-ins reach it. The
 * constructor builds a folder tree, an item list and a reading pane, plus command bars from two
 * fixed layouts. Data flows one way: a store change schedules a refresh, `fillTree` rebuilds the
 * tree, `selectFolder` or `showFolder` relists the chosen folder, and `showItem` renders the
 * current row. `m_folders` ties tree items to store folders, and `m_items` runs parallel to the
 * list rows by index. Closing resets the bars, so both the window and its handle throw afterwards.
 */
#include "mailhost/ExplorerWindow.h"

#include "mailhost/FaceIcons.h"
#include "mailhost/HostApplication.h"
#include "mailhost/HostDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

namespace mailhost {

// ------------------------------------------------------------------------------------------ ExplorerHandle

host::CommandBars& ExplorerHandle::commandBars() {
    // `m_window` is a `QPointer`, so it becomes null once the window object is destroyed; calls
    // made after that raise `HostError` instead of reaching freed memory.
    if (m_window == nullptr) {
        throw host::HostError("The explorer window is closed");
    }
    // Even while the window object lives, this throws once `closeEvent` has reset the bars.
    return m_window->commandBars();
}

namespace {

// A selected mail item as the item list shows it: the add-in reads it, nothing more.
class ShownMail final : public host::MailItem {
public:
    // Holds its own copy of the listed item, so a later relisting of the folder does not change
    // what the add-in reads.
    explicit ShownMail(ListedItem item) : m_item(std::move(item)) {}
    std::string subject() const override { return m_item.subject; }
    void setSubject(const std::string&) override { readOnly(); }
    std::string body() const override { return m_item.body; }
    void setBody(const std::string&) override { readOnly(); }
    void save() override { readOnly(); }
    // Nothing can have been changed, so closing has nothing to save or discard and is accepted
    // silently.
    void close(int) override {}
    // `readOnly` never returns, so no value needs to be returned here.
    std::shared_ptr<host::MailItem> move(host::Folder&) override { readOnly(); }

private:
    [[noreturn]] static void readOnly() { throw host::HostError("The selected item is shown read only"); }
    ListedItem m_item;
};

} // namespace

// Yields at most one item, because the list has a single current row.
std::vector<std::shared_ptr<host::MailItem>> ExplorerHandle::selection() {
    if (m_window == nullptr) {
        throw host::HostError("The explorer window is closed");
    }
    const std::optional<ListedItem> item = m_window->selectedItem();
    // An empty selection, or a contact row in a contacts folder, gives an empty vector rather than
    // an error.
    if (!item || item->type != host::MailItemType) {
        return {};
    }
    return {std::make_shared<ShownMail>(*item)};
}

// Handlers run when `raiseClose` is called, which the application does while the window is
// closing.
host::SubscriptionPtr ExplorerHandle::onClose(std::function<void()> handler) {
    return m_close.subscribe(std::move(handler));
}

// ------------------------------------------------------------------------------------------ ExplorerWindow

namespace {

// `fromStdString` reads the bytes as UTF-8.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Apart from the key, caption and command, every field has a default: no shortcut, no separator
// before the entry, and no icon.
ControlLayout button(const char* key, const QString& caption, std::function<void()> command,
                     const QKeySequence& shortcut = {}, bool beginGroup = false, const QIcon& icon = {}) {
    ControlLayout entry;
    entry.key = key;
    entry.caption = caption;
    entry.command = std::move(command);
    entry.shortcut = shortcut;
    entry.beginGroup = beginGroup;
    entry.icon = icon;
    return entry;
}

// A popup entry carries children instead of a command; its key prefixes theirs, e.g. `"File"` and
// `"File.Close"`.
ControlLayout popup(const char* key, const QString& caption, std::vector<ControlLayout> children) {
    ControlLayout entry;
    entry.key = key;
    entry.type = host::ControlPopup;
    entry.caption = caption;
    entry.children = std::move(children);
    return entry;
}

// Known names must match exactly. For example, "Inbox" gets mail-folder-inbox, while a mail folder
// named "Archive" gets the plain folder icon and an unknown contacts folder gets the address-book
// icon.
QIcon folderIcon(const std::string& name, host::ItemType type) {
    struct Known {
        const char* name;
        const char* themeName;
    };
    static constexpr Known kKnown[] = {
        {"Inbox", "mail-folder-inbox"},   {"Sent Items", "mail-folder-sent"},
        {"Outbox", "mail-folder-outbox"}, {"Drafts", "folder-documents"},
        {"Deleted Items", "user-trash"},  {"Contacts", "x-office-address-book"}};
    for (const Known& known : kKnown) {
        if (name == known.name) {
            return themeIcon(known.themeName, QStyle::SP_DirIcon);
        }
    }
    return themeIcon(type == host::ContactItemType ? "x-office-address-book" : "folder", QStyle::SP_DirIcon);
}

// Treats a zero or negative time as unknown and shows an empty cell; otherwise shows seconds since
// the epoch in the system locale's short format.
QString whenText(std::int64_t time) {
    if (time <= 0) {
        return {};
    }
    return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(time), QLocale::ShortFormat);
}

} // namespace

// Order matters here. The widgets must exist before the command bars whose commands use them, and
// the store subscription and `fillTree` come last. `selectFolder` then picks a top-level "Inbox"
// if one exists; otherwise `fillTree` has already left the list empty.
ExplorerWindow::ExplorerWindow(HostApplication& application)
    : m_application(application), m_explorer(std::make_shared<ExplorerHandle>(*this)) {
    setObjectName("explorer");
    // Closing destroys the window, which runs the destructor and so `windowDestroyed`.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("mailhost");
    setWindowIcon(themeIcon("mail-client", QStyle::SP_DirHomeIcon));

    auto* main = new QSplitter(Qt::Horizontal, this);
    main->setObjectName("mainSplitter");
    m_folderTree = new QTreeWidget(main);
    m_folderTree->setObjectName("folderTree");
    m_folderTree->setHeaderHidden(true);
    m_folderTree->setColumnCount(1);

    m_rightSide = new QSplitter(Qt::Vertical, main);
    m_itemList = new QTreeWidget(m_rightSide);
    m_itemList->setObjectName("itemList");
    m_itemList->setRootIsDecorated(false);
    m_itemList->setUniformRowHeights(true);
    m_itemList->setAlternatingRowColors(true);
    m_readingPane = new QTextBrowser(m_rightSide);
    m_readingPane->setObjectName("readingPane");
    m_readingPane->setOpenLinks(false);
    // The item list and reading pane share height 2:3; the tree and the right side share width
    // 1:4.
    m_rightSide->setStretchFactor(0, 2);
    m_rightSide->setStretchFactor(1, 3);
    main->setStretchFactor(0, 1);
    main->setStretchFactor(1, 4);
    setCentralWidget(main);

    statusBar()->setObjectName("statusBar");
    m_folderStatus = new QLabel(this);
    m_folderStatus->setObjectName("folderStatus");
    statusBar()->addWidget(m_folderStatus, 1);
    m_addInStatus = new QLabel(this);
    m_addInStatus->setObjectName("addInStatus");
    statusBar()->addPermanentWidget(m_addInStatus);

    m_bars = std::make_unique<CommandBarSet>(*this, menuBarLayout(), standardLayout());

    connect(m_folderTree, &QTreeWidget::currentItemChanged, this, &ExplorerWindow::showFolder);
    connect(m_itemList, &QTreeWidget::currentItemChanged, this, &ExplorerWindow::showItem);
    // With no store the tree simply stays empty.
    if (StoreView* store = m_application.store()) {
        // Store changes never rebuild the tree directly; `scheduleRefresh` folds a burst of them
        // into one refresh.
        m_storeChanged = store->onChanged([this] { scheduleRefresh(); });
    }
    fillTree();
    selectFolder({"Inbox"});
    resize(1000, 640);
}

ExplorerWindow::~ExplorerWindow() {
    // Releases the store subscription before the application is told the window is gone.
    m_storeChanged.reset();
    m_application.windowDestroyed(*this);
}

std::vector<ControlLayout> ExplorerWindow::menuBarLayout() {
    // Returns a command for each default-folder kind, so each Go entry binds its own kind.
    const auto go = [this](int kind) { return [this, kind] { selectDefaultFolder(kind); }; };
    return {
        popup(
            "File", tr("&File"),
            {button(
                 "File.Close", tr("&Close"), [this] { close(); }, QKeySequence::Close),
             button(
                 "File.Exit", tr("E&xit"), [this] { m_application.closeAll(); }, QKeySequence::Quit, true)}),
        popup("Edit", tr("&Edit"),
              {button(
                   "Edit.Copy", tr("&Copy"), [this] { m_readingPane->copy(); }, QKeySequence::Copy),
               button(
                   "Edit.SelectAll", tr("Select &All"), [this] { m_readingPane->selectAll(); },
                   QKeySequence::SelectAll)}),
        popup("View", tr("&View"),
              {button("View.NewWindow", tr("&New Window"),
                      [this] {
                          // The new window tries the same folder path; if that path is not found
                          // there, it keeps whatever its constructor selected.
                          ExplorerWindow* window = m_application.openExplorer();
                          window->selectFolder(selectedFolderPath());
                          window->show();
                      }),
               button("View.ReadingPane", tr("&Reading Pane"),
                      [this] { m_readingPane->setVisible(m_readingPane->isHidden()); }),
               button(
                   "View.Refresh", tr("Re&fresh"), [this] { refresh(); }, QKeySequence::Refresh, true)}),
        popup("Go", tr("&Go"),
              {button("Go.Inbox", tr("&Inbox"), go(host::FolderInbox), QKeySequence(tr("Ctrl+Shift+I"))),
               button("Go.SentItems", tr("&Sent Items"), go(host::FolderSentMail)),
               button("Go.Contacts", tr("&Contacts"), go(host::FolderContacts),
                      QKeySequence(tr("Ctrl+Shift+C")))}),
        popup("Tools", tr("&Tools"),
              {button("Tools.AddIns", tr("&Add-ins..."),
                      [this] {
                          // `exec` runs the dialog modally, so this command returns only after it
                          // is closed.
                          AddInsDialog dialog(m_application.addIns(), this);
                          dialog.exec();
                      }),
               button("Tools.Options", tr("&Options..."),
                      [this] {
                          OptionsDialog dialog(m_application, this);
                          dialog.exec();
                      })}),
        popup("Actions", tr("&Actions"),
              {button(
                   "Actions.Next", tr("&Next Item"), [this] { step(1); }, QKeySequence(tr("Ctrl+."))),
               button(
                   "Actions.Previous", tr("&Previous Item"), [this] { step(-1); },
                   QKeySequence(tr("Ctrl+,")))}),
        popup("Help", tr("&Help"),
              {button("Help.About", tr("&About mailhost"),
                      [this] {
                          QMessageBox::about(this, tr("About mailhost"),
                                             tr("mailhost: a small mail window that keeps its folders as "
                                                "Maildir and its contacts as vCard files, and loads "
                                                "registered add-ins."));
                      })}),
    };
}

// The toolbar's entries; Previous starts a new group, so a separator comes before it.
std::vector<ControlLayout> ExplorerWindow::standardLayout() {
    return {
        button(
            "Standard.NewWindow", tr("New Window"),
            [this] {
                ExplorerWindow* window = m_application.openExplorer();
                window->selectFolder(selectedFolderPath());
                window->show();
            },
            {}, false, themeIcon("window-new", QStyle::SP_FileDialogNewFolder)),
        button(
            "Standard.Refresh", tr("Refresh"), [this] { refresh(); }, {}, false,
            themeIcon("view-refresh", QStyle::SP_BrowserReload)),
        button(
            "Standard.Previous", tr("Previous Item"), [this] { step(-1); }, {}, true,
            themeIcon("go-up", QStyle::SP_ArrowUp)),
        button(
            "Standard.Next", tr("Next Item"), [this] { step(1); }, {}, false,
            themeIcon("go-down", QStyle::SP_ArrowDown)),
    };
}

CommandBarSet& ExplorerWindow::commandBars() {
    if (!m_bars) {
        throw host::HostError("The explorer window is closed");
    }
    return *m_bars;
}

// For example, after three reports the bar reads "third (and 2 more)" and the tooltip lists all
// three, one per line.
void ExplorerWindow::showReport(const QString& text) {
    m_reportLines.append(text);
    // The newest problem in the bar, all of them in its tooltip.
    m_addInStatus->setText(
        m_reportLines.size() == 1 ? text : tr("%1 (and %2 more)").arg(text).arg(m_reportLines.size() - 1));
    m_addInStatus->setToolTip(m_reportLines.join('\n'));
}

void ExplorerWindow::refresh() {
    fillTree();
}

// Any number of calls before the event loop runs again give a single queued refresh.
void ExplorerWindow::scheduleRefresh() {
    // Several changes in one go (an add-in filing a batch) give one refresh.
    if (m_refreshPending) {
        return;
    }
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before refreshing, so a change made during the refresh schedules
            // another one instead of being lost.
            m_refreshPending = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void ExplorerWindow::fillTree() {
    // The selection is kept as a path of names because every tree item is about to be replaced.
    const QStringList keep = selectedFolderPath();
    {
        // Blocking signals keeps `clear` from calling `showFolder` while `m_folders` still maps
        // items that are being deleted.
        const QSignalBlocker blocker(m_folderTree);
        m_folderTree->clear();
        m_folders.clear();
        if (StoreView* store = m_application.store()) {
            try {
                // A `std::function` lets the lambda call itself for subfolders.
                std::function<void(QTreeWidgetItem*, const std::shared_ptr<host::Folder>&)> addFolder =
                    [&](QTreeWidgetItem* parent, const std::shared_ptr<host::Folder>& folder) {
                        auto* item = parent != nullptr ? new QTreeWidgetItem(parent)
                                                       : new QTreeWidgetItem(m_folderTree);
                        item->setText(0, qs(folder->name()));
                        item->setIcon(0, folderIcon(folder->name(), folder->defaultItemType()));
                        m_folders[item] = folder;
                        auto& subfolders = folder->folders();
                        // Folder collections are counted from 1, so the loop runs from 1 to n
                        // inclusive.
                        for (int i = 1, n = subfolders.count(); i <= n; ++i) {
                            addFolder(item, subfolders.item(i));
                        }
                    };
                for (const auto& folder : store->topFolders()) {
                    addFolder(nullptr, folder);
                }
            } catch (const std::exception& e) {
                showReport(tr("The mail store cannot be read: %1").arg(qs(e.what())));
            }
        }
        m_folderTree->expandAll();
    }
    // After `clear` the tree has no current item. If the old path is gone or was empty,
    // `showFolder` then finds no folder and blanks the list and the title.
    if (!selectFolder(keep)) {
        showFolder();
    }
}

// Walks one tree level per name, and the first item with a matching name wins. For example,
// {"Inbox", "Work"} finds "Work" only among Inbox's children.
bool ExplorerWindow::selectFolder(const QStringList& path) {
    if (path.isEmpty()) {
        return false;
    }
    QTreeWidgetItem* item = nullptr;
    for (const QString& name : path) {
        QTreeWidgetItem* found = nullptr;
        const int count = item != nullptr ? item->childCount() : m_folderTree->topLevelItemCount();
        for (int i = 0; i < count && found == nullptr; ++i) {
            QTreeWidgetItem* candidate = item != nullptr ? item->child(i) : m_folderTree->topLevelItem(i);
            if (candidate->text(0) == name) {
                found = candidate;
            }
        }
        if (found == nullptr) {
            return false;
        }
        item = found;
    }
    // Setting the current item again emits no change signal, so the folder is relisted directly.
    if (m_folderTree->currentItem() == item) {
        showFolder();
    } else {
        m_folderTree->setCurrentItem(item);
    }
    return true;
}

// For example, "Work" under "Inbox" gives {"Inbox", "Work"}; with no selection the path is empty.
QStringList ExplorerWindow::selectedFolderPath() const {
    QStringList path;
    for (QTreeWidgetItem* item = m_folderTree->currentItem(); item != nullptr; item = item->parent()) {
        path.prepend(item->text(0));
    }
    return path;
}

// Only the default folder's name is passed on, so the search is among top-level folders alone. A
// store or lookup failure is reported instead of thrown.
void ExplorerWindow::selectDefaultFolder(int kind) {
    try {
        const auto folder = m_application.getNamespace("MAPI")->getDefaultFolder(kind);
        selectFolder({qs(folder->name())});
    } catch (const std::exception& e) {
        showReport(tr("The folder cannot be shown: %1").arg(qs(e.what())));
    }
}

void ExplorerWindow::showFolder() {
    // Keeps the selected item across a refresh, wherever newer items push it.
    const int selected = m_itemList->indexOfTopLevelItem(m_itemList->currentItem());
    // `m_items` still holds the old list here, so the row index maps to the item shown before.
    const std::optional<ListedItem> previous = selected >= 0 && selected < static_cast<int>(m_items.size())
                                                   ? std::optional(m_items[selected])
                                                   : std::nullopt;

    // With signals blocked, `showItem` does not run for each row removed or added; the reselection
    // below calls it once.
    const QSignalBlocker blocker(m_itemList);
    m_itemList->clear();
    m_items.clear();
    m_readingPane->clear();
    QTreeWidgetItem* current = m_folderTree->currentItem();
    const auto found = m_folders.find(current);
    // Reached when no folder is selected or the item is not in `m_folders`.
    if (found == m_folders.end()) {
        m_folderStatus->clear();
        setWindowTitle("mailhost");
        return;
    }
    host::Folder& folder = *found->second;
    const bool contacts = folder.defaultItemType() == host::ContactItemType;
    try {
        // `store()` is non-null here, because `m_folders` is filled only when a store exists. On a
        // failure `m_items` stays empty, and the folder shows 0 items.
        m_items = m_application.store()->list(folder);
    } catch (const std::exception& e) {
        showReport(tr("The folder cannot be read: %1").arg(qs(e.what())));
    }
    // Newest first; of items filed at the same time the later one first.
    std::reverse(m_items.begin(), m_items.end());
    // For example, if the store lists A(5), B(9), C(5), the reverse gives C, B, A and the stable
    // sort gives B, C, A. Contacts keep the reversed store order.
    if (!contacts) {
        std::stable_sort(m_items.begin(), m_items.end(),
                         [](const ListedItem& a, const ListedItem& b) { return a.time > b.time; });
    }
    m_itemList->setHeaderLabels(contacts ? QStringList{tr("Name"), tr("Mobile")}
                                         : QStringList{tr("Subject"), tr("Received")});
    QTreeWidgetItem* reselect = nullptr;
    for (const ListedItem& listed : m_items) {
        auto* row = new QTreeWidgetItem(m_itemList);
        if (contacts) {
            row->setText(0, qs(listed.subject));
            row->setText(1, qs(listed.detail));
        } else {
            row->setText(0, qs(listed.subject));
            row->setText(1, whenText(listed.time));
        }
        // Identity is judged by time, subject and body; only the first equal row is reselected.
        if (previous && reselect == nullptr && previous->time == listed.time &&
            previous->subject == listed.subject && previous->body == listed.body) {
            reselect = row;
        }
    }
    m_itemList->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_itemList->setColumnWidth(0, contacts ? 260 : 480);
    // For example, "Inbox: 1 item" or "Inbox: 3 items".
    m_folderStatus->setText(m_items.size() == 1
                                ? tr("%1: 1 item").arg(current->text(0))
                                : tr("%1: %2 items").arg(current->text(0)).arg(m_items.size()));
    setWindowTitle(tr("%1 - mailhost").arg(current->text(0)));
    // Without a match the list has no current row, and the pane stays cleared.
    if (reselect != nullptr) {
        m_itemList->setCurrentItem(reselect);
        showItem();
    }
}

// Row positions index `m_items` because both are built in the same order. The range check also
// covers "no current row", where the index is -1.
std::optional<ListedItem> ExplorerWindow::selectedItem() const {
    const int index = m_itemList->indexOfTopLevelItem(m_itemList->currentItem());
    if (index < 0 || index >= static_cast<int>(m_items.size())) {
        return std::nullopt;
    }
    return m_items[static_cast<size_t>(index)];
}

// Signals are not blocked here, so a valid index shows the item in the pane through `showItem`.
bool ExplorerWindow::selectItem(int index) {
    QTreeWidgetItem* item = m_itemList->topLevelItem(index);
    if (item == nullptr) {
        return false;
    }
    m_itemList->setCurrentItem(item);
    return true;
}

// Called when the current row changes, and directly after a reselection.
void ExplorerWindow::showItem() {
    const int index = m_itemList->indexOfTopLevelItem(m_itemList->currentItem());
    if (index < 0 || index >= static_cast<int>(m_items.size())) {
        m_readingPane->clear();
        return;
    }
    const ListedItem& item = m_items[static_cast<size_t>(index)];
    // Escaping makes subjects and bodies display as text rather than being read as markup.
    const auto escaped = [](const std::string& text) { return qs(text).toHtmlEscaped(); };
    QString html;
    if (item.type == host::ContactItemType) {
        html = QString("<h3>%1</h3><p>%2 %3</p>")
                   .arg(escaped(item.subject), tr("Mobile:"), escaped(item.detail));
    } else {
        // Bodies come back with CRLF line ends; the pane would break a line at each of the two.
        QString body = qs(item.body);
        body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        html = QString(
                   "<h3>%1</h3><p style='color:gray'>%2 %3</p><hr><div style='white-space:pre-wrap'>%4</div>")
                   .arg(escaped(item.subject), tr("Received:"), whenText(item.time).toHtmlEscaped(),
                        body.toHtmlEscaped());
    }
    m_readingPane->setHtml(html);
}

// With no current row the index starts at -1, so +1 picks the first row and -1 clamps to it too.
// At either end the selection stays where it is.
void ExplorerWindow::step(int delta) {
    const int count = m_itemList->topLevelItemCount();
    if (count == 0) {
        return;
    }
    const int index =
        std::clamp(m_itemList->indexOfTopLevelItem(m_itemList->currentItem()) + delta, 0, count - 1);
    m_itemList->setCurrentItem(m_itemList->topLevelItem(index));
}

// A missing bar and a closed window both surface as `HostError` and give false.
bool ExplorerWindow::clickControl(const QString& barName, const QString& caption) {
    std::shared_ptr<host::CommandBar> found;
    try {
        found = commandBars().item(barName.toStdString());
    } catch (const host::HostError&) {
        return false;
    }
    // Only bars of type `Bar` that have a widget can be clicked.
    auto* bar = dynamic_cast<Bar*>(found.get());
    QWidget* widget = bar != nullptr ? bar->widget() : nullptr;
    if (widget == nullptr) {
        return false;
    }
    // Mnemonic ampersands are ignored, so "Close" matches "&Close"; the first matching entry is
    // clicked.
    const auto plain = [](QString text) { return text.remove('&'); };
    for (QAction* action : widget->actions()) {
        if (action->isSeparator() || plain(action->text()) != plain(caption)) {
            continue;
        }
        // A toolbar entry is clicked through its button, as a user would, so button-level
        // behaviour runs too.
        if (auto* toolbar = qobject_cast<QToolBar*>(widget)) {
            if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action))) {
                button->click();
                return true;
            }
        } else if (action->menu() == nullptr) {
            // What a menu does on a click on the entry.
            action->activate(QAction::Trigger);
            return true;
        }
    }
    return false;
}

// Only the first close event notifies the application and drops the bars; every close event is
// accepted.
void ExplorerWindow::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        m_closing = true;
        m_application.windowClosing(*this);
        // Whatever add-ins put on the bars goes with the window, even before Qt deletes it.
        m_bars.reset();
    }
    event->accept();
}

void ExplorerWindow::changeEvent(QEvent* event) {
    // A closing window must not become the application's active window again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_closing) {
        m_application.windowActivated(*this);
    }
    QMainWindow::changeEvent(event);
}

} // namespace mailhost
