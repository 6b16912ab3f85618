#pragma once
// Runs `f` and returns the library error it raised; a test failure when it raised none.

#include <gtest/gtest.h>

#include <utility>

#include "library/LibraryError.h"

template <typename F>
VantrelLibrary::LibraryError ExpectLibraryError(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const VantrelLibrary::LibraryError& e) {
        return e;
    }
    ADD_FAILURE() << "no library error was raised";
    return VantrelLibrary::LibraryError(-1, "");
}
