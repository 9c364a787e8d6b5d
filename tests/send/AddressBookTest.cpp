// The address-book picker over a real mail store (vCard contacts in the contacts folder and two
// sub-folders) behind the host interfaces, a real Dalvesta book in SQLite and a copy of the shipped
// database, driven by clicks and key presses offscreen.

#include "common/DoEvents.h"
#include "common/MsgBox.h"
#include "common/State.h"
#include "mailhost/HostApplication.h"
#include "mailhost/MailStoreView.h"
#include "mailhost/store/MailStore.h"
#include "send/frmTelDef.h"
#include "store/LocalStore.h"
#include "support/QtTestApplication.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

using Strings = std::vector<std::string>;

// Builds one vCard 3.0 entry with CRLF line ends: N holds "last;first" and FN holds "first last".
// tel is inserted verbatim, so it must be a whole property line ending in CRLF.
std::string vcard(const std::string& first, const std::string& last, const std::string& tel) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + last + ";" + first + ";;;\r\nFN:" + first + " " + last +
           "\r\n" + tel + "END:VCARD\r\n";
}

// Only cell lines make a grid row. Ayşe Yılmaz, written with a HOME line in SetUp, is absent from
// kOutlookRows.
std::string cell(const std::string& number) {
    return "TEL;TYPE=CELL:" + number + "\r\n";
}

// Missing parent folders are created first, so the sub-folders Aile and Is can be written
// directly. Binary mode keeps the CRLF line ends exactly as written.
void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// An ASSERT inside a void helper only leaves this helper, not the calling test. SQLite's error
// text, when it gives one, goes into the failure message.
void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// The grid rows as "GsmNo|Ad|Soyad" in the grid's order.
const Strings kOutlookRows = {"0532 123 45 67|Ali|Veli", "0212 123 45 67|Sabit|Hat",
                              "+90 (542) 765-43-21|Alper|Kaya", "0555 111 22 33|ALP|Tekin",
                              "5051112233|Halil|Çelik"};
// The three TelDef rows in insert order, with the numbers exactly as stored.
const Strings kDalvestaRows = {"0530 123 45 67|Alev|Öz", "5331234567|Burak|Can", "02161234567|Özlem|Hattı"};
const Strings kFamilyRows = {"05321112233|Anne|Yılmaz"};
const Strings kWorkRows = {"5447778899|Mehmet|Usta"};

// The picker names the book after the host the add-in runs in.
const char* const kOutlook = "mailhost Adres Defteri";
const char* const kFamily = "Aile Rehberi"; // the sub-folder "Aile", shown by its address-book name
const char* const kWork = "Is";             // a sub-folder without an address-book name of its own
const char* const kDalvesta = "Dalvesta Adres Defteri";

// One message box call as captured by the hook set in SetUp. Defaulted equality compares text,
// style and title, so whole lists of boxes can be compared at once.
struct Box {
    std::string text;
    int style;
    std::string title;
    bool operator==(const Box&) const = default;
};

// Lets gtest print a Box readably in failure messages.
void PrintTo(const Box& box, std::ostream* out) {
    *out << "{\"" << box.text << "\", " << box.style << ", \"" << box.title << "\"}";
}

