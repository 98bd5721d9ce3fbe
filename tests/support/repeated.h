// `piece` `count` times over, for a text of many wide or many-byte
// characters: shared by every folder of tests that builds one.
#pragma once

#include <string>

inline std::string Repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}
