#include "send/frmTelDef.h"

namespace send {

frmTelDef::frmTelDef(NumbersSink setNumbers, QWidget* parent) : QDialog(parent), m_setNumbers(std::move(setNumbers)) {
    setObjectName(kAddressBookFormName);
}

frmTelDef::~frmTelDef() = default;

} // namespace send