class AddressBookTest : public ::testing::Test {
protected:
    // Global state is reset first. The add-in then gets its own copy of the shipped database
    // inside this test's temp folder, so each test starts from the shipped file. The mail store
    // and host follow, then the SQLite book and its parameters, and last the message box hook.
    void SetUp() override {
        mdlGenel::ResetState();
        fs::create_directory(m_dir / "addin");
        // TAVRILO_ADDIN_DIR must be defined at compile time as the folder that holds the shipped
        // bronteks.db.
        fs::copy_file(fs::path(TAVRILO_ADDIN_DIR) / "bronteks.db", m_dir / "addin" / "bronteks.db");
        mdlGenel::SetAddinFolder(m_dir / "addin");

        const fs::path contacts = m_dir / "store" / "Contacts";
        writeFile(contacts / "kisiler.vcf", vcard("Ali", "Veli", cell("0532 123 45 67")) +
                                                vcard("Ayşe", "Yılmaz", "TEL;TYPE=HOME:0216 555 44 33\r\n") +
                                                vcard("Sabit", "Hat", cell("0212 123 45 67")) +
                                                vcard("Alper", "Kaya", cell("+90 (542) 765-43-21")) +
                                                vcard("ALP", "Tekin", cell("0555 111 22 33")) +
                                                vcard("Halil", "Çelik", cell("5051112233")));
        // The .folder file gives Aile the address-book name kFamily. Is gets no such file, so the
        // picker lists it by its folder name, kWork.
        writeFile(contacts / "Aile" / ".folder", std::string("AddressBookName=") + kFamily + "\n");
        writeFile(contacts / "Aile" / "aile.vcf", vcard("Anne", "Yılmaz", cell("05321112233")));
        writeFile(contacts / "Is" / "is.vcf", vcard("Mehmet", "Usta", cell("5447778899")));
        // The store is opened after every vCard exists. A file added later needs the folder's
        // refresh, as EmptyingTheSearchReloadsTheSource shows.
        m_store = mailstore::MailStore::open(m_dir / "store");
        // The picker reads contacts through this global host.
        // WithoutTheHostOnlyTheDefaultSourceIsListed resets it to test the case with no host.
        mdlGenel::OutlookApp =
            std::make_shared<mailhost::HostApplication>(std::make_shared<mailhost::MailStoreView>(m_store));

        // The second book is a separate SQLite file with a TelDef table, and Notlar stays NULL in
        // every row.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((m_dir / "dalvesta.db").c_str(), &db), SQLITE_OK);
        exec(db, "CREATE TABLE TelDef (ID INTEGER PRIMARY KEY, GsmNo TEXT(50), Ad TEXT(50), Soyad TEXT(50), "
                 "Notlar TEXT)");
        exec(db, "INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES ('0530 123 45 67', 'Alev', 'Öz'), "
                 "('5331234567', 'Burak', 'Can'), ('02161234567', 'Özlem', 'Hattı')");
        sqlite3_close(db);
        // Points the add-in at that file and turns the book on with flag "1". The load cases
        // rewrite the flag or delete the file.
        store::WriteParam("dalvesta_teldef_yolu", (m_dir / "dalvesta.db").string());
        store::WriteParam("flg_teldef_kullan", "1");

        // Replaces the message box with a recorder that answers vbOK and shows nothing. The
        // previous function is kept so TearDown can put it back.
        m_previousBox =
            SetMsgBoxFunction([this](const std::string& text, int style, const std::string& title) {
                m_boxes.push_back({text, style, title});
                return static_cast<int>(vbOK);
            });
    }

    // The form is destroyed first, while the host and store it uses still exist. Then the box hook
    // is restored and the DoEvents slice is set to 8 ms, undoing the 0 ms some tests set. The
    // globals are reset next, and the store is released last.
    void TearDown() override {
        m_form.reset();
        SetMsgBoxFunction(m_previousBox);
        SetDoEventsSlice(std::chrono::milliseconds(8));
        mdlGenel::ResetState();
        mdlGenel::SetAddinFolder({});
        m_store.reset();
    }

    // The sink records each numbers string the form hands over on confirm into m_sunk, in order.
    send::frmTelDef& open() {
        m_form = std::make_unique<send::frmTelDef>(
            [this](const QString& numbers) { m_sunk.push_back(numbers.toStdString()); });
        m_form->show();
        // The first source loads from the event loop once the dialog is up.
        for (int i = 0; i < 3; ++i) {
            // The initial load has to be in the grid when open returns, so the event loop is run a
            // fixed number of passes.
            QCoreApplication::processEvents();
        }
        return *m_form;
    }

    // Finds a control by its object name. A missing name records a non-fatal failure and yields
    // nullptr.
    template <typename T> T* child(const char* name) {
        T* found = m_form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no control " << name;
        return found;
    }

    // Source names in combo order, as the user sees them.
    Strings sources() {
        Strings names;
        auto* combo = child<QComboBox>("Combo1");
        for (int i = 0; i < combo->count(); ++i) {
            names.push_back(combo->itemText(i).toStdString());
        }
        return names;
    }

