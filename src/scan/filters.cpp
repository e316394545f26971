// The report filters: the bytes sum, the hour, digit and status tests, the URL and referer filters, the agent families.
#include "scan/filters.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/char_classes.h"
#include "platform/text.h"
#include "scan/patterns.h"
#include "scan/visitors.h"

namespace {

constexpr int kHourDigitsRead = 4;  // leading digits hourOfTime looks at
constexpr int kHourDigits = 2;      // digits of an hour

bool startsWithStar(const char* mask) { return mask[0] == '*'; }

}  // namespace

void releaseFilterState(FilterState* state) {
    releaseVisitorTable(state);
    std::free(state->prepared);
    std::free(state->preparedMask);
    *state = FilterState{};
}

int addBytes(char* field, FilterState* state) {
    const char* at = field;
    bool negative = false;
    if (*at == '+' || *at == '-') negative = *at++ == '-';
    std::uint64_t value = 0;
    for (; isDigit(*at); ++at) value = value * 10 + static_cast<std::uint64_t>(*at - '0');
    state->byteTotal += negative ? 0 - value : value;
    field[0] = '\0';
    return 1;
}

int isDigitLead(char* field, FilterState*) { return isDigit(field[0]) ? 1 : 0; }

int hourOfTime(char* field, FilterState*) {
    int digits = 0;
    while (digits < kHourDigitsRead && isDigit(field[digits])) ++digits;
    field[digits] = '\0';
    return digits == kHourDigits ? 1 : 0;
}

int refererFilter(char* field, FilterState* state) {
    cutAtQuery(field);
    if (startsWithStar(state->extensionMask)) return 1;
    return matchesStateMask(field, std::strlen(field), *state) ? 1 : 0;
}

int pageUrlFilter(char* field, FilterState* state) {
    if (!field[0]) return 0;
    std::size_t length = 0;
    if (cutQueryAndFindPattern(*state, field, state->ignoreList, &length)) return 0;
    if (startsWithStar(state->extensionMask)) return 1;
    if (field[0] == '-' && field[1] == '\0') return 0;
    return matchesStateMask(field, length, *state) ? 1 : 0;
}

int typeUrlFilter(char* field, FilterState* state) {
    if (pageUrlFilter(field, state) < 1) return 0;
    if (!state->detailed) std::strcpy(field, "X");
    return 1;
}

int externalReferer(char* field, FilterState* state) {
    if (state->siteUrlLength < 0) state->siteUrlLength = static_cast<int>(std::strlen(state->siteUrl));
    if (!field[0]) return 0;
    cutAtQuery(field);
    if (state->detailed) return 1;
    const std::size_t length = static_cast<std::size_t>(state->siteUrlLength);
    if (std::strlen(field) >= length && equalFoldedN(field, state->siteUrl, length)) return 0;
    return 1;
}

namespace {

// The host part of an address: after its "://" (from the start without one),
// up to the first '/', '?' or '#'; the "user:password@" before it left out.
// Sets *length to the host's bytes, 0 for an address of a scheme without a
// host ("javascript:…", "about:blank": a ':' before any '/' and no digit of a
// port after it).
const char* hostOfAddress(const char* address, std::size_t* length) {
    const char* scheme = std::strstr(address, "://");
    const char* host = scheme ? scheme + 3 : address;
    std::size_t end = std::strcspn(host, "/?#");
    const char* colon = static_cast<const char*>(std::memchr(host, ':', end));
    if (!scheme && colon && !isDigit(colon[1])) end = 0;
    for (std::size_t at = end; at > 0; --at)
        if (host[at - 1] == '@') {
            host += at;
            end -= at;
            break;
        }
    *length = end;
    return host;
}

}  // namespace

int refererSite(char* field, FilterState* state) {
    if (!field[0] || (field[0] == '-' && field[1] == '\0')) return 0;
    std::size_t length = 0;
    const char* host = hostOfAddress(field, &length);
    if (length == 0) return 0;
    std::size_t siteLength = 0;
    const char* site = hostOfAddress(state->siteUrl, &siteLength);
    if (siteLength == length && equalFoldedN(host, site, length)) return 0;
    std::memmove(field, host, length);
    field[length] = '\0';
    // ASCII letters only: a UTF-8 log's bytes above 0x7F are no letters of the code page.
    for (char* at = field; *at; ++at)
        if (*at >= 'A' && *at <= 'Z') *at = static_cast<char>(*at - 'A' + 'a');
    return 1;
}

int isNotFoundStatus(char* field, FilterState*) { return std::strcmp(field, "404") == 0 ? 1 : 0; }

namespace {

// One rule of the user-agent families: agents holding one of the markers
// belong to the family; null markers stand for the robot list.
struct AgentFamilyRule {
    const char* markers;
    const char* family;
};

constexpr AgentFamilyRule kAgentFamilies[] = {
    {"curl/", "curl"},
    {"wget/", "Wget"},
    {nullptr, "Robot"},
    {"edg/;edge/;edga/;edgios/", "Edge"},
    {"opr/;opera", "Opera"},
    {"chrome/;crios/;chromium/", "Chrome"},
    {"safari/", "Safari"},
    {"firefox/;fxios/", "Firefox"},
    {"msie;trident/", "Internet Explorer"},
};

}  // namespace

const char* agentFamilyOf(const char* agent, const char* robots) {
    for (const AgentFamilyRule& rule : kAgentFamilies)
        if (matchesAnyPattern(agent, rule.markers ? rule.markers : robots)) return rule.family;
    return "Other";
}

int robotAgent(char* field, FilterState* state) { return matchesAnyPattern(field, state->robotList) != nullptr; }

int agentFamily(char* field, FilterState* state) {
    const char* family = agentFamilyOf(field, state->robotList);
    std::memmove(field, family, std::strlen(family) + 1);
    return 1;
}
