// The request's parameters and the visitor's access level. The request text is
// the body (white space dropped), '&' and the query string; each parameter is
// found by name in that text before decoding, and only its own value is then
// decoded, so an encoded '&' or NUL stays inside its value. The typed password
// is kept only while the access is decided; pages carry an access token instead.
#pragma once

#include <cstdint>

#include "front/access.h"
#include "front/pages.h"
#include "front/period.h"

constexpr int kRequestTextLimit = 12287;   // characters of body, '&' and query string kept
constexpr int kLoginLimit = 255;
// The Password parameter holds a typed password or a token; a password counts
// by its first kPasswordLimit characters.
constexpr int kPasswordParameterLimit = kAccessTokenLimit;
static_assert(kPasswordParameterLimit >= kPasswordLimit);
static_assert(kLoginLimit <= kTokenLoginLimit, "every accepted login fits into a token");

struct RequestParams {
    char Login[kLoginLimit + 1];           // decoded, cut to its limit; empty when absent
    char Action[kActionLimit + 1];         // as posted; what it means is in page
    PageChoice page;                       // the page the Action chooses
    ExportFormat format;                   // what a report page answers with, from Format
    RequestPeriod period;                  // the dates the reports count, from From, To and Period
    AccessLevel accessLevel;
    std::int64_t loginTime;                // wall-clock seconds of the password login behind the access
    AccessNotice accessNotice;             // why a typed password gave no access, for the login block
    bool tokenKeyMissing;                  // the key file could be neither read nor made
    // What pages write back into their hidden Password field: a fresh page
    // token for an accepted visitor, empty with open guest access.
    char pageToken[kAccessTokenLimit + 1];
};

extern RequestParams request;

// Reads CONTENT_LENGTH bytes of standard input and QUERY_STRING, fills request
// (the page from the Action), loads the token key, decides the access level and
// makes the page token. Leaves the undecoded request text in `requestText`
// (kRequestTextLimit + 1 bytes) for the Preferences save; the caller wipes it.
// Must run after loadSettings.
void parseRequest(char* requestText);

// Decodes %XY and '+' in place; the result is never longer than the input.
void urlDecode(char* text);

// Assembles the undecoded request text into `out` (kRequestTextLimit + 1 bytes):
// the body without white space and a '&' when a body was announced (body not
// null, even if it is empty), then the query string (may be null), cut to the
// limit. Returns its length.
int assembleRequestText(const char* body, int bodyLength, const char* query, char* out);

// The value that starts at `value` inside a request text and runs to the next
// '&' or the end, decoded on its own and cut to `limit` characters into `out`
// (limit + 1 bytes); the decoding's scratch copy is wiped. Returns the length.
int decodeParameterValue(const char* value, char* out, int limit);

// The value that starts at `value` inside a request text and runs to the next
// '&' or the end, decoded on its own and cut to `limit` characters into `out`
// (limit + 1 bytes); the decoding's scratch copy is wiped. Returns the length.
int decodeParameterValue(const char* value, char* out, int limit);

// The decoded value of parameter `name` (e.g. "Login=") in the undecoded request
// text: found with containsNoCase, ending at the next '&', decoded, cut to
// `limit` characters. Empty when absent. Returns the length.
int extractParameter(const char* requestText, const char* name, char* out, int limit);

// Copies `text` into `out` (size bytes) for a URL's query string: every byte but
// letters, digits and "-._~" as %XY; cut at a whole escape to fit. Returns the length.
int percentEncode(const char* text, char* out, int size);
