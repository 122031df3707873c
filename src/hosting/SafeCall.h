#pragma once

#include <functional>
#include <optional>
#include <string>

// A call refused by raising, turned into a value.
struct SafeCallError {
    static constexpr const char* domain = "SafeCall";
    static constexpr int code = 1;
    // The exception's message, or the name of its type when the message is empty.
    std::string message;
};

// Runs calls that report refusal by throwing, and hands the refusal back as an
// error value instead.
class SafeCall {
public:
    SafeCall() = delete;

    // Runs `call` on the calling thread. None when it returned normally; the error
    // when it threw a standard exception. Anything else that is thrown is not
    // caught. Any thread.
    static std::optional<SafeCallError> perform(const std::function<void()>& call);
};
