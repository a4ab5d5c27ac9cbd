#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trevolan::test {

// One cell of a worksheet as Python reads it: "string" (shared or inline),
// "number" or "blank", its text or number literal, and the format code of
// its number format ("" for General).
struct XlsxCell {
    std::string kind;
    std::string value;
    std::string format;

    friend bool operator==(const XlsxCell&, const XlsxCell&) = default;
};

struct XlsxSheet {
    std::string name;
    int frozenRows = 0;
    std::map<std::string, XlsxCell> cells;  // by reference, "A1"
};

// The worksheets of an .xlsx file in the workbook's order, as Python's
// zipfile and xml.etree read them; nothing when Python could not read it.
std::optional<std::vector<XlsxSheet>> readXlsxWithPython(const std::filesystem::path& file);

}  // namespace trevolan::test
