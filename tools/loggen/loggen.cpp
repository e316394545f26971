// Writes synthetic web-server access logs in the W3C extended format for the
// demo site, the larger test fixtures and the benchmark: one IIS-style daily
// file exYYMMDD.log per day, or one file for all days, in the default columns.
// The output depends on the options alone, so a seed names a log.

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr const char* kProgramName = "quorvane-loggen";

// Field order of every line; URL 6, status 8, bytes 9 and referer 15 are where
// the report program looks by default.
constexpr const char* kFieldList =
    "date time c-ip cs-username s-ip cs-method cs-uri-stem s-port sc-status sc-bytes "
    "cs-bytes time-taken cs-version cs-host cs(User-Agent) cs(Referer)";

constexpr std::string_view kServerAddress = "192.0.2.10";
constexpr std::string_view kServerPort = "80";

constexpr std::uint32_t kSecondsPerDay = 86400;
constexpr int kDigitsLimit = 20;  // decimal digits of a 64-bit number

// Civil dates, proleptic Gregorian, counted in days since 1970-01-01.
constexpr std::int64_t daysFromCivil(int year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    int year;
    unsigned month;
    unsigned day;
};

CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
    const int year = static_cast<int>(yearOfEra + era * 400) + (month <= 2);
    return {year, month, day};
}

// A day as "yyyy-mm-dd"; past the year 9999 the first ten characters of it.
void formatDate(std::int64_t days, char (&text)[11]) {
    const CivilDate date = civilFromDays(days);
    char full[40];  // room for any year, month and day
    std::snprintf(full, sizeof full, "%04d-%02u-%02u", date.year, date.month, date.day);
    std::snprintf(text, sizeof text, "%.10s", full);
}

// 0 Sunday … 6 Saturday; 1970-01-01 was a Thursday.
unsigned weekdayOf(std::int64_t days) { return static_cast<unsigned>(((days % 7) + 11) % 7); }

// ---------------------------------------------------------------------------
// Options

constexpr std::uint64_t kUrlLowest = 40;  // room for the fixed site files, every kind and pages
constexpr std::uint64_t kUrlHighest = 2000000;
constexpr std::uint64_t kClientHighest = 10000000;
constexpr std::uint64_t kDayHighest = 3660;
constexpr std::uint64_t kSizeHighest = std::uint64_t(1) << 36;  // 64 GiB
constexpr std::uint64_t kLineHighest = std::uint64_t(1) << 28;
constexpr std::size_t kHostLimit = 64;  // keeps internal referers short

// What the command line asks for.
struct Options {
    std::string out;                                   // --out: folder of the daily files
    std::string single;                                // --single: one file for every day
    std::uint64_t days = 30;                           // --days: consecutive days written
    std::uint64_t start = daysFromCivil(2026, 11, 1);  // --start: first day, days since 1970-01-01
    std::uint64_t size = 10u << 20;                    // --size: total bytes wanted; 0 when --lines counts
    std::uint64_t lines = 0;                           // --lines: total lines wanted; 0 when --size counts
    std::uint64_t urls = 20000;                        // --urls: distinct URL paths of the site
    std::uint64_t clients = 100000;                    // --clients: distinct client addresses
    std::string host = "www.example.com";              // --host: the site's own host name
    std::uint64_t seed = 1;                            // --seed
    std::string lineEnd = "\n";                        // --eol: "\n" or "\r\n"
    bool help = false;                                 // --help: list the options and stop
};

Options options;

enum class OptionKind { Text, Number, Size, Date, LineEnd, Demo, Help };

// One row per option; parsing and --help walk the same rows.
struct OptionRow {
    const char* name;   // as written after "--"
    const char* value;  // what --help shows after '='; null for an option without a value
    OptionKind kind;
    const char* help;
    std::string* text = nullptr;      // Text and LineEnd
    std::uint64_t* number = nullptr;  // Number, Size and Date
    std::uint64_t lowest = 0;         // accepted range of Number and Size
    std::uint64_t highest = 0;
    std::uint64_t* cleared = nullptr;  // set to 0 when this option is given: --size and --lines exclude each other
};

const OptionRow kOptionRows[] = {
    {"out", "DIR", OptionKind::Text, "write one file exYYMMDD.log per day into DIR (created if missing)", &options.out},
    {"single", "FILE", OptionKind::Text, "write every day into FILE instead", &options.single},
    {"days", "N", OptionKind::Number, "number of days (default 30)", nullptr, &options.days, 1, kDayHighest},
    {"start", "YYYY-MM-DD", OptionKind::Date, "first day (default 2026-11-01)", nullptr, &options.start},
    {"size", "BYTES", OptionKind::Size, "total size, with suffix K, M or G for KiB, MiB, GiB (default 10M)", nullptr,
     &options.size, 1, kSizeHighest, &options.lines},
    {"lines", "N", OptionKind::Number, "total number of request lines, in place of --size", nullptr, &options.lines, 1,
     kLineHighest, &options.size},
    {"urls", "N", OptionKind::Number, "distinct URL paths of the site (default 20000)", nullptr, &options.urls,
     kUrlLowest, kUrlHighest},
    {"clients", "N", OptionKind::Number, "distinct client addresses (default 100000)", nullptr, &options.clients, 1,
     kClientHighest},
    {"host", "NAME", OptionKind::Text, "the site's host, used in internal referers (default www.example.com)",
     &options.host},
    {"seed", "N", OptionKind::Number, "seed of the pseudo-random choices (default 1)", nullptr, &options.seed, 0,
     UINT64_MAX},
    {"eol", "lf|crlf", OptionKind::LineEnd, "line end (default lf)", &options.lineEnd},
    {"demo", nullptr, OptionKind::Demo, "the demo site's log: --days=30 --lines=20000 --urls=300 --clients=2000"},
    {"help", nullptr, OptionKind::Help, "this list"},
};

constexpr int kHelpColumn = 19;  // where --help starts the descriptions, after "--name=VALUE"

