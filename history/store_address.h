#pragma once

#include <filesystem>
#include <string_view>
#include <variant>

#include "text/text_types.h"

namespace trevolan::history {

using text::Text;

// A PostgreSQL database, named as libpq reads it: a postgresql:// or
// postgres:// URI, or keyword=value pairs ("service=team", "host=… dbname=…").
// The password, when it is in the text, is libpq's business alone: nothing
// the program shows or stores repeats the text itself (see safeDescription).
struct PostgresAddress {
    Text connection;

    friend bool operator==(const PostgresAddress&, const PostgresAddress&) = default;
};

// Where a history is kept: a SQLite file, or a PostgreSQL database.
using StoreAddress = std::variant<std::filesystem::path, PostgresAddress>;

// A text the user gave (--history, the settings file) as a store's address:
// a connection URI or libpq keyword=value pairs (every keyword one libpq
// knows) name a database, anything else a file.
StoreAddress parseStoreAddress(std::string_view text);

// What a connection string names, safe to show: "主机 H，端口 P，数据库 D",
// with libpq's defaults (its environment variables, then its built-in ones)
// for what the text leaves out, and the service when it names one. Never
// the password, the user or any other option; a text libpq cannot read is
// not repeated either.
Text safeDescription(std::string_view connection);

// The same, from what a connection tried: its host, port and database.
Text describeServer(std::string_view host, std::string_view port, std::string_view database);

// A store's address as the user reads it: the file's path, or the safe
// description of the database.
Text describeAddress(const StoreAddress& address);

// Whether a connection string carries a password (a URI's user:password@,
// password= or the client key's sslpassword=), as libpq reads it, also in a
// database name that is a connection string itself; a text libpq cannot
// read counts as one. Such
// a text is never kept in the settings: libpq reads passwords from ~/.pgpass,
// PGPASSFILE or the service file.
bool holdsPassword(std::string_view connection);

}  // namespace trevolan::history
