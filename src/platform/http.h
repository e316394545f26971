// A small HTTP/1.0 client for the shipping tool: one POST per connection over
// plain TCP to any host (there is no TLS: use loopback, a private network or
// a tunnel), its answer read to the connection's end. Every wait (the
// connection, each send and each receive) is bounded by the target's wait, kHttpWaitMilliseconds unless set.
// Errors come back as text, never thrown; the headers' values (a password
// among them) never appear in an error text.
#pragma once

#include <cstddef>
#include <string>

constexpr int kHttpWaitMilliseconds = 60000;  // longest wait for the connection or for any byte to move
constexpr int kHttpHostLimit = 255;           // characters of a host name or address
constexpr std::size_t kHttpAnswerLimit = 64u << 20;  // bytes of an answer kept; a longer one is an error

// Where requests go: "http://host[:port][/path]", the path "/" when absent.
struct HttpTarget {
    char host[kHttpHostLimit + 1] = "";
    int port = 80;
    std::string path = "/";
    int waitMilliseconds = kHttpWaitMilliseconds;  // longest wait for the connection or any byte; 1 or more
};

// Reads `url` into `target`: the scheme "http://" (any letter case), a host
// of letters, digits, '.', '-' and '_' (or an IPv6 address in brackets), an
// optional port from 1 to 65535 and a path without spaces or control
// characters. False for anything else, an "https://" address included.
bool readHttpUrl(const char* url, HttpTarget* target);

struct HttpHeader {
    const char* name;
    const char* value;  // one line: no CR or LF
};

// What came back: the status and the body, or why nothing did.
struct HttpAnswer {
    int status = 0;     // the response's status code; 0 when no response was read
    std::string body;   // the response's body
    std::string error;  // empty when a response was read; else what failed, with host and port
};

// Sends one POST of `body` (size bytes) to the target's path followed by
// `query` (e.g. "?query=..."; may be empty), with the headers, and reads the
// response to the end of the connection. True when a response was read
// (whatever its status); false with answer->error set otherwise. A header
// value holding CR or LF is refused before anything is sent.
bool postHttp(const HttpTarget& target, const std::string& query, const HttpHeader* headers, int headerCount,
              const char* body, std::size_t size, HttpAnswer* answer);

// The text with every byte outside letters, digits and "-._~" written as %XX,
// for a query string's value.
std::string percentEncode(const std::string& text);
