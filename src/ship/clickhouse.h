// The ClickHouse side of shipping: the connection the settings name, one
// statement over the HTTP interface (the user and password in ClickHouse's
// own headers, never in the address), the log table's definition, and the
// quoting of texts into a statement and into TabSeparated rows.
#pragma once

#include <cstddef>
#include <string>

#include "platform/http.h"

constexpr int kClickHouseNameLimit = 63;  // characters of a database or table name

// The connection as the settings give it.
struct ClickHouseLink {
    HttpTarget target;
    std::string database;  // letters, digits and '_', not led by a digit
    std::string table;     // the same
    std::string user;
    std::string password;  // sent in a header only; never in an error text
};

// The texts of the settings' [ClickHouse] keys.
struct ClickHouseSettings {
    const char* url;
    const char* database;
    const char* table;
    const char* user;
    const char* password;
};

// Makes the link from the settings; false with the reason in `error` for a
// URL that readHttpUrl refuses, a name that is not one, or a user or password
// holding a line break (which the password's text never enters).
bool makeClickHouseLink(const ClickHouseSettings& given, ClickHouseLink* link, std::string* error);

// `database`.`table` of the link.
std::string clickHouseTableName(const ClickHouseLink& link);

// Runs `statement` with `data` (INSERT's rows, or empty) as the body; true
// with the answer's body in `answer` when ClickHouse answered 200, false with
// the reason in `error` otherwise (the connection's failure, or the status
// and the first line of ClickHouse's message).
bool runClickHouse(const ClickHouseLink& link, const std::string& statement, const std::string& data,
                   std::string* answer, std::string* error);

// The statement that makes the log table when it is missing: one row per log
// line, partitioned by month, ordered by server, date and the lines' place.
std::string logTableDefinition(const ClickHouseLink& link);

// `text` as a quoted string literal: ' and \ escaped.
std::string quoteClickHouseString(const std::string& text);

// Appends `length` bytes of `text` as one TabSeparated field: tab, LF, CR,
// backslash and the zero byte escaped.
void appendTsvField(std::string* out, const char* text, std::size_t length);