    // Joins each row's cells with "|" in column order, the same format as kOutlookRows.
    Strings grid() {
        Strings rows;
        const QAbstractItemModel* model = child<QTableView>("DataGrid1")->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            std::string row;
            for (int c = 0; c < model->columnCount(); ++c) {
                row += (c > 0 ? "|" : "") + model->index(r, c).data().toString().toStdString();
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Column 1 is Ad, the first name, as the header checks in ShowsTheChosenBookAndClearsTheSearch
    // confirm.
    Strings firstNames() {
        Strings names;
        const QAbstractItemModel* model = child<QTableView>("DataGrid1")->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            names.push_back(model->index(r, 1).data().toString().toStdString());
        }
        return names;
    }

    // The recipient nodes as "text = tag".
    Strings nodes() {
        Strings texts;
        auto* tree = child<QTreeWidget>("TreeView2");
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* node = tree->topLevelItem(i);
            texts.push_back(node->text(0).toStdString() + " = " +
                            node->data(0, send::kRecipientTagRole).toString().toStdString());
        }
        return texts;
    }

    // The user picks a source from the list.
    void choose(const std::string& source) {
        auto* combo = child<QComboBox>("Combo1");
        const int index = combo->findText(QString::fromStdString(source));
        ASSERT_GE(index, 0) << source;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    void click(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }

    // Clicks the grid row whose number is `gsm`.
    void clickRow(const std::string& gsm) {
        auto* view = child<QTableView>("DataGrid1");
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, 0);
            if (index.data().toString().toStdString() == gsm) {
                view->scrollTo(index);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
                ASSERT_EQ(view->currentIndex().row(), r);
                return;
            }
        }
        // Reached only when no row showed that number.
        FAIL() << "no grid row " << gsm;
    }

    // Types into the search box key by key (keys beyond ASCII by their text).
    void type(const QString& text) {
        auto* box = child<QLineEdit>("Text1");
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80) {
                QTest::keyClick(box, ch.toLatin1());
            } else {
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            }
        }
    }

    // Each test's folders, vCards and SQLite file live under this temporary directory.
    TempDir m_dir;
    std::shared_ptr<mailstore::MailStore> m_store;
    // Owned here and destroyed first in TearDown.
    std::unique_ptr<send::frmTelDef> m_form;
    std::vector<Box> m_boxes;
    // The numbers strings the form sent on confirm, in order.
    Strings m_sunk;
    MsgBoxFunction m_previousBox;
};

// --- loading

struct LoadCase {
    const char* name;
    std::string flag;
    // When false, the SQLite file is deleted before the dialog opens.
    bool dalvestaFileThere;
    Strings sources;
    // The rows shown right after open, before any choice.
    Strings gridAtLoad;
    // The source box names the book the grid shows.
    const char* shownSource;
};

void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

class AddressBookLoad : public AddressBookTest, public ::testing::WithParamInterface<LoadCase> {};

// With flag "1" the SQLite book is listed last and selected at load. With "0" or an empty flag it
// is left out and the contact folder is shown. If the file is missing, the book is still listed
// but the grid is empty and no box appears. The test also checks the title, the stay-on-top flag
// and the placement.
TEST_P(AddressBookLoad, ListsTheSourcesAndShowsTheDalvestaBookWhenEnabledElseTheContacts) {
    const LoadCase& c = GetParam();
    store::WriteParam("flg_teldef_kullan", c.flag);
    if (!c.dalvestaFileThere) {
        fs::remove(m_dir / "dalvesta.db");
    }
    send::frmTelDef& form = open();

    EXPECT_EQ(sources(), c.sources);
    EXPECT_EQ(child<QComboBox>("Combo1")->currentText().toStdString(), c.shownSource);
    EXPECT_EQ(grid(), c.gridAtLoad);
    // Frame2 is the progress panel; the loading test below shows it only while a contact folder
    // loads.
    EXPECT_FALSE(child<QFrame>("Frame2")->isVisible());
    EXPECT_TRUE(m_boxes.empty()) << "reading a source never shows an error";

    EXPECT_EQ(form.windowTitle().toStdString(), "Kayıtlar");
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    const QRect screen = form.screen()->geometry();
    // frameGeometry includes the window frame, so the outer edge of the window is what meets the
    // screen's right edge.
    EXPECT_EQ(form.frameGeometry().right(), screen.right()) << "placed at the right edge of the screen";
}

