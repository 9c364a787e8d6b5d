#pragma once

// The export engine as the report form runs it: the workbook is written on a worker while the window keeps
// running, the wait form shows the progress, and the saved file opens in the desktop's program for it.

#include "platform/db/Recordset.h"

#include <string>
#include <vector>

namespace mdlGenel {

// Writes the rows of source to a workbook at path, with names as the header row (one per column), and
// opens it with the desktop's default program; where the desktop has none, nothing else happens. Sets
// ToplamKayit to the record count and raises IslenenKayit per record written; drives the wait form's
// status line, rate and timer when the wait form is loaded. Shows its own messages: the completion
// message, or a failure's description followed by the failure context (ErrorContextMessage). An export
// once started is not cancelled; an existing file at path is replaced only by a complete workbook.
void ExportToExcel(db::Recordset& source, const std::string& path, const std::vector<std::string>& names);

} // namespace mdlGenel
