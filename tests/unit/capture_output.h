// Captures what a piece of code writes to standard output (through stdio).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

inline std::string capture(const std::function<void()>& action) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
