#pragma once

// The address-book picker: records of one address book in a grid, the chosen recipients in a tree, and
// on confirmation the chosen numbers handed to the send form.

#include "platform/db/Recordset.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTreeWidget;

namespace host {
class Folder;
}

namespace ui {
class RecordsetModel;
}

namespace send {

inline constexpr const char* kAddressBookFormName = "frmTelDef";
inline constexpr const char* kAddressBookCaption = "Kayıtlar";
inline constexpr const char* kOutlookBookName = "Outlook Adres Defteri";
inline constexpr const char* kDalvestaBookName = "Dalvesta Adres Defteri";
inline constexpr const char* kTelDefQuery = "SELECT GsmNo,Ad,Soyad FROM TelDef";
inline constexpr const char* kNoNumberChosenMessage = "Herhangi bir numara seçmediniz.";
inline constexpr const char* kNoNumberChosenTitle = "Uyarı";
// Where a recipient node of TreeView2 keeps its tag, the cleaned number.
inline constexpr int kRecipientTagRole = Qt::UserRole;

class frmTelDef final : public QDialog {
    Q_OBJECT
public:
    // Called on confirmation with the chosen numbers joined by commas; it replaces the number box of
    // the send form.
    using NumbersSink = std::function<void(const QString& numbers)>;

    explicit frmTelDef(NumbersSink setNumbers, QWidget* parent = nullptr);
    frmTelDef(const frmTelDef&) = delete;
    frmTelDef& operator=(const frmTelDef&) = delete;
    ~frmTelDef() override;

    // Loads the address book of the sibling product into the grid.
    void TelDefAl();
    // Loads the contacts of an Outlook folder, named as the source list shows it, into the grid.
    void OutAl(const QString& folderName);

    void Combo1_Click();
    void Text1_Change();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    // Fills the grid from the source the list shows first.
    void loadFirstSource();
    void CreateFields();
    void GridAyar();
    void showRecordset();
    void setButtonsEnabled(bool enabled);
    // Appends a recipient node for the current record when its number cleans to a mobile number.
    void addCurrentRecord();
    std::shared_ptr<host::Folder> contactsFolder() const;

    NumbersSink m_setNumbers;
    // The record set the grid shows (the data control's).
    db::Recordset m_adodc1;
    ui::RecordsetModel* m_model;

    QFrame* m_frame1;
    QLabel* m_image1;
    QLabel* m_label5;
    QLabel* m_label6;
    QLabel* m_label1;
    QComboBox* m_combo1;
    QLabel* m_label3;
    QLineEdit* m_text1;
    QTableView* m_dataGrid1;
    QLabel* m_label2;
    QTreeWidget* m_treeView2;
    QPushButton* m_command1;
    QPushButton* m_command5;
    QPushButton* m_command2;
    QPushButton* m_command6;
    QPushButton* m_command3;
    QPushButton* m_command4;
    QFrame* m_frame2;
    QLabel* m_label7;
    QLabel* m_label4;

    // Bumped by every load: a loop that yields to the user sees that a newer load replaced its rows.
    std::uint64_t m_loadGeneration = 0;
    bool m_placedShown = false;
    bool m_dalvestaFirst = false;
};

} // namespace send
