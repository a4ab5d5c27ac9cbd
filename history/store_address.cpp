#include "history/store_address.h"

#include <libpq-fe.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace trevolan::history {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isUri(std::string_view text) {
    return startsWith(text, "postgresql://") || startsWith(text, "postgres://");
}

// libpq's reading of a connection string, or nothing when it cannot read it.
using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

Options parsed(std::string_view connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(std::string(connection).c_str(), &error);
    // libpq's message may quote the text it could not read: dropped unseen.
    PQfreemem(error);
    return Options(options, &PQconninfoFree);
}

// The value of one keyword; empty when the text leaves it out.
std::string valueOf(const PQconninfoOption* options, std::string_view keyword) {
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
        if (keyword == option->keyword && option->val != nullptr) {
            return option->val;
        }
    }
    return {};
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string firstOf(std::initializer_list<std::string> values) {
    for (const std::string& value : values) {
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

}  // namespace

StoreAddress parseStoreAddress(std::string_view text) {
    if (isUri(text)) {
        return PostgresAddress{Text(text)};
    }
    // keyword=value pairs: libpq refuses a keyword it does not know, so a
    // path with "=" in it stays a path.
    if (text.find('=') != std::string_view::npos && parsed(text)) {
        return PostgresAddress{Text(text)};
    }
    return std::filesystem::path(std::string(text));
}

Text describeServer(std::string_view host, std::string_view port, std::string_view database) {
    return "主机 " + Text(host) + "，端口 " + Text(port) + "，数据库 " + Text(database);
}

Text safeDescription(std::string_view connection) {
    const Options options = parsed(connection);
    if (!options) {
        return "无法解析的 PostgreSQL 连接串";
    }
    std::string database = valueOf(options.get(), "dbname");
    // A database name that is itself a connection string (libpq expands the
    // first one): described in turn, never shown as it is.
    if (isUri(database) || database.find('=') != std::string::npos) {
        return safeDescription(database);
    }
    const std::string service = valueOf(options.get(), "service");
    const std::string host = firstOf({valueOf(options.get(), "host"), valueOf(options.get(), "hostaddr"),
                                      environment("PGHOST"), service.empty() ? "/var/run/postgresql" : ""});
    const std::string port = firstOf({valueOf(options.get(), "port"), environment("PGPORT"), service.empty() ? "5432" : ""});
    database = firstOf({database, environment("PGDATABASE"), valueOf(options.get(), "user"), environment("PGUSER")});
    // A service names what it leaves out in its file, which libpq reads only
    // when it connects.
    if (!service.empty() && host.empty() && port.empty() && database.empty()) {
        return "服务 " + service;
    }
    Text description = describeServer(host.empty() ? "?" : host, port.empty() ? "?" : port,
                                      database.empty() ? "?" : database);
    if (!service.empty()) {
        description = "服务 " + service + "（" + description + "）";
    }
    return description;
}

bool holdsPassword(std::string_view connection) {
    const Options options = parsed(connection);
    if (!options || !valueOf(options.get(), "password").empty() || !valueOf(options.get(), "sslpassword").empty()) {
        return true;
    }
    // A database name that is itself a connection string, which libpq
    // expands, is read the same way.
    const std::string database = valueOf(options.get(), "dbname");
    return (isUri(database) || database.find('=') != std::string::npos) && holdsPassword(database);
}

Text describeAddress(const StoreAddress& address) {
    if (const auto* file = std::get_if<std::filesystem::path>(&address)) {
        return file->string();
    }
    return "PostgreSQL " + safeDescription(std::get<PostgresAddress>(address).connection);
}

}  // namespace trevolan::history
