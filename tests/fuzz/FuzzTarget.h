#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// What each fuzz target defines besides LLVMFuzzerTestOneInput: the inputs its
// corpus starts from, made by the program's own writers, and the words worth
// splicing into inputs (written as a libFuzzer dictionary).
struct FuzzSeeds {
    std::vector<QByteArray> inputs;
    std::vector<QByteArray> dictionary;
};
FuzzSeeds fuzzSeeds();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// A broken property: abort, so that libFuzzer keeps the input and the replay fails.
[[noreturn]] inline void fuzzFailed(const char *what, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}
#define FUZZ_CHECK(condition) ((condition) ? void(0) : fuzzFailed(#condition, __FILE__, __LINE__))

// Takes fixed-size values off the front of the input (zero once it runs out);
// what is left is the payload.
class FuzzInput {
  public:
    FuzzInput(const uint8_t *data, size_t size) : data_(data), left_(size) {}

    template <typename T> T take() {
        T value{};
        const size_t n = std::min(sizeof value, left_);
        if (n > 0) {
            std::memcpy(&value, data_, n);
            data_ += n;
            left_ -= n;
        }
        return value;
    }
    QByteArray rest() const {
        return left_ ? QByteArray(reinterpret_cast<const char *>(data_), static_cast<qsizetype>(left_)) : QByteArray();
    }

  private:
    const uint8_t *data_;
    size_t left_;
};

// The bytes of a value, to build seeds in the layout FuzzInput takes apart.
template <typename T> QByteArray fuzzBytes(const T &value) {
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}
