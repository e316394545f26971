// quorvane-passwd: reads a password from standard input (its first line) and
// prints the password hash string to paste into the settings file as
// AdminPassword or GuestPassword, e.g.
//   printf '%s' 'secret' | quorvane-passwd
// It takes no arguments but --help.
#include <sodium.h>

#include <cstdio>
#include <cstring>

namespace {
constexpr int kPasswordLimit = 255;  // the longest password the program compares

const char* const kUsage =
    "usage: quorvane-passwd < FILE, or: printf '%s' PASSWORD | quorvane-passwd\n"
    "  reads the password from the first line of standard input and prints its hash\n"
    "  for AdminPassword or GuestPassword in the settings file\n";
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The password never comes as an argument, where other users would see it.
    if (argc > 1) {
        std::fprintf(stderr, "quorvane-passwd: unknown argument %s\n%s", argv[1], kUsage);
        return 2;
    }
    if (sodium_init() < 0) {
        std::fputs("quorvane-passwd: the random source is not available\n", stderr);
        return 1;
    }
    char password[kPasswordLimit + 2] = "";
    if (!std::fgets(password, sizeof password, stdin)) password[0] = '\0';
    std::size_t length = std::strcspn(password, "\r\n");
    password[length] = '\0';
    if (length == 0) {
        std::fputs("quorvane-passwd: empty password; type it on standard input\n", stderr);
        return 1;
    }
    if (length > kPasswordLimit) {
        std::fputs("quorvane-passwd: a password holds at most 255 characters\n", stderr);
        return 1;
    }
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password, length, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        std::fputs("quorvane-passwd: not enough memory to hash the password\n", stderr);
        return 1;
    }
    sodium_memzero(password, sizeof password);
    std::printf("%s\n", hash);
    return 0;
}
