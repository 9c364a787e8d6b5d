#include "platform/ui/WebPane.h"

namespace ui {

WebPane::WebPane(QWidget* parent) : QTextBrowser(parent) {}

void WebPane::Navigate(const QString&) {}

} // namespace ui
