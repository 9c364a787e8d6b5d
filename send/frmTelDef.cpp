#include "send/frmTelDef.h"

#include "common/DoEvents.h"
#include "common/HostTexts.h"
#include "common/MsgBox.h"
#include "common/State.h"
#include "dialogs/ControlNames.h"
#include "dialogs/FormPlacement.h"
#include "dialogs/Pictures.h"
#include "hostapi/HostApi.h"
#include "platform/ui/RecordsetModel.h"
#include "send/Preparation.h"
#include "store/LocalStore.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <string_view>

namespace send {

using dialogs::Twips;
using dialogs::TwipsRect;
using dialogs::TwipsSize;
using dialogs::TwipsY;

namespace {

constexpr int kFieldSize = 50;

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A field of the current record as text; Null reads as the empty text, as joining it into a text would.
std::string fieldText(db::Recordset& rs, std::string_view name) {
    const db::FieldRef field = rs.field(name);
    if (field.isNull()) {
        return {};
    }
    const auto value = field.text();
    return std::string(value.data(), value.size());
}

} // namespace

frmTelDef::frmTelDef(NumbersSink setNumbers, QWidget* parent)
    : QDialog(parent), m_setNumbers(std::move(setNumbers)), m_model(new ui::RecordsetModel(this)),
      m_frame1(new QFrame(this)), m_image1(new QLabel(m_frame1)),
      m_label5(new QLabel(fromUtf8("Kayıtlar"), m_frame1)),
      m_label6(new QLabel(fromUtf8(mdlGenel::HostName() +
                                   " Adres Defterinizde GSM Numaralarını Yazdığınız Kayıtlar veya Dalvesta "
                                   "Programındaki Adres Defterindeki Kayıtlar"),
                          m_frame1)),
      m_label1(new QLabel(fromUtf8("Adres Defteri :"), this)), m_combo1(new QComboBox(this)),
      m_label3(new QLabel(fromUtf8("İsim Yazınız :"), this)), m_text1(new QLineEdit(this)),
      m_dataGrid1(new QTableView(this)), m_label2(new QLabel(fromUtf8("SMS Gönderilecek Kayıtlar"), this)),
      m_treeView2(new QTreeWidget(this)), m_command1(new QPushButton(fromUtf8("Ekle ->"), this)),
      m_command5(new QPushButton(fromUtf8("Tümünü Ekle ->"), this)),
      m_command2(new QPushButton(fromUtf8("<- Kaldır"), this)),
      m_command6(new QPushButton(fromUtf8("Tümünü Kaldır <-"), this)),
      m_command3(new QPushButton(fromUtf8("Tamam"), this)),
      m_command4(new QPushButton(fromUtf8("Vazgeç"), this)), m_frame2(new QFrame(this)),
      m_label7(new QLabel(fromUtf8("Lütfen bekleyiniz..."), m_frame2)),
      m_label4(new QLabel(fromUtf8("Adres bilgileri okunuyor."), m_frame2)) {
    setObjectName(kAddressBookFormName);
    setWindowTitle(fromUtf8(kAddressBookCaption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(TwipsSize(9000, 6660));

    m_frame1->setObjectName("Frame1");
    m_frame1->setFrameShape(QFrame::StyledPanel);
    m_frame1->setAutoFillBackground(true);
    m_frame1->setBackgroundRole(QPalette::Base);
    m_frame1->setGeometry(TwipsRect(0, 0, 9000, 900));
    m_image1->setObjectName("Image1");
    m_image1->setPixmap(dialogs::InfoPicture(32));
    m_image1->setGeometry(TwipsRect(180, 150, 600, 600));
    m_label5->setObjectName("Label5");
    QFont bold = m_label5->font();
    bold.setBold(true);
    m_label5->setFont(bold);
    m_label5->setGeometry(TwipsRect(960, 90, 7800, 285));
    m_label6->setObjectName("Label6");
    m_label6->setWordWrap(true);
    m_label6->setGeometry(TwipsRect(960, 375, 7860, 480));

    m_label1->setObjectName("Label1");
    m_label1->setGeometry(TwipsRect(120, 1065, 1380, 285));
    m_combo1->setObjectName("Combo1");
    m_combo1->setGeometry(TwipsRect(1500, 1020, 2820, 330));
    m_label3->setObjectName("Label3");
    m_label3->setGeometry(TwipsRect(120, 1470, 1380, 285));
    m_text1->setObjectName("Text1");
    m_text1->setGeometry(TwipsRect(1500, 1425, 2820, 330));

    m_dataGrid1->setObjectName("DataGrid1");
    m_dataGrid1->setGeometry(TwipsRect(120, 1860, 3960, 4680));
    m_dataGrid1->setModel(m_model);
    m_dataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dataGrid1->verticalHeader()->setDefaultSectionSize(TwipsY(285));
    m_model->setRecordset(&m_adodc1);
    m_model->bindSelection(m_dataGrid1->selectionModel());

    m_command1->setObjectName("Command1");
    m_command1->setGeometry(TwipsRect(4200, 2520, 1740, 405));
    m_command5->setObjectName("Command5");
    m_command5->setGeometry(TwipsRect(4200, 3000, 1740, 405));
    m_command2->setObjectName("Command2");
    m_command2->setGeometry(TwipsRect(4200, 3720, 1740, 405));
    m_command6->setObjectName("Command6");
    m_command6->setGeometry(TwipsRect(4200, 4200, 1740, 405));

    m_label2->setObjectName("Label2");
    m_label2->setGeometry(TwipsRect(6060, 1065, 2820, 285));
    m_treeView2->setObjectName("TreeView2");
    m_treeView2->setHeaderHidden(true);
    m_treeView2->setRootIsDecorated(false);
    m_treeView2->setGeometry(TwipsRect(6060, 1425, 2820, 4500));

    m_command3->setObjectName("Command3");
    m_command3->setGeometry(TwipsRect(6060, 6060, 1350, 435));
    m_command4->setObjectName("Command4");
    m_command4->setGeometry(TwipsRect(7530, 6060, 1350, 435));

    m_frame2->setObjectName("Frame2");
    m_frame2->setFrameShape(QFrame::Box);
    m_frame2->setAutoFillBackground(true);
    m_frame2->setGeometry(TwipsRect(600, 3300, 3240, 900));
    m_label7->setObjectName("Label7");
    m_label7->setFont(bold);
    m_label7->setAlignment(Qt::AlignCenter);
    m_label7->setGeometry(TwipsRect(60, 150, 3120, 285));
    m_label4->setObjectName("Label4");
    m_label4->setAlignment(Qt::AlignCenter);
    m_label4->setGeometry(TwipsRect(60, 480, 3120, 285));

    // activated, not currentIndexChanged: only the user's choice loads a source, not the first entry
    // being shown at load.
    connect(m_combo1, &QComboBox::activated, this, &frmTelDef::Combo1_Click);
    connect(m_text1, &QLineEdit::textChanged, this, &frmTelDef::Text1_Change);
    connect(m_command1, &QPushButton::clicked, this, &frmTelDef::Command1_Click);
    connect(m_command2, &QPushButton::clicked, this, &frmTelDef::Command2_Click);
    // "Tamam" on Return; Escape is the dialog's "Vazgeç" (a rejected dialog changes nothing).
    m_command3->setDefault(true);
    m_dataGrid1->setAccessibleName(fromUtf8("Adres defteri kayıtları"));
    dialogs::NameControls(this);
    connect(m_command3, &QPushButton::clicked, this, &frmTelDef::Command3_Click);
    connect(m_command4, &QPushButton::clicked, this, &frmTelDef::Command4_Click);
    connect(m_command5, &QPushButton::clicked, this, &frmTelDef::Command5_Click);
    connect(m_command6, &QPushButton::clicked, this, &frmTelDef::Command6_Click);

    Form_Load();
}

frmTelDef::~frmTelDef() {
    // The model reads the record set until it goes.
    m_model->setRecordset(nullptr);
}

void frmTelDef::Form_Load() {
    dialogs::PinFormTopRight(this);
    m_frame2->setVisible(false);

    m_combo1->addItem(fromUtf8(mdlGenel::HostBookName()));
    try {
        const std::shared_ptr<host::Folder> contacts = contactsFolder();
        host::Folders& subFolders = contacts->folders();
        const int count = subFolders.count();
        for (int i = 1; i <= count; ++i) {
            try {
                m_combo1->addItem(fromUtf8(subFolders.item(i)->addressBookName()));
            } catch (const std::exception&) {
                // An unreadable sub-folder is left out of the list.
            }
        }
    } catch (const std::exception&) {
        // Without the host's contacts the list holds the default entry only.
    }

    bool dalvesta = false;
    try {
        dalvesta = store::ReadParam("flg_teldef_kullan") == "1";
    } catch (const std::exception&) {
        dalvesta = false;
    }
    m_combo1->setCurrentIndex(0);
    if (dalvesta) {
        m_combo1->addItem(fromUtf8(kDalvestaBookName));
        // The Dalvesta book is the one the grid shows first: the source box names it.
        m_combo1->setCurrentIndex(m_combo1->count() - 1);
    }
    m_dalvestaFirst = dalvesta;
}

void frmTelDef::loadFirstSource() {
    if (m_dalvestaFirst) {
        TelDefAl();
    } else {
        // The source the list shows first is the one the grid shows, so nobody has to choose it again.
        OutAl(m_combo1->currentText());
    }
}

void frmTelDef::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_placedShown) {
        // The window's frame is known only once it is shown.
        m_placedShown = true;
        dialogs::PinFormTopRight(this);
        // Reading the contacts yields to the user, which may delete the dialog with its owner: it runs
        // from the event loop once the dialog is up, never inside the constructor or the show.
        QTimer::singleShot(0, this, [this] {
            if (m_loadGeneration == 0) {
                loadFirstSource();
            }
        });
    }
}

std::shared_ptr<host::Folder> frmTelDef::contactsFolder() const {
    if (!mdlGenel::OutlookApp) {
        throw host::HostError("The host application is not available.");
    }
    const std::shared_ptr<host::Namespace> mapi = mdlGenel::OutlookApp->getNamespace("MAPI");
    if (!mapi) {
        throw host::HostError("The host has no MAPI namespace.");
    }
    std::shared_ptr<host::Folder> contacts = mapi->getDefaultFolder(host::FolderContacts);
    if (!contacts) {
        throw host::HostError("The host has no contacts folder.");
    }
    return contacts;
}

void frmTelDef::CreateFields() {
    m_adodc1 = db::Recordset();
    m_adodc1.appendField("GsmNo", db::DataType::VarWChar, kFieldSize);
    m_adodc1.appendField("Ad", db::DataType::VarWChar, kFieldSize);
    m_adodc1.appendField("Soyad", db::DataType::VarWChar, kFieldSize);
    m_adodc1.open();
}

void frmTelDef::GridAyar() {
    // The number column fits a number written the long way, "+90 (532) 123 45 67".
    const int numberWidth = std::max(
        Twips(1350),
        m_dataGrid1->fontMetrics().horizontalAdvance(QStringLiteral("+90 (555) 555 55 55")) + Twips(240));
    // The names share what is left of the grid's width, so that all three columns stay in view.
    QHeaderView* header = m_dataGrid1->horizontalHeader();
    for (int column = 0; column < m_model->columnCount() && column < 3; ++column) {
        if (column == 0) {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            m_dataGrid1->setColumnWidth(column, numberWidth);
        } else {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        }
    }
}

void frmTelDef::showRecordset() {
    m_model->refresh();
}

void frmTelDef::TelDefAl() {
    ++m_loadGeneration;
    m_adodc1 = db::Recordset();
    try {
        store::OpenDalvestaDatabase();
        db::Connection& connection = mdlGenel::DalvestaDb();
        if (connection.isOpen()) {
            m_adodc1.open(kTelDefQuery, connection);
        }
    } catch (const std::exception&) {
        // An unreadable book leaves the grid empty.
        m_adodc1 = db::Recordset();
    }
    showRecordset();
    GridAyar();
}

void frmTelDef::OutAl(const QString& folderName) {
    const std::uint64_t generation = ++m_loadGeneration;
    const QPointer<frmTelDef> self(this);
    m_frame2->setVisible(true);
    m_frame2->raise();
    m_frame2->repaint();

    CreateFields();
    showRecordset();
    try {
        const std::shared_ptr<host::Folder> contacts = contactsFolder();
        std::shared_ptr<host::Folder> folder;
        if (folderName == fromUtf8(mdlGenel::HostBookName())) {
            folder = contacts;
        } else {
            // The list shows each sub-folder by its address-book name, which need not be its folder name;
            // find it by the name shown, then by its folder name.
            const std::string wanted = folderName.toStdString();
            host::Folders& subFolders = contacts->folders();
            const int count = subFolders.count();
            std::shared_ptr<host::Folder> byName;
            for (int i = 1; i <= count && !folder; ++i) {
                std::shared_ptr<host::Folder> candidate = subFolders.item(i);
                if (candidate->addressBookName() == wanted) {
                    folder = candidate;
                } else if (!byName && candidate->name() == wanted) {
                    byName = candidate;
                }
            }
            if (!folder) {
                folder = byName;
            }
        }
        if (folder) {
            host::Items& items = folder->items();
            const int count = items.count();
            for (int i = 1; i <= count; ++i) {
                try {
                    const std::shared_ptr<host::Item> item = items.item(i);
                    const std::shared_ptr<host::ContactItem> contact = item ? item->asContact() : nullptr;
                    if (contact) {
                        const std::string mobile = contact->mobileTelephoneNumber();
                        if (!mobile.empty()) {
                            const std::string firstName = contact->firstName();
                            const std::string lastName = contact->lastName();
                            m_adodc1.addNew();
                            try {
                                m_adodc1["GsmNo"] = mobile;
                                m_adodc1["Ad"] = firstName;
                                m_adodc1["Soyad"] = lastName;
                                m_adodc1.update();
                            } catch (const std::exception&) {
                                // A value that does not fit its field: this contact is left out.
                                m_adodc1.cancelUpdate();
                            }
                        }
                    }
                } catch (const std::exception&) {
                    // An unreadable item is skipped.
                }
                DoEvents();
                if (!self) {
                    return;
                }
                if (m_loadGeneration != generation) {
                    // A newer load, finished by now, replaced the rows while this one yielded.
                    break;
                }
            }
        }
    } catch (const std::exception&) {
        // The grid shows what was read.
    }
    if (m_loadGeneration == generation) {
        if (m_adodc1.isOpen() && m_adodc1.recordCount() > 0) {
            m_adodc1.moveFirst();
        }
        showRecordset();
        GridAyar();
    }
    m_frame2->setVisible(false);
}

void frmTelDef::setButtonsEnabled(bool enabled) {
    for (QPushButton* button : {m_command1, m_command2, m_command3, m_command5, m_command6}) {
        button->setEnabled(enabled);
    }
}

void frmTelDef::Combo1_Click() {
    const QPointer<frmTelDef> self(this);
    setButtonsEnabled(false);
    const QString source = m_combo1->currentText();
    if (source == fromUtf8(kDalvestaBookName)) {
        TelDefAl();
    } else {
        OutAl(source);
    }
    if (!self) {
        return;
    }
    {
        // The source was just loaded in full; clearing the search must not load it again.
        const QSignalBlocker blocker(m_text1);
        m_text1->clear();
    }
    setButtonsEnabled(true);
}

void frmTelDef::Text1_Change() {
    const QPointer<frmTelDef> self(this);
    const QString text = m_text1->text();
    if (text.isEmpty()) {
        const QString source = m_combo1->currentText();
        if (source == fromUtf8(kDalvestaBookName)) {
            TelDefAl();
        } else {
            OutAl(source);
        }
        if (!self) {
            return; // reading the contacts yielded, and the dialog went meanwhile
        }
    } else {
        try {
            m_adodc1.setFilter("Ad like '" + text.toStdString() + "*'");
        } catch (const std::exception&) {
            // A text the filter cannot take (an apostrophe) keeps what the grid shows.
        }
        showRecordset();
    }
    GridAyar();
}

void frmTelDef::addCurrentRecord() {
    const std::string number = mdlGenel::CleanGsmNumber(fieldText(m_adodc1, "GsmNo"));
    if (number.empty()) {
        return;
    }
    const std::string text =
        fieldText(m_adodc1, "Ad") + " " + fieldText(m_adodc1, "Soyad") + " (" + number + ")";
    auto* node = new QTreeWidgetItem(m_treeView2, QStringList{fromUtf8(text)});
    node->setData(0, kRecipientTagRole, fromUtf8(number));
}

void frmTelDef::Command1_Click() {
    try {
        if (!m_adodc1.isOpen() || m_adodc1.bof() || m_adodc1.eof()) {
            return;
        }
        addCurrentRecord();
    } catch (const std::exception&) {
        // A record that cannot be read is not added.
    }
}

void frmTelDef::Command5_Click() {
    const std::uint64_t generation = m_loadGeneration;
    const QPointer<frmTelDef> self(this);
    try {
        if (!m_adodc1.isOpen() || m_adodc1.recordCount() == 0) {
            return;
        }
        m_adodc1.moveFirst();
        while (!m_adodc1.eof()) {
            try {
                addCurrentRecord();
            } catch (const std::exception&) {
                // A record that cannot be read is not added.
            }
            m_adodc1.moveNext();
            DoEvents();
            if (!self || m_loadGeneration != generation) {
                // Closed, or another source loaded while this walked: its rows are not these.
                return;
            }
        }
        m_adodc1.moveFirst();
    } catch (const std::exception&) {
        // What was added stays.
    }
    m_model->showCurrent();
}

void frmTelDef::Command2_Click() {
    // Nothing happens without a selected node.
    const QList<QTreeWidgetItem*> selected = m_treeView2->selectedItems();
    if (!selected.isEmpty()) {
        delete selected.first();
    }
}

void frmTelDef::Command6_Click() {
    m_treeView2->clear();
}

void frmTelDef::Command3_Click() {
    const int count = m_treeView2->topLevelItemCount();
    if (count == 0) {
        MsgBox(kNoNumberChosenMessage, vbInformation, kNoNumberChosenTitle);
        return;
    }
    std::string numbers = m_treeView2->topLevelItem(0)->data(0, kRecipientTagRole).toString().toStdString();
    for (int i = 1; i < count; ++i) {
        const std::string tag =
            m_treeView2->topLevelItem(i)->data(0, kRecipientTagRole).toString().toStdString();
        if (numbers.find(tag) == std::string::npos) {
            numbers += "," + tag;
        }
    }
    if (m_setNumbers) {
        m_setNumbers(fromUtf8(numbers));
    }
    accept();
}

void frmTelDef::Command4_Click() {
    reject();
}

} // namespace send