// The lambda names each instance after its name field, giving test names such as
// Cases/AddressBookLoad.Enabled/Enabled.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressBookLoad,
    ::testing::Values(
        LoadCase{"Enabled", "1", true, {kOutlook, kFamily, kWork, kDalvesta}, kDalvestaRows, kDalvesta},
        LoadCase{"Disabled", "0", true, {kOutlook, kFamily, kWork}, kOutlookRows, kOutlook},
        LoadCase{"EmptyFlag", "", true, {kOutlook, kFamily, kWork}, kOutlookRows, kOutlook},
        LoadCase{"EnabledBookMissing", "1", false, {kOutlook, kFamily, kWork, kDalvesta}, {}, kDalvesta}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// With no host, only a book under a fixed name is listed. Choosing it gives an empty grid and no
// error box.
TEST_F(AddressBookTest, WithoutTheHostOnlyTheDefaultSourceIsListed) {
    mdlGenel::OutlookApp.reset();
    store::WriteParam("flg_teldef_kullan", "0");
    open();
    // No host names itself: the book keeps the name the add-in has always shown.
    const char* const noHostBook = "Outlook Adres Defteri";
    EXPECT_EQ(sources(), (Strings{noHostBook}));
    choose(noHostBook);
    EXPECT_EQ(grid(), Strings{});
    EXPECT_TRUE(m_boxes.empty());
}

// --- choosing a source

struct SourceCase {
    const char* name;
    std::string source;
    Strings rows;
};

void PrintTo(const SourceCase& c, std::ostream* out) {
    *out << c.name;
}

class AddressBookSource : public AddressBookTest, public ::testing::WithParamInterface<SourceCase> {};

// "Bu" is typed before the choice to show that changing the source clears the search box. Every
// kind of book shows the same three headers, GsmNo, Ad and Soyad. The five action buttons are
// enabled once loading has ended.
TEST_P(AddressBookSource, ShowsTheChosenBookAndClearsTheSearch) {
    const SourceCase& c = GetParam();
    open();
    type("Bu");
    choose(c.source);
    EXPECT_EQ(grid(), c.rows);
    EXPECT_EQ(child<QLineEdit>("Text1")->text(), "");
    const QAbstractItemModel* model = child<QTableView>("DataGrid1")->model();
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "GsmNo");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Ad");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Soyad");
    // Command4 is left out here; in the next test it is the one button that stays on during a
    // load.
    for (const char* button : {"Command1", "Command2", "Command3", "Command5", "Command6"}) {
        EXPECT_TRUE(child<QPushButton>(button)->isEnabled()) << button;
    }
    EXPECT_TRUE(m_boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressBookSource,
                         ::testing::Values(SourceCase{"OutlookContacts", kOutlook, kOutlookRows},
                                           SourceCase{"SubFolderByAddressBookName", kFamily, kFamilyRows},
                                           SourceCase{"SubFolderByItsName", kWork, kWorkRows},
                                           SourceCase{"Dalvesta", kDalvesta, kDalvestaRows}),
                         [](const ::testing::TestParamInfo<SourceCase>& info) {
                             return std::string(info.param.name);
                         });

// With a 0 ms slice, the loading loop yields to the event loop, so the single-shot timer fires
// while the folder is still being read and records the state at that moment. After choose returns,
// the panel is gone and the buttons are back on.
TEST_F(AddressBookTest, ButtonsAreDisabledAndTheProgressPanelShownWhileAContactFolderLoads) {
    open();
    SetDoEventsSlice(std::chrono::milliseconds(0));
    std::vector<bool> seen;
    // Using the form as the timer's context drops the callback if the form no longer exists.
    QTimer::singleShot(0, m_form.get(), [&] {
        for (const char* button : {"Command1", "Command2", "Command3", "Command5", "Command6", "Command4"}) {
            seen.push_back(child<QPushButton>(button)->isEnabled());
        }
        seen.push_back(child<QFrame>("Frame2")->isVisible());
    });
    choose(kOutlook);
    // The seven values are Command1, 2, 3, 5, 6, then Command4, then Frame2's visibility.
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false, false, false, true, true}))
        << "the five buttons off, cancel on, the panel up";
    EXPECT_FALSE(child<QFrame>("Frame2")->isVisible());
    EXPECT_TRUE(child<QPushButton>("Command1")->isEnabled());
}

