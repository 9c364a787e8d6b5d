#pragma once

// The explorer window: menu bar, toolbars, folder tree, item list newest first, reading pane and status
// bar. Its command bars are the add-ins' to extend; its folders and items are the store's.

#include "hostapi/HostApi.h"
#include "mailhost/CommandBars.h"
#include "mailhost/Events.h"
#include "mailhost/StoreView.h"

#include <QMainWindow>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QSplitter;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace mailhost {

class ExplorerWindow;
class HostApplication;

// The explorer as the add-ins see it; it outlives its window, every call then failing.
class ExplorerHandle final : public host::Explorer {
public:
    explicit ExplorerHandle(ExplorerWindow& window) : m_window(&window) {}
    host::CommandBars& commandBars() override;
    host::SubscriptionPtr onClose(std::function<void()> handler) override;
    // The mail item selected in the item list, as the list shows it (read only).
    std::vector<std::shared_ptr<host::MailItem>> selection() override;

    ExplorerWindow* window() const { return m_window; }
    void raiseClose(const Event<>::FailureReporter& onFailure) { m_close.raise(onFailure); }

private:
    QPointer<ExplorerWindow> m_window;
    Event<> m_close;
};

class ExplorerWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit ExplorerWindow(HostApplication& application);
    ~ExplorerWindow() override;
    ExplorerWindow(const ExplorerWindow&) = delete;
    ExplorerWindow& operator=(const ExplorerWindow&) = delete;

    // Its command bars; they go when the window closes, and this then fails.
    CommandBarSet& commandBars();
    const std::shared_ptr<ExplorerHandle>& explorer() const { return m_explorer; }
    bool closing() const { return m_closing; }

    // Adds a line to the problems shown in the status bar.
    void showReport(const QString& text);
    // Reads the folder tree and the shown folder's items again, keeping the selection.
    void refresh();
    // Selects the folder at that path of names from the top of the tree; false when there is none.
    bool selectFolder(const QStringList& path);
    // The names from the top of the tree to the selected folder.
    QStringList selectedFolderPath() const;
    // The line of the item list that is selected, if any.
    std::optional<ListedItem> selectedItem() const;
    // Selects the line of the item list with that index (newest first); false when there is none.
    bool selectItem(int index);
    // Clicks the toolbar button or menu entry with that caption on the named bar as a user would;
    // false when there is none.
    bool clickControl(const QString& barName, const QString& caption);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::vector<ControlLayout> menuBarLayout();
    std::vector<ControlLayout> standardLayout();
    void fillTree();
    void showFolder();
    void showItem();
    void selectDefaultFolder(int kind);
    void step(int delta);
    void scheduleRefresh();

    HostApplication& m_application;
    std::shared_ptr<ExplorerHandle> m_explorer;
    std::unique_ptr<CommandBarSet> m_bars;
    QTreeWidget* m_folderTree = nullptr;
    QTreeWidget* m_itemList = nullptr;
    QTextBrowser* m_readingPane = nullptr;
    QSplitter* m_rightSide = nullptr;
    QLabel* m_folderStatus = nullptr;
    QLabel* m_addInStatus = nullptr;
    std::map<QTreeWidgetItem*, std::shared_ptr<host::Folder>> m_folders;
    std::vector<ListedItem> m_items; // newest first, as listed
    QStringList m_reportLines;
    host::SubscriptionPtr m_storeChanged;
    bool m_refreshPending = false;
    bool m_closing = false;
};

} // namespace mailhost
