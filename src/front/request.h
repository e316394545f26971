// The request's parameters and the visitor's access level. The request text is
// the body (white space dropped), '&' and the query string; each parameter is
// found by name in that text before decoding, and only its own value is then
// decoded, so an encoded '&' or NUL stays inside its value.
#pragma once

constexpr int kRequestTextLimit = 12287;   // characters of body, '&' and query string kept
constexpr int kLoginLimit = 255;
constexpr int kPasswordLimit = 255;
constexpr int kActionLimit = 127;
constexpr int kAccessTokenLimit = 511;     // an access token as pages carry it

enum AccessLevel { kAccessNone = 0, kAccessGuest = 1, kAccessAdmin = 2 };

struct RequestParams {
    char Login[kLoginLimit + 1];           // decoded, cut to its limit; empty when absent
    char Password[kPasswordLimit + 1];     // a password or an access token as posted
    char Action[kActionLimit + 1];         // chooses the page; the menu marks it
    AccessLevel accessLevel;
    // What pages write back into their hidden Password field: a fresh access
    // token for an accepted visitor, empty with open guest access.
    char pageToken[kAccessTokenLimit + 1];
};

extern RequestParams request;

// Reads CONTENT_LENGTH bytes of standard input and QUERY_STRING, fills request
// and decides the access level; an admin's "Setup" saves the posted settings and
// reloads them. Must run after loadSettings.
void parseRequest();

// Decodes %XY and '+' in place; the result is never longer than the input.
void urlDecode(char* text);

// Assembles the undecoded request text into `out` (kRequestTextLimit + 1 bytes):
// the body without white space and a '&' when a body was announced (body not
// null, even if it is empty), then the query string (may be null), cut to the
// limit. Returns its length.
int assembleRequestText(const char* body, int bodyLength, const char* query, char* out);

// The decoded value of parameter `name` (e.g. "Login=") in the undecoded request
// text: found with containsNoCase, ending at the next '&', decoded, cut to
// `limit` characters. Empty when absent. Returns the length.
int extractParameter(const char* requestText, const char* name, char* out, int limit);
