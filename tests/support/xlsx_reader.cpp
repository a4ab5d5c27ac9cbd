#include "tests/support/xlsx_reader.h"

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::test {

std::optional<std::vector<XlsxSheet>> readXlsxWithPython(const std::filesystem::path& file) {
    TempDir work;
    const auto output = work / "cells";
    if (runProcess({"python3", TREVOLAN_XLSX_CELLS_SCRIPT, file.string()}, {.stdoutTo = output}) != 0) {
        return std::nullopt;
    }
    const std::string text = readFile(output);
    std::vector<XlsxSheet> sheets;
    std::vector<std::string> record;
    std::string field;
    for (const char c : text) {
        if (c != '\x1f' && c != '\x1e') {
            field += c;
            continue;
        }
        record.push_back(field);
        field.clear();
        if (c == '\x1f') {
            continue;
        }
        if (record.size() == 3 && record[0] == "sheet") {
            sheets.push_back({.name = record[1], .frozenRows = std::stoi(record[2]), .cells = {}});
        } else if (record.size() == 5 && record[0] == "cell" && !sheets.empty()) {
            sheets.back().cells[record[1]] = {.kind = record[2], .value = record[3], .format = record[4]};
        } else {
            return std::nullopt;
        }
        record.clear();
    }
    return sheets;
}

}  // namespace trevolan::test
