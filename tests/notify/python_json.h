#pragma once

#include <optional>
#include <string>

namespace trevolan::notify::test {

// What Python's json module (strict, as it reads by default) reads from a
// JSON text; nothing when it refuses the text. A string literal: the string,
// in UTF-8.
std::optional<std::string> pythonJsonString(const std::string& json);

// The bytes as Python decodes UTF-8 with errors="replace" (each maximal
// invalid part one U+FFFD), written back as UTF-8.
std::string pythonUtf8Replace(const std::string& bytes);

// A webhook body: its top-level keys in order, its "msgtype" and its text's "content".

struct PythonWebhookBody {
    std::string keys;  // the top-level keys, joined by ","
    std::string msgtype;
    std::string content;
};
std::optional<PythonWebhookBody> pythonWebhookBody(const std::string& json);

}  // namespace trevolan::notify::test
