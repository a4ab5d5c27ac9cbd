#include "tests/notify/python_json.h"

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::notify::test {
namespace {

// Reads argv[1] as JSON (UTF-8), or as bytes to decode for "replace", and
// writes argv[2]'s view of it to argv[3]: a string as it is; a webhook body as
// its keys, a zero byte, msgtype, a zero byte and the content.
constexpr const char* kScript = R"(import json, sys
if sys.argv[2] == "replace":
    with open(sys.argv[1], "rb") as f:
        value = f.read().decode("utf-8", errors="replace")
else:
    with open(sys.argv[1], encoding="utf-8") as f:
        value = json.load(f)
if sys.argv[2] in ("string", "replace"):
    assert isinstance(value, str)
    out = value
else:
    out = ",".join(value) + "\0" + value["msgtype"] + "\0" + value["text"]["content"]
with open(sys.argv[3], "wb") as f:
    f.write(out.encode("utf-8"))
)";

std::optional<std::string> runPython(const std::string& json, const char* view) {
    trevolan::test::TempDir folder;
    trevolan::test::writeFile(folder / "in.json", json);
    const auto out = folder / "out";
    const int status = trevolan::test::runProcess(
        {"python3", "-c", kScript, (folder / "in.json").string(), view, out.string()},
        {.stdinFrom = std::nullopt, .stdoutTo = folder / "stdout", .stderrTo = folder / "stderr"});
    if (status != 0) {
        return std::nullopt;
    }
    return trevolan::test::readFile(out);
}

}  // namespace

std::optional<std::string> pythonJsonString(const std::string& json) {
    return runPython(json, "string");
}

std::string pythonUtf8Replace(const std::string& bytes) {
    return runPython(bytes, "replace").value_or("(python3 failed)");
}

std::optional<PythonWebhookBody> pythonWebhookBody(const std::string& json) {
    auto out = runPython(json, "webhook");
    if (!out) {
        return std::nullopt;
    }
    const auto first = out->find('\0');
    const auto second = out->find('\0', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        return std::nullopt;
    }
    return PythonWebhookBody{out->substr(0, first), out->substr(first + 1, second - first - 1),
                             out->substr(second + 1)};
}

}  // namespace trevolan::notify::test
