// The request's parameters and the visitor's access level. The request text is
// the body (white space dropped), '&' and the query string; each parameter is
// found by name in that text before decoding, and only its own value is then
// decoded, so an encoded '&' or NUL stays inside its value. The typed password
// is kept only while the access is decided; pages carry an access token instead.
#pragma once

#include <cstdint>

#include "front/access.h"
#include "platform/profile.h"

constexpr int kRequestTextLimit = 12287;   // characters of body, '&' and query string kept
constexpr int kLoginLimit = 255;
constexpr int kActionLimit = 127;
// The Password parameter holds a typed password or a token; a password counts
// by its first kPasswordLimit characters.
constexpr int kPasswordParameterLimit = kAccessTokenLimit;
static_assert(kPasswordParameterLimit >= kPasswordLimit);
static_assert(kLoginLimit <= kTokenLoginLimit, "every accepted login fits into a token");

struct RequestParams {
    char Login[kLoginLimit + 1];           // decoded, cut to its limit; empty when absent
    char Action[kActionLimit + 1];         // chooses the page; the menu marks it
    AccessLevel accessLevel;
    std::int64_t loginTime;                // wall-clock seconds of the password login behind the access
    AccessNotice accessNotice;             // why a typed password gave no access, for the login block
    bool tokenKeyMissing;                  // the key file could be neither read nor made
    // What pages write back into their hidden Password field: a fresh page
    // token for an accepted visitor, empty with open guest access.
    char pageToken[kAccessTokenLimit + 1];
    ProfileWriteResult setupSave;          // the Preferences save of an admin's "Setup"; ok when none ran
};

extern RequestParams request;

// Reads CONTENT_LENGTH bytes of standard input and QUERY_STRING, fills request,
// loads the token key, decides the access level and makes the page token; an
// admin's "Setup" then saves the posted settings (the outcome in setupSave) and
// reloads them, so the token still proves the credentials the request came
// with. Must run after loadSettings.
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

constexpr int kLastDeletePage = 2;   // deletion pages are 0 to kLastDeletePage
constexpr int kNoDeletePage = -1;    // a deletion Action whose number names no page

// Whether `action` names a log deletion page (its first six characters are
// "Delete", in any case), and then its number in *page: the decimal number after
// "Delete" or "Delete_" (leading white space, one sign, digits; none gives 0),
// or kNoDeletePage for any number other than 0 to kLastDeletePage, however many
// digits it has.
bool readDeletePage(const char* action, int* page);

// Copies `text` into `out` (size bytes) for a URL's query string: every byte but
// letters, digits and "-._~" as %XY; cut at a whole escape to fit. Returns the length.
int percentEncode(const char* text, char* out, int size);