// The decimal number at `text`, with a K, M or G multiplier when `withSuffix`;
// false when it is malformed or above UINT64_MAX.
bool parseNumber(const char* text, bool withSuffix, std::uint64_t& value) {
    value = 0;
    const char* at = text;
    for (; *at >= '0' && *at <= '9'; ++at) {
        const unsigned digit = static_cast<unsigned>(*at - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (at == text) return false;
    if (!withSuffix || *at == '\0') return *at == '\0';
    const char suffix = static_cast<char>(*at & ~0x20);  // upper case
    const unsigned shift = suffix == 'K' ? 10 : suffix == 'M' ? 20 : suffix == 'G' ? 30 : 0;
    if (shift == 0 || at[1] != '\0' || value > (UINT64_MAX >> shift)) return false;
    value <<= shift;
    return true;
}

// "YYYY-MM-DD" as days since 1970-01-01; false for a malformed or impossible date.
bool parseDate(const char* text, std::uint64_t& days) {
    if (std::strlen(text) != 10 || text[4] != '-' || text[7] != '-') return false;
    unsigned parts[3] = {0, 0, 0};  // year, month, day
    for (int i = 0, part = 0; i < 10; ++i) {
        if (i == 4 || i == 7) {
            ++part;
        } else if (text[i] >= '0' && text[i] <= '9') {
            parts[part] = parts[part] * 10 + static_cast<unsigned>(text[i] - '0');
        } else {
            return false;
        }
    }
    const unsigned year = parts[0], month = parts[1], day = parts[2];
    if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
    const std::int64_t value = daysFromCivil(static_cast<int>(year), month, day);
    if (civilFromDays(value).day != day) return false;
    days = static_cast<std::uint64_t>(value);
    return true;
}

void applyDemo() {
    options.days = 30;
    options.lines = 20000;
    options.size = 0;
    options.urls = 300;
    options.clients = 2000;
}

const OptionRow* findOption(std::string_view name) {
    for (const OptionRow& row : kOptionRows)
        if (name == row.name) return &row;
    return nullptr;
}

// Applies the value of one option; false when it is not a good one.
bool applyValue(const OptionRow& row, const char* value) {
    switch (row.kind) {
        case OptionKind::Text:
            *row.text = value;
            return !row.text->empty();
        case OptionKind::Number:
        case OptionKind::Size: {
            std::uint64_t number = 0;
            if (!parseNumber(value, row.kind == OptionKind::Size, number)) return false;
            *row.number = number;
            return number >= row.lowest && number <= row.highest;
        }
        case OptionKind::Date:
            return parseDate(value, *row.number);
        case OptionKind::LineEnd:
            *row.text = value[0] == 'c' ? "\r\n" : "\n";
            return std::strcmp(value, "lf") == 0 || std::strcmp(value, "crlf") == 0;
        case OptionKind::Demo:
            applyDemo();
            return true;
        case OptionKind::Help:
            options.help = true;
            return true;
    }
    return false;
}

// Applies one "--name=value" argument; false (with a message) when it is not one.
bool applyArgument(const char* argument) {
    if (std::strncmp(argument, "--", 2) != 0) {
        std::fprintf(stderr, "%s: unexpected argument %s (see --help)\n", kProgramName, argument);
        return false;
    }
    const char* name = argument + 2;
    const char* equals = std::strchr(name, '=');
    const OptionRow* row = findOption(equals ? std::string_view(name, equals - name) : std::string_view(name));
    if (!row) {
        std::fprintf(stderr, "%s: unknown option %s (see --help)\n", kProgramName, argument);
        return false;
    }
    if ((row->value != nullptr) != (equals != nullptr)) {
        std::fprintf(stderr, "%s: %s %s\n", kProgramName, argument, row->value ? "needs a value" : "takes no value");
        return false;
    }
    if (!applyValue(*row, equals ? equals + 1 : "")) {
        std::fprintf(stderr, "%s: bad value in %s (see --help)\n", kProgramName, argument);
        return false;
    }
    if (row->cleared) *row->cleared = 0;
    return true;
}

// Checks what single options cannot: the choice of output and the host's length.
bool checkOptions() {
    if (options.out.empty() == options.single.empty()) {
        std::fprintf(stderr, "%s: give either --out=DIR or --single=FILE (see --help)\n", kProgramName);
        return false;
    }
    if (options.host.size() > kHostLimit || options.host.find_first_of(" \t\r\n") != std::string::npos) {
        std::fprintf(stderr, "%s: --host must be one word of at most %zu characters\n", kProgramName, kHostLimit);
        return false;
    }
    return true;
}

void printHelp() {
    std::printf("usage: %s --out=DIR | --single=FILE [--option=VALUE...]\n", kProgramName);
    std::printf("Writes synthetic W3C extended access logs.\n\n");
    for (const OptionRow& row : kOptionRows) {
        const std::string option = std::string("--") + row.name + (row.value ? std::string("=") + row.value : "");
        std::printf("  %-*s%s\n", kHelpColumn, option.c_str(), row.help);
    }
    std::printf("\nThe output is determined by the options alone.\n");
}

// ---------------------------------------------------------------------------
// Pseudo-random choices: splitmix64, so that a seed gives the same log on every
// platform and library. Two draws never share an expression whose order of
// evaluation is left to the compiler; each is a statement of its own.

std::uint64_t randomState;

std::uint64_t randomBits() {
    std::uint64_t z = (randomState += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// Uniform in [0, 1).
double randomUnit() { return static_cast<double>(randomBits() >> 11) * 0x1.0p-53; }

// Uniform in [0, n); n must be above 0.
std::uint32_t randomBelow(std::uint64_t n) {
    return static_cast<std::uint32_t>((static_cast<unsigned __int128>(randomBits()) * n) >> 64);
}

bool randomChance(double probability) { return randomUnit() < probability; }

double randomExponential(double mean) { return -mean * std::log(1.0 - randomUnit()); }

// exp of a normal variate: a size whose logarithm is normal around log(median).
double randomLogNormal(double median, double spread) {
    const double radius = std::sqrt(-2.0 * std::log(1.0 - randomUnit()));
    return median * std::exp(spread * radius * std::cos(6.283185307179586 * randomUnit()));
}

// 1 plus the number of further successes in a row, at most `limit`.
std::uint32_t randomRunLength(double continueChance, std::uint32_t limit) {
    std::uint32_t count = 1;
    while (count < limit && randomChance(continueChance)) ++count;
    return count;
}

template <typename T, std::size_t N>
const T& pick(const T (&items)[N]) {
    return items[randomBelow(N)];
}

double weightOf(double weight) { return weight; }

template <typename Row>
double weightOf(const Row& row) {
    return row.weight;
}

// A row drawn with a chance in proportion to its weight.
template <typename Row, std::size_t N>
std::size_t drawWeighted(const Row (&rows)[N]) {
    double total = 0;
    for (const Row& row : rows) total += weightOf(row);
    double target = randomUnit() * total;
    std::size_t chosen = 0;
    while (chosen + 1 < N && (target -= weightOf(rows[chosen])) >= 0) ++chosen;
    return chosen;
}

template <typename T>
void shuffleTail(std::vector<T>& items, std::size_t keep) {
    for (std::size_t i = items.size(); i > keep + 1; --i) std::swap(items[i - 1], items[keep + randomBelow(i - keep)]);
}

// Zipf-like popularity: rank r (from 0) is drawn with weight 1 / (r + 1)^exponent.
struct ZipfTable {
    std::vector<double> cumulative;  // running sum of the weights
};

void buildZipf(ZipfTable& table, std::size_t count, double exponent) {
    table.cumulative.resize(count);
    double sum = 0;
    for (std::size_t rank = 0; rank < count; ++rank) {
        sum += std::pow(static_cast<double>(rank + 1), -exponent);
        table.cumulative[rank] = sum;
    }
}

std::uint32_t drawZipf(const ZipfTable& table) {
    const double target = randomUnit() * table.cumulative.back();
    const auto above = std::upper_bound(table.cumulative.begin(), table.cumulative.end() - 1, target);
    return static_cast<std::uint32_t>(above - table.cumulative.begin());
}

// ---------------------------------------------------------------------------
// Fixed word lists and tables the site and its visitors are made of.

const char* const kWords[] = {
    "about",    "news",      "products",  "support",   "download", "forum",    "docs",    "gallery",  "contact",
    "services", "company",   "press",     "events",    "blog",     "faq",      "help",    "search",   "shop",
    "catalog",  "archive",   "reviews",   "articles",  "tools",    "software", "drivers", "manuals",  "partners",
    "careers",  "team",      "history",   "projects",  "photos",   "media",    "files",   "library",  "guides",
    "tips",     "tutorials", "community", "members",   "profile",  "register", "cart",    "order",    "pricing",
    "features", "specs",     "compare",   "install",   "update",   "release",  "notes",   "security", "privacy",
    "terms",    "sitemap",   "links",     "resources", "reports",  "data",     "stats",   "maps",     "travel",
    "weather",  "sports",    "music",     "video",     "games",    "books",    "science", "health",   "garden",
    "cooking",  "cars",      "home",      "office",    "network",  "server",   "mobile",  "desktop",  "cloud",
    "backup",   "email",     "linux",     "windows",   "printer",  "camera",   "router",  "firmware", "plugins",
    "themes",   "widgets",   "kitchen",   "bicycle",   "fishing",  "weekend",
};

const char* randomWord() { return pick(kWords); }

// `count` words joined by `glue`, drawn from the last word back.
std::string drawWords(int count, const char* glue) {
    std::string words = randomWord();
    for (int i = 1; i < count; ++i) words = std::string(randomWord()) + glue + words;
    return words;
}

std::string drawCode(std::string_view alphabet, int length) {
    std::string code;
    for (int i = 0; i < length; ++i) code += alphabet[randomBelow(alphabet.size())];
    return code;
}

// A User-Agent as the browser sends it, with its share among the browsers or
// among the robots.
struct AgentRow {
    double weight;
    const char* text;
};

const AgentRow kBrowserAgents[] = {
    {24, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/142.0.0.0 "
         "Safari/537.36"},
    {8, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/141.0.0.0 "
        "Safari/537.36"},
    {9, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/142.0.0.0 "
        "Safari/537.36 Edg/142.0.0.0"},
    {7, "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:145.0) Gecko/20100101 Firefox/145.0"},
    {1, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/141.0.0.0 "
        "Safari/537.36 OPR/124.0.0.0"},
    {0.5, "Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko"},
    {6, "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/142.0.0.0 "
        "Safari/537.36"},
    {5, "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.1 "
        "Safari/605.1.15"},
    {1, "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:145.0) Gecko/20100101 Firefox/145.0"},
    {2, "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/142.0.0.0 Safari/537.36"},
    {2, "Mozilla/5.0 (X11; Linux x86_64; rv:145.0) Gecko/20100101 Firefox/145.0"},
    {1, "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:144.0) Gecko/20100101 Firefox/144.0"},
    {12, "Mozilla/5.0 (iPhone; CPU iPhone OS 18_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.6 "
         "Mobile/15E148 Safari/604.1"},
    {5, "Mozilla/5.0 (iPhone; CPU iPhone OS 26_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.1 "
        "Mobile/15E148 Safari/604.1"},
    {2, "Mozilla/5.0 (iPad; CPU OS 18_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.6 "
        "Mobile/15E148 Safari/604.1"},
    {14, "Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/142.0.0.0 Mobile "
         "Safari/537.36"},
    {3, "Mozilla/5.0 (Linux; Android 14; SM-S921B) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/28.0 "
        "Chrome/130.0.0.0 Mobile Safari/537.36"},
    {1, "Mozilla/5.0 (Android 15; Mobile; rv:145.0) Gecko/145.0 Firefox/145.0"},
};

const AgentRow kRobotAgents[] = {
    {30, "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"},
    {10, "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/142.0.0.0 Mobile Safari/537.36 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"},
    {15, "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)"},
    {8, "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)"},
    {5, "Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)"},
    {8, "Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)"},
    {6, "Mozilla/5.0 (compatible; SemrushBot/7~bl; +http://www.semrush.com/bot.html)"},
    {3, "Mozilla/5.0 (compatible; DuckDuckBot-Https/1.1; https://duckduckgo.com/duckduckbot)"},
    {5, "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.2; +https://openai.com/gptbot)"},
    {3, "Mozilla/5.0 (compatible; MJ12bot/v1.4.8; http://mj12bot.com/)"},
    {3, "curl/8.14.1"},
    {2, "Wget/1.25.0"},
    {3, "python-requests/2.32.3"},
};
static_assert(std::size(kBrowserAgents) + std::size(kRobotAgents) <= 255, "a client names its agent in one byte");

// Outside sites that send visitors. Search engines add the visitor's query.
struct SearchEngineRow {
    const char* host;
    const char* queryStart;  // path up to the query text
    double weight;
};

const SearchEngineRow kSearchEngineRows[] = {
    {"www.google.com", "/search?q=", 40},  {"www.google.de", "/search?q=", 8},
    {"www.google.co.uk", "/search?q=", 6}, {"www.google.fr", "/search?q=", 4},
    {"www.google.ca", "/search?q=", 3},    {"www.google.com.au", "/search?q=", 2},
    {"www.google.nl", "/search?q=", 2},    {"www.bing.com", "/search?q=", 10},
    {"search.yahoo.com", "/search?p=", 4}, {"duckduckgo.com", "/?q=", 5},
    {"yandex.ru", "/search/?text=", 4},    {"www.baidu.com", "/s?wd=", 2},
    {"www.ecosia.org", "/search?q=", 2},   {"search.brave.com", "/search?q=", 2},
    {"www.qwant.com", "/?q=", 1},          {"www.startpage.com", "/do/search?q=", 1},
};

// How an outside site's linking page addresses look.
enum class PathStyle { Front, Forum, News, Blog, Wiki, Thread, Item, Short, Links };

struct KnownSiteRow {
    const char* host;
    PathStyle style;
};

const KnownSiteRow kKnownSiteRows[] = {
    {"www.reddit.com", PathStyle::Thread},     {"old.reddit.com", PathStyle::Thread},
    {"news.ycombinator.com", PathStyle::Item}, {"t.co", PathStyle::Short},
    {"www.facebook.com", PathStyle::Front},    {"l.facebook.com", PathStyle::Front},
    {"www.linkedin.com", PathStyle::Front},    {"en.wikipedia.org", PathStyle::Wiki},
    {"de.wikipedia.org", PathStyle::Wiki},     {"github.com", PathStyle::Links},
    {"stackoverflow.com", PathStyle::Item},    {"slashdot.org", PathStyle::News},
    {"www.heise.de", PathStyle::News},         {"www.theregister.com", PathStyle::News},
    {"www.bbc.co.uk", PathStyle::News},        {"lobste.rs", PathStyle::Item},
    {"www.youtube.com", PathStyle::Front},     {"medium.com", PathStyle::Blog},
};

// Parts of the names of the made-up outside sites.
const char* const kTopLevelDomains[] = {".com", ".net", ".org", ".de",   ".co.uk", ".fr", ".nl", ".ru",
                                        ".pl",  ".it",  ".es",  ".info", ".io",    ".ch", ".se"};
const char* const kForumEnds[] = {"forum", "board", "talk", "community"};
const char* const kNewsEnds[] = {"news", "times", "daily", "today", "weekly"};
const char* const kLinkEnds[] = {"links", "hub", "zone", "world", "planet", "central", "online"};

constexpr std::size_t kOutsideSiteCount = 300;       // search engines, known and made-up sites
constexpr std::size_t kExternalRefererCount = 3000;  // distinct outside linking pages
constexpr double kSearchRefererShare = 0.35;
constexpr std::size_t kQueryCount = 400;  // distinct "?…" tails of page URLs

// ---------------------------------------------------------------------------
// The site: its URLs, the assets of its pages, its visitors and who links to it.

enum class UrlKind : std::uint8_t { Page, Image, Archive, Text, Script };

// How the server answers a URL whoever asks.
enum class UrlFate : std::uint8_t { Served, Gone, Moved, Found, Forbidden };

struct UrlEntry {
    std::string path;
    UrlKind kind;
    UrlFate fate;
    bool dynamic;         // an .asp page: never "not modified", now and then a server error
    std::uint32_t bytes;  // body of a full answer
};

struct Client {
    char address[16];  // dotted IPv4, NUL-terminated
    std::uint8_t addressLength;
    std::uint8_t agent;  // row of site.agents
    bool robot;          // a crawler or a script: no assets, no referers
    bool hidesReferer;   // a browser set to send no referer
    bool http2;
};

struct Site {
    std::vector<UrlEntry> urls;
    std::vector<std::uint32_t> pages;                // urls that are pages, most popular first
    std::vector<std::uint32_t> downloads;            // archives and texts that visitors fetch, most popular first
    std::vector<std::uint32_t> images;               // pages' own images, for hotlinks from outside
    std::vector<std::uint32_t> shared;               // style sheets, scripts and images of every page
    std::vector<std::vector<std::uint32_t>> assets;  // per page: its own images and scripts
    std::uint32_t robotsTxt = 0;
    std::uint32_t favicon = 0;          // missing, as on many sites, and asked for all the same
    std::vector<std::string> queries;   // "?…" tails, with the '?'
    std::vector<std::string> referers;  // outside linking pages, most popular first
    std::vector<std::string> agents;    // kBrowserAgents then kRobotAgents, spaces as '+'
    std::vector<Client> clients;        // most active first
    ZipfTable pagePick, downloadPick, imagePick, refererPick, clientPick;
    std::size_t lineRoom = 0;  // bytes the longest possible line needs
};

Site site;

constexpr double kPageShare = 0.40;
constexpr double kImageShare = 0.42;
constexpr double kArchiveShare = 0.06;
constexpr double kTextShare = 0.06;  // the rest are style sheets and scripts
constexpr std::size_t kPagesPerDirectory = 12;
constexpr unsigned kDirectoryDepthLimit = 3;
constexpr int kDirectoryNameAttempts = 8;

// Body sizes of a kind of URL: log-normal around the median, held within bounds.
struct SizeShape {
    double median;
    double spread;
    double lowest;
    double highest;
};
constexpr SizeShape kFolderPageSize = {14000, 0.7, 900, 300000};  // a folder's default document
constexpr SizeShape kFilePageSize = {12000, 0.8, 600, 400000};
constexpr SizeShape kSharedImageSize = {3000, 0.8, 43, 40000};
constexpr SizeShape kImageSize = {9000, 1.1, 43, 2000000};
constexpr SizeShape kArchiveSize = {700000, 1.3, 2000, 80000000};
constexpr SizeShape kTextSize = {6000, 1.0, 100, 500000};
constexpr SizeShape kSharedScriptSize = {15000, 0.6, 800, 120000};
constexpr SizeShape kScriptSize = {12000, 0.9, 300, 400000};

constexpr double kRobotShare = 0.05;  // clients that are crawlers and scripts
constexpr double kHiddenRefererShare = 0.20;
constexpr double kHttp2Share = 0.35;

const char* const kSharedImagePaths[] = {"/images/logo.gif", "/images/spacer.gif", "/images/header.jpg",
                                         "/images/menu.png"};
const char* const kSharedScriptPaths[] = {"/css/site.css", "/js/site.js"};
constexpr std::size_t kSharedImageCount = std::size(kSharedImagePaths);
constexpr std::size_t kSharedScriptCount = std::size(kSharedScriptPaths);
constexpr std::size_t kLeastImages = kSharedImageCount + 2;  // the favicon and one of a page's own
constexpr std::size_t kLeastArchives = 1;
constexpr std::size_t kLeastTexts = 2;  // robots.txt and one more
static_assert(kUrlLowest * kPageShare > kLeastImages + kLeastArchives + kLeastTexts + kSharedScriptCount + 1,
              "the smallest site still has pages");

std::unordered_set<std::string> takenPaths;

// `stem` + `ending`, or with "-2", "-3" … before the ending when taken already.
std::string claimPath(const std::string& stem, const char* ending) {
    std::string path = stem + ending;
    for (unsigned suffix = 2; !takenPaths.insert(path).second; ++suffix)
        path = stem + "-" + std::to_string(suffix) + ending;
    return path;
}

// Adds a URL and gives its index.
std::uint32_t addUrl(const std::string& path, UrlKind kind, UrlFate fate, std::uint32_t bytes) {
    site.urls.push_back({path, kind, fate, path.ends_with(".asp"), bytes});
    return static_cast<std::uint32_t>(site.urls.size() - 1);
}

std::uint32_t drawBytes(const SizeShape& shape) {
    const double bytes = randomLogNormal(shape.median, shape.spread);
    return static_cast<std::uint32_t>(std::clamp(bytes, shape.lowest, shape.highest));
}

UrlFate drawFate(UrlKind kind) {
    const double roll = randomUnit();
    if (roll < 0.03) return UrlFate::Gone;
    if (kind == UrlKind::Page) {
        if (roll < 0.045) return UrlFate::Moved;
        if (roll < 0.055) return UrlFate::Found;
        if (roll < 0.06) return UrlFate::Forbidden;
    }
    return UrlFate::Served;
}

// Adds a URL named makeStem() + `ending`, its size and fate drawn first.
template <typename MakeStem>
std::uint32_t addDrawnUrl(UrlKind kind, const SizeShape& size, MakeStem makeStem, const char* ending) {
    const std::uint32_t bytes = drawBytes(size);
    const UrlFate fate = drawFate(kind);
    return addUrl(claimPath(makeStem(), ending), kind, fate, bytes);
}

// A file name: a word, two words, or a word and a number.
std::string drawName() {
    const double roll = randomUnit();
    std::string name = randomWord();
    if (roll < 0.3)
        name += std::string("-") + randomWord();
    else if (roll < 0.6)
        name += std::to_string(1 + randomBelow(99));
    return name;
}

std::vector<std::string> buildDirectories(std::size_t count) {
    std::vector<std::string> directories = {"/"};
    takenPaths.insert("/");
    std::vector<unsigned> depths = {0};
    while (directories.size() < count) {
        std::size_t parent = randomBelow(directories.size());
        while (depths[parent] >= kDirectoryDepthLimit) parent = randomBelow(directories.size());
        // A few more words before a taken name gets a number.
        std::string stem = directories[parent] + randomWord();
        for (int attempt = 0; attempt < kDirectoryNameAttempts && takenPaths.count(stem + "/") != 0; ++attempt)
            stem = directories[parent] + randomWord();
        directories.push_back(claimPath(stem, "/"));
        depths.push_back(depths[parent] + 1);
    }
    return directories;
}

// The folder part of a path, up to and including its last '/'.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Makes the site's URLs and the lists that visits draw from. Pages come first,
// so a page's index is also its row in site.assets; each image and script other
// than the shared ones belongs to one page, an image in that page's folder.
void buildUrls() {
    const std::size_t total = options.urls;
    auto shareOf = [total](double share, std::size_t lowest) {
        return std::max(lowest, static_cast<std::size_t>(static_cast<double>(total) * share));
    };
    const std::size_t images = shareOf(kImageShare, kLeastImages);
    const std::size_t archives = shareOf(kArchiveShare, kLeastArchives);
    const std::size_t texts = shareOf(kTextShare, kLeastTexts);
    const std::size_t scripts = shareOf(1 - kPageShare - kImageShare - kArchiveShare - kTextShare, kSharedScriptCount);
    const std::size_t pages = total - images - archives - texts - scripts;
    const std::vector<std::string> directories = buildDirectories(std::max<std::size_t>(1, pages / kPagesPerDirectory));
    auto anyDirectory = [&] { return directories[randomBelow(directories.size())]; };
    auto inAnyDirectory = [&] {
        const std::string name = drawName();
        return anyDirectory() + name;
    };
    auto anyPage = [pages] { return static_cast<std::uint32_t>(randomBelow(pages)); };
    site.assets.resize(pages);

    // Pages: the directories themselves (their default document), then files.
    for (std::size_t i = 0; i < directories.size(); ++i) {
        const UrlFate fate = i == 0 ? UrlFate::Served : drawFate(UrlKind::Page);
        site.pages.push_back(addUrl(directories[i], UrlKind::Page, fate, drawBytes(kFolderPageSize)));
    }
    for (std::size_t i = directories.size(); i < pages; ++i) {
        const double roll = randomUnit();
        const char* ending = roll < 0.35 ? ".htm" : roll < 0.65 ? ".html" : ".asp";
        site.pages.push_back(addDrawnUrl(UrlKind::Page, kFilePageSize, inAnyDirectory, ending));
    }
    for (const char* path : kSharedImagePaths)
        site.shared.push_back(
            addUrl(claimPath(path, ""), UrlKind::Image, UrlFate::Served, drawBytes(kSharedImageSize)));
    site.favicon = addUrl(claimPath("/favicon", ".ico"), UrlKind::Image, UrlFate::Gone, 0);
    for (std::size_t i = kSharedImageCount + 1; i < images; ++i) {
        const double roll = randomUnit();
        const char* ending = roll < 0.4 ? ".gif" : roll < 0.8 ? ".jpg" : ".png";
        const std::uint32_t owner = anyPage();
        const std::string folder = folderOf(site.urls[owner].path) + "images/";
        const std::uint32_t image = addDrawnUrl(
            UrlKind::Image, kImageSize, [&] { return folder + drawName(); }, ending);
        site.assets[owner].push_back(image);
        site.images.push_back(image);
    }
    for (std::size_t i = 0; i < archives; ++i) {
        const std::string folder = randomChance(0.5) ? std::string("/download/") : anyDirectory() + "files/";
        const unsigned minor = randomBelow(10);
        const std::string version = std::to_string(1 + randomBelow(4)) + "." + std::to_string(minor);
        site.downloads.push_back(addDrawnUrl(
            UrlKind::Archive, kArchiveSize, [&] { return folder + drawName() + "-" + version; }, ".zip"));
    }
    site.robotsTxt = addUrl(claimPath("/robots", ".txt"), UrlKind::Text, UrlFate::Served, 180 + randomBelow(400));
    for (std::size_t i = 1; i < texts; ++i)
        site.downloads.push_back(addDrawnUrl(UrlKind::Text, kTextSize, inAnyDirectory, ".txt"));
    for (const char* path : kSharedScriptPaths)
        site.shared.push_back(
            addUrl(claimPath(path, ""), UrlKind::Script, UrlFate::Served, drawBytes(kSharedScriptSize)));
    for (std::size_t i = kSharedScriptCount; i < scripts; ++i) {
        const bool css = randomChance(0.45);
        const std::string folder = css ? "/css/" : "/js/";
        const std::uint32_t owner = anyPage();
        site.assets[owner].push_back(addDrawnUrl(
            UrlKind::Script, kScriptSize, [&] { return folder + drawName(); }, css ? ".css" : ".js"));
    }
    takenPaths.clear();

    // Popularity follows the list order; the home page stays the most popular.
    shuffleTail(site.pages, 1);
    shuffleTail(site.downloads, 0);
    shuffleTail(site.images, 0);
    buildZipf(site.pagePick, site.pages.size(), 1.0);
    buildZipf(site.downloadPick, site.downloads.size(), 1.0);
    buildZipf(site.imagePick, site.images.size(), 1.0);
}

// A "?…" tail of a page URL.
std::string drawQuery() {
    const unsigned roll = randomBelow(6);
    const std::string number = std::to_string(1 + randomBelow(9999));
    const std::string word = randomWord();
    switch (roll) {
        case 0:
            return "?id=" + number;
        case 1:
            return "?page=" + std::to_string(2 + randomBelow(30));
        case 2:
            return "?cat=" + word + "&sort=" + (randomChance(0.5) ? "date" : "name");
        case 3:
            return "?s=" + word + "+" + randomWord();
        case 4:
            return "?id=" + number + "&lang=" + (randomChance(0.5) ? "en" : "de");
        default:
            return "?utm_source=" + word + "&utm_medium=email";
    }
}

struct OutsideSite {
    std::string origin;  // scheme and host
    PathStyle style;
};

std::vector<OutsideSite> buildOutsideSites() {
    std::vector<OutsideSite> sites;
    for (const KnownSiteRow& row : kKnownSiteRows) sites.push_back({std::string("https://") + row.host, row.style});
    while (sites.size() + std::size(kSearchEngineRows) < kOutsideSiteCount) {
        const std::string tld = pick(kTopLevelDomains);
        // Older small sites still answer without TLS.
        const std::string scheme = randomChance(0.4) ? "http://" : "https://";
        const std::string word = randomWord();
        switch (randomBelow(4)) {
            case 0:
                sites.push_back(
                    {scheme + (randomChance(0.5) ? "forum." + word : "www." + word + pick(kForumEnds)) + tld,
                     PathStyle::Forum});
                break;
            case 1:
                sites.push_back({scheme + "www." + word + pick(kNewsEnds) + tld, PathStyle::News});
                break;
            case 2:
                sites.push_back(
                    {scheme + (randomChance(0.5) ? word + randomWord() + ".blogspot.com" : "blog." + word + tld),
                     PathStyle::Blog});
                break;
            default:
                sites.push_back({scheme + "www." + word + pick(kLinkEnds) + tld, PathStyle::Links});
                break;
        }
    }
    return sites;
}

// A linking page on an outside site, in that site's style.
std::string drawOutsidePath(PathStyle style, const CivilDate& around) {
    const std::string number = std::to_string(1000 + randomBelow(899000));
    const unsigned month = 1 + randomBelow(around.month);
    const std::string folder =
        "/" + std::to_string(around.year) + (month < 10 ? "/0" : "/") + std::to_string(month) + "/";
    switch (style) {
        case PathStyle::Front:
            return "/";
        case PathStyle::Forum:
            return (randomChance(0.5) ? "/viewtopic.php?t=" : "/showthread.php?t=") + number;
        case PathStyle::News:
            return randomChance(0.6) ? folder + drawWords(3, "-") + ".html" : "/article/" + number;
        case PathStyle::Blog:
            return folder + drawWords(2, "-") + "/";
        case PathStyle::Wiki: {
            std::string title = randomWord();
            title[0] = static_cast<char>(title[0] - 'a' + 'A');
            return "/wiki/" + title;
        }
        case PathStyle::Thread: {
            const std::string id = drawCode("abcdefghijklmnopqrstuvwxyz0123456789", 6);
            const std::string title = drawWords(2, "_");
            return "/r/" + std::string(randomWord()) + "/comments/" + id + "/" + title + "/";
        }
        case PathStyle::Item:
            return "/item?id=" + number;
        case PathStyle::Short:
            return "/" + drawCode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 10);
        case PathStyle::Links:
            return randomChance(0.4) ? "/" : randomChance(0.5) ? "/links.html" : "/" + std::string(randomWord()) + "/";
    }
    return "/";
}

void buildReferers() {
    const std::vector<OutsideSite> sites = buildOutsideSites();
    ZipfTable sitePick;
    buildZipf(sitePick, sites.size(), 0.8);
    const CivilDate around = civilFromDays(static_cast<std::int64_t>(options.start));
    for (std::size_t i = 0; i < kExternalRefererCount; ++i) {
        if (randomChance(kSearchRefererShare)) {
            const SearchEngineRow& engine = kSearchEngineRows[drawWeighted(kSearchEngineRows)];
            std::string query = randomWord();
            for (std::uint32_t words = randomRunLength(0.55, 4); words > 1; --words)
                query += std::string("+") + randomWord();
            site.referers.push_back(std::string("https://") + engine.host + engine.queryStart + query);
            continue;
        }
        const OutsideSite& outside = sites[drawZipf(sitePick)];
        site.referers.push_back(outside.origin + drawOutsidePath(outside.style, around));
    }
    buildZipf(site.refererPick, site.referers.size(), 0.9);
}

// Public-looking IPv4 addresses: a bijection of the index keeps them distinct;
// private, loopback, link-local, documentation and multicast ranges are skipped.
bool isPublicAddress(std::uint32_t address) {
    const unsigned a = address >> 24, b = (address >> 16) & 0xFF, c = (address >> 8) & 0xFF;
    return a != 0 && a != 10 && a != 127 && a < 224 && !(a == 100 && b >= 64 && b < 128) && !(a == 169 && b == 254) &&
           !(a == 172 && b >= 16 && b < 32) && !(a == 192 && b == 168) && !(a == 192 && b == 0 && c == 2) &&
           !(a == 198 && (b == 18 || b == 19)) && (address & 0xFF) != 0 && (address & 0xFF) != 255;
}

void buildClients() {
    for (std::span<const AgentRow> rows :
         {std::span<const AgentRow>(kBrowserAgents), std::span<const AgentRow>(kRobotAgents)})
        for (const AgentRow& row : rows) {
            std::string agent = row.text;
            std::replace(agent.begin(), agent.end(), ' ', '+');
            site.agents.push_back(agent);
        }
    const std::uint32_t key = static_cast<std::uint32_t>(randomBits());
    site.clients.reserve(options.clients);
    for (std::uint32_t index = 0; site.clients.size() < options.clients; ++index) {
        std::uint32_t address = (index ^ key) * 0x9E3779B1u;
        address ^= address >> 16;
        address *= 0x85EBCA6Bu;
        address ^= address >> 13;
        if (!isPublicAddress(address)) continue;
        Client client{};
        client.addressLength =
            static_cast<std::uint8_t>(std::snprintf(client.address, sizeof client.address, "%u.%u.%u.%u", address >> 24,
                                                    (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF));
        client.robot = randomChance(kRobotShare);
        client.agent = static_cast<std::uint8_t>(client.robot ? std::size(kBrowserAgents) + drawWeighted(kRobotAgents)
                                                              : drawWeighted(kBrowserAgents));
        client.hidesReferer = client.robot || randomChance(kHiddenRefererShare);
        client.http2 = !client.robot && randomChance(kHttp2Share);
        site.clients.push_back(client);
    }
    buildZipf(site.clientPick, site.clients.size(), 0.8);
}

std::size_t longest(const std::vector<std::string>& texts) {
    std::size_t length = 0;
    for (const std::string& text : texts) length = std::max(length, text.size());
    return length;
}

constexpr std::size_t kFixedFieldsRoom = 512;  // the fields of a line other than texts, numbers of up to 20 digits

// Room for the longest line the tables allow: the longest URL twice (requested
// and as an internal referer), host twice, the longest agent and outside referer.
std::size_t measureLineRoom() {
    std::size_t url = 0;
    for (const UrlEntry& entry : site.urls) url = std::max(url, entry.path.size());
    url += longest(site.queries);
    return kFixedFieldsRoom + 2 * (url + options.host.size()) + longest(site.agents) + longest(site.referers);
}

void buildSite() {
    randomState = options.seed;
    buildUrls();
    for (std::size_t i = 0; i < kQueryCount; ++i) site.queries.push_back(drawQuery());
    buildReferers();
    buildClients();
    site.lineRoom = measureLineRoom();
}

// ---------------------------------------------------------------------------
// One day's lines: written as the visits unfold, then put in time order.

struct LineRef {
    std::uint32_t second;  // time of day
    std::uint32_t length;
    std::uint64_t offset;  // into DayLog::text
};

struct DayLog {
    char date[11];           // yyyy-mm-dd of the day, NUL-terminated
    std::vector<char> text;  // the day's lines in the order they were made, in text[0, used)
    std::size_t used = 0;
    std::vector<LineRef> lines;
    std::uint64_t lineBudget = 0;  // lines the day may still take
    std::uint64_t byteBudget = 0;  // bytes the day may still take
    bool full = false;             // a line did not fit: the day is done
};

DayLog dayLog;

char* put(char* at, std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) at = std::copy(text.begin(), text.end(), at);
    return at;
}

constexpr std::size_t kClockLength = 8;  // "hh:mm:ss"

char* putClock(char* at, std::uint32_t second) {
    const unsigned parts[3] = {second / 3600, second / 60 % 60, second % 60};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) *at++ = ':';
        *at++ = static_cast<char>('0' + parts[i] / 10);
        *at++ = static_cast<char>('0' + parts[i] % 10);
    }
    return at;
}

enum class RefererKind : std::uint8_t { None, Outside, Inside };

struct Referer {
    RefererKind kind;
    std::uint32_t index;  // Outside: row of site.referers; Inside: the page's URL
    std::uint32_t query;  // Inside: 1 + row of site.queries, 0 for none
};

constexpr Referer kNoReferer = {RefererKind::None, 0, 0};

Referer refererFrom(const Client& client, std::uint32_t page, std::uint32_t query) {
    return client.hidesReferer ? kNoReferer : Referer{RefererKind::Inside, page, query};
}

// 1 + row of site.queries as text; 0 is no query.
std::string_view queryText(std::uint32_t query) { return query ? site.queries[query - 1] : std::string_view(); }

// The referer field in up to four pieces.
using RefererText = std::array<std::string_view, 4>;

RefererText refererText(Referer referer) {
    switch (referer.kind) {
        case RefererKind::None:
            return {"-"};
        case RefererKind::Outside:
            return {site.referers[referer.index]};
        case RefererKind::Inside:
            return {"http://", options.host, site.urls[referer.index].path, queryText(referer.query)};
    }
    return {};
}

// Appends one request line unless the day is over or full.
void emitHit(std::uint32_t second, const Client& client, const char* method, std::uint32_t url, std::uint32_t query,
             int status, std::uint64_t bytes, Referer referer) {
    if (dayLog.full || second >= kSecondsPerDay) return;
    if (dayLog.text.size() - dayLog.used < site.lineRoom) dayLog.text.resize(dayLog.text.size() * 2 + site.lineRoom);
    const UrlEntry& entry = site.urls[url];
    const std::string& agent = site.agents[client.agent];
    const RefererText from = refererText(referer);
    std::size_t refererLength = 0;
    for (std::string_view piece : from) refererLength += piece.size();
    const std::uint64_t requestBytes = 160 + entry.path.size() + agent.size() + refererLength + randomBelow(420);
    std::uint64_t taken = randomBelow(status == 200 ? 60 : 15);
    if (status == 200) taken += bytes / (40 + randomBelow(3000));

    char* const line = dayLog.text.data() + dayLog.used;
    char* at = put(line, {{dayLog.date, 10}, " "});
    at = putClock(at, second);
    at = put(at, {" ",
                  {client.address, client.addressLength},
                  " - ",
                  kServerAddress,
                  " ",
                  method,
                  " ",
                  entry.path,
                  queryText(query),
                  " ",
                  kServerPort});
    for (const std::uint64_t number : {static_cast<std::uint64_t>(status), bytes, requestBytes, taken}) {
        *at++ = ' ';
        at = std::to_chars(at, at + kDigitsLimit, number).ptr;
    }
    at = put(at, {client.http2 ? " HTTP/2 " : " HTTP/1.1 ", options.host, " ", agent, " ", from[0], from[1], from[2],
                  from[3], options.lineEnd});

    const std::size_t length = static_cast<std::size_t>(at - line);
    if (dayLog.lines.size() >= dayLog.lineBudget || length > dayLog.byteBudget) {
        dayLog.full = true;
        return;
    }
    dayLog.lines.push_back({second, static_cast<std::uint32_t>(length), dayLog.used});
    dayLog.used += length;
    dayLog.byteBudget -= length;
}

// ---------------------------------------------------------------------------
// Visits: a browser reads a few pages and fetches what they show; a crawler
// walks pages without their images and without referers.

constexpr double kOutsideEntryShare = 0.62;    // visits that arrive by a link, of those whose browser tells
constexpr double kHotlinkShare = 0.05;         // of those: an image shown on the outside page alone
constexpr double kDirectDownloadShare = 0.07;  // visits that fetch one file and leave
constexpr double kMorePagesChance = 0.7;       // after each page, chance of one more
constexpr std::uint32_t kVisitPageLimit = 40;
constexpr double kThinkSeconds = 40;           // mean pause between pages
constexpr std::uint32_t kAssetDelayLimit = 3;  // seconds after the page by which its assets arrive
constexpr double kReturningShare = 0.30;       // visits whose browser holds the site in its cache
constexpr double kCachedAssetChance = 0.65;    // of those: an asset answered "not modified"
constexpr double kCachedPageChance = 0.3;      // of those: a static page answered "not modified"
constexpr double kFaviconChance = 0.5;         // first page of a new visitor: the browser looks for an icon
constexpr double kQueryShare = 0.13;           // browser page hits logged with a query: about a tenth of all
constexpr double kPostShare = 0.04;            // dynamic pages reached from the site that post a form
constexpr double kDownloadChance = 0.05;       // a page view followed by a download
constexpr double kServerErrorChance = 0.005;   // dynamic pages that fail
constexpr double kPartialDownloadChance = 0.06;
constexpr double kRobotsTxtChance = 0.4;
constexpr double kRobotMorePagesChance = 0.95;
constexpr std::uint32_t kRobotPageLimit = 300;
constexpr std::uint32_t kRobotPauseLimit = 30;  // seconds
constexpr double kHeadShare = 0.05;             // robot requests sent as HEAD
constexpr double kRobotPopularShare = 0.5;      // robot requests led by popularity; the rest crawl evenly
constexpr double kRobotNotModifiedChance = 0.1;

// Relative traffic of each hour of the day: quiet at night, a morning and an
// afternoon peak, and a smaller evening one.
constexpr double kHourWeights[24] = {3.0, 2.0, 1.4, 1.0, 0.9, 1.1, 1.8, 3.0, 4.6, 5.8, 6.4, 6.6,
                                     6.0, 6.2, 6.5, 6.4, 6.0, 5.4, 4.9, 5.0, 5.4, 5.3, 4.6, 3.8};

int answerStatus(const UrlEntry& entry, double notModifiedChance) {
    switch (entry.fate) {
        case UrlFate::Gone:
            return 404;
        case UrlFate::Moved:
            return 301;
        case UrlFate::Found:
            return 302;
        case UrlFate::Forbidden:
            return 403;
        case UrlFate::Served:
            break;
    }
    if (entry.dynamic) return randomChance(kServerErrorChance) ? 500 : 200;
    return randomChance(notModifiedChance) ? 304 : 200;
}

// Bytes sent for an answer, headers included.
std::uint64_t answerBytes(const UrlEntry& entry, int status, const char* method) {
    const std::uint64_t headers = 180 + randomBelow(140);
    switch (status) {
        case 200:
            if (method[0] == 'H') return headers;
            if (entry.kind == UrlKind::Archive && randomChance(kPartialDownloadChance))
                return headers + randomBelow(entry.bytes);
            return headers + entry.bytes;
        case 304:
            return 140 + randomBelow(90);
        case 301:
        case 302:
            return 150 + entry.path.size() + randomBelow(60);
        case 403:
            return 1233;
        case 404:
            return 1245;
        default:
            return 1208;
    }
}

struct PageView {
    std::uint32_t page;
    std::uint32_t query;  // 1 + row of site.queries, 0 for none
};

// Asks for a URL and logs the answer; gives its status.
int request(const Client& client, std::uint32_t second, const char* method, PageView view, Referer referer,
            double notModifiedChance) {
    const UrlEntry& entry = site.urls[view.page];
    const int status = answerStatus(entry, notModifiedChance);
    emitHit(second, client, method, view.page, view.query, status, answerBytes(entry, status, method), referer);
    return status;
}

void fetchFile(const Client& client, std::uint32_t second, std::uint32_t url, Referer referer,
               double notModifiedChance) {
    request(client, second, "GET", {url, 0}, referer, notModifiedChance);
}

// One page hit with what follows it: the redirect's target, or the page's
// assets and perhaps a download. Gives the page the visitor ends up on.
PageView viewPage(const Client& client, std::uint32_t second, PageView view, Referer from, bool firstPage,
                  bool returning) {
    const bool post = site.urls[view.page].dynamic && from.kind == RefererKind::Inside && randomChance(kPostShare);
    const int status = request(client, second, post ? "POST" : "GET", view, from, returning ? kCachedPageChance : 0);
    if (status == 301 || status == 302) {
        std::uint32_t target = site.pages[drawZipf(site.pagePick)];
        if (site.urls[target].fate != UrlFate::Served) target = site.pages[0];
        return viewPage(client, second, {target, 0}, from, firstPage, returning);
    }
    if (status != 200 && status != 304) return view;
    const Referer self = refererFrom(client, view.page, view.query);
    const double cached = returning ? kCachedAssetChance : 0;
    auto fetchAsset = [&](std::uint32_t asset, Referer referer, double chance) {
        fetchFile(client, second + randomBelow(kAssetDelayLimit), asset, referer, chance);
    };
    if (firstPage) {
        for (std::uint32_t asset : site.shared) fetchAsset(asset, self, cached);
        if (!returning && randomChance(kFaviconChance)) fetchAsset(site.favicon, kNoReferer, 0);
    }
    for (std::uint32_t asset : site.assets[view.page]) fetchAsset(asset, self, cached);
    if (randomChance(kDownloadChance)) {
        const std::uint32_t download = site.downloads[drawZipf(site.downloadPick)];
        fetchFile(client, second + 5 + randomBelow(30), download, self, 0);
    }
    return view;
}

void visitAsBrowser(const Client& client, std::uint32_t second) {
    Referer from = kNoReferer;
    if (!client.hidesReferer && randomChance(kOutsideEntryShare))
        from = {RefererKind::Outside, drawZipf(site.refererPick), 0};
    const double entry = randomUnit();
    if (from.kind == RefererKind::Outside && entry < kHotlinkShare) {
        fetchFile(client, second, site.images[drawZipf(site.imagePick)], from, 0);
        return;
    }
    if (entry < kHotlinkShare + kDirectDownloadShare) {
        fetchFile(client, second, site.downloads[drawZipf(site.downloadPick)], from, 0);
        return;
    }
    const bool returning = randomChance(kReturningShare);
    const std::uint32_t pages = randomRunLength(kMorePagesChance, kVisitPageLimit);
    for (std::uint32_t i = 0; i < pages; ++i) {
        const std::uint32_t query = randomChance(kQueryShare) ? 1 + randomBelow(site.queries.size()) : 0;
        const PageView shown =
            viewPage(client, second, {site.pages[drawZipf(site.pagePick)], query}, from, i == 0, returning);
        from = refererFrom(client, shown.page, shown.query);
        second += 3 + static_cast<std::uint32_t>(randomExponential(kThinkSeconds));
    }
}

void visitAsRobot(const Client& client, std::uint32_t second) {
    if (randomChance(kRobotsTxtChance)) {
        fetchFile(client, second, site.robotsTxt, kNoReferer, 0);
        second += 1 + randomBelow(kRobotPauseLimit);
    }
    const std::uint32_t pages = randomRunLength(kRobotMorePagesChance, kRobotPageLimit);
    for (std::uint32_t i = 0; i < pages; ++i) {
        const std::uint32_t page = randomChance(kRobotPopularShare) ? site.pages[drawZipf(site.pagePick)]
                                                                    : site.pages[randomBelow(site.pages.size())];
        const char* method = randomChance(kHeadShare) ? "HEAD" : "GET";
        request(client, second, method, {page, 0}, kNoReferer, kRobotNotModifiedChance);
        second += 1 + randomBelow(kRobotPauseLimit);
    }
}

// Fills the day with visits until its budget is spent.
void generateDay(std::int64_t day, std::uint64_t lineBudget, std::uint64_t byteBudget) {
    formatDate(day, dayLog.date);
    dayLog.used = 0;
    dayLog.lines.clear();
    dayLog.lineBudget = lineBudget;
    dayLog.byteBudget = byteBudget;
    dayLog.full = lineBudget == 0 || byteBudget == 0;
    while (!dayLog.full) {
        const Client& client = site.clients[drawZipf(site.clientPick)];
        if (client.robot) {
            visitAsRobot(client, randomBelow(kSecondsPerDay));
        } else {
            const auto hour = static_cast<std::uint32_t>(drawWeighted(kHourWeights));
            visitAsBrowser(client, hour * 3600 + randomBelow(3600));
        }
    }
}

// Relative traffic of each day: fewer visitors at the weekend, a slow growth,
// some noise and now and then a day when the site is mentioned somewhere.
std::vector<double> drawDayWeights() {
    constexpr double kWeekdayWeights[7] = {0.72, 1.0, 1.04, 1.02, 1.0, 0.93, 0.70};
    std::vector<double> weights;
    for (std::uint64_t i = 0; i < options.days; ++i) {
        double weight = kWeekdayWeights[weekdayOf(static_cast<std::int64_t>(options.start + i))];
        weight *= (1 + 0.004 * static_cast<double>(i)) * (0.88 + 0.24 * randomUnit());
        if (randomChance(0.05)) weight *= 1.6;
        weights.push_back(weight);
    }
    return weights;
}

// ---------------------------------------------------------------------------
// Output, through a large stdio buffer.

constexpr std::size_t kOutputBufferBytes = std::size_t(8) << 20;

char outputBuffer[kOutputBufferBytes];

struct Output {
    std::FILE* file = nullptr;
    std::string path;
    bool headerWritten = false;    // the current file has its "#" lines
    std::uint64_t totalBytes = 0;  // over all files
    std::uint64_t totalLines = 0;
    std::uint64_t files = 0;
};

Output output;

void writeOutput(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), output.file);
    output.totalBytes += bytes.size();
}