// Reading the contacts yields to the user, so it never runs while the dialog is being made: the owner could
// be deleted under a constructor that has not returned.
TEST_F(AddressBookTest, NothingYieldsWhileTheDialogIsMade) {
    // The constructor must not run the event loop: the timer posted before construction fires only
    // after show. By then the initial load of the contact folder (flag "0") has filled five rows.
    store::WriteParam("flg_teldef_kullan", "0");
    SetDoEventsSlice(std::chrono::milliseconds(0));
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    send::frmTelDef made([](const QString&) {});
    EXPECT_FALSE(ran);
    made.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    // Five rows, one for each contact with a cell number.
    EXPECT_EQ(made.findChild<QTableView*>("DataGrid1")->model()->rowCount(), 5);
}

// The owner (the send form) closed while the contacts are read: the dialog goes with it, and the loop that
// was reading notices instead of running on freed memory.
TEST_F(AddressBookTest, OwnerClosedWhileTheContactsLoad) {
    // The timer fires on each yield of the loading loop, and on the second one it deletes the
    // owner. Since the picker is the owner's child, it goes too; exec must then return, and the
    // QPointer becomes null.
    store::WriteParam("flg_teldef_kullan", "0");
    SetDoEventsSlice(std::chrono::milliseconds(0));
    auto* owner = new QWidget;
    owner->show();
    // A QPointer clears itself when its object is destroyed, so isNull shows whether the picker
    // was deleted along with its owner.
    const QPointer<send::frmTelDef> picker = new send::frmTelDef([](const QString&) {}, owner);
    int yields = 0;
    QTimer deleter;
    QObject::connect(&deleter, &QTimer::timeout, [&] {
        if (++yields == 2) {
            delete owner;
        }
    });
    // A 0 ms interval fires on every pass of the event loop.
    deleter.start(0);
    picker->exec();
    deleter.stop();
    EXPECT_TRUE(picker.isNull());
    // At least two yields shows that the deletion happened while exec was still running.
    EXPECT_GE(yields, 2);
}

TEST_F(AddressBookTest, ChoosingAnotherSourceWhileOneLoadsShowsOnlyTheOtherOne) {
    // Each pass is run for another contact folder and then for the SQLite book. The other source
    // is chosen from inside the kOutlook load. The grid must end with only the other source's
    // rows, the panel hidden and the buttons on.
    for (const auto& [other, rows] : {std::pair{kFamily, kFamilyRows}, std::pair{kDalvesta, kDalvestaRows}}) {
        SCOPED_TRACE(other);
        open();
        SetDoEventsSlice(std::chrono::milliseconds(0));
        // The user picks the other source while the contacts folder is read, contact by contact.
        QTimer::singleShot(0, m_form.get(), [&, other = other] { choose(other); });
        // This load yields, so the timer fires and switches the source before choose returns.
        choose(kOutlook);
        EXPECT_EQ(grid(), rows);
        EXPECT_FALSE(child<QFrame>("Frame2")->isVisible());
        EXPECT_TRUE(child<QPushButton>("Command1")->isEnabled());
    }
}

// --- search

struct SearchCase {
    const char* name;
    std::string source;
    QString typed;
    Strings firstNames;
};

void PrintTo(const SearchCase& c, std::ostream* out) {
    *out << c.name;
}

class AddressBookSearch : public AddressBookTest, public ::testing::WithParamInterface<SearchCase> {};

// The search matches only the start of Ad, ignores case and handles Turkish letters: "ö" finds
// Özlem. "li" finds nothing, although Ali and Halil contain it.
TEST_P(AddressBookSearch, ShowsFirstNamesStartingWithTheText) {
    const SearchCase& c = GetParam();
    open();
    choose(c.source);
    type(c.typed);
    EXPECT_EQ(firstNames(), c.firstNames);
    EXPECT_TRUE(m_boxes.empty());
}

