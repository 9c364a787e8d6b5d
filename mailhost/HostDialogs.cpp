/*
 * Builds the host's two dialogs from data the caller passes in. The Add-ins dialog turns each
 * AddInStatus into one row of a five-column list and names the folder the registrations come from.
 * The Options dialog first raises the application's OptionsPagesAdd with a local page collection,
 * then lays out a General tab showing the store's location and the registrations folder. Both
 * dialogs close only through their Close button, which rejects them.
 */
#include "mailhost/HostDialogs.h"

#include "mailhost/AddInRegistration.h"
#include "mailhost/HostApplication.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mailhost {

namespace {

// Maps a load state to the State column's text. Failed, and any value outside the three named
// states, both fall through the switch to "failed".
QString stateText(AddInState state) {
    switch (state) {
    case AddInState::Connected:
        return QObject::tr("connected");
    case AddInState::Disconnected:
        return QObject::tr("disconnected");
    case AddInState::Failed:
        break;
    }
    return QObject::tr("failed");
}

// The collection OptionsPagesAdd hands to add-ins; this host takes no pages from them.
class OptionsPages final : public host::PropertyPages {};

} // namespace

// The cells are filled in the header's column order: name, ProgId, state, library, problem. The
// description shows only as the name's tooltip.
AddInsDialog::AddInsDialog(const std::vector<AddInStatus>& addIns, QWidget* parent) : QDialog(parent) {
    setObjectName("addInsDialog");
    setWindowTitle(tr("Add-ins"));
    auto* list = new QTreeWidget(this);
    list->setObjectName("addInList");
    list->setRootIsDecorated(false);
    list->setHeaderLabels({tr("Name"), tr("ProgId"), tr("State"), tr("Library"), tr("Problem")});
    for (const AddInStatus& status : addIns) {
        auto* row = new QTreeWidgetItem(list);
        row->setText(0, QString::fromStdString(status.registration.friendlyName));
        row->setToolTip(0, QString::fromStdString(status.registration.description));
        row->setText(1, QString::fromStdString(status.registration.progId));
        row->setText(2, stateText(status.state));
        row->setText(3, QString::fromStdString(status.registration.path));
        row->setText(4, QString::fromStdString(status.problem));
    }
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The path is HTML-escaped because a QLabel may render its text as rich text; escaping keeps a
    // path containing angle brackets shown as typed.
    auto* folder = new QLabel(tr("Registrations are read from %1")
                                  .arg(QString::fromStdString(addInsDirectory().string()).toHtmlEscaped()),
                              this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(folder);
    layout->addWidget(buttons);
    resize(720, 300);
}

OptionsDialog::OptionsDialog(HostApplication& application, QWidget* parent) : QDialog(parent) {
    setObjectName("optionsDialog");
    setWindowTitle(tr("Options"));
    // A local collection with no pages of its own. Nothing the handlers put into it is shown in
    // this dialog.
    OptionsPages pages;
    application.raiseOptionsPagesAdd(pages);

    auto* tabs = new QTabWidget(this);
    auto* general = new QWidget(tabs);
    auto* form = new QFormLayout(general);
    // A host started without a store shows "(none)" here instead of asking a null view for its
    // location.
    const QString store = application.store() != nullptr
                              ? QString::fromStdString(application.store()->location().string())
                              : tr("(none)");
    form->addRow(tr("Mail store:"), new QLabel(store, general));
    form->addRow(tr("Add-in registrations:"),
                 new QLabel(QString::fromStdString(addInsDirectory().string()), general));
    tabs->addTab(general, tr("General"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

} // namespace mailhost
