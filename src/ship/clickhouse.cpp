// The ClickHouse connection, statements, table definition and quoting.
#include "ship/clickhouse.h"

#include <cstring>

namespace {

// The name goes between backticks in clickHouseTableName without escaping, so this check is what
// keeps a backtick or a space out of the statements. "logs_2024" passes; "2024logs", "my-logs", an
// empty text and one of 64 characters do not.
bool isName(const char* text) {
    const std::size_t length = std::strlen(text);
    if (length < 1 || length > kClickHouseNameLimit || (text[0] >= '0' && text[0] <= '9')) return false;
    for (const char* c = text; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_'))
            return false;
    return true;
}

bool holdsLineBreak(const char* text) { return std::strchr(text, '\r') || std::strchr(text, '\n'); }

}  // namespace

// The checks run in order and the first failure ends them. `link->target` is filled by then if the
// URL was read, but the four texts are copied only after every check has passed, so use the link
// only on true.
bool makeClickHouseLink(const ClickHouseSettings& given, ClickHouseLink* link, std::string* error) {
    if (!given.url[0]) {
        *error = "[ClickHouse] Url is not set";
        return false;
    }
    if (!readHttpUrl(given.url, &link->target)) {
        *error = std::string("[ClickHouse] Url is no http:// address: ") + given.url;
        return false;
    }
    for (const char* name : {given.database, given.table})
        if (!isName(name)) {
            *error = std::string("not a ClickHouse name (letters, digits and _): ") + name;
            return false;
        }
    // Both texts become header values in runClickHouse, where a CR or LF would end the header
    // early and start another.
    if (holdsLineBreak(given.user) || holdsLineBreak(given.password)) {
        *error = holdsLineBreak(given.user) ? "[ClickHouse] User holds a line break"
                                            : "[ClickHouse] Password holds a line break";
        return false;
    }
    link->database = given.database;
    link->table = given.table;
    link->user = given.user;
    link->password = given.password;
    return true;
}

std::string clickHouseTableName(const ClickHouseLink& link) { return "`" + link.database + "`.`" + link.table + "`"; }

bool runClickHouse(const ClickHouseLink& link, const std::string& statement, const std::string& data,
                   std::string* answer, std::string* error) {
    // The headers only point into `link`, which has to outlive the request.
    const HttpHeader headers[] = {{"X-ClickHouse-User", link.user.c_str()},
                                  {"X-ClickHouse-Key", link.password.c_str()}};
    HttpAnswer reply;
    // A statement with rows travels in the address, the rows in the body;
    // any other is the body itself.
    const bool withData = !data.empty();
    const std::string query = withData ? "?query=" + percentEncode(statement) : std::string();
    const std::string& body = withData ? data : statement;
    // With an empty password the count is 1, so the key header, second in the array, is not sent.
    if (!postHttp(link.target, query, headers, link.password.empty() ? 1 : 2, body.data(), body.size(), &reply)) {
        *error = reply.error;
        return false;
    }
    if (reply.status != 200) {
        // Without a line feed the whole body is the message; `answer` stays untouched.
        const std::size_t end = reply.body.find('\n');
        *error = "ClickHouse answered " + std::to_string(reply.status) + ": " +
                 reply.body.substr(0, end == std::string::npos ? reply.body.size() : end);
        return false;
    }
    *answer = std::move(reply.body);
    return true;
}

// appendRow writes its values in this column order and the INSERT names no columns, so the two
// must change together. The monthly partition is also why shipFile ends a batch when the month
// changes.
std::string logTableDefinition(const ClickHouseLink& link) {
    return "CREATE TABLE IF NOT EXISTS " + clickHouseTableName(link) +
           " (server String, file UInt64, file_bytes UInt16, file_order UInt32, line UInt32,"
           " date Date, time String, client String, url String, status String, bytes UInt64,"
           " referer String, agent String, missing UInt16)"
           " ENGINE = MergeTree PARTITION BY toYYYYMM(date) ORDER BY (server, date, file_order, line)";
}

std::string quoteClickHouseString(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// The caller adds the tab or line feed that ends the field.
void appendTsvField(std::string* out, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        switch (c) {
            case '\t': out->append("\\t"); break;
            case '\n': out->append("\\n"); break;
            case '\r': out->append("\\r"); break;
            // Keeps a backslash followed by t in the text from being read back as a tab.
            case '\\': out->append("\\\\"); break;
            case '\0': out->append("\\0"); break;
            default: out->push_back(c);
        }
    }
}
