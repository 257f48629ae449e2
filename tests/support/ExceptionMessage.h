// The message of the system exception a call raises, or "no exception".
#pragma once

#include "platform/Exception.h"

#include <functional>
#include <string>

namespace tessaline::test {

inline std::string MessageOf(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "no exception";
}

} // namespace tessaline::test
