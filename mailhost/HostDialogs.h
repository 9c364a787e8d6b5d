#pragma once

// The host's own dialogs: the list of add-ins and the options.

#include "mailhost/AddInManager.h"

#include <QDialog>

#include <vector>

namespace mailhost {

class HostApplication;

// Lists every add-in the host tried to load, with its state and its last failure.
class AddInsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddInsDialog)
public:
    AddInsDialog(const std::vector<AddInStatus>& addIns, QWidget* parent = nullptr);
};

// The options: where the store and the registrations are. Raises the application's OptionsPagesAdd.
class OptionsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsDialog)
public:
    OptionsDialog(HostApplication& application, QWidget* parent = nullptr);
};

} // namespace mailhost
