#pragma once

// The address-book picker: records of one address book in a grid, the chosen recipients in a tree, and
// on confirmation the chosen numbers handed to the send form.

#include <QDialog>
#include <QString>

#include <functional>

namespace send {

inline constexpr const char* kAddressBookFormName = "frmTelDef";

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

private:
    NumbersSink m_setNumbers;
};

} // namespace send
