#include "tests/support/csv_reader.h"

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::test {

std::optional<CsvFile> readCsvWithPython(const std::filesystem::path& file, char delimiter) {
    TempDir work;
    const auto output = work / "records";
    const int status = runProcess({"python3", TREVOLAN_CSV_ROWS_SCRIPT, file.string(), std::string(1, delimiter)},
                                  {.stdoutTo = output});
    if (status != 0) {
        return std::nullopt;
    }
    const std::string text = readFile(output);
    const auto lineEnd = text.find('\n');
    CsvFile csv;
    csv.byteOrderMark = text.substr(0, lineEnd) == "bom";
    std::vector<std::string> record;
    std::string field;
    for (std::size_t i = lineEnd + 1; i < text.size(); ++i) {
        if (text[i] == '\x1f' || text[i] == '\x1e') {
            record.push_back(field);
            field.clear();
            if (text[i] == '\x1e') {
                csv.records.push_back(record);
                record.clear();
            }
        } else {
            field += text[i];
        }
    }
    return csv;
}

}  // namespace trevolan::test
