// libFuzzer target for the password scrambler: any string of up to 64 bytes keeps its length,
// gains no zero byte, scrambles the same way every time and in whatever letter case it is typed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "password/password.h"

namespace {

[[noreturn]] void broken(const char *what, const std::string &in) {
    std::fprintf(stderr, "scrambler property broken: %s; input (%zu bytes):", what, in.size());
    for (unsigned char c : in) std::fprintf(stderr, " %02X", c);
    std::fputc('\n', stderr);
    std::abort();
}

// A heap copy of exactly the string and its terminator, so that a read or write past the
// terminator lands outside the allocation and the address checker reports it.
std::unique_ptr<char[]> exact_copy(const std::string &s) {
    auto p = std::make_unique<char[]>(s.size() + 1);
    std::memcpy(p.get(), s.c_str(), s.size() + 1);
    return p;
}

std::string convert(const std::string &s) {
    auto buf = exact_copy(s);
    ConvertString(buf.get());
    if (buf[s.size()] != 0) broken("the terminator was overwritten", s);
    return std::string(buf.get(), s.size());
}

// The letters a to z with their case swapped where the mask byte says so; nothing else moves.
std::string flip_ascii_case(const std::string &s, const std::string &mask) {
    std::string out = s;
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = out[i];
        bool flip = !mask.empty() && (static_cast<unsigned char>(mask[i % mask.size()]) & 1);
        if (flip && c >= 'a' && c <= 'z')
            out[i] = static_cast<char>(c - 0x20);
        else if (flip && c >= 'A' && c <= 'Z')
            out[i] = static_cast<char>(c + 0x20);
    }
    return out;
}

}  // namespace

// The scrambler's file also holds the subsystem's reset entry, which reaches the dialogs' state;
// the dialogs are not linked here.
void ResetUnlock(void) {}
void ResetChangePassword(void) {}

// The input is the password (up to its first zero byte, at most 64 bytes); whatever follows
// the zero chooses which letters to type in the other case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const char *bytes = reinterpret_cast<const char *>(data);
    std::size_t len = strnlen(bytes, size);
    std::string password(bytes, len < 64 ? len : 64);
    std::string mask = len < size ? std::string(bytes + len + 1, size - len - 1) : std::string();

    std::string stored = convert(password);
    if (stored.size() != password.size()) broken("the stored form has another length", password);
    if (stored.find('\0') != std::string::npos)
        broken("the stored form holds a zero byte", password);
    if (convert(password) != stored) broken("two conversions differ", password);

    auto upper = exact_copy(password);
    AnsiUpper(upper.get());
    if (convert(upper.get()) != stored)
        broken("the upper-cased password scrambles differently", password);
    if (convert(flip_ascii_case(password, mask)) != stored)
        broken("the password typed in another letter case scrambles differently", password);

    // A byte that differs from the upper-cased password was written by a step, and a step
    // writes only bytes of the accepted set.
    for (std::size_t i = 0; i < password.size(); ++i) {
        auto b = static_cast<unsigned char>(stored[i]);
        bool accepted = (b >= 0x21 && b <= 0x3C) || (b >= 0x3E && b <= 0x5A) || b == 0x5C ||
                        (b >= 0x5E && b <= 0x7E) || b == 0x91 || b == 0x92 || b >= 0xA0;
        if (b != static_cast<unsigned char>(upper[i]) && !accepted)
            broken("a changed byte lies outside the accepted set", password);
    }
    return 0;
}
