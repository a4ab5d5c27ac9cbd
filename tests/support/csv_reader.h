#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trevolan::test {

struct CsvFile {
    bool byteOrderMark = false;
    std::vector<std::vector<std::string>> records;
};

// A CSV (or, with '\t', tab-separated) file as Python's csv module reads it;
// nothing when Python could not read it.
std::optional<CsvFile> readCsvWithPython(const std::filesystem::path& file, char delimiter = ',');

}  // namespace trevolan::test
