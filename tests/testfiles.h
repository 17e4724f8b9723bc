// Helpers for tests that check files: whole contents in and out, and what a
// directory holds.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using bytes = std::vector<unsigned char>;

// The object file's block size, pinned here independently of the code under test.
constexpr size_t fileblocksize = 134;

inline std::string readtext(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bytes readbytes(const std::string &path) {
    std::string text = readtext(path);
    return bytes(text.begin(), text.end());
}

inline void writebytes(const std::string &path, const bytes &data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}

// The names in dir, sorted.
inline std::vector<std::string> directoryentries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Empty when the bytes agree, else the first that differs (and its 134-byte block).
inline std::string firstbytedifference(const bytes &actual, const bytes &expected) {
    if (actual.size() != expected.size())
        return std::to_string(actual.size()) + " bytes, expected " +
               std::to_string(expected.size());
    for (size_t i = 0; i < actual.size(); i++)
        if (actual[i] != expected[i])
            return "byte " + std::to_string(i) + " (block " + std::to_string(i / fileblocksize) +
                   ") is " + std::to_string(actual[i]) + ", expected " +
                   std::to_string(expected[i]);
    return "";
}
