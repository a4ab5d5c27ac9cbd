// The JSON document: a parse of any text, the reads the analysis makes, and a
// round trip: what the document writes out parses again to the same text.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "script/json_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using trevolan::script::JsonDocument;
    JsonDocument document;
    if (!document.parse(trevolan::text::Text(trevolan::fuzz::asText(data, size)))) {
        return 0;
    }
    // Paths are program text; these are the ones the program reads.
    static const char* const kPaths[] = {"data", "data.item_title", "data.create_time", "data[0].vv", "data[1].date",
                                         "[0]",  "Edition",         "Forceupdate"};
    for (const char* path : kPaths) {
        document.readText(path);
        document.readText(path, /*asJson=*/true);
        document.readNumber(path);
        document.typeOf(path);
        document.exists(path);
    }
    const int days = document.count("data");
    for (int k = 0; k < days && k < 4; ++k) {
        document.elementAt(k, {.path = "data", .asJson = true});
    }
    std::vector<trevolan::text::Text> names;
    document.keys(names);

    const trevolan::text::Text written = document.toJson();
    JsonDocument again;
    TREVOLAN_FUZZ_CHECK(again.parse(written) || written.empty());
    TREVOLAN_FUZZ_CHECK(written.empty() || again.toJson() == written);
    return 0;
}