bool openOutput(const std::string& path) {
    output.file = std::fopen(path.c_str(), "wb");
    output.path = path;
    output.headerWritten = false;
    if (!output.file) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", kProgramName, path.c_str(), std::strerror(errno));
        return false;
    }
    std::setvbuf(output.file, outputBuffer, _IOFBF, kOutputBufferBytes);
    ++output.files;
    return true;
}

bool closeOutput() {
    const bool failed = std::ferror(output.file) != 0;
    const bool closed = std::fclose(output.file) == 0;
    output.file = nullptr;
    if (failed || !closed) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgramName, output.path.c_str());
        return false;
    }
    return true;
}

std::string formatHeader(const char* date, std::uint32_t second) {
    char clock[kClockLength + 1];
    *putClock(clock, second) = '\0';
    const std::string& end = options.lineEnd;
    return std::string("#Software: ") + kProgramName + end + "#Version: 1.0" + end + "#Date: " + date + " " + clock +
           end + "#Fields: " + kFieldList + end;
}

void writeHeader(const char* date, std::uint32_t second) {
    writeOutput(formatHeader(date, second));
    output.headerWritten = true;
}

// Writes the day's lines in time order; lines of the same second keep the order
// in which they were made, so a page comes before its images.
void writeDay() {
    if (dayLog.lines.empty()) return;
    std::vector<std::uint32_t> firstOfSecond(kSecondsPerDay + 1, 0);
    for (const LineRef& line : dayLog.lines) ++firstOfSecond[line.second + 1];
    for (std::uint32_t second = 0; second < kSecondsPerDay; ++second)
        firstOfSecond[second + 1] += firstOfSecond[second];
    std::vector<std::uint32_t> order(dayLog.lines.size());
    for (std::uint32_t i = 0; i < dayLog.lines.size(); ++i) order[firstOfSecond[dayLog.lines[i].second]++] = i;
    if (!output.headerWritten) writeHeader(dayLog.date, dayLog.lines[order[0]].second);
    for (std::uint32_t i : order) writeOutput({dayLog.text.data() + dayLog.lines[i].offset, dayLog.lines[i].length});
    output.totalLines += dayLog.lines.size();
}

