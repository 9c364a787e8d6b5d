#pragma once

// A written workbook read back by a real reader (openpyxl, through read_workbook.py beside this file), so
// that the tests compare what another program finds in the file, cell by cell.

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace workbooktest {

// A cell as "<type letter><value>": "s5321234567" is a text cell, "n12" a number; "" an empty cell.
using Row = std::vector<std::string>;

struct Sheet {
    std::string name;
    std::vector<Row> rows;
};

inline std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

inline Row splitRow(std::string_view line) {
    Row row;
    if (line.empty()) {
        return row;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        row.push_back(unescape(line.substr(start, tab - start)));
        if (tab == std::string_view::npos) {
            return row;
        }
        start = tab + 1;
    }
}

// Every sheet of the workbook in order, each row as the reader gives it (rows without any cell included).
inline std::vector<Sheet> ReadWorkbook(const std::filesystem::path& file) {
    const std::string command = std::string(TAVRILO_OPENPYXL_PYTHON) + " '" + TAVRILO_WORKBOOK_READER +
                                "' '" + file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string output;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    if (::pclose(pipe) != 0) {
        throw std::runtime_error("the reader refused " + file.string() + ": " + output);
    }
    std::vector<Sheet> sheets;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        const std::string_view line(output.data() + start, end - start);
        start = end + 1;
        if (line.substr(0, 6) == "SHEET\t") {
            sheets.push_back({unescape(line.substr(6)), {}});
        } else if (!sheets.empty()) {
            sheets.back().rows.push_back(splitRow(line));
        }
    }
    return sheets;
}

// A row of text cells.
inline Row TextRow(std::initializer_list<std::string_view> values) {
    Row row;
    for (const std::string_view value : values) {
        row.push_back("s" + std::string(value));
    }
    return row;
}

} // namespace workbooktest