// An invalid filter keeps the rows that were shown before it. So "'" typed alone leaves all five
// contacts, in grid order.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressBookSearch,
    ::testing::Values(SearchCase{"Al", kOutlook, "al", {"Ali", "Alper", "ALP"}},
                      SearchCase{"UpperCase", kOutlook, "ALP", {"Alper", "ALP"}},
                      SearchCase{"NotInside", kOutlook, "li", {}},
                      // The apostrophe makes the filter invalid: the rows of "al" stay.
                      SearchCase{"Apostrophe", kOutlook, "al'", {"Ali", "Alper", "ALP"}},
                      SearchCase{"ApostropheFirst", kOutlook, "'", {"Ali", "Sabit", "Alper", "ALP", "Halil"}},
                      SearchCase{"Dalvesta", kDalvesta, "b", {"Burak"}},
                      SearchCase{"TurkishLetter", kDalvesta, "ö", {"Özlem"}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// Emptying the search box reloads the source instead of only dropping the filter. A contact
// written after the load appears, and for the SQLite book, Backspace down to empty restores the
// full rows.
TEST_F(AddressBookTest, EmptyingTheSearchReloadsTheSource) {
    open();
    choose(kOutlook);
    type("ha");
    EXPECT_EQ(firstNames(), (Strings{"Halil"}));
    // A contact written meanwhile shows on the reload.
    writeFile(m_dir / "store" / "Contacts" / "yeni.vcf", vcard("Zeki", "Yeni", cell("5441112233")));
    // The store's folder is refreshed so the reload can see yeni.vcf.
    m_store->defaultFolder(host::FolderContacts)->refresh();
    child<QLineEdit>("Text1")->clear();
    // Zeki comes last, after the five contacts that were loaded first.
    EXPECT_EQ(firstNames(), (Strings{"Ali", "Sabit", "Alper", "ALP", "Halil", "Zeki"}));

    choose(kDalvesta);
    type("a");
    EXPECT_EQ(firstNames(), (Strings{"Alev"}));
    QTest::keyClick(child<QLineEdit>("Text1"), Qt::Key_Backspace);
    // grid rather than firstNames, so whole rows, numbers included, are compared.
    EXPECT_EQ(grid(), kDalvestaRows);
}

// --- choosing recipients and confirming

struct PickCase {
    const char* name;
    std::string source;
    Strings clickedRows; // by GsmNo as the grid shows it; each clicked, then "Ekle ->"
    Strings nodes;
    Strings sunk; // what the send form receives on "Tamam"
};

void PrintTo(const PickCase& c, std::ostream* out) {
    *out << c.name;
}

class AddressBookPick : public AddressBookTest, public ::testing::WithParamInterface<PickCase> {};

// Each clicked row is added by Command1 as a node "First Last (cleaned) = cleaned", and landlines
// are not added. The same contact clicked twice gives two nodes. Command3 hands the send form each
// number only once, comma-joined in first-added order. With no nodes, Command3 shows the box and
// the form stays open.
TEST_P(AddressBookPick, AddsCleanedNumbersAndHandsThemOverWithoutDuplicates) {
    const PickCase& c = GetParam();
    open();
    choose(c.source);
    for (const std::string& gsm : c.clickedRows) {
        clickRow(gsm);
        click("Command1");
    }
    EXPECT_EQ(nodes(), c.nodes);

    click("Command3");
    EXPECT_EQ(m_sunk, c.sunk);
    if (c.nodes.empty()) {
        EXPECT_EQ(m_boxes, (std::vector<Box>{{"Herhangi bir numara seçmediniz.", 64, "Uyarı"}}));
        EXPECT_TRUE(m_form->isVisible()) << "the form stays open";
    } else {
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_FALSE(m_form->isVisible());
        // Once numbers are handed over, the dialog closes as accepted.
        EXPECT_EQ(m_form->result(), QDialog::Accepted);
    }
}

// In SeveralInOrder the landline between the others is skipped. Alper, added twice, shows twice as
// a node but is handed over once, as "5427654321,5321234567" with no trailing comma.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressBookPick,
    ::testing::Values(
        PickCase{"One", kOutlook, {"0532 123 45 67"}, {"Ali Veli (5321234567) = 5321234567"}, {"5321234567"}},
        PickCase{"LandLineIsNotAdded", kOutlook, {"0212 123 45 67"}, {}, {}},
        PickCase{"NothingChosen", kOutlook, {}, {}, {}},
        PickCase{"SameContactTwice",
                 kOutlook,
                 {"0532 123 45 67", "0532 123 45 67"},
                 {"Ali Veli (5321234567) = 5321234567", "Ali Veli (5321234567) = 5321234567"},
                 {"5321234567"}},
        PickCase{"SeveralInOrder",
                 kOutlook,
                 {"+90 (542) 765-43-21", "0212 123 45 67", "0532 123 45 67", "+90 (542) 765-43-21"},
                 {"Alper Kaya (5427654321) = 5427654321", "Ali Veli (5321234567) = 5321234567",
                  "Alper Kaya (5427654321) = 5427654321"},
                 {"5427654321,5321234567"}},
        PickCase{
            "SubFolder", kFamily, {"05321112233"}, {"Anne Yılmaz (5321112233) = 5321112233"}, {"5321112233"}},
        PickCase{"Dalvesta",
                 kDalvesta,
                 {"0530 123 45 67"},
                 {"Alev Öz (5301234567) = 5301234567"},
                 {"5301234567"}}),
    [](const ::testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

// Command5 adds every mobile row shown, in grid order, and skips Sabit Hat's landline. It also
// moves the current row back to 0, even though the "0555" row was selected. Command6 clears the
// nodes before each later step. With "alp" typed, only the two matching rows are added; with "x"
// the grid is empty and nothing is added.
TEST_F(AddressBookTest, AddAllTakesEveryShownMobileNumberAndReturnsToTheFirstRow) {
    open();
    choose(kOutlook);
    clickRow("0555 111 22 33");
    click("Command5");
    EXPECT_EQ(nodes(),
              (Strings{"Ali Veli (5321234567) = 5321234567", "Alper Kaya (5427654321) = 5427654321",
                       "ALP Tekin (5551112233) = 5551112233", "Halil Çelik (5051112233) = 5051112233"}));
    EXPECT_EQ(child<QTableView>("DataGrid1")->currentIndex().row(), 0);

    // Only the rows the search shows.
    click("Command6");
    type("alp");
    click("Command5");
    EXPECT_EQ(nodes(),
              (Strings{"Alper Kaya (5427654321) = 5427654321", "ALP Tekin (5551112233) = 5551112233"}));

    // An empty book adds nothing.
    click("Command6");
    type("x");
    click("Command5");
    EXPECT_EQ(nodes(), Strings{});
}

// Command2 removes only the selected node, and does nothing when no node is selected. Command6
// clears every node. From the SQLite book, Command5 gives two nodes because Özlem's 0216 number is
// a landline.
TEST_F(AddressBookTest, RemoveTakesTheSelectedNodeAndRemoveAllEveryNode) {
    open();
    choose(kDalvesta);
    click("Command5");
    ASSERT_EQ(nodes(), (Strings{"Alev Öz (5301234567) = 5301234567", "Burak Can (5331234567) = 5331234567"}));

    click("Command2");
    EXPECT_EQ(nodes().size(), 2u) << "nothing selected, nothing removed";

    auto* tree = child<QTreeWidget>("TreeView2");
    // Selects the first node with a real click on its rectangle.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(tree->topLevelItem(0)).center());
    click("Command2");
    EXPECT_EQ(nodes(), (Strings{"Burak Can (5331234567) = 5331234567"}));

    // Refills the list, then clears everything.
    click("Command5");
    click("Command6");
    EXPECT_EQ(nodes(), Strings{});
}

// exec runs a nested event loop, and each single-shot timer clicks a button inside it. Command4
// returns Rejected and sends nothing. The same form keeps its node, so the second exec with
// Command3 returns Accepted and sends that number.
TEST_F(AddressBookTest, ModalDialogConfirmedOrCancelled) {
    open();
    m_form->hide();
    choose(kOutlook);
    clickRow("0532 123 45 67");
    click("Command1");

    QTimer::singleShot(0, m_form.get(), [this] { click("Command4"); });
    EXPECT_EQ(m_form->exec(), QDialog::Rejected);
    EXPECT_TRUE(m_sunk.empty()) << "cancel leaves the send form alone";

    QTimer::singleShot(0, m_form.get(), [this] { click("Command3"); });
    EXPECT_EQ(m_form->exec(), QDialog::Accepted);
    EXPECT_EQ(m_sunk, (Strings{"5321234567"}));
}

} // namespace