// What `done` leaves of `target`.
std::uint64_t remaining(std::uint64_t target, std::uint64_t done) { return target > done ? target - done : 0; }

bool writeLogs() {
    const bool daily = options.single.empty();
    if (daily) {
        std::error_code error;
        std::filesystem::create_directories(options.out, error);
        if (error) {
            std::fprintf(stderr, "%s: cannot create %s: %s\n", kProgramName, options.out.c_str(),
                         error.message().c_str());
            return false;
        }
    } else if (!openOutput(options.single)) {
        return false;
    }
    const std::size_t headerBytes = formatHeader("1970-01-01", 0).size();
    const std::vector<double> weights = drawDayWeights();
    double weightTotal = 0;
    for (double weight : weights) weightTotal += weight;

    // Each day takes what its share of the running total leaves, so rounding
    // never adds up and the totals come out as asked.
    double weightSoFar = 0;
    bool written = true;
    for (std::uint64_t i = 0; i < options.days && written; ++i) {
        weightSoFar += weights[i];
        const double share = i + 1 == options.days ? 1.0 : weightSoFar / weightTotal;
        auto shareOf = [share](std::uint64_t total) {
            return static_cast<std::uint64_t>(std::llround(share * static_cast<double>(total)));
        };
        std::uint64_t lineBudget = UINT64_MAX, byteBudget = UINT64_MAX;
        if (options.lines != 0)
            lineBudget = remaining(shareOf(options.lines), output.totalLines);
        else
            byteBudget = remaining(shareOf(options.size),
                                   output.totalBytes + (daily || !output.headerWritten ? headerBytes : 0));
        generateDay(static_cast<std::int64_t>(options.start + i), lineBudget, byteBudget);
        if (!daily) {
            writeDay();
        } else if (!dayLog.lines.empty()) {
            char name[13];  // exYYMMDD.log
            std::snprintf(name, sizeof name, "ex%.2s%.2s%.2s.log", dayLog.date + 2, dayLog.date + 5, dayLog.date + 8);
            written = openOutput(options.out + "/" + name);
            if (written) {
                writeDay();
                written = closeOutput();
            }
        }
    }
    if (daily) return written;
    if (!output.headerWritten) {
        char date[11];
        formatDate(static_cast<std::int64_t>(options.start), date);
        writeHeader(date, 0);
    }
    return closeOutput() && written;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!applyArgument(argv[i])) return 2;
    if (options.help) {
        printHelp();
        return 0;
    }
    if (!checkOptions()) return 2;
    buildSite();
    if (!writeLogs()) return 1;
    std::printf("%llu lines, %llu bytes, %llu file%s\n", static_cast<unsigned long long>(output.totalLines),
                static_cast<unsigned long long>(output.totalBytes), static_cast<unsigned long long>(output.files),
                output.files == 1 ? "" : "s");
    return 0;
}
